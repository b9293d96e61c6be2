// The status pump with its real period and answer wait.
#include "status/status_pump.h"

#include "support/fake_logger.h"
#include "support/live_link.h"
#include "support/log_capture.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using namespace velquist;
using namespace velquist::test;
using namespace std::chrono_literals;

TEST(StatusPumpSlowTest, AnAnsweringLoggerIsAskedOnceASecond) {
  LogCapture log(spdlog::level::debug);
  LiveLink link;
  StatusPump pump;
  int heard = 0;
  // Listeners run on the GUI thread, the one pump_events serves here, so a plain int is enough.
  pump.add_listener([&](const Json&) { ++heard; });
  pump.start(*link.api);
  pump_events(3500ms);  // requests at about 0, 1, 2 and 3 s
  pump.stop();
  // About four requests are expected; the bounds allow one fewer or one more for a slow or early
  // timer.
  EXPECT_GE(link.fake.logger().count("getStatus"), 3);
  EXPECT_LE(link.fake.logger().count("getStatus"), 5);
  EXPECT_GE(heard, 3);
  EXPECT_FALSE(log.contains("StatusPump: timed out waiting for status response"));
  link.api->shutdown_api();
}

TEST(StatusPumpSlowTest, ASilentLoggerTimesOutAboutEverySixSeconds) {
  LogCapture log(spdlog::level::debug);
  auto script = FakeLogger::with_live_data();
  // Without a scripted reply the request is still counted but never answered, which forces the
  // time-out.
  script.forget("getStatus");
  LiveLink link(script);
  StatusPump pump;
  pump.start(*link.api);
  pump_events(5500ms);
  EXPECT_EQ(log.count("StatusPump: timed out waiting for status response"), 0);
  EXPECT_EQ(link.fake.logger().count("getStatus"), 1);
  // This brings the total to 6.5 s, past the time-out at 6 s but well before the next one at about
  // 12 s.
  pump_events(1000ms);  // the first wait ends at 1 + 5 s, then the second request goes out
  EXPECT_EQ(log.count("StatusPump: timed out waiting for status response"), 1);
  EXPECT_EQ(link.fake.logger().count("getStatus"), 2);
  pump.stop();
  link.api->shutdown_api();
}
