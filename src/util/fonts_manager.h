#pragma once
// The cache of custom gauge fonts: each font a gauge configuration carries (as an MD5 digest and the font's
// bytes in Base64) is kept as fonts/<md5>.ttf under the user data folder. Used on the GUI thread only.
#include "util/data_dir.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace velquist {

class FontsManager {
 public:
  // The system settings, set by the application at start (not owned).
  static void set_settings(const DataDirProvider* settings);
  static const DataDirProvider* settings();

  // A font waiting to be stored (Base64 text), set by the analog gauge editor when it saves a new font.
  static std::optional<std::string> temp_encoded_font;

  // The MD5 digest (32 lower-case hex digits) of the file's bytes and the bytes as Base64.
  // Throws std::runtime_error when the file cannot be read.
  static std::pair<std::string, std::string> get_file_hash_and_encoded_font(const std::filesystem::path& font_source_path);

  // The cached font for a gauge carrying md5_hash and encoded_font; stores the font first when it is not
  // cached yet. A hash that is not 32 lower-case hex digits is never used as a file name. When the stored
  // bytes' digest differs from md5_hash, the mismatch is logged and the file actually written is returned.
  // No value when the font cannot be decoded (the caller then uses its default font). File-system errors
  // (no settings, folder or file not writable) throw std::runtime_error.
  static std::optional<std::filesystem::path> get_local_font_path(const std::string& md5_hash,
                                                                  const std::string& encoded_font);

  // Stores temp_encoded_font as fonts/<digest of its bytes>.ttf and clears it; returns the file's path.
  // Nothing happens (no value) when it is empty or cannot be decoded.
  static std::optional<std::filesystem::path> save_temp_encoded_font();

  // The cache folder, "fonts" under the data folder (not created).
  static std::filesystem::path fonts_dir();
  static bool is_valid_hash(std::string_view md5_hash);
};

}  // namespace velquist
