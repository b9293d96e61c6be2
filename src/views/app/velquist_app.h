#pragma once
// The application object: builds the object graph in a fixed order, the root frame with the dark theme,
// starts the logger link, the pumps, the telemetry uplink and the cloud session on the first frames,
// switches the main screens, and stops the workers in a fixed order at the end. The logger-link wiring
// lives in LinkController, the cloud session and the uplink in CloudController; the application forwards
// the hooks screens use to them.
//
// Threads: the GUI thread; the notices and _on_preference_change may come from any thread.
#include "api/lgxapi.h"
#include "config/lgxconfig.h"
#include "data/session_recorder.h"
#include "datastore/caching_analysis_datastore.h"
#include "databus/databus.h"
#include "databus/databus_pump.h"
#include "settings/system_settings.h"
#include "status/status_pump.h"
#include "presets/preset_manager.h"
#include "tracks/track_manager.h"
#include "views/setup/info_view.h"
#include "telemetry/telemetry_manager.h"
#include "uix/util/esc_key_handler.h"
#include "util/frame_clock.h"
#include "util/fullscreen_wrapper.h"
#include "util/json.h"
#include "util/sync.h"
#include "vantri/connection_params.h"
#include "vantri/vantri_session.h"
#include "views/app/app_args.h"
#include "views/app/cloud_controller.h"
#include "views/app/crash_handler.h"
#include "views/app/data_folder_notice.h"
#include "views/app/link_controller.h"
#include "views/app/main_screens.h"
#include "views/app/platform_shell.h"
#include "views/app/shell_notices.h"
#include "views/app/test_control.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QQmlApplicationEngine;

namespace velquist {

class DashboardView;
class FirmwareManagementController;
class StatusViewModel;
class ToolbarController;
class AppFileChooser;

// What tests change; the application itself uses the defaults.
struct VelquistAppOptions {
  std::string user_data_dir;  // empty: the toolkit's per-user data folder of the application
  std::string base_dir;       // empty: the folder of the program (its resource/ is beside it)
  std::shared_ptr<KeyStore> key_store;  // empty: the platform's key store
  LgxApiTimings link_timings;
  TransportFactory transport_factory;  // empty: comms_factory
  std::function<void()> quit;          // empty: QCoreApplication::quit
};

class VelquistApp : public QObject, public EscKeyHandlerBehavior {
  Q_OBJECT

 public:
  static constexpr double NAV_SWITCH_DELAY = 0.25;     // s between closing the side menu and the switch
  static constexpr double DETECT_RETRY_DELAY = LinkController::DETECT_RETRY_DELAY;
  static constexpr double FPS_LOG_INTERVAL = 1.0;      // s between frame-rate lines with --fps 1
  static constexpr double QUIT_WAIT = 5.0;             // s a quit waits at most for the workers to stop
  // s a termination request waits at most for a configuration write to end before it stops the write: whoever
  // sent it (a logout, a service manager) kills the program a few seconds later.
  static constexpr double TERMINATE_WRITE_WAIT = 3.0;
  // The key of the toasts about the session recording: the newest replaces the one before.
  static constexpr const char* RECORDING_NOTICE = "recording";
  // The key of the toast that the preferences cannot be saved: withdrawn once a save is written again.
  static constexpr const char* PREFS_SAVE_NOTICE = "prefs-save";

  // View names of the main screens.
  static constexpr const char* VIEW_HOME = "home";
  static constexpr const char* VIEW_DASH = "dash";
  static constexpr const char* VIEW_ANALYSIS = "analysis";
  static constexpr const char* VIEW_CONFIG = "config";
  static constexpr const char* VIEW_STATUS = "status";
  static constexpr const char* VIEW_SETUP = "setup";
  // Asked for by the key p on the home screen: the configuration screen's App Preferences tab.
  static constexpr const char* VIEW_PREFERENCES = "preferences";

  // Toolbar telemetry states.
  static constexpr int TELEMETRY_IDLE = CloudController::TELEMETRY_IDLE;
  static constexpr int TELEMETRY_ACTIVE = CloudController::TELEMETRY_ACTIVE;
  static constexpr int TELEMETRY_CONNECTING = CloudController::TELEMETRY_CONNECTING;
  static constexpr int TELEMETRY_ERROR = CloudController::TELEMETRY_ERROR;
  using ConfigListener = velquist::ConfigListener;

  // The constructor builds the object graph; `args` is the command line (args[0] the program).
  VelquistApp(ConnectionParams connection_params, const QStringList& args, VelquistAppOptions options = {});
  ~VelquistApp() override;
  VelquistApp(const VelquistApp&) = delete;
  VelquistApp& operator=(const VelquistApp&) = delete;

  // ---- life cycle ----
  // Builds the root frame and starts (build, then on_start). False when the window could not be built.
  bool start();
  // Loads the theme and the root frame into the engine; returns the window.
  QQuickWindow* build();
  void on_start();
  // The side menu's EXIT and ctrl+q on the home screen: stops the workers and quits once they stopped,
  // or after QUIT_WAIT, logging what it still waits for. While a firmware update or a configuration write
  // runs it asks first (quit_asked), as closing the window does.
  void _shutdown_app();
  // SIGINT or SIGTERM (main installs the handler): logged by name, then terminate_requested.
  void on_interrupt(int signal);
  // The platform or the console asks the program to end: nobody may be at the window to answer a question, and
  // whoever asked ends the process if it does not end soon. The window goes with any question it showed; a
  // configuration write is given TERMINATE_WRITE_WAIT to end (the logger saves it) and is stopped after
  // that; a firmware update is stopped. Then the application stops as after EXIT. Once only.
  void terminate_requested();
  // The toolkit stopped the application (after _shutdown_app, on window close), at the end of main with
  // the event loop over: stops the workers unless _shutdown_app did, and waits at most QUIT_WAIT for them
  // (not at all when _shutdown_app gave up on them at its deadline), then at most QUIT_WAIT for the session
  // store's opener, a thread of its own. False when they did not stop in time (logged); the process should
  // then end without waiting further.
  bool on_stop();
  // Stops, in order: dashboard, status pump, data bus pump, logger link, telemetry. Returns at once: the
  // steps that join threads run on the link's worker, the telemetry step afterwards on the GUI thread.
  // Safe to repeat.
  void _stop_workers();
  bool workers_stopped() const { return workers_stopped_; }
  // A second start on the same data folder: the window is shown, brought to the front and activated, with
  // the second start's activation token where the window system takes one (empty: none).
  void raise_window(const std::string& activation_token = {});
  // The activation token of the last raise (the test control reports it).
  const std::string& last_activation_token() const { return last_activation_token_; }

  // ---- what other screens use ----
  static std::string get_app_version();
  const std::string& user_data_dir() const { return user_data_dir_; }
  const std::string& base_dir() const { return base_dir_; }
  SystemSettings& settings() { return *settings_; }
  const AppArgs& app_args() const { return app_args_; }
  std::optional<std::string> getAppArg(const std::string& name) const;
  LgxApi& vq_api() { return *_vq_api; }
  DataBus& databus() { return *_databus; }
  LgxConfig& vq_config() { return vq_config_; }
  // The dashboard screen once it was built.
  DashboardView* dashboard() const;
  StatusPump& status_pump() { return *_status_pump; }
  DataBusPump& data_bus_pump() { return *_data_bus_pump; }
  DataStore& datastore() { return *datastore_; }
  CachingAnalysisDatastore& analysis_datastore() { return *datastore_; }
  SessionRecorder& session_recorder() { return *session_recorder_; }
  // Whether the session store takes no sessions because this user may only read the data folder: none
  // could be made there, or the one there opened for reading only. The one notice about the folder says
  // that no sessions can be saved, and nothing else says it on its own. Judged once the opening has ended,
  // when first asked. GUI thread.
  bool store_told_by_folder();
  TelemetryManager* telemetry_connection() { return cloud_->telemetry_connection(); }
  VantriSession& vantri_session() { return cloud_->vantri_session(); }
  PresetManager& preset_manager() { return *preset_manager_; }
  TrackManager& track_manager() { return *track_manager_; }
  // The setup wizard's view of the logger link.
  SetupLink& setup_link() { return *setup_link_; }
  const AppPermissions& permissions() const { return permissions_; }
  // The Firmware tab's logic: lives as long as the application, so an update outlives a rebuilt tab.
  FirmwareManagementController& firmware_management() { return *firmware_; }
  QQuickWindow* window() const { return window_; }
  // The drawable area (x, y, width, height) inside the root frame's padding: x is the left padding, y the
  // bottom padding (the fly-in panel places itself with it).
  QRectF get_app_rendering_coords() const;
  CrashHandler& crash_handler() { return crash_handler_; }

  // ---- the controllers and what screens reach through the application ----
  LinkController& link() { return *link_; }
  CloudController& cloud() { return *cloud_; }
  void init_vq_comms() { link_->init_vq_comms(); }
  void _restart_comms() { link_->_restart_comms(); }
  void vq_detect_win(const VersionConfig& version) { link_->vq_detect_win(version); }
  void _on_lgx_disconnect() { link_->_on_lgx_disconnect(); }
  // The configuration screen's READ.
  void on_read_config() { link_->on_read_config(true); }
  void on_write_config() { link_->on_write_config(); }
  void _on_load_config(const LgxConfig& config);
  void add_config_listener(ConfigListener listener) { link_->add_config_listener(std::move(listener)); }
  std::optional<std::string> link_conn_type() const { return link_->link_conn_type(); }
  void setup_telemetry() { cloud_->setup_telemetry(); }
  // Every preference change, from the store and from the configuration screen; any thread.
  void _on_preference_change(const std::string& section, const std::string& key, const std::string& value);
  void _on_session_recording(bool is_recording);
  void _on_session_stored();
  void notifyTracksUpdated();

  // ---- the toolbar's texts, toasts and popups (any thread) ----
  AppNotices& notices() { return notices_; }
  void showStatus(const std::string& text, bool alert) { notices_.showStatus(text, alert); }
  void showActivity(const std::string& text) { notices_.showActivity(text); }
  void toast(const std::string& text) { notices_.toast(text); }
  // A toast about a state, and the end of that state (AppNotices).
  void state_toast(const std::string& key, const std::string& text) { notices_.state_toast(key, text); }
  void withdraw_toast(const std::string& key) { notices_.withdraw_toast(key); }
  void ok_popup(const std::string& title, const std::string& message) { notices_.ok_popup(title, message); }

  // ---- screens and navigation ----
  void switchMainView(const std::string& view_name);
  void _show_main_view(const std::string& view_name);
  QQuickItem* _get_main_screen(const std::string& view_name);
  void _show_startup_view();
  void _show_preferred_view();
  // "close" closes the side menu; no state toggles it.
  void _toggle_navigation_drawer(const std::optional<std::string>& state = std::nullopt);
  void _trigger_nav_item_action(const QString& value);
  bool on_esc_pressed(QWindow* window, int key, Qt::KeyboardModifiers modifiers) override;
  // A line of the end-to-end tests' control (TestControl).
  void run_test_command(const QString& line);
  // Keys on the home screen; never consumes them.
  void _on_keyboard(int key, Qt::KeyboardModifiers modifiers);
  std::string current_view() const;
  MainScreenManager* screen_manager();
  // Whether the screens not shown yet have all been built ahead (MainScreens::prepare_screens).
  bool screens_prepared() const;
  // The screen being built ahead now, over several turns of the event loop; empty between two.
  std::string building_ahead() const;
  StatusViewModel* status_view_model() const;
  ToolbarController* toolbar() const { return notices_.toolbar(); }

  // ---- cloud-account session ----
  void _login_request() { cloud_->_login_request(); }
  void _logout_request() { cloud_->_logout_request(); }

 signals:
  void on_tracks_updated();
  void on_login_request();

 private slots:
  void nav_item_selected(const QString& value);
  void main_menu_pressed();
  void home_select_view(const QString& view);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _setup_status_bar();
  void _post_launch();
  void init_data();
  void _check_full_screen_mode();
  void _set_orientation();
  void start_fps_log();
  void start_test_control();
  // The GUI-thread end of a _stop_workers round: the telemetry step.
  void finish_stop(int round);
  void quit_now(bool at_deadline);
  // Hides the window at once: what remains of the quit (the stop round, deleting the screens and the QML
  // engine) is not seen.
  void hide_window();
  // Waits (blocking) until the link's worker ran every step queued so far; false when the time ran out.
  bool wait_for_workers(double seconds);

  std::string pref(const std::string& section, const std::string& option, const std::string& def) const;

  // Construction order matters: later members use earlier ones, and destruction runs backwards.
  CrashHandler crash_handler_;
  ConnectionParams connection_params_;
  VelquistAppOptions options_;
  AppArgs app_args_;
  std::string base_dir_;
  std::string user_data_dir_;
  std::unique_ptr<SystemSettings> settings_;
  std::unique_ptr<SettingsDataDir> data_dir_provider_;
  // The pumps hold the link and the bus: they are destroyed first.
  std::unique_ptr<LgxApi> _vq_api;
  std::unique_ptr<DataBus> _databus;
  std::unique_ptr<DataBusPump> _data_bus_pump;
  std::unique_ptr<StatusPump> _status_pump;
  // The store is shared with the thread that opens it. The recorder listens to the pumps, the bus and the
  // link; the data bus pump is reset before it (in the destructor), since the pump unbinds from it.
  std::shared_ptr<CachingAnalysisDatastore> datastore_;  // the analysis pages read through its caches
  std::unique_ptr<SessionRecorder> session_recorder_;
  LgxConfig vq_config_;
  ShellNotices notices_;
  // What cannot be saved in a data folder this user may only read, said once.
  std::unique_ptr<DataFolderNotice> data_folder_notice_;
  // store_told_by_folder's judgement, once made.
  std::optional<bool> store_told_by_folder_;
  std::unique_ptr<LinkController> link_;
  std::unique_ptr<CloudController> cloud_;
  std::unique_ptr<PresetManager> preset_manager_;
  std::unique_ptr<TrackManager> track_manager_;
  std::unique_ptr<SetupLink> setup_link_;
  // Before the link in destruction: its worker is stopped while the link still exists.
  std::unique_ptr<FirmwareManagementController> firmware_;
  bool quit_confirmed_ = false;
  // A firmware update or a configuration write runs: asks whether to quit anyway (yes quits) and returns true.
  // False when nothing runs, or the user said yes already. Asked while its question is shown, it asks nothing
  // more.
  bool quit_asked();
  // The question quit_asked shows until it is answered.
  QPointer<QObject> quit_question_;
  bool terminating_ = false;
  // After a termination request: quits once no configuration write runs, or at `deadline` (frame-clock time).
  void quit_after_write(double deadline);
  ClockEventPtr write_wait_;

  std::unique_ptr<QQmlApplicationEngine> engine_;
  QPointer<QQuickWindow> window_;
  QPointer<QQuickItem> main_frame_;
  QPointer<QQuickItem> status_bar_;
  QPointer<QQuickItem> navigation_drawer_;
  std::unique_ptr<MainScreens> screens_;
  std::unique_ptr<WindowControl> window_control_;
  std::unique_ptr<AppFileChooser> file_chooser_;

  std::atomic<bool> start_ready_{false};
  AppPermissions permissions_{[this] { return start_ready_.load(); }};
  std::atomic<bool> workers_stopped_{false};
  int stop_round_ = 0;      // GUI thread
  int finished_round_ = 0;  // GUI thread
  bool quitting_ = false;
  std::string last_activation_token_;
  bool gave_up_waiting_ = false;  // the quit's deadline passed with a stop step still running
  ClockEventPtr quit_deadline_;
  // Set while no session-store opener runs (shared with the opener, which may outlive the application).
  std::shared_ptr<ThreadEvent> store_opener_done_ = [] {
    auto done = std::make_shared<ThreadEvent>();
    done->set();
    return done;
  }();
  ClockEventPtr fps_event_;
  std::unique_ptr<TestControl> test_control_;
  ListenerHandle pref_listener_ = 0;
  ListenerHandle save_failure_listener_ = 0;
  Lifeline life_;
};

}  // namespace velquist
