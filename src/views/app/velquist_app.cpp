#include "views/app/velquist_app.h"

#include "analysis/analysis_screen_model.h"
#include "dashboard/alert_runner.h"
#include "databus/databus_factory.h"
#include "firmware/firmware_management.h"
#include "help/help_info.h"
#include "sentry/sentry_handler.h"
#include "settings/user_prefs.h"
#include "theme/metrics.h"
#include "uix/util/window_util.h"
#include "uix/window_control.h"
#include "uix/software_forms.h"
#include "util/fonts_manager.h"
#include "util/gui_thread.h"
#include "util/log.h"
#include "util/resources.h"
#include "util/threadutil.h"
#include "util/utils.h"
#include "version.h"
#include "views/app/second_start.h"
#include "views/app/startup.h"
#include "views/dashboard/dashboard_view.h"
#include "uix/dialog/alert_view.h"
#include "widgets/presets/cloud_presets.h"
#include "views/setup/setup_view.h"
#include "views/toolbar/toolbar_controller.h"
#include "views/vantri/login_screen.h"
#include "uix/widget_cache.h"
#include "widgets/file/app_file_chooser.h"
#include "widgets/gauges/gauge_look_editor.h"
#include "widgets/gauges/gauge_selection_view.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>

namespace velquist {

namespace {

constexpr const char* APP_PREFS = "preferences";

std::string default_user_data_dir() {
  const std::string dir = default_data_folder();
  QDir().mkpath(QString::fromStdString(dir));
  return dir;
}

}  // namespace

// ------------------------------------------------------------------------------------------ construction

VelquistApp::VelquistApp(ConnectionParams connection_params, const QStringList& args, VelquistAppOptions options)
    : connection_params_(std::move(connection_params)), options_(std::move(options)) {
  crash_handler_.install();
  // The folder whose resource/ the program reads: beside the program unless told otherwise.
  base_dir_ = options_.base_dir.empty() ? resource_base() : options_.base_dir;
  set_resource_base(base_dir_);
  user_data_dir_ = options_.user_data_dir.empty() ? default_user_data_dir() : options_.user_data_dir;
  if (is_mobile_platform()) GaugeSelectionView::hidden_gauges = {"Video"};

  // Channel registries, then the preferences, whose load starts on a worker now. Neither start can go on
  // without its files: that is said in words the user can act on.
  try {
    settings_ = std::make_unique<SystemSettings>(user_data_dir_, base_dir_);
  } catch (const std::exception& e) {
    throw StartupError(std::string("velquist: the program's own files cannot be read: ") + e.what() +
                       ". Reinstall the program, or make its files readable for you");
  }
  try {
    preset_manager_ = std::make_unique<PresetManager>(user_data_dir_, base_dir_);
    track_manager_ = std::make_unique<TrackManager>(user_data_dir_, base_dir_);
  } catch (const std::exception& e) {
    throw StartupError(std::string("velquist: the data folder cannot be used: ") + e.what() +
                       ". Make it a folder you may write in, or set XDG_DATA_HOME to one");
  }
  auto& prefs = settings_->userPrefs();
  pref_listener_ = prefs.bind_on_pref_change(
      [this](const std::string& section, const std::string& key, const std::string& value) {
        _on_preference_change(section, key, value);
      });
  // Changes that cannot be saved (a data folder this user may only read) last only for this run: said once,
  // in the notice about the folder when that is why.
  data_folder_notice_ = std::make_unique<DataFolderNotice>(notices_, user_data_dir_);
  save_failure_listener_ = prefs.bind_on_save_failure(life_.guard([this](const std::optional<std::string>& reason) {
    if (reason) {
      if (!data_folder_notice_->tell(DataFolderNotice::Part::Preferences, user_data_dir_)) {
        state_toast(PREFS_SAVE_NOTICE, UserPrefs::save_failed_toast(*reason));
      }
    } else {
      data_folder_notice_->saved_again(DataFolderNotice::Part::Preferences);
      withdraw_toast(PREFS_SAVE_NOTICE);
    }
  }));

  LgxApiOptions link_options;
  link_options.timings = options_.link_timings;
  _vq_api = std::make_unique<LgxApi>(settings_.get(), life_.guard([this] { _on_lgx_disconnect(); }),
                                     std::function<void()>{}, std::move(link_options));
  setup_link_ = std::make_unique<LgxSetupLink>(*_vq_api);

  _databus = DataBusFactory().create_standard_databus(settings_->systemChannels());
  _databus->addMetaListener(
      [rc = &settings_->runtimeChannels()](const ChannelMetaMap& metas) { rc->on_runtime_channel_meta(metas); });
  // A failing bus listener goes to the crash reporter, from the thread that fed the bus.
  _databus->set_exception_reporter([](const std::string& prefix, std::exception_ptr error) {
    sentry_handle_exception(prefix, error);
  });
  // Both pumps exist before a logger can be found.
  _data_bus_pump = std::make_unique<DataBusPump>();
  _status_pump = std::make_unique<StatusPump>();
  _status_pump->set_exception_reporter([](const std::string& prefix, std::exception_ptr error) {
    sentry_handle_exception(prefix, error);
  });
  // The session store (opened on a worker in init_data) and the recorder that fills it.
  datastore_ = std::make_shared<CachingAnalysisDatastore>(base_dir_, _databus.get());
  session_recorder_ = std::make_unique<SessionRecorder>(*datastore_, *_databus, *_vq_api, *settings_, *_status_pump);
  session_recorder_->bind_on_recording([this](bool is_recording) { _on_session_recording(is_recording); });
  session_recorder_->bind_on_recording_failed([this](const std::string& message) {
    // The data folder is why the store takes no sessions: its notice says that none can be saved, and says
    // it again now that one would be.
    if (store_told_by_folder()) {
      data_folder_notice_->tell(DataFolderNotice::Part::Sessions, settings_->userPrefs().datastore_location());
      return;
    }
    state_toast(RECORDING_NOTICE, message);
  });
  session_recorder_->bind_on_recording_stored([this](std::optional<std::int64_t>) { _on_session_stored(); });
  session_recorder_->bind_on_recording_notice(
      [this](const std::string& message) { state_toast(RECORDING_NOTICE, message); });
  session_recorder_->set_nearby_venue_lookup([tracks = track_manager_.get()](const GeoPoint& p) -> std::optional<std::string> {
    const auto nearby = tracks->find_nearby_tracks(p);
    return nearby.empty() ? std::nullopt : std::optional<std::string>(nearby.front().name);
  });

  // Class-wide settings of the help bubbles, the font cache and the session store.
  HelpInfo::set_seen_store(std::make_shared<PrefsHelpSeenStore>(settings_->userPrefsPtr()));
  data_dir_provider_ = std::make_unique<SettingsDataDir>(*settings_);
  FontsManager::set_settings(data_dir_provider_.get());
  DataStore::settings = settings_.get();
  set_preset_image_prefs(settings_->userPrefsPtr());

  FirmwareManagementOptions firmware;
  firmware.prefs = settings_->userPrefsPtr();
  firmware.restart_comms = [this] { _restart_comms(); };
  firmware_ = std::make_unique<FirmwareManagementController>(*_vq_api, std::move(firmware));
  // An update outlives its tab: its failure is told on whatever screen is shown.
  connect(firmware_.get(), &FirmwareManagementController::update_alert, this,
          [this](const QString& title, const QString& text) { ok_popup(title.toStdString(), text.toStdString()); });

  app_args_ = parse_app_args(args);
  LinkOptions link;
  link.port = app_args_.port;
  link.conn_type = app_args_.conn_type;
  link.transport_factory = options_.transport_factory;
  link_ = std::make_unique<LinkController>(
      LinkParts{*settings_, *_vq_api, *_databus, *_data_bus_pump, *_status_pump, vq_config_, notices_,
                session_recorder_.get()}, std::move(link));
  CloudOptions cloud;
  cloud.connection_params = connection_params_;
  cloud.key_store = options_.key_store;
  cloud.telemetryhost = app_args_.telemetryhost;
  // The login form needs the QML engine, which build() makes later.
  cloud.login_dialog_factory = [this](LoginDialog::LoginHandler on_login,
                                      LoginDialog::CancelHandler on_cancel) -> std::shared_ptr<LoginDialog> {
    if (!engine_) return std::make_shared<LoginDialog>(std::move(on_login), std::move(on_cancel));
    return make_login_dialog_factory(*engine_)(std::move(on_login), std::move(on_cancel));
  };
  cloud_ = std::make_unique<CloudController>(CloudParts{*settings_, *_databus, *link_, notices_}, std::move(cloud));
  VantriSession* session = &cloud_->vantri_session();
  const auto show_account = [this] {
    if (screens_) screens_->show_vantri_account();
  };
  connect(session, &VantriSession::vantri_changed, this, show_account);
  connect(session, &VantriSession::vantri_account_changed, this, show_account);
  connect(this, &VelquistApp::on_login_request, this, &VelquistApp::_login_request);
  // The gauge look tabs take the catalogue, the cloud client and the login from here.
  set_gauge_look_services({preset_manager_.get(), [session] { return session->vantri(); },
                           [this] { emit on_login_request(); }});

  settings_->appConfig().setUserDir(user_data_dir_);
  _set_orientation();
  if (app_args_.fps) start_fps_log();
}

VelquistApp::~VelquistApp() {
  life_.cut();
  link_->set_stopping();
  if (!workers_stopped_) _stop_workers();
  // The link's threads use the objects below: wait until the worker has let go of them.
  while (!wait_for_workers(QUIT_WAIT)) {
  }
  _data_bus_pump.reset();  // unbinds from the recorder, which goes next
  session_recorder_.reset();
  if (fps_event_) fps_event_->cancel();
  if (pref_listener_) settings_->userPrefs().unbind_on_pref_change(pref_listener_);
  if (save_failure_listener_) settings_->userPrefs().unbind_on_save_failure(save_failure_listener_);
  set_window_control(nullptr);
  set_app_rendering_coords_provider({});
  file_chooser_.reset();
  // Screens go before the models they show.
  screens_.reset();
  // Cached dialogs and editors are the engine's objects: they go with it.
  WidgetCache::clear();
  engine_.reset();
  FontsManager::set_settings(nullptr);
  set_gauge_look_services({});
  DataStore::settings = nullptr;
  set_preset_image_prefs(nullptr);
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

// ------------------------------------------------------------------------------------------ build and start

bool VelquistApp::start() {
  if (!build()) return false;
  on_start();
  return true;
}

QQuickWindow* VelquistApp::build() {
  engine_ = std::make_unique<QQmlApplicationEngine>();
  use_software_forms(*engine_);
  // Qt 6.4 does not search the module resources by default; the Velquist module lives there.
  engine_->addImportPath(QStringLiteral("qrc:/qt/qml"));
  engine_->rootContext()->setContextProperty("initialWidth", app_args_.size.width());
  engine_->rootContext()->setContextProperty("initialHeight", app_args_.size.height());
  engine_->load(QUrl(MainScreens::qml_base() + "Main.qml"));
  if (engine_->rootObjects().isEmpty()) {
    vlog::critical("VelquistApp: the main window could not be built");
    return nullptr;
  }
  window_ = qobject_cast<QQuickWindow*>(engine_->rootObjects().first());
  if (!window_) return nullptr;
  use_software_forms(*window_);
  window_->setIcon(QIcon(QString::fromStdString(resource_path("images/app_icon_128x128.png").string())));
  main_frame_ = window_->findChild<QQuickItem*>("app_main_frame");
  status_bar_ = window_->findChild<QQuickItem*>("status_bar");
  notices_.attach(status_bar_, engine_.get());
  navigation_drawer_ = window_->findChild<QQuickItem*>("navigation_drawer");
  screens_ = std::make_unique<MainScreens>(*this, *engine_, window_->findChild<QQuickItem*>("main"), navigation_drawer_);
  AlertView::of(*engine_)->set_host(window_->contentItem());
  window_control_ = std::make_unique<QuickWindowControl>(window_);
  set_window_control(window_control_.get());
  // The one file chooser (QML: FileChooser) and the drawable area the kit's widgets place themselves in.
  file_chooser_ = std::make_unique<AppFileChooser>(*engine_, window_);
  set_app_rendering_coords_provider([this] { return get_app_rendering_coords(); });
  window_->installEventFilter(this);
  enable_esc_handler(window_);
  return window_;
}

void VelquistApp::on_start() {
  vlog::info("VelquistApp: on_start");
  vlog::info("VelquistApp: dp={}", dp(1));
  start_ready_ = true;
  permissions_.check_permissions();
  _check_full_screen_mode();
  // _initialize_app_settings
  screens_->register_builders();
  if (navigation_drawer_) {
    connect(navigation_drawer_, SIGNAL(on_nav_drawer_item(QString)), this, SLOT(nav_item_selected(QString)));
  }
  _setup_status_bar();
  // The uplink exists before the first device search can find a logger.
  setup_telemetry();
  _post_launch();
  permissions_.request_permissions();
  if (qEnvironmentVariableIsSet("VELQUIST_TEST_CONTROL")) start_test_control();
}

void VelquistApp::_check_full_screen_mode() {
  enable_full_screen_mode(std::atoi(pref(APP_PREFS, "full_screen_mode", "0").c_str()) != 0);
}

void VelquistApp::_set_orientation() {
  // Only the Android platform layer applies a display orientation.
  apply_display_orientation(pref(APP_PREFS, "display_orientation", ""));
}

void VelquistApp::_setup_status_bar() {
  if (status_bar_) {
    connect(status_bar_, SIGNAL(on_main_menu()), this, SLOT(main_menu_pressed()));
  }
  if (ToolbarController* bar = toolbar()) {
    bar->set_status_pump(*_status_pump);
    bar->set_track_manager([tracks = track_manager_.get()](long long id) { return tracks->find_track_by_short_id(id); });
  }
  notices_.show_link_activity(*_vq_api);
}

void VelquistApp::_post_launch() {
  auto& clock = frame_clock();
  clock.next_frame(life_.guard([this](double) { init_data(); }));
  clock.next_frame(life_.guard([this](double) { init_vq_comms(); }));
  clock.next_frame(life_.guard([this](double) { _show_startup_view(); }));
  clock.next_frame(life_.guard([this](double) { vantri_session()._vantri_check_login(true); }));
  vantri_session().register_application();
}

void VelquistApp::init_data() {
  track_manager_->init(
      {},
      life_.guard([this] {
        vlog::info("VelquistApp: Current tracks loaded");
        frame_clock().next_frame(life_.guard([this](double) { notifyTracksUpdated(); }));
      }),
      [](const std::string& error) { vlog::error("VelquistApp: Error initializing tracks: {}", error); });
  // A data folder this user may only read: the tracks at hand can still be chosen, but none can be saved.
  if (!track_manager_->read_only_reason().empty() &&
      !data_folder_notice_->tell(DataFolderNotice::Part::Tracks, user_data_dir_)) {
    toast(TrackManager::not_saved_toast(track_manager_->read_only_reason()));
  }
  preset_manager_->init(
      {}, [] { vlog::info("VelquistApp: Current presets loaded"); },
      [](const std::string& error) { vlog::error("VelquistApp: Error initializing presets: {}", error); });
  // A data folder this user may only read: the presets at hand still apply, but none can be saved.
  if (!preset_manager_->read_only_reason().empty() &&
      !data_folder_notice_->tell(DataFolderNotice::Part::Presets, user_data_dir_)) {
    toast(PresetManager::not_saved_toast(preset_manager_->read_only_reason()));
  }
  const std::string path = settings_->userPrefs().datastore_location();
  vlog::info("VelquistApp:Datastore Path: {}", path);
  // A daemon worker: it holds the store, so it may outlive the application object; on_stop waits for it,
  // so the process never ends under it.
  auto tell = life_.guard([this, path](const std::string& text) {
    if (!store_told_by_folder()) {
      state_toast(AnalysisScreenModel::STORE_NOTICE, text);
      return;
    }
    // Not a failure of the store's own: the notice about the data folder says what it means.
    withdraw_toast(AnalysisScreenModel::STORE_NOTICE);
    data_folder_notice_->tell(DataFolderNotice::Part::Sessions, path);
  });
  auto opened = life_.guard([this] { withdraw_toast(AnalysisScreenModel::STORE_NOTICE); });
  // A store that opened for reading only: in the notice about the data folder when that is why.
  auto say_read_only = life_.guard([this, path](const std::string& text) {
    if (!data_folder_notice_->tell(DataFolderNotice::Part::Sessions, path)) toast(text);
  });
  store_opener_done_->clear();
  std::thread([store = datastore_, path, tell, opened, say_read_only, done = store_opener_done_] {
    try {
      vlog::info("VelquistApp:initializing datastore...");
      store->open_db(path);
      vlog::info("VelquistApp: session store open");
      // The notices of its opening (an upgrade's progress) are over.
      post_to_gui(opened);
      // Sessions can be read, not recorded, imported, edited or deleted: the user learns why at once.
      // Not a notice of the opening: it holds as long as the store does, so nothing withdraws it.
      if (store->read_only()) {
        post_to_gui([say_read_only, text = AnalysisScreenModel::store_read_only_toast(store->read_only_reason())] {
          say_read_only(text);
        });
      }
    } catch (const std::exception& e) {
      vlog::error("VelquistApp: could not open the session store: {}", e.what());
      // The file is left as it is; the user learns why nothing is stored or listed.
      post_to_gui([tell, text = AnalysisScreenModel::store_failed_toast(e.what())] { tell(text); });
    }
    done->set();
    safe_thread_exit();
  }).detach();
}

bool VelquistApp::store_told_by_folder() {
  const bool failed = datastore_->open_failed();
  if (!failed && !(datastore_->is_open() && datastore_->read_only())) return false;
  if (!store_told_by_folder_) {
    const std::string path = settings_->userPrefs().datastore_location();
    // A store file that is there and failed to open for a reason of its own (damaged, unreadable) is told
    // as it is.
    std::error_code ec;
    const bool none_there = !std::filesystem::exists(path, ec) && !ec;
    store_told_by_folder_ = (!failed || none_there) && data_folder_notice_->explains(path);
  }
  return *store_told_by_folder_;
}

void VelquistApp::raise_window(const std::string& activation_token) {
  // A window hidden as the program quits stays hidden.
  if (!window_ || quitting_) return;
  vlog::info("VelquistApp: a second start raised the window{}",
             activation_token.empty() ? "" : " with the desktop's activation token");
  last_activation_token_ = activation_token;
  window_->setWindowStates(window_->windowStates() & ~Qt::WindowMinimized);
  if (!window_->isVisible()) window_->setVisible(true);
  window_->raise();
  activate_raised_window(*window_, activation_token);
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

// ------------------------------------------------------------------------------------------ reactions

void VelquistApp::notifyTracksUpdated() { emit on_tracks_updated(); }

DashboardView* VelquistApp::dashboard() const { return screens_ ? screens_->dashboard() : nullptr; }

void VelquistApp::_on_load_config(const LgxConfig& config) {
  link_->_on_load_config(config);
  // Without a logger streaming, the dashboard shows the channels of the opened file.
  if (DashboardView* dash = dashboard(); dash && !_data_bus_pump->is_running()) {
    dash->on_meta(config.get_channel_metas());
    dash->refresh_dashboard();
  }
}

void VelquistApp::_on_preference_change(const std::string& section, const std::string& key, const std::string& value) {
  if (section != APP_PREFS) return;
  link_->_on_preference_change(section, key, value);
  cloud_->_on_preference_change(section, key, value);
  if (key != "full_screen_mode" && key != "display_orientation") return;
  run_on_gui(life_.guard([this, key] {
    if (key == "full_screen_mode") _check_full_screen_mode();
    if (key == "display_orientation") _set_orientation();
  }));
}

void VelquistApp::_on_session_recording(bool is_recording) {
  // The recorder stops a recording as it is destroyed with the application: nothing to tell then. Its
  // stop is told once the session is stored (_on_session_stored), or with the failure's reason.
  if (!session_recorder_ || !is_recording) return;
  state_toast(RECORDING_NOTICE, "Session recording started");
}

void VelquistApp::_on_session_stored() {
  // Said once the store's file itself holds the session: a copy taken from then on has it.
  if (!session_recorder_) return;
  if (const std::size_t lost = session_recorder_->lines_lost(); lost > 0) {
    state_toast(RECORDING_NOTICE,
                "Session recording stopped; the link lost " + std::to_string(lost) + " lines from the logger");
  } else {
    state_toast(RECORDING_NOTICE, "Session recording stopped");
  }
}

// ------------------------------------------------------------------------------------------ screens

void VelquistApp::_show_main_view(const std::string& view_name) {
  if (screens_) screens_->show(view_name);
}

QQuickItem* VelquistApp::_get_main_screen(const std::string& view_name) {
  return screens_ ? screens_->get(view_name) : nullptr;
}

void VelquistApp::switchMainView(const std::string& view_name) {
  _toggle_navigation_drawer("close");
  frame_clock().schedule_once(life_.guard([this, view_name](double) { _show_main_view(view_name); }),
                              NAV_SWITCH_DELAY);
}

void VelquistApp::_show_startup_view() {
  if (!screens_) return;
  screens_->show_startup();
  // The other screens are built in the idle frames that follow, so that a first visit waits no longer than
  // a later one.
  screens_->prepare_screens();
}

void VelquistApp::_show_preferred_view() {
  if (screens_) screens_->show_preferred();
}

void VelquistApp::_toggle_navigation_drawer(const std::optional<std::string>& state) {
  if (screens_) screens_->toggle_navigation_drawer(state);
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

std::string VelquistApp::current_view() const { return screens_ ? screens_->current() : ""; }

MainScreenManager* VelquistApp::screen_manager() { return screens_ ? &screens_->manager() : nullptr; }

bool VelquistApp::screens_prepared() const { return screens_ && screens_->screens_prepared(); }

std::string VelquistApp::building_ahead() const { return screens_ ? screens_->building_ahead() : std::string(); }

StatusViewModel* VelquistApp::status_view_model() const { return screens_ ? screens_->status_view_model() : nullptr; }

bool VelquistApp::on_esc_pressed(QWindow*, int, Qt::KeyboardModifiers) {
  switchMainView(VIEW_HOME);
  return true;
}

void VelquistApp::_on_keyboard(int key, Qt::KeyboardModifiers modifiers) {
  if (screens_) screens_->on_keyboard(key, modifiers);
}

bool VelquistApp::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::Close && quit_asked()) {
    event->ignore();
    return true;
  }
  if (watched == window_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Escape && !key->isAutoRepeat()) _on_keyboard(key->key(), key->modifiers());
  }
  return QObject::eventFilter(watched, event);
}

// ------------------------------------------------------------------------------------------ test control

void VelquistApp::start_test_control() {
  if (!test_control_) test_control_ = std::make_unique<TestControl>(*this);
  test_control_->start();
}

void VelquistApp::run_test_command(const QString& line) {
  if (!test_control_) test_control_ = std::make_unique<TestControl>(*this);
  test_control_->run_test_command(line);
}

}  // namespace velquist
