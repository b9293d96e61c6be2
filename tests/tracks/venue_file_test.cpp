/*
 * Tests run track records through the venue_file writer and reader inside temporary folders. One
 * starts from fixed JSON text and expects the same bytes back, another starts from a TrackMap
 * built in memory and follows it to disk and back. The rest cover older, null, malformed and
 * missing files, and ids that must not become file names.
 */
#include "tracks/venue_file.h"

#include "util/json.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>

namespace velquist {
namespace venue_file_test {

namespace fs = std::filesystem;

// A track file as the catalogue writes it: sorted keys, two-space indent, "," and ": ", non-ASCII as
// \u escapes; whole and real numbers as they were.
const char* FILE_TEXT = R"({
  "URI": "/api/v1/venues/5f1e",
  "configuration": "Club \u00e9t\u00e9",
  "country_code": "FR",
  "created": "2016-01-02T03:04:05.123456",
  "custom": false,
  "finish": [
    0,
    0
  ],
  "id": "5f1e",
  "length": 2.0,
  "name": "Circuit des Pr\u00e9s",
  "sector_points": [
    [
      45.15,
      -93.15
    ]
  ],
  "start_finish": [
    45.1,
    -93.1
  ],
  "track_map_array": [
    [
      45.1,
      -93.1
    ],
    [
      45,
      -93
    ],
    [
      1e-05,
      -93.2
    ]
  ],
  "updated": null
})";

// Fixtures bypass venue_file::write, so a test can put text on disk that the writer would not
// produce.
void write_text(const fs::path& p, const std::string& text) { json::write_file_atomic(p, text); }

TEST(VenueFile, RoundTripsByteForByte) {
  QTemporaryDir tmp;
  const fs::path dir = venue_file::venues_dir(tmp.path().toStdString());
  fs::create_directories(dir);
  write_text(dir / "5f1e.json", FILE_TEXT);
  const auto read = venue_file::read(dir / "5f1e.json");
  ASSERT_TRUE(read.track);
  EXPECT_FALSE(read.legacy);
  EXPECT_EQ(read.track->name, "Circuit des Pr\u00e9s");
  EXPECT_TRUE(read.track->is_circuit_track()) << "a finish at 0, 0 is no finish";
  // The short id is the created time in whole Unix seconds, read as UTC:
  // 2016-01-02T03:04:05.123456 gives 1451703845, with the fraction dropped.
  EXPECT_EQ(read.track->short_id(), 1451703845);

  const fs::path written = venue_file::write(dir, *read.track);
  EXPECT_EQ(written, dir / "5f1e.json");
  EXPECT_EQ(json::read_file(written), FILE_TEXT);
}

TEST(VenueFile, KeysOfANewRecordAndALocalTrack) {
  TrackMap t = TrackMap::create_new();
  t.name = "Oval";
  const Json doc = json::parse_lenient(venue_file::to_text(t));
  std::vector<std::string> keys;
  for (auto it = doc.begin(); it != doc.end(); ++it) keys.push_back(it.key());
  // Comparing the whole list catches an extra key as well as a missing one.
  EXPECT_EQ(keys, (std::vector<std::string>{"URI", "configuration", "country_code", "created", "custom", "id", "length",
                                            "name", "sector_points", "track_map_array", "updated"}))
      << "no start_finish and no finish without points";
  EXPECT_EQ(doc["URI"], "");
  EXPECT_EQ(doc["custom"], false);
  EXPECT_TRUE(doc["track_map_array"].empty());

  QTemporaryDir tmp;
  // Both coordinates have exact binary forms, so equality after the round trip does not hang on
  // decimal rounding.
  t.start_finish_point = GeoPoint(45.5, -93.25);
  t.finish_point = GeoPoint(0, 0);  // present though invalid: written
  const fs::path p = venue_file::write(tmp.path().toStdString(), t);
  const auto back = venue_file::read(p);
  ASSERT_TRUE(back.track);
  EXPECT_EQ(back.track->track_id, t.track_id);
  EXPECT_EQ(back.track->start_finish_point, GeoPoint(45.5, -93.25));
  EXPECT_EQ(back.track->finish_point, GeoPoint(0, 0));
  EXPECT_EQ(back.track->created, t.created);
}

TEST(VenueFile, LegacyWrappedNullAndRefusedFiles) {
  QTemporaryDir tmp;
  const fs::path dir = tmp.path().toStdString();
  // The older layout nests the record under "venue"; the reader unwraps it and reports that
  // through the legacy flag.
  write_text(dir / "old.json", R"({"venue": {"id": "old", "name": "Old", "created": "2016-01-02T03:04:05Z"}})");
  const auto legacy = venue_file::read(dir / "old.json");
  ASSERT_TRUE(legacy.track);
  EXPECT_TRUE(legacy.legacy);
  EXPECT_EQ(legacy.track->name, "Old");

  write_text(dir / "null.json", "null");
  // A JSON null is an empty result, not an error, so callers have to test track before using it.
  EXPECT_FALSE(venue_file::read(dir / "null.json").track);

  write_text(dir / "nodate.json", R"({"id": "x", "name": "No date"})");
  EXPECT_THROW(venue_file::read(dir / "nodate.json"), TrackMapWarning);
  write_text(dir / "broken.json", R"({"id": )");
  EXPECT_ANY_THROW(venue_file::read(dir / "broken.json"));
  EXPECT_THROW(venue_file::read(dir / "missing.json"), std::runtime_error);
}

TEST(VenueFile, TrackIdsNeverLeaveTheFolder) {
  QTemporaryDir tmp;
  // The target is a subfolder, so "../escape" would land in the temporary root, where the check
  // after the loop looks for it.
  const fs::path dir = fs::path(tmp.path().toStdString()) / "venues";
  fs::create_directories(dir);
  for (const char* id : {"../escape", "a/b", "a\\b", "..", ".", "", "tab\tid"}) {
    TrackMap t = TrackMap::create_new();
    t.track_id = id;
    EXPECT_THROW(venue_file::write(dir, t), std::invalid_argument) << id;
  }
  EXPECT_FALSE(fs::exists(fs::path(tmp.path().toStdString()) / "escape.json"));
  TrackMap no_id;
  EXPECT_THROW(venue_file::write(dir, no_id), std::invalid_argument);
  // An accepted id becomes the file name unchanged, with .json appended.
  EXPECT_EQ(venue_file::track_file(dir, "4f2a9c01d3e811ee8c90a1b2c3d4e5f6"), dir / "4f2a9c01d3e811ee8c90a1b2c3d4e5f6.json");
}

}  // namespace venue_file_test
}  // namespace velquist
