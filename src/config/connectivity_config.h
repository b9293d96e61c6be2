#pragma once
// The logger's links: Bluetooth, cellular modem, cloud telemetry and telemetry over Wi-Fi, read and
// written as one section. The records carry credentials (Bluetooth PIN, APN password, streaming key):
// they stay in the configuration but are never logged.
#include "util/json.h"

#include <string>

namespace velquist {

class BluetoothConfig {
 public:
  std::string name;
  std::string passKey;  // pairing PIN
  bool btEnabled = false;

  // "btEn" is required; enabled exactly when it equals 1.
  void fromJson(const Json& btCfgJson);
  // {"btEn", "pass", "name"}
  Json toJson() const;
  bool operator==(const BluetoothConfig&) const = default;
};

class CellConfig {
 public:
  bool cellEnabled = false;
  std::string apnHost;
  std::string apnUser;
  std::string apnPass;
  std::string profile;

  // "cellEn" is required; enabled exactly when it equals 1.
  void fromJson(const Json& cell_cfg_json);
  // {"cellEn", "apnHost", "apnUser", "apnPass", "profile"}
  Json toJson() const;
  bool operator==(const CellConfig&) const = default;
};

class TelemetryConfig {
 public:
  std::string deviceId;  // the streaming key of the cloud service
  bool backgroundStreaming = false;

  // Background streaming is on exactly when "bgStream" equals 1; absent turns it off.
  void fromJson(const Json& telCfgJson);
  // {"deviceId", "bgStream"}
  Json toJson() const;
  bool operator==(const TelemetryConfig&) const = default;
};

class WifiTelemetryConfig {
 public:
  bool enabled = false;

  // "en" is required.
  void fromJson(const Json& wifi_tel_cfg_json);
  // {"en": 1 or 0}
  Json toJson() const;
  bool operator==(const WifiTelemetryConfig&) const = default;
};

class ConnectivityConfig {
 public:
  bool stale = false;
  BluetoothConfig bluetoothConfig;
  CellConfig cellConfig;
  TelemetryConfig telemetryConfig;
  WifiTelemetryConfig wifi_telemetry_config;

  // Nothing for an absent or empty object; each present, non-empty link object is read into its record. Raises ConfigLoadError for a link
  // object without its required key; links read before it keep their new values.
  void fromJson(const Json& connCfgJson);
  // {"connCfg": {"btCfg", "cellCfg", "telCfg", "wifiTelCfg"}}, all four always.
  Json toJson() const;
};

}  // namespace velquist
