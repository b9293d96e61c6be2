// Script, connectivity, Wi-Fi and automatic-control sections.
#include "config/autocontrol_config.h"
#include "config/config_error.h"
#include "config/connectivity_config.h"
#include "config/script_config.h"
#include "config/wifi_config.h"

#include "support/json_text.h"
#include "util/json.h"
#include "util/log.h"

#include <gtest/gtest.h>

namespace velquist {
namespace {

using test::J;

// Feeds short JSON literals to section readers and checks which fields change, which keep their
// earlier value, and what becomes of the stale flag. LuaScript and ConnectivityConfig clear stale
// once a read has taken something in, while WifiConfig and SDLoggingControlConfig leave it as it
// was. Refused input must raise ConfigLoadError, and several tests compare its section and key,
// which give the path to the bad value. Each test builds its own objects, but the log level and
// the recent log lines are shared by the whole process.
TEST(LuaScript, ReadsDataAndRequiresIt) {
  LuaScript s;
  s.stale = true;
  s.fromJson(J(R"j({"data": "print(1)", "page": 0})j"));
  EXPECT_EQ(s.script, "print(1)");
  EXPECT_FALSE(s.stale);

  // An absent key, a null and a number are refused alike. The same object is reused from the good
  // read above, so "print(1)" surviving shows that a refused read leaves the earlier script in
  // place.
  for (const char* bad : {R"({"page": 0})", R"({})", R"({"data": null})", R"({"data": 5})"}) {
    SCOPED_TRACE(bad);
    // Set again on each pass because the good read cleared it; otherwise the check below could not
    // tell that a failed read leaves the flag alone.
    s.stale = true;
    try {
      s.fromJson(J(bad));
      FAIL() << "no error";
    } catch (const ConfigLoadError& e) {
      EXPECT_EQ(e.section(), "scriptCfg");
      EXPECT_EQ(e.key(), "data");
    }
    EXPECT_EQ(s.script, "print(1)");
    EXPECT_TRUE(s.stale);
  }
}

TEST(Connectivity, OnlyTelemetryPresentChangesOnlyTheStreamingKey) {
  ConnectivityConfig c;
  c.bluetoothConfig.name = "VQ";
  c.cellConfig.apnHost = "apn";
  // Starts as true so that false afterwards can only come from the read.
  c.telemetryConfig.backgroundStreaming = true;
  c.stale = true;
  c.fromJson(J(R"({"telCfg": {"deviceId": "abc"}})"));
  EXPECT_EQ(c.telemetryConfig.deviceId, "abc");
  EXPECT_FALSE(c.telemetryConfig.backgroundStreaming);  // absent bgStream turns it off
  EXPECT_EQ(c.bluetoothConfig.name, "VQ");
  EXPECT_EQ(c.cellConfig.apnHost, "apn");
  EXPECT_FALSE(c.stale);

  c.stale = true;
  // An object with no link in it is accepted without an error, yet it does not count as a load, so
  // stale stays set.
  c.fromJson(Json::object());
  EXPECT_TRUE(c.stale);
}

TEST(Connectivity, EnableFlagsEqualOne) {
  struct FlagCase {
    const char* value;
    bool enabled;
  };
  // The flag is a comparison with one, not a test for non-zero: true and 1.0 count as one, 2 does
  // not. The string "1" and null give false and do not throw.
  const FlagCase cases[] = {{"1", true}, {"true", true}, {"1.0", true}, {"2", false}, {"0", false},
                            {"false", false}, {"\"1\"", false}, {"null", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    BluetoothConfig bt;
    // The value is pasted in as raw JSON, so the quoted case arrives as a string: {"btEn": "1"}.
    bt.fromJson(J((std::string(R"({"btEn": )") + c.value + "}").c_str()));
    EXPECT_EQ(bt.btEnabled, c.enabled);
    CellConfig cell;
    cell.fromJson(J((std::string(R"({"cellEn": )") + c.value + "}").c_str()));
    EXPECT_EQ(cell.cellEnabled, c.enabled);
    TelemetryConfig tel;
    tel.fromJson(J((std::string(R"({"bgStream": )") + c.value + "}").c_str()));
    EXPECT_EQ(tel.backgroundStreaming, c.enabled);
  }
}

TEST(Connectivity, MissingRequiredKeyNamesTheLinkAndKeepsEarlierLinks) {
  struct MissingCase {
    const char* json;
    const char* key;
  };
  // The reported key is the link's name, a dot and the missing key. In the last row "enabled" does
  // not stand in for "en", so the read still fails.
  const MissingCase cases[] = {
      {R"({"btCfg": {"pass": "1234"}})", "btCfg.btEn"},
      {R"({"btCfg": {"btEn": 1, "name": "New"}, "cellCfg": {"apnHost": "x"}})", "cellCfg.cellEn"},
      {R"({"wifiTelCfg": {"enabled": 1}})", "wifiTelCfg.en"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    ConnectivityConfig conn;
    conn.stale = true;
    try {
      conn.fromJson(J(c.json));
      FAIL() << "no error";
    } catch (const ConfigLoadError& e) {
      EXPECT_EQ(e.section(), "connCfg");
      EXPECT_EQ(e.key(), c.key);
    }
    EXPECT_TRUE(conn.stale);
  }
  // Links are applied one after another with no rollback: btCfg is complete and is stored before
  // cellCfg fails for want of cellEn. After an error the object can therefore hold a mix of new
  // and old links.
  ConnectivityConfig conn;
  EXPECT_THROW(conn.fromJson(J(R"({"btCfg": {"btEn": 1, "name": "New"}, "cellCfg": {"apnHost": "x"}})")),
               ConfigLoadError);
  EXPECT_EQ(conn.bluetoothConfig.name, "New");
  EXPECT_TRUE(conn.bluetoothConfig.btEnabled);
}

TEST(Connectivity, CredentialsStayInTheConfigurationButNotInErrors) {
  ConnectivityConfig conn;
  conn.fromJson(J(R"({"btCfg": {"btEn": 1, "pass": "4321"}, "cellCfg": {"cellEn": 1, "apnPass": "s3cret"}})"));
  // toJson carries passwords in plain text because the written configuration needs them, so this
  // text has to go through mask_credentials before it is logged.
  const std::string wire = json::to_wire(conn.toJson());
  EXPECT_NE(wire.find(R"("pass":"4321")"), std::string::npos);
  EXPECT_NE(wire.find(R"("apnPass":"s3cret")"), std::string::npos);
  EXPECT_EQ(vlog::mask_credentials(wire).find("s3cret"), std::string::npos);

  try {
    // An array where text is expected forces the error while the secret is inside the refused
    // value; the message may name the key but not quote the value.
    conn.fromJson(J(R"({"cellCfg": {"cellEn": 1, "apnPass": ["s3cret"]}})"));
    FAIL() << "no error";
  } catch (const ConfigLoadError& e) {
    EXPECT_EQ(e.key(), "cellCfg.apnPass");
    EXPECT_EQ(std::string(e.what()).find("s3cret"), std::string::npos);
  }
}

TEST(WifiConfig, PartialObjectChangesOnlyItsFields) {
  WifiConfig w;
  w.client_ssid = "Home";
  w.ap_ssid = "VQ";
  w.stale = true;
  w.from_json(J(R"({"active": true, "ap": {"channel": 6}})"));
  EXPECT_TRUE(w.active);
  EXPECT_EQ(w.ap_channel, 6);
  EXPECT_EQ(w.ap_ssid, "VQ");
  EXPECT_EQ(w.client_ssid, "Home");
  EXPECT_EQ(w.ap_encryption, "none") << "the encryption catalogue's value for an open network";
  EXPECT_TRUE(w.stale);  // reading leaves the flag alone

  try {
    w.from_json(J(R"({"ap": {"channel": "six"}})"));
    FAIL() << "no error";
  } catch (const ConfigLoadError& e) {
    EXPECT_EQ(e.section(), "wifiCfg");
    EXPECT_EQ(e.key(), "ap.channel");
  }
}

TEST(WifiConfig, DebugLineNeverShowsAPassword) {
  // The level is raised before the first read so that the line searched for below gets logged, and
  // is put back to info at the end because other tests share it.
  vlog::init(spdlog::level::debug);
  spdlog::set_level(spdlog::level::debug);
  WifiConfig w;
  w.from_json(J(R"({"active": true, "client": {"ssid": "Pits", "active": true, "password": "cl1ent-pw"}})"));
  EXPECT_EQ(w.client_password, "cl1ent-pw");  // kept for the write
  // A password of the wrong kind is refused, and is masked in the line logged before the refusal.
  EXPECT_THROW(w.from_json(J(R"({"ap": {"active": true, "ssid": "VQ", "password": 12345678, "channel": 3}})")),
               ConfigLoadError);
  bool seen = false;
  int seen_lines = 0;
  for (const auto& line : vlog::recent_lines(50)) {
    if (line.find("LGXConfig: got WiFi config: ") == std::string::npos) continue;
    seen = true;
    ++seen_lines;
    EXPECT_EQ(line.find("cl1ent-pw"), std::string::npos) << line;
    EXPECT_EQ(line.find("12345678"), std::string::npos) << line;
  }
  EXPECT_TRUE(seen);
  // One line comes from the accepted read and one from the refused read. Without the second, the
  // check for 12345678 would pass with nothing to examine.
  EXPECT_GE(seen_lines, 2);
  spdlog::set_level(spdlog::level::info);
}

TEST(AutoControl, NewCameraRuleWireForm) {
  CameraControlConfig cam;
  // to_json_dict wraps the rule in its section key, while from_json_dict takes the inner object.
  // Thresholds are written as reals (15.0) and times as whole numbers (5).
  EXPECT_EQ(json::to_wire(cam.to_json_dict()),
            R"({"camCtrlCfg":{"channel":"Speed","en":false,"start":{"thresh":15.0,"gt":true,"time":5},)"
            R"("stop":{"thresh":10.0,"gt":false,"time":10},"makeModel":0}})");
  SDLoggingControlConfig sd;
  EXPECT_EQ(json::to_wire(sd.to_json_dict()),
            R"({"sdLogCtrlCfg":{"channel":"Speed","en":false,"start":{"thresh":15.0,"gt":true,"time":5},)"
            R"("stop":{"thresh":10.0,"gt":false,"time":10}}})");
}

TEST(AutoControl, PartialStartKeepsTheRest) {
  SDLoggingControlConfig sd;
  // Both values differ from the defaults of 5 and true, so the checks can tell a kept field from
  // one reset to its default.
  sd.start_time = 7;
  sd.start_greater_than = false;
  sd.stale = true;
  sd.from_json_dict(J(R"({"start": {"thresh": 30}})"));
  EXPECT_DOUBLE_EQ(sd.start_threshold, 30);
  EXPECT_EQ(sd.start_time, 7);
  EXPECT_FALSE(sd.start_greater_than);
  EXPECT_TRUE(sd.stale);
  EXPECT_EQ(json::to_wire(sd.to_json_dict()["sdLogCtrlCfg"]["start"]), R"({"thresh":30.0,"gt":false,"time":7})");

  CameraControlConfig cam;
  cam.from_json_dict(J(R"({"en": 1, "makeModel": 1})"));
  EXPECT_TRUE(cam.is_enabled());
  EXPECT_EQ(cam.make_model, 1);
  EXPECT_THROW(cam.from_json_dict(J(R"({"stop": {"thresh": "ten"}})")), ConfigLoadError);
}

}  // namespace
}  // namespace velquist
