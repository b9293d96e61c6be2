#pragma once
// Gauge cells: the frame in which a gauge page shows one gauge. A cell builds its gauge from a gauge
// configuration through the type registry, keeps the laps its page selected and the channels its gauge
// needs, asks its page for each lap's channel data (0.5 s after deciding it is needed) and hands the
// answers to the gauge, widening the gauge's range; it passes live appends and cursor positions on and
// opens the gauge editor. ChannelAnalysisWidget is the configurable cell of the layouts (gear panel and
// menu, removal, z-order); StaticChannelAnalysisWidget the fixed cell of the gauge bar (a press opens the
// editor). ChannelAnalysisWidget.qml and StaticChannelAnalysisWidget.qml draw them. GUI thread only.
#include "channel/analysis_data_source.h"
#include "channel/channel_meta.h"
#include "channel/source_ref.h"
#include "util/gui_thread.h"
#include "util/json_node.h"
#include "widgets/gauges/base_gauge.h"
#include "widgets/gauges/gauge_editor_view.h"

#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velquist {

class SystemSettings;
class TrackManager;
class DashboardState;
class DatastoreWrapper;
class GaugeEditorView;

class AnalysisWidget : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("a base of the gauge cells")
  Q_PROPERTY(bool locked READ locked WRITE set_locked NOTIFY lockedChanged)
  Q_PROPERTY(bool has_gauge READ has_current_gauge NOTIFY gaugeChanged)
  // The type a stored configuration names that this version cannot build ("" otherwise).
  Q_PROPERTY(QString unknown_gauge_type READ unknown_gauge_type NOTIFY gaugeChanged)
  // The gear panel is shown (brightened) rather than faded.
  Q_PROPERTY(bool gear_visible READ gear_visible NOTIFY gear_visibleChanged)
  Q_PROPERTY(bool is_static READ is_static CONSTANT)
  // The gauge shows a channel the user chooses, and none is chosen: the cell says so.
  Q_PROPERTY(bool needs_channel READ needs_channel NOTIFY gaugeChanged)
  // Where the option bar starts: right of the host's controls that lie over the cell's top left.
  Q_PROPERTY(double options_x READ options_x NOTIFY options_xChanged)

 public:
  static constexpr double ADD_LIVE_LAP_DELAY = 0.5;
  static constexpr double GEAR_START_DELAY = 1.0;
  static constexpr double OPTION_BUTTON_WIDTH_DP = 40;

  AnalysisWidget(bool is_static, QQuickItem* parent);
  ~AnalysisWidget() override;

  bool is_static() const { return is_static_; }

  // ---- properties the page sets ----
  const JsonNode& gauge_config() const { return gauge_config_; }
  // Migrates an obsolete type name in place.
  void set_gauge_config(JsonNode config);
  SystemSettings* settings = nullptr;
  std::shared_ptr<DashboardState> dashboard_state;
  TrackManager* track_manager = nullptr;
  std::shared_ptr<ColorSequence> color_sequence;
  DataIndexCallback data_index_callback;
  DatastoreWrapper* datastore_wrapper = nullptr;
  bool livestream_mode = false;
  std::function<void(const std::string&)> update_playback_state_cb;
  bool locked() const { return locked_; }
  void set_locked(bool locked);

  // How gauges are made; the registry by default (tests put fixture gauges here).
  std::function<std::unique_ptr<BaseGauge>(const std::string& type)> gauge_factory;

  // ---- events (the page answers them) ----
  // A lap's channels, with those of them the gauge does without (`optional`: the registry's).
  std::function<void(const std::vector<std::string>& channels, const std::vector<std::string>& optional,
                     const SourceRef& lap, ChannelResultsCallback cb)>
      on_request_data = [](const std::vector<std::string>&, const std::vector<std::string>&, const SourceRef&,
                           ChannelResultsCallback) {};
  std::function<void(const std::vector<SourceRef>& laps, std::function<void(const ChannelMetaList&)> cb)>
      on_request_available_channels = [](const std::vector<SourceRef>&, std::function<void(const ChannelMetaList&)>) {};
  std::function<void(const std::vector<std::string>& channels)> on_gauge_updated = [](const std::vector<std::string>&) {};
  std::function<void()> on_remove = [] {};
  std::function<void(const std::string& mode)> on_update_z_index = [](const std::string&) {};

  // ---- operations the page calls ----
  virtual bool update_gauge(JsonNode config);
  virtual void remove_gauge();
  virtual bool has_current_gauge() const { return gauge_ != nullptr; }
  BaseGauge* current_gauge() const { return gauge_; }
  virtual void add_lap(const SourceRef& lap);
  virtual void remove_lap(const SourceRef& lap);
  virtual void select_channels(const std::vector<std::string>& channels);
  virtual void remove_channel(const std::string& channel, const SourceRef& lap);
  virtual void update_data(const SourceRef& lap, std::size_t appended, std::size_t removed);
  virtual void clear_data(const SourceRef& lap);
  virtual void update_data_index(const SourceRef& lap, std::optional<long long> index);
  // The page's one cursor moment (after the laps' indexes of that moment): the gauge shows it, again once a
  // lap's data arrives.
  void update_cursor_time(double time);
  // Where the cell's own gauge put its cursor (the page moves the other cells there): kept as the other
  // cells keep theirs, for the gauge's next data (an axis toggle reloads it), without moving the gauge.
  void keep_own_cursor(const MarkerEvents& events, std::optional<double> time);
  // Opens the gauge editor on a deep copy of the configuration.
  Q_INVOKABLE virtual void show_customize_dialog();
  // SAVE and CANCEL of the editor dialog; SAVE answers whether the dialog may close.
  Q_INVOKABLE bool editor_save();
  Q_INVOKABLE void editor_cancel();
  GaugeEditorView* editor() const { return editor_; }
  // Drops the look of a configuration whose type changed while its look did not.
  static void post_process_visual_settings(const Json& current, Json& updated);

  const std::vector<SourceRef>& selected_laps() const { return laps_; }
  const std::vector<std::string>& selected_channels() const { return channels_; }
  // The data remembered for (channel, lap); null for an empty entry or none.
  const std::vector<std::pair<std::pair<std::string, SourceRef>, std::shared_ptr<ChannelData>>>& channel_data() const {
    return data_;
  }
  QString unknown_gauge_type() const { return unknown_type_; }
  bool gear_visible() const { return gear_visible_; }
  bool needs_channel() const { return needs_channel_; }

  // ---- controls over the cell ----
  // What lies over the cell, in its coordinates: its gear while the page is unlocked (the gear shows
  // then) and the controls of the page's host that overlap it. The host names its controls in its QML
  // property `page_covers` (a list of items); a cell looks them up among its ancestors.
  std::vector<QRectF> covers() const;
  // Where the gauge lies in the cell: the whole cell when it keeps clear of the covers itself or none
  // meets what it draws, else the free part beside the covers that shows the most of it.
  QRectF gauge_rect() const { return gauge_rect_; }
  double options_x() const { return options_x_; }

  // ---- the gear panel and menu (configurable cell) ----
  // A touch reached the cell: the gear panel shows unless locked.
  Q_INVOKABLE void touched();
  // The gear was released: whether the menu may open.
  Q_INVOKABLE bool gear_released() const { return !is_static_ && !locked_; }
  // The menu's items: EDIT and DELETE, and the four z-order items when the cell sits in a freeform frame
  // the first time the menu is built.
  Q_INVOKABLE QStringList menu_items();
  Q_INVOKABLE void menu_action(const QString& label);
  // A press on the static cell.
  Q_INVOKABLE void pressed();

 signals:
  void lockedChanged();
  void gaugeChanged();
  void gear_visibleChanged();
  // The editor dialog is to be shown (the QML opens it) or closed.
  void editor_opened(QObject* dialog);
  void editor_closed();
  void options_xChanged();

 private slots:
  void relayout() { layout_gauge(); }

 protected:
  void geometryChange(const QRectF& now, const QRectF& before) override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private:
  void request_lap(const SourceRef& lap, std::vector<std::string> channels);
  void on_results(const std::vector<std::string>& requested, const SourceRef& lap, unsigned long generation,
                  const ChannelResults& results);
  void reload_data();
  void forget(const std::string& channel, const SourceRef& lap);
  bool lap_selected(const SourceRef& lap) const;
  void rebuild_option_buttons();
  void set_gear_visible(bool v);
  void close_editor();
  // Places the gauge and the option bar clear of the covers; again whenever a cover, the cell or the
  // cell's place changes (a page scrolled, the carousel come to rest on it).
  void layout_gauge();
  // Follows the covers and the ancestors that move the cell: connects once per object.
  void watch_covers();
  void watch(QObject* object, const char* signal);
  QQuickItem* gear_item() const;
  std::vector<QQuickItem*> host_covers() const;
  QQmlEngine* engine() const;

  bool is_static_;
  JsonNode gauge_config_;
  bool locked_ = false;
  BaseGauge* gauge_ = nullptr;
  QString unknown_type_;
  bool needs_channel_ = false;
  unsigned long generation_ = 0;
  std::vector<SourceRef> laps_;
  // The last data index per lap, applied again when the lap's data arrives (a page shown later, a gauge
  // rebuilt), so the gauge's read-out shows the playback position at once.
  std::vector<std::pair<SourceRef, long long>> index_marks_;
  std::optional<double> cursor_time_;  // the moment of the marks, when one was given
  std::vector<std::string> channels_;
  std::vector<std::string> optional_channels_;  // of the gauge's type
  std::vector<std::pair<std::pair<std::string, SourceRef>, std::shared_ptr<ChannelData>>> data_;
  QList<QPointer<QQuickItem>> option_buttons_;
  bool gear_visible_ = false;
  std::optional<QStringList> menu_items_;
  QPointer<GaugeEditorView> editor_;
  QPointer<QObject> editor_dialog_;
  Json editor_copy_;
  QRectF gauge_rect_;
  double options_x_ = 0;
  std::vector<std::pair<QPointer<QObject>, QByteArray>> watched_;
  Lifeline lifeline_;
};

class ChannelAnalysisWidget : public AnalysisWidget {
  Q_OBJECT
  QML_NAMED_ELEMENT(ChannelAnalysisWidgetBase)

 public:
  explicit ChannelAnalysisWidget(QQuickItem* parent = nullptr) : AnalysisWidget(false, parent) {}
};

class StaticChannelAnalysisWidget : public AnalysisWidget {
  Q_OBJECT
  QML_NAMED_ELEMENT(StaticChannelAnalysisWidgetBase)

 public:
  explicit StaticChannelAnalysisWidget(QQuickItem* parent = nullptr) : AnalysisWidget(true, parent) {}
};

}  // namespace velquist
