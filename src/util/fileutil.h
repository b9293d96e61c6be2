#pragma once
// Unpacking the default archives of the track and preset catalogues.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velquist {

// The most bytes one archive may unpack to: far above the shipped catalogues, far below a full disk.
inline constexpr std::uint64_t MAX_UNPACKED_BYTES = 256ull << 20;

// Unpacks every entry of the zip archive into destination_dir (created when missing). Before anything is
// written, every entry is checked: one whose path, cleaned, would land outside destination_dir (".."
// steps, an absolute path, a drive letter) or that is a symbolic link, or sizes that add up to more than
// max_unpacked_bytes, make the whole archive refused; the bytes actually unpacked are held to the same
// bound (an entry whose data outgrows its declared size stops there). Throws std::runtime_error for a
// missing or damaged archive and for a refused one.
void extract_zipfile(const std::filesystem::path& zipfile_path, const std::filesystem::path& destination_dir,
                     std::uint64_t max_unpacked_bytes = MAX_UNPACKED_BYTES);

// The path an entry name unpacks to inside destination_dir, or an empty path when it would leave it.
std::filesystem::path safe_entry_path(const std::filesystem::path& destination_dir, const std::string& entry_name);

}  // namespace velquist
