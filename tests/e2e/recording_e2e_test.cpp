// End-to-end: the real program records the fake logger's live data while the logger logs, and a program
// killed with SIGKILL in the middle of a recording leaves a store that opens and holds every sample sent
// more than a second before the kill.
#include "datastore/datastore.h"

#include "support/app_process.h"
#include "support/fake_logger.h"
#include "support/test_paths.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <set>

using namespace velquist;
using namespace velquist::test;
using namespace std::chrono_literals;

namespace recording_e2e_test {

TEST(RecordingE2E, AProgramKilledWhileRecordingLeavesEveryOlderSampleInAStoreThatOpens) {
  FakeLogger logger = FakeLogger::with_lap_data();
  logger.set_status(FakeLogger::logging_status(1));
  FakeLoggerPty pty(std::move(logger));
  AppProcess app;
  ASSERT_TRUE(app.start({"--port", QString::fromStdString(pty.path())}));

  const auto path_line = app.wait_for_line("VelquistApp:Datastore Path: ", AppProcess::kStartTimeout);
  ASSERT_TRUE(path_line);
  const std::string line = app.lines()[*path_line];
  const std::string marker = "Datastore Path: ";
  const std::string store_path = line.substr(line.find(marker) + marker.size());
  ASSERT_TRUE(app.wait_for_line("SessionRecorder: starting new session", AppProcess::kStartTimeout));
  ASSERT_TRUE(wait_until([&] { return pty.logger().stream_rate() == 50; }, AppProcess::kStepTimeout,
                         "the recording rate"));

  // RPM carries a mark that changes while the logger streams; remember when each mark stopped being sent.
  using Clock = std::chrono::steady_clock;
  std::vector<std::pair<double, Clock::time_point>> marks;  // mark, time the next mark replaced it
  const auto until = Clock::now() + 3000ms;
  for (double mark = 1; Clock::now() < until; ++mark) {
    pty.logger().set_sample_values({1000, 1717171717000, 47.2195, 14.7641, 2, 88.5, mark, 0, 0, 0});
    const int sent = pty.logger().samples_sent();
    ASSERT_TRUE(wait_until([&] { return pty.logger().samples_sent() >= sent + 5; }, AppProcess::kStepTimeout,
                           "samples with the mark"));
    if (!marks.empty()) marks.back().second = Clock::now();
    marks.emplace_back(mark, Clock::time_point::max());
  }
  const auto killed = Clock::now();
  app.kill_hard();

  DataStore store(VELQUIST_SOURCE_DIR);
  ASSERT_NO_THROW(store.open_db(store_path));
  std::vector<std::int64_t> sessions;
  for (const auto& s : store.get_sessions()) sessions.push_back(s.session_id);
  ASSERT_FALSE(sessions.empty());
  std::set<double> stored;
  for (const auto& v : store.query(sessions, {"RPM"}).fetch_columns().at("RPM")) {
    if (v) stored.insert(*v);
  }
  int checked = 0;
  for (const auto& [mark, replaced] : marks) {
    if (replaced > killed - 1s) continue;
    ++checked;
    EXPECT_TRUE(stored.count(mark)) << "mark " << mark << " sent more than a second before the kill is missing";
  }
  EXPECT_GT(checked, 10);
}

}  // namespace recording_e2e_test
