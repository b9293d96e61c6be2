#pragma once
// The connected logger's identity and firmware version: whether the system can work with it, and
// which processor family (and so which firmware updater) its model has.
#include "util/json.h"

#include <map>
#include <string>

namespace velquist {

inline constexpr int LGX_COMPATIBLE_MAJOR_VERSION = 2;
inline constexpr int LGX_MINIMUM_MINOR_VERSION = 8;

class VersionConfig {
 public:
  static inline const std::string STM32 = "STM32";
  static inline const std::string ESP32 = "ESP32";
  // Model id -> processor family.
  static const std::map<std::string, std::string>& PROCESSOR_SUPPORT();

  std::string name;  // model id
  std::string friendlyName;
  std::string serial;
  int major = 0;
  int minor = 0;
  int bugfix = 0;
  std::string git_info;

  // Reads the "ver" object: each key present replaces its field, absent keys leave it. All or nothing:
  // a value of the wrong kind raises ConfigLoadError("ver", key, ...) and changes no field.
  void fromJson(const Json& versionJson);
  // {"ver": {"name", "fname", "major", "minor", "bugfix", "git_info"}}; the serial number is not written.
  Json toJson() const;

  // "2.10.0"
  std::string version_string() const;
  // "LGX_R3 2.9.1 (s/n# 1234)", for log lines.
  std::string to_string() const;

  // The oldest firmware the system works with, 2.8.0.
  static VersionConfig get_minimum_version();
  // Major version 2 and minor at least 8.
  bool is_compatible_version() const;
  // A major version above 0 and both names given.
  bool is_valid() const;
  // The processor family of the model; throws std::invalid_argument
  // "Unknown processor type for <model id>" for a model missing from PROCESSOR_SUPPORT.
  const std::string& processor_arch() const;

  bool operator==(const VersionConfig&) const = default;
};

}  // namespace velquist
