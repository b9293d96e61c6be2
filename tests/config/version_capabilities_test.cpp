/*
 * Checks how a device's version reply and capability object are read, and how the first decides
 * the meaning of the second. A capability read given a version takes the sent flags from firmware
 * 2.10 on and a fixed legacy list before that, then derives the links from the flags. Without a
 * version the flags are taken as sent and the links stay untouched. Both readers are all or
 * nothing: a faulty value raises a ConfigLoadError naming the key and leaves the object as it was.
 */
#include "config/capabilities.h"
#include "config/config_error.h"
#include "config/version_config.h"
#include "util/json.h"

#include <gtest/gtest.h>

#include <optional>

using namespace velquist;

namespace version_capabilities_test {

// Builds a version directly, without the JSON reader, so that a test can also use values such as
// an empty name or a negative minor number. The default names make it valid for any major number
// above 0 used here.
VersionConfig version(int major, int minor, int bugfix, std::string name = "LGX_R3",
                      std::string fname = "Velquist/Pro R3") {
  VersionConfig v;
  v.name = std::move(name);
  v.friendlyName = std::move(fname);
  v.major = major;
  v.minor = minor;
  v.bugfix = bugfix;
  return v;
}

TEST(VersionConfig, ReadsTheVerReplyAndJudgesIt) {
  VersionConfig v;
  v.fromJson(json::parse_lenient(R"({"name": "LGX_R3", "fname": "Velquist/Pro R3", "major": 2, "minor": 9, "bugfix": 1})"));
  EXPECT_TRUE(v.is_valid());
  EXPECT_TRUE(v.is_compatible_version());
  EXPECT_EQ(v.processor_arch(), "STM32");
  // The reply had no serial, so the text after "s/n# " is empty but the frame around it stays.
  EXPECT_EQ(v.to_string(), "LGX_R3 2.9.1 (s/n# )");
  EXPECT_EQ(v.version_string(), "2.9.1");
  EXPECT_EQ(VersionConfig::get_minimum_version().version_string(), "2.8.0");
}

TEST(VersionConfig, ValidityAndCompatibility) {
  struct Case {
    VersionConfig v;
    bool valid;
    bool compatible;
  };
  // The two verdicts are independent. Validity needs both names and a major number other than 0;
  // compatibility looks at the numbers alone, wanting major 2 and at least 2.8. So 3.0.0 is valid
  // but not compatible, and 2.9.0 without a name is the reverse.
  const Case cases[] = {
      {version(2, 7, 9), true, false},
      {version(2, 8, 0), true, true},
      {version(2, 12, 5), true, true},
      {version(3, 0, 0), true, false},
      {version(1, 9, 0), true, false},
      {version(0, 9, 0), false, false},
      {version(2, 9, 0, "", "Velquist/Pro R3"), false, true},
      {version(2, 9, 0, "LGX_R3", ""), false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v.to_string() + " / " + c.v.friendlyName);
    EXPECT_EQ(c.v.is_valid(), c.valid);
    EXPECT_EQ(c.v.is_compatible_version(), c.compatible);
  }
}

TEST(VersionConfig, ProcessorFamilyOfEveryModel) {
  const std::pair<const char*, const char*> table[] = {
      {"VQ_SUMMIT", "STM32"}, {"LGX_R2", "STM32"}, {"LGX_R3", "STM32"}, {"LGX_R4", "STM32"},
      {"VLK_R1", "STM32"},    {"LGT", "STM32"},    {"LGT_R2", "STM32"}, {"LGT_R3", "STM32"},
      {"LGT_R4", "ESP32"},    {"VLK_NANO", "ESP32"},
  };
  for (const auto& [model, family] : table) {
    // The family comes from the model name alone, so the version numbers passed here do not
    // matter.
    EXPECT_EQ(version(2, 9, 0, model).processor_arch(), family) << model;
  }
  try {
    (void)version(2, 9, 0, "LGX_R9").processor_arch();
    FAIL() << "no error for an unknown model";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Unknown processor type for LGX_R9");
  }
}

TEST(VersionConfig, AbsentKeysKeepFieldsAndABadValueChangesNothing) {
  VersionConfig v = version(2, 9, 1);
  v.serial = "0031442";
  // Only the minor number and git_info are sent: 2.9.1 becomes 2.10.1, with major, bugfix and
  // serial kept.
  v.fromJson(json::parse_lenient(R"({"minor": 10, "git_info": "g1"})"));
  EXPECT_EQ(v.version_string(), "2.10.1");
  EXPECT_EQ(v.serial, "0031442");
  EXPECT_EQ(v.git_info, "g1");

  const VersionConfig before = v;
  try {
    // The name is good and the major number is not. Comparing the whole object afterwards shows
    // that the good name was not stored either.
    v.fromJson(json::parse_lenient(R"({"name": "LGT", "major": "two"})"));
    FAIL() << "no error for a text major version";
  } catch (const ConfigLoadError& e) {
    EXPECT_EQ(e.section(), "ver");
    EXPECT_EQ(e.key(), "major");
  }
  EXPECT_EQ(v, before);
  // JSON that is not an object is an error here, not an empty reply to be ignored.
  EXPECT_THROW(v.fromJson(Json::array({1, 2})), ConfigLoadError);
}

TEST(Capabilities, FlagsAreTrustedFromFirmware2_10On) {
  const Json caps = json::parse_lenient(R"({"flags": ["gps", "telemstream", "wifi"]})");
  struct Case {
    VersionConfig v;
    bool trusted;
  };
  // Components compare as numbers: 2.10.0 is later than 2.9.x.
  const Case cases[] = {
      {version(2, 10, 0), true}, {version(2, 10, 1), true}, {version(3, 0, 0), true},
      {version(2, 9, 5), false}, {version(1, 12, 0), false}, {version(0, 0, 0), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v.version_string());
    Capabilities cap;
    cap.from_json_dict(caps, c.v);
    if (c.trusted) {
      // The sent list is stored unchanged and in its order.
      EXPECT_EQ(cap.flags, (std::vector<std::string>{"gps", "telemstream", "wifi"}));
      EXPECT_TRUE(cap.has_streaming());
      EXPECT_TRUE(cap.has_gps());
      EXPECT_TRUE(cap.has_wifi());
      EXPECT_FALSE(cap.has_bluetooth());
      EXPECT_FALSE(cap.has_cellular());
      // Usb is on in a fresh object. It goes off here because a read with a version sets the links
      // from the flags, and "usb" is not among them.
      EXPECT_FALSE(cap.links.usb);
    } else {
      // The sent flags are replaced, not merged: "wifi" and "telemstream" were sent and still
      // count as absent, while "bt", "cell" and "usb" were not sent and count as present.
      EXPECT_EQ(cap.flags, Capabilities::LEGACY_FLAGS());
      EXPECT_EQ(cap.flags, (std::vector<std::string>{"bt", "cell", "usb", "gps"}));
      EXPECT_FALSE(cap.has_streaming());
      EXPECT_FALSE(cap.has_wifi());
      EXPECT_TRUE(cap.has_bluetooth());
      EXPECT_TRUE(cap.has_cellular());
      EXPECT_TRUE(cap.links.usb);
      EXPECT_FALSE(cap.links.btle);
      EXPECT_FALSE(cap.has_wifi_telemetry());
      EXPECT_TRUE(cap.has_gps());
      EXPECT_FALSE(cap.has_msc() || cap.has_can_term() || cap.has_camera_control() || cap.has_sd_logging() ||
                   cap.has_driverid() || cap.has_tpms());
    }
  }
}

TEST(Capabilities, EveryFlagWordHasItsTest) {
  Capabilities cap;
  // The version is needed for the link words in this list: without one, btle and wifi_tel would
  // stay off.
  cap.from_json_dict(json::parse_lenient(
                         R"({"flags": ["bt", "btle", "cell", "wifi", "usb", "wifi_tel", "gps", "msc", "can_term",
                                       "telemstream", "camctl", "sd", "driverid", "tpms"]})"),
                     version(2, 10, 0));
  EXPECT_TRUE(cap.has_bluetooth() && cap.links.btle && cap.has_cellular() && cap.has_wifi() && cap.links.usb &&
              cap.has_wifi_telemetry());
  EXPECT_TRUE(cap.has_gps() && cap.has_msc() && cap.has_can_term() && cap.has_streaming() &&
              cap.has_camera_control() && cap.has_sd_logging() && cap.has_driverid() && cap.has_tpms());
  EXPECT_TRUE(cap.has_flag("sd"));
  // Flag words are compared with their case.
  EXPECT_FALSE(cap.has_flag("SD"));
}

TEST(Capabilities, AGroupReadReplacesEveryFieldOfIt) {
  Capabilities cap;
  // Only one channel count is sent. The rest of the group drops to 0 instead of keeping defaults
  // such as 6 for imu, so a count that is not sent means the device has none.
  cap.from_json_dict(json::parse_lenient(R"({"channels": {"analog": 4}})"));
  EXPECT_EQ(cap.channels.analog, 4);
  EXPECT_EQ(cap.channels.imu, 0);
  EXPECT_EQ(cap.channels.can, 0);
  EXPECT_FALSE(cap.has_imu() || cap.has_timer() || cap.has_gpio() || cap.has_pwm() || cap.has_can_channel());
  EXPECT_TRUE(cap.has_analog());
  // The groups not sent keep their defaults.
  EXPECT_EQ(cap.sample_rates.sensor, 1000);
  EXPECT_EQ(cap.storage.tracks, 200);

  Capabilities db;
  db.from_json_dict(json::parse_lenient(R"({"db": {"tracks": 40}, "sampleRates": {}})"));
  EXPECT_EQ(db.storage.tracks, 40);
  // The default script size of 100000 is gone, because sending "db" replaced the group as a whole;
  // has_script follows that size.
  EXPECT_EQ(db.storage.script, 0);
  EXPECT_FALSE(db.has_script());
  EXPECT_EQ(db.sample_rates.gps, 50);  // an empty group is ignored

  Capabilities text;
  // Whole numbers may also arrive as text or with a zero fraction: "6" is read as 6 and 2.0 as 2.
  text.from_json_dict(json::parse_lenient(R"({"channels": {"analog": "6", "timer": 2.0}})"));
  EXPECT_EQ(text.channels.analog, 6);
  EXPECT_EQ(text.channels.timer, 2);
}

TEST(Capabilities, DefaultsAndEmptyObjects) {
  Capabilities fresh;
  EXPECT_EQ(fresh.channels.analog, 8);
  EXPECT_EQ(fresh.channels.imu, 6);
  EXPECT_EQ(fresh.channels.gpio, 3);
  EXPECT_EQ(fresh.channels.timer, 3);
  EXPECT_EQ(fresh.channels.pwm, 3);
  EXPECT_EQ(fresh.channels.can, 2);
  EXPECT_EQ(fresh.channels.can_channel, 0);
  EXPECT_EQ(fresh.sample_rates.sensor, 1000);
  EXPECT_EQ(fresh.sample_rates.gps, 50);
  EXPECT_EQ(fresh.storage.tracks, 200);
  EXPECT_EQ(fresh.storage.script, 100000);

  // Without a version the links keep their values, whatever the flags say.
  Capabilities noversion;
  noversion.from_json_dict(json::parse_lenient(R"({"flags": ["telemstream"]})"));
  // has_streaming looks at the flags, which are stored even without a version, unlike the links
  // checked next.
  EXPECT_TRUE(noversion.has_streaming());
  EXPECT_TRUE(noversion.has_bluetooth() && noversion.has_cellular() && noversion.has_wifi() && noversion.links.usb);
  EXPECT_FALSE(noversion.links.btle || noversion.has_wifi_telemetry());

  // An empty object with a new enough version: flags as they were (none), so every link is off.
  Capabilities empty;
  empty.from_json_dict(Json::object(), version(2, 10, 0));
  EXPECT_TRUE(empty.flags.empty());
  EXPECT_FALSE(empty.has_bluetooth() || empty.has_cellular() || empty.has_wifi() || empty.links.usb);

  // ... and flags read earlier survive it.
  Capabilities kept;
  kept.from_json_dict(json::parse_lenient(R"({"flags": ["wifi"]})"), version(2, 10, 0));
  // A newer version with no flags sent: the links are derived again, this time from the stored
  // list, so wifi stays on.
  kept.from_json_dict(Json::object(), version(2, 11, 0));
  EXPECT_EQ(kept.flags, std::vector<std::string>{"wifi"});
  EXPECT_TRUE(kept.has_wifi());
}

TEST(Capabilities, WrittenAndReadBackKeepsFlagsAndLinks) {
  Capabilities a;
  a.from_json_dict(json::parse_lenient(
                       R"({"channels": {"analog": 5, "canChan": 12}, "flags": ["btle", "wifi", "wifi_tel", "tpms"]})"),
                   version(2, 12, 0));
  // Shows both rules for groups at once: the counts not sent in "channels" are written as 0, and
  // the two groups not sent at all are written with their defaults.
  EXPECT_EQ(json::to_wire(a.to_json_dict()),
            R"({"channels":{"analog":5,"imu":0,"gpio":0,"pwm":0,"can":0,"timer":0,"canChan":12},)"
            R"("db":{"tracks":200,"script":100000},"sampleRates":{"sensor":1000,"gps":50},)"
            R"("flags":["btle","wifi","wifi_tel","tpms"]})");
  Capabilities b;
  // The written object has no entry for the links. They come back only through the flags, so the
  // second read needs a version too.
  b.from_json_dict(a.to_json_dict(), version(2, 12, 0));
  EXPECT_EQ(b, a);
  EXPECT_TRUE(b.links.btle && b.has_wifi_telemetry() && !b.has_bluetooth());
}

TEST(Capabilities, AFaultyObjectRaisesAndChangesNothing) {
  struct Case {
    const char* json;
    std::optional<VersionConfig> v;
    const char* key;
  };
  // Several cases pair a good part with a bad one, so storing piece by piece would be noticed:
  // analog 2 is readable but must not stay once sampleRates fails. A wrong element in the flag
  // list is reported as "flags", without a position. In the last case the JSON is fine and the
  // negative minor number is the fault, hence the key "ver".
  const Case cases[] = {
      {R"({"channels": {"analog": "many"}, "flags": ["wifi"]})", std::nullopt, "channels.analog"},
      {R"({"channels": {"analog": 2}, "sampleRates": {"sensor": "fast"}})", std::nullopt, "sampleRates.sensor"},
      {R"({"flags": "wifi"})", std::nullopt, "flags"},
      {R"({"flags": ["wifi", 3]})", std::nullopt, "flags"},
      {R"({"channels": [8, 6]})", std::nullopt, "channels"},
      {R"({"flags": ["wifi"]})", version(2, -1, 0), "ver"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    Capabilities cap;
    const Capabilities before = cap;
    try {
      if (c.v) {
        cap.from_json_dict(json::parse_lenient(c.json), *c.v);
      } else {
        cap.from_json_dict(json::parse_lenient(c.json));
      }
      // Unlike FAIL, this does not return, so the comparison below and the remaining cases still
      // run.
      ADD_FAILURE() << "no error";
    } catch (const ConfigLoadError& e) {
      EXPECT_EQ(e.section(), "capabilities");
      EXPECT_EQ(e.key(), c.key);
    }
    EXPECT_EQ(cap, before);
  }
}

}  // namespace version_capabilities_test
