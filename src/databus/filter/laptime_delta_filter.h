#pragma once
// Derived channel "LapDelta": (PredTime, else LapTime, minus BestLap) x 60, in seconds; positive when
// the reference lap is slower than the best. Runs after the best-lap filter of the same sample. A
// prediction before any best lap gives the whole prediction; a last lap time while no best lap counts
// (BestLap 0) gives 0, and so does every sample of a logger without LapTime, which has no best lap.
#include "channel/system_channels.h"
#include "databus/filter/data_filter.h"

#include <atomic>

namespace velquist {

class LaptimeDeltaFilter : public DataFilter {
 public:
  static constexpr const char* LAPTIME_KEY = "LapTime";
  static constexpr const char* PREDTIME_KEY = "PredTime";
  static constexpr const char* BEST_LAPTIME_KEY = "BestLap";
  static constexpr const char* LAP_DELTA_KEY = "LapDelta";

  // The registry must outlive the filter; its "LapDelta" record describes the channel.
  explicit LaptimeDeltaFilter(const SystemChannels& system_channels);

  ChannelMetaMap get_channel_meta(const ChannelMetaMap& metas) override;
  std::vector<std::string> channel_names() const override { return {LAP_DELTA_KEY}; }
  void filter(ChannelValueMap& values) override;
  void reset() override {}

 private:
  const SystemChannels& system_channels_;
  // Whether the logger's channel list has LapTime (told by get_channel_meta at every metadata change).
  std::atomic<bool> logger_times_laps_{true};
};

}  // namespace velquist
