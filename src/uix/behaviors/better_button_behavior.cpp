/*
 * Runs a button's press and release as a small state machine, and decides separately who gets a
 * touch. A press inside records its time and shows the down state; the touch's end either drops
 * the press, releases at once or schedules the release on the frame clock. The touching flag ends
 * with the touch, while the down state can outlast it until the delayed release runs.
 */
#include "uix/behaviors/better_button_behavior.h"

#include <QPointer>

namespace velquist {

TouchDecision touch_decision(const QString& touch_behavior, bool inside) {
  // A touch outside is processed normally whatever the setting, so "grab" swallows only touches on
  // the widget.
  if (!inside || touch_behavior == QLatin1String("process")) return TouchDecision::Process;
  if (touch_behavior == QLatin1String("grab")) return TouchDecision::Grab;
  return TouchDecision::Ignore;
}

BetterButtonBehavior::~BetterButtonBehavior() {
  if (pending_) pending_->cancel();
}

void BetterButtonBehavior::set_min_state_time(double v) {
  if (v == min_state_time_) return;
  min_state_time_ = v;
  emit min_state_timeChanged();
}

void BetterButtonBehavior::set_always_release(bool v) {
  if (v == always_release_) return;
  always_release_ = v;
  emit always_releaseChanged();
}

void BetterButtonBehavior::set_down(bool d) {
  if (d == down_) return;
  down_ = d;
  emit stateChanged();
}

bool BetterButtonBehavior::touch_down(bool inside) {
  return begin_press(inside);
}

bool BetterButtonBehavior::begin_press(bool inside) {
  if (touching_ || !inside) return false;
  touching_ = true;
  press_time_ = frame_clock().now();
  set_down(true);
  emit press();
  return true;
}

bool BetterButtonBehavior::touch_up(bool inside) {
  if (!touching_) return false;
  touching_ = false;
  // The press is dropped: the button returns to normal at once, without release(), and the touch
  // counts as unhandled.
  if (!inside && !always_release_) {
    set_down(false);
    return false;
  }
  const double held = frame_clock().now() - press_time_;
  // Only the remainder is waited for: with a minimum of 0.035 s, a touch held 0.020 s releases
  // 0.015 s later.
  if (held < min_state_time_) {
    if (pending_) pending_->cancel();
    QPointer<BetterButtonBehavior> self(this);
    pending_ = frame_clock().schedule_once(
        [self](double) {
          if (self) self->do_release();
        },
        min_state_time_ - held);
    emit release_pendingChanged();
  } else {
    do_release();
  }
  return true;
}

void BetterButtonBehavior::do_release() {
  // Remembered before the reset, so that an immediate release does not signal a pending change.
  // The event is cleared first, so handlers of the signals below already read release_pending as
  // false.
  const bool was_pending = pending_ != nullptr;
  pending_.reset();
  set_down(false);
  emit release();
  if (was_pending) emit release_pendingChanged();
}

void BetterButtonBehavior::cancel_event() {
  if (!pending_) return;
  pending_->cancel();
  pending_.reset();
  // The press ends without a release; the button must not stay drawn as pressed.
  set_down(false);
  emit release_pendingChanged();
}

}  // namespace velquist
