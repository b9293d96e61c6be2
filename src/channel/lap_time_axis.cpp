#include "channel/lap_time_axis.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace velquist {

LapTimeAxis lap_time_axis(const ChannelValues& elapsed_times) {
  LapTimeAxis axis;
  std::optional<double> first;
  std::optional<double> previous;
  for (std::size_t i = 0; i < elapsed_times.size(); ++i) {
    const auto& v = elapsed_times[i];
    if (!v || !std::isfinite(*v)) continue;
    if (!first) first = *v;
    // A restart falls to the start of a lap, far below the time before it; a smaller drop is a stray
    // value within the lap.
    if (previous && *v < *previous / 2) axis.restart = i;
    previous = *v;
  }
  if (!first) return axis;
  axis.times.reserve(elapsed_times.size());
  double at = *first;
  // The restart's own time, for the samples before it.
  if (axis.restart > 0) at = *elapsed_times[axis.restart];
  for (std::size_t i = 0; i < elapsed_times.size(); ++i) {
    const auto& v = elapsed_times[i];
    if (i >= axis.restart && v && std::isfinite(*v)) at = std::max(at, *v);
    axis.times.push_back(at);
  }
  return axis;
}

bool before_first_sample(const std::vector<double>& times, double t) {
  if (times.empty()) return false;
  const double step = times.size() > 1 ? std::max(0.0, times[1] - times[0]) : 0.0;
  return t < times.front() - step;
}

std::size_t sample_at(const std::vector<double>& times, double t) {
  return std::size_t(std::lower_bound(times.begin(), times.end(), t - SAME_MOMENT) - times.begin());
}

bool lap_time_drawn(const LapTimeAxis& axis, const ChannelValues& elapsed_times, std::size_t i) {
  if (i < axis.restart || i >= elapsed_times.size() || i >= axis.times.size()) return false;
  const auto& v = elapsed_times[i];
  return v && std::isfinite(*v) && *v >= axis.times[i];
}

}  // namespace velquist
