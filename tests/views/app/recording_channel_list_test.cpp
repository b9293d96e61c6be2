// The logger's channel list sent again while a session records, through the application's wiring (the fake
// logger on a pseudo-terminal), read back from the store's file alone: a list in which a name the session keeps
// stands for another channel (two channels of one name exchanged, units, rate or range changed) ends the
// session and the next one records the new list; the same list again changes nothing.
#include "support/ui/app_fixture.h"

#include "data/session_recorder.h"
#include "datastore/datastore.h"
#include "support/store_file.h"
#include "util/json.h"
#include "views/app/velquist_app.h"

#include <gtest/gtest.h>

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

// A session records a throttle (in %) and the oil temperature, both sent as "OilTemp"; then the logger sends
// its list again, with one of these changes, and its samples follow it (RPM 4300 marks them).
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
    FakeLogger logger = FakeLogger::with_live_data();
    Json sections = FakeLogger::fixture("config/lgxcfg_minimal.logger.json");
    sections["capabilities"]["flags"] = Json::array({"telemstream"});
    logger.serve_configuration(sections);
    logger.set_channels(channels(throttle, oil));
    logger.set_sample_values(values(4200, 40, 90));
    logger.set_status(FakeLogger::logging_status(1));
    AppFixtureOptions options;
    options.logger.emplace(std::move(logger));
    options.tips_seen = true;
    AppFixture app(std::move(options));
    ASSERT_TRUE(app.start());
    DataStore& store = app.app().datastore();
    SessionRecorder& recorder = app.app().session_recorder();
    ASSERT_TRUE(app.frames_until(
        [&] {
          const auto id = recorder.session_id();
          return id && store._get_session_record_count(*id) >= 5;
        },
        "a session recording samples"));
    const std::int64_t first = *recorder.session_id();

    app.logger()->logger().change_channels(c.list, c.values);
    const auto marked = [&] {
      std::vector<std::int64_t> ids;
      for (const Session& s : store.get_sessions()) ids.push_back(s.session_id);
      return store.query(ids, {"RPM"}, Filter().eq("RPM", 4300)).fetch_records().size();
    };
    ASSERT_TRUE(app.frames_until([&] { return marked() >= 5; }, "samples of the list sent again stored"));
    // Logging statuses that would have started the next session after a stop.
    ASSERT_TRUE(app.status_requests(2));
    const bool ends = c.sessions.size() == 2;
    EXPECT_EQ(recorder.session_id() != first, ends);
    EXPECT_EQ(app.log().count_containing("SessionRecorder: ChannelMeta changed - stop recording: channel \"OilTemp"),
              ends ? 1u : 0u);

    app.logger()->logger().set_status(FakeLogger::logging_status(0));
    ASSERT_TRUE(app.frames_until([&] { return !recorder.recording(); }, "the logging stop"));
    ASSERT_TRUE(recorder.wait_finished(AppFixture::WAIT.count()));
    ASSERT_TRUE(app.frames_until(
        [&] { return app.log().count("Toast: Session recording stopped") == static_cast<int>(store.get_sessions().size()); },
        "every session stored"));
    EXPECT_EQ(oil_columns(app.app().settings().userPrefs().datastore_location()), c.sessions);
  }
}

}  // namespace recording_channel_list_test
