#pragma once
// Warnings about things that can come by the thousand (lines dropped, lines not UTF-8, messages that cannot be
// used) said at most once per interval with their count, so a flood costs one log line a second, not one each.
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>

namespace velquist {

// Counts events and tells when a report of them is due: the first at once, then at most one per interval,
// each with the count since the one before. Not locked: its owner calls it from one thread, or under its own
// lock.
class ReportLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;

  explicit ReportLimiter(double interval_seconds = 1.0, Now now = Clock::now);

  // Counts n more events.
  void count(std::size_t n = 1) { unreported_ += n; }
  // The events counted since the last report, when a report of them is due now; that report is then made.
  std::optional<std::size_t> due();
  // The events counted since the last report, reported now whatever the time (at a close).
  std::optional<std::size_t> take();
  // Events counted and not reported yet.
  std::size_t unreported() const { return unreported_; }

 private:
  std::optional<std::size_t> report(Clock::time_point now);

  Clock::duration interval_;
  Now now_;
  std::size_t unreported_ = 0;
  std::optional<Clock::time_point> last_report_;
};

}  // namespace velquist
