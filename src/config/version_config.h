/*
 * Holds a version record as plain fields, its numbers starting at zero.
 */
#pragma once
#include <string>

namespace velquist {

struct VersionConfig {
  std::string name, friendlyName, serial;
  int major = 0, minor = 0, bugfix = 0;
  std::string git_info;
};

}  // namespace velquist
