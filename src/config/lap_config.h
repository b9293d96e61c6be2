#pragma once
// The lap statistics section: eleven fixed channels (lap count and times, sector, distance, lap delta and
// others) whose names, units and precision the application fixes; only sample rates and the distance
// units come from the logger.
#include "config/base_channel.h"
#include "util/json.h"

#include <vector>

namespace velquist {

class LapConfigChannel : public BaseChannel {
 public:
  LapConfigChannel() { sampleRate = 10; }
  Json toJson() const;
};

class LapConfig : public BaseConfig {
 public:
  static constexpr int DEFAULT_PREDICTED_TIME_SAMPLE_RATE = 5;

  LapConfigChannel lapCount;
  LapConfigChannel lapTime;
  LapConfigChannel predTime;
  LapConfigChannel sector;
  LapConfigChannel sectorTime;
  LapConfigChannel elapsedTime;
  LapConfigChannel session_time;
  LapConfigChannel best_lap_time;
  LapConfigChannel currentLap;
  LapConfigChannel distance;
  LapConfigChannel lap_delta;

  // The eleven channels in the order above.
  std::vector<LapConfigChannel*> channels();
  std::vector<const LapConfigChannel*> channels() const;
  std::vector<const BaseChannel*> base_channels() const override;
  std::vector<BaseChannel*> base_channels() override;

  // The section keeps a flag of its own; the channels' flags are not used.
  bool stale() const override { return stale_; }
  void set_stale(bool value) override { stale_ = value; }

  // Nothing for an absent or empty object. Channels the logger does not know (bestLap, lapDelta) come on
  // at 10 Hz; afterwards names, units, precision and ranges are fixed.
  void fromJson(const Json& jsonCfg);
  // {"lapCfg": {all eleven channels}}
  Json toJson() const;
  // {"lapCfg": {...}} with the nine channels every logger knows.
  Json base_channels_to_json() const;
  // {"lapCfg": {"bestLap", "lapDelta"}}
  Json extended_channels_to_json() const;

  bool primary_stats_enabled() const;
  // Sets the rate of every channel but predicted time and marks the section stale.
  void set_primary_stats(int rate);
  bool predtime_stats_enabled() const { return predTime.sampleRate > 0; }

 private:
  void sanitize();
  bool stale_ = false;
};

}  // namespace velquist
