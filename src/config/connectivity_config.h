#pragma once
// The logger's links: Bluetooth, cellular modem, cloud telemetry and telemetry over Wi-Fi, read and
// written as one section. The records carry credentials (Bluetooth PIN, APN password, streaming key):
// they stay in the configuration but are never logged. The APN password and the streaming key are also
// masked by their value in every log line while a record holds them (hold_secrets); the PIN, often four
// digits, is not, as that would mask the same digits in every number logged.
#include "util/held_secrets.h"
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

  // "cellEn" is required; enabled exactly when it equals 1. Holds the password read.
  void fromJson(const Json& cell_cfg_json);
  // {"cellEn", "apnHost", "apnUser", "apnPass", "profile"}
  Json toJson() const;
  // Holds apnPass as the record has it now as a secret every log line masks (until it changes or the
  // record goes). Whoever writes the password into the record calls it.
  void hold_secrets() { apn_pass_held_.hold(apnPass); }
  bool operator==(const CellConfig&) const = default;

 private:
  vlog::HeldSecret apn_pass_held_;
};

class TelemetryConfig {
 public:
  std::string deviceId;  // the streaming key of the cloud service
  bool backgroundStreaming = false;

  // Background streaming is on exactly when "bgStream" equals 1; absent turns it off. Holds the key read.
  void fromJson(const Json& telCfgJson);
  // {"deviceId", "bgStream"}
  Json toJson() const;
  // Holds deviceId as the record has it now as a secret every log line masks (until it changes or the
  // record goes). Whoever writes the key into the record calls it.
  void hold_secrets() { device_id_held_.hold(deviceId); }
  bool operator==(const TelemetryConfig&) const = default;

 private:
  vlog::HeldSecret device_id_held_;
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
