// The dashboard's alert pass on the manual frame clock: a popup raised by the newest sample reaches the GUI
// thread once per change (raised, answered, withdrawn with its replaced rules), and the thread runs from
// start to shutdown only.
#include "dashboard/alert_runner.h"

#include "alerts/alert_action.h"
#include "alerts/alert_rule.h"
#include "support/frame_clock.h"
#include "support/temp_settings.h"
#include "support/wait.h"
#include "util/gui_thread.h"

#include <gtest/gtest.h>

#include <thread>

namespace velquist {
namespace alert_runner_test {

using namespace std::chrono_literals;

std::shared_ptr<AlertRuleCollection> rpm_rule(double threshold, std::shared_ptr<PopupAlertAction> popup) {
  auto rule = std::make_shared<AlertRule>(true, ">=", threshold, nullptr, 0, 0,
                                          std::vector<std::shared_ptr<BaseAlertAction>>{std::move(popup)});
  return std::make_shared<AlertRuleCollection>("RPM", std::vector{rule});
}

ChannelValueMap rpm(double value) {
  ChannelValueMap v;
  v.set("RPM", value);
  return v;
}

class AlertRunnerTest : public ::testing::Test {
 protected:
  void TearDown() override { runner.reset(); }
  void make_runner() {
    runner = std::make_unique<AlertRunner>(state, &temp.settings->userPrefs(), [this](const DashboardState::PopupAlerts& p) {
      EXPECT_TRUE(on_gui_thread());
      handed.push_back(p);
    });
  }
  // Passes until `pred` holds (each advance lets the pending pause of the alert thread run out).
  bool passes_until(const std::function<bool()>& pred, const std::string& what) {
    return test::wait_until([&] { clock.advance(AlertRunner::INTERVAL); return pred(); }, 10s, what);
  }
  // A few more passes, whatever they do.
  void more_passes(int n) {
    const long long target = runner->passes() + n;
    passes_until([&] { return runner->passes() >= target; }, "passes");
  }

  test::ScopedFrameClock clock;
  test::TempSettings temp;
  std::shared_ptr<DashboardState> state = std::make_shared<DashboardState>();
  std::vector<DashboardState::PopupAlerts> handed;
  std::unique_ptr<AlertRunner> runner;
};

TEST_F(AlertRunnerTest, ThePopupsReachTheGuiThreadOncePerChange) {
  auto popup = std::make_shared<PopupAlertAction>("Shift!", "triangle");
  temp.settings->userPrefs().set_alertrules("RPM", rpm_rule(7000, popup));
  make_runner();
  runner->start();
  runner->offer(rpm(5000));
  more_passes(3);
  EXPECT_TRUE(handed.empty()) << "below the threshold";
  EXPECT_EQ(runner->posts(), 0);

  runner->offer(rpm(7200));
  ASSERT_TRUE(passes_until([&] { return handed.size() == 1; }, "the popup handed over"));
  ASSERT_EQ(handed[0].size(), 1u);
  EXPECT_EQ(*handed[0].find("RPM"), popup);
  more_passes(3);
  EXPECT_EQ(handed.size(), 1u) << "still raised: nothing new";

  // Answered by the driver: handed over again, so the bar can let it go.
  popup->is_squelched = true;
  ASSERT_TRUE(passes_until([&] { return handed.size() == 2; }, "the answer handed over"));

  // New rules for the channel take back what the old ones raised.
  temp.settings->userPrefs().set_alertrules("RPM", rpm_rule(9000, std::make_shared<PopupAlertAction>("Later", "circle")));
  ASSERT_TRUE(passes_until([&] { return handed.size() == 3; }, "the withdrawal handed over"));
  EXPECT_TRUE(handed[2].empty());
  EXPECT_EQ(runner->posts(), 3);
}

TEST_F(AlertRunnerTest, PassesRunFromStartToAShutdownOnAnotherThread) {
  make_runner();
  for (int i = 0; i < 5; ++i) clock.advance(AlertRunner::INTERVAL);
  EXPECT_EQ(runner->passes(), 0) << "not started";
  EXPECT_TRUE(runner->running());
  runner->start();
  runner->start();
  more_passes(3);
  // As the application stops it, on its link worker.
  std::thread([&] { runner->shutdown(); }).join();
  EXPECT_FALSE(runner->running());
  const long long passes = runner->passes();
  runner->start();
  for (int i = 0; i < 10; ++i) clock.advance(AlertRunner::INTERVAL);
  EXPECT_EQ(runner->passes(), passes) << "joined, and never started again";
  runner->shutdown();
}

}  // namespace alert_runner_test
}  // namespace velquist
