// The analysis pages' stored data source on a real store of imported log files: what each request reads,
// the order of "*", sessions without laps, answers on a later frame, the lap table, the cache after a
// delete or a lap change; and the video wrappers over the transcoded files and the camera preference.
#include "datastore/caching_analysis_datastore.h"

#include "data/datastore_wrapper.h"
#include "settings/system_settings.h"
#include "sqlite/sqlite_db.h"
#include "video/video_transcoder.h"

#include "support/frame_clock.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace velquist;
namespace fs = std::filesystem;

namespace caching_analysis_datastore_test {

std::string log_fixture(const std::string& name) { return std::string(VELQUIST_FIXTURES_DIR) + "/datalog/" + name; }

std::vector<std::string> keys(const ChannelResults& r) {
  std::vector<std::string> out;
  for (const auto& [k, v] : r) out.push_back(k);
  return out;
}

std::vector<double> values(const ChannelResults& r, const std::string& channel) {
  std::vector<double> out;
  const auto& data = r.at(channel);
  if (!data || !data->values) return out;
  for (const auto& v : *data->values) out.push_back(v.value_or(-1));
  return out;
}

class CachingStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store.open_db(tmp.path().toStdString() + "/datastore.sq3");
    a = store.import_datalog(log_fixture("lapped_a.log"), "Session A");
    b = store.import_datalog(log_fixture("lapped_b.log"), "Session B");
  }

  // Asks and waits for the answer, which must not come inside the call nor before a frame.
  ChannelResults ask(const SourceRef& ref, const std::vector<std::string>& channels) {
    std::optional<ChannelResults> answer;
    store.get_channel_data(ref, channels, [&](const ChannelResults& r) { answer = r; }, {});
    EXPECT_FALSE(answer) << "answered inside the call";
    EXPECT_TRUE(store.wait_reader_idle(30));
    EXPECT_FALSE(answer) << "answered before a frame";
    clock.tick();
    EXPECT_TRUE(answer) << "no answer on the next frame";
    return answer.value_or(ChannelResults{});
  }

  std::vector<std::string> queries() { return log.starting_with("CachingAnalysisDatastore: querying "); }

  test::LogCapture log{spdlog::level::debug};
  test::ScopedFrameClock clock;
  QTemporaryDir tmp;
  CachingAnalysisDatastore store{VELQUIST_SOURCE_DIR};
  std::int64_t a = 0;
  std::int64_t b = 0;
};

// (In the lapped fixtures LapCount and LapTime show each crossing one row before CurrentLap: the lap begins
// there.)
TEST_F(CachingStoreTest, EachChannelOfALapIsReadOnceAndOnlyMissingChannelsAreQueried) {
  const SourceRef lap2(2, a);
  auto first = ask(lap2, {"Speed"});
  EXPECT_EQ(values(first, "Speed"), (std::vector<double>{114, 120, 121, 122, 123}));
  auto second = ask(lap2, {"Speed", "RPM"});
  EXPECT_EQ(keys(second), (std::vector<std::string>{"Speed", "RPM"}));
  EXPECT_EQ(second.at("Speed"), first.at("Speed")) << "the cached series itself";
  EXPECT_EQ(values(second, "RPM"), (std::vector<double>{3400, 3000, 3100, 3200, 3300}));
  ask(lap2, {"RPM", "Speed"});
  EXPECT_EQ(queries(), (std::vector<std::string>{"CachingAnalysisDatastore: querying 2_" + std::to_string(a) + " ['Speed']",
                                                 "CachingAnalysisDatastore: querying 2_" + std::to_string(a) + " ['RPM']"}));
  // The series carries its lap, its session's name and the merged list's bounds.
  const auto& speed = *second.at("Speed");
  EXPECT_EQ(speed.source->to_string(), "2_" + std::to_string(a));
  EXPECT_EQ(speed.name, "Session A");
  EXPECT_EQ(speed.max, 300);
  EXPECT_EQ(speed.channel, "Speed");
  // Another session's same lap is another entry.
  EXPECT_EQ(values(ask(SourceRef(2, b), {"Speed"}), "Speed"), (std::vector<double>{93, 100, 101, 102, 103}));
}

// The cells of a page ask for their channel sets of a lap one after another: the sets still waiting are
// read with the first, in one search of the lap's rows, and every cell gets its own set.
TEST_F(CachingStoreTest, TheChannelSetsAPageAsksForAreReadInOneQuery) {
  const SourceRef lap(2, a);
  std::vector<std::optional<ChannelResults>> answers(3);
  const std::vector<std::vector<std::string>> sets{{"Speed"}, {"RPM", "Nope"}, {"Distance", "Speed"}};
  {
    auto hold = store.lock();  // the reader waits until every cell has asked
    for (std::size_t i = 0; i < sets.size(); ++i) {
      store.get_channel_data(lap, sets[i], [&answers, i](const ChannelResults& r) { answers[i] = r; }, {});
    }
  }
  ASSERT_TRUE(store.wait_reader_idle(30));
  clock.tick();
  EXPECT_EQ(queries(), (std::vector<std::string>{"CachingAnalysisDatastore: querying 2_" + std::to_string(a) +
                                                 " ['Speed', 'RPM', 'Distance']"}));
  ASSERT_TRUE(answers[0] && answers[1] && answers[2]);
  EXPECT_EQ(keys(*answers[1]), std::vector<std::string>{"RPM"});
  EXPECT_EQ(keys(*answers[2]), (std::vector<std::string>{"Distance", "Speed"}));
  EXPECT_EQ(values(*answers[2], "Speed"), (std::vector<double>{114, 120, 121, 122, 123}));
}

TEST_F(CachingStoreTest, StarListsTheSessionsChannelsInOrderAndUnknownNamesAreLeftOut) {
  const auto all = ask(SourceRef(1, a), {"*"});
  EXPECT_EQ(keys(all), (std::vector<std::string>{"Interval", "Utc", "CurrentLap", "Distance", "ElapsedTime", "LapCount",
                                                 "LapTime", "RPM", "Speed"}));
  const auto some = ask(SourceRef(1, a), {"Nope", "RPM"});
  EXPECT_EQ(keys(some), (std::vector<std::string>{"RPM"}));
  // An empty list is answered (on a frame) without a query.
  log.clear();
  EXPECT_TRUE(ask(SourceRef(1, a), {}).empty());
  EXPECT_TRUE(queries().empty());
}

TEST_F(CachingStoreTest, ASessionWithoutLapsAnswersAllOfItsSamples) {
  const auto plain = store.import_datalog(log_fixture("speed_only.log"), "Plain");
  ASSERT_FALSE(store.session_has_laps(plain));
  const auto all_rows = ask(SourceRef(1, plain), {"Speed"});
  EXPECT_EQ(values(all_rows, "Speed").size(), static_cast<std::size_t>(store._get_session_record_count(plain)));
}

TEST_F(CachingStoreTest, TheLapTableFollowsImportsDeletesAndLapChanges) {
  const auto table = store.session_info_cache();
  ASSERT_EQ(table.size(), 2u);
  // The finished laps and the unfinished last one (the recordings begin on lap 1).
  EXPECT_EQ(table.at(a).size(), 3u);
  EXPECT_EQ(table.at(b).size(), 2u);
  ASSERT_TRUE(store.get_cached_lap_info(SourceRef(2, b)));
  EXPECT_EQ(store.get_cached_lap_info(SourceRef(2, b))->session_id, b);
  EXPECT_FALSE(store.get_cached_lap_info(SourceRef(9, b)));

  const auto c = store.import_datalog(log_fixture("lapped_b.log"), "Session C");
  EXPECT_TRUE(store.session_info_cache().count(c)) << "an import refreshes the table";

  // A deleted session's data is gone from both caches: nothing of it is answered afterwards.
  EXPECT_FALSE(values(ask(SourceRef(1, c), {"Speed"}), "Speed").empty());
  store.delete_session(c);
  EXPECT_FALSE(store.session_info_cache().count(c));
  EXPECT_FALSE(store.get_cached_session_laps(c));
  EXPECT_TRUE(ask(SourceRef(1, c), {"Speed"}).empty());

  // After a lap change the lap is read again.
  ask(SourceRef(1, a), {"Speed"});
  store.session_data_changed(a);
  log.clear();
  ask(SourceRef(1, a), {"Speed"});
  EXPECT_EQ(queries().size(), 1u);
}

// A lap is read through the index of its session's laps, never by scanning a table nor by the lap of every
// session; only its session's rows come, also when another session's rows lie among them (two sessions
// recorded at once).
TEST_F(CachingStoreTest, ALapIsReadThroughItsSessionsLapIndexAndOnlyItsOwnRowsCome) {
  ChannelMetaMap metas;
  for (const char* name : {"CurrentLap", "LapCount", "LapTime", "Speed"}) metas[name].name = name;
  const std::int64_t x = store.init_session("x", metas);
  const std::int64_t y = store.init_session("y", metas);
  for (int r = 0; r < 40; ++r) {
    for (const auto& [session, base] : {std::pair{x, 0}, std::pair{y, 1000}}) {
      ChannelValueMap v;
      v["CurrentLap"] = r / 10 + 1;
      v["LapCount"] = r / 10;
      v["LapTime"] = r >= 10 ? 1.5 : 0.0;
      v["Speed"] = base + r;
      store.insert_sample_nocommit(v, session);
    }
  }
  store.commit();
  for (std::int64_t session : {x, y}) store.session_data_changed(session);
  const std::vector<double> x_lap2{10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
  EXPECT_EQ(values(ask(SourceRef(2, x), {"Speed"}), "Speed"), x_lap2);
  EXPECT_EQ(values(ask(SourceRef(2, y), {"Speed"}), "Speed"),
            (std::vector<double>{1010, 1011, 1012, 1013, 1014, 1015, 1016, 1017, 1018, 1019}));
  EXPECT_EQ(values(ask(SourceRef(2, a), {"Speed"}), "Speed"), (std::vector<double>{114, 120, 121, 122, 123}));

  // The plan of the query the read ran.
  const std::string prefix = "[datastore] Query execute: ";
  std::string sql;
  for (const std::string& line : log.starting_with(prefix)) {
    if (line.find("sample.lap") != std::string::npos) sql = line.substr(prefix.size(), line.rfind(" params [") - prefix.size());
  }
  ASSERT_FALSE(sql.empty());
  auto db = SqliteDb::open(tmp.path().toStdString() + "/datastore.sq3");
  Statement plan = db->prepare("EXPLAIN QUERY PLAN " + sql);
  plan.bind(1, 2.0);
  plan.bind(2, a);
  std::vector<std::string> steps;
  while (plan.step()) steps.push_back(plan.column_text(3));
  const auto has = [&](const std::string& step) { return std::find(steps.begin(), steps.end(), step) != steps.end(); };
  EXPECT_TRUE(has("SEARCH sample USING COVERING INDEX sample_session_lap_index (session_id=? AND lap=?)"))
      << testing::PrintToString(steps);
  EXPECT_TRUE(has("SEARCH datapoint USING INDEX datapoint_sample_id_index (sample_id=?)"))
      << testing::PrintToString(steps);
  for (const std::string& step : steps) {
    EXPECT_NE(step.rfind("SCAN datapoint", 0), 0u) << step;
    EXPECT_NE(step.rfind("SCAN sample", 0), 0u) << step;
  }
}

TEST_F(CachingStoreTest, ChannelListsOfOneSessionOrOfAll) {
  std::vector<std::string> names;
  for (const auto& m : store.get_channel_list(b)) names.push_back(m.name);
  EXPECT_EQ(names.front(), "Interval");
  EXPECT_EQ(names.size(), 9u);
  for (const auto& m : store.get_channel_list()) {
    if (m.name == "Speed") {
      EXPECT_EQ(m.units, "kph");
      EXPECT_EQ(m.max_value(), 300);
      EXPECT_EQ(m.precision, 1);
      EXPECT_EQ(m.sampleRate, 10);
    }
  }
}

// ---- video wrappers ----

struct TempSettings {
  TempSettings() {
    const std::string root = dir.path().toStdString();
    settings = std::make_unique<SystemSettings>(root + "/data", VELQUIST_SOURCE_DIR, SystemSettings::PrefsFactory{},
                                                PlatformFolders{HostPlatform::Linux, root + "/home", {}, {}});
    settings->userPrefs().wait_until_loaded(5.0);
    DataStore::settings = settings.get();
  }
  ~TempSettings() {
    DataStore::settings = nullptr;
    settings->userPrefs().wait_for_saves();
  }
  QTemporaryDir dir;
  std::unique_ptr<SystemSettings> settings;
};

TEST_F(CachingStoreTest, TheTranscodedCopyNearestTheWidgetWidthIsFoundWithItsCamerasOffset) {
  struct WidthCase {
    int width;
    int height;
  };
  for (const auto c : {WidthCase{800, 540}, WidthCase{1120, 720}, WidthCase{100, 360}, WidthCase{1120, 720},
                       WidthCase{800, 540}, WidthCase{2000, 720}}) {
    EXPECT_EQ(transcoded_height_for_width(c.width), c.height) << c.width;
  }
  TempSettings temp;
  const std::string videos = DataStore::get_session_videos_dir();
  EXPECT_TRUE(fs::is_directory(videos));
  EXPECT_EQ(fs::path(videos).filename(), "videos");
  for (const std::string& name : {video::transcoded_video_name(1, a, 540), video::transcoded_video_name(0, a, 540),
                                 std::string("video_1"), std::string("video_1_") + std::to_string(a) + "_p",
                                 // Look-alikes of a 720p copy of camera 1: not the transcoder's names.
                                 std::string("junk_1_") + std::to_string(a) + "_720p.avi",
                                 std::string("video_1_") + std::to_string(a) + "_720p.mkv",
                                 video::transcoded_video_name(1, b, 360)}) {
    std::ofstream(videos + "/" + name) << "x";
  }
  store.insert_video_data(a, {{0, {"front.mp4", 0}}, {1, {"rear.mp4", 2.5}}});
  AnalysisDatastore wrapper(&store);
  auto found = wrapper.get_video_data(a, 1, 800);
  EXPECT_EQ(found["url"], videos + "/" + video::transcoded_video_name(1, a, 540));
  EXPECT_EQ(found["time offset"], 2.5);
  // No copy at that size (only look-alikes): an empty address.
  EXPECT_EQ(wrapper.get_video_data(a, 1, 1300), (Json{{"url", ""}, {"time offset", 0}}));
  // Without a camera or width: the stored links.
  EXPECT_EQ(wrapper.get_video_data(a), (Json{{"0", {{"url", "front.mp4"}, {"time offset", 0.0}}},
                                             {"1", {{"url", "rear.mp4"}, {"time offset", 2.5}}}}));
  EXPECT_EQ(wrapper.get_session(b)->name, "Session B");
}

TEST(DashboardVideoSource, CameraAddressesComeFromThePreference) {
  TempSettings temp;
  DashboardDatastore wrapper(temp.settings.get());
  // The default text: both cameras without address.
  EXPECT_EQ(wrapper.get_video_data(std::nullopt), (Json{{"url", ""}, {"time offset", 0}}));
  EXPECT_EQ(wrapper.get_video_data(std::nullopt, 1), (Json{{"url", ""}, {"time offset", 0}}));
  temp.settings->userPrefs().set_pref("dashboard_preferences", "camera_preferences",
                                      "{'0': 'rtsp://user:secret@127.0.0.1/s', '1': '/dev/video0'}");
  EXPECT_EQ(wrapper.get_video_data(std::nullopt, 1)["url"], "/dev/video0");
  EXPECT_EQ(wrapper.get_video_data(std::nullopt, 0)["url"], "rtsp://user:secret@127.0.0.1/s");
  EXPECT_EQ(wrapper.get_video_data(std::nullopt, 5), Json::object());
  temp.settings->userPrefs().set_pref("dashboard_preferences", "camera_preferences", "{'0': ");
  EXPECT_THROW(wrapper.get_video_data(std::nullopt), std::runtime_error);
}

}  // namespace caching_analysis_datastore_test
