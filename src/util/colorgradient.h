#pragma once
// Numbers to colours: the four-stop heat scale of the tyre, brake and thermal gauges, heat charts,
// scatter plots and the track map's heat overlay; a two-colour blend; and the green, yellow, red traffic
// light of the engine overview gauges. Colours are RGBA floats 0..1 unless an operation says 0-255.
#include "util/color.h"

#include <array>
#include <optional>
#include <vector>

namespace velquist {

using Rgba8 = std::array<int, 4>;
using Rgb8 = std::array<int, 3>;

// Each of red, green and blue times 255 truncated toward zero, then alpha the same way.
Rgba8 to_rgba8(const Rgba& color);

class HeatColorGradient {
 public:
  // Blue, green, yellow, red at 0, 1/3, 2/3 and 1.
  static constexpr std::array<Rgba, 4> STOPS{{{0, 0, 1, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}, {1, 0, 0, 1}}};

  // The alpha of every colour returned; callers may change it.
  double alpha = 1.0;

  // At or below 0 the first stop, at or above 1 the last; between, a blend of the two stops around the
  // value. A value that is not a number gives the first stop.
  Rgba get_color_value(double value) const;
  Rgba8 get_color_value_rgba(double value) const;
  Rgb8 get_color_value_rgb(double value) const;
};

class SimpleColorGradient {
 public:
  using Rgb = std::array<double, 3>;

  // min_color empty (or not given): the inverse of max_color.
  explicit SimpleColorGradient(Rgb max_color = {1.0, 1.0, 1.0}, std::optional<Rgb> min_color = std::nullopt,
                               double alpha = 1.0);

  // alpha changes only when given.
  void set_colors(Rgb max_color, std::optional<Rgb> min_color = std::nullopt,
                  std::optional<double> alpha = std::nullopt);

  Rgb max_color;
  Rgb min_color;
  double alpha;

  // The value clamped to 0..1 (a value that is not a number counts as 0), then min + (max - min) * value.
  Rgba get_color_value(double value) const;
  Rgba8 get_color_value_rgba(double value) const;
  Rgb8 get_color_value_rgb(double value) const;
};

class ThreeStepColorGradient {
 public:
  explicit ThreeStepColorGradient(double step_mid = 0.333, double step_high = 0.666,
                                  Rgba low_color = {0.0, 0.9, 0.0, 1.0}, Rgba mid_color = {0.9, 0.9, 0.0, 1.0},
                                  Rgba high_color = {0.9, 0.0, 0.0, 1.0});

  double step_mid_threshold;
  double step_high_threshold;
  Rgba low_color;
  Rgba mid_color;
  Rgba high_color;

  // Thresholds are exclusive at the top: step_mid_threshold itself is mid. The stored colour itself.
  const Rgba& get_color_value(double value) const;
  // Alert levels up to 1 low, 2 mid, above high.
  const Rgba& get_color_for_alert_level(int alert_level) const;
};

}  // namespace velquist
