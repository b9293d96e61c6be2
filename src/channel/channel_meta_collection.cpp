/*
 * Reads the logger's channel list into records and renames twins. fromJson parses into a local
 * list, swaps it in and calls name_apart, which touches only names, so positions hold.
 */
#include "channel/channel_meta_collection.h"

#include "channel/channel_names.h"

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
  name_apart();
}

void ChannelMetaCollection::name_apart() {
  renamed.clear();
  std::vector<std::string> names;
  names.reserve(channel_metas.size());
  for (const ChannelMeta& meta : channel_metas) names.push_back(meta.name);
  std::vector<std::string> apart = names_apart(names);
  for (std::size_t i = 0; i < apart.size(); ++i) {
    if (apart[i] == names[i]) continue;
    // For "OilTemp", "oiltemp" this notes index 1, "oiltemp", "oiltemp 2"; apart[i] is copied here
    // before the next line moves it.
    renamed.push_back(ChannelRename{i, names[i], apart[i]});
    channel_metas[i].name = std::move(apart[i]);
  }
}

}  // namespace velquist
