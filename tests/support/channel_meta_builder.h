#pragma once
// A ChannelMeta from any subset of its fields, written in the logger's JSON form:
//   meta({{"nm", "RPM"}, {"sr", 10}})
#include "channel/channel_meta.h"

namespace velquist::test {

inline ChannelMeta meta(const Json& fields) {
  ChannelMeta m;
  m.from_json(fields);
  return m;
}

}  // namespace velquist::test
