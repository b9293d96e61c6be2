// The application's session recording through the application's own wiring: against a store that refuses
// it (what the user is told, and that the recorder does not try again every second), across a change of
// screen, and the laps a drive gives whatever rates the logger samples its lap channels at.
#include "support/ui/app_fixture.h"

#include "datastore/caching_analysis_datastore.h"
#include "datastore/datastore.h"
#include "data/session_recorder.h"
#include "sqlite/sqlite_db.h"
#include "support/lap_drive.h"
#include "support/store_file.h"
#include "support/ui/render.h"
#include "support/wait.h"
#include "uix/toast.h"
#include "util/json.h"
#include "views/app/velquist_app.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace velquist;
using namespace velquist::test;

namespace recording_wiring_test {

// A store that takes no new session (as a read-only file) is told once, with SQLite's reason, however
// many logging statuses follow; in the next logging run a store that fills up while it records ends the
// recording with one toast giving the reason, keeps what it had committed and starts no other session
// while the logger keeps logging.
TEST(RecordingWiringTest, AStoreThatRefusesTheRecordingIsToldOnceAndNotRetriedEverySecond) {
  AppFixture app(AppFixtureOptions::with_idle_logger(FakeLogger::with_lap_data()));
  ASSERT_TRUE(app.start());
  FakeLogger& fake = app.logger()->logger();
  const std::string store_path = app.app().settings().userPrefs().datastore_location();
  // The store refuses from beside the application, through SQLite's own error path.
  auto refuse = [&](const std::string& sql) { SqliteDb::open(store_path)->exec(sql); };
  auto told = [&](const std::string& text) { return app.log().count("Toast: " + text); };

  refuse("CREATE TRIGGER no_session BEFORE INSERT ON session BEGIN SELECT RAISE(ABORT, 'attempt to write a readonly "
         "database'); END");
  fake.set_status(FakeLogger::logging_status(1));
  const std::string cannot = "Sessions cannot be recorded: attempt to write a readonly database";
  ASSERT_TRUE(app.frames_until([&] { return told(cannot) == 1; }, "the refusal told"));
  ASSERT_TRUE(app.status_requests(4));
  EXPECT_EQ(told(cannot), 1);
  EXPECT_EQ(app.log().count("SessionRecorder: starting new session"), 1) << "one attempt, not one a second";
  EXPECT_FALSE(app.app().session_recorder().recording());

  // The next logging run, in a store that takes the session but fills up while it records.
  fake.set_status(FakeLogger::logging_status(0));
  ASSERT_TRUE(app.status_requests(2));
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
  ASSERT_TRUE(app.status_requests(4));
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

// A recording runs from the logger's logging start to its stop whatever screen is shown: opening the
// analysis screen in the middle of a drive leaves one session with every sample, and the laps the screen
// read while it was recorded give way to the finished session's.
TEST(RecordingWiringTest, OpeningTheAnalysisScreenWhileRecordingKeepsOneSessionFromStartToStop) {
  AppFixture app(AppFixtureOptions::with_idle_logger(FakeLogger::with_lap_data()));
  ASSERT_TRUE(app.start());
  FakeLogger& fake = app.logger()->logger();
  auto told = [&](const std::string& text) { return app.log().count("Toast: " + text); };
  CachingAnalysisDatastore& store = app.app().analysis_datastore();
  // Samples stored with that lap number, in the session or (none given) in any.
  auto stored = [&](std::optional<std::int64_t> session, double lap) {
    std::vector<std::int64_t> sessions;
    for (const Session& s : store.get_sessions()) {
      if (!session || s.session_id == *session) sessions.push_back(s.session_id);
    }
    return store.query(sessions, {"CurrentLap"}, Filter().eq("CurrentLap", lap)).fetch_records().size();
  };

  // Interval, Utc, Latitude, Longitude, GPSQual, Speed, RPM, CurrentLap, LapCount, LapTime.
  fake.set_sample_values({1000, 1717171717000, 47.2195, 14.7641, 2, 88.5, 4200, 1, 0, 0});
  fake.set_status(FakeLogger::logging_status(1));
  ASSERT_TRUE(app.frames_until([&] { return told("Session recording started") == 1; }, "recording"));
  const std::optional<std::int64_t> session = app.app().session_recorder().session_id();
  ASSERT_TRUE(session);
  ASSERT_TRUE(app.frames_until([&] { return stored(*session, 1) >= 3; }, "samples of the first lap"));

  ASSERT_TRUE(app.nav("analysis"));
  // The screen reads the session's laps as its list shows them, while the drive goes on into lap 2.
  const std::optional<LapMap> read_while_recording = store.get_cached_session_laps(*session);
  ASSERT_TRUE(read_while_recording);
  fake.set_sample_values({2000, 1717171718000, 47.2195, 14.7641, 2, 90.5, 4300, 2, 1, 1.5});
  ASSERT_TRUE(app.status_requests(3));
  ASSERT_TRUE(app.frames_until([&] { return stored(std::nullopt, 2) >= 3; }, "samples of the second lap"));
  EXPECT_TRUE(app.app().session_recorder().recording());
  EXPECT_EQ(app.app().session_recorder().session_id(), session);

  fake.set_status(FakeLogger::logging_status(0));
  ASSERT_TRUE(app.frames_until([&] { return told("Session recording stopped") == 1; }, "the recording's end"));
  // The stop does not wait for the writer: it stores what was queued and the last lap on its own.
  ASSERT_TRUE(app.app().session_recorder().wait_finished(AppFixture::WAIT.count()));
  ASSERT_EQ(store.get_sessions().size(), 1u);
  EXPECT_EQ(told("Session recording started"), 1);
  EXPECT_EQ(app.log().count("SessionRecorder: starting new session"), 1);
  EXPECT_EQ(app.log().count("SessionRecorder: stopping session"), 1);
  EXPECT_EQ(static_cast<std::size_t>(store._get_session_record_count(*session)), stored(*session, 1) + stored(*session, 2));
  const LapMap laps = store.get_laps(*session);
  EXPECT_NE(laps, *read_while_recording) << "the second lap came after the screen read the laps";
  EXPECT_EQ(store.get_cached_session_laps(*session), laps);
}

// The user is told a recording stopped once the store's file itself holds it: a copy of the file alone,
// taken the moment the notice shows (a backup, the file taken to another machine in the pits while the
// program runs), has every sample of the session.
TEST(RecordingWiringTest, ARecordingIsInTheStoreFileAloneWhenItsStopIsShown) {
  AppFixture app(AppFixtureOptions::with_idle_logger(FakeLogger::with_lap_data()));
  ASSERT_TRUE(app.start());
  FakeLogger& fake = app.logger()->logger();
  auto told = [&](const std::string& text) { return app.log().count("Toast: " + text); };
  CachingAnalysisDatastore& store = app.app().analysis_datastore();
  const std::string path = app.app().settings().userPrefs().datastore_location();
  std::optional<std::int64_t> session;
  std::optional<long long> in_copy;
  QObject listening;
  QObject::connect(Toast::instance(), &Toast::shown, &listening, [&](const QString& text) {
    if (text != "Session recording stopped" || !session) return;
    in_copy = StoreFileCopy(path).number("SELECT count(*) FROM sample WHERE session_id = " + std::to_string(*session));
  });

  fake.set_status(FakeLogger::logging_status(1));
  ASSERT_TRUE(app.frames_until([&] { return told("Session recording started") == 1; }, "recording"));
  session = app.app().session_recorder().session_id();
  ASSERT_TRUE(session);
  ASSERT_TRUE(app.frames_until([&] { return store._get_session_record_count(*session) >= 10; }, "samples recorded"));
  fake.set_status(FakeLogger::logging_status(0));
  ASSERT_TRUE(app.frames_until([&] { return in_copy.has_value(); }, "the recording's end shown"));
  ASSERT_TRUE(app.app().session_recorder().wait_finished(AppFixture::WAIT.count()));
  EXPECT_EQ(*in_copy, store._get_session_record_count(*session));
}

// The lap rows' texts the analysis screen shows, in their order, once the session's title is tapped open.
std::vector<std::string> shown_lap_labels(AppFixture& app) {
  QQuickItem* title = app.wait_shown("session_title");
  if (!title || !app.click_item(title) ||
      !app.frames_until([&] { return app.shown("lap_row") != nullptr; }, "the lap rows")) {
    return {};
  }
  std::vector<std::string> labels;
  for (QQuickItem* row : shown_items(app.window()->contentItem(), "lap_row")) {
    QQuickItem* label = row->findChild<QQuickItem*>("lap_label");
    labels.push_back(label ? label->property("text").toString().toStdString() : "?");
  }
  return labels;
}

// A drive recorded through the application with its lap channels at the rates the setup wizard's
// circuit-day preset sets (CurrentLap and LapCount once a second, LapTime and ElapsedTime ten times a
// second, so CurrentLap shows each crossing up to a second after the others): the analysis screen lists
// each lap with the time the logger took, the first (begun before the recording) marked partial. The same
// drive with every lap channel at 10 Hz lists the same. The rates are those of the table the store's import
// and the recorder are held to (each case here is a run of the program: its first two).
TEST(RecordingWiringTest, RecordedLapsShowTheLoggersTimesWhateverTheLapChannelsRates) {
  for (const test::LapChannelRatesCase& c : {test::LAP_CHANNEL_RATES_CASES[1], test::LAP_CHANNEL_RATES_CASES[0]}) {
    SCOPED_TRACE(c.what);
    FakeLogger::TimedDrive drive;
    drive.lap_seconds = {12.34, 11.78, 12.06};
    drive.first_lap = 3;
    drive.start_into_lap = 6;
    drive.previous_lap_seconds = 12.91;
    drive.rates = {{"CurrentLap", c.rates.current_lap},
                   {"LapCount", c.rates.lap_count},
                   {"LapTime", c.rates.lap_time},
                   {"ElapsedTime", c.rates.elapsed_time}};
    AppFixtureOptions options = AppFixtureOptions::with_idle_logger(FakeLogger::with_driving_data(drive));
    // A logger that streams when asked (the minimal configuration's does not)...
    Json capabilities = FakeLogger::fixture("config/lgxcfg_minimal.logger.json")["capabilities"];
    capabilities["flags"].push_back("telemstream");
    options.logger->serve_configuration(Json{{"capabilities", capabilities}});
    AppFixture app(std::move(options));
    ASSERT_TRUE(app.start());
    FakeLogger& fake = app.logger()->logger();
    // ...five times as fast as asked: the drive, on the logger's clock, takes a fifth of its time.
    fake.reply_with("setTelemetry", [&fake](const Json& command) {
      const Json& arg = command.begin().value();
      fake.stream(arg.is_object() && arg.value("rate", 0) > 0 ? 5 * arg.value("rate", 0) : 0);
      return std::vector<FakeOutput>{FakeLogger::line(Json{{"setTelemetry", 1}})};
    });
    auto told = [&](const std::string& text) { return app.log().count("Toast: " + text); };
    fake.set_status(FakeLogger::logging_status(1));
    ASSERT_TRUE(app.frames_until([&] { return told("Session recording started") == 1; }, "recording"));
    const std::optional<std::int64_t> session = app.app().session_recorder().session_id();
    ASSERT_TRUE(session);
    const std::string store_path = app.app().settings().userPrefs().datastore_location();
    auto timed_laps = [&]() -> std::int64_t {
      try {
        Statement count = SqliteDb::open(store_path)->prepare(
            "SELECT COUNT(*) FROM lap WHERE session_id = ? AND lap_time IS NOT NULL");
        count.bind(1, *session);
        return count.step() ? count.column_int(0) : 0;
      } catch (const SqliteError&) {
        return 0;  // the writer holds the file
      }
    };
    ASSERT_TRUE(app.frames_until([&] { return timed_laps() >= 3; }, "laps 3, 4 and 5 timed"));
    fake.set_status(FakeLogger::logging_status(0));
    ASSERT_TRUE(app.frames_until([&] { return told("Session recording stopped") == 1; }, "the recording's end"));
    ASSERT_TRUE(app.app().session_recorder().wait_finished(AppFixture::WAIT.count()));

    app.select_laps(*session, Json::array());
    ASSERT_TRUE(app.nav(VelquistApp::VIEW_ANALYSIS));
    const std::vector<std::string> labels = shown_lap_labels(app);
    ASSERT_GE(labels.size(), 4u) << testing::PrintToString(labels);
    EXPECT_EQ(std::vector<std::string>(labels.begin(), labels.begin() + 3),
              (std::vector<std::string>{"3 :: 0:12.34 (partial)", "4 :: 0:11.78", "5 :: 0:12.06"}));
    EXPECT_EQ(labels[3].rfind("6 :: ", 0), 0u) << labels[3];
    // Lap 4's line is crossed 7340 ms into the logger's clock: its samples begin with the first that shows
    // it (LapTime and ElapsedTime, at 7400 ms), not with CurrentLap's (at 8000 ms at the preset's rates).
    const auto lap4 = app.app().analysis_datastore().query_lap(*session, 4, {"Interval"}).fetch_columns().at("Interval");
    ASSERT_FALSE(lap4.empty());
    EXPECT_EQ(lap4.front(), 7400.0);
  }
}

}  // namespace recording_wiring_test
