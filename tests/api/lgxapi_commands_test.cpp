// The wire form of every logger command, byte for byte, and the reply each queued operation awaits.
#include "link_fixture.h"

using namespace velquist;
using namespace velquist::test;

namespace {

// One row of the direct table. The label appears only in a failure message; op is run against the
// fixture's client, and wire is the text the fake logger must then have received.
struct DirectCase {
  const char* label;
  // The client comes in as an argument, so the table can be built without one and the lambdas need
  // no captures; the constants they use are at namespace scope.
  std::function<void(LgxApi&)> op;
  // Compared as text, not as parsed JSON, so spacing, member order and number formatting all
  // count. The row for sendGetVersion, for example, matches only {"getVer":null} followed by the
  // CR that the test appends.
  const char* wire;  // without the CR
};

// Payload shared by the five channel setters. Their expected texts spell it out again, so a change
// here has to be made in those rows too.
const Json kChannel = Json::parse(R"({"nm":"Oil","sr":10})");
// Used by the addTrackDb and set_active_track rows, and its compact text is also expected in a log
// line. With type ahead of sf, the expected texts require members to keep the order they were
// written in; sorted keys would put sf first and fail.
const Json kTrack = Json::parse(R"({"id":1697040000,"type":1,"sf":[47.22,14.76]})");

// Rows are sent in table order and matched to received lines by position, so each op must write
// exactly one line. A row may be added anywhere, but an op that wrote two lines would break the
// count check for the whole table.
std::vector<DirectCase> direct_cases() {
  // Several rows pin down differences between similar calls. A channel number travels as a string:
  // getAnalogCfg(2) sends "2", no argument sends null, and setAnalogCfg(kChannel, 2) uses "2" as a
  // member name. set_driver_id_cfg and set_tpms_cfg strip the outer member of their argument, so
  // {"tpmsCfg":{"en":0}} goes out as {"setTpmsCfg":{"en":0}}, while setLapCfg keeps its lapCfg
  // wrapper. The last member is present only when the flag is true.
  return {
      {"resetDevice()", [](LgxApi& a) { a.resetDevice(); }, R"({"sysReset":{"loader":0,"delay":0}})"},
      {"resetDevice(true,1000)", [](LgxApi& a) { a.resetDevice(true, 1000); }, R"({"sysReset":{"loader":1,"delay":1000}})"},
      {"enable_msc_mode", [](LgxApi& a) { a.enable_msc_mode(); }, R"({"setUsbMode":{"mode":3}})"},
      {"send_format_sd", [](LgxApi& a) { a.send_format_sd(); }, R"({"formatSd":null})"},
      {"resetFactoryDefaults", [](LgxApi& a) { a.resetFactoryDefaults(); }, R"({"facReset":null})"},
      {"getAnalogCfg()", [](LgxApi& a) { a.getAnalogCfg(); }, R"({"getAnalogCfg":null})"},
      {"getAnalogCfg(2)", [](LgxApi& a) { a.getAnalogCfg(2); }, R"({"getAnalogCfg":"2"})"},
      {"getTimerCfg(0)", [](LgxApi& a) { a.getTimerCfg(0); }, R"({"getTimerCfg":"0"})"},
      {"getGpioCfg()", [](LgxApi& a) { a.getGpioCfg(); }, R"({"getGpioCfg":null})"},
      {"getPwmCfg(1)", [](LgxApi& a) { a.getPwmCfg(1); }, R"({"getPwmCfg":"1"})"},
      {"setAnalogCfg", [](LgxApi& a) { a.setAnalogCfg(kChannel, 2); }, R"({"setAnalogCfg":{"2":{"nm":"Oil","sr":10}}})"},
      {"setImuCfg", [](LgxApi& a) { a.setImuCfg(kChannel, 0); }, R"({"setImuCfg":{"0":{"nm":"Oil","sr":10}}})"},
      {"setTimerCfg", [](LgxApi& a) { a.setTimerCfg(kChannel, 1); }, R"({"setTimerCfg":{"1":{"nm":"Oil","sr":10}}})"},
      {"setGpioCfg", [](LgxApi& a) { a.setGpioCfg(kChannel, 2); }, R"({"setGpioCfg":{"2":{"nm":"Oil","sr":10}}})"},
      {"setPwmCfg", [](LgxApi& a) { a.setPwmCfg(kChannel, 3); }, R"({"setPwmCfg":{"3":{"nm":"Oil","sr":10}}})"},
      {"getLapCfg", [](LgxApi& a) { a.getLapCfg(); }, R"({"getLapCfg":null})"},
      {"getGpsCfg", [](LgxApi& a) { a.getGpsCfg(); }, R"({"getGpsCfg":null})"},
      {"getCanCfg", [](LgxApi& a) { a.getCanCfg(); }, R"({"getCanCfg":null})"},
      {"getObd2Cfg", [](LgxApi& a) { a.getObd2Cfg(); }, R"({"getObd2Cfg":null})"},
      {"get_can_channels_config", [](LgxApi& a) { a.get_can_channels_config(); }, R"({"getCanChanCfg":null})"},
      {"getConnectivityCfg", [](LgxApi& a) { a.getConnectivityCfg(); }, R"({"getConnCfg":null})"},
      {"get_wifi_config", [](LgxApi& a) { a.get_wifi_config(); }, R"({"getWifiCfg":null})"},
      {"get_driver_id_config", [](LgxApi& a) { a.get_driver_id_config(); }, R"({"getDriverIdCfg":null})"},
      {"get_tpms_config", [](LgxApi& a) { a.get_tpms_config(); }, R"({"getTpmsCfg":null})"},
      {"get_sdlog_control_config", [](LgxApi& a) { a.get_sdlog_control_config(); }, R"({"getSdLogCtrlCfg":null})"},
      {"get_camera_control_config", [](LgxApi& a) { a.get_camera_control_config(); }, R"({"getCamCtrlCfg":null})"},
      {"getScript", [](LgxApi& a) { a.getScript(); }, R"({"getScriptCfg":null})"},
      {"getTrackDb", [](LgxApi& a) { a.getTrackDb(); }, R"({"getTrackDb":null})"},
      {"getCapabilities", [](LgxApi& a) { a.getCapabilities(); }, R"({"getCapabilities":null})"},
      {"getStatus", [](LgxApi& a) { a.getStatus(); }, R"({"getStatus":null})"},
      {"setLapCfg", [](LgxApi& a) { a.setLapCfg(Json::parse(R"({"lapCfg":{"lapCount":1}})")); },
       R"({"setLapCfg":{"lapCfg":{"lapCount":1}}})"},
      {"setGpsCfg", [](LgxApi& a) { a.setGpsCfg(Json::parse(R"({"gpsCfg":{"sr":10}})")); }, R"({"setGpsCfg":{"gpsCfg":{"sr":10}}})"},
      {"setTrackCfg", [](LgxApi& a) { a.setTrackCfg(Json::parse(R"({"trackCfg":{"rad":0.0001}})")); },
       R"({"setTrackCfg":{"trackCfg":{"rad":0.0001}}})"},
      {"setCanCfg", [](LgxApi& a) { a.setCanCfg(Json::parse(R"({"canCfg":{"en":1}})")); }, R"({"setCanCfg":{"canCfg":{"en":1}}})"},
      {"setConnectivityCfg", [](LgxApi& a) { a.setConnectivityCfg(Json::parse(R"({"connCfg":{}})")); }, R"({"setConnCfg":{"connCfg":{}}})"},
      {"set_wifi_config", [](LgxApi& a) { a.set_wifi_config(Json::parse(R"({"active":true})")); }, R"({"setWifiCfg":{"active":true}})"},
      {"set_sdlog_control_config", [](LgxApi& a) { a.set_sdlog_control_config(Json::parse(R"({"sdLogCtrlCfg":{}})")); },
       R"({"setSdLogCtrlCfg":{"sdLogCtrlCfg":{}}})"},
      {"set_camera_control_config", [](LgxApi& a) { a.set_camera_control_config(Json::parse(R"({"camCtrlCfg":{}})")); },
       R"({"setCamCtrlCfg":{"camCtrlCfg":{}}})"},
      {"set_driver_id_cfg", [](LgxApi& a) { a.set_driver_id_cfg(Json::parse(R"({"driverIdCfg":{"en":1}})")); },
       R"({"setDriverIdCfg":{"en":1}})"},
      {"set_tpms_cfg", [](LgxApi& a) { a.set_tpms_cfg(Json::parse(R"({"tpmsCfg":{"en":0}})")); }, R"({"setTpmsCfg":{"en":0}})"},
      {"set_obd2_channel_config", [](LgxApi& a) { a.set_obd2_channel_config(Json::parse(R"([{"pid":12}])"), 0, 1, false); },
       R"({"setObd2Cfg":{"en":1,"index":0,"pids":[{"pid":12}]}})"},
      {"set_obd2_channel_config last", [](LgxApi& a) { a.set_obd2_channel_config(Json::parse(R"([{"pid":13}])"), 2, 1, true); },
       R"({"setObd2Cfg":{"en":1,"index":2,"pids":[{"pid":13}],"last":true}})"},
      {"set_can_channel_config last", [](LgxApi& a) { a.set_can_channel_config(Json::array(), 0, 0, true); },
       R"({"setCanChanCfg":{"en":0,"index":0,"chans":[],"last":true}})"},
      {"setScriptPage", [](LgxApi& a) { a.setScriptPage("print('hi')\n", 0, 2); },
       R"({"setScriptCfg":{"data":"print('hi')\n","page":0,"mode":2}})"},
      {"addTrackDb", [](LgxApi& a) { a.addTrackDb(kTrack, 3, 1); },
       R"({"addTrackDb":{"index":3,"mode":1,"track":{"id":1697040000,"type":1,"sf":[47.22,14.76]}}})"},
      {"sendFlashConfig", [](LgxApi& a) { a.sendFlashConfig(); }, R"({"flashCfg":null})"},
      {"sendGetVersion", [](LgxApi& a) { a.sendGetVersion(); }, R"({"getVer":null})"},
      {"sendCalibrateImu", [](LgxApi& a) { a.sendCalibrateImu(); }, R"({"calImu":1})"},
      {"send_scan_bluetooth", [](LgxApi& a) { a.send_scan_bluetooth(5); }, R"({"scanBt":{"timeout":5}})"},
      {"send_get_bluetooth_devices", [](LgxApi& a) { a.send_get_bluetooth_devices(); }, R"({"getBtDevices":null})"},
      {"sendRunScript", [](LgxApi& a) { a.sendRunScript(); }, R"({"runScript":null})"},
      {"start_telemetry", [](LgxApi& a) { a.start_telemetry(50); }, R"({"setTelemetry":{"rate":50}})"},
      {"stop_telemetry", [](LgxApi& a) { a.stop_telemetry(); }, R"({"setTelemetry":{"rate":0}})"},
      {"send_alertmessage", [](LgxApi& a) { a.send_alertmessage("pit1", "Box this lap", 2); },
       R"({"alertmessage":{"id":"pit1","message":"Box this lap","priority":2,"fwd":false}})"},
      {"get_meta", [](LgxApi& a) { a.get_meta(); }, R"({"getMeta":null})"},
      {"set_active_track", [](LgxApi& a) { a.set_active_track(kTrack); },
       R"({"setActiveTrack":{"track":{"id":1697040000,"type":1,"sf":[47.22,14.76]}}})"},
      {"reset_lap_stats", [](LgxApi& a) { a.reset_lap_stats(); }, R"({"resetLapStats":null})"},
      {"sample()", [](LgxApi& a) { a.sample(); }, R"({"s":0})"},
      {"sample(true)", [](LgxApi& a) { a.sample(true); }, R"({"s":{"meta":1}})"},
      {"send_api_msg", [](LgxApi& a) { a.send_api_msg(Json::parse(R"({"alertmsgAck":{"id":"pit1"}})")); },
       R"({"alertmsgAck":{"id":"pit1"}})"},
      // The operations with either form write at once when their callbacks are missing.
      {"getImuCfg(3)", [](LgxApi& a) { a.getImuCfg(3); }, R"({"getImuCfg":"3"})"},
      {"getImuCfg()", [](LgxApi& a) { a.getImuCfg(); }, R"({"getImuCfg":null})"},
      {"getTrackCfg()", [](LgxApi& a) { a.getTrackCfg(); }, R"({"getTrackCfg":null})"},
      {"get_status()", [](LgxApi& a) { a.get_status(); }, R"({"getStatus":null})"},
      {"setLogfileLevel(2, none, fail)", [](LgxApi& a) { a.setLogfileLevel(2, {}, [](const std::string&) {}); },
       R"({"setLogfileLevel":{"level":2}})"},
      {"getLogfile()", [](LgxApi& a) { a.getLogfile(); }, R"({"getLogfile":null})"},
  };
}

// Kept apart from QueuedCommandTest, which uses the plain LinkFixture because its jobs finish only
// when the logger replies.
class CommandWireTest : public LinkFixture {
 protected:
  // GoogleTest default-constructs the fixture for each test, so the choice of logger has to be
  // made here rather than in the test body.
  CommandWireTest() : LinkFixture(FakeLogger()) {}  // answers nothing: direct operations await nothing
};

using QueuedCommandTest = LinkFixture;

}  // namespace

// Sends the whole table back to back with no wait between operations, then compares everything the
// logger received in one pass. This checks the order of the commands on the wire as well as their
// text.
TEST_F(CommandWireTest, EveryDirectOperationWritesItsCommandAtOnce) {
  auto cases = direct_cases();
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    c.op(*api);
    // The logger's received lines keep their terminator, so the CR is part of the comparison and a
    // command sent without one would fail.
    expected.push_back(std::string(c.wire) + "\r");
  }
  // A returned call does not show that the logger has read the line yet, so the snapshot below is
  // taken only after the expected number has arrived.
  ASSERT_TRUE(wait_lines(expected.size(), "every command at the logger"));
  auto got = fake.logger().received_lines();
  // Ends the test on a mismatch, which keeps got[i] within range in the loop below and also
  // catches surplus lines.
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(got[i], expected[i]) << cases[i].label;
  // These two log lines come from the get_meta and set_active_track rows, so removing either row
  // breaks the check. The track is logged bare, without the setActiveTrack wrapper that goes on
  // the wire.
  EXPECT_TRUE(log.contains("LGXAPI: sending meta"));
  EXPECT_TRUE(log.contains(R"(LGXAPI: setting active track: {"id":1697040000,"type":1,"sf":[47.22,14.76]})"));
}

// Runs one queued operation at a time and checks three things for each: it ends in the win
// callback, it returns the expected reply, and it sent exactly the listed commands.
TEST_F(QueuedCommandTest, EveryQueuedOperationSendsItsCommandsAndReturnsTheAwaitedReply) {
  // Replies must be scripted before the jobs run. These four are repeated as expected results in
  // the table, so both places change together; the other rows rely on what the fixture's logger
  // already answers.
  fake.logger().reply("getImuCfg", Json::parse(R"({"imuCfg":{"0":{"nm":"AccelX"}}})"));
  fake.logger().reply("getTrackCfg", Json::parse(R"({"trackCfg":{"rad":0.0001}})"));
  fake.logger().reply("getBtDevices", Json::parse(R"({"btDevices":[{"id":"AA","nm":"HR","hrm":1,"tpms":0,"rssi":-60}]})"));
  fake.logger().reply("getLogfile", Json::parse(R"({"logfile":"hello\n"})"));

  struct Case {
    const char* label;
    std::function<void(LgxApi&, WinCallback, FailCallback)> op;
    // A list, because one operation may send several commands; calibrate_imu sends calImu and then
    // flashCfg.
    std::vector<std::string> wire;
    // Parsed before it is compared, so unlike wire its spacing does not matter.
    const char* result;
  };
  // These three strings need names of their own: the table stores their c_str() pointers, which
  // would dangle if they pointed into temporaries.
  const std::string ver = Json::object({{"ver", FakeLogger::default_version()}}).dump();
  const std::string caps = Json::object({{"capabilities", FakeLogger::default_capabilities()}}).dump();
  const std::string status = Json::object({{"status", FakeLogger::default_status()}}).dump();
  // Most rows return the reply message as received, but calibrate_imu gathers the replies to both
  // its commands under one calImu member. With callbacks, getImuCfg(3) sends null and reads every
  // channel, whereas the direct form in the first table sends "3".
  const Case cases[] = {
      {"getVersion", [](LgxApi& a, auto w, auto f) { a.getVersion(w, f); }, {R"({"getVer":null})"}, ver.c_str()},
      {"get_capabilities", [](LgxApi& a, auto w, auto f) { a.get_capabilities(w, f); }, {R"({"getCapabilities":null})"},
       caps.c_str()},
      {"format_flash_storage", [](LgxApi& a, auto w, auto f) { a.format_flash_storage(w, f); }, {R"({"formatSd":null})"},
       R"({"formatSd":1})"},
      {"runScript", [](LgxApi& a, auto w, auto f) { a.runScript(w, f); }, {R"({"runScript":null})"}, R"({"runScript":1})"},
      {"calibrate_imu", [](LgxApi& a, auto w, auto f) { a.calibrate_imu(w, f); }, {R"({"calImu":1})", R"({"flashCfg":null})"},
       R"({"calImu":{"calImu":1,"flashCfg":1}})"},
      {"scan_bluetooth", [](LgxApi& a, auto w, auto f) { a.scan_bluetooth(5, w, f); }, {R"({"scanBt":{"timeout":5}})"},
       R"({"scanBt":1})"},
      {"get_bluetooth_devices", [](LgxApi& a, auto w, auto f) { a.get_bluetooth_devices(w, f); }, {R"({"getBtDevices":null})"},
       R"({"btDevices":[{"id":"AA","nm":"HR","hrm":1,"tpms":0,"rssi":-60}]})"},
      {"getImuCfg(3, cbs) reads every channel", [](LgxApi& a, auto w, auto f) { a.getImuCfg(3, w, f); },
       {R"({"getImuCfg":null})"}, R"({"imuCfg":{"0":{"nm":"AccelX"}}})"},
      {"getTrackCfg(cbs)", [](LgxApi& a, auto w, auto f) { a.getTrackCfg(w, f); }, {R"({"getTrackCfg":null})"},
       R"({"trackCfg":{"rad":0.0001}})"},
      {"get_status(cbs)", [](LgxApi& a, auto w, auto f) { a.get_status(w, f); }, {R"({"getStatus":null})"}, status.c_str()},
      {"setLogfileLevel(cbs)", [](LgxApi& a, auto w, auto f) { a.setLogfileLevel(3, w, f); },
       {R"({"setLogfileLevel":{"level":3}})"}, R"({"logfileLevel":1})"},
      {"getLogfile(cbs)", [](LgxApi& a, auto w, auto f) { a.getLogfile(w, f); }, {R"({"getLogfile":null})"},
       R"({"logfile":"hello\n"})"},
  };
  for (const auto& c : cases) {
    // Without this, the lines of earlier rows would still be in the list compared at the end of
    // the pass.
    fake.logger().clear_received();
    // A fresh result for each row, so an earlier win cannot pass for this one.
    JobResult r;
    c.op(*api, r.on_win(), r.on_fail());
    // The job has to finish before its result is read and before the next row clears the received
    // lines.
    ASSERT_TRUE(wait_job(r, c.label));
    // The failure text is read only when there is no win, since the streamed part is evaluated
    // only if the assertion fails.
    ASSERT_TRUE(r.win) << c.label << ": " << *r.fail;
    EXPECT_EQ(*r.win, Json::parse(c.result)) << c.label;
    std::vector<std::string> wire;
    for (const auto& w : c.wire) wire.push_back(w + "\r");
    // Compares the whole list, so an extra, missing or reordered command fails even when the
    // result was right.
    EXPECT_EQ(fake.logger().received_lines(), wire) << c.label;
  }
  // Checked once after the loop to cover all rows: no job may have cost the link, even if it still
  // returned its result.
  EXPECT_EQ(disconnects, 0);
}
