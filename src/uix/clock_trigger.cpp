/*
 * Creates the frame-clock trigger on the first arm() and again after set_delay() has dropped it,
 * so it carries the current delay.
 */
#include "uix/clock_trigger.h"

#include <QPointer>

namespace velquist {

void ClockTrigger::arm() {
  if (!trigger_) {
    QPointer<ClockTrigger> self(this);
    trigger_ = frame_clock().create_trigger(
        [self](double) {
          if (self) emit self->fired();
        },
        delay_);
  }
  trigger_->arm();
}

}  // namespace velquist
