#pragma once
// The venue record: one race track or stage as the track files, the cloud catalogue and the track
// database editor know it.
#include "racecalc/geo/geo_point.h"
#include "util/json.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velquist {

// A record that cannot be used (no valid creation time); callers skip such a track with a warning.
struct TrackMapWarning : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class TrackMap {
 public:
  static inline const std::string DEFAULT_TRACK_NAME = "Track";
  static inline const std::string DEFAULT_CONFIGURATION = "";
  static constexpr double M_PER_DEGREE_EQ = 111132.954;

  std::optional<std::string> track_id;  // cloud venue id, or a time-based UUID for a local track
  std::optional<std::string> URI = std::string();
  std::string name = DEFAULT_TRACK_NAME;
  std::string configuration = DEFAULT_CONFIGURATION;
  std::optional<std::string> country_code;
  std::optional<std::string> created;  // ISO-8601 UTC
  std::optional<std::string> updated;
  double length = 0;  // miles; 0 when not given
  bool custom = false;
  std::optional<GeoPoint> start_finish_point;
  std::optional<GeoPoint> finish_point;
  std::vector<GeoPoint> map_points;
  std::vector<GeoPoint> sector_points;

  // A fresh time-based UUID as track_id and the current UTC time as created.
  static TrackMap create_new();

  // The creation time in whole Unix seconds, 0 when missing or unreadable. The logger's id of the track.
  long long short_id() const;
  // "name (configuration)", or "name " when the configuration is empty or blank.
  std::string full_name() const;
  // The first outline point; the track's reference position.
  std::optional<GeoPoint> centerpoint() const;

  std::optional<GeoPoint> get_start_finish_point() const { return start_finish_point; }
  // The finish point when valid, else the start/finish point.
  std::optional<GeoPoint> get_finish_point() const;
  // Negative indexes read sector 0; past the end or at an invalid sector point: get_finish_point().
  std::optional<GeoPoint> get_sector_point(int index) const;
  bool is_stage_track() const { return GeoPoint::is_valid(finish_point); }
  bool is_circuit_track() const { return !is_stage_track(); }

  // Fills the record from venue JSON. Throws std::invalid_argument on a malformed point entry and, after
  // filling, TrackMapWarning "Could not parse trackMap: short_id is invalid" when short_id is not above 0.
  void from_dict(const Json& obj);
  Json to_dict() const;

  // "name configuration: (track_id)"
  std::string to_string() const;

  // Identity is the track id.
  bool operator==(const TrackMap& o) const { return track_id == o.track_id; }

  // The track whose outline best matches the recorded points, or null (distances in metres).
  static const TrackMap* get_closest_track(const std::vector<const TrackMap*>& tracks,
                                           const std::vector<GeoPoint>& points, double max_dist = 10000);
  static const TrackMap* get_closest_track(const std::vector<TrackMap>& tracks, const std::vector<GeoPoint>& points,
                                           double max_dist = 10000);

 private:
  // A length read as a real (2.0) is written back as one, so a venue file round-trips byte for byte.
  bool length_real_ = false;
};

// 32 lower-case hexadecimal digits of a new time-based (version 1) UUID.
std::string new_time_uuid_hex();

}  // namespace velquist
