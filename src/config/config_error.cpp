#include "config/config_error.h"

#include <utility>

namespace velquist {

ConfigLoadError::ConfigLoadError(std::string section_, std::string key_, std::string reason)
    : std::runtime_error(section_ + ": " + key_ + ": " + reason), section(std::move(section_)), key(std::move(key_)) {}

}  // namespace velquist
