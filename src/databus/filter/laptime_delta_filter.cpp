#include "databus/filter/laptime_delta_filter.h"

namespace velquist {

LaptimeDeltaFilter::LaptimeDeltaFilter(const SystemChannels& system_channels) : system_channels_(system_channels) {}

ChannelMetaMap LaptimeDeltaFilter::get_channel_meta(const ChannelMetaMap& metas) {
  ChannelMetaMap out;
  if (metas.contains(LAPTIME_KEY)) out[LAP_DELTA_KEY] = system_channels_.find_channel_meta(LAP_DELTA_KEY);
  return out;
}

void LaptimeDeltaFilter::filter(ChannelValueMap& values) {
  const double* reference = values.find(PREDTIME_KEY);
  if (!reference) reference = values.find(LAPTIME_KEY);
  const double* best = values.find(BEST_LAPTIME_KEY);
  const double delta = (reference && best) ? (*reference - *best) * 60.0 : 0.0;
  values[LAP_DELTA_KEY] = delta;
}

}  // namespace velquist
