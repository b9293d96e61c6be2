/*
 * Moves a version record between JSON and its fields, and judges it by its numbers and name.
 * Reading goes through a working copy, so the record changes as a whole or not at all. The checks
 * are separate: a record can be compatible without being valid, since compatibility ignores the
 * names.
 */
#include "config/version_config.h"

#include "config/config_read.h"

#include <stdexcept>

namespace velquist {

namespace {
const std::string VER_SECTION = "ver";
}

const std::map<std::string, std::string>& VersionConfig::PROCESSOR_SUPPORT() {
  // Built on the first call and kept until the process ends, so references into it stay good.
  static const std::map<std::string, std::string> table = {
      {"VQ_SUMMIT", STM32}, {"LGX_R2", STM32}, {"LGX_R3", STM32}, {"LGX_R4", STM32},   {"VLK_R1", STM32},
      {"LGT", STM32},       {"LGT_R2", STM32}, {"LGT_R3", STM32}, {"LGT_R4", ESP32},   {"VLK_NANO", ESP32},
  };
  return table;
}

void VersionConfig::fromJson(const Json& versionJson) {
  if (versionJson.is_null()) return;
  const SectionReader reader(VER_SECTION, SectionReader::found);
  reader.expect_object(versionJson);
  // If a reader call throws halfway, for instance at "minor", the name already read is dropped
  // with this copy.
  VersionConfig next = *this;
  reader.text(versionJson, "name", next.name);
  reader.text(versionJson, "fname", next.friendlyName);
  reader.text(versionJson, "serial", next.serial);
  reader.whole_exact(versionJson, "major", next.major);
  reader.whole_exact(versionJson, "minor", next.minor);
  reader.whole_exact(versionJson, "bugfix", next.bugfix);
  reader.text(versionJson, "git_info", next.git_info);
  *this = std::move(next);
}

// The serial is left out here, although fromJson reads one.
Json VersionConfig::toJson() const {
  Json ver = Json::object();
  ver["name"] = name;
  ver["fname"] = friendlyName;
  ver["major"] = major;
  ver["minor"] = minor;
  ver["bugfix"] = bugfix;
  ver["git_info"] = git_info;
  Json out = Json::object();
  out["ver"] = std::move(ver);
  return out;
}

std::string VersionConfig::version_string() const {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(bugfix);
}

// For example "LGT_R4 2.5.1 (s/n# 42)".
std::string VersionConfig::to_string() const { return name + " " + version_string() + " (s/n# " + serial + ")"; }

VersionConfig VersionConfig::get_minimum_version() {
  // Only the numbers are set; with its names empty, this record does not pass is_valid.
  VersionConfig v;
  v.major = LGX_COMPATIBLE_MAJOR_VERSION;
  v.minor = LGX_MINIMUM_MINOR_VERSION;
  v.bugfix = 0;
  return v;
}

bool VersionConfig::is_compatible_version() const {
  // A higher major fails just as a lower one does, while the minor is only a floor; bugfix plays
  // no part.
  return major == LGX_COMPATIBLE_MAJOR_VERSION && minor >= LGX_MINIMUM_MINOR_VERSION;
}

// A default record fails on major 0.
bool VersionConfig::is_valid() const { return major > 0 && !name.empty() && !friendlyName.empty(); }

const std::string& VersionConfig::processor_arch() const {
  const auto& table = PROCESSOR_SUPPORT();
  auto it = table.find(name);
  // The match is exact and case-sensitive, so an empty name throws too.
  if (it == table.end()) throw std::invalid_argument("Unknown processor type for " + name);
  return it->second;
}

}  // namespace velquist
