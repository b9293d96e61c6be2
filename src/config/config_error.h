#pragma once
// The error a configuration section raises when the logger's JSON (or a configuration file) cannot be
// read into it. It names the section and the key so the user can find the fault; the whole
// configuration load relies on it to leave the configuration as it was.
#include <stdexcept>
#include <string>

namespace velquist {

class ConfigLoadError : public std::runtime_error {
 public:
  ConfigLoadError(std::string section, std::string key, std::string reason);

  const std::string& section() const { return section_; }
  const std::string& key() const { return key_; }
  const std::string& reason() const { return reason_; }

  // The same fault seen from an enclosing section: the key gains `prefix` in front ("3.sr").
  ConfigLoadError within(const std::string& outer_section, const std::string& prefix) const;

 private:
  std::string section_;
  std::string key_;
  std::string reason_;
};

}  // namespace velquist
