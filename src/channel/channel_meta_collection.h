#pragma once
// The logger's channel list as its metadata messages carry it. The order matters: a sample's values
// and presence bits are matched to channels by their position in this list.
#include "channel/channel_meta.h"
#include "util/json.h"

#include <vector>

namespace velquist {

struct ChannelMetaCollection {
  std::vector<ChannelMeta> channel_metas;

  // Replaces the list with one record per array element, each read onto a fresh record (absent keys
  // take the defaults). Throws std::invalid_argument when the value is not an array or a record
  // cannot be read; the list is then left as it was, so a bad message never leaves half a list.
  void fromJson(const Json& array);

  std::size_t size() const { return channel_metas.size(); }
  bool empty() const { return channel_metas.empty(); }
};

}  // namespace velquist
