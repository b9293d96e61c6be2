/*
 * Connects two cloud services to the application's events. The constructor builds the account
 * session at once, while the telemetry manager waits for setup_telemetry; link and preference
 * events that come earlier do not reach it. After that, the manager's signals flow to the notices
 * and to ApiDispatcher, and configurations, link state and the user's preference flow the other
 * way. Work put off to the GUI thread or the next frame is wrapped by life_, which the destructor
 * cuts.
 */
#include "views/app/cloud_controller.h"

#include "api/api_dispatcher.h"
#include "settings/system_settings.h"
#include "util/frame_clock.h"
#include "util/log.h"
#include "views/app/app_notices.h"
#include "views/app/link_controller.h"

namespace velquist {

namespace {
constexpr const char* kCloudPrefs = "preferences";
}  // namespace

CloudController::CloudController(CloudParts parts, CloudOptions options, QObject* parent)
    : QObject(parent), parts_(parts), options_(std::move(options)) {
  VantriSessionConfig cloud;
  cloud.connection_params = options_.connection_params;
  cloud.key_store = options_.key_store ? options_.key_store : make_platform_key_store();
  cloud.app_key = make_app_key("VelquistApp");
  cloud.login_dialog_factory = options_.login_dialog_factory;
  // Captures the notices object itself, not the controller; it outlives both the controller and
  // the session.
  cloud.toast = [&notices = parts_.notices](const std::string& text) { notices.toast(text); };
  vantri_session_ = std::make_unique<VantriSession>(std::move(cloud));
  connect(&parts_.link, &LinkController::data_connected, this, &CloudController::on_data_connected);
}

// Cut before the members go, since guarded callbacks capture this and may still be queued.
CloudController::~CloudController() { life_.cut(); }

void CloudController::_login_request() { vantri_session_->_login_request(); }

void CloudController::_logout_request() { vantri_session_->_logout_request(); }

// ------------------------------------------------------------------------------------------ telemetry

void CloudController::setup_telemetry() {
  // A second call would replace the manager and register every listener again, so it returns
  // early.
  if (_telemetry_connection) return;
  bool enabled = false;
  try {
    // Only a stored "1" enables the uplink; a missing preference, or a read that throws, leaves it
    // off.
    enabled = parts_.settings.userPrefs().get_pref(kCloudPrefs, "send_telemetry", "0") == "1";
  } catch (const std::exception&) {
  }
  _telemetry_connection = make_telemetry_manager(parts_.databus, options_.telemetryhost, enabled);
  TelemetryManager* tm = _telemetry_connection.get();
  parts_.link.add_config_listener({[tm](const LgxConfig& c) { tm->on_config_updated(c.toJson()); },
                                   [tm](const LgxConfig& c) { tm->on_config_written(c.toJson()); }});
  AppNotices& notices = parts_.notices;
  auto state = [&notices](int s, const QString& message, bool show) {
    // An event without a message leaves the toolbar's text as it is (an empty text over a full progress
    // fill showed as an empty cyan block).
    if (show && !message.isEmpty()) notices.showActivity(message.toStdString());
    notices.showTelemetryState(s);
  };
  connect(tm, &TelemetryManager::on_connecting, this, [state](const QString& m) { state(TELEMETRY_CONNECTING, m, true); });
  // Connected is not yet streaming, so the toolbar stays at TELEMETRY_CONNECTING until
  // on_streaming moves it to TELEMETRY_ACTIVE.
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
  // The connected lambda holds this shared pointer, so the source lives as long as the connection
  // that hands it to the dispatcher.
  auto source = std::make_shared<UplinkSource>();
  source->tm = tm;
  connect(tm, &TelemetryManager::on_api_msg, this,
          [source](const Json& message) { ApiDispatcher::get_instance().dispatch_msg(message, source.get()); });
}

void CloudController::stop_telemetry() {
  // The manager is switched off but not destroyed, so pointers to it held by the listeners stay
  // valid.
  if (_telemetry_connection) _telemetry_connection->set_telemetry_enabled(false);
}

void CloudController::on_data_connected(bool connected) {
  if (!_telemetry_connection) return;
  // A found logger is passed on each time, a loss only while the manager still counts as
  // connected, so repeated losses reach it once.
  if (connected || _telemetry_connection->data_connected()) _telemetry_connection->set_data_connected(connected);
}

void CloudController::_on_preference_change(const std::string& section, const std::string& key,
                                            const std::string& value) {
  if (section != kCloudPrefs || key != "send_telemetry") return;
  if (!on_gui_thread()) {
    // Runs the same method again on the GUI thread, with copies of the strings because the
    // caller's references may be gone by then.
    post_to_gui(life_.guard([this, section, key, value] { _on_preference_change(section, key, value); }));
    return;
  }
  const bool enable = value == "1";
  const LgxConfig& config = parts_.link.config();
  // The cellular setting is consulted only once a configuration has been loaded.
  if (enable && config.loaded && config.connectivityConfig.cellConfig.cellEnabled) {
    parts_.notices.ok_popup("Telemetry error", "Disable the telemetry module before enabling app telemetry.");
  }
  frame_clock().next_frame(life_.guard([this, enable](double) {
    // Tested when the frame comes, as a preference can change before setup_telemetry has run.
    if (_telemetry_connection) _telemetry_connection->set_telemetry_enabled(enable);
  }));
}

}  // namespace velquist
