#include "racecalc/laptimer/lap_timer.h"

#include "support/gps_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <vector>

namespace velquist {
namespace lap_timer_test {

using laptimer::GpsSnapshot;
using laptimer::LapTimer;
using laptimer::LapTimerFeed;
using test::GpsFix;
using test::GpsMotion;

constexpr double STEP_MS = LapTimer::INTERPOLATION_THRESHOLD_MS;
constexpr double RADIUS = 10;

// The launch control's speed limit in m/s (the timer takes km/h).
double LaunchControlThreshold() { return laptimer::LaunchControl::LC_SPEED_THRESHOLD / 3.6; }

// A straight track east-west with start/finish at its origin.
TrackMap line_track() {
  TrackMap t;
  t.track_id = "line";
  t.created = "2020-01-02T03:04:05";
  t.start_finish_point = GeoPoint(45.0, -93.0);
  return t;
}

// What the driver reads after each sample, and the crossings reconstructed from it: lap starts from the
// lap start time, finishes from start + last lap time, sector crossings by summing sector times.
struct Replay {
  std::vector<double> lap_starts, finishes, lap_times, sector_times, sector_crossings;
  std::vector<int> sector_indexes;
  int laps_started = 0, laps_finished = 0;
  double max_distance_error_m = 0;
};

// Feeds the fixes; `path_distance(t)` (metres along the course at motion time t) checks the lap
// distance against the path driven since the lap's start line (start_s for the first lap, the entry of
// the start circle after that).
template <class DistanceCheck>
Replay replay(LapTimerFeed& feed, const std::vector<GpsFix>& fixes, DistanceCheck&& check_distance) {
  Replay r;
  auto& timer = feed.timer();
  int last_lap = 0, last_count = 0, last_sector_index = -1;
  double last_sector_time = 0, sector_clock = 0;
  for (const auto& fix : fixes) {
    feed.feed(fix.uptime, fix.speed, fix.point, fix.quality);
    if (timer.get_lap_count() != last_count) {
      last_count = timer.get_lap_count();
      r.lap_times.push_back(timer.get_last_lap_time());
      r.finishes.push_back(r.lap_starts.back() + timer.get_last_lap_time());
    }
    if (timer.get_last_sector() != last_sector_index || timer.get_last_sector_time() != last_sector_time) {
      last_sector_index = timer.get_last_sector();
      last_sector_time = timer.get_last_sector_time();
      sector_clock = (last_sector_index == 0 ? r.lap_starts.back() : sector_clock) + last_sector_time;
      r.sector_indexes.push_back(last_sector_index);
      r.sector_times.push_back(last_sector_time);
      r.sector_crossings.push_back(sector_clock);
    }
    if (timer.get_current_lap() != last_lap) {
      last_lap = timer.get_current_lap();
      r.lap_starts.push_back(timer.lap_start_timestamp());
    }
    if (timer.lap_in_progress() && fix.point.valid()) {
      const double expected_m = check_distance(fix, last_lap);
      if (!std::isnan(expected_m)) {
        r.max_distance_error_m = std::max(r.max_distance_error_m, std::fabs(timer.get_lap_distance() * 1000 - expected_m));
      }
    }
  }
  r.laps_started = timer.get_current_lap();
  r.laps_finished = timer.get_lap_count();
  return r;
}

double largest_error_ms = 0;

// Detected crossing (on the timer's clock) against the scripted one (motion seconds): the circle is seen
// at the first 20 ms sub-sample inside it, the launch at the last slow sub-sample, so each lies within
// one step of the script.
void expect_within_one_step(double detected_ms, double scripted_s, double first_fix_uptime, double uptime0,
                            const char* what) {
  const double scripted_ms = scripted_s * 1000 + uptime0 - first_fix_uptime;
  const double error = detected_ms - scripted_ms;
  largest_error_ms = std::max(largest_error_ms, std::fabs(error));
  if (std::getenv("LAP_TIMER_TRACE")) std::cout << what << " error " << error << " ms\n";
  EXPECT_LE(std::fabs(error), STEP_MS + 1e-6) << what << ": detected " << detected_ms << " ms, scripted " << scripted_ms;
}

// ---------------------------------------------------------------------------------------------------
// The set-up rules.

TEST(LapTimer, TrackSetUpRules) {
  const TrackMap track = line_track();
  struct Case {
    const char* what;
    const TrackMap* track;
    double radius;
    bool accepted, valid;
  };
  TrackMap no_start = track;
  no_start.start_finish_point.reset();
  TrackMap invalid_start = track;
  invalid_start.start_finish_point = GeoPoint(45.0, 0);
  const Case cases[] = {
      {"radius 0.5 m", &track, 0.5, false, false},
      {"radius 1 m", &track, 1, true, true},
      {"no track", nullptr, 10, false, false},
      {"no start/finish point", &no_start, 10, true, false},
      {"start/finish on the prime meridian", &invalid_start, 10, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LapTimer t;
    EXPECT_EQ(t.set_active_track(c.track, c.radius, laptimer::TRACK_STATUS_FIXED_CONFIG), c.accepted);
    EXPECT_TRUE(t.is_configured());
    EXPECT_EQ(t.is_track_valid(), c.valid);
    EXPECT_EQ(t.get_track_status(), laptimer::TRACK_STATUS_FIXED_CONFIG);
  }
  LapTimer fresh;
  EXPECT_EQ(fresh.get_current_lap(), 0);
  EXPECT_EQ(fresh.get_lap_count(), 0);
  EXPECT_EQ(fresh.get_sector(), -1);
  EXPECT_FALSE(fresh.lap_in_progress());
  fresh.set_active_track(track, 10);
  fresh.reset_track();
  EXPECT_FALSE(fresh.is_configured());
  EXPECT_EQ(fresh.get_track_status(), laptimer::TRACK_STATUS_WAITING_TO_CONFIG);
}

TEST(LapTimer, DistanceIntegratesTheMeanSpeedFromOneKmh) {
  struct Step {
    double speed, uptime;
    double distance_m;
  };
  // km/h and ms; 3600 m per hour at 3.6 km/h is 1 m per second.
  const Step steps[] = {
      {0, 1000, 0},      // standing: nothing
      {1.8, 2000, 0},    // mean 0.9: below 1 km/h, no reference either
      {3.6, 3000, 0},    // mean 1.8 reaches it: sets only the reference
      {3.6, 4000, 1},    // 1 s at 3.6 km/h
      {0, 5000, 1.5},    // mean 1.8 for 1 s
      {0, 9000, 1.5},    // stopped: neither distance nor reference nor last speed change
      {3.6, 10000, 1.5}, // mean 1.8 again: spans the whole stop from 5000 ms, at the new mean
  };
  LapTimer t;
  double expected = 0;
  for (const auto& s : steps) {
    t.process_incremental(s.speed, s.uptime);
    t.update_distance();
    if (s.uptime == 10000) expected = 1.5 + 1.8 / 3.6 * 5;  // 5 s at 1.8 km/h
    else expected = s.distance_m;
    EXPECT_NEAR(t.get_lap_distance() * 1000, expected, 1e-9) << "at " << s.uptime;
  }
  EXPECT_NEAR(t.get_lap_distance_in_miles(), t.get_lap_distance() * 0.621371192, 1e-12);
}

// A fix `gap` ms after the previous one, while a lap is in progress on a long straight.
TEST(LapTimer, GapsAreFilledEvery20Ms) {
  struct Case {
    double gap;
    long sub_samples;  // 0: the fix is ignored
  };
  const Case cases[] = {{39, 1}, {40, 2}, {100, 5}, {2000, 100}, {2001, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gap);
    LapTimer t;
    ASSERT_TRUE(t.set_active_track(line_track(), RADIUS));
    t.set_gps_data_is_cold(false);
    GpsSnapshot snap;
    // Far from the line, a lap already running (started by hand through a launch far away is not
    // possible, so the elapsed time tells the sub-samples apart from the uptime).
    snap.previous_point = GeoPoint(45.0, -92.99);
    snap.previous_speed = 100;
    snap.sample.point = GeoPoint(45.0, -92.98);
    snap.sample.speed = 200;
    snap.sample.time = 50000;
    snap.delta_first_fix = 40000;
    snap.delta_last_sample = c.gap;
    t.set_uptime(77);
    t.process_update(snap);
    if (c.sub_samples == 0) {
      EXPECT_EQ(t.get_elapsed_time(), 0) << "no elapsed-time update for an ignored fix";
      EXPECT_EQ(snap.delta_first_fix, 40000);
      continue;
    }
    EXPECT_EQ(t.get_elapsed_time(), 77) << "no lap: the elapsed time is the uptime";
    const double n = static_cast<double>(c.sub_samples);
    EXPECT_DOUBLE_EQ(snap.delta_last_sample, c.sub_samples == 1 ? c.gap : c.gap / n);
    if (c.sub_samples == 1) {
      EXPECT_EQ(snap.sample.point, GeoPoint(45.0, -92.98)) << "the fix itself, unchanged";
      continue;
    }
    // The last sub-sample lies one step short of the new fix; the next interpolation starts there.
    const double f = (n - 1) / n;
    EXPECT_DOUBLE_EQ(snap.delta_first_fix, 40000 - c.gap + (n - 1) * c.gap / n);
    EXPECT_DOUBLE_EQ(snap.sample.time, 50000 - c.gap + (n - 1) * c.gap / n);
    EXPECT_NEAR(snap.sample.point.longitude, -92.99 + f * 0.01, 1e-12);
    EXPECT_NEAR(snap.sample.speed, 100 + f * 100, 1e-9);
    EXPECT_EQ(snap.previous_point, snap.sample.point);
    EXPECT_EQ(snap.previous_speed, snap.sample.speed);
  }
}

TEST(LapTimer, ColdGpsOnlyMovesTheElapsedTime) {
  LapTimer t;
  ASSERT_TRUE(t.set_active_track(line_track(), RADIUS));
  GpsSnapshot snap;
  snap.sample.point = GeoPoint(45.0, -93.0);  // on the line
  snap.previous_point = snap.sample.point;
  t.set_uptime(1234);
  t.process_update(snap);
  EXPECT_EQ(t.get_elapsed_time(), 1234);
  EXPECT_FALSE(t.launch_control().is_armed()) << "no line logic while cold";
  t.set_gps_data_is_cold(false);
  t.process_update(snap);
  EXPECT_TRUE(t.launch_control().is_armed());
}

// ---------------------------------------------------------------------------------------------------
// The generated circuit: a standing start, three laps with scripted sector and lap crossings, gaps of
// 0.5 s and 3 s and a lost fix away from the lines, at 10 Hz and 25 Hz.

struct CircuitScript {
  test::Circuit circuit = test::make_circuit();
  GpsMotion motion{125 - 5, 0};
  // Crossing times of the target centres, lap by lap: sector A, sector B, start/finish.
  std::vector<std::array<double, 3>> centres = {{30.0, 33.5, 62.0}, {90.0, 93.2, 118.7}, {146.3, 149.9, 177.0}};
  CircuitScript() {
    motion.hold(2).accelerate(3, 20);
    for (std::size_t lap = 0; lap < centres.size(); ++lap) {
      const double base = 1000.0 * static_cast<double>(lap);
      motion.cruise_to(base + circuit.sector_s[0], centres[lap][0])
          .cruise_to(base + circuit.sector_s[1], centres[lap][1])
          .cruise_to(base + 1000 + circuit.start_s, centres[lap][2]);
    }
    motion.cruise_to(3125 + 200, 190);
  }
  // The car enters a target's circle `RADIUS` metres of path before the target.
  double entry(double s) const { return motion.time_at(s - RADIUS); }
};

class GeneratedCircuit : public ::testing::TestWithParam<double> {};

TEST_P(GeneratedCircuit, ScriptedLapsAndSectorsWithinOneStep) {
  const double rate = GetParam();
  CircuitScript script;
  const TrackMap track = script.circuit.track();
  const double uptime0 = 1000;
  std::vector<GpsFix> fixes = test::sample_run(script.circuit.course, script.motion, rate, 0, 190, uptime0);
  // Away from every line: 0.5 s and 3 s without fixes in lap 2, a 1.5 s lost fix in lap 3.
  test::cut_gap(fixes, uptime0 + 72000, uptime0 + 72500);
  test::cut_gap(fixes, uptime0 + 78000, uptime0 + 81000);
  test::lose_fix(fixes, uptime0 + 160000, uptime0 + 161500);

  LapTimerFeed feed(&track, RADIUS);
  ASSERT_TRUE(feed.track_accepted());
  const double first_fix = fixes.front().uptime;
  const auto& motion = script.motion;
  const Replay r = replay(feed, fixes, [&](const GpsFix& fix, int lap) {
    const double s = motion.distance((fix.uptime - uptime0) / 1000);
    if (lap == 1) return s - script.circuit.start_s;  // from the line, launched inside the circle
    return s - (1000.0 * (lap - 1) + script.circuit.start_s - RADIUS);
  });

  ASSERT_EQ(r.laps_finished, 3);
  ASSERT_EQ(r.laps_started, 4) << "a new lap starts at each finish";
  const double launch = motion.time_speed_reaches(LaunchControlThreshold(), 2.0);
  expect_within_one_step(r.lap_starts[0], launch, first_fix, uptime0, "launch");
  ASSERT_EQ(r.sector_crossings.size(), 9u);
  for (std::size_t lap = 0; lap < 3; ++lap) {
    const double base = 1000.0 * static_cast<double>(lap);
    const double scripted[3] = {script.entry(base + script.circuit.sector_s[0]),
                                script.entry(base + script.circuit.sector_s[1]),
                                script.entry(base + 1000 + script.circuit.start_s)};
    for (int k = 0; k < 3; ++k) {
      expect_within_one_step(r.sector_crossings[lap * 3 + k], scripted[k], first_fix, uptime0, "sector");
      EXPECT_EQ(r.sector_indexes[lap * 3 + k], k);
    }
    expect_within_one_step(r.finishes[lap], scripted[2], first_fix, uptime0, "finish");
    expect_within_one_step(r.lap_starts[lap + 1], scripted[2], first_fix, uptime0, "next lap start");
    // Lap times between entries of the same circle need no launch: one step at most.
    if (lap > 0) {
      const double scripted_lap = (scripted[2] - script.entry(base + script.circuit.start_s)) * 1000;
      EXPECT_NEAR(r.lap_times[lap], scripted_lap, STEP_MS + 1e-6);
    }
  }
  EXPECT_LT(r.max_distance_error_m, 5.0) << "lap distance against the path driven";
  std::cout << "[ circuit " << rate << " Hz ] largest crossing error so far " << largest_error_ms
            << " ms; largest lap distance error " << r.max_distance_error_m << " m\n";
}

INSTANTIATE_TEST_SUITE_P(Rates, GeneratedCircuit, ::testing::Values(10.0, 25.0));

TEST(LapTimer, BeforeTheFirstLapSectorIsMinusOneAndElapsedIsUptime) {
  CircuitScript script;
  const TrackMap track = script.circuit.track();
  LapTimerFeed feed(&track, RADIUS);
  for (const auto& fix : test::sample_run(script.circuit.course, script.motion, 10, 0, 2.5)) {
    feed.feed(fix.uptime, fix.speed, fix.point, fix.quality);
    EXPECT_EQ(feed.timer().get_sector(), -1);
    EXPECT_EQ(feed.timer().get_current_lap(), 0);
    EXPECT_EQ(feed.timer().get_elapsed_time(), fix.uptime);
  }
  EXPECT_TRUE(feed.timer().launch_control().is_armed()) << "standing in the start area";
  EXPECT_NEAR(feed.timer().get_session_time_minutes(), 2.5 / 60, 1e-12);
}

TEST(LapTimer, ALostFixOverTheLineMissesThatFinish) {
  CircuitScript script;
  const TrackMap track = script.circuit.track();
  const double uptime0 = 1000;
  std::vector<GpsFix> fixes = test::sample_run(script.circuit.course, script.motion, 10, 0, 190, uptime0);
  // No fix from 1 s before lap 2's finish until the car is well past the circle (20 m at about 17 m/s);
  // the first fix back is ignored (gap > 2 s) and the next one is interpolated from it.
  const double finish2 = script.entry(2000 + script.circuit.start_s);
  test::lose_fix(fixes, uptime0 + (finish2 - 1) * 1000, uptime0 + (finish2 + 2.5) * 1000);
  LapTimerFeed feed(&track, RADIUS);
  const Replay r = replay(feed, fixes, [](const GpsFix&, int) { return std::nan(""); });
  ASSERT_EQ(r.laps_finished, 2);
  const double finish1 = script.entry(1000 + script.circuit.start_s);
  const double finish3 = script.entry(3000 + script.circuit.start_s);
  EXPECT_NEAR(r.lap_times[1], (finish3 - finish1) * 1000, STEP_MS + 1e-6) << "lap 2 runs on to lap 3's line";
}

TEST(LapTimer, AFinishWithinTheFirst100MetresDoesNotEndTheLap) {
  // A loop of 90 m: the car leaves twice the radius and comes back with less than 0.1 km on the lap.
  const double loop_radius = 90 / (2 * 3.141592653589793);
  test::GpsCourse loop;
  loop.arc(loop_radius, 360).closed();
  // On the loop the circle is entered where the chord, not the arc, to the line is one radius.
  const double entry_arc = 2 * loop_radius * std::asin(RADIUS / (2 * loop_radius));
  TrackMap track;
  track.track_id = "loop";
  track.created = "2020-01-02T03:04:05";
  track.start_finish_point = loop.at(45);
  GpsMotion motion(40, 0);
  motion.hold(1).accelerate(3, 10).cruise_to(45 + 90 * 3, 40);
  const std::vector<GpsFix> fixes = test::sample_run(loop, motion, 25, 0, 40);
  LapTimerFeed feed(&track, RADIUS);
  const Replay r = replay(feed, fixes, [](const GpsFix&, int) { return std::nan(""); });
  // Entries after 1 loop (~0.08 km on the lap): ignored; after 2 loops: the lap ends; then a lap per loop.
  ASSERT_EQ(r.laps_finished, 1);
  ASSERT_EQ(r.laps_started, 2);
  const double launch = motion.time_speed_reaches(LaunchControlThreshold(), 1.0);
  const double second_entry = motion.time_at(45 + 180 - entry_arc);
  EXPECT_NEAR(r.lap_times[0], (second_entry - launch) * 1000, 2 * STEP_MS + 1e-6);
}

// ---------------------------------------------------------------------------------------------------
// The generated stage: a standing start, sectors, the finish; then, after the car was carried back to
// the start without a fix, a rolling start and a second run.

TEST(LapTimer, GeneratedStageTwoRuns) {
  const test::Stage stage = test::make_stage();
  const TrackMap track = stage.track();
  ASSERT_TRUE(track.is_stage_track());
  const double uptime0 = 1000;

  GpsMotion run1(stage.start_s - 4, 0);
  run1.hold(3).accelerate(2.5, 25).cruise_to(stage.sector_s[0], 14).cruise_to(stage.sector_s[1], 31)
      .cruise_to(stage.finish_s, 40).cruise_to(stage.finish_s + 40, 43).hold(2);
  std::vector<GpsFix> fixes = test::sample_run(stage.course, run1, 25, 0, run1.end_time(), uptime0);
  // Carried back with no fix for 20 s; the second run's first fix comes 20 s after the last one.
  const double uptime1 = fixes.back().uptime + 20000;
  GpsMotion run2(stage.start_s - 60, 0);
  run2.accelerate(8, 22).cruise_to(stage.sector_s[0], 9).cruise_to(stage.sector_s[1], 27)
      .cruise_to(stage.finish_s, 37).cruise_to(stage.finish_s + 30, 39);
  const std::vector<GpsFix> second = test::sample_run(stage.course, run2, 25, 0, run2.end_time(), uptime1);
  fixes.insert(fixes.end(), second.begin(), second.end());

  LapTimerFeed feed(&track, RADIUS);
  const double first_fix = fixes.front().uptime;
  const Replay r = replay(feed, fixes, [](const GpsFix&, int) { return std::nan(""); });
  ASSERT_EQ(r.laps_finished, 2);
  ASSERT_EQ(r.laps_started, 2) << "a stage finish starts no lap";
  EXPECT_FALSE(feed.timer().lap_in_progress());

  // Run 1: timed from the last slow moment in the start area.
  expect_within_one_step(r.lap_starts[0], run1.time_speed_reaches(LaunchControlThreshold(), 3.0), first_fix, uptime0,
                         "stage launch");
  // Run 2: never slow in the start area: timed from its entry.
  const double offset = uptime1 - uptime0;  // run 2's clock against run 1's
  expect_within_one_step(r.lap_starts[1] - offset, run2.time_at(stage.start_s - RADIUS), first_fix, uptime0,
                         "rolling start");
  ASSERT_EQ(r.sector_crossings.size(), 6u);
  for (int run = 0; run < 2; ++run) {
    const GpsMotion& m = run == 0 ? run1 : run2;
    const double shift = run == 0 ? 0 : offset;
    const double scripted[3] = {m.time_at(stage.sector_s[0] - RADIUS), m.time_at(stage.sector_s[1] - RADIUS),
                                m.time_at(stage.finish_s - RADIUS)};
    for (int k = 0; k < 3; ++k) {
      expect_within_one_step(r.sector_crossings[run * 3 + k] - shift, scripted[k], first_fix, uptime0, "stage sector");
      EXPECT_EQ(r.sector_indexes[run * 3 + k], k);
    }
    expect_within_one_step(r.finishes[run] - shift, scripted[2], first_fix, uptime0, "stage finish");
  }
  std::cout << "[ stage ] largest crossing error so far " << largest_error_ms << " ms\n";
}

}  // namespace lap_timer_test
}  // namespace velquist
