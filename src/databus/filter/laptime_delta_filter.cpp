#include "databus/filter/laptime_delta_filter.h"

namespace velquist {

LaptimeDeltaFilter::LaptimeDeltaFilter(const SystemChannels& system_channels) : system_channels_(system_channels) {}

ChannelMetaMap LaptimeDeltaFilter::get_channel_meta(const ChannelMetaMap& metas) {
  ChannelMetaMap out;
  const bool times_laps = metas.contains(LAPTIME_KEY);
  logger_times_laps_ = times_laps;
  if (times_laps) out[LAP_DELTA_KEY] = system_channels_.find_channel_meta(LAP_DELTA_KEY);
  return out;
}

void LaptimeDeltaFilter::filter(ChannelValueMap& values) {
  const double* predicted = values.find(PREDTIME_KEY);
  const double* laptime = values.find(LAPTIME_KEY);
  const double* best = values.find(BEST_LAPTIME_KEY);
  double delta = 0;
  if (!logger_times_laps_) {
    // A logger without LapTime has no best lap to compare a prediction with.
  } else if (predicted) {
    if (best) delta = (*predicted - *best) * 60.0;
  } else if (laptime && best && *best > 0) {
    // The last lap against the best. A lap time while no best lap counts (the lap count just fell, and
    // LapTime, sampled slower, still shows the old count's last lap) is compared with nothing.
    delta = (*laptime - *best) * 60.0;
  }
  values[LAP_DELTA_KEY] = delta;
}

}  // namespace velquist
