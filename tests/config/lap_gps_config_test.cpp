/*
 * Checks how the lap timing and GPS sections are read, listed as channels and written. Lap
 * channels each have a sample rate of their own, while their names, units and precision are fixed
 * by the read; GPS channels share one rate and are chosen by enables. A successful read of a
 * filled object clears the stale flag. A GPS read applies its keys one after the other, so a
 * failing one keeps what came before the bad value and leaves the flag set.
 */
#include "config/config_error.h"
#include "config/gps_config.h"
#include "config/lap_config.h"

#include "support/json_text.h"
#include "util/json.h"

#include <gtest/gtest.h>

namespace velquist {
namespace {

using test::J;

// Follows the map's own order, which is that of the channels and not alphabetical: Latitude comes
// before GPSQual.
std::vector<std::string> names(const ChannelMetaMap& metas) {
  std::vector<std::string> out;
  for (const auto& [name, meta] : metas) out.push_back(name);
  return out;
}

TEST(LapConfig, ReadFixesNamesAndTurnsOnUnknownChannels) {
  LapConfig lap;
  lap.sector.sampleRate = 1;
  lap.set_stale(true);
  // Of the three values given only the rate is taken; name "X" and precision 1 give way to the
  // fixed "LapTime" and 4.
  lap.fromJson(J(R"({"lapTime": {"sr": 25, "nm": "X", "prec": 1}})"));
  EXPECT_EQ(lap.lapTime.sampleRate, 25);
  EXPECT_EQ(lap.lapTime.name, "LapTime");
  EXPECT_EQ(lap.lapTime.units, "Min");
  EXPECT_EQ(lap.lapTime.precision, 4);
  // Neither bestLap nor lapDelta is in the text, yet both end up at 10, unlike the absent sector,
  // which stays at its preset 1.
  EXPECT_EQ(lap.best_lap_time.sampleRate, 10);
  EXPECT_EQ(lap.lap_delta.sampleRate, 10);
  EXPECT_EQ(lap.sector.sampleRate, 1);  // absent: kept
  EXPECT_EQ(lap.lap_delta.max, 0);
  EXPECT_EQ(lap.distance.units, "km");
  EXPECT_FALSE(lap.stale());
}

TEST(LapConfig, DistanceUnits) {
  // Letter case is ignored and the unit stored in lower case, so "MI" becomes "mi"; unknown or
  // empty text falls back to "km".
  const std::pair<const char*, const char*> cases[] = {{"MI", "mi"}, {"km", "km"}, {"miles", "km"}, {"", "km"}};
  for (const auto& [given, kept] : cases) {
    LapConfig lap;
    lap.fromJson(Json{{"dist", Json{{"ut", given}, {"sr", 10}}}});
    EXPECT_EQ(lap.distance.units, kept) << given;
  }
}

TEST(LapConfig, EmptyObjectLeavesEverythingAndNewSectionListsUnknownChannels) {
  LapConfig lap;
  lap.set_stale(true);
  // An empty object does not count as a read: the flag stays set and the fixed names are not
  // filled in.
  lap.fromJson(Json::object());
  EXPECT_TRUE(lap.stale());
  EXPECT_EQ(lap.lapTime.name, "Unknown");
  // Before the first read all eleven share the default name, so one entry remains.
  EXPECT_EQ(names(lap.get_enabled_channel_metas()), (std::vector<std::string>{"Unknown"}));
  // Clearing through the base class must reach the same flag that lap itself reports.
  BaseConfig& base = lap;
  base.set_stale(false);
  EXPECT_FALSE(lap.stale());
}

TEST(LapConfig, PrimaryStatsLeavePredictedTime) {
  LapConfig lap;
  // Predicted time is given a rate first, to show that switching off the primary statistics does
  // not touch it.
  lap.predTime.sampleRate = LapConfig::DEFAULT_PREDICTED_TIME_SAMPLE_RATE;
  lap.set_primary_stats(0);
  EXPECT_TRUE(lap.stale());
  EXPECT_FALSE(lap.primary_stats_enabled());
  EXPECT_TRUE(lap.predtime_stats_enabled());
  EXPECT_EQ(lap.lap_delta.sampleRate, 0);
}

TEST(LapConfig, WriteIsSplitForOldLoggers) {
  LapConfig lap;
  lap.fromJson(J(R"({"lapCount": {"sr": 1}})"));
  const Json base = lap.base_channels_to_json();
  std::vector<std::string> keys;
  for (auto& [k, v] : base["lapCfg"].items()) keys.push_back(k);
  // The base part leaves out bestLap and lapDelta, which the extended part below carries under the
  // same "lapCfg" key.
  EXPECT_EQ(keys, (std::vector<std::string>{"lapCount", "lapTime", "predTime", "sector", "sectorTime", "elapsedTime",
                                            "currentLap", "dist", "sessionTime"}));
  EXPECT_EQ(json::to_wire(lap.extended_channels_to_json()),
            R"({"lapCfg":{"bestLap":{"nm":"BestLap","ut":"Min","min":0,"max":0,"prec":4,"sr":10},)"
            R"("lapDelta":{"nm":"LapDelta","ut":"s","min":0,"max":0,"prec":2,"sr":10}}})");
}

TEST(GpsConfig, ChannelsFollowTheEnables) {
  GpsConfig gps;
  gps.set_stale(true);
  gps.fromJson(J(R"({"sr": 25, "pos": 1, "speed": 0, "alt": 0, "sats": 0, "qual": 1, "dop": 0})"));
  EXPECT_FALSE(gps.stale());
  const auto metas = gps.get_enabled_channel_metas();
  EXPECT_EQ(names(metas), (std::vector<std::string>{"Latitude", "Longitude", "GPSQual"}));
  for (const auto& [name, meta] : metas) EXPECT_EQ(meta.sampleRate, 25);
  EXPECT_EQ(metas.at("Latitude").min, -180);
  EXPECT_EQ(metas.at("Latitude").precision, 6);

  // A new section has everything enabled. The position enable stands for two channels, so six
  // enables give seven names.
  GpsConfig fresh;
  EXPECT_EQ(names(fresh.get_enabled_channel_metas()),
            (std::vector<std::string>{"Latitude", "Longitude", "Speed", "Altitude", "GPSSats", "GPSQual", "GPSDOP"}));
  fresh.fromJson(J(R"({"units": {"speed": "mph"}})"));
  // Index 2 is Speed, after Latitude and Longitude.
  EXPECT_EQ(fresh.channels()[2].units, "mph");
  EXPECT_EQ(fresh.altitude_units, "m");
  // A rate of 0 empties channels() itself, not just the enabled metas.
  fresh.sampleRate = 0;
  EXPECT_TRUE(fresh.channels().empty());
  EXPECT_TRUE(fresh.get_enabled_channel_metas().empty());
}

TEST(GpsConfig, SectionObjectAloneLosesUnitsWholeFormKeepsThem) {
  GpsConfig gps;
  gps.sampleRate = 50;
  gps.speedEnabled = 0;
  gps.speed_units = "mph";
  // The units are written beside "gpsCfg", not inside it, but fromJson looks for them within the
  // object it is given. Reading the section alone therefore leaves the default "kph".
  const Json written = gps.toJson();

  GpsConfig plain;
  plain.fromJson(written["gpsCfg"]);
  EXPECT_EQ(plain.sampleRate, 50);
  EXPECT_EQ(plain.speedEnabled, 0);
  EXPECT_EQ(plain.speed_units, "kph");

  Json whole = written["gpsCfg"];
  // Moving the units inside gives the form that fromJson reads completely.
  whole["units"] = written["units"];
  GpsConfig full;
  full.fromJson(whole);
  EXPECT_EQ(full.speed_units, "mph");
}

TEST(GpsConfig, ValueThatIsNoWholeNumberFailsAfterEarlierKeys) {
  GpsConfig gps;
  gps.set_stale(true);
  try {
    // "sr" is applied before "pos" fails, and "speed" comes after it, so the rate becomes 20 while
    // speedEnabled stays 1 despite the 0 in the text.
    gps.fromJson(J(R"({"sr": 20, "pos": "on", "speed": 0})"));
    FAIL() << "no error";
  } catch (const ConfigLoadError& e) {
    EXPECT_EQ(e.section(), "gpsCfg");
    EXPECT_EQ(e.key(), "pos");
  }
  EXPECT_EQ(gps.sampleRate, 20);
  EXPECT_EQ(gps.speedEnabled, 1);
  EXPECT_TRUE(gps.stale());

  GpsConfig lenient;
  // Numeric text, booleans and a float without a fraction all pass as whole numbers.
  lenient.fromJson(J(R"({"sr": "5", "pos": true, "dop": 0.0})"));
  EXPECT_EQ(lenient.sampleRate, 5);
  EXPECT_EQ(lenient.positionEnabled, 1);
  EXPECT_EQ(lenient.DOPEnabled, 0);
}

TEST(GpsSample, LockNeedsAFixAndBothCoordinates) {
  struct LockCase {
    int qual;
    double lat, lon;
    bool locked;
  };
  // A coordinate of exactly 0 counts as missing, so a 2D fix at latitude 0 is not locked; negative
  // values are fine.
  const LockCase cases[] = {
      {GpsConfig::GPS_QUALITY_NO_FIX, 45.1, -122.6, false},
      {GpsConfig::GPS_QUALITY_2D, 0, -122.6, false},
      {GpsConfig::GPS_QUALITY_2D, 45.1, 0, false},
      {GpsConfig::GPS_QUALITY_3D, 45.1, -122.6, true},
      {GpsConfig::GPS_QUALITY_3D_DGNSS, -33.9, 151.2, true},
  };
  for (const auto& c : cases) {
    GpsSample s{c.qual, c.lat, c.lon};
    EXPECT_EQ(s.is_locked(), c.locked) << c.qual << " " << c.lat << "," << c.lon;
    // The point is given whether or not the sample is locked.
    EXPECT_EQ(s.geopoint(), GeoPoint(c.lat, c.lon));
  }
}

}  // namespace
}  // namespace velquist
