/*
 * Maps numbers to colours in three ways: a blend along fixed stops, a blend between two colours,
 * and a choice by thresholds. In both blends the 0-255 variants derive from the float result, so
 * the forms agree.
 */
#include "util/colorgradient.h"

#include <algorithm>
#include <cmath>

namespace velquist {

namespace {
// Truncates, so 0.5 gives 127 and only a full 1.0 reaches 255.
int byte_of(double component) { return static_cast<int>(component * 255.0); }
Rgb8 rgb_of(const Rgba8& c) { return {c[0], c[1], c[2]}; }
}  // namespace

Rgba8 to_rgba8(const Rgba& color) {
  return {byte_of(color[0]), byte_of(color[1]), byte_of(color[2]), byte_of(color[3])};
}

// ---- heat

Rgba HeatColorGradient::get_color_value(double value) const {
  Rgba out;
  // NaN fails every comparison: without the test it would pick an index from floor(NaN).
  if (std::isnan(value) || value <= 0.0) {
    out = STOPS[0];
  } else if (value >= 1.0) {
    out = STOPS[3];
  } else {
    // The three intervals between stops become units: 0.5 gives s = 1.5, i = 1 and f = 0.5,
    // halfway from green to yellow, (0.5, 1, 0).
    const double s = value * 3.0;
    const int i = std::clamp(static_cast<int>(std::floor(s)), 0, 2);
    const double f = s - i;
    const Rgba& lo = STOPS[static_cast<std::size_t>(i)];
    const Rgba& hi = STOPS[static_cast<std::size_t>(i) + 1];
    for (int k = 0; k < 3; ++k) out[k] = (hi[k] - lo[k]) * f + lo[k];
  }
  // Replaces a stop's own alpha, and fills the one the blend leaves unset.
  out[3] = alpha;
  return out;
}

Rgba8 HeatColorGradient::get_color_value_rgba(double value) const { return to_rgba8(get_color_value(value)); }
Rgb8 HeatColorGradient::get_color_value_rgb(double value) const { return rgb_of(get_color_value_rgba(value)); }

// ---- two colours

SimpleColorGradient::SimpleColorGradient(Rgb max, std::optional<Rgb> min, double a) : alpha(a) {
  set_colors(max, min);
}

void SimpleColorGradient::set_colors(Rgb max, std::optional<Rgb> min, std::optional<double> a) {
  max_color = max;
  if (min) {
    min_color = *min;
  } else {
    // A maximum of (1, 0.2, 0) gives a minimum of (0, 0.8, 1).
    for (int k = 0; k < 3; ++k) min_color[k] = 1.0 - max[k];
  }
  if (a) alpha = *a;
}

Rgba SimpleColorGradient::get_color_value(double value) const {
  // Tested apart because clamp would pass NaN through.
  const double v = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
  Rgba out;
  for (int k = 0; k < 3; ++k) out[k] = min_color[k] + (max_color[k] - min_color[k]) * v;
  out[3] = alpha;
  return out;
}

Rgba8 SimpleColorGradient::get_color_value_rgba(double value) const { return to_rgba8(get_color_value(value)); }
Rgb8 SimpleColorGradient::get_color_value_rgb(double value) const { return rgb_of(get_color_value_rgba(value)); }

// ---- three steps

ThreeStepColorGradient::ThreeStepColorGradient(double step_mid, double step_high, Rgba low, Rgba mid, Rgba high)
    : step_mid_threshold(step_mid), step_high_threshold(step_high), low_color(low), mid_color(mid), high_color(high) {}

const Rgba& ThreeStepColorGradient::get_color_value(double value) const {
  // The order matters: the second test relies on the first having taken the lower values, so the
  // mid threshold should not exceed the high one.
  if (value < step_mid_threshold) return low_color;
  if (value < step_high_threshold) return mid_color;
  return high_color;
}

const Rgba& ThreeStepColorGradient::get_color_for_alert_level(int alert_level) const {
  // Zero and negative levels count as low too.
  if (alert_level <= 1) return low_color;
  if (alert_level <= 2) return mid_color;
  return high_color;
}

}  // namespace velquist
