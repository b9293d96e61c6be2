#pragma once
#include <string>
#include <string_view>

namespace velquist {

// The application's version text: reported as the program's version and as the release of crash
// reports.
inline constexpr std::string_view kAppVersion = "2.18.0";

std::string version_string();

}  // namespace velquist
