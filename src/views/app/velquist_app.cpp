#include "views/app/velquist_app.h"

#include "comms/comms_factory.h"
#include "databus/databus_factory.h"
#include "firmware/firmware_management.h"
#include "help/help_info.h"
#include "sentry/sentry_handler.h"
#include "settings/key_store.h"
#include "uix/markup.h"
#include "theme/metrics.h"
#include "uix/toast.h"
#include "uix/window_control.h"
#include "util/fonts_manager.h"
#include "util/gui_thread.h"
#include "util/log.h"
#include "util/utils.h"
#include "version.h"
#include "views/configuration/lgx/config_screen.h"
#include "views/configuration/lgx/config_view_model.h"
#include "views/popup/alert_view.h"
#include "views/status/status_view.h"
#include "views/toolbar/toolbar_controller.h"
#include "widgets/gauges/gauge_selection_view.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include <unistd.h>

namespace velquist {

namespace {

constexpr const char* kPrefs = "preferences";
const QString kQmlBase = QStringLiteral("qrc:/qt/qml/Velquist/src/");

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The folder whose resource/ the program reads: beside the program when the resources were installed
// there, else the source tree the program was built from.
std::string default_base_dir() {
  const QString app_dir = QCoreApplication::applicationDirPath();
  if (!app_dir.isEmpty() && QFileInfo::exists(app_dir + "/resource/channel_meta/system_channels.json")) {
    return app_dir.toStdString();
  }
  return VELQUIST_SOURCE_DIR;
}

std::string default_user_data_dir() {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  QDir().mkpath(dir);
  return dir.toStdString();
}

// Help acknowledgements kept in the preferences: section "help", "False" once acknowledged.
class PrefsHelpSeenStore : public HelpSeenStore {
 public:
  explicit PrefsHelpSeenStore(std::shared_ptr<VelquistUserPrefs> prefs) : prefs_(std::move(prefs)) {}
  bool seen(const std::string& topic) const override {
    try {
      return !prefs_->get_pref_bool(PREF_SECTION, topic, true);
    } catch (const std::exception&) {
      return false;
    }
  }
  void mark_seen(const std::string& topic) override {
    prefs_->init_pref_section(PREF_SECTION);
    prefs_->set_pref(PREF_SECTION, topic, false);
  }

 private:
  std::shared_ptr<VelquistUserPrefs> prefs_;
};

}  // namespace

// The font cache's view of the settings.
class AppDataDir : public DataDirProvider {
 public:
  explicit AppDataDir(const SystemSettings& settings) : settings_(settings) {}
  std::filesystem::path get_default_data_dir() const override { return settings_.get_default_data_dir(); }

 private:
  const SystemSettings& settings_;
};

// ------------------------------------------------------------------------------------------ construction

VelquistApp::VelquistApp(ConnectionParams connection_params, const QStringList& args, VelquistAppOptions options)
    : connection_params_(std::move(connection_params)), options_(std::move(options)) {
  crash_handler_.install();
  base_dir_ = options_.base_dir.empty() ? default_base_dir() : options_.base_dir;
  user_data_dir_ = options_.user_data_dir.empty() ? default_user_data_dir() : options_.user_data_dir;
  if (is_mobile_platform()) GaugeSelectionView::hidden_gauges = {"Video"};

  // Channel registries, then the preferences, whose load starts on a worker now.
  settings_ = std::make_unique<SystemSettings>(user_data_dir_, base_dir_);
  auto& prefs = settings_->userPrefs();
  pref_listener_ = prefs.bind_on_pref_change(
      [this](const std::string& section, const std::string& key, const std::string& value) {
        _on_preference_change(section, key, value);
      });

  LgxApiOptions link_options;
  link_options.timings = options_.link_timings;
  _vq_api = std::make_unique<LgxApi>(settings_.get(), [this] { _on_lgx_disconnect(); }, std::function<void()>{},
                                     std::move(link_options));

  _databus = DataBusFactory().create_standard_databus(settings_->systemChannels());
  _databus->addMetaListener(
      [rc = &settings_->runtimeChannels()](const ChannelMetaMap& metas) { rc->on_runtime_channel_meta(metas); });
  // Both pumps exist before a logger can be found.
  _data_bus_pump = std::make_unique<DataBusPump>();
  _status_pump = std::make_unique<StatusPump>();
  _status_pump->set_exception_reporter([](const std::string& prefix, std::exception_ptr error) {
    sentry_handle_exception(prefix, error);
  });

  // Class-wide settings of the help bubbles and the font cache (the session store joins them once it exists).
  HelpInfo::set_seen_store(std::make_shared<PrefsHelpSeenStore>(settings_->userPrefsPtr()));
  data_dir_provider_ = std::make_unique<AppDataDir>(*settings_);
  FontsManager::set_settings(data_dir_provider_.get());

  VantriSessionConfig cloud;
  cloud.connection_params = connection_params_;
  cloud.key_store = options_.key_store ? options_.key_store : make_platform_key_store();
  cloud.app_key = make_app_key("VelquistApp");
  cloud.toast = [](const std::string& text) { velquist::toast(QString::fromStdString(text)); };
  vantri_session_ = std::make_unique<VantriSession>(std::move(cloud));
  connect(vantri_session_.get(), &VantriSession::vantri_changed, this, &VelquistApp::on_vantri_changed);
  connect(vantri_session_.get(), &VantriSession::vantri_account_changed, this, &VelquistApp::on_vantri_changed);
  connect(this, &VelquistApp::on_login_request, this, &VelquistApp::_login_request);

  FirmwareManagementOptions firmware;
  firmware.prefs = settings_->userPrefsPtr();
  firmware.restart_comms = [this] { _restart_comms(); };
  firmware_ = std::make_unique<FirmwareManagementController>(*_vq_api, std::move(firmware));

  app_args_ = parse_app_args(args);
  settings_->appConfig().setUserDir(user_data_dir_);
  _set_orientation();
  if (app_args_.fps) start_fps_log();
}

VelquistApp::~VelquistApp() {
  *life_ = nullptr;
  if (!workers_stopped_) _stop_workers();
  if (fps_event_) fps_event_->cancel();
  if (pref_listener_) settings_->userPrefs().unbind_on_pref_change(pref_listener_);
  set_window_control(nullptr);
  // Screens go before the models they show.
  screen_manager_.reset();
  engine_.reset();
  FontsManager::set_settings(nullptr);
  HelpInfo::set_seen_store(std::make_shared<InMemoryHelpSeenStore>());
  CrashHandler::uninstall();
}

std::string VelquistApp::get_app_version() { return version_string(); }

QRectF VelquistApp::get_app_rendering_coords() const {
  double left = 0, top = 0, right = 0, bottom = 0;
  if (main_frame_) {
    const QVariantList pad = main_frame_->property("app_padding").toList();
    if (pad.size() == 4) {
      left = pad[0].toDouble();
      top = pad[1].toDouble();
      right = pad[2].toDouble();
      bottom = pad[3].toDouble();
    }
  }
  const double w = window_ ? window_->width() : 0;
  const double h = window_ ? window_->height() : 0;
  return {left, bottom, w - left - right, h - top - bottom};
}

std::optional<std::string> VelquistApp::getAppArg(const std::string& name) const {
  if (name == "port") return app_args_.port;
  if (name == "telemetryhost") return app_args_.telemetryhost;
  if (name == "conn_type") return app_args_.conn_type;
  if (name == "fps") return app_args_.fps ? std::optional<std::string>("1") : std::nullopt;
  if (name == "size") return std::to_string(app_args_.size.width()) + "x" + std::to_string(app_args_.size.height());
  return std::nullopt;
}

std::string VelquistApp::pref(const std::string& section, const std::string& option, const std::string& def) const {
  try {
    return settings_->userPrefs().get_pref(section, option, def);
  } catch (const std::exception&) {
    return def;
  }
}

void VelquistApp::on_gui(std::function<void()> fn) {
  if (on_gui_thread()) {
    fn();
    return;
  }
  post_to_gui([life = std::weak_ptr<VelquistApp*>(life_), fn = std::move(fn)] {
    auto l = life.lock();
    if (l && *l) fn();
  });
}

// ------------------------------------------------------------------------------------------ build and start

bool VelquistApp::start() {
  if (!build()) return false;
  on_start();
  return true;
}

QQuickWindow* VelquistApp::build() {
  engine_ = std::make_unique<QQmlApplicationEngine>();
  // Qt 6.4 does not search the module resources by default; the Velquist module lives there.
  engine_->addImportPath(QStringLiteral("qrc:/qt/qml"));
  engine_->rootContext()->setContextProperty("initialWidth", app_args_.size.width());
  engine_->rootContext()->setContextProperty("initialHeight", app_args_.size.height());
  engine_->load(QUrl(kQmlBase + "Main.qml"));
  if (engine_->rootObjects().isEmpty()) {
    vlog::critical("VelquistApp: the main window could not be built");
    return nullptr;
  }
  window_ = qobject_cast<QQuickWindow*>(engine_->rootObjects().first());
  if (!window_) return nullptr;
  window_->setIcon(QIcon(QString::fromStdString(base_dir_ + "/resource/images/app_icon_128x128.png")));
  main_frame_ = window_->findChild<QQuickItem*>("app_main_frame");
  status_bar_ = window_->findChild<QQuickItem*>("status_bar");
  navigation_drawer_ = window_->findChild<QQuickItem*>("navigation_drawer");
  screen_manager_ = std::make_unique<MainScreenManager>(window_->findChild<QQuickItem*>("main"));
  AlertView::of(*engine_)->set_host(window_->contentItem());
  window_control_ = std::make_unique<QuickWindowControl>(window_);
  set_window_control(window_control_.get());
  window_->installEventFilter(this);
  enable_esc_handler(window_);
  return window_;
}

void VelquistApp::on_start() {
  vlog::info("VelquistApp: on_start");
  vlog::info("VelquistApp: dp={}", dp(1));
  start_ready_ = true;
  _check_full_screen_mode();
  // _initialize_app_settings
  _init_view_builders();
  if (navigation_drawer_) {
    connect(navigation_drawer_, SIGNAL(on_nav_drawer_item(QString)), this, SLOT(nav_item_selected(QString)));
  }
  _setup_status_bar();
  // The uplink exists before the first device search can find a logger.
  setup_telemetry();
  _post_launch();
  if (qEnvironmentVariableIsSet("VELQUIST_TEST_CONTROL")) start_test_control();
}

void VelquistApp::_check_full_screen_mode() {
  enable_full_screen_mode(std::atoi(pref(kPrefs, "full_screen_mode", "0").c_str()) != 0);
}

void VelquistApp::_set_orientation() {
  // Only Android applies a display orientation.
  if (!is_android()) return;
  vlog::info("VelquistApp: Setting display orientation: {}", pref(kPrefs, "display_orientation", ""));
}

void VelquistApp::_setup_status_bar() {
  if (status_bar_) {
    connect(status_bar_, SIGNAL(on_main_menu()), this, SLOT(main_menu_pressed()));
  }
  if (ToolbarController* bar = toolbar()) {
    bar->set_status_pump(*_status_pump);
    // The track catalogue joins here once it exists; until then no track is known by id.
    bar->set_track_manager([](long long) { return std::optional<TrackMap>(); });
  }
  // The link calls both hooks on the GUI thread.
  _vq_api->set_on_progress([this](double value) {
    if (ToolbarController* bar = toolbar()) bar->on_progress(value);
  });
  _vq_api->set_on_rx([this](bool value) {
    if (ToolbarController* bar = toolbar()) bar->on_data_rx(value);
  });
}

void VelquistApp::_post_launch() {
  auto& clock = frame_clock();
  auto life = std::weak_ptr<VelquistApp*>(life_);
  auto later = [life](void (VelquistApp::*fn)()) {
    return [life, fn](double) {
      auto l = life.lock();
      if (l && *l) ((*l)->*fn)();
    };
  };
  clock.next_frame(later(&VelquistApp::init_data));
  clock.next_frame(later(&VelquistApp::init_vq_comms));
  clock.next_frame(later(&VelquistApp::_show_startup_view));
  clock.next_frame([life](double) {
    auto l = life.lock();
    if (l && *l) (*l)->vantri_session_->_vantri_check_login(true);
  });
  vantri_session_->register_application();
}

void VelquistApp::init_data() {
  // The track and preset catalogues and the session store join here once they exist.
  vlog::info("VelquistApp:Datastore Path: {}", settings_->userPrefs().datastore_location());
}

void VelquistApp::start_fps_log() {
  fps_event_ = frame_clock().schedule_interval(
      [this, frames = std::make_shared<int>(0), conn = std::make_shared<QMetaObject::Connection>()](double) {
        if (window_ && !*conn) {
          *conn = connect(window_, &QQuickWindow::frameSwapped, this, [frames] { ++*frames; });
        }
        vlog::info("VelquistApp: FPS: {}", *frames / FPS_LOG_INTERVAL);
        *frames = 0;
      },
      FPS_LOG_INTERVAL);
}

// ------------------------------------------------------------------------------------------ stop

void VelquistApp::_shutdown_app() {
  // Quitting mid-flash can leave the logger without firmware: ask first.
  if (firmware_ && firmware_->busy() && engine_ && !quit_confirmed_) {
    std::weak_ptr<VelquistApp*> life = life_;
    Dialogs(*engine_).confirm_popup(FirmwareManagementController::QUIT_TITLE, FirmwareManagementController::QUIT_TEXT,
                                    [life](bool ok) {
                                      auto l = life.lock();
                                      if (!ok || !l || !*l) return;
                                      (*l)->quit_confirmed_ = true;
                                      (*l)->_shutdown_app();
                                    });
    return;
  }
  vlog::info("VelquistApp: Shutting down app");
  _stop_workers();
  stopping_ = true;
  QCoreApplication::quit();
}

void VelquistApp::on_stop() { _stop_workers(); }

void VelquistApp::_stop_workers() {
  // Each step tolerates running again; one failing step never keeps the others from running.
  auto step = [](const char* what, const std::function<void()>& fn) {
    vlog::info("VelquistApp: stopping {}", what);
    try {
      fn();
    } catch (...) {
      vlog::log_exception(spdlog::level::err, std::string("VelquistApp: stopping ") + what + " failed: ");
    }
  };
  step("dashboard", [] {});  // the dashboard's alert thread, once the dashboard exists
  step("status pump", [this] { _status_pump->stop(); });
  step("data bus pump", [this] { _data_bus_pump->stop(); });
  step("logger link", [this] { _vq_api->shutdown_api(); });
  step("telemetry", [this] {
    if (_telemetry_connection) _telemetry_connection->set_telemetry_enabled(false);
  });
  if (!workers_stopped_.exchange(true)) vlog::info("VelquistApp: workers stopped");
}

// ------------------------------------------------------------------------------------------ toolbar, popups

void VelquistApp::on_toolbar(std::function<void(ToolbarController&)> fn) {
  on_gui([this, fn = std::move(fn)] {
    if (ToolbarController* t = toolbar()) fn(*t);
  });
}

ToolbarController* VelquistApp::toolbar() const {
  return status_bar_ ? status_bar_->property("controller").value<ToolbarController*>() : nullptr;
}

void VelquistApp::showStatus(const std::string& text, bool alert) {
  vlog::info("VelquistApp: status: {}", text);
  on_toolbar([t = QString::fromStdString(text), alert](ToolbarController& bar) { bar.on_status(t, alert); });
}

void VelquistApp::showActivity(const std::string& text) {
  vlog::info("VelquistApp: activity: {}", text);
  on_toolbar([t = QString::fromStdString(text)](ToolbarController& bar) { bar.on_activity(t); });
}

void VelquistApp::toast(const std::string& text) { velquist::toast(QString::fromStdString(text)); }

void VelquistApp::ok_popup(const std::string& title, const std::string& message) {
  vlog::info("VelquistApp: popup {}: {}", title, message);
  on_gui([this, title, message] {
    if (!engine_) return;
    Dialogs(*engine_).ok_popup(QString::fromStdString(title), escape_markup(QString::fromStdString(message)));
  });
}

// ------------------------------------------------------------------------------------------ logger link

std::optional<std::string> VelquistApp::link_conn_type() const { return link_conn_type_; }

void VelquistApp::init_vq_comms() {
  const std::optional<std::string> port = app_args_.port;
  std::optional<std::string> type = settings_->conn_type();
  const bool from_command_line = app_args_.conn_type.has_value();
  if (from_command_line) type = app_args_.conn_type;
  vlog::info("VelquistApp: initializing vq comms with, conn type: {}", type.value_or("None"));

  std::shared_ptr<Comms> transport;
  try {
    transport = comms_factory(port, type);
  } catch (const std::exception& e) {
    const std::string fallback = VelquistUserPrefs::get_default_connection_type();
    vlog::warning("Could not create connection type {}: {}", type.value_or("None"), e.what());
    toast("Unsupported connection type " + type.value_or("None") + "; switching to default connection " + fallback);
    type = fallback;
    transport = comms_factory(port, type);
    link_conn_type_ = type;
    link_started_ = true;
    // A type asked for on the command line holds for this run only; the stored choice stays.
    if (!from_command_line) settings_->set_conn_type(fallback);
  }
  link_conn_type_ = type;
  link_started_ = true;

  _vq_api->shutdown_api();
  auto life = std::weak_ptr<VelquistApp*>(life_);
  _vq_api->set_detect_win_callback([life](const VersionConfig& v) {
    if (auto l = life.lock(); l && *l) (*l)->vq_detect_win(v);
  });
  _vq_api->set_detect_fail_callback([life] {
    if (auto l = life.lock(); l && *l) (*l)->vq_detect_fail();
  });
  _vq_api->set_detect_activity_callback([life](const std::string& device) {
    if (auto l = life.lock(); l && *l) (*l)->vq_detect_activity(device);
  });
  _vq_api->init_api(transport);
  _vq_api->run_auto_detect();
}

void VelquistApp::_restart_comms() {
  _data_bus_pump->stop();
  _status_pump->stop();
  init_vq_comms();
}

void VelquistApp::vq_detect_win(const VersionConfig& version) {
  if (!version.is_compatible_version()) {
    ok_popup("Incompatible Firmware", incompatible_firmware_message(version));
    return;
  }
  const std::string version_text = version.git_info.empty() ? "v" + version.version_string() : version.git_info;
  showStatus(version.friendlyName + " " + version_text, false);
  auto comms = _vq_api->comms();
  _data_bus_pump->start(*_databus, *_vq_api, nullptr, comms && comms->supports_auto_streaming());
  _status_pump->start(*_vq_api);
  if (_telemetry_connection) _telemetry_connection->set_data_connected(true);
  if (!vq_config_.loaded) {
    auto life = std::weak_ptr<VelquistApp*>(life_);
    frame_clock().next_frame([life](double) {
      if (auto l = life.lock(); l && *l) (*l)->on_read_config();
    });
  } else {
    showActivity("Connected");
  }
}

void VelquistApp::vq_detect_fail() {
  showStatus("Connecting...", true);
  auto life = std::weak_ptr<VelquistApp*>(life_);
  frame_clock().schedule_once(
      [life](double) {
        auto l = life.lock();
        if (!l || !*l) return;
        VelquistApp& app = **l;
        if (app.stopping_) return;
        auto comms = app._vq_api->comms();
        if (!comms || !comms->isOpen()) app._vq_api->run_auto_detect();
      },
      DETECT_RETRY_DELAY);
}

void VelquistApp::vq_detect_activity(const std::string& device) { showActivity("Searching " + device); }

void VelquistApp::_on_lgx_disconnect() {
  if (_telemetry_connection && _telemetry_connection->data_connected()) {
    _telemetry_connection->set_data_connected(false);
  }
}

void VelquistApp::on_read_config() {
  auto life = std::weak_ptr<VelquistApp*>(life_);
  try {
    _vq_api->getLgxCfg(
        vq_config_,
        [life](LgxConfig& config) {
          auto l = life.lock();
          if (!l || !*l) return;
          VelquistApp& app = **l;
          vlog::info("VelquistApp: configuration read");
          for (const auto& listener : app.config_listeners_) {
            if (!listener.on_config_updated) continue;
            frame_clock().next_frame([life, fn = listener.on_config_updated](double) {
              if (auto l2 = life.lock(); l2 && *l2) fn((*l2)->vq_config_);
            });
          }
          config.set_stale(false);
        },
        [life](const std::string& error) {
          auto l = life.lock();
          if (!l || !*l) return;
          (*l)->showActivity("Error reading configuration");
          (*l)->toast("Error reading configuration. Check your connection");
          vlog::error("VelquistApp:Error reading configuration: {}", error);
          for (const auto& listener : (*l)->config_listeners_) {
            if (listener.on_config_read_failed) listener.on_config_read_failed(error);
          }
        });
    showActivity("Reading configuration");
  } catch (const std::exception& e) {
    vlog::error("VelquistApp: could not start reading the configuration: {}", e.what());
    ok_popup("Warning", "Command failed. Ensure you have selected a correct serial port");
    for (const auto& listener : config_listeners_) {
      if (listener.on_config_read_failed) listener.on_config_read_failed(e.what());
    }
  }
}

void VelquistApp::on_write_config() {
  auto life = std::weak_ptr<VelquistApp*>(life_);
  try {
    _vq_api->writeLgxCfg(
        vq_config_,
        [life](const Json&) {
          auto l = life.lock();
          if (!l || !*l) return;
          VelquistApp& app = **l;
          vlog::info("VelquistApp: Config written");
          app.showActivity("Writing completed");
          app.vq_config_.set_stale(false);
          app._data_bus_pump->meta_is_stale();
          for (const auto& listener : app.config_listeners_) {
            if (!listener.on_config_written) continue;
            frame_clock().next_frame([life, fn = listener.on_config_written](double) {
              if (auto l2 = life.lock(); l2 && *l2) fn((*l2)->vq_config_);
            });
          }
        },
        [life](const std::string& error) {
          auto l = life.lock();
          if (!l || !*l) return;
          (*l)->ok_popup("Error Writing", "Could not write configuration:\n\n" + error);
        });
    showActivity("Writing configuration");
  } catch (const std::exception& e) {
    vlog::error("VelquistApp: could not start writing the configuration: {}", e.what());
    ok_popup("Warning", "Command failed. Ensure you have selected a correct serial port");
  }
}

void VelquistApp::_on_load_config(const LgxConfig& config) {
  // Without a logger the dashboard shows the channels of the opened file, once the dashboard exists.
  (void)config;
}

void VelquistApp::notifyTracksUpdated() { emit on_tracks_updated(); }

void VelquistApp::_on_preference_change(const std::string& section, const std::string& key, const std::string& value) {
  if (section != kPrefs) return;
  if (!on_gui_thread()) {
    on_gui([this, section, key, value] { _on_preference_change(section, key, value); });
    return;
  }
  auto life = std::weak_ptr<VelquistApp*>(life_);
  auto next_frame = [life](std::function<void(VelquistApp&)> fn) {
    frame_clock().next_frame([life, fn = std::move(fn)](double) {
      if (auto l = life.lock(); l && *l) fn(**l);
    });
  };
  if (key == "full_screen_mode") {
    _check_full_screen_mode();
  } else if (key == "send_telemetry") {
    const bool enable = value == "1";
    if (enable && vq_config_.loaded && vq_config_.connectivityConfig.cellConfig.cellEnabled) {
      ok_popup("Telemetry error", "Disable the telemetry module before enabling app telemetry.");
    }
    next_frame([enable](VelquistApp& app) {
      if (app._telemetry_connection) app._telemetry_connection->set_telemetry_enabled(enable);
    });
  } else if (key == "conn_type") {
    const bool first_load = !settings_->userPrefs().first_load_finished();
    if (first_load) {
      // The stored choice arriving with the first load: restart only when the link runs on another type,
      // and keep the last known device so that the search still tries it first.
      // A value replaced since the load has its own event.
      if (settings_->conn_type() != std::optional(value)) return;
      const std::optional<std::string> wanted = app_args_.conn_type ? app_args_.conn_type : std::optional(value);
      if (!link_started_ || (link_conn_type_ && wanted && lower(*link_conn_type_) == lower(*wanted))) return;
      vlog::info("VelquistApp: VQ connection type changed to {}, restarting comms", value);
      next_frame([](VelquistApp& app) { app._restart_comms(); });
      return;
    }
    settings_->set_last_known_device("");
    vlog::info("VelquistApp: VQ connection type changed to {}, restarting comms", value);
    next_frame([](VelquistApp& app) { app._restart_comms(); });
  } else if (key == "display_orientation") {
    _set_orientation();
  }
}

void VelquistApp::setup_telemetry() {
  if (_telemetry_connection) return;
  const bool enabled = pref(kPrefs, "send_telemetry", "0") == "1";
  _telemetry_connection = make_telemetry_manager(*_databus, app_args_.telemetryhost, enabled);
  TelemetryManager* tm = _telemetry_connection.get();
  add_config_listener({[tm](const LgxConfig& c) { tm->on_config_updated(c.toJson()); },
                       [tm](const LgxConfig& c) { tm->on_config_written(c.toJson()); }});
  auto state = [this](int s, const QString& message, bool show) {
    if (show) showActivity(message.toStdString());
    on_toolbar([s](ToolbarController& bar) { bar.on_tele_status(s); });
  };
  connect(tm, &TelemetryManager::on_connecting, this, [state](const QString& m) { state(TELEMETRY_CONNECTING, m, true); });
  connect(tm, &TelemetryManager::on_connected, this, [state](const QString& m) { state(TELEMETRY_CONNECTING, m, true); });
  connect(tm, &TelemetryManager::on_streaming, this, [state](bool) { state(TELEMETRY_ACTIVE, {}, false); });
  connect(tm, &TelemetryManager::on_disconnected, this, [state](const QString& m) { state(TELEMETRY_IDLE, m, true); });
  connect(tm, &TelemetryManager::on_auth_error, this, [state](const QString& m) { state(TELEMETRY_ERROR, m, true); });
  connect(tm, &TelemetryManager::on_error, this, [state](const QString& m) { state(TELEMETRY_ERROR, m, true); });
  // Cloud messages reach the same listeners as logger messages, answered through the uplink.
  struct UplinkSource : MessageSource {
    TelemetryManager* tm;
    bool send_api_msg(const Json& msg) override { return tm->send_api_msg(msg); }
  };
  auto source = std::make_shared<UplinkSource>();
  source->tm = tm;
  connect(tm, &TelemetryManager::on_api_msg, this,
          [source](const Json& message) { ApiDispatcher::get_instance().dispatch_msg(message, source.get()); });
}

void VelquistApp::_on_session_recording(bool is_recording) {
  toast(is_recording ? "Session recording started" : "Session recording stopped");
}

// ------------------------------------------------------------------------------------------ screens

void VelquistApp::_init_view_builders() {
  view_builders_[VIEW_HOME] = [this] {
    QQuickItem* home = create_screen("menu/HomePageView.qml", VIEW_HOME);
    if (home) {
      connect(home, SIGNAL(on_select_view(QString)), this, SLOT(home_select_view(QString)));
    }
    return home;
  };
  view_builders_[VIEW_STATUS] = [this] {
    QQuickItem* screen = create_screen("views/status/StatusView.qml", VIEW_STATUS);
    auto* model = screen ? screen->property("model").value<StatusViewModel*>() : nullptr;
    if (model) {
      StatusPump* pump = _status_pump.get();
      model->set_status_source({[pump](StatusViewModel::StatusListener l) { return pump->add_listener(std::move(l)); },
                                [pump](std::size_t h) { pump->remove_listener(h); }});
      connect(model, &StatusViewModel::on_login_request, this, &VelquistApp::_login_request);
      connect(model, &StatusViewModel::on_logout_request, this, &VelquistApp::_logout_request);
      connect(model, &StatusViewModel::toast, this, [](const QString& text) { velquist::toast(text); });
      status_view_ = screen;
      on_vantri_changed();
    }
    return screen;
  };
  // The configuration screen.
  view_builders_[VIEW_CONFIG] = [this] {
    QQuickItem* screen = create_screen("views/configuration/lgx/ConfigView.qml", VIEW_CONFIG);
    wire_config_screen(screen, *this);
    return screen;
  };
  // Screens whose subsystems are not built yet show their name only.
  for (const auto& [name, title] : {std::pair{VIEW_DASH, "Dashboard"}, std::pair{VIEW_ANALYSIS, "Analysis"},
                                    std::pair{VIEW_SETUP, "Setup Wizard"}}) {
    const std::string view = name;
    const QString t = title;
    view_builders_[view] = [this, view, t] {
      QQuickItem* screen = create_screen("views/app/PendingScreen.qml", view);
      if (screen) screen->setProperty("title", t);
      return screen;
    };
  }
}

QQuickItem* VelquistApp::create_screen(const QString& qml_file, const std::string& view_name) {
  if (!engine_) return nullptr;
  QQmlComponent component(engine_.get(), QUrl(kQmlBase + qml_file));
  QObject* obj = component.create(engine_->rootContext());
  auto* item = qobject_cast<QQuickItem*>(obj);
  if (!item) {
    vlog::error("VelquistApp: could not build screen {}: {}", view_name, component.errorString().toStdString());
    delete obj;
    return nullptr;
  }
  item->setObjectName(QString::fromStdString("screen_" + view_name));
  QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
  item->setParent(screen_manager_ ? screen_manager_->container() : nullptr);
  return item;
}

QQuickItem* VelquistApp::_get_main_screen(const std::string& view_name) {
  if (!screen_manager_) return nullptr;
  if (QQuickItem* s = screen_manager_->screen(view_name)) return s;
  auto it = view_builders_.find(view_name);
  if (it == view_builders_.end()) {
    vlog::warning("VelquistApp: no screen named {}", view_name);
    return nullptr;
  }
  return it->second();
}

void VelquistApp::_show_main_view(const std::string& view_name) {
  QQuickItem* screen = _get_main_screen(view_name);
  if (!screen) return;
  screen_manager_->switch_to(view_name, screen);
  vlog::info("VelquistApp: showing {}", view_name);
  _data_bus_pump->on_view_change(view_name);
}

void VelquistApp::switchMainView(const std::string& view_name) {
  _toggle_navigation_drawer("close");
  auto life = std::weak_ptr<VelquistApp*>(life_);
  frame_clock().schedule_once(
      [life, view_name](double) {
        if (auto l = life.lock(); l && *l) (*l)->_show_main_view(view_name);
      },
      NAV_SWITCH_DELAY);
}

void VelquistApp::_show_startup_view() {
  bool setup = false;
  try {
    setup = settings_->userPrefs().get_pref_bool("setup", "setup_enabled", false);
  } catch (const std::exception&) {
  }
  if (setup) {
    _show_main_view(VIEW_SETUP);
  } else {
    _show_preferred_view();
  }
}

void VelquistApp::_show_preferred_view() {
  const std::string choice = pref(kPrefs, "startup_screen", "Home Page");
  std::string view = VIEW_HOME;
  if (choice == "Dashboard") view = VIEW_DASH;
  if (choice == "Analysis") view = VIEW_ANALYSIS;
  if (choice == "Setup") view = VIEW_CONFIG;
  _show_main_view(view);
}

void VelquistApp::_toggle_navigation_drawer(const std::optional<std::string>& state) {
  if (!navigation_drawer_) return;
  auto* controller = navigation_drawer_->property("controller").value<QObject*>();
  const bool closed = !controller || controller->property("state").toString() == "close";
  if (state == std::optional<std::string>("close") || (!state && !closed)) {
    QMetaObject::invokeMethod(navigation_drawer_, "close");
  } else if (!state) {
    QMetaObject::invokeMethod(navigation_drawer_, "open");
  }
}

void VelquistApp::_trigger_nav_item_action(const QString& value) {
  if (value == "exit") {
    _shutdown_app();
    return;
  }
  switchMainView(value.toStdString());
}

void VelquistApp::nav_item_selected(const QString& value) { _trigger_nav_item_action(value); }

void VelquistApp::main_menu_pressed() { _toggle_navigation_drawer(); }

void VelquistApp::home_select_view(const QString& view) { switchMainView(view.toStdString()); }

std::string VelquistApp::current_view() const { return screen_manager_ ? screen_manager_->current() : ""; }

bool VelquistApp::on_esc_pressed(QWindow*, int, Qt::KeyboardModifiers) {
  switchMainView(VIEW_HOME);
  return true;
}

void VelquistApp::_on_keyboard(int key, Qt::KeyboardModifiers modifiers) {
  if (current_view() != VIEW_HOME) return;
  switch (key) {
    case Qt::Key_A: switchMainView(VIEW_ANALYSIS); break;
    case Qt::Key_D: switchMainView(VIEW_DASH); break;
    case Qt::Key_S: switchMainView(VIEW_CONFIG); break;
    case Qt::Key_T: switchMainView(VIEW_STATUS); break;
    case Qt::Key_Q:
      if (modifiers & Qt::ControlModifier) _shutdown_app();
      break;
    default: break;
  }
}

bool VelquistApp::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::Close && firmware_ && firmware_->busy() && !quit_confirmed_) {
    event->ignore();
    _shutdown_app();
    return true;
  }
  if (watched == window_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Escape && !key->isAutoRepeat()) _on_keyboard(key->key(), key->modifiers());
  }
  return QObject::eventFilter(watched, event);
}

StatusViewModel* VelquistApp::status_view_model() const {
  return status_view_ ? status_view_->property("model").value<StatusViewModel*>() : nullptr;
}

// ------------------------------------------------------------------------------------------ cloud session

void VelquistApp::_login_request() { vantri_session_->_login_request(); }

void VelquistApp::_logout_request() { vantri_session_->_logout_request(); }

void VelquistApp::on_vantri_changed() {
  if (StatusViewModel* model = status_view_model()) {
    const auto& account = vantri_session_->vantri_account();
    if (vantri_session_->logged_in() && account) {
      model->set_vantri(StatusViewModel::Account{account->username, account->email});
    } else {
      model->set_vantri(std::nullopt);
    }
  }
}

// ------------------------------------------------------------------------------------------ test control

// With VELQUIST_TEST_CONTROL set, end-to-end tests drive the application through lines on its standard
// input: "nav <value>" acts as the side menu item with that value ("exit" included), "status <key>" selects
// a section of the status screen, "toolbar" logs the toolbar's status text, "raise" throws from the
// handler, "screenshot <path>" saves the window as a PNG file, "config <command>" drives the
// configuration screen once it is built.
void VelquistApp::start_test_control() {
  test_control_ = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
  connect(test_control_, &QSocketNotifier::activated, this, [this] {
    std::string line;
    if (!std::getline(std::cin, line)) {
      test_control_->setEnabled(false);
      return;
    }
    run_test_command(QString::fromStdString(line).trimmed());
  });
  vlog::info("VelquistApp: test control on standard input");
}

void VelquistApp::run_test_command(const QString& line) {
  vlog::info("VelquistApp: test command: {}", line.toStdString());
  const QString verb = line.section(' ', 0, 0);
  const QString arg = line.section(' ', 1);
  if (verb == "nav") {
    _trigger_nav_item_action(arg);
  } else if (verb == "status" && status_view_model()) {
    status_view_model()->select(arg);
  } else if (verb == "raise") {
    // Shows that an exception escaping a handler is reported and the loop goes on.
    throw std::runtime_error("test command raised");
  } else if (verb == "toolbar" && toolbar()) {
    vlog::info("VelquistApp: toolbar status: {}", toolbar()->current_status().toStdString());
  } else if (verb == "config" && screen_manager_ && screen_manager_->screen(VIEW_CONFIG)) {
    // The configuration screen's own commands (after "nav config").
    if (auto* m = screen_manager_->screen(VIEW_CONFIG)->property("model").value<ConfigViewModel*>()) {
      m->run_test_command(arg);
    }
  } else if (verb == "screenshot" && window_) {
    const bool ok = window_->grabWindow().save(arg);
    vlog::info("VelquistApp: screenshot {} {}", arg.toStdString(), ok ? "saved" : "failed");
  }
}

}  // namespace velquist
