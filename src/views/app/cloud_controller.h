#pragma once
// The cloud side of the application: the cloud-account session (registration with the cloud client, the
// stored login, the screens' login and log-out requests) and the live telemetry uplink (created once,
// told of configuration reads and writes, of a logger found or lost and of the user's preference, its
// events shown on the toolbar, its service messages dispatched like the logger's).
//
// Threads: the GUI thread; _on_preference_change may be called from any thread.
#include "settings/key_store.h"
#include "telemetry/telemetry_manager.h"
#include "util/gui_thread.h"
#include "vantri/connection_params.h"
#include "vantri/vantri_session.h"

#include <QObject>

#include <memory>
#include <optional>
#include <string>

namespace velquist {

class AppNotices;
class DataBus;
class LinkController;
class SystemSettings;

// The objects the cloud side works with; all outlive the controller.
struct CloudParts {
  SystemSettings& settings;
  DataBus& databus;
  LinkController& link;
  AppNotices& notices;
};

struct CloudOptions {
  ConnectionParams connection_params;
  std::shared_ptr<KeyStore> key_store;       // empty: the platform's key store
  std::optional<std::string> telemetryhost;  // --telemetryhost; none: the uplink's own default
  LoginDialogFactory login_dialog_factory;   // empty: the form-less dialog
};

class CloudController : public QObject {
  Q_OBJECT

 public:
  // Toolbar telemetry states.
  static constexpr int TELEMETRY_IDLE = 0;
  static constexpr int TELEMETRY_ACTIVE = 1;
  static constexpr int TELEMETRY_CONNECTING = 2;
  static constexpr int TELEMETRY_ERROR = 3;

  CloudController(CloudParts parts, CloudOptions options, QObject* parent = nullptr);
  ~CloudController() override;
  CloudController(const CloudController&) = delete;
  CloudController& operator=(const CloudController&) = delete;

  // Creates the telemetry manager once (before the first device search can find a logger) and wires it.
  void setup_telemetry();
  TelemetryManager* telemetry_connection() { return _telemetry_connection.get(); }
  // The shutdown's last step: the uplink stops.
  void stop_telemetry();

  VantriSession& vantri_session() { return *vantri_session_; }
  // A screen asks for a login; the status screen's log-out.
  void _login_request();
  void _logout_request();

  // Reacts to "preferences"/"send_telemetry"; any thread (the work happens on the GUI thread).
  void _on_preference_change(const std::string& section, const std::string& key, const std::string& value);

 private:
  void on_data_connected(bool connected);

  CloudParts parts_;
  CloudOptions options_;
  std::unique_ptr<VantriSession> vantri_session_;
  std::unique_ptr<TelemetryManager> _telemetry_connection;
  Lifeline life_;
};

}  // namespace velquist
