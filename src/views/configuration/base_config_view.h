#pragma once
// The bases of every configuration tab. A tab is a model (this file and its subclasses) drawn by a thin
// QML file named by view_qml(); the configuration screen builds it with the keywords below, sends it
// every configuration it should show, and listens to on_config_modified.
//
// The contract of a tab: on_config_updated(config) fills the tab from its section without writing
// anything back or marking anything stale; only a user's edit changes the section in place, sets its
// stale flag and raises on_modified, which the base turns into on_config_modified (the screen then
// enables and pulses its Write button).
//
// Tabs of numbered channels derive from BaseMultiChannelConfigView: one accordion item per channel, whose
// editor (a BaseChannelView) is built only when the item is first expanded. GUI thread only.
#include "config/base_channel.h"
#include "config/lgxconfig.h"
#include "channel/runtime_channels.h"
#include "widgets/channels/channel_name_selector_view.h"
#include "views/configuration/lgx/sample_rate_spinner.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velquist {

class ConfigViewUi;
class LgxApi;
class PresetManager;
class SystemSettings;
class TrackManager;
namespace vantri {
class VantriAPI;
}

// The keyword arguments of a tab; each is optional and the screen passes those the tab asks for.
struct ConfigViewKeywords {
  RuntimeChannels* channels = nullptr;
  PresetManager* preset_manager = nullptr;
  SystemSettings* settings = nullptr;
  LgxApi* vq_api = nullptr;
  std::string base_dir;
  std::shared_ptr<vantri::VantriAPI> vantri;
  // The screen's popups, toasts and choosers (every tab gets it when the screen has one).
  ConfigViewUi* ui = nullptr;
};

class BaseConfigView : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("the base of the configuration tabs")
  Q_PROPERTY(QString view_qml READ view_qml CONSTANT)
  Q_PROPERTY(bool logged_in READ logged_in NOTIFY vantri_changed)

 public:
  explicit BaseConfigView(ConfigViewKeywords keywords = {}, QObject* parent = nullptr);
  ~BaseConfigView() override;

  RuntimeChannels* channels() const { return keywords_.channels; }
  PresetManager* preset_manager() const { return keywords_.preset_manager; }
  SystemSettings* settings() const { return keywords_.settings; }
  LgxApi* vq_api() const { return keywords_.vq_api; }
  const std::string& base_dir() const { return keywords_.base_dir; }
  const std::shared_ptr<vantri::VantriAPI>& vantri() const { return keywords_.vantri; }
  ConfigViewUi* ui() const { return keywords_.ui; }
  void set_vantri(std::shared_ptr<vantri::VantriAPI> vantri);
  bool logged_in() const { return keywords_.vantri != nullptr; }

  // The whole configuration: show its section. Sent when the tab is built (if a configuration is loaded),
  // after every read and after an in-place update. Fills only; marks nothing stale.
  virtual void on_config_updated(LgxConfig& config) = 0;
  // The screen's track catalogue (after the tab is built and whenever it changes).
  virtual void on_tracks_updated(TrackManager* /*track_manager*/) {}
  // The QML file (under src/) that draws this tab; it receives the tab as its `model`.
  virtual QString view_qml() const = 0;

 signals:
  // A user's edit changed the section; the base re-raises it as on_config_modified.
  void on_modified();
  void on_config_modified();
  // The tab asks for the cloud login.
  void on_login_request();
  void vantri_changed();

 protected:
  // After the cloud facade changed.
  virtual void on_vantri_changed() {}

 private:
  ConfigViewKeywords keywords_;
};

// The editor of one channel. Its layout holds a sample-rate selector `sr` and a channel-name selector
// `chan_id`; subclasses add their own controls and fill them in fill_controls.
class BaseChannelView : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by a multi-channel tab")
  Q_PROPERTY(QString id READ id CONSTANT)
  Q_PROPERTY(velquist::SampleRateSelectorModel* sr READ sr CONSTANT)
  Q_PROPERTY(velquist::ChannelNameSelectorModel* chan_id READ chan_id CONSTANT)
  Q_PROPERTY(QString view_qml READ view_qml CONSTANT)

 public:
  // id names the editor (the section's prefix and the channel index).
  BaseChannelView(QString id, RuntimeChannels* channels, PresetManager* preset_manager = nullptr,
                  QObject* parent = nullptr);

  QString id() const { return id_; }
  SampleRateSelectorModel* sr() const { return sr_; }
  ChannelNameSelectorModel* chan_id() const { return chan_id_; }
  RuntimeChannels* channels() const { return channels_; }
  PresetManager* preset_manager() const { return preset_manager_; }
  // The channel being edited, or null while none is (and while the widgets are being filled).
  BaseChannel* channelConfig() const { return channelConfig_; }
  // The logger's maximum sensor rate given with the last fill.
  int max_sample_rate() const { return max_sample_rate_; }
  const std::shared_ptr<vantri::VantriAPI>& vantri() const { return vantri_; }
  void set_vantri(std::shared_ptr<vantri::VantriAPI> vantri) {
    vantri_ = std::move(vantri);
    on_vantri_changed();
  }

  // Shows the channel: forgets the current one, fills the widgets (their change events then find no
  // channel and mark nothing stale), then edits this one.
  void on_config_updated(BaseChannel& channel, int max_sample_rate);
  virtual QString view_qml() const;

 signals:
  // A user's edit changed channelConfig().
  void on_modified();
  void on_login_request();

 protected:
  // Fills the subclass's own controls from the channel.
  virtual void fill_controls(BaseChannel& /*channel*/) {}
  // After the cloud facade changed (a subclass passes it on to its own controls).
  virtual void on_vantri_changed() {}
  // For the subclass's own controls: marks the channel stale and raises on_modified, when one is edited.
  void channel_modified();

 private:
  void on_sample_rate(int rate);
  void on_channel();

  QString id_;
  RuntimeChannels* channels_;
  PresetManager* preset_manager_;
  SampleRateSelectorModel* sr_;
  ChannelNameSelectorModel* chan_id_;
  BaseChannel* channelConfig_ = nullptr;
  int max_sample_rate_ = 0;
  std::shared_ptr<vantri::VantriAPI> vantri_;
};

// One accordion item of a multi-channel tab; it builds its channel's editor when first expanded.
class LazyloadAccordionItem : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by a multi-channel tab")
  Q_PROPERTY(QString title READ title NOTIFY title_changed)
  Q_PROPERTY(bool collapsed READ collapsed WRITE set_collapsed NOTIFY collapsed_changed)
  Q_PROPERTY(bool loaded READ loaded NOTIFY loaded_changed)
  Q_PROPERTY(velquist::BaseChannelView* editor READ editor NOTIFY loaded_changed)
  Q_PROPERTY(int channel_index READ channel_index CONSTANT)

 public:
  using Builder = std::function<std::unique_ptr<BaseChannelView>(int channel_index, int max_sample_rate)>;

  LazyloadAccordionItem(QString title, Builder lazy_builder, int channel_index, int max_sample_rate,
                        QObject* parent = nullptr);

  QString title() const { return title_; }
  void set_title(const QString& title);
  bool collapsed() const { return collapsed_; }
  // Expanding builds the editor the first time; later expansions reuse it.
  void set_collapsed(bool collapsed);
  bool loaded() const { return loaded_; }
  BaseChannelView* editor() const { return editor_.get(); }
  int channel_index() const { return channel_index_; }
  int max_sample_rate() const { return max_sample_rate_; }
  void set_max_sample_rate(int rate) { max_sample_rate_ = rate; }

 signals:
  void title_changed();
  void collapsed_changed();
  void loaded_changed();

 private:
  QString title_;
  Builder lazy_builder_;
  int channel_index_;
  int max_sample_rate_;
  bool collapsed_ = true;
  bool loaded_ = false;
  std::unique_ptr<BaseChannelView> editor_;
};

class BaseMultiChannelConfigView : public BaseConfigView {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("the base of the multi-channel tabs")
  Q_PROPERTY(QVariantList items READ items NOTIFY items_changed)
  Q_PROPERTY(double accordion_item_height READ accordion_item_height WRITE set_accordion_item_height NOTIFY
                 accordion_height_changed)
  Q_PROPERTY(double accordion_height READ accordion_height NOTIFY accordion_height_changed)
  Q_PROPERTY(double collapsed_item_height READ collapsed_item_height CONSTANT)

 public:
  static constexpr double COLLAPSED_ITEM_HEIGHT = 44;  // dp of an item's title bar
  static constexpr double DEFAULT_ACCORDION_ITEM_HEIGHT = 100;  // dp kept for the expanded item
  static constexpr const char* UNKNOWN_CHANNEL_TITLE = "Unknown Channel";

  explicit BaseMultiChannelConfigView(ConfigViewKeywords keywords = {}, QObject* parent = nullptr);
  ~BaseMultiChannelConfigView() override;

  // "RPM (10Hz)", "Oil Press (Disabled)"; "Unknown Channel" without a channel.
  static QString createTitleForChannel(const BaseChannel* channel);

  void on_config_updated(LgxConfig& config) override;
  QString view_qml() const override;

  // The section shown (null until the first configuration).
  BaseConfig* config() const { return config_; }
  QString channel_title() const { return channel_title_; }
  void set_channel_title(const QString& title) { channel_title_ = title; }
  double accordion_item_height() const { return accordion_item_height_; }
  void set_accordion_item_height(double dp);
  double accordion_height() const;
  double collapsed_item_height() const { return COLLAPSED_ITEM_HEIGHT; }
  int channel_count() const { return static_cast<int>(items_.size()); }
  LazyloadAccordionItem* item(int index) const;
  QVariantList items() const;

  // Replaces every item by `count` new (unbuilt) ones when the count differs; keeps them otherwise.
  void update_channel_editors(int count, int max_sample_rate);
  // Builds the editor of a channel, binds it and fills it from the section when there is one.
  virtual std::unique_ptr<BaseChannelView> channel_builder(int index, int max_sample_rate);
  // Retitles the item of that channel.
  void setAccordionItemTitle(const BaseChannel* channel);

 signals:
  void items_changed();
  void accordion_height_changed();

 protected:
  // The section of the whole configuration this tab edits.
  virtual BaseConfig* get_specific_config(LgxConfig& config) = 0;
  // A new editor of the channel at index (not yet filled or bound).
  virtual std::unique_ptr<BaseChannelView> create_channel_view(int index);
  void on_vantri_changed() override;

 private:
  void on_editor_modified(BaseChannelView* editor);

  BaseConfig* config_ = nullptr;
  QString channel_title_ = QStringLiteral("Channel ");
  double accordion_item_height_ = DEFAULT_ACCORDION_ITEM_HEIGHT;
  std::vector<std::unique_ptr<LazyloadAccordionItem>> items_;
};

}  // namespace velquist
