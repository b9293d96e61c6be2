#pragma once
// The live dashboard screen: the user's gauge pages in a looping carousel, the gauge bar under them, the
// race-flag overlay, the alert bar and the page arrows and lock. Its live lap (src/dashboard/live_lap.h)
// takes the data bus's metadata and samples and tells the screen what to tell pages, bar and overlay; the
// screen answers their data requests through it (the single live lap). Its alert runner
// (src/dashboard/alert_runner.h) evaluates the user's alert rules on the newest sample; the screen shows the
// popups it hands over.
//
// Threads: everything here runs on the GUI thread; the live lap's bus listeners and the alert thread are
// theirs, and hand over to the GUI thread what reaches the screen.
// DashboardView.qml draws the screen; a bare view (tests, benchmarks) builds bare parts of its own.
#include "alerts/dashboard_state.h"
#include "channel/channel_meta.h"
#include "channel/source_ref.h"
#include "dashboard/alert_runner.h"
#include "dashboard/lap_data.h"
#include "dashboard/live_lap.h"
#include "data/datastore_wrapper.h"
#include "channel/analysis_data_source.h"
#include "util/frame_clock.h"
#include "util/gui_thread.h"
#include "util/listeners.h"
#include "views/analysis/analysiscarousel.h"
#include "views/dashboard/dashboard_customization.h"
#include "views/dashboard/dashboard_host.h"
#include "views/dashboard/fcflag_indicator.h"
#include "views/dashboard/pitstop_timer_view.h"
#include "views/dashboard/popup_alert_view.h"
#include "views/dashboard/triple_gauge_bar.h"

#include <QColor>
#include <QPointer>
#include <QQuickItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velquist {

class AnalysisPage;
class AnalysisPageCollection;
class DashboardFeatures;
class BaseConfigurableAnalysisPage;
class ColorSequence;
class HelpInfo;
class LgxConfig;
class TrackConfig;

class DashboardView : public QQuickItem, public AnalysisDataSource, private LiveLapListener, private DashboardHost {
  Q_OBJECT
  QML_NAMED_ELEMENT(DashboardViewBase)
  Q_PROPERTY(double gauge_bar_top READ gauge_bar_top NOTIFY layoutChanged)
  Q_PROPERTY(QColor background_color READ background_color CONSTANT)
  Q_PROPERTY(velquist::DashboardCustomization* customization READ customization CONSTANT)
  // The values shown are the last ones before the logger was lost: true from the link's loss until the
  // next sample arrives. The screen dims its gauges and says so meanwhile.
  Q_PROPERTY(bool values_stale READ values_stale NOTIFY values_staleChanged)
  // The top of that notice: dp(20), or, while cells are edited, just below the gears it would lie over,
  // so that it hides no control (the look gives its size with set_stale_notice_size).
  Q_PROPERTY(double stale_notice_y READ stale_notice_y NOTIFY stale_notice_yChanged)

 public:
  static constexpr const char* PREFS_SECTION = DashboardHost::PREFS_SECTION;
  static constexpr const char* PAGES_SECTION = DashboardHost::PAGES_SECTION;
  static constexpr const char* PAGE_NOTICE = DashboardHost::PAGE_NOTICE;
  static constexpr const char* DEFAULTS_FILE = "resource/defaults/default_dashboard.json";
  static constexpr const char* DEFAULT_SCREEN = "5x_gauge_view";
  static constexpr double GAUGE_BAR_HEIGHT_DP = 75;
  static constexpr double GAUGE_BAR_MARGIN_DP = 150;
  static constexpr double HELP_DELAY = 2.0;

  explicit DashboardView(QQuickItem* parent = nullptr);
  ~DashboardView() override;

  // The construction steps that need the application's parts: the colour sequence, the live lap, the alert
  // runner and page collection, the gauge bar and the flag overlay. Call once.
  void init(DashboardParts parts);
  // Build the pages, then the gauges of the page shown first, while the dashboard is hidden, so that its
  // first showing waits no longer than a later one; they listen to nothing and start nothing (the set-up
  // of the first showing does). After init; once each, on turns of their own.
  void prepare_pages();
  void prepare_first_page();

  // ---- entry points of the application ----
  // New channel metadata (the live lap's on_meta): the channels of a loaded configuration while no logger
  // streams; any thread. Nothing before init.
  void on_meta(const ChannelMetaMap& channel_metas) {
    if (live_) live_->on_meta(channel_metas);
  }
  void on_config_updated(const LgxConfig& config);
  void on_config_written(const LgxConfig& config);
  void on_tracks_updated() {}
  // Rebuilds the pages from the stored configuration after a configuration file was loaded.
  Q_INVOKABLE void refresh_dashboard();
  // The alert runner's shutdown: stops the alert thread and waits for the end of its current pass. Safe to
  // repeat.
  void shutdown() {
    if (alert_runner_) alert_runner_->shutdown();
  }

  // ---- the screen's life ----
  Q_INVOKABLE void on_pre_enter();
  Q_INVOKABLE void on_enter();
  Q_INVOKABLE void on_leave();
  // Pointer activity over the screen: brightens the lock button.
  Q_INVOKABLE void on_activity();
  // Left and right arrow keys; never consumed.
  Q_INVOKABLE void on_key(int key);

  // ---- pages and navigation ----
  AnalysisPage* current_screen() const override;
  const std::vector<AnalysisPage*>& pages() const override;
  bool values_stale() const { return values_stale_; }
  double stale_notice_y() const { return stale_notice_y_; }
  Q_INVOKABLE void set_stale_notice_size(double width, double height);
  Q_INVOKABLE void on_nav_left() override;
  Q_INVOKABLE void on_nav_right() override;

  // ---- the data-source role ----
  bool is_open() const override { return true; }
  // The live lap's answers (none before init).
  std::vector<ChannelMeta> get_channel_list(std::optional<long long> = std::nullopt) override {
    return live_ ? live_->get_channel_list() : std::vector<ChannelMeta>{};
  }
  void get_channel_data(const SourceRef& source_ref, const std::vector<std::string>& channels,
                        ChannelResultsCallback callback, const std::vector<std::string>& optional) override {
    if (live_) live_->get_channel_data(source_ref, channels, std::move(callback), optional);
  }

  // ---- what tests look at ----
  bool is_set_up() const { return set_up_; }
  bool is_prepared() const { return prepared_; }
  // The live lap (what it holds, what it told the pages, its rebuilds) and the alert runner (its passes);
  // null before init.
  LiveLap* live() const { return live_.get(); }
  AlertRunner* alert_runner() const { return alert_runner_.get(); }
  const SourceRef& live_source() const { return LiveLap::source(); }
  AnalysisCarousel* carousel() const { return carousel_; }
  TripleGaugeBar* gauge_bar() const { return gauge_bar_; }
  FullCourseFlagIndicator* flag_overlay() const { return flag_overlay_; }
  PopupAlertView* alert_bar() const override { return alert_bar_; }
  PitstopTimerView* pitstop_timer() const;
  std::shared_ptr<DashboardState> dashboard_state() const { return dashboard_state_; }
  // What the pages' video gauges ask for the live camera addresses (null before init).
  DashboardDatastore* video_source() const { return video_source_.get(); }
  double gauge_bar_top() const;
  // The theme's background, brightened by 100 %.
  static QColor background_color();
  // The configuration last handed in (null before any).
  const LgxConfig* vq_config() const { return vq_config_.get(); }
  // Automatic track setup, pit-to-car messages and logger buttons (null before init).
  DashboardFeatures* features() const { return features_.get(); }

  // ---- customisation: the gear menu, presets and the preferences dialog (dashboard_customization.cpp) ----
  DashboardCustomization* customization() const { return customization_; }
  // The gear's on_preferences and the lock's on_toggle_lock.
  Q_INVOKABLE void _customize_dashboard();
  Q_INVOKABLE void _toggle_lock();
  Q_INVOKABLE void on_preferences();
  void on_vantri(std::shared_ptr<vantri::VantriAPI> vantri);

  // Keys of the preferences this screen keeps in PREFS_SECTION.
  static constexpr const char* LAST_CHANNEL_META = LiveLap::LAST_CHANNEL_META;
  static constexpr const char* LAST_DASH_SCREEN = "last_dash_screen";
  static constexpr const char* BOTTOM_BAR_ENABLED = "bottom_gauge_bar_enabled";

 signals:
  void layoutChanged();
  void login_request();
  void values_staleChanged();
  void stale_notice_yChanged();

 protected:
  void geometryChange(const QRectF& now, const QRectF& before) override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  // Every touch and press over the screen, before the pages see it; never consumed.
  bool childMouseEventFilter(QQuickItem* item, QEvent* event) override;
  void hoverMoveEvent(QHoverEvent* event) override;

 private:
  // ---- what the features and the customisation ask (DashboardHost) ----
  QQuickItem& dashboard_item() override { return *this; }
  const DashboardParts& dashboard_parts() const override { return parts_; }
  LgxConfig* track_setup_config() override { return vq_config_.get(); }
  LgxConfig& track_setup_config_made() override;
  void _set_vq_track(const TrackConfig& track_cfg, const TrackMap& track_map) override;
  void wire_page(BaseConfigurableAnalysisPage* page, const std::string& key) override;
  void add_page(BaseConfigurableAnalysisPage* page) override;
  void remove_page(AnalysisPage* page) override;
  void _update_locked_state(bool locked) override;
  const ChannelMetaMap& cached_channel_metas() const override;
  void preferences_changed() override;
  void request_login() override { emit login_request(); }

  void _notify_preference_listeners();
  void _toggle_triple_gauge_bar();
  void find_or_make_parts();
  void layout();
  void set_values_stale(bool stale);
  // Places the stale values' notice on the next frame, once what changed is laid out.
  void place_stale_notice_soon();
  void place_stale_notice();
  // ---- what the live lap tells the screen (LiveLapListener) ----
  bool live_lap_shown() const override { return isVisible(); }
  // Colours the channels of the metadata in name order before any gauge asks for one.
  void live_channels_changed(const ChannelMetaMap& metas) override;
  void live_lap_withdrawn(const SourceRef& source) override;
  // Gives the pages, bar and overlay the live lap; they ask for its data.
  void live_lap_offered(const SourceRef& source) override;
  void live_samples_appended() override { set_values_stale(false); }
  // Tells the pages, bar and overlay of appended and removed values at once, and of the newest index on the
  // next frame (mark_newest).
  void live_update(const SourceRef& source, std::size_t appended, std::size_t removed, long long last_index) override;
  // Moves every gauge's read-out to the newest index: once a frame, however many batches came in it. Held
  // while the screen is hidden, and made at once when it is shown again.
  void mark_newest();
  // Shows the popups the alert pass raised and lets go of the engine's popups no longer raised.
  void reconcile_alerts(const DashboardState::PopupAlerts& popups);
  void set_up();
  void build_pages();
  void clear_pages();
  // Off the live lap, the carousel and the collection, its gauges removed, deleted later.
  void discard_page(AnalysisPage* page);
  void show_initial_page();
  void on_current_slide(AnalysisPage* page);
  void navigate(bool forward);
  std::string pref(const std::string& key, const std::string& def) const;
  void brighten_lock_button();
  void set_lock_button(bool locked);

  DashboardParts parts_;
  std::string name_ = "dash";
  bool initialised_ = false;

  // Pages, bar and overlay.
  QPointer<AnalysisCarousel> carousel_;
  QPointer<TripleGaugeBar> gauge_bar_;
  QPointer<FullCourseFlagIndicator> flag_overlay_;
  QPointer<PopupAlertView> alert_bar_;
  QPointer<QQuickItem> lock_button_;
  std::unique_ptr<AnalysisPageCollection> pages_;
  std::shared_ptr<ColorSequence> color_sequence_;
  std::shared_ptr<DashboardState> dashboard_state_ = std::make_shared<DashboardState>();
  std::unique_ptr<DashboardDatastore> video_source_;
  std::map<std::string, QPointer<PitstopTimerView>> alert_widgets_;
  QPointer<AnalysisPage> current_page_;
  QPointer<AnalysisPage> page_being_loaded_;
  QMetaObject::Connection load_handler_;
  bool set_up_ = false;
  bool prepared_ = false;
  // While pages are removed and rebuilt, the carousel's passing current pages are not the user's choice.
  bool rebuilding_ = false;

  std::unique_ptr<LgxConfig> vq_config_;
  HelpInfo* help_ = nullptr;

  // The alert pass (its thread) and the live lap (the bus's listeners and their hand-over). The live lap
  // hands the runner each sample, so it goes first.
  std::unique_ptr<AlertRunner> alert_runner_;
  std::unique_ptr<LiveLap> live_;
  // The newest index not yet marked, and the frame that marks it.
  std::optional<long long> pending_mark_;
  ClockEventPtr mark_event_;
  // The link's loss marks the values stale (a listener of the link's threads).
  ListenerHandle link_lost_listener_ = 0;
  bool values_stale_ = false;
  QSizeF stale_notice_size_;
  double stale_notice_y_ = 0;
  std::shared_ptr<Trigger> stale_notice_trigger_;

  // Track setup, pit-to-car messages and logger buttons.
  std::unique_ptr<DashboardFeatures> features_;

  DashboardCustomization* customization_ = nullptr;
  Lifeline lifeline_;
};

}  // namespace velquist
