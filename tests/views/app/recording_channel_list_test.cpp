// The logger's channel list sent again while a session records, through the application's wiring (the fake
// logger on a pseudo-terminal), read back from the store's file alone. A column is one sensor in one unit for
// a whole session: a list in which a name the session keeps stands for another channel (two channels of one
// name exchanged, units changed; for channels sent under one name, any change) or that adds or drops a name
// ends the session, and the next one records the new list from the sample that carries it, so no sample of
// the drive is lost and the logger keeps streaming at the recording rate. A change of a channel's rate, range
// or place alone goes on in the same session, whose channel row comes to describe the whole session.
#include "support/ui/app_fixture.h"

#include "data/session_recorder.h"
#include "datastore/datastore.h"
#include "support/store_file.h"
#include "util/json.h"
#include "views/app/velquist_app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using namespace velquist;
using namespace velquist::test;

namespace recording_channel_list_test {

const std::string DEGREES_C = "\xC2\xB0" "C";
const std::string DEGREES_F = "\xC2\xB0" "F";

Json oil_temp(const std::string& units, int max, int rate) {
  return Json{{"nm", "OilTemp"}, {"ut", units}, {"min", 0}, {"max", max}, {"prec", 0}, {"sr", rate}, {"type", 1}};
}

// The lap channels, then two channels sent as "OilTemp".
Json channels(const Json& first, const Json& second) {
  Json out = FakeLogger::lap_channels();
  out.push_back(first);
  out.push_back(second);
  return out;
}

// Interval, Utc, Latitude, Longitude, GPSQual, Speed, RPM (its value marks the list), CurrentLap, LapCount,
// LapTime, then the two channels' values.
std::vector<double> values(double rpm, double first, double second) {
  return {1000, 1717171717000, 47.2195, 14.7641, 2, 88.5, rpm, 1, 0, 0, first, second};
}

// Each session of the file as "<OilTemp's units>: <values of its column> | <OilTemp 2's likewise>".
std::vector<std::string> oil_columns(const std::string& store_path) {
  StoreFileCopy copy(store_path);
  std::vector<std::string> out;
  for (const auto& session : copy.rows("SELECT id FROM session ORDER BY id")) {
    std::string line;
    for (const std::string name : {"OilTemp", "OilTemp 2"}) {
      const auto units = copy.rows("SELECT units FROM channel WHERE session_id = " + session[0] + " AND name = '" + name + "'");
      const auto column = copy.rows("SELECT DISTINCT datapoint.\"" + name +
                                    "\" FROM sample JOIN datapoint ON datapoint.sample_id = sample.id WHERE "
                                    "sample.session_id = " + session[0] + " ORDER BY 1");
      line += (line.empty() ? "" : " | ") + (units.empty() ? std::string("no channel row") : units[0][0]) + ":";
      for (const auto& value : column) line += " " + value[0];
    }
    out.push_back(line);
  }
  EXPECT_EQ(copy.error(), "");
  return out;
}

// The times the logger was told to stream at the idle rate.
int idle_rates(FakeLogger& logger) {
  const Json idle{{"setTelemetry", {{"rate", 1}}}};
  const auto commands = logger.received_commands();
  return static_cast<int>(std::count(commands.begin(), commands.end(), idle));
}

// A streaming logger on the minimal configuration sending these channels and values, logging.
AppFixtureOptions logging_logger(const Json& channels, const std::vector<double>& values) {
  FakeLogger logger = FakeLogger::with_live_data();
  Json sections = FakeLogger::fixture("config/lgxcfg_minimal.logger.json");
  sections["capabilities"]["flags"] = Json::array({"telemstream"});
  logger.serve_configuration(sections);
  logger.set_channels(channels);
  logger.set_sample_values(values);
  logger.set_status(FakeLogger::logging_status(1));
  AppFixtureOptions options;
  options.logger.emplace(std::move(logger));
  options.tips_seen = true;
  return options;
}

// Stored samples whose RPM is the mark, in any session.
std::size_t marked(DataStore& store, double rpm) {
  std::vector<std::int64_t> ids;
  for (const Session& s : store.get_sessions()) ids.push_back(s.session_id);
  return store.query(ids, {"RPM"}, Filter().eq("RPM", rpm)).fetch_records().size();
}

// Waits for a session recording samples; false when none came.
bool recording_samples(AppFixture& app) {
  DataStore& store = app.app().datastore();
  SessionRecorder& recorder = app.app().session_recorder();
  return app.frames_until(
      [&] {
        const auto id = recorder.session_id();
        return id && store._get_session_record_count(*id) >= 5;
      },
      "a session recording samples");
}

// The logger stops logging; waits until every session is stored.
bool logging_stopped(AppFixture& app) {
  SessionRecorder& recorder = app.app().session_recorder();
  app.logger()->logger().set_status(FakeLogger::logging_status(0));
  return app.frames_until([&] { return !recorder.recording(); }, "the logging stop") &&
         recorder.wait_finished(AppFixture::WAIT.count());
}

// A session records a throttle (in %) and the oil temperature, both sent as "OilTemp"; then the logger sends
// its list again, with one of these changes, and its samples follow it (RPM 4300 marks them). Channels sent
// under one name are told apart by nothing but their place and what the logger says of them, so any change of
// one ends the session.
TEST(RecordingChannelListTest, AKeptNameStandingForAnotherChannelEndsTheSessionAndTheSameListDoesNot) {
  const Json throttle = oil_temp("%", 100, 10);
  const Json oil = oil_temp(DEGREES_C, 150, 10);
  struct Case {
    const char* what;
    Json list;
    std::vector<double> values;
    std::vector<std::string> sessions;  // oil_columns at the end
  };
  const Case cases[] = {
      {"the two exchanged", channels(oil, throttle), values(4300, 90, 40),
       {"%: 40.0 | " + DEGREES_C + ": 90.0", DEGREES_C + ": 90.0 | %: 40.0"}},
      {"units changed", channels(throttle, oil_temp(DEGREES_F, 150, 10)), values(4300, 40, 194),
       {"%: 40.0 | " + DEGREES_C + ": 90.0", "%: 40.0 | " + DEGREES_F + ": 194.0"}},
      {"rate changed", channels(throttle, oil_temp(DEGREES_C, 150, 25)), values(4300, 40, 91),
       {"%: 40.0 | " + DEGREES_C + ": 90.0", "%: 40.0 | " + DEGREES_C + ": 91.0"}},
      {"range changed", channels(throttle, oil_temp(DEGREES_C, 300, 10)), values(4300, 40, 92),
       {"%: 40.0 | " + DEGREES_C + ": 90.0", "%: 40.0 | " + DEGREES_C + ": 92.0"}},
      {"the same list", channels(throttle, oil), values(4300, 40, 93), {"%: 40.0 | " + DEGREES_C + ": 90.0 93.0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AppFixture app(logging_logger(channels(throttle, oil), values(4200, 40, 90)));
    ASSERT_TRUE(app.start());
    DataStore& store = app.app().datastore();
    SessionRecorder& recorder = app.app().session_recorder();
    FakeLogger& logger = app.logger()->logger();
    ASSERT_TRUE(recording_samples(app));
    const std::int64_t first = *recorder.session_id();
    const int idle = idle_rates(logger);

    logger.change_channels(c.list, c.values);
    ASSERT_TRUE(app.frames_until([&] { return marked(store, 4300) >= 5; }, "samples of the list sent again stored"));
    const bool ends = c.sessions.size() == 2;
    EXPECT_EQ(recorder.session_id() != first, ends);
    EXPECT_EQ(app.log().count_containing("SessionRecorder: ChannelMeta changed - next session: channel \"OilTemp"),
              ends ? 1u : 0u);
    EXPECT_EQ(idle_rates(logger), idle) << "the logger streams at the recording rate throughout";

    ASSERT_TRUE(logging_stopped(app));
    const std::string path = app.app().settings().userPrefs().datastore_location();
    EXPECT_EQ(oil_columns(path), c.sessions);
    const StoredDrive drive = stored_drive(path);
    EXPECT_EQ(drive.stored, drive.sent) << "missing: " << drive.missing << drive.error;
  }
}

// One drive in which the logger's list changes five ways, each followed by samples its RPM marks: a channel's
// rate, its range, its place in the list, a channel added and that channel dropped again. Only the last two
// change the columns: the drive is stored in three sessions, each from the sample that carries its list, and
// every sample the logger sent from the first stored to the last is stored.
TEST(RecordingChannelListTest, ADriveWhoseListChangesFiveWaysIsStoredWhole) {
  const Json start = FakeLogger::lap_channels();
  // Interval, Utc, Latitude, Longitude, GPSQual, Speed, RPM, CurrentLap, LapCount, LapTime.
  const auto sample = [](double speed, double rpm) {
    return std::vector<double>{1000, 1717171717000, 47.2195, 14.7641, 2, speed, rpm, 1, 0, 0};
  };
  AppFixture app(logging_logger(start, sample(88.5, 4200)));
  ASSERT_TRUE(app.start());
  DataStore& store = app.app().datastore();
  FakeLogger& logger = app.logger()->logger();
  ASSERT_TRUE(recording_samples(app));
  const int idle = idle_rates(logger);

  Json faster = start;
  faster[5]["sr"] = 25;
  Json wider = faster;
  wider[5]["max"] = 400;
  Json moved = wider;  // RPM before Speed
  std::swap(moved[5], moved[6]);
  Json added = moved;
  added.push_back(Json{{"nm", "OilTemp"}, {"ut", "C"}, {"min", 0}, {"max", 150}, {"prec", 0}, {"sr", 10}, {"type", 1}});
  struct Step {
    const char* what;
    Json list;
    std::vector<double> values;
    double mark;
  };
  std::vector<double> moved_values = sample(91, 4303);
  std::swap(moved_values[5], moved_values[6]);
  std::vector<double> added_values = moved_values;
  added_values[6] = 92;
  added_values[5] = 4304;
  added_values.push_back(90);
  std::vector<double> dropped_values = moved_values;
  dropped_values[5] = 4305;
  const Step steps[] = {
      {"rate", faster, sample(89, 4301), 4301},
      {"range", wider, sample(90, 4302), 4302},
      {"place", moved, moved_values, 4303},
      {"added", added, added_values, 4304},
      {"dropped", moved, dropped_values, 4305},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    logger.change_channels(step.list, step.values);
    ASSERT_TRUE(app.frames_until([&] { return marked(store, step.mark) >= 5; }, "samples of the new list stored"));
  }
  EXPECT_EQ(idle_rates(logger), idle) << "the logger streams at the recording rate throughout";
  ASSERT_TRUE(logging_stopped(app));

  const std::string path = app.app().settings().userPrefs().datastore_location();
  const StoredDrive drive = stored_drive(path);
  EXPECT_EQ(drive.stored, drive.sent) << "missing: " << drive.missing << drive.error;
  EXPECT_EQ(store.get_sessions().size(), 3u);
  // The first session's Speed row describes all of it: the highest rate and the widest range it had.
  StoreFileCopy copy(path);
  EXPECT_EQ(copy.rows("SELECT sample_rate, min_value, max_value FROM channel WHERE name = 'Speed' AND session_id = "
                      "(SELECT MIN(id) FROM session)"),
            (std::vector<std::vector<std::string>>{{"25", "0.0", "400.0"}}));
}

// A broken logger keeps changing Speed, eight times in a row, each followed by samples its RPM marks. Its rate
// going 25, 10, 25, ... leaves one sensor in one unit: one session, whose Speed row has the highest rate.
// Its units going mph, km/h, ... change what the column stands for each time: a session each, and the user is
// told once which channel keeps changing.
TEST(RecordingChannelListTest, AListThatKeepsChangingCutsTheDriveOnlyWhereAColumnWouldStandForAnotherChannel) {
  struct Case {
    const char* what;
    const char* key;
    Json first, second;
    std::size_t sessions;
    int told;
  };
  const Case cases[] = {
      {"rate", "sr", 25, 10, 1, 0},
      {"units", "ut", "mph", "km/h", 9, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Json start = FakeLogger::lap_channels();
    AppFixture app(logging_logger(start, {1000, 1717171717000, 47.2195, 14.7641, 2, 88.5, 4200, 1, 0, 0}));
    ASSERT_TRUE(app.start());
    DataStore& store = app.app().datastore();
    FakeLogger& logger = app.logger()->logger();
    ASSERT_TRUE(recording_samples(app));
    for (int i = 1; i <= 8; ++i) {
      Json list = start;
      list[5][c.key] = i % 2 ? c.first : c.second;
      const double mark = 5000 + i;
      logger.change_channels(list, {1000, 1717171717000, 47.2195, 14.7641, 2, 88.5, mark, 1, 0, 0});
      ASSERT_TRUE(app.frames_until([&] { return marked(store, mark) >= 3; }, "samples of change " + std::to_string(i)));
    }
    ASSERT_TRUE(logging_stopped(app));
    EXPECT_EQ(store.get_sessions().size(), c.sessions);
    const std::string path = app.app().settings().userPrefs().datastore_location();
    const StoredDrive drive = stored_drive(path);
    EXPECT_EQ(drive.stored, drive.sent) << "missing: " << drive.missing << drive.error;
    EXPECT_EQ(app.log().count_containing("Toast: The logger keeps changing channel \"Speed\""), static_cast<std::size_t>(c.told));
    if (c.sessions == 1) {
      EXPECT_EQ(StoreFileCopy(path).rows("SELECT sample_rate FROM channel WHERE name = 'Speed'"),
                (std::vector<std::vector<std::string>>{{"25"}}));
    }
  }
}

}  // namespace recording_channel_list_test
