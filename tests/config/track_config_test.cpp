/*
 * Exercises how tracks are read from JSON, written back and converted to and from venue records.
 * The tests mostly fill an object, then check its fields and what it writes out again. Sector
 * lists that are read or imported end up with a fixed number of slots, 19 for a circuit and 18 for
 * a stage, padded with default points or cut off. A successful JSON read clears the stale flag,
 * while building a track from a venue sets it. Malformed input has to surface as a ConfigLoadError
 * whose key is a path into the JSON.
 */
#include "config/config_error.h"
#include "config/track_config.h"

#include "support/json_text.h"
#include "util/json.h"

#include <gtest/gtest.h>

#include <limits>

namespace velquist {
namespace {

using test::J;

// Each point differs from the others, so a test can tell which input landed in which slot:
// points(3, 45.0) ends with [45.002, -93.002].
Json points(int n, double base) {
  Json a = Json::array();
  for (int i = 0; i < n; ++i) a.push_back(Json::array({base + i * 0.001, -93.0 - i * 0.001}));
  return a;
}

TEST(Track, CircuitWithThreeSectorsIsPaddedToNineteen) {
  Track t;
  // Set beforehand so that the check after the read shows the flag being cleared, not merely left
  // at its default.
  t.stale = true;
  Json obj = J(R"({"id": 1451703845, "type": 0, "sf": [45.1, -93.2]})");
  obj["sec"] = points(3, 45.0);
  t.fromJson(obj);
  EXPECT_EQ(t.trackId, 1451703845);
  EXPECT_EQ(t.trackType, TRACK_TYPE_CIRCUIT);
  EXPECT_FALSE(t.stale);
  ASSERT_EQ(t.sectors.size(), 19u);
  // Repeats the arithmetic of points() term by term, because a rounded literal could differ from
  // it in the last bit of the double.
  EXPECT_EQ(t.sectors[2], GeoPoint(45.0 + 2 * 0.001, -93.0 - 2 * 0.001));
  for (std::size_t i = 3; i < 19; ++i) EXPECT_EQ(t.sectors[i], GeoPoint());
  EXPECT_EQ(t.toJson()["sec"].size(), 19u);
}

TEST(Track, StageKeepsEighteenSectorsAndWritesStartAndFinish) {
  Track t;
  Json obj = J(R"({"id": 7, "type": 1, "st": [46.1, -94.1], "fin": [46.2, -94.2]})");
  // Seven points more than a stage holds: indexes 0 to 17 stay, 18 to 24 are dropped without an
  // error.
  obj["sec"] = points(25, 46.0);
  t.fromJson(obj);
  EXPECT_EQ(t.trackType, TRACK_TYPE_STAGE);
  ASSERT_EQ(t.sectors.size(), 18u);
  EXPECT_EQ(t.sectors[17], GeoPoint(46.0 + 17 * 0.001, -93.0 - 17 * 0.001));
  EXPECT_EQ(t.finishLine, GeoPoint(46.2, -94.2));
  const Json out = t.toJson();
  EXPECT_FALSE(out.contains("sf"));
  std::vector<std::string> keys;
  for (auto it = out.begin(); it != out.end(); ++it) keys.push_back(it.key());
  // The order of the keys is checked too, and it is not alphabetical, so the writer's insertion
  // order has to survive.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "type", "sec", "st", "fin"}));
  EXPECT_EQ(json::to_wire(out["st"]), "[46.1,-94.1]");
}

TEST(Track, UnknownTypeReadsAsCircuitAndAbsentPartsAreHarmless) {
  Track t;
  t.fromJson(J(R"({"type": 5, "sf": [45.5, -93.5]})"));
  EXPECT_EQ(t.trackType, TRACK_TYPE_CIRCUIT);
  EXPECT_EQ(t.startLine, GeoPoint(45.5, -93.5));
  EXPECT_TRUE(t.sectors.empty());  // no "sec": no sectors
  EXPECT_FALSE(t.trackId.has_value());
  // The unknown type 5 is written as 0 and the missing id as null. Padding applies to a list that
  // was sent, so here "sec" stays empty.
  EXPECT_EQ(json::to_wire(t.toJson()), R"({"id":null,"type":0,"sec":[],"sf":[45.5,-93.5]})");

  Track stage;
  stage.fromJson(J(R"({"id": 3, "type": 1})"));
  // Points that were not read are still written, as [0,0], so both stage keys are present.
  EXPECT_EQ(json::to_wire(stage.toJson()), R"({"id":3,"type":1,"sec":[],"st":[0,0],"fin":[0,0]})");
}

TEST(Track, MalformedPointFailsNamingSectionAndKey) {
  struct BadCase {
    const char* json;
    const char* key;
  };
  // The expected keys are paths from the section down to the faulty value, with list positions
  // counted from 0: the text "x" sits in the second sector, hence track.sec[1].
  const BadCase cases[] = {
      {R"({"type": 0, "sf": "45.1,-93.2"})", "track.sf"},
      {R"({"type": 0, "sf": [45.1, -93.2], "sec": [[45.1, -93.2], [45.2, "x"]]})", "track.sec[1]"},
      {R"({"type": 1, "st": [46.1, -94.1], "fin": {"lat": 1}})", "track.fin"},
      {R"({"type": "circuit"})", "track.type"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    TrackConfig cfg;
    try {
      cfg.fromJson(Json{{"track", J(c.json)}});
      // FAIL returns from the whole test, so the cases after a missing error are not run.
      FAIL() << "no error";
    } catch (const ConfigLoadError& e) {
      EXPECT_EQ(e.section(), "trackCfg");
      EXPECT_EQ(e.key(), c.key);
      EXPECT_NE(std::string(e.what()).find("trackCfg, key " + std::string(c.key) + ": "), std::string::npos) << e.what();
    }
  }
}

TEST(TrackConfig, RadiusIsValidatedAndAutoDetectWrittenAsNumber) {
  for (const char* rad : {"0", "-1", "0.0"}) {
    TrackConfig cfg;
    // A valid radius other than the default, so the check tells "replaced by the default" from
    // "left as it was".
    cfg.radius = 0.5;
    cfg.fromJson(J((std::string(R"({"rad": )") + rad + R"(, "autoDetect": true})").c_str()));
    EXPECT_DOUBLE_EQ(cfg.radius, TrackConfig::DEFAULT_DETECT_RADIUS) << rad;
    EXPECT_EQ(json::to_wire(cfg.toJson()["trackCfg"]["autoDetect"]), "1");
  }
}

TEST(TrackConfig, EmptyObjectChangesNothingAndReadReplacesTrack) {
  TrackConfig cfg;
  cfg.stale = true;
  cfg.track.trackId = 42;
  cfg.fromJson(Json::object());
  // A null JSON value is treated like the empty object: no field changes and the stale flag stays
  // set.
  cfg.fromJson(Json());
  EXPECT_TRUE(cfg.stale);
  EXPECT_EQ(cfg.track.trackId, 42);

  cfg.track.stale = true;
  // Nineteen old sectors, while the JSON that follows has no "sec": any point left over would show
  // that the old track had been reused.
  cfg.track.sectors.assign(19, GeoPoint(1, 1));
  cfg.fromJson(J(R"({"rad": 0.0003, "track": {"id": 9, "type": 0, "sf": [45.1, -93.2]}})"));
  EXPECT_FALSE(cfg.stale);
  EXPECT_EQ(cfg.track.trackId, 9);
  EXPECT_TRUE(cfg.track.sectors.empty());  // a fresh track, not the old one updated
  EXPECT_FALSE(cfg.track.stale);
}

TrackMap venue(bool with_finish, GeoPoint finish, int sectors) {
  TrackMap tm;
  tm.created = "2016-01-02T03:04:05Z";
  tm.start_finish_point = GeoPoint(45.1, -93.1);
  // Without the flag the optional stays unset. With it, even (0, 0) is a finish that is present,
  // which the import has to tell apart from a real one.
  if (with_finish) tm.finish_point = finish;
  for (int i = 0; i < sectors; ++i) tm.sector_points.push_back(GeoPoint(45.2 + i * 0.01, -93.2));
  return tm;
}

TEST(TrackImport, VenueKindFollowsAValidFinishPoint) {
  struct ImportCase {
    const char* what;
    bool with_finish;
    GeoPoint finish;
    int type;
    std::size_t sectors;
  };
  // Having a finish is not enough to make a stage: a latitude of 0 rules it out even when the
  // longitude is set, as the equator case shows.
  const ImportCase cases[] = {
      {"stage", true, GeoPoint(45.3, -93.3), TRACK_TYPE_STAGE, 18},
      {"circuit without finish", false, GeoPoint(), TRACK_TYPE_CIRCUIT, 19},
      // A circuit record that carries a finish of (0, 0) stays a circuit and keeps all 19 sector slots.
      {"circuit with finish at 0,0", true, GeoPoint(0, 0), TRACK_TYPE_CIRCUIT, 19},
      {"finish on the equator", true, GeoPoint(0, -93.3), TRACK_TYPE_CIRCUIT, 19},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Track t = Track::fromTrackMap(venue(c.with_finish, c.finish, 2));
    EXPECT_EQ(t.trackType, c.type);
    // The id is the creation time in seconds since 1970: 1451692800 for the start of 2016-01-02,
    // plus 11045 for 03:04:05.
    EXPECT_EQ(t.trackId, 1451703845);
    EXPECT_TRUE(t.stale);
    ASSERT_EQ(t.sectors.size(), c.sectors);
    EXPECT_EQ(t.sectors[1], GeoPoint(45.21, -93.2));
    EXPECT_EQ(t.sectors[2], GeoPoint());
    EXPECT_EQ(t.startLine, GeoPoint(45.1, -93.1));
    // A finish that did not make the track a stage is not copied, so a circuit keeps the default
    // point.
    EXPECT_EQ(t.finishLine, c.type == TRACK_TYPE_STAGE ? c.finish : GeoPoint());
    const Json out = t.toJson();
    EXPECT_EQ(out.contains("sf"), c.type == TRACK_TYPE_CIRCUIT);
  }
}

TEST(TrackImport, ExtraVenueSectorsAreDroppedAndImportMarksStale) {
  Track t;
  t.import_trackmap(venue(true, GeoPoint(45.3, -93.3), 30));
  EXPECT_EQ(t.sectors.size(), 18u);
  EXPECT_EQ(t.sectors[17], GeoPoint(45.2 + 17 * 0.01, -93.2));
}

TEST(TrackImport, ToTrackmapCarriesTheShortIdAsCreationTime) {
  Track t = Track::fromTrackMap(venue(false, GeoPoint(), 3));
  const TrackMap tm = t.to_trackmap();
  EXPECT_EQ(tm.created, "2016-01-02T03:04:05Z");
  EXPECT_EQ(tm.short_id(), 1451703845);
  // Three sectors went in, but the padding added on import is carried along on the way back.
  EXPECT_EQ(tm.sector_points.size(), 19u);
  EXPECT_TRUE(tm.is_circuit_track());

  Track no_id;
  EXPECT_FALSE(no_id.to_trackmap().created.has_value());
  EXPECT_EQ(no_id.to_trackmap().short_id(), 0);
}

TEST(TrackImport, ToTrackmapOfAnIdOutsideTheCalendarHasNoCreationTime) {
  // Besides the numeric limits, these are the first second of year 10000 and the last second
  // before year 1, each just one step outside the range of four-digit years.
  for (const long long id : {std::numeric_limits<long long>::max(), std::numeric_limits<long long>::min(),
                             253402300800LL, -62135596801LL}) {
    Track t;
    t.trackId = id;
    EXPECT_FALSE(t.to_trackmap().created.has_value()) << id;
    EXPECT_EQ(t.to_trackmap().short_id(), 0) << id;
  }
}

TEST(TracksDb, ReadsEntriesAndEmptiesOnAnEmptyList) {
  TracksDb db;
  db.stale = true;
  db.fromJson(J(R"({"size": 2, "tracks": [{"id": 1, "type": 0, "sf": [45.1, -93.1]},
                                          {"id": 2, "type": 1, "st": [46.1, -94.1], "fin": [46.2, -94.2]}]})"));
  ASSERT_EQ(db.tracks.size(), 2u);
  EXPECT_EQ(db.tracks[1].trackType, TRACK_TYPE_STAGE);
  EXPECT_FALSE(db.stale);
  EXPECT_EQ(db.toJson()["trackDb"]["size"], 2);

  db.stale = true;
  db.fromJson(Json::object());  // ignored
  EXPECT_EQ(db.tracks.size(), 2u);
  EXPECT_TRUE(db.stale);

  db.fromJson(J(R"({"size": 2, "tracks": []})"));
  EXPECT_TRUE(db.tracks.empty());
  // The size is counted from the list when writing: the input claimed 2 beside an empty list, and
  // 0 comes out.
  EXPECT_EQ(json::to_wire(db.toJson()), R"({"trackDb":{"size":0,"tracks":[]}})");
}

TEST(TracksDb, FailingEntryKeepsTheListAndNamesTheEntry) {
  TracksDb db;
  // Three entries against two in the JSON, so a partly or fully replaced list would show in the
  // size. The first entry is readable, yet it must not be kept once the second one fails.
  db.tracks.resize(3);
  try {
    db.fromJson(J(R"({"tracks": [{"id": 1, "sf": [45.1, -93.1]}, {"id": 2, "sec": [[45.1, -93.1], null]}]})"));
    FAIL() << "no error";
  } catch (const ConfigLoadError& e) {
    EXPECT_EQ(e.section(), "trackDb");
    EXPECT_EQ(e.key(), "tracks[1].sec[1]");
  }
  EXPECT_EQ(db.tracks.size(), 3u);  // nothing lost
}

}  // namespace
}  // namespace velquist
