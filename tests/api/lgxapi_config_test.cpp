// Reading and writing the whole configuration against the fake logger: which sections are asked for,
// the document that results, the commands a write sends (paging included), progress, and failures.
#include "config/lgxconfig.h"
#include "link_fixture.h"
#include "support/test_paths.h"

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

using namespace velquist;
using namespace velquist::test;

namespace {

Json fixture_json(const std::string& name) {
  return json::parse_lenient(json::read_file(std::string(VELQUIST_FIXTURES_DIR) + "/config/" + name));
}

std::string fixture_text(const std::string& name) {
  return json::read_file(std::string(VELQUIST_FIXTURES_DIR) + "/config/" + name);
}

VersionConfig version_of(const Json& served) {
  VersionConfig v;
  v.fromJson(served.at("ver"));
  return v;
}

const std::vector<std::string> kAlwaysRead = {"getCapabilities", "getVer",    "getCapabilities", "getLapCfg",
                                              "getTrackCfg",     "getCanCfg", "getObd2Cfg",      "getConnCfg"};

std::vector<std::string> read_names(std::vector<std::string> optional) {
  std::vector<std::string> names = kAlwaysRead;
  names.insert(names.end(), optional.begin(), optional.end());
  return names;
}

// Credentials of the rich fixture that must never reach a log line.
const char* const kSecrets[] = {"pitlane99", "velquist1", "apn-secret", "k3y-abc123", R"("pass":"1234")"};

// What a configuration job reported, on the GUI thread.
struct ConfigResult {
  bool win = false;
  std::optional<std::string> fail;
  LgxApi::ConfigCallback on_win() {
    return [this](LgxConfig&) { win = true; };
  }
  FailCallback on_fail() {
    return [this](const std::string& e) { fail = e; };
  }
  bool done() const { return win || fail; }
};

class ConfigLink : public LinkFixture {
 protected:
  explicit ConfigLink(const Json& served = fixture_json("lgxcfg_rich.logger.json"))
      : LinkFixture(FakeLogger::with_configuration(served)), served_(served) {
    api->set_on_progress([this](double v) { progress.push_back(v); });
    // The logger was found by a device search, which records its version.
    api->detect_win(version_of(served_));
  }

  ~ConfigLink() override {
    // The progress the client posts lands in this fixture's members: the client and its posts go first,
    // also after a test that stopped half-way.
    api.reset();
    QCoreApplication::sendPostedEvents();
  }

  bool wait_config(const ConfigResult& r, const std::string& what) {
    return wait_until([&] { return r.done(); }, 10s, what);
  }

  // A configuration as read from the rich logger, nothing stale.
  static LgxConfig rich_config() {
    LgxConfig cfg;
    cfg.fromJsonString(fixture_text("lgxcfg_rich.expected.json"));
    cfg.set_stale(false);
    return cfg;
  }

  void expect_no_secret_logged() {
    for (const auto& line : log.lines()) {
      for (const char* secret : kSecrets) EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
    }
  }

  Json served_;
  std::vector<double> progress;
  LgxConfig cfg;  // outlives every job of the test
};

// n characters, each two bytes in UTF-8, so paging by bytes would cut in the wrong place.
std::string two_byte_text(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += (i % 10 == 9) ? "\xc3\xa4" : "a";
  return s;
}

std::size_t characters(const std::string& s) {
  return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

// ---------------------------------------------------------------- reading

struct ReadCase {
  const char* label;
  std::function<Json()> served;
  std::vector<std::string> names;
  const char* expected_document;  // nullptr: not compared
};

// A logger without any optional section: no channels, no storage, no optional flags.
Json bare_logger() {
  Json bare = fixture_json("lgxcfg_rich.logger.json");
  bare["capabilities"] = Json::parse(
      R"({"channels":{"analog":0,"imu":0,"gpio":0,"pwm":0,"can":2,"timer":0,"canChan":0},"db":{"tracks":0,"script":0},"sampleRates":{"sensor":1000,"gps":0},"flags":["usb","bt"]})");
  return bare;
}

const ReadCase kReadCases[] = {
    {"rich", [] { return fixture_json("lgxcfg_rich.logger.json"); },
     read_names({"getTrackDb", "getGpsCfg", "getImuCfg", "getCanChanCfg", "getScriptCfg", "getAnalogCfg", "getTimerCfg",
                 "getGpioCfg", "getPwmCfg", "getWifiCfg", "getDriverIdCfg", "getTpmsCfg", "getSdLogCtrlCfg",
                 "getCamCtrlCfg"}),
     "lgxcfg_rich.expected.json"},
    // Firmware 2.8.3 reports no flags: the legacy ones (Bluetooth, cellular, USB, GPS) apply.
    {"old_minimal", [] { return fixture_json("lgxcfg_minimal.logger.json"); },
     read_names({"getTrackDb", "getGpsCfg", "getImuCfg", "getScriptCfg", "getAnalogCfg", "getTimerCfg", "getGpioCfg",
                 "getPwmCfg"}),
     "lgxcfg_minimal.expected.json"},
    {"nothing_optional", bare_logger, kAlwaysRead, nullptr},
};

class ConfigRead : public ConfigLink, public ::testing::WithParamInterface<ReadCase> {
 protected:
  ConfigRead() : ConfigLink(GetParam().served()) {}
};

TEST_P(ConfigRead, AsksForTheSectionsTheCapabilitiesAllowAndLoadsTheDocument) {
  const ReadCase& c = GetParam();
  ConfigResult r;
  LgxConfig* seen = nullptr;
  api->getLgxCfg(
      cfg,
      [&](LgxConfig& got) {
        seen = &got;
        r.win = true;
      },
      r.on_fail());
  ASSERT_TRUE(wait_config(r, c.label));
  ASSERT_TRUE(r.win) << *r.fail;
  EXPECT_EQ(seen, &cfg);
  EXPECT_TRUE(cfg.loaded);

  EXPECT_EQ(fake.logger().received_names(), c.names);
  for (const auto& line : fake.logger().received_lines()) {
    EXPECT_NE(line.find(":null}\r"), std::string::npos) << "sections are asked for whole: " << line;
  }
  if (c.expected_document) {
    EXPECT_EQ(cfg.toJsonString(), fixture_text(c.expected_document));
  }

  // 0 to 100 for the capabilities, then again over the sections.
  const std::size_t sections = c.names.size() - 1;
  ASSERT_EQ(progress.size(), 2 + sections + 1);
  EXPECT_EQ(progress[0], 0);
  EXPECT_EQ(progress[1], 100);
  EXPECT_EQ(progress[2], 0);
  EXPECT_DOUBLE_EQ(progress[3], 100.0 / static_cast<double>(sections));
  EXPECT_EQ(progress.back(), 100);
  expect_no_secret_logged();
}

INSTANTIATE_TEST_SUITE_P(Loggers, ConfigRead, ::testing::ValuesIn(kReadCases),
                         [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.label); });

using ConfigReadFailure = ConfigLink;

TEST_F(ConfigReadFailure, AMissingSectionFailsTheReadAndLeavesTheConfigurationUnchanged) {
  fake.logger().forget("getGpsCfg");
  const std::string before = cfg.toJsonString();
  ConfigResult r;
  api->getLgxCfg(cfg, r.on_win(), r.on_fail());
  ASSERT_TRUE(wait_until([&] { return fake.logger().count("getGpsCfg") == 1; }, 10s, "the GPS section asked for"));
  ASSERT_TRUE(run_out_unanswered("getGpsCfg", 4));
  ASSERT_TRUE(wait_config(r, "read fails"));
  EXPECT_FALSE(r.win);
  EXPECT_EQ(r.fail, "Timeout waiting for gpsCfg");
  EXPECT_EQ(cfg.toJsonString(), before);
  EXPECT_FALSE(cfg.loaded);
}

TEST_F(ConfigReadFailure, ASectionThatFailsToLoadReachesTheFailCallback) {
  // The logger's CAN section lacks "baud"; the GPS section read before it must not stick either.
  fake.logger().reply("getCanCfg", Json::parse(R"({"canCfg":{"en":1}})"));
  cfg.gpsConfig.speed_units = "kph";
  const std::string before = cfg.toJsonString();
  ConfigResult r;
  api->getLgxCfg(cfg, r.on_win(), r.on_fail());
  ASSERT_TRUE(wait_config(r, "load fails"));
  EXPECT_FALSE(r.win);
  ASSERT_TRUE(r.fail);
  EXPECT_NE(r.fail->find("canCfg"), std::string::npos) << *r.fail;
  EXPECT_NE(r.fail->find("baud"), std::string::npos) << *r.fail;
  EXPECT_EQ(cfg.toJsonString(), before);
  EXPECT_FALSE(cfg.loaded);
}

TEST_F(ConfigReadFailure, BadCapabilitiesReachTheFailCallback) {
  fake.logger().reply("getCapabilities", Json::parse(R"({"capabilities":{"channels":{"analog":"eight"}}})"));
  ConfigResult r;
  api->getLgxCfg(cfg, r.on_win(), r.on_fail());
  ASSERT_TRUE(wait_config(r, "capabilities refused"));
  ASSERT_TRUE(r.fail);
  EXPECT_NE(r.fail->find("capabilities"), std::string::npos) << *r.fail;
  EXPECT_EQ(fake.logger().received_names(), std::vector<std::string>{"getCapabilities"});
}

// A configuration opened, marked stale or edited while the read ran is kept: the read's result is dropped, and
// the caller hears so; one unchanged meanwhile takes the read, and so does every read of several under way.
TEST_F(ConfigReadFailure, AConfigurationChangedWhileTheReadRanIsKept) {
  const std::string kept = "The configuration changed while it was read, so it was kept: nothing of the logger's was taken.";
  struct Case {
    const char* label;
    std::function<void(LgxConfig&)> meanwhile;
    bool taken;
  };
  const Case cases[] = {
      {"nothing changed", [](LgxConfig&) {}, true},
      {"a document opened", [](LgxConfig& c) { c.fromJsonString(fixture_text("lgxcfg_minimal.expected.json")); },
       false},
      {"a section marked stale", [](LgxConfig& c) { c.set_section_stale("gpsCfg", true); }, false},
      {"an edit noted", [](LgxConfig& c) { c.note_change(); }, false},
      {"everything marked stale", [](LgxConfig& c) { c.set_stale(true); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    LgxConfig target;
    target.fromJsonString(fixture_text("lgxcfg_minimal.expected.json"));
    target.analogConfig.channels[0].name = "Mine";
    ConfigResult r;
    api->getLgxCfg(target, r.on_win(), r.on_fail());
    // The read's end reaches the GUI thread only once this test lets it run: the change comes first.
    c.meanwhile(target);
    const std::string mine = target.toJsonString();
    const bool stale = target.stale();
    ASSERT_TRUE(wait_config(r, c.label));
    if (c.taken) {
      EXPECT_TRUE(r.win) << *r.fail;
      EXPECT_EQ(target.toJsonString(), fixture_text("lgxcfg_rich.expected.json"));
      EXPECT_FALSE(target.stale());
      continue;
    }
    EXPECT_EQ(r.fail, kept);
    EXPECT_FALSE(r.win);
    EXPECT_EQ(target.toJsonString(), mine) << "nothing of the read taken";
    EXPECT_EQ(target.stale(), stale);
  }

  // Two reads under way at once, nothing changed here: each takes its result.
  LgxConfig target;
  ConfigResult first;
  ConfigResult second;
  api->getLgxCfg(target, first.on_win(), first.on_fail());
  api->getLgxCfg(target, second.on_win(), second.on_fail());
  ASSERT_TRUE(wait_config(first, "first read"));
  ASSERT_TRUE(wait_config(second, "second read"));
  EXPECT_TRUE(first.win && second.win);
}

// ---------------------------------------------------------------- writing

// As in the application, the configuration was read on this link first: the logger's capabilities are
// known, and a write sends its commands and nothing else.
class ConfigWrite : public ConfigLink {
 protected:
  void SetUp() override {
    ConfigResult read;
    api->getLgxCfg(cfg, read.on_win(), read.on_fail());
    ASSERT_TRUE(wait_config(read, "read"));
    ASSERT_TRUE(read.win) << *read.fail;
    ASSERT_TRUE(api->logger_capabilities());
    fake.logger().clear_received();
    progress.clear();
  }

  // The logger now says it holds its capabilities as `change` leaves them, and the link forgets those it read
  // (a logger plugged in again): the next write asks for them.
  void serve_capabilities(const std::function<void(Json& caps)>& change) {
    Json caps = served_.at("capabilities");
    change(caps);
    fake.logger().reply("getCapabilities", obj("capabilities", caps));
    api->detect_win(version_of(served_));
    ASSERT_FALSE(api->logger_capabilities());
  }

  // The names the logger received from `from` on, once a version request sent now has reached it: what a
  // write sent (or not) before it.
  std::vector<std::string> received_before_a_marker(std::size_t from) {
    api->sendGetVersion();
    EXPECT_TRUE(wait_until([&] { return fake.logger().count("getVer") > 0 && fake.logger().received_names().back() == "getVer"; },
                           10s, "the version asked"));
    const auto names = fake.logger().received_names();
    return std::vector<std::string>(names.begin() + static_cast<std::ptrdiff_t>(from), names.end() - 1);
  }

  // Writes `out` agreeing to every offer: the offers put, once the write succeeded (none when it did not).
  std::optional<std::vector<WriteCutOffer>> write_agreeing(LgxConfig& out) {
    std::vector<WriteCutOffer> offers;
    const auto offer = [&](const WriteCutOffer& o, std::function<void(bool)> answer) {
      offers.push_back(o);
      answer(true);
    };
    JobResult r;
    api->writeLgxCfg(out, r.on_win(), r.on_fail(), offer);
    if (!wait_job(r, "write") || !r.win) {
      ADD_FAILURE() << "the write failed: " << r.fail.value_or("no answer");
      return std::nullopt;
    }
    return offers;
  }
};

TEST_F(ConfigWrite, StaleGpsImuChannelAndLongScriptSendExactlyTheirCommands) {
  LgxConfig out = rich_config();
  out.gpsConfig.set_stale(true);
  out.imuConfig.channels[2].stale = true;
  out.scriptConfig.script = two_byte_text(300);
  out.scriptConfig.stale = true;

  JobResult r;
  api->writeLgxCfg(out, r.on_win(), r.on_fail());
  ASSERT_TRUE(wait_job(r, "write"));
  ASSERT_TRUE(r.win) << *r.fail;

  const Json gps = fixture_json("gpsCfg.rich.expected");
  const Json imu2 = fixture_json("imu_rich.json").at("imuCfg").at("2");
  const std::string text = out.scriptConfig.script;
  const std::size_t cut = [&] {  // byte offset of the 257th character
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && chars++ == 256) return i;
    }
    return text.size();
  }();
  const std::vector<Json> expected = {
      obj("setGpsCfg", gps),
      obj("setImuCfg", obj("2", imu2)),
      Json::parse(R"({"setScriptCfg":{"data":"","page":0,"mode":1}})"),
      Json::parse(R"({"setScriptCfg":{"data":"","page":1,"mode":2}})"),
      Json::parse(R"({"flashCfg":null})"),
  };
  auto got = fake.logger().received_commands();
  ASSERT_EQ(got.size(), expected.size());
  Json page0 = expected[2], page1 = expected[3];
  page0["setScriptCfg"]["data"] = text.substr(0, cut);
  page1["setScriptCfg"]["data"] = text.substr(cut);
  EXPECT_EQ(got[0], expected[0]);
  EXPECT_EQ(got[1], expected[1]);
  EXPECT_EQ(got[2], page0);
  EXPECT_EQ(got[3], page1);
  EXPECT_EQ(got[4], expected[4]);
  EXPECT_EQ(characters(got[2]["setScriptCfg"]["data"].get<std::string>()), 256u);
  EXPECT_EQ(characters(got[3]["setScriptCfg"]["data"].get<std::string>()), 44u);
  // The wire keeps the payload's key order.
  EXPECT_EQ(fake.logger().received_lines()[0], "{\"setGpsCfg\":" + json::to_wire(gps) + "}\r");

  EXPECT_EQ(progress, (std::vector<double>{0, 20, 40, 60, 80, 100}));
  EXPECT_EQ(*r.win, Json::parse(R"({"setLgxCfg":{"setGpsCfg":1,"setImuCfg":1,"setScriptCfg":1,"flashCfg":1}})"));
}

TEST_F(ConfigWrite, EverythingStaleSendsEverySectionInOrderWithPaging) {
  int lap_replies = 0;
  fake.logger().reply_with("setLapCfg", [&lap_replies](const Json&) {
    return std::vector<FakeOutput>{FakeLogger::line(obj("setLapCfg", ++lap_replies))};
  });
  LgxConfig out = rich_config();
  out.set_stale(true);

  JobResult r;
  api->writeLgxCfg(out, r.on_win(), r.on_fail());
  ASSERT_TRUE(wait_job(r, "write everything"));
  ASSERT_TRUE(r.win) << *r.fail;

  std::vector<std::string> expected_names = {"setConnCfg", "setGpsCfg", "setLapCfg", "setLapCfg"};
  auto repeat = [&](const char* name, int n) { expected_names.insert(expected_names.end(), static_cast<std::size_t>(n), name); };
  repeat("setImuCfg", 6);
  repeat("setAnalogCfg", 8);
  repeat("setTimerCfg", 3);
  repeat("setGpioCfg", 3);
  repeat("setPwmCfg", 4);
  repeat("setCanCfg", 1);
  repeat("setObd2Cfg", 3);
  repeat("setDriverIdCfg", 1);
  repeat("setTpmsCfg", 1);
  repeat("setCanChanCfg", 2);
  repeat("setTrackCfg", 1);
  repeat("setScriptCfg", 1);
  repeat("addTrackDb", 2);
  for (const char* n : {"setWifiCfg", "setSdLogCtrlCfg", "setCamCtrlCfg", "flashCfg"}) expected_names.push_back(n);
  const auto names = fake.logger().received_names();
  EXPECT_EQ(names, expected_names);

  const auto cmds = fake.logger().received_commands();
  ASSERT_EQ(cmds.size(), expected_names.size());
  auto find = [&](const std::string& name, int nth = 0) -> Json {
    for (const auto& c : cmds) {
      if (c.begin().key() == name && nth-- == 0) return c.begin().value();
    }
    return Json();
  };
  const Json conn = fixture_json("connCfg.rich.expected");
  EXPECT_EQ(find("setConnCfg"), conn);
  // Lap statistics: the nine base channels, then best lap and lap delta; the result keeps the second reply.
  const Json lap_base = find("setLapCfg", 0);
  const Json lap_extended = find("setLapCfg", 1);
  std::vector<std::string> lap_keys;
  for (const auto& [k, v] : lap_base.at("lapCfg").items()) lap_keys.push_back(k);
  EXPECT_EQ(lap_keys, (std::vector<std::string>{"lapCount", "lapTime", "predTime", "sector", "sectorTime", "elapsedTime",
                                                "currentLap", "dist", "sessionTime"}));
  lap_keys.clear();
  for (const auto& [k, v] : lap_extended.at("lapCfg").items()) lap_keys.push_back(k);
  EXPECT_EQ(lap_keys, (std::vector<std::string>{"bestLap", "lapDelta"}));
  EXPECT_EQ(r.win->at("setLgxCfg").at("setLapCfg"), 2);
  // Channel sections: each channel under its index, not wrapped in the section name.
  EXPECT_EQ(find("setAnalogCfg", 1), obj("1", fixture_json("analog_rich.json").at("analogCfg").at("1")));
  EXPECT_EQ(find("setPwmCfg", 3).begin().key(), "3");
  // OBD-II and CAN channels: one entry per command, "last" only on the final one.
  const Json pids = fixture_json("obd2_rich.json").at("obd2Cfg").at("pids");
  for (int i = 0; i < 3; ++i) {
    Json expected = Json::parse(R"({"en":1})");
    expected["index"] = i;
    expected["pids"] = Json::array({pids[static_cast<std::size_t>(i)]});
    if (i == 2) expected["last"] = true;
    EXPECT_EQ(find("setObd2Cfg", i), expected) << i;
  }
  EXPECT_FALSE(find("setCanChanCfg", 0).contains("last"));
  EXPECT_EQ(find("setCanChanCfg", 1).at("chans"),
            Json::array({fixture_json("can_chan_rich.json").at("canChanCfg").at("chans")[1]}));
  EXPECT_EQ(find("setCanChanCfg", 1).at("last"), true);
  // Driver identification, tyre pressure and Wi-Fi go unwrapped; the others keep their section key.
  EXPECT_EQ(find("setDriverIdCfg"), fixture_json("driver_id_rich.json").at("driverIdCfg"));
  EXPECT_EQ(find("setTpmsCfg"), fixture_json("tpms_rich.json").at("tpmsCfg"));
  EXPECT_EQ(find("setWifiCfg"), fixture_json("wifiCfg.rich.expected"));
  EXPECT_EQ(find("setCanCfg"), fixture_json("can_rich.json"));
  EXPECT_EQ(find("setTrackCfg"), fixture_json("trackCfg.rich.expected"));
  EXPECT_EQ(find("setSdLogCtrlCfg"), fixture_json("sdLogCtrlCfg.rich.expected"));
  EXPECT_EQ(find("setCamCtrlCfg"), fixture_json("camCtrlCfg.rich.expected"));
  // Track database: mode 1 for every track but the last.
  const Json tracks = fixture_json("trackDb.rich.expected").at("trackDb").at("tracks");
  EXPECT_EQ(find("addTrackDb", 0), Json::parse(R"({"index":0,"mode":1,"track":)" + tracks[0].dump() + "}"));
  EXPECT_EQ(find("addTrackDb", 1), Json::parse(R"({"index":1,"mode":2,"track":)" + tracks[1].dump() + "}"));
  // The whole script fits one page.
  Json one_page = Json::parse(R"({"data":"","page":0,"mode":2})");
  one_page["data"] = out.scriptConfig.script;
  EXPECT_EQ(find("setScriptCfg"), one_page);

  ASSERT_EQ(progress.size(), expected_names.size() + 1);
  EXPECT_EQ(progress.back(), 100);
  expect_no_secret_logged();
}

TEST_F(ConfigWrite, NothingStaleWritesOnlyTheFlashCommit) {
  JobResult r;
  LgxConfig out = rich_config();
  api->writeLgxCfg(out, r.on_win(), r.on_fail());
  ASSERT_TRUE(wait_job(r, "empty write"));
  EXPECT_EQ(fake.logger().received_lines(), std::vector<std::string>{"{\"flashCfg\":null}\r"});
  EXPECT_EQ(*r.win, Json::parse(R"({"setLgxCfg":{"flashCfg":1}})"));
}

// The application goes (its client and its configuration with it) while a write's outcome waits for the GUI
// thread: the outcome touches neither.
TEST_F(ConfigWrite, AWriteThatEndsAfterItsClientWentTouchesNothingOfIt) {
  auto out = std::make_unique<LgxConfig>(rich_config());
  out->gpsConfig.set_stale(true);
  JobResult r;
  ASSERT_TRUE(api->writeLgxCfg(*out, r.on_win(), r.on_fail()));
  // A job queued behind the write reaches the logger only once the write's outcome is posted; the GUI thread
  // runs nothing meanwhile, so the outcome still waits.
  api->get_status([](const Json&) {}, [](const std::string&) {});
  ASSERT_TRUE(wait_holding_events([&] { return fake.logger().count("getStatus") > 0; }, 10s,
                                  "the status asked behind the write"));
  ASSERT_EQ(fake.logger().count("getStatus"), 1);
  ASSERT_EQ(fake.logger().count("flashCfg"), 1);
  api.reset();
  out.reset();
  QCoreApplication::processEvents();
  EXPECT_FALSE(r.done());
}

TEST_F(ConfigWrite, PagingOfEmptyListsAndScriptBoundaries) {
  struct Case {
    const char* label;
    std::function<void(LgxConfig&)> make_stale;
    std::vector<const char*> wire;  // before the flash commit
  };
  const std::string full = std::string(256, 'x');
  const Case cases[] = {
      {"no OBD-II PIDs",
       [](LgxConfig& c) {
         c.obd2Config.pids.clear();
         c.obd2Config.set_stale(true);
       },
       {R"({"setObd2Cfg":{"en":1,"index":0,"pids":[],"last":true}})"}},
      {"enabled CAN channels without channels",
       [](LgxConfig& c) {
         c.can_channels.channels.clear();
         c.can_channels.set_stale(true);
       },
       {R"({"setCanChanCfg":{"en":1,"index":0,"chans":[],"last":true}})"}},
      {"empty track database",
       [](LgxConfig& c) {
         c.trackDb.tracks.clear();
         c.trackDb.stale = true;
       },
       {R"({"addTrackDb":{"index":0,"mode":2,"track":[]}})"}},
      {"empty script",
       [](LgxConfig& c) {
         c.scriptConfig.script.clear();
         c.scriptConfig.stale = true;
       },
       {R"({"setScriptCfg":{"data":"","page":0,"mode":2}})"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fake.logger().clear_received();
    LgxConfig out = rich_config();
    c.make_stale(out);
    JobResult r;
    api->writeLgxCfg(out, r.on_win(), r.on_fail());
    ASSERT_TRUE(wait_job(r, c.label));
    std::vector<std::string> expected;
    for (const char* w : c.wire) expected.push_back(std::string(w) + "\r");
    expected.push_back("{\"flashCfg\":null}\r");
    EXPECT_EQ(fake.logger().received_lines(), expected);
  }

  // Script lengths at the page boundary: (characters, mode) per page.
  struct ScriptCase {
    std::size_t length;
    std::vector<std::pair<std::size_t, int>> pages;
  };
  const ScriptCase scripts[] = {
      {255, {{255, 2}}},
      {256, {{256, 2}, {0, 2}}},
      {300, {{256, 1}, {44, 2}}},
      {512, {{256, 1}, {256, 2}, {0, 2}}},
      {513, {{256, 1}, {256, 1}, {1, 2}}},
  };
  for (const auto& s : scripts) {
    SCOPED_TRACE(s.length);
    fake.logger().clear_received();
    LgxConfig out = rich_config();
    out.scriptConfig.script = two_byte_text(s.length);
    out.scriptConfig.stale = true;
    JobResult r;
    api->writeLgxCfg(out, r.on_win(), r.on_fail());
    ASSERT_TRUE(wait_job(r, "script write"));
    auto cmds = fake.logger().received_commands();
    ASSERT_EQ(cmds.size(), s.pages.size() + 1);
    std::string joined;
    for (std::size_t p = 0; p < s.pages.size(); ++p) {
      const Json& page = cmds[p].at("setScriptCfg");
      EXPECT_EQ(page.at("page"), p);
      EXPECT_EQ(characters(page.at("data").get<std::string>()), s.pages[p].first) << "page " << p;
      EXPECT_EQ(page.at("mode"), s.pages[p].second) << "page " << p;
      joined += page.at("data").get<std::string>();
    }
    EXPECT_EQ(joined, out.scriptConfig.script);
  }
}

// A stale section holding more than the logger takes is refused whole before anything of the write is
// sent, each named with its limit and what to do; a section within its limit, or whose channels beyond it
// are not stale, is written, and so are channels a recording keeps one of, with a warning in the log (no
// one was offered to ask). The limits are the logger's own, asked
// for first when not known: a configuration carries those of the logger it was read from (a file, those
// of a bigger one). The rich logger has 8 analog, 3 pulse, 3 digital and 4 output channels, 100 CAN
// channel slots, 240 tracks and 10240 bytes of script.
TEST_F(ConfigWrite, WritesBeyondTheLoggersLimitsAreRefusedBeforeAnythingIsSent) {
  struct Case {
    const char* label;
    std::function<void(Json& caps)> logger;  // what the logger says it holds
    std::function<void(LgxConfig&)> change;
    std::string refusal;  // empty: written
    std::string warning = {};  // what the log says of the configuration written
  };
  const auto mappings = [](LgxConfig& c, std::size_t n) {
    c.can_channels.channels.resize(n);
    for (std::size_t i = 0; i < n; ++i) c.can_channels.channels[i].name = "C" + std::to_string(i);
    c.can_channels.set_stale(true);
  };
  const auto same = [](Json&) {};
  const Case cases[] = {
      {"CAN mappings over the slots", same, [&](LgxConfig& c) { mappings(c, 101); },
       "CAN Mapping holds 101 channels; this logger takes at most 100. Remove 1 on the CAN Mapping tab."},
      {"CAN mappings on a logger of fewer slots than the file's",
       [](Json& caps) { caps["channels"]["canChan"] = 50; },
       [&](LgxConfig& c) {
         c.capabilities.channels.can_channel = 200;
         mappings(c, 75);
       },
       "CAN Mapping holds 75 channels; this logger takes at most 50. Remove 25 on the CAN Mapping tab."},
      {"CAN mappings filling the slots", [](Json& caps) { caps["channels"]["canChan"] = 3; },
       [&](LgxConfig& c) { mappings(c, 3); }, ""},
      {"OBD-II PIDs over twenty", same,
       [](LgxConfig& c) {
         c.obd2Config.pids.resize(21);
         for (std::size_t i = 0; i < 21; ++i) c.obd2Config.pids[i].name = "P" + std::to_string(i);
         c.obd2Config.set_stale(true);
       },
       "OBDII holds 21 channels; this logger takes at most 20. Remove 1 on the OBDII tab."},
      {"analog channel beyond the logger's, without an offer", [](Json& caps) { caps["channels"]["analog"] = 4; },
       [](LgxConfig& c) { c.analogConfig.channels[6].stale = true; },
       "Analog Sensors holds 8 channels; this logger takes at most 4."},
      {"analog channels beyond the logger's, none stale", [](Json& caps) { caps["channels"]["analog"] = 4; },
       [](LgxConfig& c) { c.analogConfig.channels[3].stale = true; }, ""},
      {"pulse, digital and output channels and a list too long",
       [](Json& caps) {
         caps["channels"]["timer"] = 2;
         caps["channels"]["gpio"] = 0;
         caps["channels"]["pwm"] = 3;
       },
       [&](LgxConfig& c) {
         c.timerConfig.set_stale(true);
         c.gpioConfig.set_stale(true);
         c.pwmConfig.set_stale(true);
         mappings(c, 101);
       },
       "Pulse/RPM Sensors holds 3 channels; this logger takes at most 2.\n"
       "Digital In/Out holds 3 channels; this logger takes at most 0.\n"
       "Pulse/Analog Out holds 4 channels; this logger takes at most 3.\n"
       "CAN Mapping holds 101 channels; this logger takes at most 100. Remove 1 on the CAN Mapping tab."},
      {"script over the store", same,
       [](LgxConfig& c) {
         c.scriptConfig.script = std::string(10241, 'x');
         c.scriptConfig.stale = true;
       },
       "Scripting holds 10241 bytes of script; this logger stores at most 10240. Shorten the script on the "
       "Scripting tab."},
      {"tracks over the store", [](Json& caps) { caps["db"]["tracks"] = 1; },
       [](LgxConfig& c) { c.trackDb.stale = true; },
       "Race Tracks holds 2 tracks; this logger stores at most 1. Remove 1 on the Race Tracks tab."},
      {"tracks over the store, the list hidden by manual detection", [](Json& caps) { caps["db"]["tracks"] = 1; },
       [](LgxConfig& c) {
         c.trackDb.stale = true;
         c.trackConfig.autoDetect = 0;
       },
       "Race Tracks holds 2 tracks; this logger stores at most 1. Remove 1 on the Race Tracks tab, whose list shows "
       "with \"Automatic race track detection\" on."},
      {"over the limits, but not stale", [](Json& caps) { caps["db"]["tracks"] = 0; },
       [&](LgxConfig& c) {
         mappings(c, 101);
         c.can_channels.set_stale(false);
       },
       ""},
      // Beside the logger's own RPM twins (a pulse input and a PID): written as they are, one warning for all.
      {"two PIDs of one name", same,
       [](LgxConfig& c) {
         c.obd2Config.pids[2].name = "coolant";
         c.obd2Config.set_stale(true);
       },
       "",
       R"(The 2 channels named "RPM" (Pulse/RPM Sensors channel 1, OBDII channel 1) are both recorded, the later as )"
       R"("RPM 2". The 2 channels named "Coolant" and "coolant" (OBDII channels 2 and 3) are both recorded, the )"
       R"(later as "coolant 2".)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    serve_capabilities(c.logger);
    if (HasFatalFailure()) return;
    LgxConfig out = rich_config();
    c.change(out);
    const std::size_t before = fake.logger().received_names().size();
    log.clear();
    JobResult r;
    EXPECT_TRUE(api->writeLgxCfg(out, r.on_win(), r.on_fail())) << "the capabilities are asked for";
    ASSERT_TRUE(wait_job(r, "write"));
    const std::string said = "LGXAPI: configuration written with channels of one name: ";
    EXPECT_EQ(log.starting_with(said),
              c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{said + c.warning});
    if (c.refusal.empty()) {
      EXPECT_TRUE(r.win) << *r.fail;
      EXPECT_EQ(fake.logger().received_names().at(before), "getCapabilities") << "asked first";
      continue;
    }
    EXPECT_EQ(r.fail, c.refusal + "\nNothing was written.");
    EXPECT_EQ(received_before_a_marker(before), std::vector<std::string>{"getCapabilities"});
    EXPECT_TRUE(out.stale());

    // Known now, they judge the next write at once.
    JobResult again;
    EXPECT_FALSE(api->writeLgxCfg(out, again.on_win(), again.on_fail()));
    ASSERT_TRUE(wait_job(again, "refused at once"));
    EXPECT_EQ(again.fail, r.fail);
  }
}

// A logger that does not say what it holds gets nothing of the write; the user hears what to do.
TEST_F(ConfigWrite, ALoggerThatDoesNotSayWhatItHoldsGetsNothing) {
  fake.logger().forget("getCapabilities");
  api->detect_win(version_of(served_));
  LgxConfig out = rich_config();
  out.gpsConfig.set_stale(true);
  JobResult r;
  EXPECT_TRUE(api->writeLgxCfg(out, r.on_win(), r.on_fail()));
  ASSERT_TRUE(wait_until([&] { return fake.logger().count("getCapabilities") == 1; }, 10s, "the capabilities asked"));
  ASSERT_TRUE(run_out_unanswered("getCapabilities", 1 + lgxapi::DEFAULT_LEVEL2_RETRIES));
  ASSERT_TRUE(wait_job(r, "write refused"));
  EXPECT_EQ(r.fail, "The logger did not say what it holds (Timeout waiting for capabilities).\n"
                    "Nothing was written: check the connection to the logger, then write again.");
  // The failure comes once the job has ended, and the write's commands were never queued.
  EXPECT_EQ(fake.logger().count("setGpsCfg"), 0);
  EXPECT_EQ(fake.logger().count("flashCfg"), 0);
}

// A configuration from a bigger logger holds inputs and outputs this one lacks, which no tab removes: the
// write offers to leave them out, and sends nothing until the answer. No sends nothing and calls nothing;
// yes writes exactly the channels the logger has. A logger changed meanwhile is not written to.
TEST_F(ConfigWrite, InputsTheLoggerLacksAreLeftOutOnlyWhenTheUserAgrees) {
  LgxConfig opened = rich_config();  // as a file from a logger of 12 analog inputs and 6 outputs brings it
  opened.capabilities.channels.analog = 12;
  opened.analogConfig.channelCount = 12;
  opened.analogConfig.channels.resize(12);
  opened.capabilities.channels.pwm = 6;
  opened.pwmConfig.channelCount = 6;
  opened.pwmConfig.channels.resize(6);
  opened.analogConfig.set_stale(true);
  opened.pwmConfig.set_stale(true);

  std::vector<WriteCutOffer> offers;
  std::function<void(bool)> answer;
  const auto offer = [&](const WriteCutOffer& o, std::function<void(bool)> a) {
    offers.push_back(o);
    answer = std::move(a);
  };
  const auto write = [&](JobResult& r) {
    offers.clear();
    EXPECT_FALSE(api->writeLgxCfg(opened, r.on_win(), r.on_fail(), offer)) << "nothing sent before the answer";
    return wait_until([&] { return !offers.empty(); }, 10s, "the offer");
  };

  JobResult declined;
  ASSERT_TRUE(write(declined));
  EXPECT_EQ(offers[0].left_out, (std::vector<std::string>{"Analog inputs 9 to 12", "Pulse/analog outputs 5 and 6"}));
  EXPECT_EQ(offers[0].logger.channels.analog, 8);
  answer(false);
  EXPECT_TRUE(received_before_a_marker(0).empty());
  EXPECT_FALSE(declined.done());

  JobResult changed;
  ASSERT_TRUE(write(changed));
  api->detect_win(version_of(served_));  // found again while the user was asked
  answer(true);
  ASSERT_TRUE(wait_job(changed, "refused"));
  EXPECT_EQ(changed.fail, "The logger changed while you were asked.\nNothing was written: write again.");

  const std::size_t before = fake.logger().received_names().size();
  JobResult agreed;
  offers.clear();
  EXPECT_TRUE(api->writeLgxCfg(opened, agreed.on_win(), agreed.on_fail(), offer)) << "the capabilities asked";
  ASSERT_TRUE(wait_until([&] { return !offers.empty(); }, 10s, "the offer"));
  answer(true);
  ASSERT_TRUE(wait_job(agreed, "written"));
  ASSERT_TRUE(agreed.win) << *agreed.fail;
  std::vector<std::string> expected{"getCapabilities"};
  expected.insert(expected.end(), 8, "setAnalogCfg");
  expected.insert(expected.end(), 4, "setPwmCfg");
  expected.push_back("flashCfg");
  const auto names = fake.logger().received_names();
  EXPECT_EQ(std::vector<std::string>(names.begin() + static_cast<std::ptrdiff_t>(before), names.end()), expected);
  const auto cmds = fake.logger().received_commands();
  EXPECT_EQ(cmds[before + 8].at("setAnalogCfg").begin().key(), "7");
  EXPECT_EQ(cmds[before + 12].at("setPwmCfg").begin().key(), "3");
}

// A configuration with every section stale (a file from a logger that holds them all) written to a logger that
// lacks one: that section stays out, named in the offer beside any inputs, and the rest is written once the
// user agrees. A store or a list the logger has no room for at all stays out the same way, not refused.
TEST_F(ConfigWrite, SectionsTheLoggerLacksStayOutNamedInTheOffer) {
  struct Case {
    const char* label;
    std::function<void(Json& caps)> logger;
    const char* command;  // the section's write command, not sent
    const char* left_out;
  };
  const auto without_flag = [](const char* flag) {
    return [flag](Json& caps) {
      Json flags = Json::array();
      for (const Json& f : caps["flags"]) {
        if (f != flag) flags.push_back(f);
      }
      caps["flags"] = flags;
    };
  };
  const Case cases[] = {
      {"no GPS", without_flag("gps"), "setGpsCfg", "GPS"},
      {"no accelerometer", [](Json& caps) { caps["channels"]["imu"] = 0; }, "setImuCfg", "an accelerometer and gyro"},
      {"no driver identification", without_flag("driverid"), "setDriverIdCfg", "driver identification"},
      {"no tyre pressure", without_flag("tpms"), "setTpmsCfg", "tyre pressure sensors"},
      {"no CAN channel slots", [](Json& caps) { caps["channels"]["canChan"] = 0; }, "setCanChanCfg", "CAN channel slots"},
      {"no script store", [](Json& caps) { caps["db"]["script"] = 0; }, "setScriptCfg", "a script store"},
      {"no track store", [](Json& caps) { caps["db"]["tracks"] = 0; }, "addTrackDb", "a track store"},
      {"no Wi-Fi", without_flag("wifi"), "setWifiCfg", "Wi-Fi"},
      {"no automatic logging", without_flag("sd"), "setSdLogCtrlCfg", "automatic logging"},
      {"no camera control", without_flag("camctl"), "setCamCtrlCfg", "camera control"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    serve_capabilities(c.logger);
    if (HasFatalFailure()) return;
    LgxConfig out = rich_config();
    out.obd2Config.pids[0].name = "EngineRPM";  // no channels of one name to tell
    out.set_stale(true);
    const std::size_t before = fake.logger().received_names().size();
    const std::optional<std::vector<WriteCutOffer>> agreed = write_agreeing(out);
    if (!agreed) continue;
    const std::vector<WriteCutOffer>& offers = *agreed;
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(offers[0].left_out, std::vector<std::string>{c.left_out});
    const auto names = fake.logger().received_names();
    const std::vector<std::string> sent(names.begin() + static_cast<std::ptrdiff_t>(before), names.end());
    EXPECT_EQ(std::count(sent.begin(), sent.end(), c.command), 0);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "setLapCfg"), 2);
    EXPECT_EQ(sent.back(), "flashCfg");
    EXPECT_FALSE(out.stale()) << "what was sent, and what stays out with the user's yes, is settled";
  }
}

// A rule written that starts on a channel the write leaves out is switched off in what is written, and the offer
// says so; a rule on a channel the logger keeps, or switched off already, is written as it is. The file holds ten
// analog inputs; the logger has eight.
TEST_F(ConfigWrite, RulesOnChannelsThatStayOutAreSwitchedOff) {
  struct Case {
    const char* label;
    std::function<void(LgxConfig&)> rules;
    Json sd_en;      // "en" of the automatic logging rule written
    Json camera_en;  // "en" of the camera rule written
    std::vector<std::string> said;
    bool can_slots = true;  // the logger has CAN channel slots
  };
  const Case cases[] = {
      {"logging on Analog10, the camera on Analog9",
       [](LgxConfig& c) {
         c.sd_logging_control_config.channel = "Analog10";
         c.camera_control_config.channel = "Analog9";
       },
       false,
       false,
       {"Automatic logging starts on Analog10, which stays out: it is switched off.",
        "Camera control starts on Analog9, which stays out: it is switched off."}},
      {"both on the GPS speed", [](LgxConfig&) {}, true, true, {}},
      {"logging on Analog10, switched off already",
       [](LgxConfig& c) {
         c.sd_logging_control_config.channel = "Analog10";
         c.sd_logging_control_config.enabled = false;
       },
       false, true, {}},
      {"logging on Analog10, a name an input the logger has shares",
       [](LgxConfig& c) {
         c.sd_logging_control_config.channel = "Analog10";
         c.analogConfig.channels[2].name = "Analog10";
       },
       true, true, {}},
      {"the camera on a CAN mapping, the logger without slots",
       [](LgxConfig& c) { c.camera_control_config.channel = "EngineTemp"; }, true, false,
       {"Camera control starts on EngineTemp, which stays out: it is switched off."}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    serve_capabilities([&](Json& caps) {
      if (!c.can_slots) caps["channels"]["canChan"] = 0;
    });
    if (HasFatalFailure()) return;
    LgxConfig out = rich_config();
    out.obd2Config.pids[0].name = "EngineRPM";
    out.capabilities.channels.analog = 10;
    out.analogConfig.channelCount = 10;
    out.analogConfig.channels.resize(10);
    out.analogConfig.channels[8].name = "Analog9";
    out.analogConfig.channels[9].name = "Analog10";
    out.sd_logging_control_config.enabled = true;
    out.camera_control_config.enabled = true;
    c.rules(out);
    out.set_stale(true);
    const std::size_t before = fake.logger().received_commands().size();
    const std::optional<std::vector<WriteCutOffer>> agreed = write_agreeing(out);
    if (!agreed) continue;
    const std::vector<WriteCutOffer>& offers = *agreed;
    Json sd;
    Json camera;
    const auto cmds = fake.logger().received_commands();
    for (std::size_t i = before; i < cmds.size(); ++i) {
      if (cmds[i].contains("setSdLogCtrlCfg")) sd = cmds[i]["setSdLogCtrlCfg"]["sdLogCtrlCfg"];
      if (cmds[i].contains("setCamCtrlCfg")) camera = cmds[i]["setCamCtrlCfg"]["camCtrlCfg"];
    }
    EXPECT_EQ(sd.value("en", Json()), c.sd_en);
    EXPECT_EQ(camera.value("en", Json()), c.camera_en);
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(offers[0].switched_off, c.said);
    EXPECT_EQ(sd.value("channel", ""), out.sd_logging_control_config.channel) << "the rule keeps its channel";
  }
}

// Everything the user changed lies in sections the logger lacks: nothing is written, not even the commit, and
// the user hears why.
TEST_F(ConfigWrite, AWriteOfOnlyWhatTheLoggerLacksSendsNothing) {
  serve_capabilities([](Json& caps) { caps["flags"] = Json::array({"bt", "usb", "gps"}); });
  LgxConfig out = rich_config();
  out.driver_id_config.set_stale(true);
  out.tpms_config.set_stale(true);
  int offers = 0;
  JobResult r;
  api->writeLgxCfg(out, r.on_win(), r.on_fail(), [&](const WriteCutOffer&, std::function<void(bool)> answer) {
    ++offers;
    answer(true);
  });
  ASSERT_TRUE(wait_job(r, "write"));
  EXPECT_EQ(r.fail, "This logger lacks driver identification and tyre pressure sensors, which hold every change to "
                    "write.\nNothing was written.");
  EXPECT_EQ(offers, 0);
  EXPECT_EQ(received_before_a_marker(0), std::vector<std::string>{"getCapabilities"});
  EXPECT_TRUE(out.driver_id_config.stale() && out.tpms_config.stale());
}

TEST_F(ConfigWrite, ARefusedCommandFailsTheJobBeforeTheFlashCommit) {
  fake.logger().refuse("setImuCfg");
  LgxConfig out = rich_config();
  out.gpsConfig.set_stale(true);
  out.imuConfig.channels[2].stale = true;
  out.scriptConfig.stale = true;

  JobResult r;
  api->writeLgxCfg(out, r.on_win(), r.on_fail());
  ASSERT_TRUE(wait_until([&] { return fake.logger().count("setImuCfg") == 1; }, 10s, "the refused command sent"));
  ASSERT_TRUE(run_out_unanswered("setImuCfg", 1 + lgxapi::DEFAULT_LEVEL2_RETRIES));
  ASSERT_TRUE(wait_job(r, "refused write"));
  EXPECT_FALSE(r.win);
  // What the logger took before it is named: it runs with it, but loses it at its next start.
  EXPECT_EQ(r.fail, "Timeout waiting for setImuCfg\nBefore that, the logger took the settings of GPS, but has not "
                    "saved them: they are lost when it restarts.");
  const auto names = fake.logger().received_names();
  EXPECT_EQ(names.front(), "setGpsCfg");
  EXPECT_EQ(fake.logger().count("setImuCfg"), 1 + lgxapi::DEFAULT_LEVEL2_RETRIES);
  EXPECT_EQ(fake.logger().count("setScriptCfg"), 0);
  EXPECT_EQ(fake.logger().count("flashCfg"), 0);
  // The stale flags stay set, so a repeated write sends everything again.
  EXPECT_TRUE(out.gpsConfig.stale() && out.imuConfig.channels[2].stale && out.scriptConfig.stale);
}

// The observer hears of a write before anything of it goes, with the logger and the sections, and of its commit
// once the logger answered it; a write that stops before the commit is told nothing more. The first command
// waits until the observer's note of the write is kept, which it does away from the caller's thread.
TEST_F(ConfigWrite, TheWriteObserverHearsAWriteBeforeItSendsAndItsCommitOnceAnswered) {
  std::vector<std::string> heard;
  std::mutex heard_mutex;
  const auto hear = [&](const std::string& what) {
    std::lock_guard lock(heard_mutex);
    heard.push_back(what);
  };
  auto kept = std::make_shared<std::promise<void>>();
  std::thread keeper;
  bool kept_once = false;
  api->set_config_write_observer(
      {[&](const VersionConfig& logger, const std::vector<std::string>& sections) {
         std::string keys;
         for (const auto& k : sections) keys += " " + k;
         hear("sending to " + logger.serial + ":" + keys + " after " +
              std::to_string(fake.logger().received_names().size()) + " commands");
         // The first write's note is kept by a worker: nothing of the write may have gone before.
         if (!std::exchange(kept_once, true)) {
           keeper = std::thread([&, kept] {
             hear("kept after " + std::to_string(fake.logger().received_names().size()) + " commands");
             kept->set_value();
           });
           return kept->get_future().share();
         }
         return std::shared_future<void>();
       },
       [&](const VersionConfig& logger) { hear("saved " + logger.serial); }});
  LgxConfig out = rich_config();
  out.gpsConfig.set_stale(true);
  out.imuConfig.channels[2].stale = true;
  JobResult r;
  api->writeLgxCfg(out, r.on_win(), r.on_fail());
  ASSERT_TRUE(wait_job(r, "write"));
  keeper.join();
  ASSERT_TRUE(r.win) << *r.fail;
  EXPECT_EQ(heard, (std::vector<std::string>{"sending to 0031442: gpsCfg imuCfg after 0 commands",
                                             "kept after 0 commands", "saved 0031442"}));

  heard.clear();
  fake.logger().clear_received();
  fake.logger().refuse("setGpsCfg");
  out.gpsConfig.set_stale(true);
  JobResult refused;
  api->writeLgxCfg(out, refused.on_win(), refused.on_fail());
  ASSERT_TRUE(wait_until([&] { return fake.logger().count("setGpsCfg") == 1; }, 10s, "the refused command sent"));
  ASSERT_TRUE(run_out_unanswered("setGpsCfg", 1 + lgxapi::DEFAULT_LEVEL2_RETRIES));
  ASSERT_TRUE(wait_job(refused, "refused write"));
  EXPECT_EQ(heard, (std::vector<std::string>{"sending to 0031442: gpsCfg after 0 commands"}));
  api->set_config_write_observer({});
}

TEST_F(ConfigWrite, CallbacksNotGivenAreNotCalled) {
  LgxConfig out = rich_config();
  out.trackConfig.stale = true;
  api->writeLgxCfg(out);
  ASSERT_TRUE(wait_lines(2, "write without callbacks"));
  EXPECT_EQ(fake.logger().received_names(), (std::vector<std::string>{"setTrackCfg", "flashCfg"}));
  ASSERT_TRUE(wait_until([&] { return !progress.empty() && progress.back() == 100; }, 10s, "write ends"));
}
