#pragma once
// Running per-lap statistics of channels: minimum, maximum and mean. Shared by the session recorder and
// the log-file import, which both write one set per lap.
#include "util/ordered_map.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace velquist {

struct ChannelAggregate {
  double min_val = std::numeric_limits<double>::infinity();
  double max_val = -std::numeric_limits<double>::infinity();
  double avg_val = 0;
  std::int64_t count = 0;

  // A missing value counts as 0.
  void update(std::optional<double> value) {
    const double v = value.value_or(0.0);
    if (v < min_val) min_val = v;
    if (v > max_val) max_val = v;
    ++count;
    avg_val += (v - avg_val) / static_cast<double>(count);
  }
};

struct SampleAggregates {
  // Channel name -> statistics, in order of first appearance.
  OrderedMap<std::string, ChannelAggregate> samples;

  void update(const std::string& channel, std::optional<double> value) { samples[channel].update(value); }
  template <typename Map>
  void update_all(const Map& values) {
    for (const auto& [channel, value] : values) update(channel, value);
  }
  void reset() { samples.clear(); }
  bool empty() const { return samples.empty(); }
};

}  // namespace velquist
