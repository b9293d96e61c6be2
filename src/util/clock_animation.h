#pragma once
// A value animated on the frame clock from its current value to a target over a duration, so fades and
// pulses follow the clock that tests drive by hand. Linear unless an easing is given.
#include <functional>

#include "util/frame_clock.h"

namespace velquist {

class ClockAnimation {
 public:
  using Setter = std::function<void(double)>;
  using Easing = std::function<double(double)>;  // progress 0..1 -> 0..1

  // Frames per second of the animation steps.
  static constexpr double kFrameRate = 60.0;

  ClockAnimation() = default;
  ~ClockAnimation() { stop(); }
  ClockAnimation(const ClockAnimation&) = delete;
  ClockAnimation& operator=(const ClockAnimation&) = delete;

  // Starts (or restarts) from `from` to `to` over `duration` seconds; `set` receives each value and the
  // exact target at the end, after which `done` runs. A running animation is stopped first, without done.
  void start(double from, double to, double duration, Setter set, std::function<void()> done = {}, Easing easing = {});
  void stop();
  bool running() const { return event_ && event_->is_active(); }

 private:
  void step();
  void schedule_next();

  ClockEventPtr event_;
  double from_ = 0, to_ = 0, duration_ = 0, started_ = 0;
  Setter set_;
  std::function<void()> done_;
  Easing easing_;
};

}  // namespace velquist
