#pragma once
// A lap's time axis from its ElapsedTime series (the time since the lap's line, minutes): the one time
// base of the charts' time mode and of the lap playback, so a lap recorded only in part (from 11 s into it)
// lies where its samples were driven, in step with whole laps.
#include "channel/channel_data.h"

#include <cstddef>
#include <vector>

namespace velquist {

struct LapTimeAxis {
  // One time per sample, never decreasing: a sample without a value, or whose time drops below the one
  // before it, takes the time before it (the first known one at the start); the samples before the lap's
  // restart take the restart's time.
  std::vector<double> times;
  // The first sample of the lap proper: ElapsedTime restarted there, and the samples before it still show
  // the lap before (ElapsedTime sampled slower than the channel that began the lap, or the live lap's last
  // lap); 0 when it never restarts.
  std::size_t restart = 0;
};

// Whether time t lies before the first of a lap's ascending times: earlier than it by more than the step
// to its second, so laps sampled a moment apart still meet at their start. Such a lap has no sample at t
// (NO_SAMPLE_INDEX), where a lap recorded only from after its line has none.
bool before_first_sample(const std::vector<double>& times, double t);

// Which sample a moment shows, as a position among a lap's ascending times (or a chart's ascending x
// values): the sample at that moment, else the first after it; times.size() past the last. One rule for a
// cursor the user puts on a chart and for a moment handed on (by the playback or another chart), so every
// gauge shows the same sample. A moment within SAME_MOMENT of a sample's time is at it: a cursor's place
// comes back from pixels, a hair either side of the time it was put at.
inline constexpr double SAME_MOMENT = 1e-9;
std::size_t sample_at(const std::vector<double>& times, double t);

// Empty when the series holds no value.
LapTimeAxis lap_time_axis(const ChannelValues& elapsed_times);
// Whether sample i is drawn on that axis: from the restart on, with a time that does not drop.
bool lap_time_drawn(const LapTimeAxis& axis, const ChannelValues& elapsed_times, std::size_t i);

}  // namespace velquist
