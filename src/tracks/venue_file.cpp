/*
 * Maps one venue record to one JSON file and back. Writing checks the id before it builds a path,
 * then replaces the file in one atomic step; reading unwraps the older form if present and fills a
 * record. No state lasts between calls, and failures leave as exceptions.
 */
#include "tracks/venue_file.h"

#include "util/json.h"

#include <algorithm>
#include <stdexcept>

namespace velquist::venue_file {

std::filesystem::path venues_dir(const std::filesystem::path& user_data_dir) { return user_data_dir / VENUES_DIR; }

bool is_valid_track_id(const std::string& track_id) {
  // Explicit ASCII ranges keep the answer independent of the locale: "run_7-b" passes, "a.b" and
  // an empty id do not.
  return !track_id.empty() && std::all_of(track_id.begin(), track_id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

std::filesystem::path track_file(const std::filesystem::path& dir, const std::string& track_id) {
  if (!is_valid_track_id(track_id)) throw std::invalid_argument("venue_file: track id is not a file name: '" + track_id + "'");
  return dir / (track_id + ".json");
}

std::string to_text(const TrackMap& track) { return json::to_file(track.to_dict()); }

ReadResult read(const std::filesystem::path& path) {
  Json doc = json::parse_lenient(json::read_file(path));
  ReadResult result;
  if (doc.is_object() && doc.contains("venue")) {
    result.legacy = true;
    // Moved out first, because assigning to doc destroys the object that holds the inner value.
    Json inner = std::move(doc["venue"]);
    doc = std::move(inner);
  }
  // {"venue": null} also ends here, with legacy set but no track.
  if (doc.is_null()) return result;
  TrackMap track;
  track.from_dict(doc);
  result.track = std::move(track);
  return result;
}

std::filesystem::path write(const std::filesystem::path& dir, const TrackMap& track) {
  if (!track.track_id) throw std::invalid_argument("venue_file: track has no id");
  const std::filesystem::path path = track_file(dir, *track.track_id);
  json::write_file_atomic(path, to_text(track));
  return path;
}

}  // namespace velquist::venue_file
