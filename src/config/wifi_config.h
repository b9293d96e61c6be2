#pragma once
// The logger's Wi-Fi module: client mode (joining a network) and access-point mode. Both passwords stay
// in the configuration but are masked in every log line.
#include "util/json.h"

#include <string>

namespace velquist {

class WifiConfig {
 public:
  // The Wi-Fi tab accepts an access-point password that is empty or at least this long.
  static constexpr int WIFI_CONFIG_MINIMUM_AP_PASSWORD_LENGTH = 8;

  bool active = false;
  bool client_mode_active = false;
  std::string client_ssid;
  std::string client_password;
  bool ap_mode_active = false;
  std::string ap_ssid;
  std::string ap_password;
  int ap_channel = 1;
  std::string ap_encryption = "none";  // a value of the encryption catalogue; "none" is an open network
  bool stale = false;

  // Present keys replace their fields; the stale flag is left alone.
  void from_json(const Json& json_config);
  // {"active", "client": {"ssid", "active", "password"}, "ap": {"active", "ssid", "password", "encryption",
  // "channel"}}
  Json to_json() const;

  bool operator==(const WifiConfig&) const = default;
};

}  // namespace velquist
