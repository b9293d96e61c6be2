#pragma once
// The geometry of round dials: tick counts and angles, label marker values and texts, needle angles
// and the nested sweep rings. Angles are degrees clockwise from 12 o'clock; points are in item
// coordinates (y down). Shared by the analog gauge and the linear gauge (tick count, label texts).
#include "util/color.h"

#include <QPointF>
#include <QString>

#include <functional>
#include <vector>

namespace velquist::analog {

inline constexpr int MAX_MAJOR_TICKS_COUNT = 20;
inline constexpr int MAX_LAPS_COUNT = 4;

// The sweep look: arc background colour, active colour (single lap), glow, total ring thickness and
// outer inset (fractions of the dial diameter).
struct SweepLineProperties {
  Rgba background{0, 0, 0, 0.5};
  Rgba active{1, 0, 0, 1};
  bool glow = false;
  double thickness = 0.03;
  double inset = 0.0;
  bool operator==(const SweepLineProperties&) const = default;
};

// The whole part of |start - end|.
int angle_range(double angle_start, double angle_end);
// n = whole part of range / max(0.1, interval); n + 1 when n >= 2, else 2; at most 20.
int major_ticks_count(double min, double max, double interval);

// The scale a look's value interval is drawn with on [min, max]: ticks and labels run from min to top by
// interval. The look's interval is kept when its ticks reach the range's end within the tick cap and
// `labels_apart` accepts its labels; top is then max (the last label may stop short of it, as before).
// Otherwise the interval is widened to its first "nice" multiple (2, 5, 10, 20, 50, ... times) that does
// both, and top becomes the first label at or above max: a preset's interval meant for a range of 100
// still gives a readable scale over 0..9000, and the needle never stops short of the range's end.
// `labels_apart` judges a candidate scale's labels; none accepts every scale.
struct Scale {
  double interval = 10;
  double top = 100;
};
Scale scale_for(double min, double max, double interval, const std::function<bool(const Scale&)>& labels_apart = {});
std::vector<double> major_tick_angles(double angle_start, int angle_range, int count);
// minor_count angles between each pair of neighbouring major angles.
std::vector<double> minor_tick_angles(const std::vector<double>& majors, int angle_range, int minor_count);
// min + j * interval for j = 0 ... whole part of range / max(0.1, interval).
std::vector<double> label_values(double min, double max, double interval);
// The value (divided by the multiplier when that is above 1) without decimals when it has no
// fractional part, else with precision decimals.
QString label_text(double value, double multiplier, int precision);
// The value at the end of the scale: the last major tick's label value when ticks or labels show
// (falling back to max when there is none), else max.
double scale_top(double min, double max, const std::vector<double>& label_values, int major_count, bool ticks_or_labels);
// The value clamped to [min, top] mapped onto the scale; angle_start when top <= min.
double needle_angle(double value, double min, double top, double angle_start, int angle_range);
// The point at an angle, inset from the rim of a dial of diameter g centred on (cx, cy).
QPointF point_at(double cx, double cy, double g, double angle, double inset);

// The sweep ring of the lap at position i of n laps on a dial of diameter g.
struct Ring {
  double half_width;  // max(1, L / 2), L = thickness / n * g
  double inset;       // outer inset of the ring's path
  double diameter;    // max(5, g - inset - 2 * half_width)
};
Ring sweep_ring(int i, int n, double g, const SweepLineProperties& p, double dp5);

// The glow band's alpha profile across the band (one shared texture for every sweep).
const std::vector<int>& glow_profile();

}  // namespace velquist::analog
