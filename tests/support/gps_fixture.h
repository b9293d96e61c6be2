#pragma once
// Generated GPS recordings for lap timing: a course drawn in local metres (straights and arcs), a car
// moving along it by scripted phases (standing, accelerating, cruising to a target at a scripted time),
// sampled at a fixed rate as the logger records it (uptime in ms, speed in km/h, position, GPS quality),
// with gaps and lost fixes cut in afterwards.
//
// Expected line crossings come from the motion itself, never from the lap timer: the car enters a target
// circle of radius r at the moment its path distance reaches the target's distance minus r (targets lie
// on straights longer than r, so path distance and straight-line distance agree there).
#include "racecalc/geo/geo_point.h"
#include "racecalc/track/track_map.h"

#include <string>
#include <vector>

namespace velquist::test {

// A course in local metres: x east, y north, starting at (0, 0) heading east.
class GpsCourse {
 public:
  explicit GpsCourse(GeoPoint origin = GeoPoint(45.0, -93.0)) : origin_(origin) {}

  // Appends a straight of that length, or an arc of that radius turning left (positive degrees) or
  // right (negative) from the current heading.
  GpsCourse& straight(double metres);
  GpsCourse& arc(double radius, double degrees);
  // A closed course repeats: path distances past the end wrap around.
  GpsCourse& closed(bool is_closed = true) {
    closed_ = is_closed;
    return *this;
  }

  double length() const { return length_; }
  // The position at a path distance, in local metres and as a geographic point.
  void xy(double s, double& x, double& y) const;
  GeoPoint at(double s) const;
  GeoPoint origin() const { return origin_; }

 private:
  struct Segment {
    double start_s, length;
    double x0, y0, heading;  // radians, 0 = east
    double radius;           // 0 for a straight
    double turn;             // +1 left, -1 right
  };
  GeoPoint origin_;
  std::vector<Segment> segments_;
  double length_ = 0;
  double x_ = 0, y_ = 0, heading_ = 0;
  bool closed_ = false;
};

// The car's path distance over time, made of constant-acceleration phases.
class GpsMotion {
 public:
  // Starts at path distance s0 at time t0 (seconds), standing.
  explicit GpsMotion(double s0 = 0, double t0 = 0);

  // Stands still for that many seconds.
  GpsMotion& hold(double seconds);
  // Accelerates at a (m/s²) from the current speed until the speed reaches v (m/s).
  GpsMotion& accelerate(double a, double v);
  // Cruises at the constant speed that reaches path distance s at time t.
  GpsMotion& cruise_to(double s, double t);

  double end_time() const { return phases_.back().t1; }
  double end_distance() const { return distance(end_time()); }
  // Path distance and speed (m/s) at time t; before the start and after the end the car stands.
  double distance(double t) const;
  double speed(double t) const;
  // The first time the path distance reaches s (the car never moves backwards).
  double time_at(double s) const;
  // The first time after `after` at which the speed reaches v while accelerating.
  double time_speed_reaches(double v, double after = 0) const;

 private:
  struct Phase {
    double t0, t1, s0, v0, a;
  };
  std::vector<Phase> phases_;
  double s_, v_, t_;
};

struct GpsFix {
  double uptime = 0;  // ms
  double speed = 0;   // km/h
  GeoPoint point;
  int quality = 2;
};

// Samples a motion on a course at rate_hz from motion time t0 to t1; uptime = uptime0 + t × 1000, in whole ms.
std::vector<GpsFix> sample_run(const GpsCourse& course, const GpsMotion& motion, double rate_hz, double t0, double t1,
                               double uptime0 = 1000);
// Removes the fixes whose uptime lies in [from, to) (a gap in the recording).
void cut_gap(std::vector<GpsFix>& fixes, double from_ms, double to_ms);
// Fixes in [from, to) lose their fix: quality 0 and position 0, 0.
void lose_fix(std::vector<GpsFix>& fixes, double from_ms, double to_ms);

// ---- ready-made courses ----

// A stadium of 1 km, driven anticlockwise: a 250 m straight east, a half circle of radius 250/π, a 250 m
// straight west and a half circle back. Start/finish in the middle of the south straight (125 m), sector
// targets on the north straight at 625 m and 700 m.
struct Circuit {
  GpsCourse course;
  double start_s = 125, sector_s[2] = {625, 700};
  TrackMap track() const;
};
Circuit make_circuit();

// A stage of 0.9 km: 300 m east, a left quarter circle of radius 200/π, 500 m north. Start at 100 m,
// sectors at 250 m and 650 m, finish at 850 m.
struct Stage {
  GpsCourse course;
  double start_s = 100, sector_s[2] = {250, 650}, finish_s = 850;
  TrackMap track() const;
};
Stage make_stage();

}  // namespace velquist::test
