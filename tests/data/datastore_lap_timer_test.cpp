// Lap recalculation on a real session store: a generated three-lap session on a circle (imported from a
// log file without lap channels) is re-timed against a track whose start/finish lies on the circle.
// Expected lap times come from the scripted motion, never from the lap timer.
#include "data/datastore_lap_timer.h"

#include "datastore/datastore.h"
#include "support/gps_fixture.h"
#include "support/wait.h"
#include "util/frame_clock.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <map>

using namespace velquist;

namespace datastore_lap_timer_test {

constexpr double UPTIME0 = 1000;
constexpr double STEP_MS = 100;  // 10 Hz

// A circle of 100 m radius, driven anticlockwise; the start/finish line a quarter lap in.
struct CircleSession {
  test::GpsCourse course{GeoPoint(44.5, -92.5)};
  test::GpsMotion motion{0, 0};
  double circumference = 0;
  double start_s = 0;
  std::vector<double> line_passes;  // scripted times (s) at which the car passes the line's centre
  std::vector<test::GpsFix> fixes;

  CircleSession() {
    course.arc(100, 360).closed();
    circumference = course.length();
    start_s = circumference / 4;
    motion.hold(1).accelerate(4, 25);
    line_passes = {start_s / 25.0 + 4.0};  // reached while cruising at 25 m/s
    motion.cruise_to(start_s, line_passes[0]);
    line_passes.push_back(line_passes[0] + 26.0);
    motion.cruise_to(circumference + start_s, line_passes[1]);
    line_passes.push_back(line_passes[1] + 24.5);
    motion.cruise_to(2 * circumference + start_s, line_passes[2]);
    line_passes.push_back(line_passes[2] + 25.5);
    motion.cruise_to(3 * circumference + start_s, line_passes[3]);
    motion.cruise_to(3 * circumference + start_s + 100, line_passes[3] + 4);
    fixes = test::sample_run(course, motion, 10, 0, motion.end_time(), UPTIME0);
  }
  // The car enters the 10 m start circle 10 m of path before the line's centre.
  double entry(int pass) const {
    return motion.time_at(pass * circumference + start_s - DatastoreLapTimer::GEO_CIRCLE_RADIUS);
  }
  TrackMap track() const {
    TrackMap t = TrackMap::create_new();
    t.name = "Circle";
    t.start_finish_point = course.at(start_s);
    return t;
  }
};

// A log file of the fixes: Interval, Speed, Latitude, Longitude, GPSQual (optional) and RPM; no lap channels.
std::string write_log(const std::string& path, const std::vector<test::GpsFix>& fixes, bool with_quality = true) {
  std::ofstream out(path);
  out.precision(12);
  out << "\"Interval\"|\"ms\"|0|0|10,\"Speed\"|\"kph\"|0|300|10,\"Latitude\"|\"Degrees\"|-180|180|10,"
         "\"Longitude\"|\"Degrees\"|-180|180|10,";
  if (with_quality) out << "\"GPSQual\"|\"\"|0|5|10,";
  out << "\"RPM\"|\"\"|0|10000|10\n";
  int i = 0;
  for (const auto& f : fixes) {
    out << f.uptime << ',' << f.speed << ',' << f.point.latitude << ',' << f.point.longitude << ',';
    if (with_quality) out << f.quality << ',';
    out << 3000 + (i++ % 50) * 10 << '\n';
  }
  return path;
}

class DatastoreLapTimerTest : public ::testing::Test {
 protected:
  void SetUp() override { store.open_db(tmp.path().toStdString() + "/datastore.sq3"); }

  std::int64_t import(const std::vector<test::GpsFix>& fixes, bool with_quality = true) {
    return store.import_datalog(write_log(tmp.path().toStdString() + "/circle.log", fixes, with_quality), "circle");
  }
  std::vector<std::vector<DataValue>> rows(std::int64_t id) {
    return store.query_with_datapoint_ids({id}, {"CurrentLap", "LapCount", "Sector", "LapTime", "ElapsedTime"}).fetch_records();
  }
  struct Run {
    std::vector<std::string> messages;
    std::optional<bool> success;
  };
  // Runs a recalculation to its completion report.
  Run recalculate(DatastoreLapTimer& timer, std::int64_t id, const TrackMap& track) {
    Run run;
    timer.recalculate_laps(
        id, track, [&](const std::string& m, std::optional<int>, std::optional<GeoPoint>) { run.messages.push_back(m); },
        [&](bool ok) { run.success = ok; });
    test::wait_until(
        [&] {
          clock.tick();
          return run.success.has_value();
        },
        std::chrono::seconds(60), "recalculation completed");
    return run;
  }

  QTemporaryDir tmp;
  DataStore store{VELQUIST_SOURCE_DIR};
  ManualFrameClock clock;
  CircleSession circle;
};

TEST_F(DatastoreLapTimerTest, ThreeLapsAgainstTheTrackWithStatisticsAndMessagesInOrder) {
  // The first second has positions but no fix; a lost fix (position 0) in the second lap.
  for (auto& f : circle.fixes) {
    if (f.uptime < UPTIME0 + 1000) f.quality = 0;
  }
  test::lose_fix(circle.fixes, UPTIME0 + 40000, UPTIME0 + 41000);
  const auto id = import(circle.fixes);
  ASSERT_FALSE(store.session_has_laps(id));

  DatastoreLapTimer timer(id, store, &clock);
  const Run run = recalculate(timer, id, circle.track());
  ASSERT_EQ(run.success, true);

  std::size_t positioned = 0;
  for (const auto& f : circle.fixes) positioned += f.point.valid() ? 1 : 0;
  std::vector<std::string> distinct;
  for (const auto& m : run.messages) {
    if (distinct.empty() || distinct.back() != m) distinct.push_back(m);
  }
  EXPECT_EQ(distinct, (std::vector<std::string>{"Loading Session...", "Recalculating laps", "Updating session...",
                                                "Synchronizing laps...",
                                                "Complete: " + std::to_string(positioned) + " samples updated"}));

  // Laps 1 to 3 timed between entries of the start circle (never slow there: lap 1 from the first entry).
  const LapMap laps = store.get_laps(id);
  for (int lap = 1; lap <= 3; ++lap) {
    ASSERT_TRUE(laps.count(lap) && laps.at(lap).lap_time) << "lap " << lap;
    const double scripted_ms = (circle.entry(lap) - circle.entry(lap - 1)) * 1000;
    EXPECT_NEAR(*laps.at(lap).lap_time * 60000, scripted_ms, STEP_MS + 1e-6) << "lap " << lap;
  }
  EXPECT_TRUE(store.session_has_laps(id));

  // Rows without a fix before the first one: the timer's state before any fix. Rows at position 0: untouched.
  const auto after = rows(id);
  ASSERT_EQ(after.size(), circle.fixes.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    const auto& f = circle.fixes[i];
    if (!f.point.valid()) {
      EXPECT_FALSE(after[i][2]) << "row " << i << " at position 0 keeps its (empty) lap channels";
    } else if (f.uptime < UPTIME0 + 1000) {
      EXPECT_EQ(after[i][2], 0.0);
      EXPECT_EQ(after[i][4], -1.0);
    } else {
      EXPECT_TRUE(after[i][2]);
    }
  }

  // The lap channels became the session's, and the statistics follow the new laps.
  std::vector<std::string> names;
  for (const auto& c : store.get_channel_list(id)) names.push_back(c.name);
  for (const auto& lap_channel : DatastoreLapTimer::WRITE_CHANNELS) {
    EXPECT_NE(std::find(names.begin(), names.end(), lap_channel), names.end()) << lap_channel;
  }
  std::map<double, double> max_speed;  // CurrentLap -> the highest Speed of its rows, from the stored rows
  for (const auto& r : store.query({id}, {"CurrentLap", "Speed"}).fetch_records()) {
    const double lap = r[1].value_or(-99);
    max_speed[lap] = std::max(max_speed.count(lap) ? max_speed[lap] : -1e9, r[2].value_or(0));
  }
  // One statistics row per lap: the rows without a position in the middle of lap 2 neither split it nor
  // make a row of their own (which would read back as lap 0).
  std::map<double, double> stored;
  for (const auto& a : store.get_lap_aggregates(id, "Speed")) {
    ASSERT_TRUE(a.max_value);
    EXPECT_TRUE(stored.emplace(static_cast<double>(a.lap), *a.max_value).second) << "a second row for lap " << a.lap;
  }
  max_speed.erase(-99);
  EXPECT_EQ(stored, max_speed);
  EXPECT_GE(stored.size(), 4u) << "laps 0 to 3 at least";
}

TEST_F(DatastoreLapTimerTest, CancelledBeforeTheFirstSampleChangesNothingAndReportsNoCompletion) {
  const auto id = import(circle.fixes);
  const auto before = rows(id);
  bool completed = false;
  {
    DatastoreLapTimer timer(id, store, &clock);
    // The worker waits for the store lock; the cancel is set before it reads a sample.
    auto held = store.lock();
    timer.recalculate_laps(
        id, circle.track(), [](const std::string&, std::optional<int>, std::optional<GeoPoint>) {},
        [&](bool) { completed = true; });
    timer.cancel();
    held.unlock();
  }  // joins the worker
  clock.tick();
  EXPECT_FALSE(completed);
  EXPECT_EQ(rows(id), before);
  EXPECT_FALSE(store.session_has_laps(id));
}

TEST_F(DatastoreLapTimerTest, MissingChannelsFail) {
  // Without GPSQual: the completion reports a failure and nothing changes.
  const auto no_quality = import(circle.fixes, false);
  const auto before = rows(no_quality);
  DatastoreLapTimer timer(no_quality, store, &clock);
  const Run run = recalculate(timer, no_quality, circle.track());
  EXPECT_EQ(run.success, false);
  EXPECT_EQ(run.messages, std::vector<std::string>{"Loading Session..."});
  EXPECT_EQ(rows(no_quality), before);

  // Without a position channel the points request fails on the caller's thread.
  const auto no_position = store.create_session("bare");
  DatastoreLapTimer bare(no_position, store, &clock);
  try {
    bare.get_points([](const DatastoreLapTimer::Points&) {});
    FAIL() << "no error";
  } catch (const DatastoreException& e) {
    EXPECT_STREQ(e.what(), "Missing Latitude channel");
  }
}

TEST_F(DatastoreLapTimerTest, PointsInStorageOrderZerosIncluded) {
  test::lose_fix(circle.fixes, UPTIME0 + 2000, UPTIME0 + 2300);
  const auto id = import(circle.fixes);
  DatastoreLapTimer timer(id, store, &clock);
  std::optional<DatastoreLapTimer::Points> points;
  timer.get_points([&](const DatastoreLapTimer::Points& p) { points = p; });
  test::wait_until(
      [&] {
        clock.tick();
        return points.has_value();
      },
      std::chrono::seconds(30), "points");
  ASSERT_EQ(points->size(), circle.fixes.size());
  for (std::size_t i = 0; i < points->size(); ++i) {
    EXPECT_NEAR((*points)[i].first, circle.fixes[i].point.latitude, 1e-9);
    EXPECT_NEAR((*points)[i].second, circle.fixes[i].point.longitude, 1e-9);
  }
}

}  // namespace datastore_lap_timer_test
