// The session recorder: its start and stop rules, names, samples and lap statistics fed directly, the
// writer's batches and failures; then on the real data bus, status pump and link against the fake logger.
#include "data/session_recorder.h"

#include "api/lgxapi.h"
#include "databus/databus.h"
#include "databus/databus_pump.h"
#include "settings/system_settings.h"
#include "status/status_pump.h"
#include "util/timeutil.h"

#include "support/channel_meta_builder.h"
#include "support/fake_logger.h"
#include "support/lap_drive.h"
#include "support/live_link.h"
#include "support/log_capture.h"
#include "support/store_file.h"
#include "support/test_paths.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QThread>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

using namespace velquist;
using namespace velquist::test;
using namespace std::chrono_literals;

namespace session_recorder_test {

constexpr auto kWait = 5s;
constexpr double kWaitSeconds = 5;

// The one venue the tests know, a few hundred metres from the fake logger's GPS fix.
const GeoPoint kVenueCentre{47.2220, 14.7600};
std::optional<std::string> venue_near(const GeoPoint& point) {
  if (point.valid() && point.dist_pythag(kVenueCentre) <= 10000) return "Alpine Ring";
  return std::nullopt;
}

ChannelMetaMap metas(const std::vector<std::string>& names) {
  ChannelMetaMap out;
  for (const auto& n : names) out[n] = meta({{"nm", n}, {"max", 100}});
  return out;
}

Json status(std::optional<int> logging, std::optional<std::array<double, 3>> gps = std::nullopt) {
  Json s = Json::object();
  if (logging) s["logging"] = {{"status", *logging}, {"dur", 0}};
  if (gps) s["GPS"] = {{"init", 1}, {"qual", (*gps)[0]}, {"lat", (*gps)[1]}, {"lon", (*gps)[2]}};
  return Json{{"status", s}};
}

ChannelValueMap values(std::initializer_list<std::pair<const char*, double>> items) {
  ChannelValueMap out;
  for (const auto& [k, v] : items) out[k] = v;
  return out;
}

// The session store whose connection can be made to refuse writes as a read-only file or a full disk does
// (SQLite's own errors, raised by the real file).
class RefusingStore : public DataStore {
 public:
  using DataStore::DataStore;
  // "attempt to write a readonly database" from the next write on.
  void read_only(bool on) {
    auto guard = lock();
    db().exec(on ? "PRAGMA query_only = 1" : "PRAGMA query_only = 0");
  }
  // "database or disk is full" once the file would need more pages than it has now.
  void disk_full(bool on) {
    auto guard = lock();
    if (!on) {
      db().exec("PRAGMA max_page_count = 1073741823");
      return;
    }
    Statement pages = db().prepare("PRAGMA page_count");
    pages.step();
    db().exec("PRAGMA max_page_count = " + std::to_string(pages.column_int(0)));
  }
};

// The session store counting the commits of its connection (each a sync of the file), from count_commits on.
class CommitCountingStore : public DataStore {
 public:
  using DataStore::DataStore;
  void count_commits() {
    auto guard = lock();
    sqlite3_commit_hook(
        db().handle(),
        [](void* count) {
          ++*static_cast<std::atomic<long long>*>(count);
          return 0;
        },
        &commits);
  }
  std::atomic<long long> commits{0};
};

// The recorder with its store, settings, bus and link, fed by hand.
class RecorderTest : public ::testing::Test {
 protected:
  RecorderTest()
      : settings(dir("data"), VELQUIST_SOURCE_DIR, {},
                 PlatformFolders{HostPlatform::Linux, dir("home"), {}, {}}) {
    store.open_db(dir("data") + "/datastore.sq3");
    wait_until([&] { return settings.userPrefs().first_load_finished(); }, kWait, "preferences loaded");
  }
  ~RecorderTest() override {
    recorder.reset();
    QCoreApplication::sendPostedEvents();
  }

  std::string dir(const std::string& sub) {
    const std::string d = tmp.path().toStdString() + "/" + sub;
    std::filesystem::create_directories(d);
    return d;
  }

  void make(std::size_t capacity = SessionRecorder::SAMPLE_QUEUE_MAX_SIZE) {
    recorder = std::make_unique<SessionRecorder>(store, bus, api, settings, status_pump, capacity);
    recorder->bind_on_recording([this](bool r) {
      events.push_back(r);
      event_on_gui.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
    });
    recorder->bind_on_recording_failed([this](const std::string& message) {
      failures.push_back(message);
      event_on_gui.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
    });
  }

  // Connected, with these channels, and a logging status.
  void start_recording(const std::vector<std::string>& channels = {"Speed", "RPM", "CurrentLap"}) {
    recorder->on_connect();
    recorder->on_meta(metas(channels));
    recorder->status_updated(status(1));
    ASSERT_TRUE(recorder->recording());
  }

  // Logging 0: the recording ends at once; then waits for its writer to have stored everything.
  void stop_recording() {
    recorder->status_updated(status(0));
    ASSERT_FALSE(recorder->recording());
    ASSERT_TRUE(recorder->wait_finished(kWaitSeconds));
  }

  std::vector<std::string> session_names() {
    std::vector<std::string> out;
    for (const auto& s : store.get_sessions()) out.insert(out.begin(), s.name);
    return out;
  }

  LogCapture log{spdlog::level::debug};
  QTemporaryDir tmp;
  SystemSettings settings;
  RefusingStore store{VELQUIST_SOURCE_DIR};
  DataBus bus;
  ApiDispatcher dispatcher;
  LgxApi api{nullptr, {}, {}, LgxApiOptions{nullptr, {}, &dispatcher}};
  StatusPump status_pump;
  std::unique_ptr<SessionRecorder> recorder;
  std::vector<bool> events;
  std::vector<std::string> failures;
  std::vector<bool> event_on_gui;
};

TEST_F(RecorderTest, ASessionStartsOnlyWhenRecordingIsAllowed) {
  make();
  recorder->status_updated(status(1));
  EXPECT_FALSE(recorder->recording()) << "not connected, no metadata";
  recorder->on_connect();
  recorder->status_updated(status(1));
  EXPECT_FALSE(recorder->recording()) << "no metadata yet";
  recorder->on_meta({});
  recorder->status_updated(status(1));
  EXPECT_FALSE(recorder->recording()) << "empty metadata";
  recorder->on_meta(metas({"Speed"}));
  settings.userPrefs().set_pref("preferences", "record_session", "0");
  recorder->status_updated(status(1));
  EXPECT_FALSE(recorder->recording()) << "switched off";
  settings.userPrefs().set_pref("preferences", "record_session", "1");
  recorder->status_updated(status(2));
  EXPECT_TRUE(recorder->recording()) << "any logging status but 0";
  EXPECT_EQ(events, std::vector<bool>{true});
  // No GPS fix: the date names it.
  EXPECT_EQ(session_names(), std::vector<std::string>{format_date() + " - 1"});
  recorder->status_updated(status(0));
  EXPECT_FALSE(recorder->recording());
  EXPECT_EQ(events, (std::vector<bool>{true, false}));
  EXPECT_TRUE(log.contains("SessionRecorder: starting new session"));
  EXPECT_TRUE(log.contains("SessionRecorder: stopping session"));
}

TEST_F(RecorderTest, SessionsAtAVenueAreNamedAfterItFromTheFixOfEarlierMessages) {
  make();
  recorder->set_nearby_venue_lookup(venue_near);
  recorder->on_connect();
  recorder->on_meta(metas({"Speed"}));
  // The fix arrives with the message that starts the session: that session is named after the date.
  recorder->status_updated(status(1, std::array<double, 3>{2, 47.2195, 14.7641}));
  recorder->on_sample(values({{"Speed", 1}}));
  stop_recording();
  recorder->status_updated(status(1));
  recorder->on_sample(values({{"Speed", 1}}));
  stop_recording();
  recorder->status_updated(status(1));
  recorder->on_sample(values({{"Speed", 1}}));
  stop_recording();
  EXPECT_EQ(session_names(),
            (std::vector<std::string>{format_date() + " - 1", "Alpine Ring - 1", "Alpine Ring - 2"}));
  EXPECT_EQ(recorder->gps_fix().gps_qual, 2);

  // Far away from every venue: the date again, with the next free number.
  recorder->status_updated(status(0, std::array<double, 3>{2, 51.5, -0.1}));
  recorder->status_updated(status(1));
  EXPECT_EQ(session_names().back(), format_date() + " - 2");
}

TEST_F(RecorderTest, AMalformedStatusIsLoggedAndChangesNothing) {
  make();
  recorder->on_connect();
  recorder->on_meta(metas({"Speed"}));
  recorder->status_updated(Json{{"status", {{"logging", {{"status", "yes"}}}}}});
  recorder->status_updated(Json{{"nothing", 1}});
  recorder->status_updated(status(0, std::array<double, 3>{2, 47.0, 14.0}));
  recorder->status_updated(Json{{"status", {{"GPS", {{"qual", 1}}}}}});
  EXPECT_FALSE(recorder->recording());
  EXPECT_EQ(recorder->gps_fix().latitude, 47.0);
  EXPECT_EQ(log.count_containing("SessionRecorder: error updating status: "), 3u);
}

TEST_F(RecorderTest, SamplesRepeatMissingChannelsAndLapStatisticsEndWithTheLastFinishedLap) {
  make();
  start_recording();
  const auto id = *recorder->session_id();
  recorder->on_sample(values({{"Speed", 10}, {"RPM", 1000}, {"CurrentLap", 0}}));
  recorder->on_sample(values({{"RPM", 2000}, {"CurrentLap", 0}}));  // no Speed
  recorder->on_sample(values({{"Speed", 30}, {"RPM", 3000}, {"CurrentLap", 1}}));
  recorder->on_sample(values({{"Speed", 40}, {"CurrentLap", 1}}));
  recorder->on_sample(values({{"Speed", 50}, {"CurrentLap", 2}}));
  stop_recording();

  auto cols = store.query({id}, {"Speed", "RPM", "CurrentLap"}).fetch_columns();
  EXPECT_EQ(cols.at("Speed"), (std::vector<DataValue>{10.0, 10.0, 30.0, 40.0, 50.0}));
  EXPECT_EQ(cols.at("RPM"), (std::vector<DataValue>{1000.0, 2000.0, 3000.0, 3000.0, 3000.0}));
  const auto speed = store.get_lap_aggregates(id, "Speed");
  ASSERT_EQ(speed.size(), 2u) << "none for the lap in progress";
  EXPECT_EQ(speed[0].lap, 0);
  EXPECT_EQ(speed[0].min_value, 10.0);
  EXPECT_EQ(speed[0].max_value, 10.0);
  EXPECT_EQ(speed[1].lap, 1);
  EXPECT_EQ(speed[1].avg_value, 35.0);
  EXPECT_TRUE(log.contains("SessionRecorder: update aggregates for lap 0"));
  EXPECT_TRUE(log.contains("SessionRecorder: update aggregates for lap 1"));
  EXPECT_TRUE(log.contains_text("Completed session recording; "));
}

// A changed channel set ends the session while the recording goes on: the next session takes the sample that
// carries the new list and is not announced (the logger keeps streaming at the recording rate); the user is told
// why. A lost link ends the recording.
TEST_F(RecorderTest, AChangedChannelSetStartsTheNextSessionAtOnceAndALostLinkEndsTheRecording) {
  make();
  std::vector<std::string> notices;
  recorder->bind_on_recording_notice([&](const std::string& message) { notices.push_back(message); });
  start_recording({"Speed"});
  const auto first = *recorder->session_id();
  recorder->on_sample(values({{"Speed", 1}}));
  recorder->on_meta(metas({"Speed"}));
  EXPECT_EQ(recorder->session_id(), first) << "the same channel set";
  recorder->on_meta(metas({"Speed", "RPM"}));
  EXPECT_TRUE(recorder->recording());
  EXPECT_TRUE(log.contains("SessionRecorder: ChannelMeta changed - next session: channel \"RPM\" is new in the list"));
  recorder->on_sample(values({{"Speed", 2}, {"RPM", 3}}));
  ASSERT_TRUE(wait_until(
      [&] {
        const auto id = recorder->session_id();
        return id && *id != first;
      },
      kWait, "the next session created"));
  const auto id = *recorder->session_id();
  std::thread link_thread([&] { recorder->on_disconnect(); });
  link_thread.join();
  EXPECT_FALSE(recorder->recording());
  ASSERT_TRUE(recorder->wait_finished(kWaitSeconds));
  EXPECT_EQ(store.query({first}, {"Speed"}).fetch_columns().at("Speed"), (std::vector<DataValue>{1.0}));
  const auto next = store.query({id}, {"Speed", "RPM"}).fetch_columns();
  EXPECT_EQ(next.at("Speed"), (std::vector<DataValue>{2.0}));
  EXPECT_EQ(next.at("RPM"), (std::vector<DataValue>{3.0}));
  EXPECT_EQ(store.get_laps(id).size(), 1u) << "the writer built the lap cache";
  recorder->status_updated(status(1));
  EXPECT_FALSE(recorder->recording()) << "not connected";
  EXPECT_EQ(events, (std::vector<bool>{true, false}));
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(notices, std::vector<std::string>{"Session recording goes on in a new session: channel \"RPM\" is new in the list"});
}

TEST_F(RecorderTest, AFullQueueDropsSamplesWithOneWarning) {
  make(5);
  auto hold = store.lock();  // keeps the writer from storing
  start_recording({"Speed"});
  recorder->on_sample(values({{"Speed", 0}}));
  ASSERT_TRUE(wait_until([&] { return recorder->queued() == 0; }, kWait, "the writer took the first sample"));
  for (int i = 1; i <= 7; ++i) recorder->on_sample(values({{"Speed", double(i)}}));
  EXPECT_EQ(recorder->queued(), 5u);
  EXPECT_EQ(log.count("SessionRecorder: dropping sample; queue full"), 1);
  const auto id = *recorder->session_id();
  hold.unlock();
  ASSERT_TRUE(wait_until([&] { return recorder->queued() == 0; }, kWait, "queue drained"));
  stop_recording();
  EXPECT_EQ(store.query({id}, {"Speed"}).fetch_columns().at("Speed"),
            (std::vector<DataValue>{0.0, 1.0, 2.0, 3.0, 4.0, 5.0}));
}

TEST_F(RecorderTest, TheWriterCommitsAtMostThirtySevenInsertsAtOnce) {
  make(100);
  auto hold = store.lock();
  start_recording({"Speed"});
  recorder->on_sample(values({{"Speed", 0}}));
  ASSERT_TRUE(wait_until([&] { return recorder->queued() == 0; }, kWait, "the writer took the first sample"));
  for (int i = 1; i < 60; ++i) recorder->on_sample(values({{"Speed", double(i)}}));
  hold.unlock();
  ASSERT_TRUE(wait_until([&] { return recorder->queued() == 0; }, kWait, "queue drained"));
  stop_recording();
  // The backlog is logged from 19 uncommitted inserts on; a commit at 37 resets it.
  EXPECT_TRUE(log.contains("SessionRecorder: commit backlog: 36"));
  EXPECT_FALSE(log.contains("SessionRecorder: commit backlog: 37"));
  EXPECT_TRUE(log.contains("SessionRecorder: queue backlog: 59; full: False; commit backlog: 1"));
}

// Samples that wait for the commit window join the batch one by one: that is no backlog and is not logged
// as one (it was, some twelve lines a second of every recording). Only samples the batch cannot take are.
TEST_F(RecorderTest, ABatchOfTheSamplesThatWaitedForTheCommitWindowIsNoBacklog) {
  make();
  start_recording({"Speed"});
  const auto id = *recorder->session_id();
  recorder->on_sample(values({{"Speed", 0}}));
  ASSERT_TRUE(wait_until([&] { return log.count_containing("queue backlog: 0; full: False; commit backlog: 0") == 1; },
                         kWait, "the first sample committed"));
  {
    // Thirty samples wait while the writer holds its window (and then the store's lock).
    auto hold = store.lock();
    for (int i = 1; i <= 30; ++i) recorder->on_sample(values({{"Speed", double(i)}}));
  }
  ASSERT_TRUE(wait_until([&] { return recorder->queued() == 0; }, kWait, "queue drained"));
  stop_recording();
  EXPECT_EQ(log.count_containing("SessionRecorder: commit backlog:"), 0u);
  EXPECT_EQ(store._get_session_record_count(id), 31);
}

// Once a recording's end is told, the store's file itself holds the whole session: a copy of the file
// alone, taken at that moment (a backup while the program runs), has every sample.
TEST_F(RecorderTest, ARecordingIsInTheStoreFileItselfOnceItsEndIsTold) {
  make();
  std::vector<std::optional<std::int64_t>> stored;
  long long copied = -1;
  recorder->bind_on_recording_stored([&](std::optional<std::int64_t> id) {
    stored.push_back(id);
    copied = StoreFileCopy(dir("data") + "/datastore.sq3")
                 .number("SELECT count(*) FROM sample WHERE session_id = " + std::to_string(id.value_or(0)));
  });
  start_recording({"Speed"});
  const auto id = *recorder->session_id();
  for (int i = 0; i < 200; ++i) recorder->on_sample(values({{"Speed", double(i)}}));
  recorder->status_updated(status(0));
  ASSERT_TRUE(wait_until([&] { return !stored.empty(); }, kWait, "the recording's end told"));
  EXPECT_EQ(stored, (std::vector<std::optional<std::int64_t>>{id}));
  EXPECT_EQ(copied, 200);
  EXPECT_TRUE(failures.empty());
}

// Names and units as a logger may send them: a name that is not UTF-8 keeps its channel and values under
// the name with U+FFFD in place of each bad byte, and units lose their control characters (a line feed
// broke the export's header, which then did not import). Every reader decodes the file's names, and the
// recording exports and imports again with the same names and units.
TEST_F(RecorderTest, NamesAndUnitsAreStoredSoThatEveryReaderDecodesThemAndTheExportImportsAgain) {
  make();
  recorder->on_connect();
  const std::string bad_name = "Sp\xFF" "eed";
  ChannelMetaMap m;
  m["Interval"] = meta({{"nm", "Interval"}, {"ut", "ms"}, {"sr", 50}});
  m["CurrentLap"] = meta({{"nm", "CurrentLap"}, {"sr", 50}});
  m[bad_name] = meta({{"nm", bad_name}, {"ut", "km\n/h"}, {"max", 300}, {"sr", 50}});
  m["Boost"] = meta({{"nm", "Boost"}, {"ut", "\x01psi\r\n"}, {"max", 30}, {"sr", 50}});
  recorder->on_meta(m);
  recorder->status_updated(status(1));
  ASSERT_TRUE(recorder->recording());
  const auto recorded = *recorder->session_id();
  for (int row = 0; row < 4; ++row) {
    ChannelValueMap v;
    v["Interval"] = row * 20.0;
    v["CurrentLap"] = row < 2 ? 0 : 1;
    v[bad_name] = 100.0 + row;
    v["Boost"] = row;
    recorder->on_sample(v);
  }
  stop_recording();
  EXPECT_TRUE(failures.empty()) << failures.front();

  const std::string speed = "Sp\uFFFDeed";
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Interval", "ms"}, {"Boost", "psi"}, {"CurrentLap", ""}, {speed, "km/h"}};
  std::vector<std::pair<std::string, std::string>> listed;
  for (const auto& c : store.get_channel_list(recorded)) listed.emplace_back(c.name, c.units);
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(store.query({recorded}, {speed}).fetch_columns().at(speed), (std::vector<DataValue>{100.0, 101.0, 102.0, 103.0}));
  ASSERT_EQ(store.get_lap_aggregates(recorded, speed).size(), 1u);
  EXPECT_EQ(store.get_lap_aggregates(recorded, speed)[0].max_value, 101.0);
  EXPECT_EQ(StoreFileCopy(dir("data") + "/datastore.sq3").undecodable_texts(), std::vector<std::string>{});

  std::ostringstream out;
  store.export_session(recorded, out);
  const std::string path = dir("logs") + "/again.log";
  std::ofstream(path) << out.str();
  const auto imported = store.import_datalog(path, "again");
  EXPECT_EQ(store.get_channel_list(imported), store.get_channel_list(recorded));
  EXPECT_EQ(store.query({imported}, {speed}).fetch_columns().at(speed), store.query({recorded}, {speed}).fetch_columns().at(speed));
}

// A writer the store fails ends the recording once, with the reason, on the GUI thread; no other session
// starts in the same logging run; what was committed stays and a session that holds nothing goes.
TEST_F(RecorderTest, AWriterFailureEndsTheRecordingOnceAndNoSessionStartsUntilTheNextLoggingRun) {
  struct Case {
    std::string name;
    std::function<void(SessionRecorder&, RefusingStore&)> fail;  // makes the writer fail after start
    std::string message;
    std::vector<DataValue> kept;  // the first Speed values of the failed session; none: the session went
  };
  const std::vector<Case> cases = {
      {"disk full after three stored samples",
       [](SessionRecorder& r, RefusingStore& store) {
         for (int i = 1; i <= 3; ++i) r.on_sample(values({{"Speed", double(i)}}));
         const auto id = *r.session_id();
         wait_until([&] { return store._get_session_record_count(id) == 3; }, kWait, "three samples stored");
         // The file has no free page yet (the first case): the samples soon need one it may not grow.
         store.disk_full(true);
         for (int i = 0; i < 20000 && r.recording(); ++i) r.on_sample(values({{"Speed", 100.0 + i}}));
       },
       "Session recording stopped: database or disk is full", {1.0, 2.0, 3.0}},
      {"the first sample refused",
       [](SessionRecorder& r, RefusingStore& store) {
         store.read_only(true);
         r.on_sample(values({{"Speed", 1}}));
       },
       "Session recording stopped: attempt to write a readonly database", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make();
    start_recording({"Speed"});
    const auto id = *recorder->session_id();
    c.fail(*recorder, store);
    ASSERT_TRUE(wait_until([&] { return events.size() == 2; }, kWait, "on_recording(false)"));
    ASSERT_TRUE(wait_until([&] { return failures.size() == 1; }, kWait, "the failure told"));
    EXPECT_EQ(failures, std::vector<std::string>{c.message});
    EXPECT_EQ(events, (std::vector<bool>{true, false}));
    EXPECT_EQ(event_on_gui, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(recorder->failure(), c.message.substr(c.message.find(": ") + 2));
    // (A sample the feeding loop queued as the writer failed may still wait; it goes at the next start.)
    const std::size_t queued = recorder->queued();
    recorder->on_sample(values({{"Speed", 1}}));
    EXPECT_EQ(recorder->queued(), queued) << "nothing is queued for a session that stores nothing";
    store.disk_full(false);
    store.read_only(false);

    for (int i = 0; i < 3; ++i) recorder->status_updated(status(1));
    EXPECT_FALSE(recorder->recording()) << "the same logging run starts nothing";
    EXPECT_EQ(log.count("SessionRecorder: starting new session"), 1);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(failures.size(), 1u);
    // (A store that refuses the removal of the empty session keeps it, but lists it no more.)
    const auto sessions = store.get_listed_sessions();
    if (c.kept.empty()) {
      EXPECT_TRUE(sessions.empty());
    } else {
      ASSERT_EQ(sessions.size(), 1u);
      const auto speed = store.query({id}, {"Speed"}).fetch_columns().at("Speed");
      ASSERT_GE(speed.size(), c.kept.size());
      EXPECT_EQ(std::vector<DataValue>(speed.begin(), speed.begin() + c.kept.size()), c.kept);
    }

    // The next logging run records again.
    recorder->status_updated(status(0));
    recorder->status_updated(status(1));
    ASSERT_TRUE(recorder->recording());
    const auto next = *recorder->session_id();
    recorder->on_sample(values({{"Speed", 7}}));
    stop_recording();
    EXPECT_EQ(store.query({next}, {"Speed"}).fetch_columns().at("Speed"), (std::vector<DataValue>{7.0}));
    EXPECT_FALSE(recorder->failure());

    recorder.reset();
    for (const auto& session : store.get_sessions()) store.delete_session(session.session_id);
    events.clear();
    failures.clear();
    event_on_gui.clear();
    log.clear();
  }
}

// A store that refuses the session is told once with SQLite's reason, and no session is attempted again
// every second: only a new logging run, a lost link or a store opened again tries once more.
TEST_F(RecorderTest, AStoreThatRefusesTheSessionIsToldOnceUntilTheLoggingRunOrTheStoreChanges) {
  struct Case {
    std::string name;
    std::function<void(SessionRecorder&, RefusingStore&)> release;
  };
  const std::string path = dir("data") + "/datastore.sq3";
  const std::vector<Case> cases = {
      {"logging stops", [](SessionRecorder& r, RefusingStore&) { r.status_updated(status(0)); }},
      {"the link drops",
       [](SessionRecorder& r, RefusingStore&) {
         r.on_disconnect();
         r.on_connect();
       }},
      {"the store is opened again", [path](SessionRecorder&, RefusingStore& store) { store.open_db(path); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make();
    recorder->on_connect();
    recorder->on_meta(metas({"Speed"}));
    store.read_only(true);
    for (int i = 0; i < 5; ++i) recorder->status_updated(status(1));
    EXPECT_FALSE(recorder->recording());
    EXPECT_EQ(failures, std::vector<std::string>{"Sessions cannot be recorded: attempt to write a readonly database"});
    EXPECT_EQ(log.count("SessionRecorder: starting new session"), 1) << "one attempt, not one a second";
    EXPECT_EQ(log.count("SessionRecorder: sessions cannot be recorded: attempt to write a readonly database"), 1);
    EXPECT_FALSE(log.contains_text("error updating status"));
    EXPECT_TRUE(events.empty());

    store.read_only(false);
    recorder->status_updated(status(1));
    EXPECT_FALSE(recorder->recording()) << "still the same logging run and store";
    c.release(*recorder, store);
    recorder->status_updated(status(1));
    EXPECT_TRUE(recorder->recording());
    EXPECT_EQ(failures.size(), 1u);
    stop_recording();

    recorder.reset();
    events.clear();
    failures.clear();
    event_on_gui.clear();
    log.clear();
  }
}

// A store that could not be opened is told once with the reason it failed; one still opening is waited for.
TEST_F(RecorderTest, AStoreNotOpenYetIsWaitedForAndOneThatFailedToOpenIsToldOnce) {
  make();
  store.close();
  recorder->on_connect();
  recorder->on_meta(metas({"Speed"}));
  recorder->status_updated(status(1));
  EXPECT_FALSE(recorder->recording());
  EXPECT_TRUE(failures.empty()) << "a store not open yet may still open";

  const std::string garbage = dir("data") + "/garbage.sq3";
  std::ofstream(garbage, std::ios::binary) << std::string(4096, 'g');
  EXPECT_ANY_THROW(store.open_db(garbage));
  recorder->status_updated(status(1));
  recorder->status_updated(status(1));
  EXPECT_EQ(failures, std::vector<std::string>{
                          "Sessions cannot be recorded: the session store could not be opened: file is not a database"});

  store.open_db(dir("data") + "/datastore.sq3");
  recorder->status_updated(status(1));
  EXPECT_TRUE(recorder->recording());
  stop_recording();
}

TEST_F(RecorderTest, AChannelWithoutAUsableNameIsSkipped) {
  make();
  start_recording({"Speed", " \"\" "});
  const auto id = *recorder->session_id();
  recorder->on_sample(values({{"Speed", 3}, {" \"\" ", 4}}));
  stop_recording();
  EXPECT_EQ(store.query({id}, {"Speed"}).fetch_columns().at("Speed"), (std::vector<DataValue>{3.0}));
  std::vector<std::string> names;
  for (const auto& c : store.get_channel_list(id)) names.push_back(c.name);
  EXPECT_EQ(names, std::vector<std::string>{"Speed"});
}

// A channel may be named like a column of the store's own ("Id" is a motor's d-axis current), in any
// letter case: recorded from the bus and imported from a log, it reads back its own values, whole and by
// lap, and exports them. Repeated and fractional values: no row id or sample id could hold them.
TEST_F(RecorderTest, ChannelsNamedLikeTheStoresOwnColumnsKeepTheirOwnValues) {
  make();
  recorder->on_connect();
  const std::vector<std::array<double, 3>> rows{{0, 0, 12.5}, {20, 0, 12.5}, {40, 1, -3.25}, {60, 1, 7.0}};
  const std::string lines = "0,0.0,12.5\n20,0.0,12.5\n40,1.0,-3.25\n60,1.0,7.0\n";
  for (const std::string name : {"Id", "ID", "sample_id", "session_id"}) {
    SCOPED_TRACE(name);
    // Recorded: the logger's channel list on the bus, a logging status, then its samples.
    ChannelMetaCollection channels;
    for (const std::string& n : {std::string("Interval"), std::string("CurrentLap"), name}) {
      channels.channel_metas.push_back(meta({{"nm", n}, {"sr", 50}, {"max", 100}}));
    }
    bus.update_channel_meta(channels);
    const auto feed = [&](const std::array<double, 3>& values) {
      Sample s;
      s.set_metas(channels);
      s.processData(Json{values[0], values[1], values[2], 7});
      bus.update_samples(s);
    };
    feed(rows.front());  // brings the channel list to the recorder
    recorder->status_updated(status(1));
    ASSERT_TRUE(recorder->recording());
    const auto recorded = *recorder->session_id();
    for (const auto& row : rows) feed(row);
    stop_recording();
    EXPECT_TRUE(failures.empty()) << failures.front();

    // Imported: the same values from a log file.
    const std::string path = dir("logs") + "/" + name + ".log";
    const std::string header = R"("Interval"|"ms"|0|0|50|0,"CurrentLap"|""|0|100|50|0,")" + name + R"("|"A"|-50.0|50.0|50|2)";
    std::ofstream(path) << header << "\n" << lines;
    const auto imported = store.import_datalog(path, name);

    for (const auto id : {recorded, imported}) {
      EXPECT_EQ(store.query({id}, {name}).fetch_columns().at(name), (std::vector<DataValue>{12.5, 12.5, -3.25, 7.0}));
      EXPECT_EQ(store.query_lap(id, 1, {name}).fetch_columns().at(name), (std::vector<DataValue>{-3.25, 7.0}));
      std::ostringstream out;
      store.export_session(id, out);
      const std::string text = out.str();
      EXPECT_EQ(text.substr(text.find('\n') + 1), lines);
      if (id == imported) {
        EXPECT_EQ(text, header + "\n" + lines);
      }
    }
  }
}

// Channel names as a logger or a configuration may bring them, recorded, exported and imported again: each
// comes back with its name, units and values, ordinary names written as ever. A name that a column or a log
// line cannot hold as it is (a NUL byte, a line feed) is left out with its warning; the others are recorded.
TEST_F(RecorderTest, AwkwardChannelNamesComeBackFromAnExportWithTheirValues) {
  const std::string nul_name("Oil\0Temp", 7);
  const std::vector<std::pair<std::string, std::string>> kept = {
      {"Interval", "ms"},          {"Oil, Temp", "deg, C"},  {"Rate|Hz", "a|b"},
      {"Boost \"Gauge\"", "\""},    {"Driver's Pick", "'"},    {"Array]1[", "]"},
      {"Brake Temp FL", "degC"},   {"Öltemperatur °C", "°C"}, {"channel:id", "A"},
      {"Id", "A"},
  };
  make();
  recorder->on_connect();
  ChannelMetaMap m;
  for (const auto& [name, units] : kept) m[name] = meta({{"nm", name}, {"ut", units}, {"max", 100}, {"sr", 50}});
  m[nul_name] = meta({{"nm", nul_name}, {"max", 100}, {"sr", 50}});
  m["Line\nFeed"] = meta({{"nm", "Line\nFeed"}, {"max", 100}, {"sr", 50}});
  recorder->on_meta(m);
  recorder->status_updated(status(1));
  ASSERT_TRUE(recorder->recording()) << (failures.empty() ? "" : failures.front());
  const auto recorded = *recorder->session_id();
  for (int row = 0; row < 3; ++row) {
    ChannelValueMap v;
    v["Interval"] = row * 20.0;
    for (std::size_t c = 1; c < kept.size(); ++c) v[kept[c].first] = static_cast<double>(c * 10 + row);
    v[nul_name] = 1;
    v["Line\nFeed"] = 2;
    recorder->on_sample(v);
  }
  stop_recording();
  EXPECT_TRUE(failures.empty()) << failures.front();
  EXPECT_EQ(log.count_containing("can not be stored"), 2u);

  std::ostringstream out;
  store.export_session(recorded, out);
  const std::string path = dir("logs") + "/awkward.log";
  std::ofstream(path) << out.str();
  const auto imported = store.import_datalog(path, "again");

  std::vector<std::pair<std::string, std::string>> listed;
  for (const auto& c : store.get_channel_list(imported)) listed.emplace_back(c.name, c.units);
  auto expected = kept;
  std::sort(expected.begin() + 1, expected.end());
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(store.get_channel_list(imported), store.get_channel_list(recorded));
  for (std::size_t c = 0; c < kept.size(); ++c) {
    const std::string& name = kept[c].first;
    SCOPED_TRACE(name);
    const std::vector<DataValue> values = store.query({recorded}, {name}).fetch_columns().at(name);
    const double base = c == 0 ? 0 : static_cast<double>(c * 10);
    const double step = c == 0 ? 20 : 1;
    EXPECT_EQ(values, (std::vector<DataValue>{base, base + step, base + 2 * step}));
    EXPECT_EQ(store.query({imported}, {name}).fetch_columns().at(name), values);
  }
}

// Two channels of one recording whose names differ only in letter case would share a column (SQLite
// compares column names without case): the first keeps it, the later one is left out with a warning.
TEST_F(RecorderTest, AChannelWhoseColumnAnEarlierOneHasIsLeftOut) {
  make();
  start_recording({"Speed", "SPEED", " Speed "});
  const auto id = *recorder->session_id();
  recorder->on_sample(values({{"Speed", 3}, {"SPEED", 4}, {" Speed ", 5}}));
  stop_recording();
  EXPECT_EQ(store.query({id}, {"Speed"}).fetch_columns().at("Speed"), (std::vector<DataValue>{3.0}));
  std::vector<std::string> names;
  for (const auto& c : store.get_channel_list(id)) names.push_back(c.name);
  EXPECT_EQ(names, std::vector<std::string>{"Speed"});
  EXPECT_TRUE(log.contains("SessionRecorder: channel 'SPEED' can not be stored"));
  EXPECT_TRUE(log.contains("SessionRecorder: channel ' Speed ' can not be stored"));
}

// A logging stop on the GUI thread never waits for the writer, however busy it is (here held off by an
// import holding the store): the recording ends at once, and the writer still stores every sample queued
// before the stop, then ends without waiting for one more.
TEST_F(RecorderTest, AStopReturnsAtOnceAndTheWriterStillStoresEveryQueuedSample) {
  make();
  start_recording({"Speed"});
  const auto id = *recorder->session_id();
  // An import holding the store on its worker until the stop has returned.
  std::promise<void> held;
  std::promise<void> release;
  std::thread importer([&] {
    auto hold = store.lock();
    held.set_value();
    release.get_future().wait();
  });
  held.get_future().wait();
  for (int i = 1; i <= 50; ++i) recorder->on_sample(values({{"Speed", double(i)}}));
  recorder->status_updated(status(0));  // would join the writer, which waits for the store lock held there
  EXPECT_FALSE(recorder->recording());
  EXPECT_EQ(events, (std::vector<bool>{true, false}));
  recorder->on_sample(values({{"Speed", 99}}));  // after the stop: not stored
  release.set_value();
  importer.join();
  ASSERT_TRUE(recorder->wait_finished(kWaitSeconds));
  const auto speed = store.query({id}, {"Speed"}).fetch_columns().at("Speed");
  ASSERT_EQ(speed.size(), 50u);
  EXPECT_EQ(speed.back(), 50.0);
}

// Samples carry what the bus holds, also values without metadata (the best-lap and lap-delta filters write
// theirs for a logger without LapTime): only the session's channels are stored, and the recording goes on.
TEST_F(RecorderTest, ValuesWithoutMetadataAreNotStored) {
  make();
  start_recording({"Speed"});
  const auto id = *recorder->session_id();
  recorder->on_sample(values({{"Speed", 3}, {"BestLap", 0}, {"LapDelta", 0}}));
  stop_recording();
  EXPECT_TRUE(failures.empty()) << failures.front();
  EXPECT_EQ(store.query({id}, {"Speed"}).fetch_columns().at("Speed"), (std::vector<DataValue>{3.0}));
}

// New sessions are numbered after the highest number of their prefix, so a rename frees no number for a
// newer session to take; a recording that stored nothing leaves no session behind.
TEST_F(RecorderTest, SessionsAreNumberedAfterTheHighestAndOneWithoutSamplesGoes) {
  make();
  start_recording({"Speed"});
  recorder->on_sample(values({{"Speed", 1}}));
  stop_recording();
  for (int i = 0; i < 3; ++i) {
    recorder->status_updated(status(1));
    recorder->on_sample(values({{"Speed", 1}}));
    stop_recording();
  }
  Session first = store.get_sessions().back();
  ASSERT_EQ(first.name, format_date() + " - 1");
  first.name = "Qualifying";
  store.update_session(first);
  recorder->status_updated(status(1));
  const auto empty = *recorder->session_id();
  stop_recording();  // a restart right after logging began: nothing stored
  EXPECT_FALSE(store.get_session_by_id(empty)) << "a session without samples is removed (its number is free)";
  recorder->status_updated(status(1));
  recorder->on_sample(values({{"Speed", 1}}));
  stop_recording();
  EXPECT_EQ(session_names(), (std::vector<std::string>{"Qualifying", format_date() + " - 2", format_date() + " - 3",
                                                       format_date() + " - 4", format_date() + " - 5"}));
  // A store of an earlier version may hold such a session: it is not listed.
  const auto old_empty = store.create_session("empty");
  std::vector<std::int64_t> listed;
  for (const Session& s : store.get_listed_sessions()) listed.push_back(s.session_id);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), old_empty), 0);
  EXPECT_EQ(listed.size(), 5u);
}

// A drive recorded with its lap channels at different rates gives the same laps, with the logger's times and
// the same samples, as with every lap channel at 10 Hz; each lap is in the lap table as soon as its time is
// known, before the recording ends.
TEST_F(RecorderTest, RecordedLapsDoNotDependOnTheLapChannelsRates) {
  const test::LapDrive drive;
  std::optional<std::vector<std::vector<DataValue>>> reference;
  make();
  recorder->on_connect();
  for (const test::LapChannelRatesCase& c : test::LAP_CHANNEL_RATES_CASES) {
    SCOPED_TRACE(c.what);
    ChannelMetaMap m;
    for (const auto& [name, rate] : std::vector<std::pair<std::string, int>>{{"Interval", 50},
                                                                             {"CurrentLap", c.rates.current_lap},
                                                                             {"LapCount", c.rates.lap_count},
                                                                             {"LapTime", c.rates.lap_time},
                                                                             {"ElapsedTime", c.rates.elapsed_time},
                                                                             {"Speed", 50}}) {
      m[name] = meta({{"nm", name}, {"max", 1000}, {"sr", rate}});
    }
    recorder->on_meta(m);
    recorder->status_updated(status(1));
    ASSERT_TRUE(recorder->recording());
    const auto id = *recorder->session_id();
    for (const auto& tick : drive.ticks(c.rates)) {
      ChannelValueMap v;
      for (const auto& [name, value] : tick.values) v[name] = value;
      recorder->on_sample(v);
    }
    // The whole drive waits in the queue: the writer takes as long as the disk makes it. It stores laps 3,
    // 4 and 5 before the recording ends, while it goes on storing.
    ASSERT_TRUE(wait_while_progressing([&] { return store.get_laps(id).size() == 3; },
                                       [&] { return store._get_session_record_count(id); }, kWait,
                                       "laps 3, 4 and 5 stored as they pass"));
    stop_recording();
    std::vector<Lap> laps;
    std::vector<std::vector<DataValue>> intervals;
    for (auto [n, lap] : store.get_laps(id)) {
      intervals.push_back(store.query_lap(id, double(n), {"Interval"}).fetch_columns().at("Interval"));
      lap.session_id = 0;
      if (lap.lap_time) lap.lap_time = std::round(*lap.lap_time * 60 * 100) / 100;
      laps.push_back(lap);
    }
    EXPECT_EQ(laps, (std::vector<Lap>{{3, 0, 57.14, true}, {4, 0, 56.78}, {5, 0, 56.39}, {6, 0, std::nullopt}}));
    ASSERT_EQ(intervals.size(), 4u);
    ASSERT_FALSE(intervals[1].empty());
    EXPECT_EQ(intervals[1].front(), 47200.0) << "the first sample after lap 4's line";
    if (!reference) {
      reference = intervals;
    } else {
      EXPECT_EQ(intervals, *reference);
    }
    // The lap cache rebuilt from the stored rows (as at an open or a lap recalculation) is the same.
    std::vector<Lap> rebuilt;
    for (auto [n, lap] : store.update_laps(id)) {
      lap.session_id = 0;
      if (lap.lap_time) lap.lap_time = std::round(*lap.lap_time * 60 * 100) / 100;
      rebuilt.push_back(lap);
    }
    EXPECT_EQ(rebuilt, laps);
  }
}

// ------------------------------------------------------------------------------------------ live

// The recorder on the real bus, data bus pump, status pump and link, fed by the fake logger.
class LiveRecorderTest : public ::testing::Test {
 protected:
  LiveRecorderTest()
      : link(FakeLogger::with_lap_data()),
        settings(dir("data"), VELQUIST_SOURCE_DIR, {}, PlatformFolders{HostPlatform::Linux, dir("home"), {}, {}}),
        status_pump(StatusPumpTimings{0.05, 1.0}) {
    store.open_db(dir("data") + "/datastore.sq3");
    wait_until([&] { return settings.userPrefs().first_load_finished(); }, kWait, "preferences loaded");
    logger().set_status(FakeLogger::logging_status(0));
    recorder = std::make_unique<SessionRecorder>(store, bus, *link.api, settings, status_pump);
    recorder->set_nearby_venue_lookup(venue_near);
    // Counts the samples that reached the bus per Speed value (a lost link may drop some on the way).
    bus.addSampleListener([this](const ChannelValueMap& v) {
      if (const double* speed = v.find("Speed")) {
        std::lock_guard l(seen_mutex);
        ++seen[*speed];
      }
    });
    link.api->set_detect_win_callback([this](const VersionConfig&) {
      pump.start(bus, *link.api, recorder.get(), false);
      status_pump.start(*link.api);
    });
  }
  ~LiveRecorderTest() override {
    status_pump.stop();
    pump.stop();
    link.api->shutdown_api();
    QCoreApplication::sendPostedEvents();
  }

  std::string dir(const std::string& sub) {
    const std::string d = tmp.path().toStdString() + "/" + sub;
    std::filesystem::create_directories(d);
    return d;
  }

  FakeLogger& logger() { return link.fake.logger(); }

  int seen_count(double speed) {
    std::lock_guard l(seen_mutex);
    return seen[speed];
  }

  // Lap channels and Speed as the fake streams them; waits until two such samples reached the bus.
  void drive(double current_lap, double lap_count, double lap_time, double speed) {
    logger().set_sample_values({1000, 1717171717000, 47.2195, 14.7641, 2, speed, 4200, current_lap, lap_count, lap_time});
    ASSERT_TRUE(wait_until([&] { return seen_count(speed) >= 2; }, kWait, "samples on the bus"));
  }

  void record_laps() {
    // What the logger streams from the session's first sample on.
    logger().set_sample_values({1000, 1717171717000, 47.2195, 14.7641, 2, 50, 4200, 0, 0, 0});
    logger().set_status(FakeLogger::logging_status(1));
    ASSERT_TRUE(wait_until([&] { return recorder->recording(); }, kWait, "recording"));
    {
      std::lock_guard l(seen_mutex);
      seen.clear();  // from here on every sample on the bus is recorded
    }
    drive(0, 0, 0, 50);
    drive(0, 0, 0, 60);
    drive(1, 0, 0, 70);
    drive(1, 0, 0, 80);
    drive(2, 1, 1.5, 90);
    logger().set_status(FakeLogger::logging_status(0));
    ASSERT_TRUE(wait_until([&] { return !recorder->recording(); }, kWait, "stopped"));
    ASSERT_TRUE(recorder->wait_finished(kWaitSeconds));
  }

  LogCapture log{spdlog::level::info};
  QTemporaryDir tmp;
  LiveLink link;
  SystemSettings settings;
  CommitCountingStore store{VELQUIST_SOURCE_DIR};
  DataBus bus;
  StatusPump status_pump;
  std::unique_ptr<SessionRecorder> recorder;
  DataBusPump pump;  // follows the recorder, so it goes first
  std::mutex seen_mutex;
  std::map<double, int> seen;
};

TEST_F(LiveRecorderTest, TwoRecordingsAtTheVenueAreNumberedAndKeepTheirLapStatistics) {
  link.found();
  // The fix of the status messages before logging names the session.
  ASSERT_TRUE(wait_until([&] { return recorder->gps_fix().gps_qual == 2; }, kWait, "GPS fix"));
  record_laps();
  record_laps();

  auto sessions = store.get_sessions();
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_EQ(sessions[1].name, "Alpine Ring - 1");
  EXPECT_EQ(sessions[0].name, "Alpine Ring - 2");
  for (const Session& s : sessions) {
    SCOPED_TRACE(s.name);
    const auto speed = store.get_lap_aggregates(s.session_id, "Speed");
    ASSERT_EQ(speed.size(), 2u) << "laps 0 and 1; none for the lap in progress";
    EXPECT_EQ(speed[0].lap, 0);
    EXPECT_EQ(speed[0].min_value, 50.0);
    EXPECT_EQ(speed[0].max_value, 60.0);
    EXPECT_EQ(speed[1].lap, 1);
    EXPECT_EQ(speed[1].min_value, 70.0);
    EXPECT_EQ(speed[1].max_value, 80.0);
    const LapMap laps = store.get_laps(s.session_id);
    ASSERT_EQ(laps.size(), 3u);
    EXPECT_EQ(laps.at(0).lap_time, 0.0);
    EXPECT_EQ(laps.at(1).lap_time, 1.5);
    EXPECT_EQ(laps.at(2).lap_time, std::nullopt);
    EXPECT_GE(store._get_session_record_count(s.session_id), 10) << "two samples of each step at least";
  }
  // The logger streamed at the recording rate while sessions recorded.
  const auto rates = link.lines_of("setTelemetry");
  EXPECT_NE(std::find(rates.begin(), rates.end(), std::string(R"({"setTelemetry":{"rate":50}})")), rates.end());
}

// While the writer keeps up with a logger streaming 50 samples a second, it commits (and so syncs the file)
// once per commit window, and at once at a lap's end: not once a sample. The bound follows the time the
// run took, however slow the machine: only a window, a lap's end or a full batch brings a commit.
TEST_F(LiveRecorderTest, ARecordingCommitsOncePerWindowAndAtALapsEndNotOncePerSample) {
  link.found();
  logger().set_sample_values({1000, 1717171717000, 47.2195, 14.7641, 2, 50, 4200, 0, 0, 0});
  logger().set_status(FakeLogger::logging_status(1));
  ASSERT_TRUE(wait_until([&] { return recorder->recording(); }, kWait, "recording"));
  const auto id = *recorder->session_id();
  ASSERT_TRUE(wait_until([&] { return store._get_session_record_count(id) > 0; }, kWait, "the first sample stored"));
  const auto begun = std::chrono::steady_clock::now();
  store.count_commits();
  const long long first = store._get_session_record_count(id);
  const auto stored_beyond = [&](long long n) {
    return wait_until([&] { return store._get_session_record_count(id) >= first + n; }, kWait,
                      std::to_string(n) + " more samples stored");
  };
  ASSERT_TRUE(stored_beyond(100));
  drive(1, 0, 0, 70);  // a lap's end
  ASSERT_TRUE(stored_beyond(150));
  const long long commits = store.commits;
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
  const long long samples = store._get_session_record_count(id) - first;
  logger().set_status(FakeLogger::logging_status(0));
  ASSERT_TRUE(wait_until([&] { return !recorder->recording(); }, kWait, "stopped"));
  ASSERT_TRUE(recorder->wait_finished(kWaitSeconds));

  const double allowed = 1 + elapsed / SessionRecorder::SAMPLE_QUEUE_COMMIT_WINDOW + 1 +
                         static_cast<double>(samples) / SessionRecorder::SAMPLE_QUEUE_UNCOMMITTED_INSERT_LIMIT;
  EXPECT_LE(static_cast<double>(commits), allowed) << samples << " samples in " << elapsed << " s";
  EXPECT_GE(commits, 1);
}

}  // namespace session_recorder_test
