#include "racecalc/track/track_map.h"

#include "racecalc/util/timeutil.h"
#include "support/json_text.h"
#include "util/json.h"

#include <gtest/gtest.h>

#include <chrono>

namespace velquist {
namespace {

using test::J;

const char* VENUE =
    R"({"id":"a1b2","URI":"/venues/a1b2","name":"Oval","configuration":"Club","country_code":"US",)"
    R"("created":"2016-01-02T03:04:05Z","updated":"2020-05-06T07:08:09.123","length":2.5,"custom":false,)"
    R"("start_finish":[45.1,-93.1],"track_map_array":[[45.1,-93.1],[45.2,-93.2]],"sector_points":[[45.15,-93.15]]})";

TEST(TrackMap, VenueJsonRoundTrips) {
  TrackMap tm;
  tm.from_dict(J(VENUE));
  EXPECT_EQ(tm.track_id, "a1b2");
  EXPECT_EQ(tm.short_id(), 1451703845);
  EXPECT_EQ(tm.full_name(), "Oval (Club)");
  EXPECT_EQ(tm.to_string(), "Oval Club: (a1b2)");
  EXPECT_EQ(tm.centerpoint(), GeoPoint(45.1, -93.1));
  EXPECT_TRUE(tm.is_circuit_track());
  EXPECT_EQ(json::to_wire(tm.to_dict()), VENUE);
}

TEST(TrackMap, NewRecordDictAndFullName) {
  TrackMap tm;
  EXPECT_EQ(json::to_wire(tm.to_dict()),
            R"({"id":null,"URI":"","name":"Track","configuration":"","country_code":null,"created":null,)"
            R"("updated":null,"length":0,"custom":false,"track_map_array":[],"sector_points":[]})");
  EXPECT_EQ(tm.short_id(), 0);
  EXPECT_FALSE(tm.centerpoint().has_value());
  tm.name = "Oval";
  EXPECT_EQ(tm.full_name(), "Oval ");
  tm.configuration = "  ";
  EXPECT_EQ(tm.full_name(), "Oval ");
}

TEST(TrackMap, ShortIdOfCreationTimes) {
  const std::pair<const char*, long long> cases[] = {
      {"2016-01-02T03:04:05Z", 1451703845}, {"2016-01-02T03:04:05", 1451703845},
      {"2016-01-02T03:04:05.5", 1451703845}, {"2016-01-02T03:04:05.123456Z", 1451703845},
      {"", 0}, {"yesterday", 0}};
  for (const auto& [created, id] : cases) {
    TrackMap tm;
    tm.created = created;
    EXPECT_EQ(tm.short_id(), id) << created;
  }
}

TEST(TrackMap, FromDictRefusesUnusableRecords) {
  for (const char* created : {R"("created":"")", R"("created":null)", R"("name":"No date")"}) {
    TrackMap tm;
    try {
      tm.from_dict(J((std::string("{") + created + "}").c_str()));
      FAIL() << created;
    } catch (const TrackMapWarning& e) {
      EXPECT_STREQ(e.what(), "Could not parse trackMap: short_id is invalid");
    }
  }
  const char* bad_points[] = {
      R"({"created":"2016-01-02T03:04:05Z","start_finish":[45.1]})",
      R"({"created":"2016-01-02T03:04:05Z","track_map_array":[[45.1,-93.1],null]})",
      R"({"created":"2016-01-02T03:04:05Z","sector_points":[[45.1,"x"]]})",
  };
  for (const char* text : bad_points) {
    TrackMap tm;
    EXPECT_THROW(tm.from_dict(J(text)), std::invalid_argument) << text;
  }
  TrackMap tm;
  tm.from_dict(J(R"({"created":"2016-01-02T03:04:05Z","start_finish":[],"finish":null})"));
  EXPECT_FALSE(tm.start_finish_point.has_value());
  EXPECT_FALSE(tm.finish_point.has_value());
  EXPECT_FALSE(tm.URI.has_value());
}

TEST(TrackMap, FinishAtOriginIsACircuit) {
  TrackMap tm;
  tm.from_dict(J(R"({"id":"c","created":"2016-01-02T03:04:05Z","start_finish":[45.1,-93.1],"finish":[0,0],)"
                 R"("sector_points":[[45.2,-93.2],[0,0],[45.4,-93.4]]})"));
  EXPECT_TRUE(tm.is_circuit_track());
  EXPECT_EQ(tm.get_finish_point(), GeoPoint(45.1, -93.1));
  EXPECT_EQ(json::to_wire(tm.to_dict()["finish"]), "[0,0]");

  EXPECT_EQ(tm.get_sector_point(-3), GeoPoint(45.2, -93.2));
  EXPECT_EQ(tm.get_sector_point(1), GeoPoint(45.1, -93.1));  // unused sector: the finish
  EXPECT_EQ(tm.get_sector_point(2), GeoPoint(45.4, -93.4));
  EXPECT_EQ(tm.get_sector_point(5), GeoPoint(45.1, -93.1));

  tm.finish_point = GeoPoint(45.3, -93.3);
  EXPECT_TRUE(tm.is_stage_track());
  EXPECT_EQ(tm.get_sector_point(5), GeoPoint(45.3, -93.3));
}

TEST(TrackMap, CreateNewHasTimeUuidAndCurrentTime) {
  const TrackMap a = TrackMap::create_new();
  const TrackMap b = TrackMap::create_new();
  ASSERT_TRUE(a.track_id.has_value());
  EXPECT_EQ(a.track_id->size(), 32u);
  EXPECT_EQ(a.track_id->find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ((*a.track_id)[12], '1');  // version 1: time based
  EXPECT_NE(a.track_id, b.track_id);
  EXPECT_FALSE(a == b);
  ASSERT_TRUE(a.created.has_value());
  EXPECT_EQ(a.created->find('Z'), std::string::npos);
  const long long now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  EXPECT_LE(std::llabs(a.short_id() - now), 5);
  EXPECT_EQ(a.name, "Track");
}

// An outline along a parallel, from west to east.
TrackMap straight(const char* id, double lat, GeoPoint finish) {
  TrackMap t;
  t.track_id = id;
  t.start_finish_point = finish;
  for (int i = 0; i <= 10; ++i) t.map_points.push_back(GeoPoint(lat, -93.0 - i * 0.001));
  return t;
}

TEST(TrackMap, ClosestTrackMatchesTheOutline) {
  const GeoPoint near(45.0005, -93.005);
  const std::vector<TrackMap> tracks = {
      straight("far", 46.0, GeoPoint(46.0, -93.005)),
      straight("north", 45.002, near),
      straight("south", 45.0, near),
  };
  const std::vector<GeoPoint> recorded = {GeoPoint(45.0003, -93.002), GeoPoint(45.0004, -93.006)};
  const TrackMap* best = TrackMap::get_closest_track(tracks, recorded);
  ASSERT_NE(best, nullptr);
  EXPECT_EQ(best->track_id, "south");

  EXPECT_EQ(TrackMap::get_closest_track(tracks, {}), nullptr);
  // Only one track near: it wins without scoring.
  EXPECT_EQ(TrackMap::get_closest_track(std::vector<TrackMap>{tracks[0], tracks[1]}, recorded)->track_id, "north");
  // Outlines farther than the limit from every recorded point: none.
  EXPECT_EQ(TrackMap::get_closest_track(std::vector<TrackMap>{tracks[1], straight("n2", 45.003, near)}, recorded, 100),
            nullptr);
}

TEST(TrackMap, ClosestTrackSkipsUnusableCandidates) {
  const GeoPoint near(45.0005, -93.005);
  TrackMap no_outline = straight("empty", 45.0, near);
  no_outline.map_points.clear();
  TrackMap no_start = straight("nostart", 45.0, near);
  no_start.start_finish_point.reset();
  TrackMap one_spot = straight("spot", 45.0, near);
  one_spot.map_points.assign(3, GeoPoint(45.0003, -93.002));
  // Its nearest outline points repeat one position three times: the line runs to the next distinct one.
  TrackMap repeats = straight("repeats", 45.0, near);
  repeats.map_points.insert(repeats.map_points.begin() + 2, 2, repeats.map_points[2]);
  const std::vector<TrackMap> tracks = {no_outline, no_start, one_spot, straight("north", 45.002, near), repeats};
  const std::vector<GeoPoint> recorded = {GeoPoint(45.0003, -93.002)};
  const TrackMap* best = TrackMap::get_closest_track(tracks, recorded);
  ASSERT_NE(best, nullptr);
  EXPECT_EQ(best->track_id, "repeats");
}

}  // namespace
}  // namespace velquist
