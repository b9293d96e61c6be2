#pragma once
// The application's resource folder: resource/ under the base folder (the channel registry, the help
// texts, images, the settings panels). The application sets the base from its settings; until then it is
// where the program's files are: beside the program, where the build puts resource/, or ../share/velquist
// of an installed program. Nothing is read from the
// source tree the program was built from. Any thread.
#include <filesystem>
#include <string>

namespace velquist {

void set_resource_base(const std::string& base_dir);
// The base folder: the one set, else program_base of the program's folder.
std::string resource_base();
// Where a program in program_dir finds its files: beside itself when resource/ is there (the build tree,
// a bundle), else ../share/velquist when resource/ is there (installed: P/bin/velquist reads
// P/share/velquist), else program_dir.
std::string program_base(const std::string& program_dir);
// base/resource/relative.
std::filesystem::path resource_path(const std::string& relative);

}  // namespace velquist
