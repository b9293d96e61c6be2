#include "databus/filter/best_lap_filter.h"

namespace velquist {

BestLapFilter::BestLapFilter(const SystemChannels& system_channels)
    : system_channels_(system_channels), best_laptime_meta_(system_channels.find_channel_meta(BEST_LAPTIME_KEY)) {}

ChannelMetaMap BestLapFilter::get_channel_meta(const ChannelMetaMap& metas) {
  ChannelMetaMap out;
  if (!metas.contains(LAPTIME_KEY)) return out;
  // The registry's record may have taken the logger's units and range since construction.
  ChannelMeta meta = system_channels_.find_channel_meta(BEST_LAPTIME_KEY);
  {
    std::lock_guard guard(lock_);
    best_laptime_meta_ = meta;
  }
  out[BEST_LAPTIME_KEY] = std::move(meta);
  return out;
}

void BestLapFilter::filter(ChannelValueMap& values) {
  std::lock_guard guard(lock_);
  const double* laptime = values.find(LAPTIME_KEY);
  const double* lapcount = values.find(LAPCOUNT_KEY);

  // A lap time the logger reported before it started counting laps again belongs to the old count: when
  // LapCount (sampled faster) shows the restart first, LapTime still holds it for a while.
  if (stale_laptime_ && (!laptime || *laptime != *stale_laptime_)) stale_laptime_.reset();
  const bool stale = laptime && stale_laptime_;
  double result = 0;
  if (laptime && *laptime > 0 && !stale) {
    result = best_laptime_;
    if (best_laptime_ == 0 || *laptime < best_laptime_) {
      best_laptime_ = *laptime;
      result = *laptime;
    }
  }
  // Read the lap count before writing: a write may move the map's storage.
  const bool has_lapcount = lapcount != nullptr;
  const double lapcount_value = has_lapcount ? *lapcount : 0;
  const double laptime_value = laptime ? *laptime : 0;
  values[BEST_LAPTIME_KEY] = result;

  if (has_lapcount) {
    if (lapcount_value < current_lapcount_) {
      // The logger started counting laps again: a new session, so the old best lap no longer counts.
      values[BEST_LAPTIME_KEY] = 0;
      best_laptime_ = 0;
      if (laptime_value > 0) stale_laptime_ = laptime_value;
    }
    current_lapcount_ = lapcount_value;
  }
}

void BestLapFilter::reset() {
  std::lock_guard guard(lock_);
  best_laptime_ = 0;
  stale_laptime_.reset();
}

double BestLapFilter::best_laptime() const {
  std::lock_guard guard(lock_);
  return best_laptime_;
}

ChannelMeta BestLapFilter::best_laptime_meta() const {
  std::lock_guard guard(lock_);
  return best_laptime_meta_;
}

}  // namespace velquist
