/*
 * Waits for conditions by polling, with a time limit that records a test failure when it runs out.
 * The three wait functions differ only in the arguments they give to poll_until: whether Qt events
 * run between checks, and whether progress renews the limit. run_out_waits builds on wait_until to
 * step a manual clock through waits one at a time.
 */
#include "support/wait.h"

#include "util/frame_clock.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace velquist::test {

double wait_scale() {
  static const double scale = [] {
    const char* text = std::getenv("VELQUIST_TEST_WAIT_SCALE");
    const double value = text ? std::atof(text) : 1.0;
    // Text that is no number reads as 0 and gives 1, as does 0.5; 2.5 is kept, so bounds are
    // stretched but never shortened.
    return value > 1.0 ? value : 1.0;
  }();
  return scale;
}

namespace {

// The one bounded polling loop: each pass lets queued GUI-thread calls run unless they are to stay queued.
// With `progress`, the bound restarts whenever its value moves.
bool poll_until(const std::function<bool()>& pred, std::chrono::milliseconds timeout, const std::string& what,
                bool run_events, const std::function<long long()>& progress = {}) {
  const auto bound = std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeout * wait_scale());
  long long last = progress ? progress() : 0;
  auto deadline = std::chrono::steady_clock::now() + bound;
  // The condition is tested before the deadline, so one that already holds succeeds even with a
  // timeout of 0, and one that came true during the last sleep still counts.
  while (!pred()) {
    if (progress) {
      // Progress is read before the deadline is checked, so a change seen in a late pass renews
      // the bound instead of failing.
      if (const long long now_at = progress(); now_at != last) {
        last = now_at;
        deadline = std::chrono::steady_clock::now() + bound;
      }
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ADD_FAILURE() << "timed out waiting for " << what
                    << (progress ? " (no progress beyond " + std::to_string(last) + ")" : std::string());
      return false;
    }
    if (run_events) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  return true;
}

}  // namespace

bool wait_until(const std::function<bool()>& pred, std::chrono::milliseconds timeout, const std::string& what) {
  return poll_until(pred, timeout, what, true);
}

bool wait_while_progressing(const std::function<bool()>& pred, const std::function<long long()>& progress,
                            std::chrono::milliseconds stall, const std::string& what) {
  return poll_until(pred, stall, what, true, progress);
}

bool wait_holding_events(const std::function<bool()>& pred, std::chrono::milliseconds timeout,
                         const std::string& what) {
  return poll_until(pred, timeout, what, false);
}

bool run_out_waits(ManualFrameClock& clock, int n) {
  for (int i = 1; i <= n; ++i) {
    if (!wait_until([&] { return clock.pending() > 0; }, std::chrono::seconds(10), "wait " + std::to_string(i))) {
      return false;
    }
    // Advancing by exactly the time to the next wait ends that one without overshooting into later
    // ones.
    clock.advance(clock.time_to_next().value_or(0));
  }
  return true;
}

void pump_events(std::chrono::milliseconds duration) {
  auto deadline = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
}

}  // namespace velquist::test
