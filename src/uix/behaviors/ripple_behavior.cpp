/*
 * Drives a ripple with two animations that both write radius and alpha through set():
 * ripple_show() starts the growth, and ripple_fade() takes over from the values reached so far.
 */
#include "uix/behaviors/ripple_behavior.h"

#include <algorithm>

namespace velquist {

namespace {
double in_cubic(double t) {
  return t * t * t;
}
double out_quad(double t) {
  return -t * (t - 2.0);
}
}  // namespace

void RippleBehavior::set(double rad, double alpha) {
  rad_ = rad;
  alpha_ = alpha;
  emit rippleChanged();
}

void RippleBehavior::ripple_show(double x, double y, double width, double height) {
  grow_.stop();
  fade_.stop();
  x_ = x;
  y_ = y;
  active_ = true;
  growing_ = true;
  // A 100 by 40 widget with scale 2 gives max(100, 40) * 2 = 200.
  final_rad_ = std::max(width, height) * ripple_scale_;
  set(rad_default_, fade_from_);
  const double r0 = rad_default_, a0 = fade_from_, r1 = final_rad_, a1 = fade_to_;
  grow_.start(
      0.0, 1.0, duration_in_, [=, this](double p) { set(r0 + (r1 - r0) * p, a0 + (a1 - a0) * p); },
      [this] {
        growing_ = false;
        if (fade_when_grown_) ripple_fade();
      },
      in_cubic);
}

void RippleBehavior::ripple_fade() {
  if (!active_ || fade_.running()) return;
  grow_.stop();
  growing_ = false;
  // An early fade keeps growing from the current radius to final_rad_ while alpha falls to 0.
  const double r0 = rad_, a0 = alpha_, r1 = final_rad_;
  fade_.start(
      0.0, 1.0, duration_out_, [=, this](double p) { set(r0 + (r1 - r0) * p, a0 * (1.0 - p)); },
      [this] {
        // Cleared before set(), whose rippleChanged also announces active.
        active_ = false;
        set(0, 0);
      },
      out_quad);
}

}  // namespace velquist
