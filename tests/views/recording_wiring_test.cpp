// The application's session recording against a store that refuses it, through the application's own
// wiring: what the user is told, and that the recorder does not try again every second.
#include "support/ui/app_fixture.h"

#include "datastore/datastore.h"
#include "sqlite/sqlite_db.h"
#include "support/wait.h"
#include "views/app/velquist_app.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace velquist;
using namespace velquist::test;

namespace recording_wiring_test {

// A store that takes no new session (as a read-only file) is told once, with SQLite's reason, however
// many logging statuses follow; in the next logging run a store that fills up while it records ends the
// recording with one toast giving the reason, keeps what it had committed and starts no other session
// while the logger keeps logging.
TEST(RecordingWiringTest, AStoreThatRefusesTheRecordingIsToldOnceAndNotRetriedEverySecond) {
  AppFixtureOptions options;
  FakeLogger logger = FakeLogger::with_lap_data();
  logger.serve_configuration(FakeLogger::fixture("config/lgxcfg_minimal.logger.json"));
  logger.set_status(FakeLogger::logging_status(0));
  options.logger.emplace(std::move(logger));
  AppFixture app(std::move(options));
  ASSERT_TRUE(app.start());
  FakeLogger& fake = app.logger()->logger();
  const std::string store_path = app.app().settings().userPrefs().datastore_location();
  // The store refuses from beside the application, through SQLite's own error path.
  auto refuse = [&](const std::string& sql) { SqliteDb::open(store_path)->exec(sql); };
  // Lets the logger answer n more status requests than now.
  auto statuses = [&](int n) {
    const int from = fake.count("getStatus");
    return app.frames_until([&] { return fake.count("getStatus") >= from + n; }, "status requests");
  };
  auto told = [&](const std::string& text) { return app.log().count("Toast: " + text); };

  refuse("CREATE TRIGGER no_session BEFORE INSERT ON session BEGIN SELECT RAISE(ABORT, 'attempt to write a readonly "
         "database'); END");
  fake.set_status(FakeLogger::logging_status(1));
  const std::string cannot = "Sessions cannot be recorded: attempt to write a readonly database";
  ASSERT_TRUE(app.frames_until([&] { return told(cannot) == 1; }, "the refusal told"));
  ASSERT_TRUE(statuses(4));
  EXPECT_EQ(told(cannot), 1);
  EXPECT_EQ(app.log().count("SessionRecorder: starting new session"), 1) << "one attempt, not one a second";
  EXPECT_FALSE(app.app().session_recorder().recording());

  // The next logging run, in a store that takes the session but fills up while it records.
  fake.set_status(FakeLogger::logging_status(0));
  ASSERT_TRUE(statuses(2));
  refuse("DROP TRIGGER no_session");
  // RPM carries a mark: the store is full for the mark 99999.
  fake.set_sample_values({1000, 1717171717000, 47.2195, 14.7641, 2, 88.5, 1, 0, 0, 0});
  fake.set_status(FakeLogger::logging_status(1));
  ASSERT_TRUE(app.frames_until([&] { return told("Session recording started") == 1; }, "recording"));
  auto committed = [&]() -> std::int64_t {
    try {
      Statement count = SqliteDb::open(store_path)->prepare("SELECT COUNT(*) FROM datapoint WHERE RPM = 1");
      return count.step() ? count.column_int(0) : 0;
    } catch (const SqliteError&) {
      return 0;  // the writer holds the file
    }
  };
  ASSERT_TRUE(app.frames_until([&] { return committed() >= 3; }, "samples committed"));
  refuse("CREATE TRIGGER full BEFORE INSERT ON datapoint WHEN NEW.RPM = 99999 BEGIN SELECT RAISE(ABORT, 'database or "
         "disk is full'); END");
  const std::int64_t kept = committed();
  fake.set_sample_values({1000, 1717171717000, 47.2195, 14.7641, 2, 88.5, 99999, 0, 0, 0});
  const std::string stopped = "Session recording stopped: database or disk is full";
  ASSERT_TRUE(app.frames_until([&] { return told(stopped) == 1; }, "the failure told"));
  ASSERT_TRUE(statuses(4));
  EXPECT_EQ(told(stopped), 1);
  EXPECT_EQ(told("Session recording stopped"), 0) << "the failure is the one stop told";
  EXPECT_EQ(told("Session recording started"), 1);
  EXPECT_EQ(app.log().count("SessionRecorder: starting new session"), 2) << "none after the failure";
  EXPECT_FALSE(app.app().session_recorder().recording());

  // The recording that filled the store kept what it had committed, and it is the only session.
  const auto sessions = app.app().datastore().get_sessions();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_GE(app.app().datastore()._get_session_record_count(sessions[0].session_id), kept);
}

}  // namespace recording_wiring_test
