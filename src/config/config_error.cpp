/*
 * Builds the load error's message and re-addresses an error to an enclosing section, keeping its
 * reason.
 */
#include "config/config_error.h"

namespace velquist {

namespace {
std::string describe_config_error(const std::string& section, const std::string& key, const std::string& reason) {
  std::string text = "Cannot load configuration section " + section;
  if (!key.empty()) text += ", key " + key;
  return text + ": " + reason;
}
}  // namespace

// The base class is initialised before the members, so the message is built while the three
// strings still hold their text; the moves come after.
ConfigLoadError::ConfigLoadError(std::string section, std::string key, std::string reason)
    : std::runtime_error(describe_config_error(section, key, reason)),
      section_(std::move(section)),
      key_(std::move(key)),
      reason_(std::move(reason)) {}

ConfigLoadError ConfigLoadError::within(const std::string& outer_section, const std::string& prefix) const {
  std::string k = prefix;
  if (!key_.empty()) k += (k.empty() ? "" : ".") + key_;
  return ConfigLoadError(outer_section, k, reason_);
}

}  // namespace velquist
