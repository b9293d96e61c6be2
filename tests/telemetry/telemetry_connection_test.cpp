/*
 * Runs a TelemetryConnection against a fake server on the loopback address and checks the exact
 * lines it sends, the statuses it reports and what it logs. The first test needs no connection and
 * fixes the text of the messages; the others share a fixture that owns the server, the data bus
 * and both sample queues. Samples put into the queue come out as lines at the server, while server
 * replies come back through callbacks into the statuses and messages lists. The tests therefore
 * wait on those lists or on the server's lines before they assert, and many end a batch of input
 * with a marker message to know that everything before it was handled.
 */
#include "telemetry/telemetry_connection.h"

#include "databus/databus.h"

#include "support/channel_meta_builder.h"
#include "support/fake_telemetry_server.h"
#include "support/log_capture.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace velquist;
using velquist::test::FakeTelemetryServer;
using velquist::test::wait_until;

namespace telemetry_connection_test {

// Only a failing test uses up this bound, so it can be generous; the short time-outs under test
// are set through TelemetryTimings instead.
constexpr auto kWait = std::chrono::seconds(10);

ChannelMetaMap channel_map(const std::vector<Json>& records) {
  ChannelMetaMap m;
  for (const auto& r : records) {
    ChannelMeta meta = test::meta(r);
    m.set(meta.name, meta);
  }
  return m;
}

TelemetrySample sample(std::uint64_t tick, std::initializer_list<std::pair<const char*, double>> values) {
  TelemetrySample s;
  s.tick = tick;
  for (const auto& [k, v] : values) s.values.set(k, v);
  return s;
}

TEST(TelemetryWire, LinesAreByteExact) {
  EXPECT_EQ(auth_message("KEY-9 \xC3\xA9"), R"({"cmd": {"auth": {"deviceId": "KEY-9 \u00e9", "apiVer": 1.1}}})");

  // Covers the rate cap and the defaults: A asks for 50 and is described with 10, B keeps its 5,
  // and C, which names no unit or range, gets an empty unit and 0 to 100.
  auto abc = telemetry_channels(channel_map({{{"nm", "A"}, {"ut", "kph"}, {"sr", 50}, {"min", 0}, {"max", 300}},
                                             {{"nm", "B"}, {"ut", "G"}, {"sr", 5}, {"min", -2.5}, {"max", 2.5}},
                                             {{"nm", "C"}, {"sr", 10}}}));
  EXPECT_EQ(meta_message(abc),
            R"({"s": {"meta": [{"nm": "A", "ut": "kph", "sr": 10, "min": 0, "max": 300}, )"
            R"({"nm": "B", "ut": "G", "sr": 5, "min": -2.5, "max": 2.5}, {"nm": "C", "ut": "", "sr": 10, "min": 0, "max": 100}]}})");

  struct Case {
    const char* name;
    std::size_t channels;
    TelemetrySample sample;
    std::string line;
  };
  std::vector<std::string> names;
  std::vector<Json> records;
  // 33 channels are one more than the bits of a 32-bit mask word, so the same list serves both
  // sides of that boundary.
  for (int i = 0; i < 33; ++i) {
    names.push_back("c" + std::to_string(i));
    records.push_back(Json{{"nm", names.back()}});
  }
  auto many = telemetry_channels(channel_map(records));
  TelemetrySample all32;
  all32.tick = 9;
  // Each channel carries its own number, which makes the order visible in the line: sorting by
  // name would put c9 after c32.
  for (int i = 0; i < 32; ++i) all32.values.set(names[static_cast<std::size_t>(i)], i);
  TelemetrySample only32 = sample(10, {{"c32", 2.25}});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The data array holds the values present, in channel order, then a mask with one bit per
  // channel. With A, B and C as bits 1, 2 and 4, a sample of A and C ends in 5. The mask is what
  // tells a real 0 from a missing value: B at 0 gives [0, 2], while a sample with nothing usable
  // gives just [0].
  const Case cases[] = {
      {"the example", 3, sample(42, {{"A", 1.5}, {"C", 7}}), R"({"s": {"d": [1.5, 7, 5], "t": 42}})"},
      {"zero is sent and flagged", 3, sample(43, {{"B", 0}}), R"({"s": {"d": [0, 2], "t": 43}})"},
      {"not finite is absent", 3, sample(44, {{"A", nan}, {"B", inf}, {"C", -0.125}}), R"({"s": {"d": [-0.125, 4], "t": 44}})"},
      {"unknown channels are ignored", 3, sample(45, {{"Z", 1}}), R"({"s": {"d": [0], "t": 45}})"},
      {"no channels", 0, sample(7, {{"A", 1}}), R"({"s": {"d": [0], "t": 7}})"},
  };
  for (const auto& c : cases) {
    // The count only selects between the three channels and none at all; a sample for no channels
    // still carries one mask word.
    TelemetryChannels chans = c.channels ? abc : TelemetryChannels{};
    EXPECT_EQ(sample_message(chans, c.sample), c.line) << c.name;
  }
  TelemetryChannels first32(many.begin(), many.begin() + 32);
  std::string line32 = sample_message(first32, all32);
  // All 32 bits set give 4294967295, which also shows that the mask is written as an unsigned
  // number.
  EXPECT_TRUE(line32.ends_with(", 30, 31, 4294967295], \"t\": 9}}")) << "32 channels: one mask word: " << line32;
  // The 33rd channel is the lowest bit of the second word, so the first word is 0 and the second
  // is 1.
  EXPECT_EQ(sample_message(many, only32), R"({"s": {"d": [2.25, 0, 1], "t": 10}})") << "33 channels: two mask words";
  EXPECT_EQ(telemetry_json(Json{{"alertAck", {{"id", 3}, {"ok", true}, {"txt", "\xE2\x9C\x93"}}}}),
            R"({"alertAck": {"id": 3, "ok": true, "txt": "\u2713"}})");
}

// Holds both ends of the conversation. The connections made by a test call back into this object,
// so they have to be gone before it is; as locals of the test body they are.
class TelemetryConnectionTest : public ::testing::Test {
 protected:
  struct Status {
    std::string status;
    std::optional<std::string> message;
    int code;
  };

  // The first argument is the number of the connection attempt: 1 starts afresh, while a higher
  // one resends from the backfill queue. The queues are shared with the connection, so a test can
  // fill and inspect them while it runs. The callbacks append to plain vectors without a lock, so
  // they must run on the thread that reads them.
  std::unique_ptr<TelemetryConnection> make(int attempts, const ChannelMetaMap& channels, TelemetryTimings timings = {},
                                            std::string key = "KEY-9") {
    return std::make_unique<TelemetryConnection>(
        "127.0.0.1", server.port(), std::move(key), channels, &bus,
        [this](const std::string& s, const std::optional<std::string>& m, int code) { statuses.push_back({s, m, code}); },
        [this](const Json& msg) { messages.push_back(msg); }, samples, backfill, attempts, timings);
  }

  std::vector<int> codes() const {
    std::vector<int> out;
    for (const auto& s : statuses) out.push_back(s.code);
    return out;
  }
  // Looks through everything reported so far, so a test that makes several connections clears
  // statuses before each, or an old code would end the next wait at once.
  bool has_code(int code) const {
    for (const auto& s : statuses) {
      if (s.code == code) return true;
    }
    return false;
  }
  bool server_has(int connection, const std::string& line) const {
    for (const auto& l : server.lines_of(connection)) {
      if (l == line) return true;
    }
    return false;
  }

  // Captured from debug level up, so that the searches for the key cover the debug lines as well.
  velquist::test::LogCapture log{spdlog::level::debug};
  FakeTelemetryServer server;
  DataBus bus;
  std::shared_ptr<SampleQueue> samples = std::make_shared<SampleQueue>(MAX_SAMPLE_QUEUE_SIZE);
  std::shared_ptr<BackfillQueue> backfill = std::make_shared<BackfillQueue>();
  std::vector<Status> statuses;
  std::vector<Json> messages;
  // A asks for more than the cap and is described with 10; B keeps its 1.
  ChannelMetaMap ab = channel_map({{{"nm", "A"}, {"sr", 25}}, {{"nm", "B"}, {"sr", 1}}});
};

TEST_F(TelemetryConnectionTest, FirstConnectionAuthenticatesDescribesAndStreamsWithoutBackfill) {
  const std::string meta = R"({"s": {"meta": [{"nm": "A", "ut": "", "sr": 10, "min": 0, "max": 100}, {"nm": "B", "ut": "", "sr": 1, "min": 0, "max": 100}]}})";
  server.set_auth_reply(Json{{"status", "ok"}, {"lt", 2}});
  // These two are queued before the connection starts and must never be sent. The tick 0 in the
  // backfill queue must not be resent either, though it stays there until a heartbeat acknowledges
  // it.
  samples->put(sample(1, {{"A", 1}}));
  samples->put(sample(2, {{"A", 2}}));
  backfill->put(sample(0, {}));
  auto c = make(1, ab);
  c->start_connection();
  ASSERT_TRUE(wait_until([&] { return has_code(ConnectionStatus::STATUS_STREAMING); }, kWait, "streaming"));
  EXPECT_EQ(codes(), (std::vector<int>{ConnectionStatus::STATUS_CONNECTED, ConnectionStatus::STATUS_AUTHORIZED,
                                       ConnectionStatus::STATUS_STREAMING}));
  EXPECT_EQ(statuses[0].message, "Vantri connected");
  EXPECT_EQ(statuses[1].message, "Vantri authorized");
  EXPECT_FALSE(statuses[2].message) << "streaming carries no text";
  // Put only once streaming is reported, since a sample queued earlier would be dropped with the
  // old ones.
  samples->put(sample(3, {{"A", 3.5}, {"B", -1}}));
  // Four lines are due: the authentication, the description twice, and the sample.
  ASSERT_TRUE(wait_until([&] { return server.lines_of(1).size() >= 4; }, kWait, "a sample"));
  auto lines = server.lines_of(1);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], R"({"cmd": {"auth": {"deviceId": "KEY-9", "apiVer": 1.1}}})");
  EXPECT_EQ(lines[1], meta) << "described at authorisation";
  EXPECT_EQ(lines[2], meta) << "and again by the consumer before its first sample";
  EXPECT_EQ(lines[3], R"({"s": {"d": [3.5, -1, 3], "t": 3}})") << "the first connection emptied the queue";
  ASSERT_TRUE(wait_until([&] { return backfill->ticks() == std::vector<std::uint64_t>{0, 3}; }, kWait, "sent sample kept for backfill"));

  server.send_line(Json{{"hb", {{"lt", 2}}}});
  server.send_line(Json{{"alertmessage", {{"id", 4}, {"message", "Box"}}}});
  ASSERT_TRUE(wait_until([&] { return messages.size() == 2; }, kWait, "service messages"));
  // Checked after both messages have arrived, so the heartbeat has been handled by then. It names
  // tick 2 as the last one received, which removes tick 0 and keeps tick 3.
  EXPECT_EQ(backfill->ticks(), std::vector<std::uint64_t>{3}) << "the heartbeat acknowledged ticks up to 2";
  EXPECT_TRUE(messages[0].contains("hb"));
  EXPECT_EQ(messages[1]["alertmessage"]["message"], "Box");
  EXPECT_TRUE(c->send_api_msg(Json{{"alertAck", {{"id", 4}}}}));
  ASSERT_TRUE(server.wait_for([](const auto& l) { return !l.empty() && l.back().text == R"({"alertAck": {"id": 4}})"; }, kWait));

  server.close_client();
  ASSERT_TRUE(wait_until([&] { return has_code(ConnectionStatus::STATUS_DISCONNECTED); }, kWait, "peer close"));
  EXPECT_EQ(statuses.back().message, "Vantri disconnected");
  EXPECT_FALSE(c->send_api_msg(Json{{"x", 1}}));
  EXPECT_FALSE(log.contains_text("KEY-9")) << "the streaming key reached the log";
}

TEST_F(TelemetryConnectionTest, ALaterConnectionResendsOnlyWhatTheServiceLacks) {
  struct Case {
    std::optional<long long> lt;
    std::vector<std::string> resent;
  };
  // The service's last tick decides what is resent: with 6, of the stored ticks 5 to 8 only 7 and
  // 8 go out again.
  const Case cases[] = {
      {6, {R"({"s": {"d": [7, 1], "t": 7}})", R"({"s": {"d": [8, 1], "t": 8}})"}},
      {std::nullopt, {}},
  };
  // The server numbers its connections across both cases, so this count picks out the lines of the
  // current one.
  int connection = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lt ? std::to_string(*c.lt) : "no lt");
    statuses.clear();
    backfill->take_all();
    for (std::uint64_t t = 5; t <= 8; ++t) backfill->put(sample(t, {{"A", static_cast<double>(t)}}));
    samples->clear();
    samples->put(sample(9, {{"A", 9}}));
    Json reply{{"status", "ok"}};
    if (c.lt) reply["lt"] = *c.lt;
    server.set_auth_reply(reply);
    TelemetryTimings slow;
    slow.sample_queue_timeout = 30;  // the consumer must not take the queued sample before the check
    auto conn = make(2, ab, slow);
    conn->start_connection();
    ++connection;
    ASSERT_TRUE(wait_until([&] { return has_code(ConnectionStatus::STATUS_STREAMING); }, kWait, "streaming"));
    // The resent lines follow the authentication and the first description, and one more line
    // comes after them. With two resent lines that makes five, and the resent ones are at
    // positions 2 and 3.
    ASSERT_TRUE(server.wait_for([&](const auto& all) {
      return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [&](const auto& l) { return l.connection == connection; })) >=
             3 + c.resent.size();
    }, kWait));
    auto lines = server.lines_of(connection);
    std::vector<std::string> resent(lines.begin() + 2, lines.begin() + 2 + static_cast<long>(c.resent.size()));
    EXPECT_EQ(resent, c.resent);
    conn->close_connection();
    if (!c.lt) {
      // At least four, for ticks 5 to 8: sample 9 may have been added if it was already sent.
      EXPECT_EQ(backfill->size() >= 4, true) << "without lt the backfill queue keeps its entries";
    }
  }
}

TEST_F(TelemetryConnectionTest, InputIsSplitIntoObjectsWhateverTheReads) {
  // The server stays silent by itself here, so the test can choose how the reply is cut into
  // pieces.
  server.set_auth_reply(std::nullopt);
  TelemetryTimings quiet;
  // Longer than kWait, so the consumer does not run into empty waits, which count as errors, while
  // the test is sending.
  quiet.sample_queue_timeout = 30;
  auto c = make(1, ab, quiet);
  c->start_connection();
  ASSERT_TRUE(server.wait_for([](const auto& l) { return !l.empty(); }, kWait));
  // The reply is split inside the object and has no line feed: it has to be handled as soon as the
  // object is complete.
  server.send(R"({"status": )");
  server.send(R"("ok"})");
  ASSERT_TRUE(wait_until([&] { return has_code(ConnectionStatus::STATUS_STREAMING); }, kWait, "status without line feed"));
  server.send("\n");  // the line feed of a handled object handles nothing again
  // One send ends in the middle of an object that the next one completes. The text that is no JSON
  // and the array are then skipped without ending the connection, as the object after them shows.
  server.send(R"({"a": 1})" "\n" R"({"b": )");
  server.send(R"(2})" "\nnot json\n[1, 2]\n" R"({"c": 3})" "\n");
  // A line nested far too deep for any message is no JSON either (building it would run the stack out).
  server.send(R"({"x":)" + std::string(100000, '[') + std::string(100000, ']') + R"(,"y":1})" "\n");
  ASSERT_TRUE(wait_until([&] { return messages.size() >= 3; }, kWait, "messages"));
  // Sent after all the bad input, so once it arrives nothing earlier is still on its way, and the
  // exact comparison below proves that no extra message got through.
  ASSERT_TRUE(server.send_line(Json{{"marker", true}}));
  ASSERT_TRUE(wait_until([&] { return messages.size() >= 4; }, kWait, "marker"));
  EXPECT_EQ(messages, (std::vector<Json>{{{"a", 1}}, {{"b", 2}}, {{"c", 3}}, {{"marker", true}}}));
  EXPECT_EQ(codes(), (std::vector<int>{ConnectionStatus::STATUS_CONNECTED, ConnectionStatus::STATUS_AUTHORIZED,
                                       ConnectionStatus::STATUS_STREAMING}))
      << "one status, handled once";

  // There is no line feed at all, so the connection has to close on the length alone instead of
  // waiting for the end of the line.
  server.send(std::string(MAX_TELEMETRY_LINE + 10, 'x'));
  ASSERT_TRUE(wait_until([&] { return has_code(ConnectionStatus::STATUS_DISCONNECTED); }, kWait, "overlong line closes"));
}

// A service that echoes what it was sent may send the streaming key back where no member name tells that it
// is one: the authentication line cut short, the key as a bare string or in a list, a refusal that names it
// in a sentence. Such lines are told by their kind and length, the refusal by its status; the key never
// reaches the log.
TEST_F(TelemetryConnectionTest, LinesOfAShapeItDoesNotKnowAreToldByKindAndLengthNeverByTheKey) {
  const std::string key = "ZQXdev-0a1b2c3d";
  server.set_auth_reply(std::nullopt);
  TelemetryTimings quiet;
  quiet.sample_queue_timeout = 30;
  struct Case {
    std::string line;
    std::string told;  // the start of the line that tells it
  };
  // The lengths follow from the key's 15 bytes: 17 with its quotes, 31 inside the list, and 44
  // with the 10 bytes before it and the 19 after it in the cut line.
  const std::vector<Case> cases = {
      {R"(viceId": ")" + key + R"(", "apiVer": 1.1}}})", "TelemetryConnection: cannot parse a line of 44 bytes: at byte "},
      {R"(")" + key + R"(")", "TelemetryConnection: ignoring a JSON string of 17 bytes, not an object"},
      {R"(["deviceId", ")" + key + R"("])", "TelemetryConnection: ignoring a JSON array of 31 bytes, not an object"},
      {key, "TelemetryConnection: cannot parse a line of 15 bytes: at byte "},
  };
  auto c = make(1, ab, quiet, key);
  c->start_connection();
  ASSERT_TRUE(server.wait_for([](const auto& l) { return !l.empty(); }, kWait));
  for (const auto& k : cases) server.send(k.line + "\n");
  // The connection has to survive all four lines, and the marker shows that each was handled
  // before the log is read.
  ASSERT_TRUE(server.send_line(Json{{"marker", true}}));
  ASSERT_TRUE(wait_until([&] { return messages.size() == 1; }, kWait, "the marker"));
  for (const auto& k : cases) {
    SCOPED_TRACE(k.line);
    EXPECT_EQ(log.starting_with(k.told).size(), 1u);
  }

  ASSERT_TRUE(server.send_line(Json{{"status", "error"}, {"message", "unknown device " + key}}));
  ASSERT_TRUE(wait_until([&] { return has_code(ConnectionStatus::STATUS_DISCONNECTED); }, kWait, "the refusal"));
  // The reply is told by its status and its number of members, here status and message; the
  // message text, which holds the key, is left out.
  EXPECT_TRUE(log.contains("TelemetryConnection: authentication refused: status 'error', a reply of 2 members"));
  for (const auto& l : log.lines()) EXPECT_EQ(l.text.find(key), std::string::npos) << l.text;
}

// A line of exactly the bound (without its line feed) is handled; one byte more closes the connection as it
// arrives, and nothing after it is read.
TEST_F(TelemetryConnectionTest, ALineOfTheBoundIsTakenAndOneByteMoreClosesTheConnection) {
  server.set_auth_reply(std::nullopt);
  TelemetryTimings quiet;
  quiet.sample_queue_timeout = 30;
  struct Case {
    std::size_t length;
    bool taken;
  };
  // The two lengths on either side of the limit.
  const Case cases[] = {{MAX_TELEMETRY_LINE, true}, {MAX_TELEMETRY_LINE + 1, false}};
  int connection = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    statuses.clear();
    messages.clear();
    auto conn = make(1, ab, quiet);
    conn->start_connection();
    ++connection;
    ASSERT_TRUE(server.wait_for(
        [&](const auto& all) { return std::any_of(all.begin(), all.end(), [&](const auto& l) { return l.connection == connection; }); },
        kWait));
    const std::string head = R"({"pad": ")";
    // The padding fills what the 9 bytes before it and the 2 after it leave: 1048565 characters
    // for a limit of 1048576 bytes. The assertion below guards this sum.
    const std::string line = head + std::string(c.length - head.size() - 2, 'x') + R"("})";
    ASSERT_EQ(line.size(), c.length);
    // The marker travels in the same send as the long line, so an empty message list in the second
    // case shows that nothing behind the overlong line was read.
    server.send(line + "\n" + R"({"marker": 1})" + "\n");
    if (c.taken) {
      ASSERT_TRUE(wait_until([&] { return messages.size() == 2; }, kWait, "the long line and the marker"));
      EXPECT_EQ(messages[0]["pad"].get<std::string>().size(), c.length - head.size() - 2);
      EXPECT_EQ(messages[1], (Json{{"marker", 1}}));
      EXPECT_FALSE(has_code(ConnectionStatus::STATUS_DISCONNECTED));
    } else {
      ASSERT_TRUE(wait_until([&] { return has_code(ConnectionStatus::STATUS_DISCONNECTED); }, kWait, "the close"));
      EXPECT_TRUE(messages.empty());
      EXPECT_TRUE(log.contains("TelemetryConnection: more than 1048576 bytes without a line feed; closing"));
    }
    conn->close_connection();
  }
}

TEST_F(TelemetryConnectionTest, RefusalsAndSilenceEndTheConnection) {
  // The service refuses the key.
  server.set_auth_reply(Json{{"status", "invalid"}});
  auto refused = make(1, ab);
  refused->start_connection();
  ASSERT_TRUE(wait_until([&] { return has_code(ConnectionStatus::STATUS_DISCONNECTED); }, kWait, "auth refused"));
  // A refusal is reported between connected and disconnected, and the authorised status must not
  // appear.
  EXPECT_EQ(codes(), (std::vector<int>{ConnectionStatus::STATUS_CONNECTED, ConnectionError::ERROR_AUTHENTICATING,
                                       ConnectionStatus::STATUS_DISCONNECTED}));
  EXPECT_EQ(statuses[1].message, "Vantri: Auth failed");
  EXPECT_FALSE(refused->consumer_running());

  // Nobody listens.
  statuses.clear();
  server.refuse();
  bool ended = false;
  auto unreachable = make(1, ab);
  // Waits on the end callback, which has to come even though no connection was ever made; the
  // failure itself is a single status.
  unreachable->start_connection([&] { ended = true; });
  ASSERT_TRUE(wait_until([&] { return ended; }, kWait, "open fails"));
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_EQ(statuses[0].status, "error");
  EXPECT_EQ(statuses[0].message, "Vantri: Error connecting");
  EXPECT_EQ(statuses[0].code, ConnectionStatus::STATUS_DISCONNECTED);
  server.serve();

  // A close while connecting aborts: nothing is ever sent.
  statuses.clear();
  auto aborted = make(1, ab);
  aborted->start_connection();
  // Closed before any events are processed. The codes are compared without a wait, so the
  // disconnected status must be reported by the time close_connection returns.
  aborted->close_connection();
  EXPECT_EQ(codes(), std::vector<int>{ConnectionStatus::STATUS_DISCONNECTED});

  // The service goes silent after authorising: the heartbeat time-out drops the connection.
  statuses.clear();
  server.set_auth_reply(Json{{"status", "ok"}});
  TelemetryTimings quick;
  quick.heartbeat_timeout = 0.3;
  quick.sample_queue_timeout = 0.05;
  // Keeps the other limit out of the way: 1000 empty waits of 0.05 s would take 50 s, far beyond
  // the 0.3 s of the heartbeat.
  quick.max_send_errors = 1000;
  auto silent = make(1, ab, quick);
  silent->start_connection();
  ASSERT_TRUE(wait_until([&] { return has_code(ConnectionStatus::STATUS_DISCONNECTED); }, kWait, "heartbeat time-out"));
  // The log shows whole seconds, so 0.3 appears as 0.
  EXPECT_TRUE(log.contains_text("Heartbeat timeout after 0 sec; reconnecting"));

  // Six empty waits drop it too.
  statuses.clear();
  // The limits change places: the heartbeat is now out of reach, and the sixth empty wait passes
  // the limit of 5 after about 0.3 s.
  quick.heartbeat_timeout = 1000;
  quick.max_send_errors = 5;
  auto idle = make(1, ab, quick);
  idle->start_connection();
  ASSERT_TRUE(wait_until([&] { return has_code(ConnectionStatus::STATUS_DISCONNECTED); }, kWait, "too many errors"));
  EXPECT_TRUE(log.contains_text("TelemetryConnection: Too many errors, dropping connection"));
  std::size_t auth_lines = 0;
  for (const auto& l : server.lines()) auth_lines += l.text.find("\"auth\"") != std::string::npos;
  // The refused, silent and idle connections each sent one; the unreachable and the aborted one
  // sent none.
  EXPECT_EQ(auth_lines, 3u) << "the aborted attempt never authenticated";
}

TEST_F(TelemetryConnectionTest, LinesSentJustBeforeTheCloseStillReachTheService) {
  TelemetryTimings quiet;
  quiet.sample_queue_timeout = 30;
  auto c = make(1, ab, quiet);
  c->start_connection();
  ASSERT_TRUE(wait_until([&] { return has_code(ConnectionStatus::STATUS_STREAMING); }, kWait, "streaming"));
  // More than one write of the socket, then the alert reply the driver just gave.
  const Json note{{"note", std::string(300000, 'n')}};
  const Json reply{{"alertmsgReply", {{"id", 4}, {"reply", 1}}}};
  ASSERT_TRUE(c->send_api_msg(note));
  ASSERT_TRUE(c->send_api_msg(reply));
  c->close_connection();
  // Destroyed straight after the close, while the long line may still be partly unsent: neither
  // step may discard what send_api_msg has accepted.
  c.reset();  // the manager drops a closed connection on its next turn
  ASSERT_TRUE(server.wait_for([&](const auto& l) { return !l.empty() && l.back().text == telemetry_json(reply); }, kWait));
  // The reply is the last line, so the long note must have arrived before it; comparing the text
  // shows that it came whole.
  EXPECT_TRUE(server_has(1, telemetry_json(note)));
  ASSERT_TRUE(wait_until([&] { return !server.client_connected(); }, kWait, "the close reaches the service"));
}

TEST_F(TelemetryConnectionTest, AnOpenThatIsNeverAnsweredEndsAsAConnectionError) {
  server.stall();
  TelemetryTimings quick;
  // Without its own limit the open would stay pending, as the server neither accepts nor refuses
  // it.
  quick.connect_timeout = 0.3;
  bool ended = false;
  auto c = make(1, ab, quick);
  c->start_connection([&] { ended = true; });
  ASSERT_TRUE(wait_until([&] { return ended; }, kWait, "the open gives up"));
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_EQ(statuses[0].status, "error");
  EXPECT_EQ(statuses[0].message, "Vantri: Error connecting");
  EXPECT_EQ(statuses[0].code, ConnectionStatus::STATUS_DISCONNECTED);
  EXPECT_TRUE(log.contains_text("no answer within 0.3 s"));
  EXPECT_FALSE(c->is_connected());
  // The server never counted a connection, so the error came from the time-out and not from a
  // close by the peer.
  EXPECT_EQ(server.connections(), 0);
  server.serve();
}

TEST_F(TelemetryConnectionTest, NewMetadataWhileAuthorisedIsDescribedBeforeTheNextSample) {
  TelemetryTimings quiet;
  // Short waits let the consumer wake often, and 1000 allowed errors keep these idle turns from
  // dropping the connection during the test.
  quiet.sample_queue_timeout = 0.1;
  quiet.max_send_errors = 1000;
  auto c = make(1, ab, quiet);
  c->start_connection();
  ASSERT_TRUE(wait_until([&] { return has_code(ConnectionStatus::STATUS_STREAMING); }, kWait, "streaming"));
  ChannelMetaCollection metas;
  // Replaces the channels the connection started with: the new description names only Oil, with
  // its rate of 100 capped to 10.
  metas.channel_metas.push_back(test::meta({{"nm", "Oil"}, {"sr", 100}}));
  bus.update_channel_meta(metas);
  Sample s;
  s.set_metas(metas);
  s.processData(Json::array({88, 1}));
  bus.update_samples(s);  // the metadata listeners hear of it with the next sample
  samples->put(sample(50, {{"Oil", 88}}));
  ASSERT_TRUE(server.wait_for([](const auto& l) { return !l.empty() && l.back().text == R"({"s": {"d": [88, 1], "t": 50}})"; }, kWait));
  auto lines = server.lines_of(1);
  // The line just before the sample has to be the new description, or the service would read the
  // value 88 against the old channels.
  EXPECT_EQ(lines[lines.size() - 2], R"({"s": {"meta": [{"nm": "Oil", "ut": "", "sr": 10, "min": 0, "max": 100}]}})");
}

}  // namespace telemetry_connection_test
