/*
 * Builds synthetic GPS recordings from two scripts: a path of straights and arcs that turns a
 * distance into a position, and a list of constant-acceleration phases that turns a time into a
 * distance and a speed. The building calls append to their list and advance a running end state,
 * so each starts where the previous one stopped and their order matters. Sampling joins the two,
 * asking the motion for the distance at an instant and the course for the point there. Gaps and
 * lost fixes are applied to the finished list.
 */
#include "support/gps_fixture.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace velquist::test {

namespace {
constexpr double PI = std::numbers::pi;
}

GpsCourse& GpsCourse::straight(double metres) {
  // Stores the state at the segment's start, so it must come before the updates below. Radius 0
  // marks a straight for xy().
  segments_.push_back({length_, metres, x_, y_, heading_, 0, 0});
  x_ += metres * std::cos(heading_);
  y_ += metres * std::sin(heading_);
  length_ += metres;
  return *this;
}

GpsCourse& GpsCourse::arc(double radius, double degrees) {
  const double turn = degrees >= 0 ? 1 : -1;
  const double sweep = std::fabs(degrees) * PI / 180;
  const double metres = radius * sweep;
  segments_.push_back({length_, metres, x_, y_, heading_, radius, turn});
  // Centre to the left (or right) of the heading.
  const double cx = x_ - turn * radius * std::sin(heading_);
  const double cy = y_ + turn * radius * std::cos(heading_);
  // The centre needs the old heading, the end point the new one. From (0, 0) heading east, a left
  // arc of 90° and radius 10 has its centre at (0, 10) and ends at (10, 10).
  heading_ += turn * sweep;
  x_ = cx + turn * radius * std::sin(heading_);
  y_ = cy - turn * radius * std::cos(heading_);
  length_ += metres;
  return *this;
}

void GpsCourse::xy(double s, double& x, double& y) const {
  // The second fmod brings negative distances into range: on a 1000 m course -30 becomes 970, and
  // 1030 becomes 30.
  if (closed_ && length_ > 0) s = std::fmod(std::fmod(s, length_) + length_, length_);
  s = std::clamp(s, 0.0, length_);
  // Needs at least one segment. The last one starting at or before s wins, so a joint belongs to
  // the segment that begins there.
  const Segment* seg = &segments_.front();
  for (const auto& candidate : segments_) {
    if (candidate.start_s <= s) seg = &candidate;
  }
  const double d = s - seg->start_s;
  if (seg->radius == 0) {
    x = seg->x0 + d * std::cos(seg->heading);
    y = seg->y0 + d * std::sin(seg->heading);
    return;
  }
  const double cx = seg->x0 - seg->turn * seg->radius * std::sin(seg->heading);
  const double cy = seg->y0 + seg->turn * seg->radius * std::cos(seg->heading);
  const double h = seg->heading + seg->turn * d / seg->radius;
  x = cx + seg->turn * seg->radius * std::sin(h);
  y = cy - seg->turn * seg->radius * std::cos(h);
}

GeoPoint GpsCourse::at(double s) const {
  double x = 0, y = 0;
  xy(s, x, y);
  // Local metres to degrees on the 6371 km sphere at the origin's latitude.
  const double r = GeoPoint::EARTH_RADIUS_M;
  const double lat = origin_.latitude + y / r * 180 / PI;
  // A degree of longitude shrinks with the cosine of the latitude: at 45° the same metres give
  // about 1.41 times as many degrees east as north.
  const double lon = origin_.longitude + x / (r * std::cos(origin_.latitude * PI / 180)) * 180 / PI;
  return GeoPoint(lat, lon);
}

// The phase of no duration keeps phases_ non-empty, which the queries rely on when they read its
// front.
GpsMotion::GpsMotion(double s0, double t0) : s_(s0), v_(0), t_(t0) { phases_.push_back({t0, t0, s0, 0, 0}); }

GpsMotion& GpsMotion::hold(double seconds) {
  phases_.push_back({t_, t_ + seconds, s_, 0, 0});
  t_ += seconds;
  v_ = 0;
  return *this;
}

GpsMotion& GpsMotion::accelerate(double a, double v) {
  // From standing to 20 m/s at 4 m/s² takes 5 s and covers 50 m. A negative a with a lower target
  // gives a positive duration too, which is braking.
  const double duration = (v - v_) / a;
  if (duration < 0) throw std::invalid_argument("GpsMotion: the speed is already above the target");
  phases_.push_back({t_, t_ + duration, s_, v_, a});
  s_ += v_ * duration + a * duration * duration / 2;
  t_ += duration;
  v_ = v;
  return *this;
}

GpsMotion& GpsMotion::cruise_to(double s, double t) {
  if (t <= t_ || s < s_) throw std::invalid_argument("GpsMotion: a cruise must go forward in time and distance");
  // The speed applies from the phase's first instant, whatever it was before, so speed may jump at
  // a joint while distance stays continuous.
  const double v = (s - s_) / (t - t_);
  phases_.push_back({t_, t, s_, v, 0});
  s_ = s;
  t_ = t;
  v_ = v;
  return *this;
}

double GpsMotion::distance(double t) const {
  if (t <= phases_.front().t0) return phases_.front().s0;
  for (const auto& p : phases_) {
    if (t <= p.t1) {
      const double d = t - p.t0;
      return p.s0 + p.v0 * d + p.a * d * d / 2;
    }
  }
  return s_;
}

double GpsMotion::speed(double t) const {
  if (t < phases_.front().t0) return 0;
  for (const auto& p : phases_) {
    // Strict, unlike distance(): at a joint the next phase's speed counts, and at the very end the
    // result is 0.
    if (t < p.t1) return p.v0 + p.a * (t - p.t0);
  }
  return 0;  // stands after the end
}

double GpsMotion::time_at(double s) const {
  for (const auto& p : phases_) {
    const double d = p.t1 - p.t0;
    const double s1 = p.s0 + p.v0 * d + p.a * d * d / 2;
    // A phase ending exactly at s is accepted, so a hold that follows there does not delay the
    // answer.
    if (s > s1 || d <= 0) continue;
    if (s <= p.s0) return p.t0;
    const double ds = s - p.s0;
    if (p.a == 0) return p.t0 + ds / p.v0;
    // Solves ds = v0·t + a·t²/2 for the first crossing: 50 m from standing at 4 m/s² gives √400 /
    // 4 = 5 s.
    return p.t0 + (-p.v0 + std::sqrt(p.v0 * p.v0 + 2 * p.a * ds)) / p.a;
  }
  throw std::invalid_argument("GpsMotion: the car never reaches that distance");
}

double GpsMotion::time_speed_reaches(double v, double after) const {
  for (const auto& p : phases_) {
    if (p.a <= 0 || p.t1 <= after) continue;
    const double t = p.t0 + (v - p.v0) / p.a;
    if (t >= std::max(p.t0, after) && t <= p.t1) return t;
  }
  throw std::invalid_argument("GpsMotion: the speed never reaches that value");
}

std::vector<GpsFix> sample_run(const GpsCourse& course, const GpsMotion& motion, double rate_hz, double t0, double t1,
                               double uptime0) {
  std::vector<GpsFix> out;
  const double period_ms = 1000.0 / rate_hz;
  for (long k = 0;; ++k) {
    // Time is taken back from the rounded stamp, so speed and position match the uptime recorded.
    // At 3 Hz from 1000 the second fix has uptime 1333 and t = 0.333, not 0.3333.
    const double uptime = std::round(uptime0 + t0 * 1000 + static_cast<double>(k) * period_ms);
    const double t = (uptime - uptime0) / 1000.0;
    if (t > t1) break;
    GpsFix fix;
    fix.uptime = uptime;
    fix.speed = motion.speed(t) * 3.6;
    fix.point = course.at(motion.distance(t));
    out.push_back(fix);
  }
  return out;
}

void cut_gap(std::vector<GpsFix>& fixes, double from_ms, double to_ms) {
  std::erase_if(fixes, [&](const GpsFix& f) { return f.uptime >= from_ms && f.uptime < to_ms; });
}

void lose_fix(std::vector<GpsFix>& fixes, double from_ms, double to_ms) {
  for (auto& f : fixes) {
    if (f.uptime >= from_ms && f.uptime < to_ms) {
      f.quality = 0;
      // Uptime and speed stay as sampled.
      f.point = GeoPoint();
    }
  }
}

namespace {
std::vector<GeoPoint> outline(const GpsCourse& course, double step) {
  std::vector<GeoPoint> out;
  // Leaves out the end itself, which on a closed course would repeat the first point.
  for (double s = 0; s < course.length(); s += step) out.push_back(course.at(s));
  return out;
}
}  // namespace

Circuit make_circuit() {
  Circuit c;
  const double r = 250 / PI;
  c.course.straight(250).arc(r, 180).straight(250).arc(r, 180).closed();
  return c;
}

TrackMap Circuit::track() const {
  TrackMap t;
  t.track_id = "generated-circuit";
  t.name = "Generated Circuit";
  t.created = "2020-01-02T03:04:05";
  t.start_finish_point = course.at(start_s);
  for (double s : sector_s) t.sector_points.push_back(course.at(s));
  t.map_points = outline(course, 10);
  return t;
}

Stage make_stage() {
  Stage st;
  // The quarter circle is 100 m long, so the last straight begins at 400 m and holds the second
  // sector and the finish.
  st.course.straight(300).arc(200 / PI, 90).straight(500);
  return st;
}

TrackMap Stage::track() const {
  TrackMap t;
  t.track_id = "generated-stage";
  t.name = "Generated Stage";
  t.created = "2020-01-02T03:04:06";
  t.start_finish_point = course.at(start_s);
  t.finish_point = course.at(finish_s);
  for (double s : sector_s) t.sector_points.push_back(course.at(s));
  t.map_points = outline(course, 10);
  return t;
}

}  // namespace velquist::test
