// The protocol client core against the fake logger: framing, receiving and dispatching, and command
// sequences with their waits, pokes, retries, progress and failures.
#include "link_fixture.h"

#include <algorithm>
#include <future>

using namespace velquist;
using namespace velquist::test;

namespace {

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

using LinkTest = LinkFixture;

class SilentLinkTest : public LinkFixture {
 protected:
  SilentLinkTest() : LinkFixture(FakeLogger()) {}
};

}  // namespace

TEST_F(LinkTest, FramesGetAndSetCommandsByteForByte) {
  api->sendGet("getImuCfg", 0);
  api->sendGet("getImuCfg");
  api->sendSet("setAnalogCfg", Json::parse(R"({"nm":"Öl","ut":"°C","sr":50,"min":0.0})"), 3);
  api->sendSet("setLapCfg", Json::parse(R"({"lapCfg":{"z":1,"a":2}})"));
  api->sendSet("setWifiCfg", Json::parse(R"({"client":{"ssid":"pits","password":"hunter2"}})"));
  ASSERT_TRUE(wait_lines(5, "five commands"));
  EXPECT_EQ(fake.logger().received_lines(),
            (std::vector<std::string>{
                "{\"getImuCfg\":\"0\"}\r",
                "{\"getImuCfg\":null}\r",
                "{\"setAnalogCfg\":{\"3\":{\"nm\":\"\\u00d6l\",\"ut\":\"\\u00b0C\",\"sr\":50,\"min\":0.0}}}\r",
                "{\"setLapCfg\":{\"lapCfg\":{\"z\":1,\"a\":2}}}\r",
                "{\"setWifiCfg\":{\"client\":{\"ssid\":\"pits\",\"password\":\"hunter2\"}}}\r",
            }));
  // The logger gets the password; the log never shows it.
  EXPECT_TRUE(log.contains(R"(LGXAPI: Tx: {"setWifiCfg":{"client":{"ssid":"pits","password":"****"}}})"));
  for (const auto& l : log.lines()) EXPECT_EQ(l.text.find("hunter2"), std::string::npos) << l.text;
  wait_until([&] { return tx_hooks == 5; }, 10s, "on_tx per command");
}

TEST_F(LinkTest, ReceivedMessagesReachListenersOfTheirFirstListenedKeyWithTheClientAsSource) {
  std::vector<std::pair<Json, MessageSource*>> metas;
  std::mutex m;
  api->addListener("meta", [&](const Json& msg, MessageSource* src) {
    std::lock_guard lock(m);
    metas.emplace_back(msg, src);
  });
  fake.send_line(R"({"a":1,"meta":{"ch":[1]}})");
  ASSERT_TRUE(wait_until([&] { std::lock_guard lock(m); return !metas.empty(); }, 10s, "meta message"));
  std::lock_guard lock(m);
  EXPECT_EQ(metas[0].first, Json::parse(R"({"a":1,"meta":{"ch":[1]}})"));
  EXPECT_EQ(metas[0].second, api.get());
}

TEST_F(LinkTest, ReceiveLogsAndCountsLinesThatCarryNoMessage) {
  // One line at a time: lines that arrive while a hook call waits share that call.
  fake.send_line(R"({"s":{"t":100,"d":[1,2]}})");
  ASSERT_TRUE(wait_until([&] { return rx_hooks == 1; }, 10s, "a sample counted as traffic"));
  fake.send_line("{oops");
  ASSERT_TRUE(wait_until([&] { return rx_hooks == 2; }, 10s, "an undecodable line counted as traffic"));
  fake.send_line(R"([{"password":"letmein"}])");
  fake.send_line(R"({"wifiCfg":{"ap":{"password":"letmein"}}})");
  ASSERT_TRUE(wait_until([&] { return rx_hooks == 3; }, 10s, "three lines counted as traffic"));
  ASSERT_TRUE(wait_until([&] { return log.contains(R"(LGXAPI: Rx: {"wifiCfg":{"ap":{"password":"****"}}})"); }, 3s,
                         "masked Rx line"));

  bool sample_at_trace = false;
  for (const auto& l : log.lines()) {
    if (l.text == R"(LGXAPI: Rx: {"s":{"t":100,"d":[1,2]}})") sample_at_trace = l.level == spdlog::level::trace;
    EXPECT_EQ(l.text.find("letmein"), std::string::npos) << l.text;
  }
  EXPECT_TRUE(sample_at_trace);
  EXPECT_TRUE(log.contains("LGXAPI: Rx: a line of 5 bytes, not JSON"));
  EXPECT_TRUE(log.contains("LGXAPI: Rx: a JSON array of 24 bytes, not an object"));
  EXPECT_TRUE(log.contains("LGXAPI: 1 received line was JSON but no object and went to no listener; the last: "
                           "a JSON array of 24 bytes"));
}

namespace lgxapi_test {

// The lines the warnings "LGXAPI: N received line(s) ... not JSON" count, added up.
std::size_t lines_told_not_json(const LogCapture& log) {
  std::size_t total = 0;
  for (const auto& text : log.texts(spdlog::level::warn)) {
    const std::string lead = "LGXAPI: ";
    if (!text.starts_with(lead) || text.find("not JSON") == std::string::npos) continue;
    total += std::stoul(text.substr(lead.size()));
  }
  return total;
}

}  // namespace lgxapi_test

// A line that is no JSON reaches no listener but is told, once, with its reason; a flood of them is told at
// most once a second with the count. Each still counts as traffic, and the line after them is read.
TEST_F(LinkTest, LinesThatAreNoJsonAreToldWithTheirReasonAtMostOnceASecond) {
  std::atomic<int> received{0};
  api->addListener("ok", [&](const Json&, MessageSource*) { ++received; });
  fake.send_line("{oops");
  ASSERT_TRUE(wait_until([&] { return lgxapi_test::lines_told_not_json(log) == 1; }, 10s, "the line told"));
  const auto first = log.texts(spdlog::level::warn).back();
  EXPECT_TRUE(first.starts_with("LGXAPI: 1 received line was not JSON and went to no listener; the last: a line of 5 bytes | "))
      << first;
  EXPECT_NE(first.find("syntax error"), std::string::npos) << first;

  constexpr std::size_t FLOOD_LINES = 2000;
  std::string flood;
  for (std::size_t i = 0; i < FLOOD_LINES; ++i) flood += "{\"s\":{\"d\":[1,\r\n";
  fake.send_raw(flood + "{\"ok\":1}\r\n");
  ASSERT_TRUE(wait_until([&] { return received == 1; }, 30s, "the line after the flood"));
  // The rest of the flood is told within about a second, with its count.
  ASSERT_TRUE(wait_until([&] { return lgxapi_test::lines_told_not_json(log) == FLOOD_LINES + 1; }, 10s, "the flood told"));
  const auto warnings = log.texts(spdlog::level::warn);
  EXPECT_LE(std::count_if(warnings.begin(), warnings.end(),
                          [](const std::string& text) { return text.find("not JSON") != std::string::npos; }),
            4)
      << "not one warning per line";
}

namespace lgxapi_test {

// The tail of a configuration reply the port opened on while the logger was in mid-line, which the receive
// thread reads as a line of its own, and what it still holds of the password.
struct CutTail {
  const char* tail;
  const char* secret;
};
const CutTail CUT_TAILS[] = {
    // Cut before the member name.
    {R"({"ap":{"password":"TOPSECRET1"}}})", "TOPSECRET1"},
    {R"("password":"TOPSECRET2"}}})", "TOPSECRET2"},
    // Cut inside it (the Bluetooth section's "pass" and the cellular "apnPass" too).
    {R"(password":"TOPSECRET3"}}})", "TOPSECRET3"},
    {R"(rd":"TOPSECRET9"}}})", "TOPSECRET9"},
    {R"(ss":"TOPSECRET4"}})", "TOPSECRET4"},
    {R"(Pass":"TOPSECRET10","apnUser":"u"}})", "TOPSECRET10"},
    // Cut after it, and inside the value.
    {R"(":"TOPSECRET5"}}})", "TOPSECRET5"},
    {R"("TOPSECRET7"}}})", "TOPSECRET7"},
    {R"(TOPSECRET11"}}})", "TOPSECRET11"},
    {R"(CRET8"}}})", "CRET8"},
};

}  // namespace lgxapi_test

// A line that is no JSON is told by its length and the parser's reason, never by its text: a mask finds a
// password by the member name before it, and a line cut short may have lost that name.
TEST_F(LinkTest, ALineCutShortIsToldByItsLengthNeverByItsText) {
  std::atomic<int> after{0};
  api->addListener("after", [&](const Json&, MessageSource*) { ++after; });
  std::string burst;
  for (const auto& c : lgxapi_test::CUT_TAILS) burst += std::string(c.tail) + "\r\n";
  fake.send_raw(burst + "{\"after\":1}\r\n");
  ASSERT_TRUE(wait_until([&] { return after == 1; }, 10s, "the line after the tails"));
  ASSERT_TRUE(wait_until([&] { return lgxapi_test::lines_told_not_json(log) == std::size(lgxapi_test::CUT_TAILS); }, 10s,
                         "every tail told"));
  for (const auto& c : lgxapi_test::CUT_TAILS) {
    SCOPED_TRACE(c.tail);
    const std::string length = "a line of " + std::to_string(std::string_view(c.tail).size()) + " bytes";
    EXPECT_TRUE(log.contains("LGXAPI: Rx: " + length + ", not JSON"));
    for (const auto& l : log.lines()) EXPECT_EQ(l.text.find(c.secret), std::string::npos) << l.text;
  }
  const std::string first = "LGXAPI: 1 received line was not JSON and went to no listener; the last: a line of " +
                            std::to_string(std::string_view(lgxapi_test::CUT_TAILS[0].tail).size()) + " bytes | at byte ";
  EXPECT_EQ(log.count_containing(first), 1u);
}

namespace lgxapi_test {

// Lines that are JSON but no object, as a logger script prints values, and what each holds that no member
// name points at.
struct BareValue {
  const char* line;
  const char* told;
  const char* secret;
};
const BareValue BARE_VALUES[] = {
    {R"("ZQXstr01")", "a JSON string of 10 bytes", "ZQXstr01"},
    {R"(["password","ZQXarr02"])", "a JSON array of 23 bytes", "ZQXarr02"},
    {R"(["pin",1234])", "a JSON array of 12 bytes", "1234"},
    {R"([["apnPass"],["ZQXarr03"]])", "a JSON array of 26 bytes", "ZQXarr03"},
    {R"([{"v":"ZQXobj04"}])", "a JSON array of 18 bytes", "ZQXobj04"},
    {"987654321", "a JSON number of 9 bytes", "987654321"},
};

}  // namespace lgxapi_test

// A line that is JSON but no object is told by its kind and length, never by its text: a list of names and
// values or a bare string holds a secret no member name points at.
TEST_F(LinkTest, ALineThatIsJsonButNoObjectIsToldByItsKindAndLengthNeverByItsText) {
  std::atomic<int> after{0};
  api->addListener("after", [&](const Json&, MessageSource*) { ++after; });
  std::string burst;
  for (const auto& c : lgxapi_test::BARE_VALUES) burst += std::string(c.line) + "\r\n";
  fake.send_raw(burst + "{\"after\":1}\r\n");
  ASSERT_TRUE(wait_until([&] { return after == 1; }, 10s, "the line after them"));
  const auto told = [&] {
    std::size_t total = 0;
    for (const auto& text : log.texts(spdlog::level::warn)) {
      if (text.find("JSON but no object and went to no listener") != std::string::npos) total += std::stoul(text.substr(8));
    }
    return total;
  };
  ASSERT_TRUE(wait_until([&] { return told() == std::size(lgxapi_test::BARE_VALUES); }, 10s, "every line told"));
  for (const auto& c : lgxapi_test::BARE_VALUES) {
    SCOPED_TRACE(c.line);
    EXPECT_TRUE(log.contains(std::string("LGXAPI: Rx: ") + c.told + ", not an object"));
    for (const auto& text : log.starting_with("LGXAPI: ")) EXPECT_EQ(text.find(c.secret), std::string::npos) << text;
  }
}

// Lines that are JSON but no object (a logger script that prints values, noise that reads as a number) carry
// no message: each costs only itself, counted as traffic and told at most once a second with the count, and
// however many come in a row they are no reason to reopen the link; the line after them is read.
TEST_F(LinkTest, LinesThatAreJsonButNoObjectCostOnlyThemselves) {
  std::atomic<int> received{0};
  api->addListener("ok", [&](const Json&, MessageSource*) { ++received; });
  const std::vector<std::string> lines = {"null", "1", "[]", R"("x")", "true", "-2.5e3", R"([{"ok":1}])", "0"};
  std::string burst;
  for (const auto& line : lines) burst += line + "\r\n";
  fake.send_raw(burst + "{\"ok\":1}\r\n");
  ASSERT_TRUE(wait_until([&] { return received == 1; }, 10s, "the line after them"));
  const auto told = [&] {
    std::size_t total = 0;
    for (const auto& text : log.starting_with("LGXAPI: ")) {
      if (text.find("JSON but no object and went to no listener") != std::string::npos) total += std::stoul(text.substr(8));
    }
    return total;
  };
  ASSERT_TRUE(wait_until([&] { return told() == lines.size(); }, 10s, "every line told"));
  EXPECT_LE(log.count_containing("JSON but no object"), 3u) << "not one warning per line";
  EXPECT_TRUE(log.contains_text("the last: a JSON number of 1 byte"));
  EXPECT_EQ(disconnects, 0);
  EXPECT_FALSE(log.contains_text("Too many Rx exceptions"));
  EXPECT_FALSE(log.contains_text("Message rx worker exception"));
  EXPECT_GE(rx_hooks, 1);
}

// A reply that never comes while the logger goes on sending (after the command's last send too) fails the
// job, but the link is no lost link: it stays up without a recovery, so whatever listens to it (a recording)
// goes on. (A logger that sends nothing after the last send is lost: SilentLinkTest.)
TEST_F(LinkTest, AReplyThatNeverComesWhileTheLoggerGoesOnSendingFailsOnlyTheJob) {
  fake.logger().refuse("getVer");
  std::atomic<int> heard{0};
  api->addListener("status", [&](const Json&, MessageSource*) { ++heard; });
  JobResult r;
  api->getVersion(r.on_win(), r.on_fail());
  ASSERT_TRUE(wait_lines(1, "first send"));
  ASSERT_TRUE(run_out_unanswered("getVer", 3));
  ASSERT_TRUE(wait_until([&] { return fake.logger().count("getVer") == 4; }, 10s, "the last send"));
  fake.send_line(R"({"status":{}})");
  ASSERT_TRUE(wait_until([&] { return heard == 1; }, 10s, "the logger's status"));
  ASSERT_TRUE(run_out_unanswered("getVer", 1));
  ASSERT_TRUE(wait_job(r, "failed version job"));
  ASSERT_TRUE(r.fail);
  EXPECT_EQ(*r.fail, "Timeout waiting for ver");
  fake.send_line(R"({"status":{}})");
  ASSERT_TRUE(wait_until([&] { return heard == 2; }, 10s, "a status after the failure, on the same link"));
  EXPECT_EQ(disconnects, 0);
  EXPECT_TRUE(comms->isOpen());
  EXPECT_EQ(fake.logger().count("getVer"), 4) << "no search asked for the version again";
}

TEST_F(LinkTest, SequenceWithThreeCommandsReportsProgressAndWrapsResultsUnderItsRoot) {
  std::vector<double> progress;
  api->set_on_progress([&](double p) { progress.push_back(p); });
  JobResult r;
  std::vector<LgxCmd> cmds;
  cmds.push_back({"ver", [&](const std::vector<Json>&) { api->sendGetVersion(); }});
  cmds.push_back({"capabilities", [&](const std::vector<Json>&) { api->getCapabilities(); }});
  cmds.push_back({"status", [&](const std::vector<Json>&) { api->getStatus(); }});
  api->_queue_multiple(std::move(cmds), "lgxCfg", r.on_win(), r.on_fail());
  ASSERT_TRUE(wait_job(r, "three-command job"));
  ASSERT_TRUE(r.win) << *r.fail;
  Json expected = Json::object();
  expected["ver"] = FakeLogger::default_version();
  expected["capabilities"] = FakeLogger::default_capabilities();
  expected["status"] = FakeLogger::default_status();
  EXPECT_EQ(*r.win, obj("lgxCfg", expected));
  ASSERT_TRUE(wait_until([&] { return progress.size() == 4; }, 10s, "four progress reports"));
  EXPECT_DOUBLE_EQ(progress[0], 0.0);
  EXPECT_NEAR(progress[1], 33.333, 0.001);
  EXPECT_NEAR(progress[2], 66.667, 0.001);
  EXPECT_DOUBLE_EQ(progress[3], 100.0);
  EXPECT_EQ(dispatcher.listener_count("ver") + dispatcher.listener_count("status"), 0u);  // awaited names released
}

TEST_F(LinkTest, PresentArgumentsReachTheCommandInOrderIncludingFalseAndZero) {
  std::vector<Json> seen;
  LgxCmd cmd{"setObd2Cfg", [&](const std::vector<Json>& args) {
               seen = args;
               api->set_obd2_channel_config(args[0], args[1].get<int>(), 0, args[2].get<bool>());
             }};
  cmd.payload = Json::array({Json::object()});
  cmd.index = 0;
  cmd.last = false;  // option absent: skipped
  JobResult r;
  api->executeSingle(std::move(cmd), r.on_win(), r.on_fail());
  ASSERT_TRUE(wait_job(r, "paged command"));
  EXPECT_EQ(seen, (std::vector<Json>{Json::array({Json::object()}), 0, false}));
  EXPECT_EQ(*r.win, Json::parse(R"({"setObd2Cfg":1})"));
}

TEST_F(LinkTest, SequenceAnsweredOnAResendSucceeds) {
  std::atomic<int> asked{0};
  fake.logger().reply_with("getVer", [&](const Json&) -> std::vector<FakeOutput> {
    if (++asked == 1) return {};
    return {FakeLogger::line(obj("ver", FakeLogger::default_version()))};
  });
  JobResult r;
  api->getVersion(r.on_win(), r.on_fail());
  ASSERT_TRUE(wait_lines(1, "first send"));
  ASSERT_TRUE(run_out_waits(2));
  ASSERT_TRUE(wait_job(r, "version job"));
  ASSERT_TRUE(r.win) << *r.fail;
  EXPECT_EQ(*r.win, obj("ver", FakeLogger::default_version()));
  EXPECT_EQ(fake.logger().received_bytes(), "{\"getVer\":null}\r  {\"getVer\":null}\r");
  EXPECT_EQ(log.starting_with("LGXAPI: Level 2 retry"), std::vector<std::string>{"LGXAPI: Level 2 retry for (0) ver"});
  EXPECT_EQ(disconnects, 0);
}

TEST_F(SilentLinkTest, SilentLoggerGetsFourSendsAndEightPokesThenTheJobFailsAndTheLinkDrops) {
  JobResult r;
  api->getVersion(r.on_win(), r.on_fail());
  ASSERT_TRUE(wait_lines(1, "first send"));
  ASSERT_TRUE(run_out_unanswered("getVer", 4));
  ASSERT_TRUE(wait_job(r, "failed version job"));
  ASSERT_TRUE(r.fail);
  EXPECT_EQ(*r.fail, "Timeout waiting for ver");
  ASSERT_TRUE(wait_until([&] { return disconnects == 1; }, 10s, "disconnect listener"));

  std::vector<std::string> expected;
  for (int attempt = 0; attempt < 4; ++attempt) {
    for (int wait = 0; wait < 2; ++wait) {
      expected.push_back("LGXAPI: Read message timeout waiting for ver (no reply within 0.05 s)");
      expected.push_back("LGXAPI: POKE");
    }
    expected.push_back("LGXAPI: Level 2 retry for (" + std::to_string(attempt) + ") ver");
  }
  EXPECT_EQ(log.texts(spdlog::level::warn), expected);
  EXPECT_EQ(log.texts(spdlog::level::err),
            std::vector<std::string>{"LGXAPI: Command sequence exception: CommandTimeoutException Timeout waiting for ver"});
  EXPECT_FALSE(api->connected());
  // Recovery dropped the link and searched again: the search asks the (still silent) logger once.
  // (Closing the link may drop a last poke still queued for the port, so only the sends are counted.)
  ASSERT_TRUE(wait_lines(5, "the search's version request")) << "received: " << fake.logger().received_bytes();
  // Set when the search was requested, which is after the disconnect listeners ran.
  EXPECT_EQ(api->level_2_retries(), lgxapi::AUTODETECT_LEVEL2_RETRIES);
  EXPECT_EQ(fake.logger().count("getVer"), 5);
  EXPECT_TRUE(fake.logger().received_bytes().starts_with(repeat("{\"getVer\":null}\r  ", 3) + "{\"getVer\":null}\r"));
}

TEST_F(LinkTest, ReplyUnderAnotherNameIsDiscardedAndTheWaitStartsAgain) {
  api->set_msg_rx_timeout(0.4);
  fake.logger().refuse("getVer");  // the test sends the logger's lines itself
  JobResult r;
  api->getVersion(r.on_win(), r.on_fail());
  ASSERT_TRUE(wait_lines(1, "version command"));
  ASSERT_TRUE(wait_until([&] { return replies.pending() == 1; }, 10s, "reply wait"));
  replies.advance(0.3);

  // A stray message three quarters into the wait: the wait starts again with the whole time-out.
  fake.send_line(R"({"x":1,"ver":{"major":9}})");
  ASSERT_TRUE(wait_until([&] { return replies.pending() == 1 && replies.time_to_next() > 0.35; }, 10s, "wait restarted"));
  EXPECT_NEAR(*replies.time_to_next(), 0.4, 1e-9);
  replies.advance(0.3);  // beyond the end of the first wait
  EXPECT_EQ(replies.pending(), 1u);
  fake.send_line(R"({"ver":)" + FakeLogger::default_version().dump() + "}");
  ASSERT_TRUE(wait_job(r, "version job"));
  ASSERT_TRUE(r.win) << *r.fail;
  EXPECT_EQ(*r.win, obj("ver", FakeLogger::default_version()));
  EXPECT_EQ(fake.logger().received_bytes(), "{\"getVer\":null}\r");  // no poke, no resend
  EXPECT_EQ(log.texts(spdlog::level::warn), std::vector<std::string>{"LGXAPI: rx message did not match expected name ver; x"});
}

TEST_F(LinkTest, AFloodOfLinesKeepsOneReceiveHookCallWaitingForTheGuiThread) {
  std::atomic<int> received{0};
  api->addListener("n", [&](const Json&, MessageSource*) { ++received; });
  // The GUI thread is busy (it processes nothing) while 300 lines arrive one after another.
  constexpr int kLines = 300;
  for (int i = 1; i <= kLines; ++i) {
    fake.send_line(R"({"n":)" + std::to_string(i) + "}");
    ASSERT_TRUE(wait_holding_events([&] { return received == i; }, 10s, "line " + std::to_string(i)));
  }
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(rx_hooks, 1) << "one call stood for all the lines";
  // Once it ran, the next line posts again.
  fake.send_line(R"({"n":0})");
  EXPECT_TRUE(wait_until([&] { return rx_hooks == 2; }, 10s, "the hook of a later line"));
}

TEST_F(LinkTest, ALineNestedTooDeepIsAnUndecodableLineAndTheNextLineStillArrives) {
  std::atomic<int> received{0};
  api->addListener("ok", [&](const Json&, MessageSource*) { ++received; });
  // An array nested 100,000 deep before a member of the same object.
  const std::string deep = R"({"x":)" + repeat("[", 100000) + repeat("]", 100000) + R"(,"y":1,"ok":1})";
  fake.send_line(deep);
  fake.send_line(R"({"ok":2})");
  ASSERT_TRUE(wait_until([&] { return received == 1; }, 10s, "the line after the deep one"));
  EXPECT_FALSE(log.contains_text("Message rx worker exception"));
}

TEST_F(LinkTest, SetVChanFromAnotherSourceIsForwardedAsASingleKeyCommand) {
  struct Cloud : MessageSource {
    bool send_api_msg(const Json&) override { return true; }
  } cloud;
  fake.logger().reply_with("setVChan", [](const Json&) { return std::vector<FakeOutput>{}; });
  dispatcher.dispatch_msg(Json::parse(R"({"setVChan":{"nm":"Boost","v":1.2},"auth":"tok"})"), &cloud);
  ASSERT_TRUE(wait_lines(1, "forwarded setVChan"));
  EXPECT_EQ(fake.logger().received_lines(), std::vector<std::string>{"{\"setVChan\":{\"nm\":\"Boost\",\"v\":1.2}}\r"});

  // The logger's own setVChan (source: the client) is not echoed back.
  fake.send_line(R"({"setVChan":{"nm":"Boost","v":1.3}})");
  dispatcher.dispatch_msg(Json::parse(R"({"setVChan":{"nm":"Boost","v":1.4}})"), api.get());
  ASSERT_TRUE(wait_until([&] { return rx_hooks == 1; }, 10s, "logger's setVChan received"));
  api->sendGetVersion();  // a marker after which nothing else may have arrived
  ASSERT_TRUE(wait_until([&] { return fake.logger().count("getVer") == 1; }, 10s, "marker"));
  EXPECT_EQ(fake.logger().count("setVChan"), 1);
}

TEST_F(LinkTest, FormatFlashStorageWaitsLongUntilItsCallbackRan) {
  JobResult r;
  api->format_flash_storage(r.on_win(), r.on_fail());
  EXPECT_DOUBLE_EQ(api->msg_rx_timeout(), 0.5);
  ASSERT_TRUE(wait_job(r, "format job"));
  EXPECT_EQ(*r.win, Json::parse(R"({"formatSd":1})"));
  EXPECT_DOUBLE_EQ(api->msg_rx_timeout(), 0.05);
}

TEST_F(LinkTest, CalibrationWithoutFlashReplyFailsNamingFlashCfg) {
  fake.logger().refuse("flashCfg");
  JobResult r;
  api->calibrate_imu(r.on_win(), r.on_fail());
  ASSERT_TRUE(wait_until([&] { return fake.logger().count("flashCfg") == 1; }, 10s, "flash command"));
  ASSERT_TRUE(run_out_unanswered("flashCfg", 4));
  ASSERT_TRUE(wait_job(r, "calibration job"));
  ASSERT_TRUE(r.fail);
  EXPECT_EQ(*r.fail, "Timeout waiting for flashCfg");
  EXPECT_EQ(fake.logger().count("calImu"), 1);  // the calibration itself was answered and not resent
}

TEST_F(LinkTest, ShutdownDuringAReplyWaitEndsTheJobAtOnceAndTellsItsCaller) {
  fake.logger().set_silent(true);
  api->set_msg_rx_timeout(30);
  JobResult r;
  api->getVersion(r.on_win(), r.on_fail());
  ASSERT_TRUE(wait_lines(1, "version command sent"));
  auto done = std::async(std::launch::async, [&] { api->shutdown_api(); });
  ASSERT_TRUE(wait_until([&] { return done.wait_for(0s) == std::future_status::ready; }, 10s, "prompt shutdown"));
  ASSERT_TRUE(wait_job(r, "stopped job"));
  EXPECT_EQ(r.fail, "Connection closed");
  EXPECT_FALSE(comms->isOpen());
}

TEST_F(LinkTest, SendOnAClosedTransportStartsRecoveryWithoutRaising) {
  VersionConfig v;
  v.name = "LGX_R3";
  v.major = 2;
  api->detect_win(v);
  ASSERT_TRUE(api->connected());
  comms->close();
  api->disable_autorecover();
  EXPECT_NO_THROW(api->sendGetVersion());
  EXPECT_FALSE(api->connected());
  EXPECT_EQ(disconnects, 1);
  EXPECT_TRUE(log.contains("LGXAPI: sendCommand exception caused by 'Port Closed'"));
  EXPECT_FALSE(log.contains("LGXAPI: attempting to recover connection"));  // auto-recover is off
  EXPECT_EQ(api->level_2_retries(), lgxapi::DEFAULT_LEVEL2_RETRIES);
}

// ---------------------------------------------------------------- a transport that fails on demand

namespace {

class StubComms : public Comms {
 public:
  StubComms() : Comms(std::string("stub"), CommsTimings{0.05, 0.005, 0, 0.1}) {}
  std::vector<std::string> get_available_devices() override { return {"stub"}; }
  bool isOpen() const override { return open_; }
  void open() override { open_ = true; }
  void close() override { open_ = false; }
  std::optional<std::string> read_message() override {
    if (read_errors_left > 0) {
      --read_errors_left;
      ++reads;
      throw std::runtime_error("bad read");
    }
    ++reads;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return std::nullopt;
  }
  void write_message(const std::string& text) override {
    std::lock_guard lock(m);
    written.push_back(text);
    if (text == " " && fail_pokes) throw CommsErrorException(std::string("boom"));
  }
  bool is_wireless() const override { return false; }

  std::atomic<bool> open_{true};
  std::atomic<int> read_errors_left{0};
  std::atomic<int> reads{0};
  std::atomic<bool> fail_pokes{false};
  std::mutex m;
  std::vector<std::string> written;
};

class StubLinkTest : public ::testing::Test {
 protected:
  StubLinkTest() {
    LgxApiOptions options;
    options.timings = fast_api_timings();
    options.dispatcher = &dispatcher;
    api = std::make_unique<LgxApi>(nullptr, [this] { ++disconnects; }, nullptr, options);
  }
  ~StubLinkTest() override {
    api.reset();
    QCoreApplication::sendPostedEvents();
  }

  LogCapture log{spdlog::level::debug};
  std::shared_ptr<StubComms> stub = std::make_shared<StubComms>();
  ApiDispatcher dispatcher;
  std::atomic<int> disconnects{0};
  std::unique_ptr<LgxApi> api;
};

}  // namespace

TEST_F(StubLinkTest, TransportErrorDuringASequenceFailsTheJobAndRecovers) {
  stub->fail_pokes = true;
  api->init_api(stub);
  JobResult r;
  api->get_capabilities(r.on_win(), r.on_fail());
  ASSERT_TRUE(wait_until([&] { return r.done(); }, 10s, "job failed by the transport"));
  ASSERT_TRUE(r.fail);
  EXPECT_EQ(*r.fail, "caused by 'boom'");
  ASSERT_TRUE(wait_until([&] { return disconnects == 1; }, 10s, "disconnect listener"));
  // Recovery searched again: the silent stub was asked for its version, given up and closed.
  ASSERT_TRUE(wait_until([&] { return log.contains("LGXAPI: Did not find device"); }, 10s, "search after recovery"));
  EXPECT_FALSE(stub->isOpen());
  std::lock_guard lock(stub->m);
  EXPECT_EQ(stub->written, (std::vector<std::string>{"{\"getCapabilities\":null}\r", " ", "{\"getVer\":null}\r"}));
}

TEST_F(StubLinkTest, SixReadErrorsInARowStartRecoveryOnce) {
  api->disable_autorecover();  // no search gets requested, so only the error count decides
  stub->read_errors_left = 6;
  api->init_api(stub);
  ASSERT_TRUE(wait_until([&] { return stub->reads > 20; }, 10s, "reads after the errors"));
  EXPECT_EQ(disconnects, 1);
  EXPECT_EQ(log.count("LGXAPI: Too many Rx exceptions; re-opening connection"), 1);
  EXPECT_EQ(log.count("LGXAPI: Message rx worker exception: '' | bad read"), 6);
}

TEST_F(StubLinkTest, ListenersAreRemovedByHandleAndUnknownHandlesAreAnError) {
  int connects = 0;
  auto h = api->add_connect_listener([&] { ++connects; });
  api->detect_win(VersionConfig{});
  api->remove_connect_listener(h);
  api->detect_win(VersionConfig{});
  EXPECT_EQ(connects, 1);
  EXPECT_THROW(api->remove_connect_listener(h), std::invalid_argument);
  EXPECT_THROW(api->remove_disconnect_listener(12345), std::invalid_argument);
}

TEST_F(StubLinkTest, FirmwareUpdateNeedsAWiredTransport) {
  EXPECT_FALSE(api->is_firmware_update_supported());
  EXPECT_FALSE(api->is_wireless_connection());
  api->init_api(stub);
  EXPECT_TRUE(api->is_firmware_update_supported());
  EXPECT_FALSE(api->is_wireless_connection());
}
