// Each section read from the logger's reply as a current logger and as an old minimal one send it, and
// written back: the wire text must match the golden file byte for byte, and reading the written form
// again must give the same text.
#include "config/autocontrol_config.h"
#include "config/connectivity_config.h"
#include "config/gps_config.h"
#include "config/lap_config.h"
#include "config/script_config.h"
#include "config/track_config.h"
#include "config/wifi_config.h"
#include "util/json.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace velquist {
namespace {

std::string fixture(const std::string& name) {
  std::string text = json::read_file(std::filesystem::path(VELQUIST_FIXTURES_DIR) / "config" / name);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Reads the inner object into a fresh section and returns the section's JSON as the wire text.
using RoundTrip = std::function<std::string(const Json& inner)>;

template <typename Section, typename Read, typename Write>
RoundTrip section(Read read, Write write) {
  return [read, write](const Json& inner) {
    Section s;
    (s.*read)(inner);
    return json::to_wire((s.*write)());
  };
}

struct Case {
  const char* reply;  // the logger's reply name, also the fixture's stem
  const char* unwrap_written;  // the key under which the written form holds the inner object; "" for none
  RoundTrip round_trip;
};

const Case CASES[] = {
    {"trackCfg", "trackCfg", section<TrackConfig>(&TrackConfig::fromJson, &TrackConfig::toJson)},
    {"trackDb", "trackDb", section<TracksDb>(&TracksDb::fromJson, &TracksDb::toJson)},
    {"lapCfg", "lapCfg", section<LapConfig>(&LapConfig::fromJson, &LapConfig::toJson)},
    {"gpsCfg", "", nullptr},  // below: the written form keeps the units beside the section
    {"connCfg", "connCfg", section<ConnectivityConfig>(&ConnectivityConfig::fromJson, &ConnectivityConfig::toJson)},
    {"wifiCfg", "", section<WifiConfig>(&WifiConfig::from_json, &WifiConfig::to_json)},
    {"sdLogCtrlCfg", "sdLogCtrlCfg",
     section<SDLoggingControlConfig>(&SDLoggingControlConfig::from_json_dict, &SDLoggingControlConfig::to_json_dict)},
    {"camCtrlCfg", "camCtrlCfg",
     section<CameraControlConfig>(&CameraControlConfig::from_json_dict, &CameraControlConfig::to_json_dict)},
    {"scriptCfg", "scriptCfg", section<LuaScript>(&LuaScript::fromJson, &LuaScript::toJson)},
};

std::string gps_round_trip(const Json& inner) {
  GpsConfig g;
  g.fromJson(inner);
  return json::to_wire(g.toJson());
}

// The whole configuration keeps the GPS units inside the section object.
Json gps_inner_of_written(const Json& written) {
  Json inner = written["gpsCfg"];
  inner["units"] = written["units"];
  return inner;
}

TEST(SectionRoundTrip, MatchesGoldenFilesForRichAndMinimalLoggers) {
  for (const auto& c : CASES) {
    for (const char* variant : {"rich", "minimal"}) {
      const std::string stem = std::string(c.reply) + "." + variant;
      SCOPED_TRACE(stem);
      const Json reply = json::parse_lenient(fixture(stem + ".json"));
      ASSERT_TRUE(reply.contains(c.reply));
      const Json& inner = reply[c.reply];
      const std::string expected = fixture(stem + ".expected");
      const bool gps = std::string(c.reply) == "gpsCfg";
      const RoundTrip trip = gps ? RoundTrip(gps_round_trip) : c.round_trip;

      const std::string written = trip(inner);
      EXPECT_EQ(written, expected);

      // Reading what was written gives the same text again.
      const Json parsed = json::parse_lenient(written);
      const Json again = gps ? gps_inner_of_written(parsed)
                             : (*c.unwrap_written ? parsed[c.unwrap_written] : parsed);
      EXPECT_EQ(trip(again), expected);
    }
  }
}

}  // namespace
}  // namespace velquist
