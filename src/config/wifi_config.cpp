/*
 * Carries Wi-Fi settings between JSON and the record while keeping passwords out of the log.
 * from_json logs a masked copy first, then reads the fields, then registers both passwords as held
 * secrets, whether or not the read threw. The log line comes before the new passwords are held, so
 * its masking cannot count on their values being known.
 */
#include "config/wifi_config.h"

#include "config/config_read.h"
#include "util/log.h"

namespace velquist {

namespace {

// The received object for the log: the masking function covers text values, and a password that came
// as some other kind is replaced here so that it cannot slip past it.
std::string loggable(const Json& json_config) {
  if (!json_config.is_object()) return vlog::mask_credentials(json::to_wire(json_config));
  // Masking works on a copy, because the caller's object still has to supply the real password.
  Json copy = json_config;
  for (const char* mode : {"client", "ap"}) {
    auto it = copy.find(mode);
    if (it == copy.end() || !it->is_object()) continue;
    auto pw = it->find("password");
    // A password sent as the number 12345678 is logged as "****".
    if (pw != it->end() && !pw->is_string()) *pw = "****";
  }
  return vlog::mask_credentials(json::to_wire(copy));
}

}  // namespace

void WifiConfig::from_json(const Json& json_config) {
  vlog::debug("LGXConfig: got WiFi config: {}", loggable(json_config));
  // Null or {} leaves fields and held secrets as they were; an empty array goes on to read, which
  // reports it.
  if (json_config.is_null() || (json_config.is_object() && json_config.empty())) return;
  try {
    read(json_config);
  } catch (...) {
    hold_secrets();  // what was read before the fault stays in the record
    throw;
  }
  hold_secrets();
}

void WifiConfig::hold_secrets() {
  client_password_held_.hold(client_password);
  ap_password_held_.hold(ap_password);
}

// Fields are set directly in the record, so a fault in "ap" leaves the "client" values already
// replaced.
void WifiConfig::read(const Json& json_config) {
  const SectionReader reader("wifiCfg", SectionReader::got);
  if (!json_config.is_object()) reader.fail("", "expected an object");
  reader.truthy(json_config, "active", active);
  // Without a "client" object the block is skipped and its fields keep their values.
  if (const Json* client = reader.object(json_config, "client")) {
    const SectionReader r = reader.nested("client");
    r.truthy(*client, "active", client_mode_active);
    r.text(*client, "ssid", client_ssid);
    r.text(*client, "password", client_password);
  }
  if (const Json* ap = reader.object(json_config, "ap")) {
    const SectionReader r = reader.nested("ap");
    r.truthy(*ap, "active", ap_mode_active);
    r.text(*ap, "ssid", ap_ssid);
    r.text(*ap, "password", ap_password);
    r.whole(*ap, "channel", ap_channel);
    r.text(*ap, "encryption", ap_encryption);
  }
}

// Both passwords go out in clear text, so mask the result before logging it. The stale flag is not
// included.
Json WifiConfig::to_json() const {
  Json client = Json::object();
  client["ssid"] = client_ssid;
  client["active"] = client_mode_active;
  client["password"] = client_password;
  Json ap = Json::object();
  ap["active"] = ap_mode_active;
  ap["ssid"] = ap_ssid;
  ap["password"] = ap_password;
  ap["encryption"] = ap_encryption;
  ap["channel"] = ap_channel;
  Json out = Json::object();
  out["active"] = active;
  out["client"] = std::move(client);
  out["ap"] = std::move(ap);
  return out;
}

}  // namespace velquist
