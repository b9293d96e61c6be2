/*
 * Converts the CAN bus settings, CAN channels and OBD-II parameters to and from the logger's JSON.
 * Each reader fills a copy or local values and assigns them at the end, so an exception on the way
 * leaves the object as it was. Tables of fields drive the reading, writing and comparing of
 * mappings, channels and PIDs, and both channel kinds share one mapping written flat among their
 * own keys. The section classes read the inner object but write it wrapped under JSON_KEY, so a
 * caller unwraps it first.
 */
#include "config/can_config.h"

#include "config/config_fields.h"
#include "config/config_read.h"
#include "util/log.h"

#include <array>
#include <limits>
#include <string>
#include <typeinfo>
#include <vector>

namespace velquist {

namespace {

// A list of whole numbers, each converted as the user would expect ("500000" -> 500000).
std::vector<int> whole_list(const Json& list, const SectionReader& reader, const std::string& key) {
  reader.expect_list(list, key);
  std::vector<int> out;
  for (std::size_t i = 0; i < list.size(); ++i) {
    // Held as long long so that the range test below comes before the narrowing: 3000000000 is
    // refused instead of wrapping to a negative int.
    long long v = 0;
    try {
      v = cfgread::to_integer(list[i]);
    } catch (const std::invalid_argument&) {
      // The position is added to the key, so a bad second baud rate is reported as "baud.1".
      reader.fail(key + "." + std::to_string(i), "not a whole number: " + list[i].dump());
    }
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
      reader.fail(key + "." + std::to_string(i), "number " + std::to_string(v) + " is out of range");
    }
    out.push_back(static_cast<int>(v));
  }
  return out;
}

// True for an object with something to read; raises for anything but an object or null.
bool has_content(const Json& v, const SectionReader& reader) {
  if (v.is_null()) return false;
  reader.expect_object(v);
  return !v.empty();
}

}  // namespace

// ---- CanConfig ----

void CanConfig::fromJson(const Json& can_cfg_json) {
  const SectionReader reader(JSON_KEY, SectionReader::found);
  reader.expect_object(can_cfg_json);
  // Work goes on in a copy, which also carries over the fields whose keys are absent.
  CanConfig next = *this;
  if (reader.present(can_cfg_json, "en")) {
    const Json& en = can_cfg_json.at("en");
    // Only 1 (or true) enables the buses; 2 and "1" do not.
    next.enabled = en.is_boolean() ? en.get<bool>() : (en.is_number() && en.get<double>() == 1.0);
  }
  if (!reader.present(can_cfg_json, "baud")) reader.fail("baud", "required key is missing");
  next.baudRate = whole_list(can_cfg_json.at("baud"), reader, "baud");
  auto term = can_cfg_json.find("term");
  if (term == can_cfg_json.end()) {
    next.termination_enabled = DEFAULT_TERMINATION_ENABED;
  } else if (!term->is_null()) {
    next.termination_enabled = whole_list(*term, reader, "term");
  }
  // Cleared in the copy, so a failed read does not lose the stale mark.
  next.stale_ = false;
  *this = std::move(next);
}

Json CanConfig::toJson() const {
  Json inner = Json::object();
  inner["en"] = enabled ? 1 : 0;
  inner["baud"] = baudRate;
  inner["term"] = termination_enabled;
  Json out = Json::object();
  out[JSON_KEY] = std::move(inner);
  return out;
}

// ---- CANMapping ----

namespace {

// The order of the rows is the order in which the keys are written, and their positions are the
// numbers used by the read list in from_json_dict. A row inserted in the middle shifts the later
// ones, so that list must be changed with it, and a new row needs its number there too.
constexpr std::array kCanMappingFields{
    cfgfield::field<&CANMapping::bit_mode, cfgfield::Truth>("bm"),
    cfgfield::field<&CANMapping::type, cfgfield::WholeExact>("type"),
    cfgfield::field<&CANMapping::can_bus, cfgfield::WholeExact>("bus"),
    cfgfield::field<&CANMapping::can_id, cfgfield::WholeExact>("id"),
    cfgfield::field<&CANMapping::sub_id, cfgfield::WholeExact>("subId"),
    cfgfield::field<&CANMapping::can_mask, cfgfield::WholeExact>("idMask"),
    cfgfield::field<&CANMapping::offset, cfgfield::WholeExact>("offset"),
    cfgfield::field<&CANMapping::length, cfgfield::WholeExact>("len"),
    cfgfield::field<&CANMapping::multiplier, cfgfield::Scalar>("mult"),
    cfgfield::field<&CANMapping::divider, cfgfield::Scalar>("div"),
    cfgfield::field<&CANMapping::adder, cfgfield::Scalar>("add"),
    cfgfield::field<&CANMapping::endian, cfgfield::Truth>("bigEndian"),
    cfgfield::field<&CANMapping::conversion_filter_id, cfgfield::WholeExact>("filtId"),
};

}  // namespace

CANMapping& CANMapping::from_json_dict(const Json& json_dict) {
  const SectionReader reader("CANMapping", SectionReader::found);
  if (!has_content(json_dict, reader)) return *this;
  // Starting from the present mapping is what lets a partial object change just the keys it names.
  CANMapping next = *this;
  // Read as always: bigEndian right after idMask.
  cfgfield::read(reader, json_dict, next, kCanMappingFields, {0, 1, 2, 3, 4, 5, 11, 6, 7, 8, 9, 10, 12});
  *this = std::move(next);
  return *this;
}

void CANMapping::appendJson(Json& obj) const { cfgfield::write(obj, *this, kCanMappingFields); }

Json CANMapping::to_json_dict() const {
  Json out = Json::object();
  appendJson(out);
  return out;
}

bool CANMapping::equals(const CANMapping* other) const {
  if (!other) return false;
  // The copy takes the other's sub_id, so the full comparison can no longer differ on it. A field
  // added to CANMapping later is compared here without further work.
  CANMapping a = *this;
  a.sub_id = other->sub_id;
  return a == *other;
}

// ---- CANChannel ----

namespace {

// The mapping's keys in the same flat object as the channel's.
struct FlatMapping {
  // The key is ignored, which is why the tables give "" for it: the mapping gets the whole channel
  // object and picks out its own keys.
  static void read(const SectionReader&, const Json& obj, const char*, CANMapping& v) { v.from_json_dict(obj); }
  static void write(Json& obj, const char*, const CANMapping& v) { v.appendJson(obj); }
};

constexpr std::array kCanChannelFields{
    cfgfield::field<&CANChannel::mapping, FlatMapping>(""),
};

}  // namespace

CANChannel& CANChannel::from_json_dict(const Json& json_dict) {
  const SectionReader reader("CANChannel", SectionReader::found);
  if (!has_content(json_dict, reader)) return *this;
  CANChannel next = *this;
  // The channel keys and the mapping both go into the copy, so a fault in the mapping also
  // discards the name or rate already read.
  reader.channel_keys(next, json_dict);
  cfgfield::read(reader, json_dict, next, kCanChannelFields);
  *this = std::move(next);
  return *this;
}

Json CANChannel::to_json_dict() const {
  Json out = Json::object();
  appendJson(out);
  cfgfield::write(out, *this, kCanChannelFields);
  return out;
}

bool CANChannel::same_as(const BaseChannel& other) const {
  // The classes must match before the cast below, which is valid only when other really is a
  // CANChannel.
  if (typeid(*this) != typeid(other)) return false;
  return common_equal(other) && cfgfield::equal(*this, static_cast<const CANChannel&>(other), kCanChannelFields);
}

// ---- CANChannels ----

CANChannels& CANChannels::from_json_dict(const Json& json_dict) {
  const std::string& s = JSON_KEY;
  const SectionReader reader(s, SectionReader::found);
  if (!has_content(json_dict, reader)) return *this;
  // Held back until the list has been read: if a channel is bad, neither the switch nor the
  // channels change.
  bool next_enabled = enabled;
  reader.truth(json_dict, "en", next_enabled);
  if (reader.present(json_dict, "chans")) {
    const Json& list = json_dict.at("chans");
    reader.expect_list(list, "chans");
    // The list is built from new default channels, not from those already at the same positions. A
    // key missing from an entry therefore gives the default and not the earlier channel's value.
    std::vector<CANChannel> next;
    for (std::size_t i = 0; i < list.size(); ++i) {
      // from_json_dict would accept null and leave a default channel, so null is turned away here.
      // An empty object passes and does give a default channel.
      if (!list[i].is_object()) reader.fail("chans." + std::to_string(i), "expected an object");
      try {
        next.emplace_back().from_json_dict(list[i]);
      } catch (const ConfigLoadError& e) {
        // The inner error knows nothing of the list, so the section and position are added on the
        // way out, "chans.2" for the third channel.
        throw e.within(s, "chans." + std::to_string(i));
      }
    }
    channels = std::move(next);
  }
  enabled = next_enabled;
  return *this;
}

Json CANChannels::to_json_dict() const {
  Json chans = Json::array();
  for (const auto& c : channels) chans.push_back(c.to_json_dict());
  Json inner = Json::object();
  inner["en"] = enabled ? 1 : 0;
  inner["chans"] = std::move(chans);
  Json out = Json::object();
  out[JSON_KEY] = std::move(inner);
  return out;
}

// The pointers lead into the channels vector. They hold until it is replaced, as a read with
// "chans" does, or grows or shrinks, so fetch them again after that.
std::vector<const BaseChannel*> CANChannels::base_channels() const {
  std::vector<const BaseChannel*> out;
  for (const auto& c : channels) out.push_back(&c);
  return out;
}

std::vector<BaseChannel*> CANChannels::base_channels() {
  std::vector<BaseChannel*> out;
  for (auto& c : channels) out.push_back(&c);
  return out;
}

// ---- PidConfig ----

namespace {

// The mapping is last so that its keys follow pid, mode and pass in the output; the common channel
// keys are put in before the table is used.
constexpr std::array kPidFields{
    cfgfield::field<&PidConfig::pid, cfgfield::WholeExact>("pid"),
    cfgfield::field<&PidConfig::mode, cfgfield::WholeExact>("mode"),
    cfgfield::field<&PidConfig::passive, cfgfield::Truth>("pass"),
    cfgfield::field<&PidConfig::mapping, FlatMapping>(""),
};

}  // namespace

void PidConfig::fromJson(const Json& json_dict) {
  const SectionReader reader("PidConfig", SectionReader::found);
  if (!has_content(json_dict, reader)) return;
  PidConfig next = *this;
  reader.channel_keys(next, json_dict);
  cfgfield::read(reader, json_dict, next, kPidFields);
  *this = std::move(next);
}

Json PidConfig::toJson() const {
  Json out = Json::object();
  appendJson(out);
  cfgfield::write(out, *this, kPidFields);
  return out;
}

// The loose comparison: precision, stale and the mapping's sub_id do not count, so two PIDs that
// differ only in sub_id are equal here. same_as is the strict one.
bool PidConfig::equals(const PidConfig* other) const {
  return other && BaseChannel::equals(other) && pid == other->pid && mode == other->mode &&
         passive == other->passive && mapping.equals(&other->mapping);
}

bool PidConfig::same_as(const BaseChannel& other) const {
  if (typeid(*this) != typeid(other)) return false;
  return common_equal(other) && cfgfield::equal(*this, static_cast<const PidConfig&>(other), kPidFields);
}

// ---- Obd2Config ----

void Obd2Config::fromJson(const Json& json_dict) {
  const std::string& s = JSON_KEY;
  const SectionReader reader(s, SectionReader::found);
  if (!has_content(json_dict, reader)) return;
  // Committed last, after the PID list, for the same reason as in CANChannels.
  bool next_enabled = enabled;
  reader.truth(json_dict, "en", next_enabled);
  if (reader.present(json_dict, "pids")) {
    const Json& list = json_dict.at("pids");
    reader.expect_list(list, "pids");
    // Each PID starts from the defaults, so mode is 1 when an entry does not give it.
    std::vector<PidConfig> next;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (!list[i].is_object()) reader.fail("pids." + std::to_string(i), "expected an object");
      try {
        next.emplace_back().fromJson(list[i]);
      } catch (const ConfigLoadError& e) {
        throw e.within(s, "pids." + std::to_string(i));
      }
    }
    pids = std::move(next);
  }
  enabled = next_enabled;
}

Json Obd2Config::toJson() const {
  // Only the output is cut. With 25 PIDs the first 20 are written and pids still holds all 25, so
  // the order of the list decides which ones reach the logger.
  if (pids.size() > static_cast<std::size_t>(OBD2_CONFIG_MAX_PIDS)) {
    vlog::warning("LGXConfig: OBD-II: {} PIDs configured; only the first {} are written to the logger", pids.size(),
                  OBD2_CONFIG_MAX_PIDS);
  }
  Json list = Json::array();
  for (std::size_t i = 0; i < pids.size() && i < static_cast<std::size_t>(OBD2_CONFIG_MAX_PIDS); ++i) {
    list.push_back(pids[i].toJson());
  }
  Json inner = Json::object();
  inner["en"] = enabled ? 1 : 0;
  inner["pids"] = std::move(list);
  Json out = Json::object();
  out[JSON_KEY] = std::move(inner);
  return out;
}

std::vector<const BaseChannel*> Obd2Config::base_channels() const {
  std::vector<const BaseChannel*> out;
  for (const auto& p : pids) out.push_back(&p);
  return out;
}

// Same rule as for CAN channels: the pointers are good only until pids is replaced or resized.
std::vector<BaseChannel*> Obd2Config::base_channels() {
  std::vector<BaseChannel*> out;
  for (auto& p : pids) out.push_back(&p);
  return out;
}

}  // namespace velquist
