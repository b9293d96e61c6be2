/*
 * Checks video positions in seconds, so each test first turns start_minutes() into seconds.
 */
#include "widgets/gauges/video_lap_window.h"

#include <algorithm>
#include <cmath>

namespace velquist {

// The floor of 1/60 minute keeps the seek fractions from dividing by zero or a negative length
// while the duration is unknown.
double VideoLapWindow::length_minutes() const { return std::max(1.0 / 60.0, duration / 60.0); }

bool VideoLapWindow::available_at(double lap_seconds) const {
  const double at = 60.0 * start_minutes() + lap_seconds;
  return at >= 0 && at < duration - END_MARGIN;
}

bool VideoLapWindow::footage_at(double position) const {
  const double start = 60.0 * start_minutes();
  return position < duration - END_MARGIN && start >= 0 && start <= duration && position >= start;
}

bool VideoLapWindow::lap_outside_video() const { return 60.0 * std::fabs(start_minutes()) > duration; }

}  // namespace velquist
