#pragma once
// The error raised when a configuration section cannot be loaded: it names the section and the key at fault.
#include <stdexcept>
#include <string>

namespace velquist {

struct ConfigLoadError : std::runtime_error { ConfigLoadError(std::string section, std::string key, std::string reason); std::string section, key; };

}  // namespace velquist
