#pragma once
// The live telemetry uplink as the application shell sees it: two flags that allow or stop the uplink,
// the configuration hooks, the API-message channel back to the service, and the events the toolbar
// shows. The uplink itself is not built yet: make_telemetry_manager() returns a stand-in that never
// connects.
#include "util/json.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace velquist {

class DataBus;

class TelemetryManager : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool telemetry_enabled READ telemetry_enabled WRITE set_telemetry_enabled NOTIFY telemetry_enabled_changed)
  Q_PROPERTY(bool data_connected READ data_connected WRITE set_data_connected NOTIFY data_connected_changed)

 public:
  using QObject::QObject;

  // The user's preference for app telemetry, and whether a compatible logger is connected. Setting either
  // to true starts a connection when the manager may connect, to false stops it. Any thread.
  bool telemetry_enabled() const { return telemetry_enabled_; }
  bool data_connected() const { return data_connected_; }
  void set_telemetry_enabled(bool enabled);
  void set_data_connected(bool connected);

  // Sends a message to the service; true once it was written to an open connection.
  virtual bool send_api_msg(const Json& msg) = 0;

  // The logger's configuration was read or written: takes the cellular state (the uplink stays off while
  // the logger's own cellular telemetry is on) and the telemetry device id. `config` is the whole
  // configuration document, {"lgxCfg": {..., "connCfg": {"cellCfg": {"cellEn"}, "telCfg": {"deviceId"}}}}.
  virtual void on_config_updated(const Json& config) = 0;
  virtual void on_config_written(const Json& config) = 0;

 signals:
  void telemetry_enabled_changed(bool enabled);
  void data_connected_changed(bool connected);
  void on_connecting(const QString& message);
  void on_connected(const QString& message);
  void on_streaming(bool streaming);
  void on_disconnected(const QString& message);
  void on_error(const QString& message);
  void on_auth_error(const QString& message);
  void on_api_msg(const velquist::Json& message);

 protected:
  // Runs after a flag changed; the uplink decides here whether to connect.
  virtual void flags_changed() {}

 private:
  std::atomic<bool> telemetry_enabled_{false};
  std::atomic<bool> data_connected_{false};
};

// Stands in for the uplink until it exists: keeps the flags and the configuration's values, never
// connects, and refuses every message.
class StandInTelemetryManager : public TelemetryManager {
  Q_OBJECT

 public:
  using TelemetryManager::TelemetryManager;

  bool send_api_msg(const Json& msg) override;
  void on_config_updated(const Json& config) override;
  void on_config_written(const Json& config) override;

  bool cell_enabled() const { return cell_enabled_; }
  std::optional<std::string> device_id() const;

 private:
  void take_config(const Json& config);

  std::atomic<bool> cell_enabled_{false};
  mutable std::mutex mutex_;
  std::optional<std::string> device_id_;
};

// The manager the application creates once at start-up, with the data bus, the telemetry host (its own
// default when none) and the user's preference.
std::unique_ptr<TelemetryManager> make_telemetry_manager(DataBus& databus, const std::optional<std::string>& host,
                                                         bool telemetry_enabled);

}  // namespace velquist
