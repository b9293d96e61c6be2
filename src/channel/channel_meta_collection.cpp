#include "channel/channel_meta_collection.h"

#include <stdexcept>

namespace velquist {

void ChannelMetaCollection::fromJson(const Json& array) {
  if (!array.is_array()) throw std::invalid_argument("ChannelMetaCollection: channel list is not an array");
  std::vector<ChannelMeta> metas;
  metas.reserve(array.size());
  for (const auto& element : array) {
    ChannelMeta meta;
    meta.from_json(element);
    metas.push_back(std::move(meta));
  }
  channel_metas = std::move(metas);
}

}  // namespace velquist
