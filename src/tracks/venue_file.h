#pragma once
// The track files: one venue record per file, <user data folder>/venues/<track id>.json, in the file
// form (sorted keys, two-space indent, "," and ": " separators, every character outside ASCII as a \u
// escape). Older files that wrap the record as {"venue": {...}} are still read.
#include "racecalc/track/track_map.h"

#include <filesystem>
#include <optional>
#include <string>

namespace velquist::venue_file {

inline constexpr const char* VENUES_DIR = "venues";

// <user data folder>/venues
std::filesystem::path venues_dir(const std::filesystem::path& user_data_dir);

// Whether a track id may name a track file: letters, digits, "_" and "-" only. Ids come from the cloud
// catalogue; anything else ("../x", a separator, a dot) could reach outside the folder.
bool is_valid_track_id(const std::string& track_id);

// <venues folder>/<track id>.json; an id that is_valid_track_id refuses throws std::invalid_argument.
std::filesystem::path track_file(const std::filesystem::path& venues_dir, const std::string& track_id);

// The file's text for a record.
std::string to_text(const TrackMap& track);

struct ReadResult {
  std::optional<TrackMap> track;  // no value when the file holds null
  bool legacy = false;            // the record was wrapped in "venue": the catalogue saves it again
};

// Reads one track file. Throws std::runtime_error when the file cannot be read, a JSON parse error on
// bad JSON, std::invalid_argument on a malformed record and TrackMapWarning for a record without a
// usable creation time.
ReadResult read(const std::filesystem::path& path);

// Writes <venues folder>/<track id>.json atomically, replacing an existing file; returns its path.
// Throws std::invalid_argument for a record without a usable id, std::runtime_error when it cannot write.
std::filesystem::path write(const std::filesystem::path& venues_dir, const TrackMap& track);

}  // namespace velquist::venue_file
