// Each section read from the logger's JSON (as a current logger and as an old one sends it) and written
// back must give the logger's form byte for byte: key order, whole numbers apart from reals, defaults
// filled in for what an old logger leaves out.
#include "config/can_config.h"
#include "config/capabilities.h"
#include "config/driver_tpms_config.h"
#include "config/lgxconfig_channels.h"
#include "config/version_config.h"
#include "util/json.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace velquist;

namespace section_fixture_test {

// Runs a table of JSON fixtures through section readers and compares what they write with the
// expected text. Each row names its files and a function that takes the whole fixture, picks out
// its own section, loads a fresh object and returns the written form. These functions hide the
// differences between the sections, such as method names and the need for capabilities or a
// version. Expected files are also parsed and rewritten before the comparison, so their spacing
// and line breaks do not matter.
Json fixture(const std::string& name) {
  return json::parse_lenient(json::read_file(std::string(VELQUIST_FIXTURES_DIR) + "/config/" + name));
}

// Only the three numbers vary between callers; the capabilities rows use 2.12.5 for the rich
// fixture and 2.9.1 for the old one.
VersionConfig version(int major, int minor, int bugfix) {
  VersionConfig v;
  v.name = "LGX_R3";
  v.friendlyName = "Velquist/Pro R3";
  v.major = major;
  v.minor = minor;
  v.bugfix = bugfix;
  return v;
}

// A logger with two inputs of each indexed kind, so the fixtures stay short.
Capabilities two_of_each() {
  // These counts are handed to the sections read through sized, so changing one means changing the
  // matching fixtures too.
  Capabilities c;
  c.channels.analog = 2;
  c.channels.timer = 2;
  c.channels.gpio = 2;
  c.channels.pwm = 2;
  return c;
}

template <typename Section>
std::function<Json(const Json&)> sized(const std::string& key) {
  // The key is captured by copy because the string built from a literal such as "analogCfg" is
  // gone by the time the table runs the function.
  return [key](const Json& in) {
    Section s;
    s.fromJson(in.at(key), two_of_each());
    EXPECT_FALSE(s.stale());
    return s.toJson();
  };
}

Json read_version(const Json& in) {
  VersionConfig v;
  v.fromJson(in.at("ver"));
  return v.toJson();
}

std::function<Json(const Json&)> read_capabilities(VersionConfig ver) {
  return [ver](const Json& in) {
    Capabilities c;
    c.from_json_dict(in.at("capabilities"), ver);
    // to_json_dict returns the bare object here, so the outer key is put back to match the
    // fixture. The sections that return their result directly already include theirs.
    Json out = Json::object();
    out["capabilities"] = c.to_json_dict();
    return out;
  };
}

Json read_imu(const Json& in) {
  ImuConfig s;
  s.fromJson(in.at("imuCfg"));
  return s.toJson();
}

Json read_can(const Json& in) {
  CanConfig s;
  s.fromJson(in.at("canCfg"));
  return s.toJson();
}

// The temporary lives until the whole expression ends, so it still exists when the chained
// to_json_dict call runs.
Json read_can_channels(const Json& in) { return CANChannels().from_json_dict(in.at("canChanCfg")).to_json_dict(); }

Json read_obd2(const Json& in) {
  Obd2Config s;
  s.fromJson(in.at("obd2Cfg"));
  return s.toJson();
}

Json read_driver_id(const Json& in) {
  DriverIdConfig s;
  s.from_json(in.at("driverIdCfg"));
  return s.to_json();
}

Json read_tpms(const Json& in) {
  TpmsConfig s;
  s.from_json(in.at("tpmsCfg"));
  return s.to_json();
}

struct RoundTrip {
  const char* input;
  const char* expected;  // nullptr: the input itself
  std::function<Json(const Json&)> read;
};

TEST(SectionFixtures, ReadAndWrittenBackGiveTheLoggersForm) {
  // Most rich rows have no expected file: their input is already complete and must come back
  // unchanged. Old rows need one, since the written form gains the defaults.
  const RoundTrip cases[] = {
      {"version_rich.json", "version_rich_expected.json", read_version},
      {"version_old.json", "version_old_expected.json", read_version},
      {"capabilities_rich.json", nullptr, read_capabilities(version(2, 12, 5))},
      {"capabilities_old.json", "capabilities_old_expected.json", read_capabilities(version(2, 9, 1))},
      {"analog_rich.json", nullptr, sized<AnalogConfig>("analogCfg")},
      {"analog_old.json", "analog_old_expected.json", sized<AnalogConfig>("analogCfg")},
      {"imu_rich.json", nullptr, read_imu},
      {"imu_old.json", "imu_old_expected.json", read_imu},
      {"timer_rich.json", nullptr, sized<TimerConfig>("timerCfg")},
      {"timer_old.json", "timer_old_expected.json", sized<TimerConfig>("timerCfg")},
      {"gpio_rich.json", nullptr, sized<GpioConfig>("gpioCfg")},
      {"gpio_old.json", "gpio_old_expected.json", sized<GpioConfig>("gpioCfg")},
      {"pwm_rich.json", nullptr, sized<PwmConfig>("pwmCfg")},
      {"pwm_old.json", "pwm_old_expected.json", sized<PwmConfig>("pwmCfg")},
      {"can_rich.json", nullptr, read_can},
      {"can_old.json", "can_old_expected.json", read_can},
      {"can_chan_rich.json", nullptr, read_can_channels},
      {"can_chan_old.json", "can_chan_old_expected.json", read_can_channels},
      {"obd2_rich.json", nullptr, read_obd2},
      {"obd2_old.json", "obd2_old_expected.json", read_obd2},
      {"driver_id_rich.json", nullptr, read_driver_id},
      {"driver_id_old.json", "driver_id_old_expected.json", read_driver_id},
      {"tpms_rich.json", nullptr, read_tpms},
      {"tpms_old.json", "tpms_old_expected.json", read_tpms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const Json in = fixture(c.input);
    const Json expected = c.expected ? fixture(c.expected) : in;
    // Texts are compared instead of Json values so that a whole number turning into a real, such
    // as 5 into 5.0, shows up as a difference.
    EXPECT_EQ(json::to_wire(c.read(in)), json::to_wire(expected));
  }
}

}  // namespace section_fixture_test
