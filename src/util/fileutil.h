#pragma once
// Unpacking the default archives of the track and preset catalogues.
#include <filesystem>
#include <string>
#include <vector>

namespace velquist {

// Unpacks every entry of the zip archive into destination_dir (created when missing). Before anything is
// written, every entry is checked: one whose path, cleaned, would land outside destination_dir (".."
// steps, an absolute path, a drive letter) or that is a symbolic link makes the whole archive refused.
// Throws std::runtime_error for a missing or damaged archive and for a refused one.
void extract_zipfile(const std::filesystem::path& zipfile_path, const std::filesystem::path& destination_dir);

// The path an entry name unpacks to inside destination_dir, or an empty path when it would leave it.
std::filesystem::path safe_entry_path(const std::filesystem::path& destination_dir, const std::string& entry_name);

}  // namespace velquist
