/*
 * Runs QML timers on the frame clock: ClockTimer holds one event that start() replaces,
 * ClockScheduler a list of one-shot events that each remove themselves on firing. Callbacks hold a
 * QPointer to their owner and do nothing once it is gone.
 */
#include "clock_timer.h"

#include <QPointer>

#include <algorithm>

namespace velquist {

void ClockTimer::set_interval(double seconds) {
  if (seconds == interval_) return;
  interval_ = seconds;
  emit interval_changed();
}

void ClockTimer::set_repeat(bool repeat) {
  if (repeat == repeat_) return;
  repeat_ = repeat;
  emit repeat_changed();
}

void ClockTimer::cancel_event() {
  if (event_) event_->cancel();
  event_.reset();
}

void ClockTimer::start() {
  cancel_event();
  // The generation guards against a callback that was already queued when the timer was restarted.
  const unsigned gen = ++generation_;
  QPointer<ClockTimer> self(this);
  auto cb = [self, gen](double) {
    if (!self || self->generation_ != gen) return;
    // Dropped before triggered(), so a handler sees running() false and may call start() without
    // its new event being reset here.
    if (!self->repeat_) self->event_.reset();
    emit self->triggered();
    // A triggered() handler may have destroyed the timer.
    if (self) emit self->running_changed();
  };
  event_ = repeat_ ? frame_clock().schedule_interval(cb, interval_) : frame_clock().schedule_once(cb, interval_);
  emit running_changed();
}

void ClockTimer::stop() {
  // Makes a callback that is already queued return without firing.
  ++generation_;
  const bool was = running();
  cancel_event();
  if (was) emit running_changed();
}

void ClockScheduler::schedule(double seconds) {
  QPointer<ClockScheduler> self(this);
  // The callback must find its own event in events_, but that pointer exists only once
  // schedule_once() returns, so the shared holder is filled afterwards.
  auto holder = std::make_shared<ClockEvent*>(nullptr);
  auto ev = frame_clock().schedule_once(
      [self, holder](double) {
        if (!self) return;
        auto& evs = self->events_;
        ClockEvent* mine = *holder;
        evs.erase(std::remove_if(evs.begin(), evs.end(), [mine](auto& e) { return e.get() == mine; }), evs.end());
        emit self->pending_changed();
        emit self->fired();
      },
      seconds);
  *holder = ev.get();
  events_.push_back(ev);
  emit pending_changed();
}

void ClockScheduler::cancel_all() {
  if (events_.empty()) return;
  for (auto& e : events_) e->cancel();
  events_.clear();
  emit pending_changed();
}

int ClockScheduler::pending() const {
  return static_cast<int>(std::count_if(events_.begin(), events_.end(), [](auto& e) { return e->is_active(); }));
}

}  // namespace velquist
