#include "uix/graph/graph_ticks.h"

#include <cmath>

namespace velquist::graph {

namespace {
// A step that divides the range exactly must still reach the upper bound despite rounding.
constexpr double kCountSlack = 1e-9;
// Guards against a tick run that would never end (a step that vanishes against the range).
constexpr long kMaxTicks = 100000;
}  // namespace

Ticks linear_ticks(double major, double minor, double lower, double upper) {
  Ticks t;
  if (!(major > 0) || !(upper > lower) || !std::isfinite(lower) || !std::isfinite(upper)) return t;
  const long n_minor = minor > 0 ? static_cast<long>(minor) : 0;
  const double step = n_minor > 0 ? major / n_minor : major;
  const double count = std::floor((upper - lower) / step + kCountSlack);
  if (!(count < kMaxTicks)) return t;
  for (long m = 0; m <= static_cast<long>(count); ++m) {
    const double pos = lower + m * step;
    if (n_minor > 0 && m % n_minor != 0) {
      t.minor.push_back(pos);
    } else {
      t.major.push_back(pos);
    }
  }
  return t;
}

Ticks log_ticks(double major, double minor, double lower, double upper) {
  Ticks t;
  if (!(major > 0) || !(lower > 0) || !(upper > lower) || !std::isfinite(upper)) return t;
  const long n_minor = minor > 0 ? static_cast<long>(minor) : 0;
  const double step = n_minor > 0 ? major / n_minor : major;
  const double lo = std::log10(lower);
  const double hi = std::log10(upper);
  const double floor_lo = std::floor(lo);
  // Positions count in decade units: integer part d and fraction f stand for f * 10^(d+1).
  const double first = floor_lo + std::ceil(std::pow(10.0, lo - floor_lo - 1) / step) * step;
  long counter = n_minor > 0 ? static_cast<long>(std::floor((first - floor_lo) / step)) % n_minor : 0;
  for (long m = 0; m < kMaxTicks; ++m, ++counter) {
    double pos = first + m * step;
    // A position that should be a whole decade must not fall just below it through rounding.
    if (std::abs(pos - std::round(pos)) < 1e-9) pos = std::round(pos);
    const double d = std::floor(pos);
    const double f = pos - d;
    const bool decade = f < 0.001 * step;
    const double tick = decade ? d : std::log10(f * std::pow(10.0, d + 1));
    if (tick > hi) break;
    if (decade || f >= 0.1 - 0.00001 * step) {
      if (n_minor > 0 && counter % n_minor == 0) {
        t.major.push_back(tick);
      } else {
        t.minor.push_back(tick);
      }
    }
  }
  return t;
}

}  // namespace velquist::graph
