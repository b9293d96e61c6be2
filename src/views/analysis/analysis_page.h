#pragma once
// Gauge pages: one screenful of gauge cells. The page base knows its data source, fans laps, live
// appends and cursor positions out to its cells, keeps the cells' cursors in step (host positions wait
// 1.0 s after a gauge reported a move), answers the cells' data and channel-list requests, removes and
// restacks cells and saves its page configuration 0.1 s after the last change. The layouts (grouped
// rows, free placement) build on BaseConfigurableAnalysisPage. AnalysisPageCollection holds one host's
// pages in order. GUI thread only.
#include "channel/analysis_data_source.h"
#include "widgets/analysis/analysis_widget.h"
#include "util/frame_clock.h"
#include "util/gui_thread.h"
#include "util/json.h"
#include "util/ordered_map.h"

#include <QQuickItem>
#include <QSizeF>
#include <QString>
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

class AnalysisPage : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("a base of the gauge pages")
  Q_PROPERTY(bool locked READ locked WRITE set_locked NOTIFY lockedChanged)
  Q_PROPERTY(QString dash_name READ qml_dash_name NOTIFY dash_nameChanged)
  Q_PROPERTY(QString dash_aspect_ratio READ qml_aspect_ratio NOTIFY dash_aspect_ratioChanged)
  Q_PROPERTY(bool is_visible READ is_visible NOTIFY is_visibleChanged)
  Q_PROPERTY(bool is_initialized READ is_initialized NOTIFY is_initializedChanged)

 public:
  explicit AnalysisPage(QQuickItem* parent = nullptr);
  ~AnalysisPage() override;

  // ---- properties the host sets ----
  AnalysisDataSource* datastore = nullptr;
  DatastoreWrapper* datastore_wrapper = nullptr;
  TrackManager* track_manager = nullptr;
  std::shared_ptr<DashboardState> dashboard_state;
  std::string dash_type;
  std::string page_key = "analysis_page";
  std::string prefs_section = "dashboard";
  std::optional<Json> preset_config;
  bool livestream_mode = false;
  bool is_loading = true;
  // A cursor the user moved on a gauge: the lap, its index there and, on a time axis, the moment; answers
  // the moment the playback took (none when it did not move).
  std::function<std::optional<double>(const SourceRef&, std::optional<long long>, std::optional<double>)>
      update_playback_progress_cb = [](const SourceRef&, std::optional<long long>, std::optional<double>) {
        return std::optional<double>();
      };
  std::function<void(const std::string&)> update_playback_state_cb = [](const std::string&) {};

  bool locked() const { return locked_; }
  virtual void set_locked(bool locked);
  const std::string& dash_name() const { return dash_name_; }
  void set_dash_name(const std::string& name);
  const std::string& dash_aspect_ratio() const { return aspect_ratio_; }
  // Resizes the page in its parent.
  void set_dash_aspect_ratio(const std::string& ratio);
  bool is_visible() const { return is_visible_; }
  bool is_initialized() const { return is_initialized_; }

  // ---- operations of the host ----
  // Starts initialisation (the page's gauges, from its configuration) once the data source is open
  // (polled every 0.1 s), without showing the page: a host builds a page ahead of its showing.
  void prepare();
  // prepare, then marks the page visible.
  void on_enter();
  void on_exit();
  virtual void init_view() {}
  virtual void refresh_view() {}
  virtual void session_updated() {}
  virtual void update_data(const SourceRef&, std::size_t, std::size_t) {}
  virtual void clear_data(const SourceRef&) {}
  virtual void update_index_mark(const SourceRef&, std::optional<long long>, BaseGauge* = nullptr) {}
  // The one cursor moment (minutes on the laps' time axis), after the laps' indexes of that moment.
  virtual void update_cursor_time(double, BaseGauge* = nullptr) {}
  virtual void add_lap(const SourceRef&) {}
  virtual void remove_lap(const SourceRef&) {}
  virtual void remove_all_gauges() {}
  virtual void update_gauge_state(const std::string&) {}
  virtual void set_track_manager(TrackManager* manager) { track_manager = manager; }
  virtual void set_datastore(AnalysisDataSource* source) { datastore = source; }

  // The page's size in a parent of that size for an aspect-ratio text (unknown texts fill the parent).
  static QSizeF fitted_size(const std::string& ratio, QSizeF parent);

  static constexpr double OPEN_POLL_INTERVAL = 0.1;

 signals:
  void lockedChanged();
  void dash_nameChanged();
  void dash_aspect_ratioChanged();
  void is_visibleChanged();
  void is_initializedChanged();

 protected:
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  // Each on_enter, once the page is marked visible.
  virtual void on_shown() {}
  Lifeline lifeline_;
  // Whether the page sizes itself to its parent by its aspect ratio (the gauge bar is placed by its host).
  bool fits_parent_ = true;

 private:
  QString qml_dash_name() const { return QString::fromStdString(dash_name_); }
  QString qml_aspect_ratio() const { return QString::fromStdString(aspect_ratio_); }
  void try_initialize();
  void fit_to_parent();

  bool locked_ = false;
  std::string dash_name_;
  std::string aspect_ratio_ = "unconstrained";
  bool is_visible_ = false;
  bool is_initialized_ = false;
  bool initializing_ = false;
  QMetaObject::Connection parent_width_, parent_height_;
};

class BaseConfigurableAnalysisPage : public AnalysisPage {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("a base of the page layouts")

 public:
  static constexpr const char* DASHBOARD_LOCKED_MSG = "Dashboard Locked";
  static constexpr double UPDATE_CONFIG_DELAY = 0.1;
  static constexpr double USER_INTERACTION_DELAY = 1.0;

  explicit BaseConfigurableAnalysisPage(QQuickItem* parent = nullptr);
  ~BaseConfigurableAnalysisPage() override;

  SystemSettings* settings = nullptr;
  std::shared_ptr<ColorSequence> color_sequence;
  // Asks a yes/no question; the confirmation dialog of the window by default.
  std::function<void(const QString& title, const QString& question, std::function<void(bool)> answer)> confirm;

  // The keys every layout writes: "locked", "dash_type", "dash_name", and "dash_aspect_ratio" unless the
  // page is unconstrained. The layouts add "gauges".
  Json page_config_base() const;
  // Reads what the page itself keeps from a stored configuration: "locked" (missing: false) and
  // "dash_aspect_ratio" (missing: the current value). The host reads "dash_type" and "dash_name".
  void apply_page_config(const Json& config);
  // The start of a layout's init_view: marks the page loading, applies the "dash_aspect_ratio" of the
  // configuration to build from and returns that configuration: the preset when one is set and not empty,
  // else the page's stored entry (an empty object without settings).
  Json start_loading();
  // While the host is hidden, ahead of the page's first showing: prepares the page, building its gauges
  // from the stored entry read without creating it (the entry handed in when none is stored yet, as on
  // first use), and stores nothing until the page is first shown; a save asked for meanwhile is scheduled
  // then.
  void build_ahead(const Json& entry);

  // The layout's frame container: the frontmost child besides the page's border.
  QQuickItem* gauge_container() const;

  // ---- fan-out ----
  void session_updated() override;
  void update_data(const SourceRef& lap, std::size_t appended, std::size_t removed) override;
  void clear_data(const SourceRef& lap) override;
  void update_index_mark(const SourceRef& lap, std::optional<long long> index, BaseGauge* source_widget = nullptr) override;
  void update_cursor_time(double time, BaseGauge* source_widget = nullptr) override;
  void add_lap(const SourceRef& lap) override;
  void remove_lap(const SourceRef& lap) override;
  void update_gauge_state(const std::string& state) override;
  void set_locked(bool locked) override;

  // A new configurable cell wired to this page, holding the page's laps; the layout places it.
  AnalysisWidget* create_analysis_widget();
  // A new static cell wired to this page (no laps yet); the gauge bar places it.
  AnalysisWidget* create_static_analysis_widget();
  // The page configuration; the layouts supply it.
  virtual Json get_page_config() { return Json::object(); }
  // Adds a new gauge where the layout puts new ones (the customisation menu's "Add gauge").
  virtual void add_new_gauge() {}
  // Writes the page configuration; the layouts supply it (through write_page_config).
  virtual void save_config() {}
  void schedule_save_config();
  // Writes now a save that schedule_save_config put off and that has not run yet (the quit's, before the
  // frame clock stops).
  void save_pending();
  void remove_analysis_widget(AnalysisWidget* cell, bool auto_save_config = true);
  void remove_all_gauges() override;
  void update_z_index(AnalysisWidget* cell, const std::string& mode);

  // The cursor callback every gauge of the page reports through.
  void on_gauge_data_index(BaseGauge& gauge, const MarkerEvents& events);

  const std::vector<SourceRef>& laps() const { return laps_; }
  // The distinct cells of the registry, in registration order.
  std::vector<AnalysisWidget*> cells() const;
  const OrderedMap<std::string, std::vector<AnalysisWidget*>>& channel_widgets() const { return channel_widgets_; }

 protected:
  // Makes the cell objects; tests hand in their own.
  virtual AnalysisWidget* make_cell(bool is_static);
  // Writes get_page_config() under page_key of prefs_section.
  void write_page_config();
  void wire_cell(AnalysisWidget* cell);
  // An item built from a QML file of the module (path under the module root, such as
  // "src/views/analysis/GaugePanel.qml") in this page's engine; null without an engine or on a failure,
  // which is logged.
  QQuickItem* create_qml_item(const char* file);
  // The black page behind the cells.
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
  void on_shown() override;

 private:
  void on_gauge_updated(AnalysisWidget* cell, const std::vector<std::string>& channels);
  void on_request_available_channels(const std::vector<SourceRef>& laps,
                                     const std::function<void(const ChannelMetaList&)>& callback);
  void on_remove(AnalysisWidget* cell);
  void unregister(AnalysisWidget* cell);

  std::vector<SourceRef> laps_;
  OrderedMap<std::string, std::vector<AnalysisWidget*>> channel_widgets_;
  double last_user_move_;
  ClockEventPtr pending_save_;
  // Built ahead and not shown yet: the entry to build from when none is stored, and the saves held back.
  std::optional<Json> ahead_entry_;
  bool held_until_shown_ = false;
  bool save_held_ = false;
  // Guards the lap fan-out against re-entry from a cell (never a lock a thread takes twice).
  bool in_lap_fanout_ = false;
  // The green line round an unlocked page, over the cells.
  QQuickItem* border_;
};

class AnalysisPageCollection {
 public:
  const std::vector<AnalysisPage*>& screens() const { return screens_; }
  void add_screen(AnalysisPage* page) { screens_.push_back(page); }
  void remove_screen(AnalysisPage* page);
  AnalysisPage* get_next_screen(AnalysisPage* page) const;
  AnalysisPage* get_previous_screen(AnalysisPage* page) const;
  void session_updated();
  void clear_data(const SourceRef& lap);
  void add_lap(const SourceRef& lap);
  void remove_lap(const SourceRef& lap);
  void update_data(const SourceRef& lap, std::size_t appended, std::size_t removed);
  void update_index_mark(const SourceRef& lap, std::optional<long long> index);
  void update_gauge_state(const std::string& state);
  void set_track_manager(TrackManager* manager);
  void set_datastore(AnalysisDataSource* datastore);

 private:
  std::vector<AnalysisPage*> screens_;
};

}  // namespace velquist
