#pragma once
// The preferences the logger link reads and writes, seen through the settings object that LgxApi is
// given. The application's system settings implement it over the preferences store; tests use a fake.
#include <optional>
#include <string>

namespace velquist {

class LinkSettings {
 public:
  virtual ~LinkSettings() = default;

  // Preference "last_known_device" of section "preferences": the device text of the logger found
  // last, or empty when none. Written by the device search from its own thread.
  virtual std::string last_known_device() const = 0;
  virtual void set_last_known_device(const std::string& device) = 0;

  // Preference "conn_type" of section "preferences": the connection type handed to comms_factory,
  // or no value when unset.
  virtual std::optional<std::string> conn_type() const = 0;
  virtual void set_conn_type(const std::string& conn_type) = 0;
};

}  // namespace velquist
