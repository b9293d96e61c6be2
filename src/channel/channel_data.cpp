/*
 * Picks single entries out of a channel's series, with 0 standing in when the list or the index is
 * missing; an entry that is itself empty comes back empty.
 */
#include "channel/channel_data.h"

#include <cmath>

#include <spdlog/fmt/fmt.h>

namespace velquist {

std::optional<double> ChannelData::get_last_value() const {
  if (!values || values->empty()) return 0.0;
  return values->back();
}

std::optional<double> ChannelData::get_first_value() const {
  if (!values || values->empty()) return 0.0;
  return values->front();
}

bool ChannelData::has_values() const { return values && !values->empty() && values->front().has_value(); }

std::optional<double> ChannelData::get_value_at_percent(double fraction) const {
  // NaN has to stop here: it would pass both range comparisons below and reach the cast.
  if (!values || !std::isfinite(fraction)) return 0.0;
  const double index = std::trunc(fraction * static_cast<double>(values->size()));
  // With 4 entries, 0.5 gives index 2, but 1.0 gives index 4 and so 0, not the last entry.
  if (index < 0 || index >= static_cast<double>(values->size())) return 0.0;
  return (*values)[static_cast<std::size_t>(index)];
}

std::string ChannelData::to_string() const {
  return fmt::format("ChannelData ({}): {}({}): min/max:{}/{} prec:{}", source ? source->to_string() : "None",
                     channel.value_or("None"), units, min, max, precision);
}

}  // namespace velquist
