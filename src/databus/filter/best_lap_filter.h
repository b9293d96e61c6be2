#pragma once
// Derived channel "BestLap": the best lap time (minutes) seen since the logger last started counting
// laps. It reads 0 while the current lap time is missing or not positive.
#include "channel/system_channels.h"
#include "databus/filter/data_filter.h"

#include <mutex>
#include <optional>

namespace velquist {

class BestLapFilter : public DataFilter {
 public:
  static constexpr const char* BEST_LAPTIME_KEY = "BestLap";
  static constexpr const char* LAPTIME_KEY = "LapTime";
  static constexpr const char* LAPCOUNT_KEY = "LapCount";

  // The registry must outlive the filter; its "BestLap" record describes the channel.
  explicit BestLapFilter(const SystemChannels& system_channels);

  ChannelMetaMap get_channel_meta(const ChannelMetaMap& metas) override;
  std::vector<std::string> channel_names() const override { return {BEST_LAPTIME_KEY}; }
  void filter(ChannelValueMap& values) override;
  void reset() override;

  double best_laptime() const;
  ChannelMeta best_laptime_meta() const;

 private:
  const SystemChannels& system_channels_;
  mutable std::mutex lock_;
  ChannelMeta best_laptime_meta_;
  double best_laptime_ = 0;  // minutes, 0 = none yet
  double current_lapcount_ = 0;
  // The lap time shown when the lap count fell, ignored until LapTime changes.
  std::optional<double> stale_laptime_;
};

}  // namespace velquist
