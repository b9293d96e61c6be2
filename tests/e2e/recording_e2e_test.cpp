// End-to-end: the real program records the fake logger's live data while the logger logs, and a program
// killed with SIGKILL in the middle of a recording leaves a store that opens and holds every sample that
// had been committed before the kill.
#include "datastore/datastore.h"
#include "sqlite/sqlite_db.h"

#include "support/app_process.h"
#include "support/fake_logger.h"
#include "support/test_paths.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <set>

using namespace velquist;
using namespace velquist::test;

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

  // RPM carries a mark that changes while the logger streams.
  auto send_mark = [&](double mark) {
    pty.logger().set_sample_values({1000, 1717171717000, 47.2195, 14.7641, 2, 88.5, mark, 0, 0, 0});
    const int sent = pty.logger().samples_sent();
    return wait_until([&] { return pty.logger().samples_sent() >= sent + 5; }, AppProcess::kStepTimeout,
                      "samples with the mark");
  };
  // Whether the store already holds a committed sample with the mark, read beside the running program.
  auto committed = [&](double mark) {
    try {
      auto db = SqliteDb::open(store_path);
      Statement count = db->prepare("SELECT COUNT(*) FROM datapoint WHERE RPM = ?");
      count.bind(1, mark);
      return count.step() && count.column_int(0) > 0;
    } catch (const SqliteError&) {
      return false;  // the RPM column or the table is not there yet, or the writer holds the file
    }
  };

  double mark = 1;
  for (; mark <= 40; ++mark) ASSERT_TRUE(send_mark(mark));
  // The commit of a mark covers every earlier one: the recorder commits its queue in order.
  const double last_committed = mark;
  ASSERT_TRUE(send_mark(last_committed));
  ASSERT_TRUE(wait_until([&] { return committed(last_committed); }, AppProcess::kStepTimeout,
                         "the last mark committed"));
  // Kill in the middle of the recording: samples keep coming until the program dies.
  for (++mark; mark <= last_committed + 10; ++mark) ASSERT_TRUE(send_mark(mark));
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
  for (double m = 1; m <= last_committed; ++m) {
    EXPECT_TRUE(stored.count(m)) << "mark " << m << ", committed before the kill, is missing";
  }
}

}  // namespace recording_e2e_test
