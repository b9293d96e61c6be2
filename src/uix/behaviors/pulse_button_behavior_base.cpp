/*
 * Runs a two-step scale pulse on each press signal, down to PULSE_SCALE and back to 1, and applies
 * the touch switch before begin_press().
 */
#include "uix/behaviors/pulse_button_behavior_base.h"

namespace velquist {

PulseButtonBehaviorBase::PulseButtonBehaviorBase(QObject* parent) : BetterButtonBehavior(parent) {
  // The two pulse steps take 2 * 0.075 = 0.15 s, so they fit inside this 0.2 s minimum.
  set_min_state_time(PULSE_MIN_STATE_TIME);
  connect(this, &BetterButtonBehavior::press, this, [this] {
    pulse_.start(
        scale_, PULSE_SCALE, PULSE_STEP_DURATION, [this](double v) { set_scale(v); },
        [this] { pulse_.start(scale_, 1.0, PULSE_STEP_DURATION, [this](double v) { set_scale(v); }); });
  });
}

bool PulseButtonBehaviorBase::touch_down(bool inside) {
  switch (touch_decision(touch_behavior_, inside)) {
    case TouchDecision::Grab:
      return true;
    case TouchDecision::Ignore:
      return false;
    case TouchDecision::Process:
      break;
  }
  return begin_press(inside);
}

void PulseButtonBehaviorBase::set_scale(double s) {
  if (s == scale_) return;
  scale_ = s;
  emit scaleChanged();
}

}  // namespace velquist
