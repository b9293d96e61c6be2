/*
 * Animates through a chain of one-shot clock events: each step computes the value from the time
 * elapsed since start, so late frames skip ahead without lengthening the animation.
 */
#include "util/clock_animation.h"

#include <algorithm>

namespace velquist {

void ClockAnimation::start(double from, double to, double duration, Setter set, std::function<void()> done,
                           Easing easing) {
  stop();
  from_ = from;
  to_ = to;
  duration_ = duration;
  set_ = std::move(set);
  done_ = std::move(done);
  easing_ = std::move(easing);
  started_ = frame_clock().now();
  schedule_next();
}

void ClockAnimation::schedule_next() {
  // One step a frame, and the last one exactly at the end.
  auto& clock = frame_clock();
  const double remaining = duration_ - (clock.now() - started_);
  const double delay = std::clamp(remaining, 0.0, 1.0 / kFrameRate);
  event_ = clock.schedule_once([this](double) { step(); }, delay);
}

void ClockAnimation::stop() {
  if (event_) event_->cancel();
  event_.reset();
}

void ClockAnimation::step() {
  const double elapsed = frame_clock().now() - started_;
  const double progress = duration_ <= 0 ? 1.0 : std::clamp(elapsed / duration_, 0.0, 1.0);
  if (progress >= 1.0 - 1e-9) {
    stop();
    // Copied because either callback may call start, which overwrites both members.
    auto set = set_;
    auto done = done_;
    if (set) set(to_);
    if (done) done();
    return;
  }
  const double eased = easing_ ? easing_(progress) : progress;
  // Booked before the setter runs, so a stop() made inside the setter cancels it.
  schedule_next();
  if (set_) set_(from_ + (to_ - from_) * eased);
}

}  // namespace velquist
