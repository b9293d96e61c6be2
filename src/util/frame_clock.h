#pragma once
// The frame clock: one-shot and repeating callbacks on the GUI thread, and re-armable triggers.
// The Qt clock runs on the application's event loop; the manual clock lets tests advance time.
#include "util/sync.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace velquist {

// A scheduled callback; cancel() is safe from any thread and idempotent.
class ClockEvent {
 public:
  virtual ~ClockEvent() = default;
  virtual void cancel() = 0;
  virtual bool is_active() const = 0;
};
using ClockEventPtr = std::shared_ptr<ClockEvent>;
using ClockCallback = std::function<void(double dt)>;

class Trigger;

class FrameClock {
 public:
  virtual ~FrameClock() = default;
  // Monotonic seconds.
  virtual double now() const = 0;
  // Runs cb once after delay seconds (0: on the next frame). Callable from any thread.
  virtual ClockEventPtr schedule_once(ClockCallback cb, double delay) = 0;
  // Runs cb every period seconds until cancelled.
  virtual ClockEventPtr schedule_interval(ClockCallback cb, double period) = 0;
  ClockEventPtr next_frame(ClockCallback cb) { return schedule_once(std::move(cb), 0); }
  // Blocks a worker thread (never the GUI thread) until `poll` returns true or `seconds` of this
  // clock's time have passed; returns whether `poll` did. `poll` is called again and again with the
  // real time (in seconds) it may block for. Real time by default.
  virtual bool wait_for(const std::function<bool(double block)>& poll, double seconds);
  // wait_for on an event: returns whether `wake` was set before the time ran out.
  bool pause(ThreadEvent& wake, double seconds) {
    return wait_for([&wake](double block) { return wake.wait(block); }, seconds);
  }
  // A trigger that fires cb once, delay seconds after its first arming.
  std::shared_ptr<Trigger> create_trigger(ClockCallback cb, double delay);
};

// Fires once after its delay; arming it again while it is armed keeps the first deadline.
class Trigger : public std::enable_shared_from_this<Trigger> {
 public:
  Trigger(FrameClock& clock, ClockCallback cb, double delay) : clock_(clock), cb_(std::move(cb)), delay_(delay) {}
  void arm();
  void cancel();
  bool is_armed() const;
  double delay() const { return delay_; }

 private:
  FrameClock& clock_;
  ClockCallback cb_;
  double delay_;
  mutable std::mutex mutex_;
  ClockEventPtr event_;
};

// wait_for in real time, for components whose clock is optional.
bool wait_real_time(const std::function<bool(double block)>& poll, double seconds);

// The clock the application and its components use; tests may replace it (not owned).
FrameClock& frame_clock();
void set_frame_clock(FrameClock* clock);

// Frame clock on the Qt event loop of the application object.
class QtFrameClock : public FrameClock {
 public:
  double now() const override;
  ClockEventPtr schedule_once(ClockCallback cb, double delay) override;
  ClockEventPtr schedule_interval(ClockCallback cb, double period) override;
};

// Frame clock for tests: time moves only through advance().
class ManualFrameClock : public FrameClock {
 public:
  double now() const override;
  ClockEventPtr schedule_once(ClockCallback cb, double delay) override;
  ClockEventPtr schedule_interval(ClockCallback cb, double period) override;
  // Moves time forward, running every callback that falls due, in deadline order.
  void advance(double seconds);
  // Runs the callbacks due now (the next frame).
  void tick() { advance(0); }
  std::size_t pending() const;
  // Seconds until the earliest pending callback (none when nothing is pending).
  std::optional<double> time_to_next() const;
  // A pending wait, counted by pending(), whose time runs out when advance() reaches its end.
  bool wait_for(const std::function<bool(double block)>& poll, double seconds) override;

 private:
  struct Entry;
  mutable std::mutex mutex_;
  double now_ = 0;
  std::vector<std::shared_ptr<Entry>> entries_;
  unsigned long long seq_ = 0;
};

}  // namespace velquist
