#pragma once
// The logger's channel list as its metadata messages carry it. The order matters: a sample's values
// and presence bits are matched to channels by their position in this list.
#include "channel/channel_meta.h"
#include "util/json.h"

#include <cstddef>
#include <string>
#include <vector>

namespace velquist {

// A channel of the list that came named like an earlier one (as channel_name_key has names) and goes by a name
// of its own.
struct ChannelRename {
  std::size_t index = 0;  // its place in the list
  std::string sent;       // the name it came with
  std::string given;      // the name it goes by
  // Named like a channel the program computes from the others (the data bus's derived channels), rather than
  // like an earlier one of the list.
  bool like_computed = false;

  bool operator==(const ChannelRename&) const = default;
};

struct ChannelMetaCollection {
  std::vector<ChannelMeta> channel_metas;
  // What the last name_apart renamed, in list order.
  std::vector<ChannelRename> renamed;

  // Replaces the list with one record per array element, each read onto a fresh record (absent keys
  // take the defaults), and names its channels apart (name_apart). Throws std::invalid_argument when the
  // value is not an array or a record cannot be read; the list is then left as it was, so a bad message
  // never leaves half a list.
  void fromJson(const Json& array);

  // Gives each channel named like an earlier one a name of its own ("OilTemp 2", names_apart of
  // channel/channel_names.h) and keeps what it renamed in `renamed`: everything keyed by name (the data bus,
  // the gauges, the recorder, the session store) then tells the two sensors apart, and the first keeps the
  // name. A list of distinct names is left as it is.
  void name_apart();

  std::size_t size() const { return channel_metas.size(); }
  bool empty() const { return channel_metas.empty(); }
};

}  // namespace velquist
