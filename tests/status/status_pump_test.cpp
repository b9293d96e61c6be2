// The status pump against the fake logger over the real link, with its period and answer wait
// shortened: requests, delivery on the GUI thread, waiting for a silent logger, failing listeners.
#include "status/status_pump.h"

#include "support/fake_logger.h"
#include "support/live_link.h"
#include "support/log_capture.h"
#include "support/wait.h"
#include "util/gui_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>

using namespace velquist;
using namespace velquist::test;
using namespace std::chrono_literals;

namespace {

StatusPumpTimings fast_timings() {
  StatusPumpTimings t;
  t.STATUS_QUERY_INTERVAL_SEC = 0.05;
  t.READY_WAIT_TIMEOUT_SEC = 0.2;
  return t;
}

const std::string TIMED_OUT = "StatusPump: timed out waiting for status response";

class StatusPumpTest : public ::testing::Test {
 protected:
  explicit StatusPumpTest(FakeLogger script = FakeLogger::with_live_data()) : link(std::move(script)) {}

  ~StatusPumpTest() override {
    pump.reset();
    link.api->shutdown_api();
    QCoreApplication::sendPostedEvents();
  }

  int requests() { return link.fake.logger().count("getStatus"); }

  LogCapture log{spdlog::level::debug};
  LiveLink link;
  std::unique_ptr<StatusPump> pump = std::make_unique<StatusPump>(fast_timings());
};

class SilentStatusPumpTest : public StatusPumpTest {
 protected:
  SilentStatusPumpTest() : StatusPumpTest([] {
    auto f = FakeLogger::with_live_data();
    f.forget("getStatus");
    return f;
  }()) {}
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
  ASSERT_TRUE(wait_until([&] { return heard.size() >= 6; }, 5s, "three status messages"));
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
  const int sent = requests();
  pump_events(150ms);
  EXPECT_EQ(requests(), sent);
}

TEST_F(SilentStatusPumpTest, WaitsForTheFirstAnswerThenRequestsAtItsOwnPace) {
  int heard = 0;
  pump->add_listener([&](const Json&) { ++heard; });
  pump->start(*link.api);
  // Before the first answer each request is followed by the pause and the answer wait.
  ASSERT_TRUE(wait_until([&] { return log.count(TIMED_OUT) >= 2; }, 5s, "two time-outs"));
  EXPECT_GE(requests(), 2);
  EXPECT_EQ(heard, 0);

  link.fake.logger().reply("getStatus", FakeLogger::fixture("status/pump_no_cell.json"));
  ASSERT_TRUE(wait_until([&] { return heard >= 1; }, 5s, "first answer"));
  // Answered once, the pump goes on at its period whether or not each request is answered.
  link.fake.logger().forget("getStatus");
  pump_events(50ms);
  log.clear();
  const int before = requests();
  pump_events(400ms);
  EXPECT_GE(requests() - before, 4);
  EXPECT_FALSE(log.contains(TIMED_OUT));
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
  EXPECT_TRUE(wait_until([&] { return heard >= 1; }, 5s, "status after a restart"));
  EXPECT_EQ(log.count("StatusPump: status_worker starting"), 2);
  EXPECT_EQ(link.dispatcher.listener_count("status"), 1u) << "registered once with the link";
}

TEST_F(StatusPumpTest, AFailingListenerIsLoggedAndReportedAndTheOthersStillHearTheStatus) {
  std::vector<std::string> reported;
  pump->set_exception_reporter([&](const std::string& prefix, std::exception_ptr) { reported.push_back(prefix); });
  pump->add_listener([](const Json&) { throw std::runtime_error("toolbar broke"); });
  int heard = 0;
  pump->add_listener([&](const Json&) { ++heard; });
  pump->start(*link.api);
  ASSERT_TRUE(wait_until([&] { return heard >= 2; }, 5s, "status after a failing listener"));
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
  pump_events(50ms);
  EXPECT_EQ(heard, 0);

  // Nor does one queued when the pump is gone.
  int late = 0;
  pump->add_listener([&](const Json&) { ++late; });
  pump->_on_status_updated(FakeLogger::fixture("status/pump_logging.json"), nullptr);
  pump.reset();
  pump_events(50ms);
  EXPECT_EQ(late, 0);
}
