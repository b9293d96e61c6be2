#pragma once
#include <string>

namespace velquist {

// The application's version, from the build.
std::string version_string();

}  // namespace velquist
