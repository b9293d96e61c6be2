#pragma once
// The track as the logger stores it, the track section of the configuration (detection radius, automatic
// detection, current track) and the logger's track database, with their JSON forms and the conversion
// from and to the venue record of the track catalogue.
#include "config/config_read.h"
#include "racecalc/geo/geo_point.h"
#include "racecalc/track/track_map.h"
#include "util/json.h"

#include <optional>
#include <vector>

namespace velquist {

inline constexpr int TRACK_TYPE_CIRCUIT = 0;
inline constexpr int TRACK_TYPE_STAGE = 1;  // point to point, separate start and finish
inline constexpr int CONFIG_SECTOR_COUNT_CIRCUIT = 19;
inline constexpr int CONFIG_SECTOR_COUNT_STAGE = 18;
inline constexpr int CONFIG_SECTOR_COUNT = 20;  // rows of the sector list of the track tab

class Track {
 public:
  bool stale = false;
  std::optional<long long> trackId;  // the venue's short id
  int trackType = TRACK_TYPE_CIRCUIT;
  GeoPoint startLine;
  GeoPoint finishLine;  // stages only
  std::vector<GeoPoint> sectors;  // (0, 0) marks a sector not in use

  // Reads a track object; nothing for an absent or empty one. Sectors are padded with (0, 0) or cut to
  // the type's count. Raises ConfigLoadError for a point that is not an array of numbers.
  void fromJson(const Json& track_json);
  void fromJson(const Json& track_json, const SectionReader& reader);
  // {"id", "type", "sec", "sf"} for a circuit, {"id", "type", "sec", "st", "fin"} for a stage.
  Json toJson() const;

  // A venue record with the track's points whose creation time is the track id as UTC text, so that its
  // short_id is the track id again. A track without an id gives a record without creation time.
  TrackMap to_trackmap() const;
  static Track fromTrackMap(const TrackMap& track_map);
  // Takes the venue's points: a stage when the venue has a valid finish point, else a circuit; marks the
  // track stale.
  void import_trackmap(const TrackMap& track_map);

  bool operator==(const Track&) const = default;
};

class TrackConfig {
 public:
  static constexpr double DEFAULT_DETECT_RADIUS = 0.0001;  // degrees

  bool stale = false;
  Track track;
  double radius = DEFAULT_DETECT_RADIUS;
  int autoDetect = 0;

  // Nothing for an absent or empty object; a present, non-empty "track" replaces the track.
  void fromJson(const Json& trackConfigJson);
  // A radius of 0 or less becomes the default.
  void validate();
  // {"trackCfg": {"rad", "autoDetect", "track"}}
  Json toJson() const;
};

class TracksDb {
 public:
  std::vector<Track> tracks;
  bool stale = false;

  // Nothing for an absent or empty object; otherwise the list becomes the entries of "tracks" ("size" is
  // not read). A failing entry leaves the list as it was.
  void fromJson(const Json& tracksDbJson);
  // {"trackDb": {"size", "tracks"}}
  Json toJson() const;
};

}  // namespace velquist
