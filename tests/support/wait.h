#pragma once
// Bounded waits for tests: process Qt events until a condition holds or the named wait runs out.
#include <chrono>
#include <functional>
#include <string>

namespace velquist {
class ManualFrameClock;
}

namespace velquist::test {

// Processes queued GUI-thread calls until pred() is true; returns false (and records a test failure
// naming `what`) when the time runs out. The bound only ends a failing test: give a generous one.
// VELQUIST_TEST_WAIT_SCALE (a number, at least 1) stretches every bound for slow builds such as the
// sanitizer trees.
bool wait_until(const std::function<bool()>& pred, std::chrono::milliseconds timeout, const std::string& what);

// Like wait_until, for work whose length the machine decides (a writer storing a whole drive on a busy
// disk): the bound runs from the last change of progress(), so only work that stands still fails the wait.
bool wait_while_progressing(const std::function<bool()>& pred, const std::function<long long()>& progress,
                            std::chrono::milliseconds stall, const std::string& what);

// Like wait_until, but leaves queued GUI-thread calls queued: for showing what worker threads post while
// the GUI thread is busy.
bool wait_holding_events(const std::function<bool()>& pred, std::chrono::milliseconds timeout,
                         const std::string& what);

// Lets the next n waits that worker threads make on `clock` (FrameClock::wait_for) run out, each
// once it has begun. Call it once the waits that came before those are over.
bool run_out_waits(ManualFrameClock& clock, int n);

// The factor of VELQUIST_TEST_WAIT_SCALE (1 when unset).
double wait_scale();

// Processes queued GUI-thread calls for the given time (for drawing, never before an assertion).
void pump_events(std::chrono::milliseconds duration);

}  // namespace velquist::test
