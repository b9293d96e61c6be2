/*
 * Reads what a logger says it can do: channel counts, sample rates, storage and a list of feature
 * flags. Capabilities::from_json_dict is the entry point; it hands each group to its own class,
 * then uses the firmware version to settle the flags and works out the links from them. The flags
 * must be final before the links are derived. All of it happens in a copy that replaces the object
 * at the end, so an exception changes nothing.
 */
#include "config/capabilities.h"

#include "config/config_fields.h"
#include "config/config_read.h"
#include "util/log.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <optional>

namespace velquist {

namespace {

const std::string CAPS_SECTION = "capabilities";

// The reader of the section, or of one group within it (its keys named "group.key").
SectionReader caps_reader() { return SectionReader(CAPS_SECTION, SectionReader::found); }

// Reads a whole count, converting numbers and numeric text; a missing key gives 0.
int count_of(const Json& obj, const char* key, const SectionReader& group) {
  auto it = obj.find(key);
  if (it == obj.end()) return 0;
  long long v = 0;
  try {
    v = cfgread::to_integer(*it);
  } catch (const std::invalid_argument&) {
    group.fail(key, "not a whole number: " + it->dump());
  }
  // Tested while still a long long, because the cast below would silently change a value that does
  // not fit.
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
    group.fail(key, "number " + std::to_string(v) + " is out of range");
  }
  return static_cast<int>(v);
}

// A count of channels, which the configuration builds that many of: beyond any logger's it is refused.
int channel_count_of(const Json& obj, const char* key, const SectionReader& group) {
  // count_of has already dealt with the kind of value and the int range, so only the list limit is
  // added here. The configuration makes this many channels, and a huge number would make it build
  // a huge list.
  const int v = count_of(obj, key, group);
  if (v > static_cast<int>(cfgread::MAX_LIST_ENTRIES)) {
    group.fail(key, "number " + std::to_string(v) + " is more than any logger has (" +
                        std::to_string(cfgread::MAX_LIST_ENTRIES) + ")");
  }
  return v;
}

// A count of channels: numbers and numeric text, a missing key 0, no more than any logger has.
struct CapabilityChannelCount {
  static void read(const SectionReader& group, const Json& obj, const char* key, int& v) {
    v = channel_count_of(obj, key, group);
  }
  static void write(Json& obj, const char* key, int v) { obj[key] = v; }
};

// Rows are in written order. The read list in ChannelCapabilities::from_json_dict refers to them
// by position, with 5 for "timer", so keep the two in step when adding or moving a row.
constexpr std::array kChannelCapabilityFields{
    cfgfield::field<&ChannelCapabilities::analog, CapabilityChannelCount>("analog"),
    cfgfield::field<&ChannelCapabilities::imu, CapabilityChannelCount>("imu"),
    cfgfield::field<&ChannelCapabilities::gpio, CapabilityChannelCount>("gpio"),
    cfgfield::field<&ChannelCapabilities::pwm, CapabilityChannelCount>("pwm"),
    cfgfield::field<&ChannelCapabilities::can, CapabilityChannelCount>("can"),
    cfgfield::field<&ChannelCapabilities::timer, CapabilityChannelCount>("timer"),
    cfgfield::field<&ChannelCapabilities::can_channel, CapabilityChannelCount>("canChan"),
};

constexpr std::array kSampleRateCapabilityFields{
    cfgfield::field<&SampleRateCapabilities::sensor, cfgfield::WholeOrZero>("sensor"),
    cfgfield::field<&SampleRateCapabilities::gps, cfgfield::WholeOrZero>("gps"),
};

constexpr std::array kStorageCapabilityFields{
    cfgfield::field<&StorageCapabilities::tracks, cfgfield::WholeOrZero>("tracks"),
    cfgfield::field<&StorageCapabilities::script, cfgfield::WholeOrZero>("script"),
};

// "2.10.0" -> {2, 10, 0}; no value when a part is not a non-negative whole number.
std::optional<std::array<long long, 3>> parse_version(const std::string& text) {
  std::array<long long, 3> parts{};
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // from_chars would accept a minus sign, so the first character must be a digit: "2.-1.0" gives
    // no value.
    if (p == end || *p < '0' || *p > '9') return std::nullopt;
    auto [next, ec] = std::from_chars(p, end, parts[i]);
    // A part too large for long long ends up here.
    if (ec != std::errc()) return std::nullopt;
    p = next;
    if (i + 1 < parts.size()) {
      // A dot is required after the first and second parts, so "2.10" gives no value.
      if (p == end || *p != '.') return std::nullopt;
      ++p;
    }
  }
  // Nothing may follow the third part: "2.10.0b" is refused.
  if (p != end) return std::nullopt;
  return parts;
}

}  // namespace

void ChannelCapabilities::from_json_dict(const Json& json_dict) {
  const SectionReader g = caps_reader().nested("channels");
  g.expect_object(json_dict);
  // Starts from a new object, not the present one, so a group that arrives replaces the old group
  // whole and a missing count becomes 0.
  ChannelCapabilities next;
  // Read as always: the pulse inputs before the outputs.
  cfgfield::read(g, json_dict, next, kChannelCapabilityFields, {0, 1, 2, 5, 3, 4, 6});
  *this = next;
}

Json ChannelCapabilities::to_json_dict() const {
  Json out = Json::object();
  cfgfield::write(out, *this, kChannelCapabilityFields);
  return out;
}

void SampleRateCapabilities::from_json_dict(const Json& json_dict) {
  const SectionReader g = caps_reader().nested("sampleRates");
  g.expect_object(json_dict);
  SampleRateCapabilities next;
  cfgfield::read(g, json_dict, next, kSampleRateCapabilityFields);
  *this = next;
}

Json SampleRateCapabilities::to_json_dict() const {
  Json out = Json::object();
  cfgfield::write(out, *this, kSampleRateCapabilityFields);
  return out;
}

void StorageCapabilities::from_json_dict(const Json& json_dict) {
  const SectionReader g = caps_reader().nested("db");
  g.expect_object(json_dict);
  StorageCapabilities next;
  cfgfield::read(g, json_dict, next, kStorageCapabilityFields);
  *this = next;
}

Json StorageCapabilities::to_json_dict() const {
  Json out = Json::object();
  cfgfield::write(out, *this, kStorageCapabilityFields);
  return out;
}

void LinksCapabilities::from_flags(const std::vector<std::string>& flags) {
  // Compares whole words, so "btle" alone does not turn on bluetooth. Every link is assigned
  // either way, which clears those left from an earlier call.
  auto has = [&](const char* word) { return std::find(flags.begin(), flags.end(), word) != flags.end(); };
  bluetooth = has("bt");
  btle = has("btle");
  cellular = has("cell");
  wifi = has("wifi");
  usb = has("usb");
  wifi_telemetry = has("wifi_tel");
}

const std::vector<std::string>& Capabilities::LEGACY_FLAGS() {
  static const std::vector<std::string> flags = {"bt", "cell", "usb", "gps"};
  return flags;
}

void Capabilities::from_json_dict(const Json& json_dict, const VersionConfig* version_config) {
  const SectionReader reader = caps_reader();
  // Null is allowed and skips the groups, but the version step below still runs, on the flags
  // already held.
  if (!json_dict.is_null()) reader.expect_object(json_dict);
  Capabilities next = *this;
  if (!json_dict.is_null() && !json_dict.empty()) {
    vlog::debug("LGXConfig: Capabilities: {}", json::to_wire(json_dict));
    // Cleared before the key is looked for, so a non-empty object without "flags" leaves the list
    // empty. A missing group, by contrast, keeps its earlier values.
    next.flags.clear();
    if (reader.present(json_dict, "flags")) {
      const Json& list = json_dict.at("flags");
      reader.expect_list(list, "flags");
      for (const auto& f : list) {
        if (!f.is_string()) reader.fail("flags", "a flag is not text: " + f.dump());
        next.flags.push_back(f.get<std::string>());
      }
    }
    auto group = [&](const char* key) -> const Json* {
      auto it = json_dict.find(key);
      // Null and {} count as absent. Anything else is passed on, so an empty list reaches the
      // group's own check and is refused there.
      if (it == json_dict.end() || it->is_null() || (it->is_object() && it->empty())) return nullptr;
      return &*it;
    };
    if (const Json* g = group("channels")) next.channels.from_json_dict(*g);
    if (const Json* g = group("sampleRates")) next.sample_rates.from_json_dict(*g);
    if (const Json* g = group("db")) next.storage.from_json_dict(*g);
  }
  if (version_config) {
    const std::string version = version_config->version_string();
    auto have = parse_version(version);
    // MIN_FLAGS_VERSION must keep the three-part form, since its parsed value is used without a
    // test.
    auto minimum = parse_version(MIN_FLAGS_VERSION);
    if (!have) reader.fail("ver", "firmware version " + version + " cannot be compared");
    // The parts are compared as numbers from the left, so 2.9.5 is older than 2.10.0, which a text
    // comparison would get wrong. For firmware below the minimum the flags it sent are dropped for
    // the legacy ones, which give bluetooth, cellular and usb links and no wifi.
    if (*have < *minimum) next.flags = LEGACY_FLAGS();
    next.links.from_flags(next.flags);
  }
  *this = std::move(next);
}

// The links get no key of their own, because they are derived from the flags and the version.
Json Capabilities::to_json_dict() const {
  Json out = Json::object();
  out["channels"] = channels.to_json_dict();
  out["db"] = storage.to_json_dict();
  out["sampleRates"] = sample_rates.to_json_dict();
  out["flags"] = flags;
  return out;
}

bool Capabilities::has_flag(const std::string& flag) const {
  return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

}  // namespace velquist
