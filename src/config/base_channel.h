#pragma once
// The channel record shared by the configuration sections, and the base of every section that has
// channels.
#include "channel/channel_meta.h"
#include "util/json.h"
#include "util/ordered_map.h"

#include <string>
#include <vector>

namespace velquist {

using ChannelMetaMap = OrderedMap<std::string, ChannelMeta>;

class BaseChannel {
 public:
  virtual ~BaseChannel() = default;

  std::string name = "Unknown";
  std::string units;
  Json min = 0;  // number, integer or real as held
  Json max = 100;
  int precision = 0;
  int sampleRate = 0;  // 0: channel off
  bool stale = false;
  // A channel whose name the user may not change (set by the sections that have such channels; never
  // written to the logger).
  bool systemChannel = false;

  bool enabled() const { return sampleRate > 0; }

  // Each of nm, ut, min, max, prec, sr that is present replaces its field; absent keys leave it.
  void fromJson(const Json& obj);
  // Writes the six common keys, in the order nm, ut, min, max, prec, sr.
  void appendJson(Json& obj) const;
  // Name, units, min, max and sample rate equal (precision and stale are not compared).
  bool equals(const BaseChannel* other) const;
  ChannelMeta to_channel_meta() const;
  virtual std::string to_string() const;

  // Same class and every field (stale included) equal; subclasses extend with their own fields.
  virtual bool same_as(const BaseChannel& other) const;

 protected:
  bool common_equal(const BaseChannel& o) const;
};

// Base of every section with channels. A section's stale flag reads true when any channel is stale;
// setting it sets every channel's flag. Sections that keep a flag of their own override both.
class BaseConfig {
 public:
  virtual ~BaseConfig() = default;
  // The section's channels, in order.
  virtual std::vector<const BaseChannel*> base_channels() const = 0;
  virtual std::vector<BaseChannel*> base_channels() = 0;

  // Sections that keep a flag of their own (rather than their channels') override both.
  virtual bool stale() const;
  virtual void set_stale(bool value);

  // Enabled channels (sample rate > 0) in channel order; a later channel of the same name replaces
  // the earlier one's metadata at the earlier position.
  ChannelMetaMap get_enabled_channel_metas() const;
};

}  // namespace velquist
