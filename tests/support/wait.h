#pragma once
// Bounded waits for tests: process Qt events until a condition holds or the named wait runs out.
#include <chrono>
#include <functional>
#include <string>

namespace velquist::test {

// Processes queued GUI-thread calls until pred() is true; returns false (and records a test failure
// naming `what`) when the time runs out.
bool wait_until(const std::function<bool()>& pred, std::chrono::milliseconds timeout, const std::string& what);

// Processes queued GUI-thread calls for the given time.
void pump_events(std::chrono::milliseconds duration);

}  // namespace velquist::test
