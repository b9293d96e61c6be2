/*
 * Drives a TelemetryManager against a local fake service, with channel metadata and samples fed
 * through a DataBus and reconnect delays kept on a hand-driven clock. The manager's signals append
 * short strings to one event list, and the tests compare that list, the lines the server received,
 * the queue and the log with what they expect. Sockets and the snapshot producer run in real time
 * and are waited for; back-off time passes when a test advances the clock. The uplink starts once
 * there are channels, a key, a connected logger, cellular telemetry off and app telemetry on.
 */
#include "telemetry/telemetry_manager.h"

#include "databus/databus.h"

#include "support/channel_meta_builder.h"
#include "support/fake_telemetry_server.h"
#include "support/log_capture.h"
#include "util/log.h"
#include "support/wait.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>

using namespace velquist;
using velquist::test::FakeTelemetryServer;
using velquist::test::wait_until;

namespace telemetry_manager_test {

// Limit for the waits on sockets and producer ticks, which happen in real time. Reconnect delays
// do not count against it, as they pass on the manual clock.
constexpr auto kWait = std::chrono::seconds(10);

// A test's manager is a local, so it is destroyed before these members: the bus and clock it
// refers to, and the lists its signal handlers write to, outlive it.
class TelemetryManagerTest : public ::testing::Test {
 protected:
  // Builds the manager on the fake server's port and hooks up the recorders before handing it out,
  // so no event is missed. The connections name no receiver object, so Qt runs each lambda
  // directly in the emitting thread; the unlocked lists rely on that being the test's thread.
  std::unique_ptr<TelemetryManager> make(TelemetryTimings timings = {}) {
    TelemetryManagerOptions o;
    o.host = "127.0.0.1";
    o.port = server.port();
    o.timings = timings;
    o.clock = &clock;
    auto m = std::make_unique<TelemetryManager>(bus, o);
    QObject::connect(m.get(), &TelemetryManager::on_connecting, [this](const QString& t) { events.push_back("connecting " + t.toStdString()); });
    QObject::connect(m.get(), &TelemetryManager::on_connected, [this](const QString& t) { events.push_back("connected " + t.toStdString()); });
    // The flag is dropped: the event is recorded whichever value it carries.
    QObject::connect(m.get(), &TelemetryManager::on_streaming, [this](bool) { events.push_back("streaming"); });
    QObject::connect(m.get(), &TelemetryManager::on_disconnected, [this](const QString& t) { events.push_back("disconnected " + t.toStdString()); });
    QObject::connect(m.get(), &TelemetryManager::on_auth_error, [this](const QString& t) { events.push_back("auth_error " + t.toStdString()); });
    QObject::connect(m.get(), &TelemetryManager::on_api_msg, [this](const Json& msg) { api_msgs.push_back(msg); });
    return m;
  }

  // Channel metadata on the bus, announced with the first sample.
  void feed(std::initializer_list<const char*> names, std::initializer_list<double> values) {
    ChannelMetaCollection metas;
    // Names and values pair up by position, so both lists need the same length and order.
    for (const char* n : names) metas.channel_metas.push_back(test::meta({{"nm", n}, {"sr", 50}}));
    bus.update_channel_meta(metas);
    Sample s;
    s.set_metas(metas);
    Json d(values);
    // The last element is a bit mask with one low bit per value: two values give (1 << 2) - 1 = 3,
    // three give 7. The streamed lines below end with these numbers.
    d.push_back((1u << values.size()) - 1);
    s.processData(d);
    bus.update_samples(s);
  }

  // Sets the conditions other than the channels. The tests that use it call feed() first, so the
  // last switch here is the one that can start the uplink.
  void enable_all(TelemetryManager& m) {
    m.on_config_updated(Json{{"lgxCfg", {{"connCfg", {{"cellCfg", {{"cellEn", 0}}}, {"telCfg", {{"deviceId", "KEY-9"}}}}}}}});
    m.set_data_connected(true);
    m.set_telemetry_enabled(true);
  }

  // Compares whole strings, so "disconnected " with an empty text is not counted with
  // "disconnected Vantri disconnected".
  std::size_t count(const std::string& event) const { return static_cast<std::size_t>(std::count(events.begin(), events.end(), event)); }

  // Captures from debug level up, so that a key printed in a debug line is caught as well.
  velquist::test::LogCapture log{spdlog::level::debug};
  FakeTelemetryServer server;
  DataBus bus;
  ManualFrameClock clock;
  std::vector<std::string> events;
  std::vector<Json> api_msgs;
};

// The streaming key is held while it is the manager's key: a line that holds it anywhere (a service's
// echo) shows it masked; a key replaced or taken away is not held any more.
TEST_F(TelemetryManagerTest, TheStreamingKeyIsMaskedInTheLogWhileItIsTheKey) {
  auto m = make();
  // The first key comes in through the config and the next through the setter: both ways must have
  // it masked.
  m->on_config_updated(Json{{"lgxCfg", {{"connCfg", {{"telCfg", {{"deviceId", "ZQXkey-77"}}}}}}}});
  vlog::warning("TelemetryManagerTest: echoed {}", "ZQXkey-77");
  // One call has to release the old key and mask the new one, which is why the next line shows the
  // first key in clear.
  m->set_device_id(std::string("ZQXkey-78"));
  vlog::warning("TelemetryManagerTest: echoed {}", "ZQXkey-77 and ZQXkey-78");
  m->set_device_id(std::nullopt);
  vlog::warning("TelemetryManagerTest: echoed {}", "ZQXkey-78");
  EXPECT_EQ(log.starting_with("TelemetryManagerTest: "),
            (std::vector<std::string>{"TelemetryManagerTest: echoed ****", "TelemetryManagerTest: echoed ZQXkey-77 and ****",
                                      "TelemetryManagerTest: echoed ZQXkey-78"}));
}

// Switches cellular telemetry on as the one blocker while the other conditions are met. Turning it
// off is then the single change before the uplink starts, which shows that it alone was holding it
// back.
TEST_F(TelemetryManagerTest, StaysIdleUntilEveryConditionHolds) {
  auto m = make();
  struct Step {
    const char* what;
    std::function<void()> change;
  };
  const Step steps[] = {
      {"channels", [&] { feed({"RPM"}, {3000}); }},
      {"streaming key", [&] { m->on_config_updated(Json{{"lgxCfg", {{"connCfg", {{"telCfg", {{"deviceId", "KEY-9"}}}}}}}}); }},
      {"logger connected", [&] { m->set_data_connected(true); }},
      {"cellular telemetry on", [&] { m->on_config_written(Json{{"lgxCfg", {{"connCfg", {{"cellCfg", {{"cellEn", 1}}}}}}}}); }},
      {"app telemetry on", [&] { m->set_telemetry_enabled(true); }},
  };
  for (const auto& s : steps) {
    s.change();
    // Runs what the change may have queued, so that an attempt started through the event loop is
    // seen by the check below.
    QCoreApplication::processEvents();
    EXPECT_EQ(count("connecting Connecting to Vantri"), 0u) << "after " << s.what;
  }
  EXPECT_EQ(m->device_id(), "KEY-9");
  EXPECT_TRUE(m->cell_enabled());
  EXPECT_FALSE(m->send_api_msg(Json{{"x", 1}})) << "no connection yet";

  events.clear();
  m->on_config_written(Json{{"lgxCfg", {{"connCfg", {{"cellCfg", {{"cellEn", 0}}}}}}}});
  ASSERT_TRUE(wait_until([&] { return count("streaming") == 1; }, kWait, "cellular off starts the uplink"));
  EXPECT_EQ(events, (std::vector<std::string>{"connecting Connecting to Vantri", "connected Vantri connected", "streaming"}));
  // The key has gone out in the auth command by now, so a debug line that prints the message would
  // be found here.
  EXPECT_FALSE(log.contains_text("KEY-9")) << "the streaming key reached the log";

  // An empty key stops the uplink; the user stop is announced with an empty text and nothing reconnects.
  events.clear();
  m->set_device_id(std::string());
  ASSERT_TRUE(wait_until([&] { return count("disconnected Vantri disconnected") == 1; }, kWait, "stopped"));
  EXPECT_EQ(clock.pending(), 0u) << "no reconnect without a key";
  EXPECT_FALSE(m->send_api_msg(Json{{"x", 1}})) << "after a stop";
}

TEST_F(TelemetryManagerTest, StreamsSnapshotsAndRestartsOnNewChannels) {
  TelemetryTimings t;
  t.producer_period = 0.02;
  auto m = make(t);
  feed({"RPM", "Speed"}, {3000, 88.5});
  enable_all(*m);
  ASSERT_TRUE(wait_until([&] { return count("streaming") == 1; }, kWait, "streaming"));
  ASSERT_TRUE(server.wait_for([](const auto& lines) {
    for (const auto& l : lines) {
      // The match stops before the time, which differs in each run. The values were fed as
      // doubles, yet 3000 must go out without a fraction.
      if (l.text.find(R"({"s": {"d": [3000, 88.5, 3], "t": )") == 0) return true;
    }
    return false;
  }, kWait)) << "snapshots of the latest values reach the service";
  // The auth command has to be the first line on the connection, ahead of the snapshots. The wait
  // above makes sure there is a line to read.
  auto first = server.lines_of(1);
  EXPECT_EQ(first[0], R"({"cmd": {"auth": {"deviceId": "KEY-9", "apiVer": 1.1}}})");

  server.send_line(Json{{"setVChan", {{"id", 1}, {"v", 2}}}});
  ASSERT_TRUE(wait_until([&] { return !api_msgs.empty(); }, kWait, "service message"));
  EXPECT_EQ(api_msgs[0], (Json{{"setVChan", {{"id", 1}, {"v", 2}}}}));
  EXPECT_TRUE(m->send_api_msg(Json{{"alertAck", {{"id", 1}}}}));

  events.clear();
  // A third channel changes the metadata, which must end the connection and open another. The
  // clock is not advanced, so the restart does not wait for a back-off.
  feed({"RPM", "Speed", "Oil"}, {3100, 90, 4.5});
  ASSERT_TRUE(wait_until([&] { return count("streaming") == 1; }, kWait, "restarted"));
  EXPECT_EQ(events, (std::vector<std::string>{"disconnected Vantri disconnected", "connecting Connecting to Vantri",
                                              "connected Vantri connected", "streaming"}));
  ASSERT_TRUE(server.wait_for([](const auto& lines) {
    // The connection number keeps a late line of the first connection from matching; 7 is the mask
    // for three channels.
    return !lines.empty() && lines.back().connection == 2 && lines.back().text.find("[3100, 90, 4.5, 7]") != std::string::npos;
  }, kWait));
  m->set_telemetry_enabled(false);
  ASSERT_TRUE(wait_until([&] { return count("disconnected ") == 1; }, kWait, "user stop"));
}

// Events are not cleared in this test, so the counts are running totals and each phase depends on
// the ones before it.
TEST_F(TelemetryManagerTest, ReconnectsWithBackOffAndStopsAfterARefusedKey) {
  auto m = make();
  feed({"RPM"}, {1});
  server.refuse();
  enable_all(*m);
  // Failed attempts wait 2 s, then 10 s each.
  for (double wait : {2.0, 10.0, 10.0, 10.0}) {
    // Taken before the wait, so a failure from an earlier pass cannot satisfy it.
    std::size_t failures = count("disconnected Vantri: Error connecting");
    ASSERT_TRUE(wait_until([&] { return count("disconnected Vantri: Error connecting") == failures + 1; }, kWait, "failed attempt"));
    ASSERT_EQ(clock.pending(), 1u);
    std::size_t attempts = count("connecting Connecting to Vantri");
    // Stops 0.01 s short of the delay, then goes 0.01 s past it: in the first pass nothing starts
    // at 1.99 s and one attempt starts at 2.01 s.
    clock.advance(wait - 0.01);
    EXPECT_EQ(count("connecting Connecting to Vantri"), attempts) << "too early for wait " << wait;
    clock.advance(0.02);
    EXPECT_EQ(count("connecting Connecting to Vantri"), attempts + 1) << "wait " << wait;
  }
  // An authorisation resets the back-off.
  ASSERT_TRUE(wait_until([&] { return count("disconnected Vantri: Error connecting") == 5; }, kWait, "fifth failure"));
  // The loop's last advance started the fifth attempt, which failed too. The server answers again
  // before the 10 s wait runs out, so the sixth attempt gets through.
  server.serve();
  clock.advance(10);
  ASSERT_TRUE(wait_until([&] { return count("streaming") == 1; }, kWait, "connected again"));
  server.close_client();
  ASSERT_TRUE(wait_until([&] { return count("disconnected Vantri disconnected") == 1; }, kWait, "dropped"));
  std::size_t attempts = count("connecting Connecting to Vantri");
  clock.advance(2.01);
  EXPECT_EQ(count("connecting Connecting to Vantri"), attempts + 1) << "2 s after an authorised connection";

  // A refused key: the error, no disconnect event for that close, no reconnect.
  ASSERT_TRUE(wait_until([&] { return count("streaming") == 2; }, kWait, "streaming again"));
  // Set while the connection still streams, so it meets the next login, after the drop and the 2 s
  // wait.
  server.set_auth_reply(Json{{"status", "denied"}});
  server.close_client();
  ASSERT_TRUE(wait_until([&] { return count("disconnected Vantri disconnected") == 2; }, kWait, "dropped again"));
  clock.advance(2.01);
  ASSERT_TRUE(wait_until([&] { return count("auth_error Vantri: invalid streaming key") == 1; }, kWait, "refused key"));
  QCoreApplication::processEvents();
  EXPECT_EQ(events.back(), "auth_error Vantri: invalid streaming key");
  EXPECT_EQ(clock.pending(), 0u);

  // A property change starts it again.
  server.set_auth_reply(Json{{"status", "ok"}});
  // The clock is not advanced here: the new key itself has to start the uplink.
  m->on_config_updated(Json{{"lgxCfg", {{"connCfg", {{"telCfg", {{"deviceId", "KEY-10"}}}}}}}});
  ASSERT_TRUE(wait_until([&] { return count("streaming") == 3; }, kWait, "new key"));
}

// Snapshots wait in the queue only for an uplink that runs or reconnects: with telemetry off the queue
// would grow ten entries a second for as long as a logger is connected.
TEST_F(TelemetryManagerTest, SnapshotsAreQueuedOnlyWhileAnUplinkWantsThemAndAFullQueueDropsTheNewest) {
  TelemetryTimings t;
  t.producer_period = 0.002;
  t.sample_queue_size = 5;
  auto m = make(t);
  feed({"RPM"}, {1});
  // More than 20 ticks is over four times the queue's cap, so an empty queue cannot mean that the
  // producer has not run yet.
  ASSERT_TRUE(wait_until([&] { return m->last_tick() > 20; }, kWait, "producer ticks with telemetry off"));
  EXPECT_EQ(m->sample_queue().size(), 0u);

  // The service unreachable: the snapshots wait for the reconnect, up to the queue's cap.
  server.refuse();
  enable_all(*m);
  ASSERT_TRUE(wait_until([&] { return count("disconnected Vantri: Error connecting") == 1; }, kWait, "failed attempt"));
  ASSERT_TRUE(wait_until([&] { return m->sample_queue().size() == 5; }, kWait, "queue full"));
  // Read once the queue is full, so the queued ticks are at or below it: if ticks 30 to 34 filled
  // the queue, this is 34 or more. Two further ticks are then sure to have met a full queue.
  const std::uint64_t full_at = m->last_tick();
  ASSERT_TRUE(wait_until([&] { return m->last_tick() >= full_at + 2; }, kWait, "producer past the full queue"));
  // The producer goes on while the queue is read: a slot freed here may take a new snapshot at once, so
  // only the five that filled it are read.
  std::vector<std::uint64_t> ticks;
  for (int i = 0; i < 5; ++i) {
    auto s = m->sample_queue().try_get();
    ASSERT_TRUE(s) << "snapshot " << i;
    ticks.push_back(s->tick);
  }
  for (std::size_t i = 1; i < ticks.size(); ++i) EXPECT_EQ(ticks[i], ticks[0] + i) << "the oldest stay";
  EXPECT_LE(ticks.back(), full_at) << "later ticks are skipped";

  ASSERT_TRUE(wait_until([&] { return m->sample_queue().size() == 5; }, kWait, "refilled"));
  // The same bound for the second filling: whatever is read after start() must be newer, or old
  // entries were left in.
  const std::uint64_t refilled_at = m->last_tick();
  ASSERT_TRUE(wait_until([&] { return m->last_tick() >= refilled_at + 2; }, kWait, "producer past the full queue"));
  m->start();
  while (auto s = m->sample_queue().try_get()) EXPECT_GT(s->tick, refilled_at) << "start() emptied the queue";

  // Telemetry switched off: the queue is emptied and stays so.
  m->set_telemetry_enabled(false);
  // Checked without a wait, so the setter itself must have emptied the queue before it returned.
  EXPECT_EQ(m->sample_queue().size(), 0u);
  const std::uint64_t off_at = m->last_tick();
  ASSERT_TRUE(wait_until([&] { return m->last_tick() >= off_at + 20; }, kWait, "producer ticks on"));
  EXPECT_EQ(m->sample_queue().size(), 0u);
}

// No port is given, so 8080 is the default. With no channels and no key nothing connects even
// though telemetry is on, and the message is refused.
TEST(TelemetryManagerFactory, MakesTheRealManagerWithTheUsersPreference) {
  DataBus bus;
  auto m = make_telemetry_manager(bus, std::string("127.0.0.1"), true);
  EXPECT_TRUE(m->telemetry_enabled());
  EXPECT_EQ(m->host(), "127.0.0.1");
  EXPECT_EQ(m->port(), 8080);
  EXPECT_FALSE(m->send_api_msg(Json{{"alertAck", {{"id", 3}}}}));
}

}  // namespace telemetry_manager_test
