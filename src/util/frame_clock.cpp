/*
 * Runs callbacks once or repeatedly, either on Qt timers or on a clock moved by hand, and builds
 * re-armable triggers on top of both. Scheduling returns an event whose flags are checked when its
 * time comes, so cancelling only sets a flag. Both clocks pass the callback the seconds since it
 * was scheduled or last ran, and call it through run_guarded with no clock lock held, so it may
 * schedule or cancel events itself.
 */
#include "util/frame_clock.h"

#include "util/gui_thread.h"
#include "util/log.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <atomic>

namespace velquist {

std::shared_ptr<Trigger> FrameClock::create_trigger(ClockCallback cb, double delay) {
  return std::make_shared<Trigger>(*this, std::move(cb), delay);
}

// The scheduled callback holds only a weak pointer, so a pending event does not keep the trigger
// alive, and nothing runs once the trigger is gone. The trigger must be owned by a shared_ptr, as
// create_trigger makes it; otherwise the weak pointer is empty from the start.
void Trigger::arm() {
  std::lock_guard lock(mutex_);
  if (event_ && event_->is_active()) return;
  std::weak_ptr<Trigger> weak = weak_from_this();
  auto cb = cb_;
  event_ = clock_.schedule_once(
      [weak, cb](double dt) {
        if (auto self = weak.lock()) {
          {
            // The event is dropped and the mutex released before cb runs, so that cb can arm the
            // same trigger again.
            std::lock_guard lock(self->mutex_);
            self->event_.reset();
          }
          cb(dt);
        }
      },
      delay_);
}

void Trigger::cancel() {
  std::lock_guard lock(mutex_);
  if (event_) event_->cancel();
  event_.reset();
}

bool Trigger::is_armed() const {
  std::lock_guard lock(mutex_);
  return event_ && event_->is_active();
}

namespace {

FrameClock* g_clock = nullptr;

QtFrameClock& default_clock() {
  static QtFrameClock clock;
  return clock;
}

// The timer starts at the first call, so the seconds count from then and mean something only as
// differences.
double monotonic_now() {
  static QElapsedTimer timer = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

class SimpleEvent : public ClockEvent {
 public:
  void cancel() override { cancelled_ = true; }
  bool is_active() const override { return !cancelled_ && !done_; }
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> done_{false};
};

// An exception must not escape into the Qt event loop, nor break off advance() with due callbacks
// still waiting.
void run_guarded(const ClockCallback& cb, double dt) {
  try {
    cb(dt);
  } catch (...) {
    handle_gui_exception("FrameClock: callback failed: ");
  }
}

}  // namespace

// poll has to do the blocking, or this loop spins. The time left is taken before each poll, so the
// last one comes at or after the deadline with 0 and still sees a wake that arrived just in time.
bool wait_real_time(const std::function<bool(double)>& poll, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + to_duration(seconds);
  for (;;) {
    const double left = Seconds(deadline - std::chrono::steady_clock::now()).count();
    if (poll(std::max(left, 0.0))) return true;
    if (left <= 0) return false;
  }
}

bool FrameClock::wait_for(const std::function<bool(double)>& poll, double seconds) {
  return wait_real_time(poll, seconds);
}

FrameClock& frame_clock() { return g_clock ? *g_clock : default_clock(); }
void set_frame_clock(FrameClock* clock) { g_clock = clock; }

double QtFrameClock::now() const { return monotonic_now(); }

ClockEventPtr QtFrameClock::schedule_once(ClockCallback cb, double delay) {
  auto ev = std::make_shared<SimpleEvent>();
  double start = now();
  // Rounds to the nearest millisecond: 1/60 s gives 16.67 + 0.5, cut to 17. A negative delay
  // becomes 0.
  int ms = std::max(0, static_cast<int>(delay * 1000.0 + 0.5));
  auto arm = [ev, cb = std::move(cb), start, ms, this] {
    QTimer::singleShot(ms, Qt::PreciseTimer, QCoreApplication::instance(), [ev, cb, start, this] {
      if (ev->cancelled_) return;
      ev->done_ = true;
      run_guarded(cb, now() - start);
    });
  };
  // The timer has to start on the thread that runs the event loop. From another thread the delay
  // counts from when the posted call runs, while dt, measured from start, includes the time spent
  // in the queue.
  if (on_gui_thread()) {
    arm();
  } else {
    post_to_gui(std::move(arm));
  }
  return ev;
}

ClockEventPtr QtFrameClock::schedule_interval(ClockCallback cb, double period) {
  auto ev = std::make_shared<SimpleEvent>();
  // At least 1 ms, since a zero interval would fire on every pass of the event loop.
  int ms = std::max(1, static_cast<int>(period * 1000.0 + 0.5));
  auto arm = [ev, cb = std::move(cb), ms, this] {
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(ms);
    auto last = std::make_shared<double>(now());
    QObject::connect(timer, &QTimer::timeout, timer, [ev, cb, timer, last, this] {
      // A cancelled timer removes itself here at its next timeout, on its own thread, which is why
      // cancel() need not touch the QTimer.
      if (ev->cancelled_) {
        timer->stop();
        timer->deleteLater();
        return;
      }
      double t = now();
      double dt = t - *last;
      *last = t;
      run_guarded(cb, dt);
    });
    timer->start();
  };
  if (on_gui_thread()) {
    arm();
  } else {
    post_to_gui(std::move(arm));
  }
  return ev;
}

struct ManualFrameClock::Entry : ClockEvent {
  ClockCallback cb;
  double deadline = 0;
  // When the entry was scheduled or last ran; dt is measured from here.
  double scheduled_at = 0;
  double period = 0;  // 0: once
  unsigned long long seq = 0;
  std::atomic<bool> cancelled{false};
  std::atomic<bool> done{false};
  void cancel() override { cancelled = true; }
  bool is_active() const override { return !cancelled && !done; }
};

double ManualFrameClock::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

ClockEventPtr ManualFrameClock::schedule_once(ClockCallback cb, double delay) {
  auto e = std::make_shared<Entry>();
  std::lock_guard lock(mutex_);
  e->cb = std::move(cb);
  e->scheduled_at = now_;
  e->deadline = now_ + std::max(0.0, delay);
  e->seq = ++seq_;
  entries_.push_back(e);
  return e;
}

ClockEventPtr ManualFrameClock::schedule_interval(ClockCallback cb, double period) {
  auto e = std::make_shared<Entry>();
  std::lock_guard lock(mutex_);
  e->cb = std::move(cb);
  e->scheduled_at = now_;
  // Zero would mark the entry as one-shot, and a deadline that never moved on would keep advance()
  // from ending.
  e->period = std::max(1e-6, period);
  e->deadline = now_ + e->period;
  e->seq = ++seq_;
  entries_.push_back(e);
  return e;
}

// Fixes the end time first, then runs the earliest due entry round by round, setting the clock to
// its deadline before the call. Entries that callbacks add within the span therefore run in the
// same call. With a period of 0.4 scheduled at 0, advance(1.0) runs it at 0.4 and 0.8, then leaves
// the clock at 1.0 and the next deadline at 1.2.
void ManualFrameClock::advance(double seconds) {
  double target;
  {
    std::lock_guard lock(mutex_);
    target = now_ + std::max(0.0, seconds);
  }
  for (;;) {
    std::shared_ptr<Entry> next;
    {
      std::lock_guard lock(mutex_);
      entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](auto& e) { return !e->is_active(); }),
                     entries_.end());
      for (auto& e : entries_) {
        // The tolerance absorbs rounding: three periods of 0.1 add up to slightly more than 0.3,
        // yet advance(0.3) still runs the third. Equal deadlines run in order of seq.
        if (e->deadline <= target + 1e-12 &&
            (!next || e->deadline < next->deadline || (e->deadline == next->deadline && e->seq < next->seq))) {
          next = e;
        }
      }
      if (!next) {
        now_ = target;
        return;
      }
      now_ = std::max(now_, next->deadline);
    }
    double dt;
    {
      std::lock_guard lock(mutex_);
      dt = now_ - next->scheduled_at;
      next->scheduled_at = now_;
      if (next->period > 0) {
        // Counted from the old deadline, so repeats do not drift; the new seq puts this entry
        // behind others already waiting for the same moment.
        next->deadline += next->period;
        next->seq = ++seq_;
      } else {
        next->done = true;
      }
    }
    run_guarded(next->cb, dt);
  }
}

std::size_t ManualFrameClock::pending() const {
  std::lock_guard lock(mutex_);
  // Cancelled entries stay in the list until the next advance(), so they are filtered out here.
  return std::count_if(entries_.begin(), entries_.end(), [](auto& e) { return e->is_active(); });
}

std::optional<double> ManualFrameClock::time_to_next() const {
  std::lock_guard lock(mutex_);
  std::optional<double> next;
  for (const auto& e : entries_) {
    if (e->is_active() && (!next || e->deadline < *next)) next = e->deadline;
  }
  if (next) *next -= now_;
  return next;
}

bool ManualFrameClock::wait_for(const std::function<bool(double)>& poll, double seconds) {
  // The scheduled entry only marks the end, so it touches nothing of the waiter's after the wait.
  auto over = std::make_shared<std::atomic<bool>>(false);
  auto end = schedule_once([over](double) { *over = true; }, seconds);
  for (;;) {
    // Blocks for about a millisecond of real time at most, so that an advance() on another thread
    // is noticed soon.
    if (poll(0.001)) {
      end->cancel();
      return true;
    }
    // One last look without blocking, for a wake that came after the previous poll but before the
    // time ran out.
    if (*over) return poll(0);
  }
}

}  // namespace velquist
