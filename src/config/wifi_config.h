#pragma once
// The logger's Wi-Fi module: client mode (joining a network) and access-point mode. Both passwords stay
// in the configuration but are masked in every log line: after their member name, and by their value while
// the record holds them (hold_secrets).
#include "util/held_secrets.h"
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

  // Present keys replace their fields; the stale flag is left alone. Holds the passwords read.
  void from_json(const Json& json_config);
  // Holds both passwords as the record has them now as secrets every log line masks (until they change
  // or the record goes). Whoever writes a password into the record calls it.
  void hold_secrets();
  // {"active", "client": {"ssid", "active", "password"}, "ap": {"active", "ssid", "password", "encryption",
  // "channel"}}
  Json to_json() const;

  bool operator==(const WifiConfig&) const = default;

 private:
  void read(const Json& json_config);

  vlog::HeldSecret client_password_held_;
  vlog::HeldSecret ap_password_held_;
};

}  // namespace velquist
