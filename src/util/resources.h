#pragma once
// The application's resource folder: resource/ under the base folder (the channel registry, the help
// texts, images, the settings panels). The application sets the base from its settings; until then it is
// the folder of the program, where the build and the package put resource/. Nothing is read from the
// source tree the program was built from. Any thread.
#include <filesystem>
#include <string>

namespace velquist {

void set_resource_base(const std::string& base_dir);
// The base folder: the one set, else the program's folder.
std::string resource_base();
// base/resource/relative.
std::filesystem::path resource_path(const std::string& relative);

}  // namespace velquist
