#include "telemetry/telemetry_manager.h"

#include "util/log.h"

namespace velquist {

void TelemetryManager::set_telemetry_enabled(bool enabled) {
  if (telemetry_enabled_.exchange(enabled) == enabled) return;
  emit telemetry_enabled_changed(enabled);
  flags_changed();
}

void TelemetryManager::set_data_connected(bool connected) {
  if (data_connected_.exchange(connected) == connected) return;
  emit data_connected_changed(connected);
  flags_changed();
}

bool StandInTelemetryManager::send_api_msg(const Json& msg) {
  vlog::error("TelemetryManager: not connected, cannot send {}", vlog::mask_credentials(msg.dump()));
  return false;
}

void StandInTelemetryManager::take_config(const Json& config) {
  const Json& root = config.contains("lgxCfg") ? config["lgxCfg"] : config;
  if (!root.is_object() || !root.contains("connCfg") || !root["connCfg"].is_object()) return;
  const Json& conn = root["connCfg"];
  if (auto cell = conn.find("cellCfg"); cell != conn.end() && cell->is_object()) {
    bool enabled = cell_enabled_;
    if (json::read_field(*cell, "cellEn", enabled)) cell_enabled_ = enabled;
  }
  if (auto tel = conn.find("telCfg"); tel != conn.end() && tel->is_object()) {
    std::string id;
    if (json::read_field(*tel, "deviceId", id)) {
      std::lock_guard lock(mutex_);
      device_id_ = id;
    }
  }
}

void StandInTelemetryManager::on_config_updated(const Json& config) { take_config(config); }
void StandInTelemetryManager::on_config_written(const Json& config) { take_config(config); }

std::optional<std::string> StandInTelemetryManager::device_id() const {
  std::lock_guard lock(mutex_);
  return device_id_;
}

std::unique_ptr<TelemetryManager> make_telemetry_manager(DataBus& /*databus*/, const std::optional<std::string>& host,
                                                         bool telemetry_enabled) {
  auto manager = std::make_unique<StandInTelemetryManager>();
  if (host) vlog::info("TelemetryManager: telemetry host {}", *host);
  manager->set_telemetry_enabled(telemetry_enabled);
  return manager;
}

}  // namespace velquist
