/*
 * Holds back reports by time: due() and take() share report(), which hands out the count, zeroes
 * it and restarts the interval.
 */
#include "util/report_limiter.h"

#include <utility>

namespace velquist {

ReportLimiter::ReportLimiter(double interval_seconds, Now now)
    : interval_(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(interval_seconds))),
      now_(std::move(now)) {}

std::optional<std::size_t> ReportLimiter::due() {
  if (unreported_ == 0) return std::nullopt;
  const auto now = now_();
  // With a 1 s interval, a report at 0 s and 500 more events by 0.9 s, due() gives nothing until
  // 1.0 s, then 500.
  if (last_report_ && now - *last_report_ < interval_) return std::nullopt;
  return report(now);
}

std::optional<std::size_t> ReportLimiter::take() {
  if (unreported_ == 0) return std::nullopt;
  return report(now_());
}

std::optional<std::size_t> ReportLimiter::report(Clock::time_point now) {
  const std::size_t n = unreported_;
  unreported_ = 0;
  last_report_ = now;
  return n;
}

}  // namespace velquist
