/*
 * Checks how a logger's status JSON turns into a StatusMessage, using fixture files and a few
 * inline strings. A table of cases reads single codes by section and key, while the larger tests
 * go through the typed section accessors. Parsing yields an empty result for input that is no
 * status message, and missing sections or fields are empty as well, so the tests check for
 * presence before they read values. The tests share no state: each loads its own message.
 */
#include "status/status_message.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <filesystem>

using velquist::Json;
using velquist::StatusMessage;
namespace code = velquist::status_code;

namespace {

// Turns a fixture name into a message, so "all_sections" reads status/all_sections.json below the
// fixtures folder. An unusable fixture throws, which GoogleTest reports as a failure of the
// calling test, instead of an empty result being dereferenced.
StatusMessage load(const std::string& name) {
  auto path = std::filesystem::path(VELQUIST_FIXTURES_DIR) / "status" / (name + ".json");
  auto msg = StatusMessage::parse(velquist::json::read_file(path));
  if (!msg) throw std::runtime_error("fixture is no status message: " + name);
  return *msg;
}

// One row of the table: the fixture to load, where the code sits in it and the number it must
// hold. The pointers refer to string literals, which live as long as the program.
struct CodeCase {
  const char* fixture;
  const char* section;
  const char* key;
  long long expected;
};

class StatusCodes : public ::testing::TestWithParam<CodeCase> {};

TEST_P(StatusCodes, FixtureCarriesItsCode) {
  const auto& c = GetParam();
  auto msg = load(c.fixture);
  // A missing section or key gives an empty result, which equals no number, so an absent code
  // fails here too.
  EXPECT_EQ(msg.code(c.section, c.key), c.expected);
}

// One fixture per state of GPS fix, logging, telemetry and track detection.
INSTANTIATE_TEST_SUITE_P(
    EveryState, StatusCodes,
    ::testing::Values(CodeCase{"gps_qual_0_no_fix", "GPS", "qual", code::GPS_QUAL_NO_FIX},
                      CodeCase{"gps_qual_1_2d", "GPS", "qual", code::GPS_QUAL_2D},
                      CodeCase{"gps_qual_2_3d", "GPS", "qual", code::GPS_QUAL_3D},
                      CodeCase{"gps_qual_3_3d_dgnss", "GPS", "qual", code::GPS_QUAL_3D_DGNSS},
                      CodeCase{"gps_init_0_not_initialized", "GPS", "init", code::INIT_NOT_INITIALIZED},
                      CodeCase{"gps_qual_2_3d", "GPS", "init", code::INIT_INITIALIZED},
                      CodeCase{"gps_init_2_error", "GPS", "init", code::INIT_ERROR},
                      CodeCase{"logging_0_not_logging", "logging", "status", code::LOGGING_NOT_LOGGING},
                      CodeCase{"logging_1_logging", "logging", "status", code::LOGGING_LOGGING},
                      CodeCase{"logging_2_error", "logging", "status", code::LOGGING_ERROR},
                      CodeCase{"logging_3_sd_not_present", "logging", "status", code::LOGGING_SD_NOT_PRESENT},
                      CodeCase{"logging_4_overflow", "logging", "status", code::LOGGING_OVERFLOW},
                      CodeCase{"telemetry_0_idle", "telemetry", "status", code::TELEMETRY_IDLE},
                      CodeCase{"telemetry_1_connected", "telemetry", "status", code::TELEMETRY_CONNECTED},
                      CodeCase{"telemetry_2_terminated", "telemetry", "status", code::TELEMETRY_TERMINATED},
                      CodeCase{"telemetry_3_key_rejected", "telemetry", "status", code::TELEMETRY_KEY_REJECTED},
                      CodeCase{"telemetry_4_no_data_plan", "telemetry", "status", code::TELEMETRY_NO_DATA_PLAN},
                      CodeCase{"telemetry_5_server_failed", "telemetry", "status", code::TELEMETRY_SERVER_FAILED},
                      CodeCase{"telemetry_6_apn_failed", "telemetry", "status", code::TELEMETRY_APN_FAILED},
                      CodeCase{"telemetry_7_network_failed", "telemetry", "status", code::TELEMETRY_NETWORK_FAILED},
                      CodeCase{"track_0_searching", "track", "status", code::TRACK_SEARCHING},
                      CodeCase{"track_1_fixed_start_finish", "track", "status", code::TRACK_FIXED_START_FINISH},
                      CodeCase{"track_2_detected", "track", "status", code::TRACK_DETECTED},
                      CodeCase{"track_3_manually_set", "track", "status", code::TRACK_MANUALLY_SET},
                      // Codes outside the known ranges come through unchanged.
                      CodeCase{"no_cell_odd_codes", "GPS", "qual", 7},
                      CodeCase{"no_cell_odd_codes", "logging", "status", 9},
                      CodeCase{"no_cell_odd_codes", "telemetry", "status", 12},
                      CodeCase{"no_cell_odd_codes", "track", "status", 5}),
    [](const auto& info) {
      // Fixtures are used more than once, and GoogleTest needs unique names made of letters,
      // digits and underscores. Section and key tell the cases apart: gps_qual_2_3d gives
      // gps_qual_2_3d_GPS_qual and gps_qual_2_3d_GPS_init.
      return std::string(info.param.fixture) + "_" + info.param.section + "_" + info.param.key;
    });

TEST(StatusMessage, EverySectionInTheLoggersOrderWithTypedValues) {
  auto msg = load("all_sections");
  // Comparing vectors checks the order as well as the names. The other fixture lists wifi before
  // GPS, so the order comes from the message and is not a fixed one.
  EXPECT_EQ(msg.section_names(),
            (std::vector<std::string>{"system", "GPS", "cell", "bt", "wifi", "imu", "logging", "telemetry", "track"}));

  auto sys = msg.system();
  // ASSERT ends the test here if the section is missing; the lines below dereference it.
  ASSERT_TRUE(sys);
  EXPECT_EQ(sys->version_text(), "2.10.1-17-gd3adb33");  // git_info wins over the numbers
  EXPECT_EQ(sys->serial, "VQ-00042");
  EXPECT_EQ(sys->uptime, 90000000);

  auto gps = msg.gps();
  ASSERT_TRUE(gps);
  EXPECT_EQ(gps->qual, 2);
  // EXPECT_DOUBLE_EQ takes plain doubles, hence the dereference, and allows for rounding in the
  // last digits. Fields compared with EXPECT_EQ need none.
  EXPECT_DOUBLE_EQ(*gps->lat, 47.2531);
  EXPECT_DOUBLE_EQ(*gps->lon, -122.4412);
  EXPECT_EQ(gps->sats, 9);
  EXPECT_DOUBLE_EQ(*gps->DOP, 1.2);

  auto cell = msg.cell();
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->init, code::CELL_REGISTERED);
  EXPECT_EQ(cell->IMEI, "356938035643809");
  EXPECT_EQ(cell->sig_str, 12);
  EXPECT_FALSE(cell->buff);  // optional key the logger left out
  EXPECT_EQ(cell->state, "REGISTERED");

  EXPECT_EQ(msg.bt()->init, code::INIT_INITIALIZED);
  auto wifi = msg.wifi();
  ASSERT_TRUE(wifi);
  // Flags are compared with true or false by value. For a field that can be absent, a bare truth
  // check would only tell whether it is present.
  EXPECT_EQ(wifi->initialized, true);
  EXPECT_EQ(wifi->ap_active, false);
  EXPECT_EQ(wifi->client_active, true);
  EXPECT_EQ(wifi->client_connected, true);
  // In this section init is compared as a flag, whereas in bt it is one of the INIT codes.
  EXPECT_EQ(msg.imu()->init, true);
  EXPECT_EQ(msg.logging()->dur, 5000);
  EXPECT_EQ(msg.telemetry()->dur, 62000);
  auto track = msg.track();
  ASSERT_TRUE(track);
  EXPECT_EQ(track->trackId, 1234);
  EXPECT_EQ(track->inLap, 1);
  EXPECT_EQ(track->armed, 1);
}

TEST(StatusMessage, LoggerWithoutModemHasNoCellSectionAndEmptySectionsCountAsMissing) {
  auto msg = load("no_cell_odd_codes");
  // The list still names imu, although its accessor returns nothing below: names follow what was
  // sent, while the accessor also wants content.
  EXPECT_EQ(msg.section_names(),
            (std::vector<std::string>{"system", "wifi", "GPS", "logging", "telemetry", "track", "imu"}));
  EXPECT_FALSE(msg.has_section("cell"));
  EXPECT_FALSE(msg.cell());
  // Asking for a code in a section that was not sent gives an empty result and does not throw.
  EXPECT_FALSE(msg.code("cell", "init"));
  EXPECT_FALSE(msg.imu());  // sent, but empty
  // Flags sent as 0/1 read the same as booleans.
  auto wifi = msg.wifi();
  ASSERT_TRUE(wifi);
  EXPECT_EQ(wifi->initialized, false);
  EXPECT_EQ(wifi->ap_active, true);
  EXPECT_EQ(wifi->client_connected, false);
  // A numeric serial is kept as its decimal text; without git_info the numbers make the version.
  EXPECT_EQ(msg.system()->serial, "12345");
  EXPECT_EQ(msg.system()->version_text(), "2.10.1");
}

TEST(StatusMessage, RejectsWhatIsNotAStatusMessage) {
  // Four ways to fail: text that does not parse, an object without "status", a "status" that is no
  // object, and a top level that is an array.
  EXPECT_FALSE(StatusMessage::parse("not json"));
  EXPECT_FALSE(StatusMessage::parse(R"({"s":{"t":1}})"));
  EXPECT_FALSE(StatusMessage::parse(R"({"status":3})"));
  EXPECT_FALSE(StatusMessage::parse(R"([1,2])"));
  // An empty status object is still a valid message, just one without sections, so callers can
  // tell it from a rejected one.
  auto empty = StatusMessage::parse(R"({"status":{}})");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->section_names().empty());
  // A key of the wrong kind reads as missing rather than failing.
  auto odd = StatusMessage::parse(R"({"status":{"GPS":{"qual":"x","lat":"y"}}})");
  ASSERT_TRUE(odd);
  // The GPS section itself is present, since it is not empty; only its two unreadable fields are
  // missing.
  EXPECT_FALSE(odd->gps()->qual);
  EXPECT_FALSE(odd->gps()->lat);
}

}  // namespace
