#pragma once
// The application object: builds the object graph in a fixed order, the root frame with the dark theme,
// starts the logger link, the pumps, the telemetry uplink and the cloud session on the first frames,
// switches the main screens, and stops the workers in a fixed order at the end.
//
// Threads: everything here runs on the GUI thread except the device-search callbacks (vq_detect_win,
// vq_detect_fail, vq_detect_activity), which run on the logger link's search thread and post every
// widget change, and _on_lgx_disconnect, which runs on whichever link thread noticed the loss.
#include "api/lgxapi.h"
#include "config/lgxconfig.h"
#include "databus/databus.h"
#include "databus/databus_pump.h"
#include "settings/system_settings.h"
#include "status/status_pump.h"
#include "telemetry/telemetry_manager.h"
#include "uix/util/esc_key_handler.h"
#include "util/frame_clock.h"
#include "util/fullscreen_wrapper.h"
#include "util/json.h"
#include "vantri/connection_params.h"
#include "vantri/vantri_session.h"
#include "views/app/app_args.h"
#include "views/app/crash_handler.h"
#include "views/app/main_screen_manager.h"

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
class QSocketNotifier;

namespace velquist {

class FirmwareManagementController;
class StatusViewModel;
class ToolbarController;
class AppDataDir;

// What tests change; the application itself uses the defaults.
struct VelquistAppOptions {
  std::string user_data_dir;  // empty: the toolkit's per-user data folder of the application
  std::string base_dir;       // empty: beside the program when its resources are there, else the source tree
  std::shared_ptr<KeyStore> key_store;  // empty: the platform's key store
  LgxApiTimings link_timings;
};

class VelquistApp : public QObject, public EscKeyHandlerBehavior {
  Q_OBJECT

 public:
  static constexpr double NAV_SWITCH_DELAY = 0.25;     // s between closing the side menu and the switch
  static constexpr double DETECT_RETRY_DELAY = 1.0;    // s before a failed device search is repeated
  static constexpr double FPS_LOG_INTERVAL = 1.0;      // s between frame-rate lines with --fps 1

  // View names of the main screens.
  static constexpr const char* VIEW_HOME = "home";
  static constexpr const char* VIEW_DASH = "dash";
  static constexpr const char* VIEW_ANALYSIS = "analysis";
  static constexpr const char* VIEW_CONFIG = "config";
  static constexpr const char* VIEW_STATUS = "status";
  static constexpr const char* VIEW_SETUP = "setup";

  // Toolbar telemetry states.
  static constexpr int TELEMETRY_IDLE = 0;
  static constexpr int TELEMETRY_ACTIVE = 1;
  static constexpr int TELEMETRY_CONNECTING = 2;
  static constexpr int TELEMETRY_ERROR = 3;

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
  // The side menu's EXIT and ctrl+q on the home screen.
  void _shutdown_app();
  // The toolkit stops the application (after _shutdown_app, on window close, or at the end of main).
  void on_stop();
  // Stops, in order: dashboard, status pump, data bus pump, logger link, telemetry. Safe to repeat.
  void _stop_workers();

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
  StatusPump& status_pump() { return *_status_pump; }
  DataBusPump& data_bus_pump() { return *_data_bus_pump; }
  TelemetryManager* telemetry_connection() { return _telemetry_connection.get(); }
  VantriSession& vantri_session() { return *vantri_session_; }
  // The Firmware tab's logic: lives as long as the application, so an update outlives a rebuilt tab.
  FirmwareManagementController& firmware_management() { return *firmware_; }
  QQuickWindow* window() const { return window_; }
  // The drawable area (x, y, width, height) inside the root frame's padding: x is the left padding, y the
  // bottom padding (the fly-in panel places itself with it).
  QRectF get_app_rendering_coords() const;
  CrashHandler& crash_handler() { return crash_handler_; }

  // ---- logger link (the link's callbacks and the configuration screen's requests) ----
  void init_vq_comms();
  void _restart_comms();
  void vq_detect_win(const VersionConfig& version);
  void vq_detect_fail();
  void vq_detect_activity(const std::string& device);
  void _on_lgx_disconnect();
  void on_read_config();
  void on_write_config();
  void _on_load_config(const LgxConfig& config);
  void _on_preference_change(const std::string& section, const std::string& key, const std::string& value);
  void setup_telemetry();
  void _on_session_recording(bool is_recording);
  void notifyTracksUpdated();
  // The toolbar's lasting state text and a passing activity text (any thread).
  void showStatus(const std::string& text, bool alert);
  void showActivity(const std::string& text);
  // The connection type the link runs on now, as handed to the transport factory.
  std::optional<std::string> link_conn_type() const;

  // Configuration listeners: told on the next frame after a read or write completed.
  struct ConfigListener {
    std::function<void(const LgxConfig&)> on_config_updated;
    std::function<void(const LgxConfig&)> on_config_written;
    // A read asked for did not complete (the configuration is as it was); with the reason.
    std::function<void(const std::string&)> on_config_read_failed = {};
  };
  void add_config_listener(ConfigListener listener) { config_listeners_.push_back(std::move(listener)); }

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
  // Keys on the home screen; never consumes them.
  void _on_keyboard(int key, Qt::KeyboardModifiers modifiers);
  std::string current_view() const;
  MainScreenManager* screen_manager() { return screen_manager_.get(); }
  StatusViewModel* status_view_model() const;
  ToolbarController* toolbar() const;

  // ---- cloud-account session ----
  void _login_request();
  void _logout_request();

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
  void _init_view_builders();
  void _setup_status_bar();
  void _post_launch();
  void init_data();
  void _check_full_screen_mode();
  void _set_orientation();
  void on_vantri_changed();
  void start_fps_log();
  void start_test_control();
  void run_test_command(const QString& line);

  QQuickItem* create_screen(const QString& qml_file, const std::string& view_name);
  void toast(const std::string& text);
  void ok_popup(const std::string& title, const std::string& message);
  // Runs fn with the toolbar on the GUI thread (dropped while there is no toolbar).
  void on_toolbar(std::function<void(ToolbarController&)> fn);
  std::string pref(const std::string& section, const std::string& option, const std::string& def) const;
  // Runs fn on the GUI thread: now when already there, else posted. Dropped once the app is gone.
  void on_gui(std::function<void()> fn);

  // Construction order matters: later members use earlier ones, and destruction runs backwards.
  CrashHandler crash_handler_;
  ConnectionParams connection_params_;
  VelquistAppOptions options_;
  AppArgs app_args_;
  std::string base_dir_;
  std::string user_data_dir_;
  std::unique_ptr<SystemSettings> settings_;
  std::unique_ptr<AppDataDir> data_dir_provider_;
  // The pumps hold the link and the bus: they are destroyed first.
  std::unique_ptr<LgxApi> _vq_api;
  std::unique_ptr<DataBus> _databus;
  std::unique_ptr<DataBusPump> _data_bus_pump;
  std::unique_ptr<StatusPump> _status_pump;
  LgxConfig vq_config_;
  std::unique_ptr<TelemetryManager> _telemetry_connection;
  std::unique_ptr<VantriSession> vantri_session_;
  std::vector<ConfigListener> config_listeners_;
  // Before the link in destruction: its worker is stopped while the link still exists.
  std::unique_ptr<FirmwareManagementController> firmware_;
  bool quit_confirmed_ = false;

  std::unique_ptr<QQmlApplicationEngine> engine_;
  QPointer<QQuickWindow> window_;
  QPointer<QQuickItem> main_frame_;
  QPointer<QQuickItem> status_bar_;
  QPointer<QQuickItem> navigation_drawer_;
  std::unique_ptr<MainScreenManager> screen_manager_;
  std::unique_ptr<WindowControl> window_control_;
  std::map<std::string, std::function<QQuickItem*()>> view_builders_;
  QPointer<QQuickItem> status_view_;

  std::optional<std::string> link_conn_type_;  // GUI thread
  bool link_started_ = false;
  std::atomic<bool> start_ready_{false};
  std::atomic<bool> workers_stopped_{false};
  std::atomic<bool> stopping_{false};
  ClockEventPtr fps_event_;
  QSocketNotifier* test_control_ = nullptr;
  ListenerHandle pref_listener_ = 0;
  // Callbacks posted from other threads hold this weakly and do nothing once the app is gone.
  std::shared_ptr<VelquistApp*> life_ = std::make_shared<VelquistApp*>(this);
};

}  // namespace velquist
