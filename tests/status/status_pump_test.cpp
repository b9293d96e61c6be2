// The status pump against the fake logger over the real link: requests, delivery on the GUI thread,
// failing listeners, and its pace. The pump keeps its real period and answer wait, on a manual clock.
#include "status/status_pump.h"

#include "support/fake_logger.h"
#include "support/live_link.h"
#include "support/log_capture.h"
#include "support/pulled_transport.h"
#include "support/wait.h"
#include "util/gui_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace velquist;
using namespace velquist::test;
using namespace std::chrono_literals;

namespace {

const std::string TIMED_OUT = "StatusPump: timed out waiting for status response";

class StatusPumpTest : public ::testing::Test {
 protected:
  explicit StatusPumpTest(FakeLogger script = FakeLogger::with_live_data(), bool cabled = false)
      : link(std::move(script), cabled ? cable_in() : nullptr), pump(std::make_unique<StatusPump>(paced())) {}

  ~StatusPumpTest() override {
    pump.reset();
    link.api->shutdown_api();
    QCoreApplication::sendPostedEvents();
  }

  int requests() { return link.fake.logger().count("getStatus"); }

  StatusPumpTimings paced() {
    StatusPumpTimings t;
    t.clock = &clock;
    return t;
  }

  // Waits until pred() holds; meanwhile each pause between requests ends as soon as it has begun,
  // while a wait for an answer is left to the answer.
  bool run_until(const std::function<bool()>& pred, const std::string& what) {
    return wait_until(
        [&] {
          const auto left = clock.time_to_next();
          if (left && std::abs(*left - StatusPumpTimings{}.STATUS_QUERY_INTERVAL_SEC) < 1e-9) clock.advance(*left);
          return pred();
        },
        10s, what);
  }

  // A cable between the link and the logger whose writes the test can hold (PulledTransport).
  std::function<std::shared_ptr<Comms>(std::shared_ptr<Comms>)> cable_in() {
    return [this](std::shared_ptr<Comms> serial) {
      cable = std::make_shared<PulledTransport>(serial, std::vector<std::string>{});
      return std::shared_ptr<Comms>(cable);
    };
  }

  LogCapture log{spdlog::level::debug};
  ManualFrameClock clock;  // outlives the pump
  std::shared_ptr<PulledTransport> cable;  // with a cable only
  LiveLink link;
  std::unique_ptr<StatusPump> pump;
};

// The logger does not answer until the test says so, and the test moves the clock step by step.
class PacedStatusPumpTest : public StatusPumpTest {
 protected:
  PacedStatusPumpTest() : StatusPumpTest(silent_logger()) {}

  static FakeLogger silent_logger() {
    auto f = FakeLogger::with_live_data();
    f.forget("getStatus");
    return f;
  }

  // Waits until n requests have gone out and the worker waits again; returns the length of that wait.
  double wait_after(int n) {
    const bool waiting = wait_until([&] { return requests() >= n && clock.pending() == 1; }, 10s,
                                    std::to_string(n) + " requests and a wait");
    EXPECT_EQ(requests(), n);
    return waiting ? clock.time_to_next().value_or(-1) : -1;
  }
};

}  // namespace

TEST_F(StatusPumpTest, ListenersReceiveEveryStatusOnTheGuiThreadInRegistrationOrder) {
  const Json fixture = FakeLogger::fixture("status/pump_logging.json");
  link.fake.logger().reply("getStatus", fixture);
  std::vector<std::pair<int, Json>> heard;
  bool all_on_gui = true;
  for (int id : {1, 2}) {
    pump->add_listener([&, id](const Json& message) {
      all_on_gui = all_on_gui && on_gui_thread();
      heard.emplace_back(id, message);
    });
  }
  pump->start(*link.api);
  ASSERT_TRUE(run_until([&] { return heard.size() >= 6; }, "three status messages"));
  EXPECT_TRUE(all_on_gui);
  for (std::size_t i = 0; i < heard.size(); ++i) {
    EXPECT_EQ(heard[i].first, i % 2 == 0 ? 1 : 2);
    EXPECT_EQ(heard[i].second, fixture) << "the whole message, as the logger sent it";
  }
  for (const auto& line : link.lines_of("getStatus")) EXPECT_EQ(line, R"({"getStatus":null})");
  EXPECT_FALSE(log.contains(TIMED_OUT));
  EXPECT_TRUE(pump->is_running());

  pump->stop();
  EXPECT_FALSE(pump->is_running());
  EXPECT_TRUE(log.contains("StatusPump: status_worker exited"));
  // What the worker sent before it stopped reaches the logger before the first marker. The answers to
  // the last requests can fill the receive queue, which then drops lines: the marker is sent again.
  ASSERT_TRUE(link.sync());
  const int sent = requests();
  ASSERT_TRUE(link.sync());
  EXPECT_EQ(requests(), sent);
}

TEST_F(PacedStatusPumpTest, WaitsFiveSecondsForTheFirstAnswerThenAsksOnceASecond) {
  int heard = 0;
  pump->add_listener([&](const Json&) { ++heard; });
  pump->start(*link.api);

  // Before the first answer each request is followed by the second's pause and a five-second wait.
  for (int n = 1; n <= 2; ++n) {
    EXPECT_NEAR(wait_after(n), 1.0, 1e-9);
    clock.advance(1.0);
    EXPECT_NEAR(wait_after(n), 5.0, 1e-9);
    clock.advance(4.999);
    EXPECT_EQ(clock.pending(), 1u) << "still waiting for the answer";
    EXPECT_EQ(log.count(TIMED_OUT), n - 1);
    // The third request, sent after the second time-out, is answered.
    if (n == 2) link.fake.logger().reply("getStatus", FakeLogger::fixture("status/pump_no_cell.json"));
    clock.advance(0.001);
    ASSERT_TRUE(wait_until([&] { return log.count(TIMED_OUT) == n; }, 10s, "time-out " + std::to_string(n)));
  }

  // From the first answer on, the pump asks once a second, answered or not.
  EXPECT_NEAR(wait_after(3), 1.0, 1e-9);
  ASSERT_TRUE(wait_until([&] { return heard == 1; }, 10s, "first answer"));
  link.fake.logger().forget("getStatus");
  for (int n = 4; n <= 6; ++n) {
    clock.advance(1.0);
    EXPECT_NEAR(wait_after(n), 1.0, 1e-9);
  }
  EXPECT_EQ(log.count(TIMED_OUT), 2);

  pump->stop();
  EXPECT_EQ(clock.pending(), 0u) << "stop ends the wait";
}

TEST_F(StatusPumpTest, ASecondStartWhileRunningStartsNoSecondWorker) {
  pump->start(*link.api);
  pump->start(*link.api);
  EXPECT_EQ(log.count("StatusPump: Already running"), 1);
  pump->stop();
  EXPECT_EQ(log.count("StatusPump: status_worker starting"), 1);

  // Stopped, it starts again.
  int heard = 0;
  pump->add_listener([&](const Json&) { ++heard; });
  pump->start(*link.api);
  // An answer to the first run's request may still arrive: wait for the new worker too.
  EXPECT_TRUE(run_until([&] { return heard >= 1 && log.count("StatusPump: status_worker starting") == 2; },
                        "status after a restart"));
  EXPECT_EQ(link.dispatcher.listener_count("status"), 1u) << "registered once with the link";
}

class CabledStatusPumpTest : public StatusPumpTest {
 protected:
  CabledStatusPumpTest() : StatusPumpTest(FakeLogger::with_live_data(), true) {}
};

// A start while a stop waits for the worker (the application's search finds the logger while its stop
// round runs): the stopped worker ends and the stop returns, whatever the new worker does.
TEST_F(CabledStatusPumpTest, AStartWhileAStopWaitsForTheWorkerLeavesThatWorkerStopped) {
  cable->hold_at("getStatus");
  pump->start(*link.api);
  ASSERT_TRUE(wait_until([&] { return cable->holding(); }, 10s, "the worker's request held"));
  std::atomic<bool> stopped{false};
  std::thread stopping([&] {
    pump->stop();
    stopped = true;
  });
  // Until the stop has taken the worker, a start finds it running.
  ASSERT_TRUE(wait_until(
      [&] {
        pump->start(*link.api);
        return log.count("StatusPump: status_worker starting") == 2;
      },
      10s, "a second worker"));
  cable->release();
  EXPECT_TRUE(run_until([&] { return stopped.load(); }, "the stop's return"));
  EXPECT_TRUE(pump->is_running()) << "the second worker goes on";
  EXPECT_EQ(log.count("StatusPump: status_worker exited"), 1);
  pump->stop();  // ends any worker the first stop waits for still
  stopping.join();
  EXPECT_EQ(log.count("StatusPump: status_worker exited"), 2);
}

TEST_F(StatusPumpTest, AFailingListenerIsLoggedAndReportedAndTheOthersStillHearTheStatus) {
  std::vector<std::string> reported;
  pump->set_exception_reporter([&](const std::string& prefix, std::exception_ptr) { reported.push_back(prefix); });
  pump->add_listener([](const Json&) { throw std::runtime_error("toolbar broke"); });
  int heard = 0;
  pump->add_listener([&](const Json&) { ++heard; });
  pump->start(*link.api);
  ASSERT_TRUE(run_until([&] { return heard >= 2; }, "status after a failing listener"));
  EXPECT_TRUE(log.contains("StatusPump: status listener failed: toolbar broke"));
  ASSERT_GE(reported.size(), 2u);
  EXPECT_EQ(reported[0], "StatusPump: status listener failed: ");
}

TEST_F(StatusPumpTest, RemovedListenersHearNothingMoreAndUnknownOnesFail) {
  int heard = 0;
  auto handle = pump->add_listener([&](const Json&) { ++heard; });
  EXPECT_THROW(pump->remove_listener(handle + 100), std::invalid_argument);

  // A message already on its way to the GUI thread does not reach a listener removed meanwhile.
  pump->_on_status_updated(FakeLogger::fixture("status/pump_logging.json"), nullptr);
  pump->remove_listener(handle);
  EXPECT_THROW(pump->remove_listener(handle), std::invalid_argument);
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(heard, 0);

  // Nor does one queued when the pump is gone.
  int late = 0;
  pump->add_listener([&](const Json&) { ++late; });
  pump->_on_status_updated(FakeLogger::fixture("status/pump_logging.json"), nullptr);
  pump.reset();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(late, 0);
}

// A flood of status lines while the GUI thread is busy leaves one delivery queued for it, carrying the
// newest status the link received; the next status after it is delivered again.
TEST_F(StatusPumpTest, AFloodOfStatusLinesLeavesOneDeliveryQueuedWithTheNewestStatus) {
  link.fake.logger().forget("getStatus");
  std::vector<Json> heard;
  pump->add_listener([&](const Json& message) { heard.push_back(message); });
  pump->start(*link.api);
  ASSERT_TRUE(wait_until([&] { return link.dispatcher.listener_count("status") == 1; }, 10s, "the pump listening"));
  // Registered after the pump's listener: it hears each line once the pump has.
  std::atomic<int> received{0};
  std::atomic<long long> newest{-1};
  const ListenerHandle seen = link.api->addListener("status", [&](const Json& m, MessageSource*) {
    newest = m.at("status").at("seq").get<long long>();
    ++received;
  });

  constexpr int FLOOD = 5000;
  std::string lines;
  for (int i = 0; i < FLOOD; ++i) lines += R"({"status":{"logging":{"status":1},"seq":)" + std::to_string(i) + "}}\r\n";
  link.fake.send_raw(lines);
  // Each line is either dropped by the full receive queue or handed to the listeners.
  const auto dropped = [&] { return static_cast<int>(link.comms->dropped_lines()); };
  ASSERT_TRUE(wait_holding_events([&] { return received + dropped() >= FLOOD; }, 10s, "every line of the flood"));
  ASSERT_GT(received.load(), 1);
  EXPECT_TRUE(heard.empty()) << "the GUI thread ran nothing yet";

  QCoreApplication::sendPostedEvents();
  ASSERT_EQ(heard.size(), 1u) << "one delivery was queued";
  EXPECT_EQ(heard[0].at("status").at("seq").get<long long>(), newest.load());

  link.fake.send_line(R"({"status":{"seq":-7}})");
  ASSERT_TRUE(wait_until([&] { return heard.size() == 2; }, 10s, "the status after the flood"));
  EXPECT_EQ(heard[1].at("status").at("seq"), -7);
  link.api->removeListener("status", seen);
}
