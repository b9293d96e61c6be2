// The whole configuration: the {"lgxCfg": ...} document read and written, loads that fail leaving the
// configuration untouched, the stale flags over all sections and the enabled-channel listing.
#include "channel/channel_names.h"
#include "config/config_read.h"
#include "config/config_sections.h"
#include "config/lgxconfig.h"
#include "config/write_plan.h"
#include "datastore/datastore.h"
#include "util/json.h"

#include "support/log_capture.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace velquist;
using velquist::test::LogCapture;

namespace {

std::string fixture_text(const std::string& name) {
  return json::read_file(std::string(VELQUIST_FIXTURES_DIR) + "/config/" + name);
}

LgxConfig rich() {
  LgxConfig cfg;
  cfg.fromJsonString(fixture_text("lgxcfg_rich.expected.json"));
  return cfg;
}

std::vector<std::string> keys(const ChannelMetaMap& metas) { return metas.keys(); }

}  // namespace

TEST(LgxConfig, EmptyDocumentsChangeNothing) {
  const std::string fresh = LgxConfig().toJsonString();
  for (const char* doc : {"null", "{}", R"({"lgxCfg":{}})", R"({"lgxCfg":null})", R"({"other":{"lapCfg":{}}})"}) {
    SCOPED_TRACE(doc);
    LgxConfig cfg;
    cfg.fromJson(Json::parse(doc));
    EXPECT_FALSE(cfg.loaded);
    EXPECT_EQ(cfg.toJsonString(), fresh);
  }
}

TEST(LgxConfig, ReadsOnlyTheSectionsPresentAndLogsTheVersion) {
  LogCapture log(spdlog::level::info);
  LgxConfig cfg;
  const Json before = cfg.toJson();
  cfg.fromJson(Json::parse(R"({"lgxCfg":{"lapCfg":{"lapCount":{"sr":5}},"imuCfg":{}}})"));
  EXPECT_TRUE(cfg.loaded);
  EXPECT_EQ(cfg.lapConfig.lapCount.sampleRate, 5);
  Json after = cfg.toJson();
  after["lgxCfg"].erase("lapCfg");
  Json expected = before;
  expected["lgxCfg"].erase("lapCfg");
  EXPECT_EQ(after, expected);
  EXPECT_TRUE(log.contains("LgxConfig: Config version 0.0.0 Loaded"));
}

TEST(LgxConfig, CapabilitiesWithoutVersionGetTheLegacyFlags) {
  LgxConfig cfg;
  cfg.fromJson(Json::parse(R"({"lgxCfg":{"capabilities":{"channels":{"analog":4},"flags":["wifi","tpms","gps"]}}})"));
  EXPECT_EQ(cfg.capabilities.flags, Capabilities::LEGACY_FLAGS());
  EXPECT_FALSE(cfg.capabilities.has_wifi());
  EXPECT_FALSE(cfg.capabilities.has_tpms());
  EXPECT_EQ(cfg.capabilities.channels.analog, 4);
}

TEST(LgxConfig, DocumentOfANewConfigurationListsEverySectionSorted) {
  const Json doc = Json::parse(LgxConfig().toJsonString());
  std::vector<std::string> got;
  for (const auto& [k, v] : doc.at("lgxCfg").items()) got.push_back(k);
  const std::vector<std::string> expected = {"analogCfg", "camCtrlCfg", "canCfg",  "canChanCfg",   "capabilities",
                                             "connCfg",   "driverIdCfg", "gpioCfg", "gpsCfg",       "imuCfg",
                                             "lapCfg",    "obd2Cfg",     "pwmCfg",  "scriptCfg",    "sdLogCtrlCfg",
                                             "timerCfg",  "tpmsCfg",     "trackCfg", "trackDb",     "ver",
                                             "wifiCfg"};
  EXPECT_EQ(got, expected);
  // toJson keeps the building order the logger's sections are grouped in.
  const Json built_doc = LgxConfig().toJson();
  std::vector<std::string> built;
  for (const auto& [k, v] : built_doc.at("lgxCfg").items()) built.push_back(k);
  const std::vector<std::string> order = {"ver",        "capabilities", "gpsCfg",      "lapCfg",  "imuCfg",  "analogCfg",
                                          "timerCfg",   "gpioCfg",      "pwmCfg",      "canCfg",  "canChanCfg",
                                          "obd2Cfg",    "driverIdCfg",  "tpmsCfg",     "connCfg", "wifiCfg",
                                          "sdLogCtrlCfg", "camCtrlCfg", "trackCfg",    "scriptCfg", "trackDb"};
  EXPECT_EQ(built, order);
}

TEST(LgxConfig, DocumentRoundTripsThroughAFileWithItsPasswords) {
  const std::string expected = fixture_text("lgxcfg_rich.expected.json");
  LgxConfig first = rich();
  first.gpsConfig.speed_units = "mph";
  first.versionConfig.serial = "0031442";
  ASSERT_EQ(first.toJsonString(), expected);  // the fixture already says mph

  const auto dir = std::filesystem::path(testing::TempDir()) / "lgxconfig_roundtrip";
  const auto path = dir / "logger.vqcfg";
  json::write_file_atomic(path, first.toJsonString(true));
  const std::string text = json::read_file(path);
  // Users rely on configuration files as backups: the credentials stay in them.
  for (const char* secret : {"pitlane99", "velquist1", "apn-secret", "k3y-abc123"}) {
    EXPECT_NE(text.find(secret), std::string::npos) << secret;
  }

  LgxConfig second;
  second.versionConfig.serial = "s/n kept";
  second.fromJsonString(text);
  EXPECT_TRUE(second.loaded);
  EXPECT_EQ(second.toJsonString(false), expected);
  EXPECT_EQ(second.gpsConfig.speed_units, "mph");
  EXPECT_EQ(second.versionConfig.serial, "s/n kept");  // the document carries no serial number
  EXPECT_EQ(second.wifi_config.client_password, "pitlane99");
  std::filesystem::remove_all(dir);
}

TEST(LgxConfig, ABrokenSectionLeavesTheWholeConfigurationAsItWas) {
  LogCapture log(spdlog::level::trace);
  struct Case {
    const char* label;
    std::string doc;
  };
  // Each document changes sections read before the broken one; none of that may stick.
  const Case cases[] = {
      {"CAN without baud",
       R"({"lgxCfg":{"ver":{"major":3},"gpsCfg":{"sr":1,"units":{"speed":"kph"}},"canCfg":{"en":1}}})"},
      {"Bluetooth without btEn",
       R"({"lgxCfg":{"analogCfg":{"0":{"nm":"Changed"}},"connCfg":{"btCfg":{"pass":"0000"}}}})"},
      {"script without data", R"({"lgxCfg":{"lapCfg":{"lapTime":{"sr":50}},"scriptCfg":{"page":0}}})"},
      {"TPMS corner out of range",
       R"({"lgxCfg":{"wifiCfg":{"client":{"password":"leaked?"}},"tpmsCfg":{"sensors":[{"id":"x","cnr":7}]}}})"},
      {"section of the wrong kind", R"({"lgxCfg":{"imuCfg":{"0":{"nm":"Z"}},"trackDb":[1,2]}})"},
      {"capabilities count that is not a number",
       R"({"lgxCfg":{"ver":{"major":2,"minor":12},"capabilities":{"channels":{"analog":"many"}}}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    LgxConfig cfg = rich();
    cfg.loaded = false;
    const auto* channel0 = &cfg.analogConfig.channels[0];
    const std::string before = cfg.toJsonString();
    EXPECT_THROW(cfg.fromJsonString(c.doc), ConfigLoadError);
    EXPECT_EQ(cfg.toJsonString(), before);
    EXPECT_FALSE(cfg.loaded);
    EXPECT_EQ(&cfg.analogConfig.channels[0], channel0);
  }
  // Text that is not JSON fails before anything changes, and its error does not quote the text.
  LgxConfig cfg = rich();
  const std::string before = cfg.toJsonString();
  try {
    cfg.fromJsonString(R"({"lgxCfg":{"wifiCfg":{"client":{"password":"hunter2)");
    ADD_FAILURE() << "no error for text that is not JSON";
  } catch (const ConfigLoadError& e) {
    EXPECT_EQ(std::string(e.what()).find("hunter2"), std::string::npos) << e.what();
  }
  EXPECT_EQ(cfg.toJsonString(), before);
  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.text.find("leaked?"), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find("pitlane99"), std::string::npos) << line.text;
  }
}

// Lists and channel counts far beyond any logger's (a file of 200,000 CAN channels, a capability of a hundred
// thousand analog inputs) are refused before any of their entries is built; the largest that any logger
// could hold reads.
TEST(LgxConfig, CountsBeyondAnyLoggerAreRefusedBeforeTheyAreBuilt) {
  const auto list_of = [](std::size_t n, const Json& entry) { return Json(std::vector<Json>(n, entry)); };
  const std::size_t too_many = cfgread::MAX_LIST_ENTRIES + 1;
  struct Case {
    const char* label;
    Json sections;
    const char* named;  // in the error
  };
  const Case cases[] = {
      {"CAN channels", {{"canChanCfg", {{"en", 1}, {"chans", list_of(too_many, Json::object())}}}}, "canChanCfg"},
      {"OBD-II PIDs", {{"obd2Cfg", {{"en", 1}, {"pids", list_of(too_many, Json::object())}}}}, "obd2Cfg"},
      {"tracks", {{"trackDb", {{"tracks", list_of(too_many, Json::object())}}}}, "trackDb"},
      {"analog inputs", {{"capabilities", {{"channels", {{"analog", 100000}}}}}}, "capabilities"},
      {"CAN channel slots", {{"capabilities", {{"channels", {{"canChan", 2000000000}}}}}}, "capabilities"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    LgxConfig cfg = rich();
    const std::string before = cfg.toJsonString();
    try {
      cfg.fromJson(Json{{"lgxCfg", c.sections}});
      ADD_FAILURE() << "read";
    } catch (const ConfigLoadError& e) {
      EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("than any logger"), std::string::npos) << e.what();
    }
    EXPECT_EQ(cfg.toJsonString(), before);
  }
  LgxConfig cfg = rich();
  cfg.fromJson(Json{{"lgxCfg", {{"canChanCfg", {{"en", 1}, {"chans", list_of(cfgread::MAX_LIST_ENTRIES, Json::object())}}}}}});
  EXPECT_EQ(cfg.can_channels.channels.size(), cfgread::MAX_LIST_ENTRIES);
}

TEST(LgxConfig, ReloadKeepsTheChannelObjectsEditorsHold) {
  LgxConfig cfg = rich();
  const auto* analog = &cfg.analogConfig.channels[1];
  const auto* imu = &cfg.imuConfig.channels[5];
  cfg.fromJson(Json::parse(R"({"lgxCfg":{"analogCfg":{"1":{"nm":"Fuel"}},"imuCfg":{"5":{"sr":50}}}})"));
  EXPECT_EQ(&cfg.analogConfig.channels[1], analog);
  EXPECT_EQ(&cfg.imuConfig.channels[5], imu);
  EXPECT_EQ(analog->name, "Fuel");
  EXPECT_EQ(imu->sampleRate, 50);
}

// A read of the logger takes its configuration alone: the minimal logger's document taken over the rich
// configuration (a file opened, another logger read before) leaves exactly what it leaves in a new one, nothing
// of the sections, channels and keys the minimal logger does not send; the channel objects editors hold stay.
TEST(LgxConfig, AReadLeavesTheLoggersConfigurationAloneWhateverWasThere) {
  const Json doc{{LgxConfig::ROOT_KEY, Json::parse(fixture_text("lgxcfg_minimal.logger.json"))}};
  LgxConfig first;
  ASSERT_TRUE(first.take_read(doc, first.revision()));
  LgxConfig over = rich();
  over.set_stale(true);
  const auto* channel = &over.analogConfig.channels[1];
  ASSERT_TRUE(over.take_read(doc, over.revision()));
  EXPECT_EQ(over.toJsonString(), first.toJsonString());
  EXPECT_EQ(&over.analogConfig.channels[1], channel);
  EXPECT_FALSE(over.stale());
  EXPECT_TRUE(over.loaded);
}

TEST(LgxConfig, StaleCoversEverySection) {
  LgxConfig cfg = rich();
  cfg.set_stale(false);
  EXPECT_FALSE(cfg.stale());
  cfg.analogConfig.channels[3].stale = true;
  EXPECT_TRUE(cfg.stale());
  cfg.analogConfig.channels[3].stale = false;
  // Flags of the tracks inside the track sections are not consulted.
  cfg.trackConfig.track.stale = true;
  EXPECT_FALSE(cfg.stale());

  cfg.set_stale(true);
  EXPECT_TRUE(cfg.connectivityConfig.stale && cfg.gpsConfig.stale() && cfg.lapConfig.stale() &&
              cfg.canConfig.stale() && cfg.obd2Config.stale() && cfg.driver_id_config.stale() &&
              cfg.tpms_config.stale() && cfg.can_channels.stale() && cfg.trackConfig.stale &&
              cfg.scriptConfig.stale && cfg.trackDb.stale && cfg.wifi_config.stale &&
              cfg.sd_logging_control_config.stale && cfg.camera_control_config.stale);
  for (const auto* section : std::initializer_list<const BaseConfig*>{&cfg.imuConfig, &cfg.analogConfig, &cfg.timerConfig,
                                                                      &cfg.gpioConfig, &cfg.pwmConfig}) {
    for (const auto* ch : section->base_channels()) EXPECT_TRUE(ch->stale);
  }
  // Each section alone makes the whole configuration stale.
  using Flag = std::function<void(LgxConfig&)>;
  const Flag flags[] = {
      [](LgxConfig& c) { c.imuConfig.channels[0].stale = true; },   [](LgxConfig& c) { c.gpsConfig.set_stale(true); },
      [](LgxConfig& c) { c.lapConfig.set_stale(true); },            [](LgxConfig& c) { c.timerConfig.channels[2].stale = true; },
      [](LgxConfig& c) { c.gpioConfig.channels[0].stale = true; },  [](LgxConfig& c) { c.pwmConfig.channels[3].stale = true; },
      [](LgxConfig& c) { c.trackConfig.stale = true; },             [](LgxConfig& c) { c.connectivityConfig.stale = true; },
      [](LgxConfig& c) { c.wifi_config.stale = true; },             [](LgxConfig& c) { c.canConfig.set_stale(true); },
      [](LgxConfig& c) { c.can_channels.set_stale(true); },         [](LgxConfig& c) { c.obd2Config.set_stale(true); },
      [](LgxConfig& c) { c.driver_id_config.set_stale(true); },     [](LgxConfig& c) { c.tpms_config.set_stale(true); },
      [](LgxConfig& c) { c.scriptConfig.stale = true; },            [](LgxConfig& c) { c.camera_control_config.stale = true; },
      [](LgxConfig& c) { c.sd_logging_control_config.stale = true; }, [](LgxConfig& c) { c.trackDb.stale = true; },
  };
  for (std::size_t i = 0; i < std::size(flags); ++i) {
    cfg.set_stale(false);
    flags[i](cfg);
    EXPECT_TRUE(cfg.stale()) << "section " << i;
  }
}

// Each of the nineteen sections is in every list of them: the document written and read, the flags, what a
// write's texts call it, what every logger holds, and what a write takes back.
TEST(LgxConfig, EverySectionIsInEachListOfTheSections) {
  const LgxConfig full = rich();
  const Json document = full.toJson().at(LgxConfig::ROOT_KEY);
  const std::set<std::string> every_logger{"connCfg", "lapCfg", "canCfg", "obd2Cfg", "trackCfg"};
  // A logger of firmware that reports its flags truly, with none of them and no inputs, stores or slots.
  VersionConfig recent;
  recent.major = 2;
  recent.minor = 12;
  Capabilities none;
  none.from_json_dict(Json::parse(R"({"channels":{"analog":0},"db":{"tracks":0,"script":0},"flags":[]})"), recent);
  ASSERT_EQ(LgxConfig::section_keys().size(), 19u);
  std::set<std::string> named;
  for (const std::string& key : LgxConfig::section_keys()) {
    SCOPED_TRACE(key);
    const ConfigSection* section = config_section(key);
    ASSERT_TRUE(section);
    ASSERT_TRUE(document.contains(key)) << "written";
    LgxConfig alone;
    alone.fromJson(Json{{LgxConfig::ROOT_KEY, {{"capabilities", document.at("capabilities")}, {key, document.at(key)}}}});
    EXPECT_EQ(section->json(alone), section->json(full)) << "read";
    EXPECT_NE(section->json(LgxConfig()), section->json(full)) << "the fixture tells it from a new one";

    LgxConfig cfg = full;
    cfg.set_stale(false);
    ASSERT_TRUE(cfg.set_section_stale(key, true));
    EXPECT_TRUE(cfg.stale());
    EXPECT_EQ(cfg.held_sections(), std::vector<std::string>{key});
    const LgxConfig judged = cfg;
    cfg.take_written(judged, judged.plan_write(full.capabilities).written);
    EXPECT_FALSE(cfg.stale()) << "taken back after a write";

    const std::string contents = LgxConfig::contents_text({key});
    EXPECT_FALSE(contents.empty());
    EXPECT_TRUE(named.insert(contents).second) << contents << " names two sections";
    EXPECT_TRUE(LgxConfig::logger_holds(full.capabilities, key));
    EXPECT_EQ(LgxConfig::logger_holds(none, key), every_logger.count(key) == 1);
  }
}

TEST(LgxConfig, EnabledChannelsOfANewConfiguration) {
  const ChannelMetaMap metas = LgxConfig().get_channel_metas();
  const std::vector<std::string> expected = {"Latitude", "Longitude", "Speed", "Altitude", "GPSSats", "GPSQual", "GPSDOP",
                                             "Unknown"};
  EXPECT_EQ(keys(metas), expected);
  for (const char* gps : {"Latitude", "Speed", "GPSDOP"}) EXPECT_EQ(metas.at(gps).sampleRate, 10) << gps;
}

TEST(LgxConfig, EnabledChannelsInSectionOrderWithLaterMetadataAtTheEarlierPosition) {
  LgxConfig cfg = rich();
  cfg.analogConfig.channels[1].name = "Speed";  // the GPS section also has a Speed channel
  cfg.tpms_config.temperature_enabled = false;
  cfg.tpms_config.pressure_units = PressureUnits::BAR;
  const ChannelMetaMap metas = cfg.get_channel_metas();
  const std::vector<std::string> expected = {
      // analog, then IMU, GPS (Speed already listed), lap statistics, timer, GPIO, PWM (enabled only)
      "Oil Press", "Speed", "AccelX", "AccelY", "AccelZ", "Yaw", "Pitch", "Roll", "Latitude", "Longitude", "GPSSats",
      "GPSQual", "GPSDOP", "LapCount", "LapTime", "PredTime", "Sector", "SectorTime", "ElapsedTime", "SessionTime",
      "BestLap", "CurrentLap", "Distance", "LapDelta", "RPM", "WheelSpd", "Brake", "Fan", "Shift Light",
      // CAN channels, OBD-II (RPM already listed), driver identification, tyre pressure
      "EngineTemp", "WheelFL", "Coolant", "OilTemp", "Driver", "HeartRate", "TirePressLF", "TirePressRF", "TirePressLR",
      "TirePressRR"};
  EXPECT_EQ(keys(metas), expected);
  // The later section's metadata wins at the earlier position.
  EXPECT_EQ(metas.at("Speed").units, "mph");
  EXPECT_EQ(metas.at("Speed").sampleRate, 25);
  EXPECT_EQ(metas.at("RPM").sampleRate, 10);  // OBD-II RPM replaced the timer's 25 Hz RPM
  EXPECT_EQ(metas.at("TirePressLF").units, "bar");
}

// ---------------------------------------------------------------- channel names and what a write may send

namespace lgxconfig_test {

// A configuration as read from the rich logger, nothing stale.
LgxConfig rich_read() {
  LgxConfig cfg = rich();
  cfg.set_stale(false);
  return cfg;
}

}  // namespace lgxconfig_test

// Two names are one channel to a recording exactly when the session store gives them one column.
TEST(ChannelNames, AlikeExactlyWhenTheSessionStoreGivesThemOneColumn) {
  const std::pair<const char*, const char*> pairs[] = {
      {"Speed", "speed"},       {" RPM", "RPM\t"},      {"Oil\"Temp", "OilTemp"},  {"Id", "ID"},
      {"channel:Id", "Id"},     {"Speed", "Speed 2"},  {"Zo\xc3\xab", "ZO\xc3\x8b"}, {"A B", "AB"},
      {"Unknown", "Unknown"},
  };
  for (const auto& [a, b] : pairs) {
    SCOPED_TRACE(std::string(a) + " / " + b);
    const std::vector<std::string> refusals = DataStore::column_refusals({a, b});
    const bool one_column = refusals[1].find("its column is that of") != std::string::npos;
    EXPECT_EQ(channel_name_key(a) == channel_name_key(b), one_column);
  }
}

TEST(ChannelNames, ANewChannelGetsANameNoOtherHasWithinElevenCharacters) {
  const std::set<std::string> taken = {"unknown", "unknown 2", "speedometer", "speedomet 2"};
  EXPECT_EQ(unused_channel_name("Oil", taken), "Oil");
  EXPECT_EQ(unused_channel_name("Unknown", taken), "Unknown 3");
  EXPECT_EQ(unused_channel_name("UNKNOWN", taken), "UNKNOWN 3") << "letter case makes no name of its own";
  EXPECT_EQ(unused_channel_name("Speedometer", taken), "Speedomet 3");
  EXPECT_EQ(unused_channel_name("Water Temps", {"water temps"}), "Water Tem 2");
  EXPECT_EQ(unused_channel_name("Oil Temp Sensor", {}), "Oil Temp Se");

  // Over the whole configuration: the rich one has an analog "Unknown" already, and new ones go on from it.
  LgxConfig cfg = lgxconfig_test::rich_read();
  EXPECT_EQ(cfg.unused_channel_name("Unknown"), "Unknown 2");
  for (int i = 0; i < 9; ++i) {
    PidConfig pid;
    pid.name = cfg.unused_channel_name(pid.name);
    cfg.obd2Config.pids.push_back(pid);
  }
  EXPECT_EQ(cfg.obd2Config.pids.back().name, "Unknown 10");
  EXPECT_EQ(cfg.unused_channel_name("RPM"), "RPM 2");
}

// Enabled channels the logger records under one name, one of them written now: each name once, with where
// its channels are. The rich logger maps RPM on its first pulse input and as an OBD-II PID.
TEST(ChannelNames, TwinsAmongTheChannelsAWriteSendsAreNamedWithTheirTabs) {
  struct Case {
    const char* label;
    std::function<void(LgxConfig&, Capabilities&)> change;
    std::vector<std::string> twins;
  };
  const auto unknown_pids = [](LgxConfig& c, int n) {
    c.obd2Config.pids.clear();
    for (int i = 0; i < n; ++i) {
      c.obd2Config.pids.emplace_back();
      c.obd2Config.pids.back().sampleRate = 1;
    }
    c.obd2Config.set_stale(true);
  };
  const Case cases[] = {
      {"nothing written", [](LgxConfig&, Capabilities&) {}, {}},
      {"the logger's own twins, neither written", [](LgxConfig& c, Capabilities&) { c.gpsConfig.set_stale(true); }, {}},
      {"RPM on a pulse input written, and as a PID",
       [](LgxConfig& c, Capabilities&) { c.timerConfig.channels[0].stale = true; },
       {R"(The 2 channels named "RPM" (Pulse/RPM Sensors channel 1, OBDII channel 1) are both recorded, the later )"
        R"(as "RPM 2".)"}},
      {"ten new PIDs of the default name",
       [&](LgxConfig& c, Capabilities&) { unknown_pids(c, 10); },
       {R"(The 10 channels named "Unknown" (OBDII channels 1 to 10) are all recorded, the later ones as "Unknown 2" )"
        R"(to "Unknown 10".)"}},
      {"names alike in letter case and blanks, on three tabs",
       [](LgxConfig& c, Capabilities&) {
         c.analogConfig.channels[0].name = "speed";
         c.analogConfig.channels[0].stale = true;
         c.can_channels.channels[1].name = " Speed";
         c.timerConfig.channels[0].name = "EngineRPM";
       },
       {R"(The 3 channels named "speed", "Speed" and " Speed" (Analog Sensors channel 1, GPS, CAN Mapping channel )"
        R"(2) are all recorded, the later ones as "Speed 2" and " Speed 3".)"}},
      {"disabled, switched off or beyond what the logger records",
       [&](LgxConfig& c, Capabilities& holds) {
         c.analogConfig.channels[3].name = "Brake";  // disabled
         c.analogConfig.channels[3].stale = true;
         c.analogConfig.channels[7].name = "Fan";  // past the logger's four analog inputs
         c.analogConfig.channels[7].sampleRate = 10;
         c.analogConfig.channels[7].stale = true;
         holds.channels.analog = 4;
         c.can_channels.enabled = false;  // "WheelFL" twice, the list switched off
         c.can_channels.channels[0].name = "WheelFL";
         c.can_channels.set_stale(true);
         unknown_pids(c, 22);
         c.obd2Config.pids[21].name = "Battery";  // past the 20 PIDs written
         c.obd2Config.pids[20].name = "Battery";
         for (int i = 0; i < 20; ++i) c.obd2Config.pids[static_cast<std::size_t>(i)].name = "P" + std::to_string(i);
       },
       {}},
      {"GPS channels of a logger without GPS",
       [](LgxConfig& c, Capabilities& holds) {
         c.analogConfig.channels[0].name = "Speed";
         c.analogConfig.channels[0].stale = true;
         holds.flags = {"bt", "usb"};
       },
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    LgxConfig cfg = lgxconfig_test::rich_read();
    Capabilities holds = cfg.capabilities;
    c.change(cfg, holds);
    EXPECT_EQ(cfg.channel_name_twins(holds), c.twins);
  }
}

// Inputs the logger lacks are left out, not removed on a tab: the entry says which; lists the user
// shortens say where and by how much.
TEST(WriteLimits, InputsTheLoggerLacksSayWhatStaysOutAndListsSayWhereToRemove) {
  LgxConfig cfg = lgxconfig_test::rich_read();
  cfg.set_stale(true);
  cfg.can_channels.channels.resize(5);
  Capabilities holds = cfg.capabilities;
  holds.channels.analog = 4;
  holds.channels.timer = 2;
  holds.channels.gpio = 1;
  holds.channels.pwm = 0;
  holds.channels.can_channel = 3;
  holds.storage.script = 10;
  const std::vector<WriteOverrun> overruns = cfg.write_limit_overruns(holds);
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& o : overruns) got.emplace_back(o.text, o.left_out);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                     {"Analog Sensors holds 8 channels; this logger takes at most 4.", "Analog inputs 5 to 8"},
                     {"Pulse/RPM Sensors holds 3 channels; this logger takes at most 2.", "Pulse input 3"},
                     {"Digital In/Out holds 3 channels; this logger takes at most 1.", "Digital inputs/outputs 2 and 3"},
                     {"Pulse/Analog Out holds 4 channels; this logger takes at most 0.", "Pulse/analog outputs 1 to 4"},
                     {"CAN Mapping holds 5 channels; this logger takes at most 3. Remove 2 on the CAN Mapping tab.", ""},
                     {"Scripting holds " + std::to_string(cfg.scriptConfig.script.size()) +
                          " bytes of script; this logger stores at most 10. Shorten the script on the Scripting tab.",
                      ""},
                 }));

  // Cut to the logger, as the write sends it: its inputs and outputs only, the rest as it was.
  const Json before = cfg.toJson();
  const WritePlan plan = cfg.plan_write(holds);
  EXPECT_TRUE(plan.refused);
  const LgxConfig& cut = plan.written;
  EXPECT_EQ(cut.analogConfig.channels.size(), 4u);
  EXPECT_EQ(cut.analogConfig.channelCount, 4);
  EXPECT_EQ(cut.capabilities.channels.analog, 4);
  EXPECT_EQ(cut.timerConfig.channels.size(), 2u);
  EXPECT_EQ(cut.gpioConfig.channels.size(), 1u);
  EXPECT_TRUE(cut.pwmConfig.channels.empty());
  EXPECT_EQ(cut.analogConfig.channels[0].name, "Oil Press");
  EXPECT_EQ(cut.can_channels.channels.size(), 5u) << "a list the user shortens is not cut";
  EXPECT_EQ(cut.toJson()["lgxCfg"]["imuCfg"], before["lgxCfg"]["imuCfg"]);
  EXPECT_EQ(cut.capabilities.channels.can_channel, 3) << "the logger's";
  EXPECT_EQ(cfg.toJson(), before) << "the configuration itself is as it was";
  EXPECT_TRUE(cut.write_limit_overruns(holds).size() == 2) << "only the lists are left";
}

namespace lgxconfig_test {

// A write cut to a logger with fewer analog inputs leaves the configuration cut as written, unless what was
// cut changed while the write ran (a file opened with as many inputs): that stays whole.
TEST(WriteLimits, AWriteCutLeavesTheConfigurationCutOnlyWhereNothingChangedMeanwhile) {
  LgxConfig judged = rich_read();
  judged.set_stale(true);
  Capabilities holds = judged.capabilities;
  holds.channels.analog = 4;
  const WritePlan plan = judged.plan_write(holds);
  ASSERT_EQ(plan.written.analogConfig.channels.size(), 4u);
  for (const bool opened_meanwhile : {false, true}) {
    SCOPED_TRACE(opened_meanwhile ? "a file opened meanwhile" : "nothing changed");
    LgxConfig now = judged;
    if (opened_meanwhile) now.analogConfig.channels[6].name = "FileTemp";
    now.take_written(judged, plan.written);
    EXPECT_EQ(now.analogConfig.channels.size(), opened_meanwhile ? 8u : 4u);
    EXPECT_EQ(now.analogConfig.channelCount, opened_meanwhile ? 8 : 4);
  }
}

// A write that stops part way names what the logger took by what each section holds, each once and in the
// order sent; two sections edited on one tab (Wireless, Race Tracks) are told apart, and once an entry is a list
// of its own the entries are parted by semicolons.
TEST(WriteLimits, AWriteThatStopsPartWayNamesWhatEachSectionTheLoggerTookHolds) {
  const auto said = [](const std::vector<std::string>& keys) {
    const std::string text = LgxConfig::unsaved_write_text(keys);
    const std::string before = "Before that, the logger took the settings of ";
    const std::string after = ", but has not saved them: they are lost when it restarts.";
    if (text.rfind(before, 0) != 0 || text.size() < before.size() + after.size() ||
        text.compare(text.size() - after.size(), after.size(), after) != 0) {
      return "not the sentence: " + text;
    }
    return text.substr(before.size(), text.size() - before.size() - after.size());
  };
  EXPECT_EQ(LgxConfig::unsaved_write_text({}), "");
  EXPECT_EQ(said({"gpsCfg", "analogCfg", "analogCfg"}), "GPS and analog inputs");
  EXPECT_EQ(said({"connCfg"}), "Bluetooth, cellular and telemetry");
  EXPECT_EQ(said({"connCfg", "gpsCfg", "lapCfg"}), "Bluetooth, cellular and telemetry; GPS; and lap timing");
  EXPECT_EQ(said({"trackCfg", "trackDb", "wifiCfg"}), "race track detection, the stored race tracks and Wi-Fi");
}

}  // namespace lgxconfig_test
