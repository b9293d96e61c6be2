#pragma once
// Channel name -> latest value, in the order the channels first received a value.
#include "util/ordered_map.h"

#include <string>

namespace velquist {

using ChannelValueMap = OrderedMap<std::string, double>;

}  // namespace velquist
