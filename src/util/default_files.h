#pragma once
// Files installed beside the resources (defaults/…), found in the build tree while the program runs from
// there and nothing was installed yet.
#include <filesystem>

namespace velquist {

// <base folder>/<relative> when it exists, else the file of that name the build made, else the first path.
std::filesystem::path installed_or_built_default(const std::filesystem::path& base_dir,
                                                 const std::filesystem::path& relative);

}  // namespace velquist
