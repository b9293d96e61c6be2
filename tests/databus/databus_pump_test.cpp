// The data bus pump against the fake logger over the real link: the rate commands a streaming logger
// gets for each view and recording state, polling of a logger that cannot stream, a link that streams
// by itself, lost links and the metadata rule.
#include "databus/databus_pump.h"

#include "support/fake_logger.h"
#include "support/live_link.h"
#include "support/log_capture.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <chrono>

using namespace velquist;
using namespace velquist::test;
using namespace std::chrono_literals;

namespace {

std::string rate(int n) { return R"({"setTelemetry":{"rate":)" + std::to_string(n) + "}}"; }

const std::string POLL = R"({"s":0})";
const std::string FAILED_CAPABILITIES =
    "DataBusPump: Failed to get capabilities, can't determine if device supports streaming API. Assuming polling";

class PumpTest : public ::testing::Test {
 protected:
  // `paced`: the polling thread's pauses run on the manual clock and end only when the test advances it.
  explicit PumpTest(FakeLogger script = FakeLogger::with_live_data(), bool auto_streaming = false, bool paced = false)
      : link(std::move(script)), pump(std::make_unique<DataBusPump>(timings(paced))), auto_streaming_(auto_streaming) {
    // The application starts the pump from its detect handler, on the search thread.
    link.api->set_detect_win_callback(
        [this](const VersionConfig&) { pump->start(bus, *link.api, &recorder, auto_streaming_); });
  }

  ~PumpTest() override {
    link.api->shutdown_api();
    pump.reset();
    QCoreApplication::sendPostedEvents();
  }

  FakeLogger& logger() { return link.fake.logger(); }
  std::size_t polls() { return link.lines_of("s").size(); }
  std::vector<std::string> rates() { return link.lines_of("setTelemetry"); }

  // Ends a "nothing more happened" check. A streaming logger can fill the receive queue, which then
  // drops lines, the marker's echo among them: the marker is sent again.
  bool sync() { return link.sync(); }

  bool wait_rates(std::size_t n, const std::string& what) {
    return wait_until([&] { return rates().size() >= n; }, 10s, what);
  }

  // Holds the GUI thread without processing its queued calls.
  static bool wait_without_events(const std::function<bool()>& pred, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(limit * wait_scale());
    while (!pred()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      QThread::msleep(1);
    }
    return true;
  }

  DataBusPumpTimings timings(bool paced) {
    DataBusPumpTimings t;
    if (paced) t.clock = &clock;
    return t;
  }

  LogCapture log{spdlog::level::debug};
  ManualFrameClock clock;  // outlives the pump
  LiveLink link;
  DataBus bus;
  RecordingStateSource recorder;
  std::unique_ptr<DataBusPump> pump;
  bool auto_streaming_;
};

class PollingPumpTest : public PumpTest {
 protected:
  PollingPumpTest() : PumpTest(FakeLogger::with_live_data(/*telemstream=*/false)) {}
};

// The polling thread paced by a manual clock: its pauses end only when the test advances the clock.
class PacedPollingPumpTest : public PumpTest {
 protected:
  PacedPollingPumpTest() : PumpTest(FakeLogger::with_live_data(/*telemstream=*/false), false, /*paced=*/true) {}

  // Waits until the polling thread has made poll number n and paused after it; returns the pause.
  double pause_after_poll(std::size_t n) {
    const bool paused = wait_until([&] { return polls() >= n && clock.pending() == 1; }, 10s,
                                   "poll " + std::to_string(n) + " and the pause after it");
    EXPECT_EQ(polls(), n);
    return paused ? clock.time_to_next().value_or(-1) : -1;
  }
};

class AutoStreamingPumpTest : public PumpTest {
 protected:
  AutoStreamingPumpTest() : PumpTest(FakeLogger::with_live_data(), /*auto_streaming=*/true) {}
};

}  // namespace

TEST_F(PumpTest, AStreamingLoggerIsSentTheRateOfEachViewAndRecordingState) {
  pump->on_view_change("home");
  link.found();
  ASSERT_TRUE(wait_rates(1, "first rate"));
  auto names = logger().received_names();
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
            (std::vector<std::string>{"getMeta", "getCapabilities", "setTelemetry"}));
  EXPECT_TRUE(pump->is_running());

  pump->on_view_change("dash");
  pump->on_view_change("home");
  recorder.on_recording(true);  // a recording while another view is shown
  pump->on_view_change("dash");
  recorder.on_recording(false);  // the dashboard is still shown
  pump->on_view_change("analysis");
  pump->on_view_change("analysis");  // the same view again is sent again
  ASSERT_TRUE(wait_rates(8, "a rate per change"));
  EXPECT_EQ(rates(), (std::vector<std::string>{rate(1), rate(50), rate(1), rate(50), rate(50), rate(50), rate(1),
                                               rate(1)}));

  // Streamed samples reach the bus, decoded against the channel list asked for at the start.
  ASSERT_TRUE(wait_until([&] { return bus.get_channel_data().contains("RPM"); }, 10s, "streamed sample on the bus"));
  EXPECT_EQ(bus.getData("RPM"), 4200);
  EXPECT_EQ(polls(), 0u) << "a streaming logger is never polled";

  // A second detection while starting or running starts nothing new.
  link.found();
  EXPECT_TRUE(log.contains("DataBusPump: start(), already running, aborting"));

  pump->stop();
  ASSERT_TRUE(wait_rates(9, "rate 0 at stop"));
  ASSERT_TRUE(sync());
  EXPECT_EQ(rates().back(), rate(0));
  EXPECT_EQ(rates().size(), 9u);
  EXPECT_EQ(logger().count("getCapabilities"), 1);
  EXPECT_FALSE(pump->is_running());
}

TEST_F(PumpTest, ALostLinkSendsNothingAndTheNextDetectionStartsOver) {
  pump->on_view_change("dash");
  link.found();
  ASSERT_TRUE(wait_rates(1, "first rate"));

  // The link calls its disconnect listeners on whichever thread noticed the loss.
  std::thread noticed([&] { pump->on_disconnect(); });
  noticed.join();
  ASSERT_TRUE(sync());
  EXPECT_EQ(rates(), (std::vector<std::string>{rate(50)})) << "nothing is sent to a logger that is gone";
  EXPECT_TRUE(pump->is_running());

  link.found();
  ASSERT_TRUE(wait_rates(2, "rate after the logger was found again"));
  EXPECT_EQ(logger().count("getCapabilities"), 2);
  pump->stop();
  ASSERT_TRUE(wait_rates(3, "rate 0 at stop"));
  EXPECT_EQ(rates(), (std::vector<std::string>{rate(50), rate(50), rate(0)}));

  // Metadata is asked for whatever the state, also after stop.
  const int metas = logger().count("getMeta");
  pump->meta_is_stale();
  EXPECT_TRUE(wait_until([&] { return logger().count("getMeta") == metas + 1; }, 10s, "getMeta after stop"));
}

TEST_F(PacedPollingPumpTest, ALoggerWithoutStreamingIsPolledAtTheSameRates) {
  pump->on_view_change("home");
  link.found();
  EXPECT_NEAR(pause_after_poll(1), 1.0, 1e-9) << "idle: one poll a second";
  EXPECT_TRUE(log.contains("DataBusPump: connected device does not support streaming api"));
  EXPECT_TRUE(pump->is_polling());
  clock.advance(0.999);
  EXPECT_EQ(clock.pending(), 1u) << "the pause lasts the whole second";
  clock.advance(0.001);
  EXPECT_NEAR(pause_after_poll(2), 1.0, 1e-9);

  // A change of rate ends the pause at once.
  pump->on_view_change("dash");
  EXPECT_NEAR(pause_after_poll(3), 0.02, 1e-9) << "dashboard: fifty polls a second";
  for (std::size_t n = 4; n <= 6; ++n) {
    clock.advance(0.02);
    EXPECT_NEAR(pause_after_poll(n), 0.02, 1e-9);
  }
  pump->on_view_change("home");
  EXPECT_NEAR(pause_after_poll(7), 1.0, 1e-9);
  recorder.on_recording(true);
  EXPECT_NEAR(pause_after_poll(8), 0.02, 1e-9) << "recording: fifty polls a second";
  recorder.on_recording(false);
  EXPECT_NEAR(pause_after_poll(9), 1.0, 1e-9);

  // Each poll is answered with an ordinary sample.
  ASSERT_TRUE(wait_until([&] { return bus.get_channel_data().contains("RPM"); }, 10s, "polled sample on the bus"));
  EXPECT_TRUE(rates().empty()) << "a logger without streaming is never sent a rate";
  for (const auto& line : link.lines_of("s")) EXPECT_EQ(line, POLL);

  pump->stop();
  EXPECT_TRUE(log.contains("DataBusPump: sample_worker exiting"));
  EXPECT_FALSE(pump->is_polling());
  EXPECT_EQ(clock.pending(), 0u) << "the pause ended with the thread";
  clock.advance(10);
  ASSERT_TRUE(sync());
  EXPECT_EQ(polls(), 9u);
  EXPECT_TRUE(rates().empty());
}

TEST_F(PollingPumpTest, APollThatLosesTheLinkEndsItsThreadAndTheNextDetectionPollsAgain) {
  link.api->disable_autorecover();  // this test plays the device search itself
  pump->on_view_change("dash");
  link.found();
  ASSERT_TRUE(wait_until([&] { return polls() >= 3; }, 10s, "polling"));

  // The next poll fails on the polling thread, which then runs the disconnect listeners itself.
  link.comms->close();
  ASSERT_TRUE(wait_until([&] { return log.contains("DataBusPump: sample_worker exiting"); }, 10s, "poll thread ends"));
  EXPECT_FALSE(pump->is_polling());
  EXPECT_EQ(log.starting_with("DataBusPump: Failed to join sample_worker").size(), 0u);

  link.comms->open();
  const std::size_t before = polls();
  link.found();
  ASSERT_TRUE(wait_until([&] { return polls() >= before + 3; }, 10s, "polling again"));
  EXPECT_EQ(log.count("DataBusPump: sample_worker polling starting"), 2) << "a new thread polls";
  pump->stop();
  EXPECT_EQ(log.count("DataBusPump: sample_worker exiting"), 2);
  EXPECT_EQ(log.starting_with("DataBusPump: Failed to join sample_worker").size(), 0u);
}

TEST_F(PumpTest, UnansweredCapabilitiesStartPollingUntilTheLoggerAnswersWithStreaming) {
  link.api->disable_autorecover();  // this test plays the device search itself
  logger().reply_with("getCapabilities", [](const Json&) { return std::vector<FakeOutput>{}; });
  // The channel list asked for before the query is answered; a reply heard after the query went out
  // would tell the link the logger still talks, and the link would rightly stay up.
  std::atomic<bool> meta_heard{false};
  const ListenerHandle meta = link.api->addListener("meta", [&](const Json&, MessageSource*) { meta_heard = true; });

  pump->on_view_change("dash");
  link.found();
  std::atomic<int> lost{0};
  link.api->add_disconnect_listener([&] { ++lost; });  // called after the pump's own

  // The link treats the unanswered query as a lost link before the failure reaches the GUI thread;
  // here the search finds the port again at once. The query's waits run out once it has reached the
  // logger and the channel list is in.
  ASSERT_TRUE(wait_without_events(
      [&] {
        if (meta_heard && logger().count("getCapabilities") > 0) {
          if (auto left = link.replies.time_to_next()) link.replies.advance(*left);
        }
        return lost > 0;
      },
      10s));
  link.api->removeListener("meta", meta);
  link.comms->open();
  ASSERT_TRUE(wait_until([&] { return log.contains(FAILED_CAPABILITIES); }, 10s, "capabilities failure"));
  ASSERT_TRUE(wait_until([&] { return polls() >= 3; }, 10s, "polling after the failure"));
  EXPECT_TRUE(pump->is_polling());
  EXPECT_TRUE(rates().empty());

  // Found again, the logger now answers: it streams, and the polling thread stops, or every sample
  // would arrive twice.
  logger().reply("getCapabilities", Json{{"capabilities", FakeLogger::default_capabilities()}});
  link.found();
  ASSERT_TRUE(wait_rates(1, "rate after the answer"));
  EXPECT_EQ(rates(), (std::vector<std::string>{rate(50)}));
  ASSERT_TRUE(wait_until([&] { return !pump->is_polling(); }, 10s, "polling ends"));
  const std::size_t after = polls();
  ASSERT_TRUE(sync());
  EXPECT_LE(polls(), after + 1) << "at most the poll under way when polling ended";

  pump->stop();
  EXPECT_EQ(log.count("DataBusPump: sample_worker exiting"), 1);
  ASSERT_TRUE(wait_rates(2, "rate 0 at stop"));
  EXPECT_EQ(rates().back(), rate(0));
}

TEST_F(AutoStreamingPumpTest, ALinkThatStreamsByItselfIsNeverSentARate) {
  logger().stream(20);  // the logger streams unasked
  pump->on_view_change("home");
  link.found();
  // The first samples do not fit the (empty) channel list: the pump asks for it, then decodes.
  ASSERT_TRUE(wait_until([&] { return bus.get_channel_data().contains("RPM"); }, 10s, "streamed sample on the bus"));

  pump->on_view_change("dash");
  recorder.on_recording(true);
  recorder.on_recording(false);
  pump->on_view_change("home");
  const int metas = logger().count("getMeta");
  link.found();  // still switched on: only the channel list is asked for again
  ASSERT_TRUE(wait_until([&] { return logger().count("getMeta") == metas + 1; }, 10s, "getMeta at the second start"));
  pump->stop();
  ASSERT_TRUE(sync());

  EXPECT_TRUE(rates().empty());
  EXPECT_EQ(logger().count("getCapabilities"), 0);
  EXPECT_EQ(polls(), 0u);
}

// Why a sample is undecodable quotes the value received, masked as every text from outside is.
TEST_F(PumpTest, AnUndecodableSampleIsToldWithoutTheSecretItHeld) {
  pump->on_view_change("home");
  link.found();
  ASSERT_TRUE(wait_until([&] { return bus.get_channel_data().contains("RPM"); }, 10s, "first sample"));
  link.fake.send_line(R"({"s":{"t":1,"d":[{"password":"S3CR3T-SAMPLE"},2,3]}})");
  ASSERT_TRUE(wait_until([&] { return log.starting_with("SampleMetaException: ").size() == 1; }, 10s,
                         "the undecodable sample told"));
  EXPECT_EQ(log.count_containing("S3CR3T-SAMPLE"), 0u) << log.starting_with("SampleMetaException: ").front();
}

TEST_F(PumpTest, UndecodableSamplesAskForMetadataOnceEveryElevenSamples) {
  pump->on_view_change("home");
  link.found();
  ASSERT_TRUE(wait_until([&] { return bus.get_channel_data().contains("RPM"); }, 10s, "first sample"));
  ASSERT_EQ(logger().count("getMeta"), 1);

  logger().reply_with("getMeta", [](const Json&) { return std::vector<FakeOutput>{}; });  // no answer now
  // One at a time: the serial transport keeps only a few received lines waiting.
  for (std::size_t i = 1; i <= 12; ++i) {
    link.fake.send_line(R"({"s":{"t":1,"d":[1,2,3,4,5,6,7,8,9,10]}})");
    ASSERT_TRUE(wait_until([&] { return log.starting_with("SampleMetaException: ").size() == i; }, 10s,
                           "undecodable sample " + std::to_string(i)));
  }
  EXPECT_TRUE(wait_until([&] { return logger().count("getMeta") == 3; }, 10s, "the first and the twelfth ask"));
  ASSERT_TRUE(sync());
  EXPECT_EQ(logger().count("getMeta"), 3);
  EXPECT_EQ(log.count("DataBusPump: Sample Meta is stale, requesting meta"), 2);
  EXPECT_EQ(bus.getData("RPM"), 4200) << "the bus keeps its last values";
}
