#pragma once
// A derived-channel filter of the data bus: it declares the channels it adds and computes them from
// each sample's values, in place.
#include "channel/channel_meta.h"
#include "databus/channel_values.h"

#include <string>
#include <vector>

namespace velquist {

class DataFilter {
 public:
  virtual ~DataFilter() = default;
  // The channels this filter adds, given the bus's current metadata.
  virtual ChannelMetaMap get_channel_meta(const ChannelMetaMap& metas) = 0;
  // Every channel it writes into the values, also where it adds no metadata for it: a logger channel of one
  // of these names would have its values written over.
  virtual std::vector<std::string> channel_names() const = 0;
  // Reads and writes the bus's value map.
  virtual void filter(ChannelValueMap& values) = 0;
  // Forgets the filter's state.
  virtual void reset() = 0;
};

}  // namespace velquist
