/*
 * Checks how the driver identification and tyre pressure sections are read from JSON, listed as
 * channels and written back. Each test passes parsed text to from_json and then looks at the
 * fields, at channels() or at the wire text of to_json(). An absent key in the driver section
 * reads as off or empty, while absent TPMS units keep their earlier value. A TPMS read that fails
 * must leave the object as it was, so one object can serve a whole series of bad inputs.
 */
#include "config/config_error.h"
#include "config/driver_tpms_config.h"
#include "util/json.h"

#include <gtest/gtest.h>

using namespace velquist;

namespace {

// Keeps order and duplicates, so comparing the result checks the order of the channels as well as
// their names.
std::vector<std::string> names_of(const std::vector<BaseChannel>& channels) {
  std::vector<std::string> out;
  for (const auto& c : channels) out.push_back(c.name);
  return out;
}

}  // namespace

TEST(DriverIdConfig, EnablesGiveTheChannels) {
  DriverIdConfig d;
  d.from_json(json::parse_lenient(R"({"en": 1})"));
  EXPECT_TRUE(d.driverid_enabled);
  EXPECT_FALSE(d.heartrate_enabled);
  EXPECT_TRUE(d.driver_devices.empty());
  const auto ch = d.channels();
  // Both channels are listed whatever the enables say. The enable shows only in sampleRate, 1 for
  // Driver and 0 for HeartRate, and the enabled metas below leave out the one at 0.
  ASSERT_EQ(names_of(ch), (std::vector<std::string>{"Driver", "HeartRate"}));
  EXPECT_EQ(ch[0].sampleRate, 1);
  EXPECT_EQ(ch[0].units, "");
  EXPECT_EQ(ch[0].max, 10);
  EXPECT_EQ(ch[1].sampleRate, 0);
  EXPECT_EQ(ch[1].units, "bpm");
  EXPECT_EQ(ch[1].max, 200);
  EXPECT_EQ(d.get_enabled_channel_metas().keys(), std::vector<std::string>{"Driver"});
}

TEST(DriverIdConfig, AnEmptyObjectTurnsEverythingOff) {
  DriverIdConfig d;
  d.from_json(json::parse_lenient(R"({"en": 1, "hrEn": 1, "drivers": [{"id": "a1", "nm": "Ana"}, {"id": "b2"}]})"));
  ASSERT_EQ(d.driver_devices.size(), 2u);
  EXPECT_EQ(d.driver_devices[1].name, "");
  // Set beforehand so that a read which cleared the flag would be noticed.
  d.set_stale(true);
  d.from_json(Json::object());
  EXPECT_FALSE(d.driverid_enabled);
  EXPECT_FALSE(d.heartrate_enabled);
  EXPECT_TRUE(d.driver_devices.empty());
  EXPECT_TRUE(d.stale());  // reading leaves the flag to the whole configuration
  EXPECT_EQ(json::to_wire(d.to_json()), R"({"driverIdCfg":{"en":0,"hrEn":0,"drivers":[]}})");

  // A device entry keeps nothing of an earlier one: absent keys give empty text.
  BluetoothDevice dev;
  dev.id = "old";
  dev.name = "Old";
  dev.from_json(json::parse_lenient(R"({"nm": "New"})"));
  EXPECT_EQ(dev.id, "");
  EXPECT_EQ(dev.name, "New");
}

TEST(TpmsConfig, UnitsSelectTheChannelRanges) {
  struct Case {
    const char* json;
    const char* press_units;
    int press_max;
    int press_prec;
    const char* temp_units;
    int temp_max;
  };
  // The rows differ only in the two unit numbers: 0 gives bar up to 4 with two decimals and C up
  // to 100, 1 gives psi up to 50 with none and F up to 200.
  const Case cases[] = {
      {R"({"pressEn": 1, "tempEn": 1, "pressUnits": 0, "tempUnits": 0})", "bar", 4, 2, "C", 100},
      {R"({"pressEn": 1, "tempEn": 1, "pressUnits": 1, "tempUnits": 1})", "psi", 50, 0, "F", 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    TpmsConfig t;
    t.from_json(json::parse_lenient(c.json));
    const auto ch = t.channels();
    // An assertion that stops the test, because the loop below indexes up to ch[7].
    ASSERT_EQ(names_of(ch), (std::vector<std::string>{"TirePressLF", "TirePressRF", "TirePressLR", "TirePressRR",
                                                      "TireITmpLF", "TireITmpRF", "TireITmpLR", "TireITmpRR"}));
    // Pressure channels take positions 0 to 3 and temperature channels 4 to 7 in the same corner
    // order, so i and i + 4 are the same tyre.
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(ch[i].units, c.press_units);
      EXPECT_EQ(ch[i].min, 0);
      EXPECT_EQ(ch[i].max, c.press_max);
      EXPECT_EQ(ch[i].precision, c.press_prec);
      EXPECT_EQ(ch[i].sampleRate, 1);
      EXPECT_EQ(ch[i + 4].units, c.temp_units);
      EXPECT_EQ(ch[i + 4].max, c.temp_max);
      EXPECT_EQ(ch[i + 4].precision, 0);
      EXPECT_EQ(ch[i + 4].sampleRate, 1);
    }
  }
  TpmsConfig pressure_only;
  pressure_only.from_json(json::parse_lenient(R"({"pressEn": 1})"));
  EXPECT_EQ(pressure_only.get_enabled_channel_metas().keys(),
            (std::vector<std::string>{"TirePressLF", "TirePressRF", "TirePressLR", "TirePressRR"}));
}

TEST(TpmsConfig, SensorsAndCorners) {
  TpmsConfig t;
  // Preset to PSI, number 1, so that a read resetting absent units to 0 would show up as bar.
  t.pressure_units = PressureUnits::PSI;
  t.from_json(json::parse_lenient(R"({"tempEn": 1, "sensors": [{"id": "s1"}, {"id": "s2", "cnr": 3, "tag": "RR"}]})"));
  EXPECT_EQ(t.pressure_units, PressureUnits::PSI);  // absent units stay
  EXPECT_FALSE(t.pressure_enabled);
  ASSERT_EQ(t.sensors.size(), 2u);
  // A sensor without "cnr" gets corner 0, the left front.
  EXPECT_EQ(t.sensors[0].corner, TpmsCorner::CORNER_LF);
  EXPECT_EQ(t.sensors[1].corner, TpmsCorner::CORNER_RR);
  EXPECT_EQ(json::to_wire(t.to_json()),
            R"({"tpmsCfg":{"pressEn":0,"tempEn":1,"pressUnits":1,"tempUnits":0,)"
            R"("sensors":[{"id":"s1","cnr":0,"tag":""},{"id":"s2","cnr":3,"tag":"RR"}]}})");

  EXPECT_EQ(to_string(static_cast<TpmsCorner>(2)), "Left Rear");
  EXPECT_EQ(long_name(TpmsCorner::CORNER_LF), "Left Front");
  EXPECT_EQ(long_name(TpmsCorner::CORNER_RF), "Right Front");
  EXPECT_EQ(long_name(TpmsCorner::CORNER_RR), "Right Rear");
  // These names are upper case and serve the lookups below; the units shown on channels are
  // spelled "psi" and "bar".
  EXPECT_EQ(name_of(PressureUnits::PSI), "PSI");
  EXPECT_EQ(name_of(TemperatureUnits::C), "C");
  EXPECT_EQ(pressure_units_from_name("BAR"), PressureUnits::BAR);
  EXPECT_EQ(temperature_units_from_name("F"), TemperatureUnits::F);
  EXPECT_THROW(pressure_units_from_name("kPa"), std::invalid_argument);
  // Corners run from 0 to 3, so 4 is the first number refused.
  EXPECT_THROW(tpms_corner_from_int(4), std::invalid_argument);
}

TEST(TpmsConfig, OutOfRangeNumbersRaiseAndChangeNothing) {
  TpmsConfig t;
  // The starting state is pressure on, temperature off and one sensor. Every text below turns
  // temperature on and leaves out "pressEn", so a partly applied read would show.
  t.from_json(json::parse_lenient(R"({"pressEn": 1, "sensors": [{"id": "s1", "cnr": 2}]})"));
  const std::pair<const char*, const char*> cases[] = {
      {R"({"tempEn": 1, "sensors": [{"id": "s9", "cnr": 1}, {"id": "s8", "cnr": 4}]})", "sensors.1.cnr"},
      {R"({"tempEn": 1, "pressUnits": 2})", "pressUnits"},
      {R"({"tempEn": 1, "tempUnits": -1})", "tempUnits"},
      {R"({"tempEn": 1, "sensors": {"id": "s9"}})", "sensors"},
  };
  // The expected key is a dotted path with indexes from 0: "sensors.1.cnr" is the second sensor,
  // whose corner 4 is out of range although the first entry is valid.
  for (const auto& [text, key] : cases) {
    SCOPED_TRACE(text);
    try {
      t.from_json(json::parse_lenient(text));
      // Records the failure without leaving the test, so the state checks and the remaining texts
      // still run.
      ADD_FAILURE() << "no error";
    } catch (const ConfigLoadError& e) {
      EXPECT_EQ(e.section(), "tpmsCfg");
      EXPECT_EQ(e.key(), key);
    }
    EXPECT_TRUE(t.pressure_enabled);
    EXPECT_FALSE(t.temperature_enabled);
    ASSERT_EQ(t.sensors.size(), 1u);
    EXPECT_EQ(t.sensors[0].id, "s1");
  }
  // A default Json is null, not an empty object, and is refused.
  EXPECT_THROW(t.from_json(Json()), ConfigLoadError);
}
