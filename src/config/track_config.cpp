/*
 * Moves tracks between the logger's JSON, the in-memory objects and the catalogue's venue records.
 * The track section and the track database both hand each track to Track::fromJson with a nested
 * reader, fill a fresh object and move it into place only once it has been read completely. A
 * completed read clears the stale flag, whereas importing a venue sets it. A track's type decides
 * which line keys are used and how many sectors it holds.
 */
#include "config/track_config.h"

#include "config/config_read.h"
#include "racecalc/util/timeutil.h"

#include <stdexcept>

namespace velquist {

namespace {

// A point from its JSON entry; an absent or null entry reads as (0, 0).
void read_point(const Json& obj, const char* key, GeoPoint& point, const SectionReader& reader) {
  // The point parser knows nothing of keys, so its std::invalid_argument is turned into a reader
  // failure that names the key.
  const Json* v = reader.find(obj, key);
  try {
    point.fromJson(v && !v->is_null() ? *v : Json::array({0, 0}));
  } catch (const std::invalid_argument& e) {
    reader.fail(key, e.what());
  }
}

}  // namespace

void Track::fromJson(const Json& track_json) {
  fromJson(track_json, SectionReader("trackCfg", SectionReader::got).nested("track"));
}

// Fields are assigned as they are read, so a throw part-way leaves the earlier ones changed.
// Callers that need the old track intact must read into a separate object, as TrackConfig and
// TracksDb do.
void Track::fromJson(const Json& track_json, const SectionReader& reader) {
  if (track_json.is_null() || (track_json.is_object() && track_json.empty())) return;
  reader.expect_object(track_json);

  // An explicit null clears the id, while an absent key keeps the current one.
  if (const Json* id = reader.find(track_json, "id"); id && id->is_null()) {
    trackId.reset();
  } else {
    long long value = 0;
    if (reader.whole(track_json, "id", value)) trackId = value;
  }
  reader.whole(track_json, "type", trackType);

  int count = CONFIG_SECTOR_COUNT_CIRCUIT;
  // Must follow the reading of "type", since it selects the keys. Any type other than stage is
  // read as a circuit and stored as such.
  if (trackType == TRACK_TYPE_STAGE) {
    read_point(track_json, "st", startLine, reader);
    read_point(track_json, "fin", finishLine, reader);
    count = CONFIG_SECTOR_COUNT_STAGE;
  } else {
    read_point(track_json, "sf", startLine, reader);
    trackType = TRACK_TYPE_CIRCUIT;
  }

  sectors.clear();
  const Json* sec = reader.find(track_json, "sec");
  if (sec && !sec->is_null() && !sec->is_array()) {
    reader.wrong_kind("sec", "a list", *sec);
  }
  // An absent or empty list leaves the track without sectors. Otherwise the result has exactly
  // count entries: a circuit with 3 points gets 16 more at (0, 0), and one with 25 loses the last
  // 6.
  if (sec && sec->is_array() && !sec->empty()) {
    for (int i = 0; i < count; ++i) {
      GeoPoint p;
      if (static_cast<std::size_t>(i) < sec->size()) {
        try {
          p.fromJson((*sec)[static_cast<std::size_t>(i)]);
        } catch (const std::invalid_argument& e) {
          reader.fail("sec[" + std::to_string(i) + "]", e.what());
        }
      }
      sectors.push_back(p);
    }
  }
  stale = false;
}

Json Track::toJson() const {
  Json out = Json::object();
  out["id"] = trackId ? Json(*trackId) : Json(nullptr);
  out["type"] = trackType;
  Json sec = Json::array();
  for (const auto& p : sectors) sec.push_back(p.toJson());
  out["sec"] = std::move(sec);
  if (trackType == TRACK_TYPE_STAGE) {
    out["st"] = startLine.toJson();
    out["fin"] = finishLine.toJson();
  } else {
    out["sf"] = startLine.toJson();
  }
  return out;
}

TrackMap Track::to_trackmap() const {
  TrackMap tm;
  // Points are copied as they stand, including (0, 0) entries for sectors not in use.
  tm.start_finish_point = startLine;
  tm.finish_point = finishLine;
  tm.sector_points = sectors;
  if (trackId) {
    // A logger's id outside the years 1 to 9999 has no creation time that reads back as it: none is set,
    // so the short id is 0.
    try {
      tm.created = timeutil::epoch_to_time(static_cast<double>(*trackId));
    } catch (const std::invalid_argument&) {
    }
  }
  return tm;
}

Track Track::fromTrackMap(const TrackMap& track_map) {
  Track t;
  t.import_trackmap(track_map);
  return t;
}

void Track::import_trackmap(const TrackMap& track_map) {
  trackId = track_map.short_id();
  // The kind follows a usable finish point, not the field's presence: a circuit record may carry a
  // finish of (0, 0), and as a stage it would lose a sector slot and time against no finish.
  const bool stage = GeoPoint::is_valid(track_map.finish_point);
  trackType = stage ? TRACK_TYPE_STAGE : TRACK_TYPE_CIRCUIT;
  startLine = track_map.start_finish_point.value_or(GeoPoint());
  finishLine = stage ? *track_map.finish_point : GeoPoint();
  // Here the sector list always gets its full length, even for a venue without sectors;
  // Track::fromJson leaves it empty in that case.
  const std::size_t count = stage ? CONFIG_SECTOR_COUNT_STAGE : CONFIG_SECTOR_COUNT_CIRCUIT;
  sectors.clear();
  for (std::size_t i = 0; i < count; ++i) {
    sectors.push_back(i < track_map.sector_points.size() ? track_map.sector_points[i] : GeoPoint());
  }
  stale = true;
}

void TrackConfig::fromJson(const Json& trackConfigJson) {
  if (trackConfigJson.is_null() || (trackConfigJson.is_object() && trackConfigJson.empty())) return;
  const SectionReader reader("trackCfg", SectionReader::got);
  if (!trackConfigJson.is_object()) reader.fail("", "expected an object");
  reader.real(trackConfigJson, "rad", radius);
  reader.whole(trackConfigJson, "autoDetect", autoDetect);
  // Reading into a fresh Track means keys missing from the JSON take defaults instead of surviving
  // from the previous track: without "id" the new track has no id.
  if (const Json* t = reader.object(trackConfigJson, "track")) {
    Track fresh;
    fresh.fromJson(*t, reader.nested("track"));
    track = std::move(fresh);
  }
  stale = false;
  validate();
}

void TrackConfig::validate() {
  // Written as a negation so that NaN, for which every comparison is false, also becomes the
  // default.
  if (!(radius > 0)) radius = DEFAULT_DETECT_RADIUS;
}

Json TrackConfig::toJson() const {
  Json inner = Json::object();
  inner["rad"] = radius;
  // Any non-zero value is written as 1, so a held 5 does not come back as 5.
  inner["autoDetect"] = autoDetect ? 1 : 0;
  inner["track"] = track.toJson();
  Json out = Json::object();
  out["trackCfg"] = std::move(inner);
  return out;
}

void TracksDb::fromJson(const Json& tracksDbJson) {
  if (tracksDbJson.is_null() || (tracksDbJson.is_object() && tracksDbJson.empty())) return;
  const SectionReader reader("trackDb", SectionReader::got);
  if (!tracksDbJson.is_object()) reader.fail("", "expected an object");
  std::vector<Track> fresh;
  const Json* list = reader.find(tracksDbJson, "tracks");
  if (list && !list->is_null() && !list->is_array()) {
    reader.wrong_kind("tracks", "a list", *list);
  }
  // Checked before any entry is converted, so an oversized list costs no track objects.
  if (list && list->is_array() && list->size() > cfgread::MAX_LIST_ENTRIES) {
    reader.fail("tracks", "a list of " + std::to_string(list->size()) + " tracks, more than any logger holds");
  }
  if (list && list->is_array()) {
    for (std::size_t i = 0; i < list->size(); ++i) {
      Track t;
      // A null or empty entry returns early and stays a default circuit, so later tracks keep
      // their positions.
      t.fromJson((*list)[i], reader.nested("tracks[" + std::to_string(i) + "]"));
      fresh.push_back(std::move(t));
    }
  }
  // A non-empty object without "tracks", such as {"size": 0}, reaches this with an empty list and
  // clears the database.
  tracks = std::move(fresh);
  stale = false;
}

Json TracksDb::toJson() const {
  Json list = Json::array();
  for (const auto& t : tracks) list.push_back(t.toJson());
  Json inner = Json::object();
  // Taken from the list itself, so the written count matches the entries.
  inner["size"] = tracks.size();
  inner["tracks"] = std::move(list);
  Json out = Json::object();
  out["trackDb"] = std::move(inner);
  return out;
}

}  // namespace velquist
