/*
 * Writes, compares and describes the settings that channels have in common, and gives channel
 * sections their default stale handling. Subclasses call appendJson and common_equal for the
 * shared part and add their own fields. BaseConfig holds no channels itself: it reaches them
 * through the virtual base_channels, so its results follow the list the subclass returns.
 */
#include "config/base_channel.h"

#include <typeinfo>

namespace velquist {

namespace {
// dump would put quotes round text, so a string is taken as it is: "5" and 5 both print as 5.
std::string channel_number_text(const Json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }
}  // namespace

void BaseChannel::fromJson(const Json& obj) {
  if (!obj.is_object()) return;
  json::read_field(obj, "nm", name);
  json::read_field(obj, "ut", units);
  if (auto it = obj.find("min"); it != obj.end()) min = *it;
  if (auto it = obj.find("max"); it != obj.end()) max = *it;
  json::read_field(obj, "prec", precision);
  json::read_field(obj, "sr", sampleRate);
}

void BaseChannel::appendJson(Json& obj) const {
  obj["nm"] = name;
  obj["ut"] = units;
  obj["min"] = min;
  obj["max"] = max;
  obj["prec"] = precision;
  obj["sr"] = sampleRate;
}

bool BaseChannel::equals(const BaseChannel* other) const {
  return other && name == other->name && units == other->units && min == other->min && max == other->max &&
         sampleRate == other->sampleRate;
}

ChannelMeta BaseChannel::to_channel_meta() const {
  ChannelMeta m;
  m.name = name;
  m.units = units;
  m.min = min;
  m.max = max;
  m.precision = precision;
  m.sampleRate = sampleRate;
  return m;
}

std::string BaseChannel::to_string() const {
  return "BaseChannel(" + name + "(" + units + "); " + channel_number_text(min) + "-" + channel_number_text(max) +
         "; precision: " + std::to_string(precision) + "; sample rate: " + std::to_string(sampleRate) + ") ";
}

bool BaseChannel::common_equal(const BaseChannel& o) const {
  // typeid sees the real class behind the reference, so two channels of different subclasses
  // differ even when their values match.
  return typeid(*this) == typeid(o) && name == o.name && units == o.units && min == o.min && max == o.max &&
         precision == o.precision && sampleRate == o.sampleRate && stale == o.stale;
}

bool BaseChannel::same_as(const BaseChannel& other) const { return common_equal(other); }

bool BaseConfig::stale() const {
  for (const auto* c : base_channels()) {
    if (c->stale) return true;
  }
  return false;
}

// With no channels there is nowhere to keep the flag, so stale() still reads false after
// set_stale(true).
void BaseConfig::set_stale(bool value) {
  for (auto* c : base_channels()) c->stale = value;
}

ChannelMetaMap BaseConfig::get_enabled_channel_metas() const {
  ChannelMetaMap out;
  for (const auto* c : base_channels()) {
    if (c->enabled()) out.set(c->name, c->to_channel_meta());
  }
  return out;
}

}  // namespace velquist
