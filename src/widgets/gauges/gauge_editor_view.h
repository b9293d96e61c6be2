#pragma once
// The tabbed editor of one gauge configuration. A host cell shows it in its "Customize Gauge" / "Add
// Gauge" dialog with a deep copy of its configuration; the editor shows the "Gauge Type" tab (the type
// picker) followed by the tabs the registry lists for the chosen type. Each tab edits only the sub-map
// under its title. Tab views derive from BaseGaugeCustomizationView and talk to the editor through
// three events: a step completed (move on), the channel list is needed, the type's tabs changed.
// GaugeEditorView.qml draws it. GUI thread only.
#include "channel/channel_meta.h"
#include "util/gui_thread.h"
#include "util/json_node.h"
#include "widgets/gauges/gauge_registry.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velquist {

class SystemSettings;
class TrackManager;
class BaseGauge;

using BuilderPtr = std::shared_ptr<const CustomizationBuilder>;
using BuilderList = std::vector<BuilderPtr>;
using ChannelMetaList = std::vector<ChannelMeta>;
using AvailableChannelsCallback = std::function<void(const ChannelMetaList&)>;
using ChannelMetaFn = std::function<std::optional<ChannelMeta>()>;

// The base of every editor tab view.
class BaseGaugeCustomizationView : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool override_color READ override_color WRITE set_override_color NOTIFY override_colorChanged)
  Q_PROPERTY(bool allow_deselect READ allow_deselect WRITE set_allow_deselect NOTIFY allow_deselectChanged)
  // The view name a stand-in tab shows.
  Q_PROPERTY(QString view_name READ view_name WRITE set_view_name NOTIFY view_nameChanged)

 public:
  explicit BaseGaugeCustomizationView(QQuickItem* parent = nullptr);

  // The tab's sub-map; views react to its assignment.
  const JsonNode& gauge_config() const { return gauge_config_; }
  void set_gauge_config(JsonNode config);
  SystemSettings* settings() const { return settings_; }
  void set_settings(SystemSettings* s) {
    settings_ = s;
    on_settings();
  }
  TrackManager* track_manager() const { return track_manager_; }
  void set_track_manager(TrackManager* t) { track_manager_ = t; }
  BaseGauge* selected_gauge() const { return selected_gauge_; }
  void set_selected_gauge(BaseGauge* g) {
    selected_gauge_ = g;
    on_selected_gauge();
  }
  const ChannelMetaFn& get_channel_meta_fn() const { return get_channel_meta_fn_; }
  void set_get_channel_meta_fn(ChannelMetaFn fn) { get_channel_meta_fn_ = std::move(fn); }
  bool override_color() const { return override_color_; }
  void set_override_color(bool v);
  bool allow_deselect() const { return allow_deselect_; }
  void set_allow_deselect(bool v);
  QString view_name() const { return view_name_; }
  void set_view_name(const QString& v);

  virtual BuilderList extended_screen_builders() const { return {}; }
  virtual bool is_configuration_valid() const { return false; }

  // Events; the tab forwards them to the editor.
  std::function<void()> on_config_updated = [] {};
  std::function<void(AvailableChannelsCallback)> on_request_available_channels = [](AvailableChannelsCallback) {};
  std::function<void(const BuilderList&)> on_extended_screen_builders = [](const BuilderList&) {};

 signals:
  void override_colorChanged();
  void allow_deselectChanged();
  void view_nameChanged();
  void gauge_configChanged();

 protected:
  virtual void on_gauge_config() {}
  virtual void on_settings() {}
  virtual void on_selected_gauge() {}

 private:
  JsonNode gauge_config_;
  SystemSettings* settings_ = nullptr;
  TrackManager* track_manager_ = nullptr;
  QPointer<BaseGauge> selected_gauge_;
  ChannelMetaFn get_channel_meta_fn_;
  bool override_color_ = true;
  bool allow_deselect_ = false;
  QString view_name_;
};

// One tab of the editor: builds its view on first showing.
class TabScreenContainer : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by GaugeEditorView")
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QQuickItem* view READ view NOTIFY viewChanged)

 public:
  TabScreenContainer(BuilderPtr builder, JsonNode gauge_config, QObject* parent = nullptr);
  ~TabScreenContainer() override;

  QString title() const { return QString::fromStdString(builder_->title); }
  const BuilderPtr& builder() const { return builder_; }
  const JsonNode& gauge_config() const { return gauge_config_; }
  QQuickItem* view() const { return view_; }
  // The view as a tab view (null for a view of another kind or none).
  BaseGaugeCustomizationView* tab_view() const;

  SystemSettings* settings = nullptr;
  TrackManager* track_manager = nullptr;
  QPointer<BaseGauge> selected_gauge;
  ChannelMetaFn get_channel_meta_fn;
  std::function<void()> on_config_updated = [] {};
  std::function<void(AvailableChannelsCallback)> on_request_available_channels = [](AvailableChannelsCallback) {};
  std::function<void(const BuilderList&)> on_extended_screen_builders = [](const BuilderList&) {};

  // Builds the view on the first call only (nothing to build without an engine).
  void show(QQmlEngine* engine);

 signals:
  void viewChanged();

 private:
  BuilderPtr builder_;
  JsonNode gauge_config_;
  QQuickItem* view_ = nullptr;
};

class GaugeEditorView : public QQuickItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(GaugeEditorViewBase)
  Q_PROPERTY(QList<QObject*> tabs READ qml_tabs NOTIFY tabsChanged)
  Q_PROPERTY(QStringList tab_titles READ tab_titles NOTIFY tabsChanged)
  Q_PROPERTY(int current_index READ current_index WRITE set_current_index NOTIFY current_indexChanged)
  Q_PROPERTY(bool static_gauge READ static_gauge WRITE set_static_gauge NOTIFY static_gaugeChanged)

 public:
  static constexpr const char* GAUGE_TYPE_TAB = "Gauge Type";

  explicit GaugeEditorView(QQuickItem* parent = nullptr);
  ~GaugeEditorView() override;

  bool static_gauge() const { return static_gauge_; }
  void set_static_gauge(bool s);
  const ChannelMetaList& available_channels() const { return available_channels_; }
  void set_available_channels(ChannelMetaList channels) { available_channels_ = std::move(channels); }
  SystemSettings* settings() const { return settings_; }
  void set_settings(SystemSettings* s) { settings_ = s; }
  TrackManager* track_manager() const { return track_manager_; }
  void set_track_manager(TrackManager* t) { track_manager_ = t; }
  BaseGauge* selected_gauge() const { return selected_gauge_; }
  void set_selected_gauge(BaseGauge* g) { selected_gauge_ = g; }
  std::function<void()> popup_save_callback = [] {};

  // The configuration being edited (the host's copy); assigning it rebuilds the tabs.
  const JsonNode& gauge_config() const { return gauge_config_; }
  void set_gauge_config(JsonNode config);

  // The base tab list: the type picker, or nothing for a static gauge.
  const BuilderList& base_screen_builders() const;
  const BuilderList& screen_builders() const { return screen_builders_; }
  void set_screen_builders(BuilderList builders);

  const std::vector<TabScreenContainer*>& current_screens() const { return screens_; }
  QStringList tab_titles() const;
  int current_index() const { return current_index_; }
  void set_current_index(int index);
  TabScreenContainer* current_screen() const;

  // The ChannelMeta of the configured "Channel", with its overrides applied; none without a match.
  std::optional<ChannelMeta> get_channel_meta() const;
  void do_save_callback() { popup_save_callback(); }

  // The type picker's builder (its view: GaugeSelectionView.qml).
  static BuilderPtr gauge_selection_builder();

 signals:
  void tabsChanged();
  void current_indexChanged();
  void static_gaugeChanged();

 private:
  QList<QObject*> qml_tabs() const;
  void move_to_next_tab();
  void wire(TabScreenContainer* tab);
  QQmlEngine* engine() const;

  bool static_gauge_ = false;
  ChannelMetaList available_channels_;
  SystemSettings* settings_ = nullptr;
  TrackManager* track_manager_ = nullptr;
  QPointer<BaseGauge> selected_gauge_;
  JsonNode gauge_config_;
  BuilderList base_list_;
  BuilderList screen_builders_;
  std::vector<TabScreenContainer*> screens_;
  int current_index_ = 0;
  Lifeline lifeline_;
};

}  // namespace velquist
