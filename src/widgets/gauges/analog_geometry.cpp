/*
 * Turns a dial's range, interval and angles into the numbers needed to draw it: tick angles, label
 * values and texts, needle angle, rim points and sweep rings. A caller settles the interval and
 * top with scale_for, feeds that interval to major_ticks_count and label_values, and spreads the
 * ticks over the whole part of the angle span. scale_top then pairs the last tick with its label
 * to give the value needle_angle maps to the end of the sweep. The functions keep no state between
 * calls, so their results depend on their arguments alone.
 */
#include "widgets/gauges/analog_geometry.h"

#include <algorithm>
#include <cmath>

namespace velquist::analog {

namespace {
constexpr double kPi = 3.14159265358979323846;

// The whole number of steps in range / step, forgiving the rounding of a quotient meant to be whole
// (0.3 / 0.1 is 2.9999999999999996).
double whole_steps(double steps) { return std::trunc(steps + 1e-9 * std::max(1.0, std::fabs(steps))); }
}  // namespace

// The sign is dropped, so -135 to 135 and 135 to -135 both give 270.
int angle_range(double angle_start, double angle_end) { return int(std::trunc(std::fabs(angle_start - angle_end))); }

int major_ticks_count(double min, double max, double interval) {
  const double steps = (max - min) / std::max(0.1, interval);
  // A negative or absurd range still gives the two end ticks.
  const double n = std::isfinite(steps) ? whole_steps(steps) : 0;
  // Capped before the conversion to int, since a huge quotient would not fit. 0..100 by 10 gives
  // 10 steps and 11 ticks; 50 steps end at 20 ticks.
  const int count = n >= 2 ? int(std::min<double>(n, MAX_MAJOR_TICKS_COUNT)) + 1 : 2;
  return std::min(count, MAX_MAJOR_TICKS_COUNT);
}

std::vector<double> major_tick_angles(double angle_start, int angle_range, int count) {
  std::vector<double> out;
  if (count < 1) return out;
  out.reserve(std::size_t(count));
  // A lone tick sits at the start, which also avoids dividing by count - 1 = 0.
  for (int i = 0; i < count; ++i) out.push_back(count > 1 ? angle_start + i * double(angle_range) / (count - 1) : angle_start);
  return out;
}

std::vector<double> minor_tick_angles(const std::vector<double>& majors, int angle_range, int minor_count) {
  std::vector<double> out;
  if (majors.size() < 2 || minor_count < 1) return out;
  // With 4 majors over 270 degrees and 2 minors per gap, 270 / 3 / 3 puts a minor tick every 30
  // degrees.
  const double step = double(angle_range) / double(majors.size() - 1) / (minor_count + 1);
  for (std::size_t m = 0; m + 1 < majors.size(); ++m)
    for (int k = 1; k <= minor_count; ++k) out.push_back(majors[m] + k * step);
  return out;
}

std::vector<double> label_values(double min, double max, double interval) {
  std::vector<double> out;
  const double step = std::max(0.1, interval);
  const double steps = (max - min) / step;
  if (!std::isfinite(steps) || steps < 0) return {min};
  // Never more than the ticks can carry; the pairing stops at the shorter list anyway.
  const long long n = static_cast<long long>(std::min(whole_steps(steps), 10000.0));
  out.reserve(std::size_t(n + 1));
  for (long long j = 0; j <= n; ++j) out.push_back(min + double(j) * interval);
  return out;
}

Scale scale_for(double min, double max, double interval, const std::function<bool(const Scale&)>& labels_apart) {
  const Scale as_given{interval, max};
  const double range = max - min;
  const double step = std::max(0.1, interval);
  if (!std::isfinite(range) || !std::isfinite(step) || range <= 0) return as_given;
  auto accepted = [&](const Scale& s) { return !labels_apart || labels_apart(s); };
  // Strictly below the cap because n steps need n + 1 ticks, so at most 19 steps fit.
  if (whole_steps(range / step) < MAX_MAJOR_TICKS_COUNT && accepted(as_given)) return as_given;
  // 2, 5, 10, 20, 50, ... times the interval; a single step over the whole range ends the search.
  static constexpr double kNice[] = {1, 2, 5};
  Scale widened = as_given;
  for (double decade = 1; decade < 1e18; decade *= 10) {
    for (double nice : kNice) {
      const double factor = nice * decade;
      if (factor == 1) continue;
      const double wide = step * factor;
      // Rounded up so the top reaches max; the small subtraction keeps rounding noise from adding
      // a step. 0..9000 by 10 first fits at factor 50: 18 steps of 500. 0..9100 needs 19 steps and
      // tops out at 9500.
      const double steps = std::ceil(range / wide - 1e-9);
      widened = Scale{wide, min + steps * wide};
      if (steps < MAX_MAJOR_TICKS_COUNT && (steps <= 1 || accepted(widened))) return widened;
    }
  }
  return widened;
}

QString label_text(double value, double multiplier, int precision) {
  const double v = multiplier > 1 ? value / multiplier : value;
  double whole = 0;
  // 4500 with multiplier 1000 and precision 1 becomes "4.5", while 5000 becomes "5".
  if (std::modf(v, &whole) == 0.0) return QString::number(whole, 'f', 0);
  return QString::number(v, 'f', std::max(0, precision));
}

double scale_top(double min, double max, const std::vector<double>& values, int major_count, bool ticks_or_labels) {
  (void)min;
  if (!ticks_or_labels) return max;
  if (major_count >= 1 && std::size_t(major_count - 1) < values.size()) return values[std::size_t(major_count - 1)];
  return max;
}

double needle_angle(double value, double min, double top, double angle_start, int angle_range) {
  // Also guarantees min < top for the clamp and a non-zero divisor below.
  if (top - min <= 0 || !std::isfinite(value)) return angle_start;
  const double v = std::clamp(value, min, top);
  // 50 on 0..200, starting at -135 with a range of 270, lands at -67.5.
  return angle_start + (v - min) / (top - min) * angle_range;
}

QPointF point_at(double cx, double cy, double g, double angle, double inset) {
  const double r = g / 2 - inset;
  const double a = angle * kPi / 180.0;
  return {cx + r * std::sin(a), cy - r * std::cos(a)};
}

Ring sweep_ring(int i, int n, double g, const SweepLineProperties& p, double dp5) {
  // For thickness 0.03, two laps and g = 400, l is 6 and the half width 3; the second ring starts
  // 12 + dp5 further in, plus 20 with glow.
  const double l = p.thickness / std::max(1, n) * g;
  const double w = std::max(1.0, l / 2);
  double inset = p.inset * g + 2 * i * l + i * dp5;
  if (p.glow) inset += 0.05 * g * i;
  return {w, inset, std::max(5.0, g - inset - 2 * w)};
}

const std::vector<int>& glow_profile() {
  static const std::vector<int> profile{13, 0, 26, 64, 115, 255, 115, 64, 26, 13, 0};
  return profile;
}

}  // namespace velquist::analog
