/*
 * Reads, writes and compares the analog, IMU, timer, GPIO and PWM channels, and keeps the scaling
 * map an analog channel carries. Each channel class has one field table that drives all three
 * jobs, so its fromJson, toJson and same_as only pass that table to a shared template. Reading
 * works on a copy that replaces the channel once every key has been read, which keeps a faulty
 * object from leaving a half-changed channel. ScalingMap follows the same rule for its two lists,
 * and its setters add the checks for single edits.
 */
#include "config/lgxconfig_channels.h"

#include "config/config_fields.h"
#include "config/config_read.h"
#include "util/log.h"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <typeinfo>

namespace velquist {

namespace {

// Reads the first `points` entries of a list into the bins, from bin 0 on, as they came.
void read_bins(const Json& obj, const char* key, std::vector<Json>& bins, const SectionReader& reader) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return;
  reader.expect_list(*it, key);
  // The shorter length wins: three entries for five bins replace bins 0 to 2 and leave 3 and 4 as
  // they were, and entries past the last bin are ignored.
  std::size_t n = std::min(it->size(), bins.size());
  for (std::size_t i = 0; i < n; ++i) {
    const Json& v = (*it)[i];
    // Only objects and arrays are refused here; other values are stored as they are and converted
    // by cfgread::to_real when a bin is asked for. The fault names the entry by position, such as
    // "raw.2".
    if (v.is_structured()) reader.fail(std::string(key) + "." + std::to_string(i), "expected a number");
    bins[i] = v;
  }
}

// A channel object to read, or nothing for an absent or empty one.
bool channel_object(const Json& json_dict, const SectionReader& reader) {
  // Null has to be sorted out before the object check, since it means nothing to read and not a
  // value of the wrong kind.
  if (json_dict.is_null()) return false;
  reader.expect_object(json_dict);
  return !json_dict.empty();
}

template <typename T>
const T* same_class(const BaseChannel& self, const BaseChannel& other) {
  // Comparing typeid demands exactly the same class; dynamic_cast alone would also accept a class
  // derived from T.
  return typeid(self) == typeid(other) ? dynamic_cast<const T*>(&other) : nullptr;
}

}  // namespace

// ---- ScalingMap ----

ScalingMap::ScalingMap()
    : raw(static_cast<std::size_t>(SCALING_MAP_POINTS), Json(0.0)),
      scaled(static_cast<std::size_t>(SCALING_MAP_POINTS), Json(0.0)) {}

ScalingMap::ScalingMap(std::vector<Json> raw_values, std::vector<Json> scaled_values)
    : raw(std::move(raw_values)), scaled(std::move(scaled_values)) {
  // Both lists get exactly `points` entries, short ones filled with 0.0 and long ones cut, because
  // the accessors check a bin against `points` and not against the list's size.
  raw.resize(static_cast<std::size_t>(points), Json(0.0));
  scaled.resize(static_cast<std::size_t>(points), Json(0.0));
}

void ScalingMap::fromJson(const Json& mapJson) {
  if (mapJson.is_null()) return;
  const SectionReader reader("map", SectionReader::found);
  reader.expect_object(mapJson);
  if (mapJson.empty()) return;
  // With a copy, a fault in "scal" also undoes the "raw" bins already read.
  ScalingMap next = *this;
  read_bins(mapJson, "raw", next.raw, reader);
  read_bins(mapJson, "scal", next.scaled, reader);
  *this = std::move(next);
}

// The bins are held as Json, so a number goes out in the kind it came in: a whole 5 is not turned
// into 5.0 unless a setter stored it.
Json ScalingMap::toJson() const {
  Json out = Json::object();
  out["raw"] = raw;
  out["scal"] = scaled;
  return out;
}

double ScalingMap::getVolts(int bin) const {
  // A bad bin raises here, whereas getScaled logs it and returns 0.
  if (bin < 0 || bin >= points) throw std::out_of_range("ScalingMap: Index error getting volts");
  return cfgread::to_real(raw[static_cast<std::size_t>(bin)]);
}

// Keeps the volts from falling from one bin to the next, equal neighbours allowed. With 1 and 3 on
// either side, a bin takes 1 to 3 and refuses 3.5. In a new map every bin is 0, so a rising curve
// has to be entered from the last bin down: setting bin 1 to 1 while bin 2 is still 0 is refused.
void ScalingMap::setVolts(int bin, const Json& value) {
  double v = 0.0;
  try {
    v = cfgread::to_real(value);
  } catch (const std::invalid_argument&) {
    // Gives text that is not a number the same exception type as the order and minimum checks
    // below; a bad bin still raises std::out_of_range.
    throw ScalingMapException("Value must be numeric");
  }
  if (bin < 0 || bin >= points) throw std::out_of_range("ScalingMap: Index error setting volts");
  const auto b = static_cast<std::size_t>(bin);
  // The last bin has no neighbour above, so nothing here limits it upwards.
  if (bin < points - 1 && v > cfgread::to_real(raw[b + 1])) {
    throw ScalingMapException("Must be less or equal to " + cfgread::number_text(raw[b + 1]));
  }
  if (bin > 0 && v < cfgread::to_real(raw[b - 1])) {
    throw ScalingMapException("Must be greater or equal to " + cfgread::number_text(raw[b - 1]));
  }
  // Bin 0 has no neighbour below, so this is its only lower bound.
  if (v < SCALING_MAP_MIN_VOLTS) {
    throw ScalingMapException("Must be greater than " + cfgread::number_text(Json(SCALING_MAP_MIN_VOLTS)));
  }
  raw[b] = v;
}

double ScalingMap::getScaled(int bin) const {
  if (bin < 0 || bin >= points) {
    vlog::error("ScalingMap: Index error getting scaled value");
    return 0.0;
  }
  return cfgread::to_real(scaled[static_cast<std::size_t>(bin)]);
}

void ScalingMap::setScaled(int bin, const Json& value) {
  // Converted before the bin is checked, so a value that is not numeric raises even for a bad bin.
  // Unlike in setVolts, the conversion's own exception reaches the caller.
  double v = cfgread::to_real(value);
  if (bin < 0 || bin >= points) {
    vlog::error("ScalingMap: Index error setting bin");
    return;
  }
  scaled[static_cast<std::size_t>(bin)] = v;
}

// ---- the channels: their keys after the six every channel has, in the logger's order ----

namespace {

// Shared by the channel's reader and by ScalingMapObject, so faults in the map are reported under
// the same class as the channel's other faults.
const std::string kAnalogChannel = "AnalogChannel";

// The scaling map: an object of its own, its faults named under the key.
struct ScalingMapObject {
  // Has the read and write form the field table expects of a codec. The reader goes unused because
  // ScalingMap::fromJson makes its own, which knows only the map; the rethrow adds the channel
  // class and the key around it. A null map is passed on and changes nothing.
  static void read(const SectionReader&, const Json& obj, const char* key, ScalingMap& v) {
    auto it = obj.find(key);
    if (it == obj.end()) return;
    try {
      v.fromJson(*it);
    } catch (const ConfigLoadError& e) {
      throw e.within(kAnalogChannel, key);
    }
  }
  static void write(Json& obj, const char* key, const ScalingMap& v) { obj[key] = v.toJson(); }
};

// Each row binds a member to its codec and JSON key. A new member needs a row here to be read,
// written and compared at all.
constexpr std::array kAnalogFields{
    cfgfield::field<&AnalogChannel::scalingMode, cfgfield::WholeExact>("scalMod"),
    cfgfield::field<&AnalogChannel::linearScaling, cfgfield::Scalar>("scaling"),
    cfgfield::field<&AnalogChannel::linearOffset, cfgfield::Scalar>("offset"),
    cfgfield::field<&AnalogChannel::alpha, cfgfield::Scalar>("alpha"),
    cfgfield::field<&AnalogChannel::scalingMap, ScalingMapObject>("map"),
};

constexpr std::array kImuFields{
    cfgfield::field<&ImuChannel::mode, cfgfield::WholeExact>("mode"),
    cfgfield::field<&ImuChannel::chan, cfgfield::WholeExact>("chan"),
    cfgfield::field<&ImuChannel::zeroValue, cfgfield::WholeExact>("zeroVal"),
    cfgfield::field<&ImuChannel::alpha, cfgfield::Scalar>("alpha"),
};

// kTimerReadOrder refers to these rows by position, where 2 is speed and 1 is ppr. Adding or
// moving a row means changing that list as well.
constexpr std::array kTimerFields{
    cfgfield::field<&TimerChannel::mode, cfgfield::WholeExact>("mode"),
    cfgfield::field<&TimerChannel::pulsePerRev, cfgfield::ScalarWrittenWhole>("ppr"),
    cfgfield::field<&TimerChannel::speed, cfgfield::WholeExact>("speed"),
    cfgfield::field<&TimerChannel::slowTimer, cfgfield::WholeExact>("st"),
    cfgfield::field<&TimerChannel::alpha, cfgfield::Scalar>("alpha"),
};
// Read as always: mode, speed, ppr, st, alpha.
constexpr std::initializer_list<std::size_t> kTimerReadOrder = {0, 2, 1, 3, 4};

constexpr std::array kGpioFields{
    cfgfield::field<&GpioChannel::mode, cfgfield::WholeExact>("mode"),
};

// Rows 2 and 3 are read the other way round through kPwmReadOrder, so the positions in that list
// have to follow a change here.
constexpr std::array kPwmFields{
    cfgfield::field<&PwmChannel::outputMode, cfgfield::WholeExact>("outMode"),
    cfgfield::field<&PwmChannel::loggingMode, cfgfield::WholeExact>("logMode"),
    cfgfield::field<&PwmChannel::startupDutyCycle, cfgfield::WholeExact>("stDutyCyc"),
    cfgfield::field<&PwmChannel::startupPeriod, cfgfield::WholeExact>("stPeriod"),
};
// Read as always: outMode, logMode, stPeriod, stDutyCyc.
constexpr std::initializer_list<std::size_t> kPwmReadOrder = {0, 1, 3, 2};

// Reads a channel object (nothing for an absent or empty one): the six common keys, then the channel's own
// in `order` (the table's when empty). All or nothing; the channel is no longer stale.
template <typename Channel, typename Fields>
void read_indexed_channel(Channel& channel, const Json& json_dict, const std::string& cls, const Fields& fields,
                          std::initializer_list<std::size_t> order = {}) {
  const SectionReader reader(cls, SectionReader::found);
  // An absent or empty object leaves the stale flag alone too, so an edit not yet written stays
  // marked.
  if (!channel_object(json_dict, reader)) return;
  // Starting from the present channel keeps the values of keys the object does not carry.
  Channel next = channel;
  reader.channel_keys(next, json_dict);
  if (order.size() == 0) {
    cfgfield::read(reader, json_dict, next, fields);
  } else {
    cfgfield::read(reader, json_dict, next, fields, order);
  }
  // Cleared on the copy, so the flag changes together with the values and a read that raises
  // leaves an edited channel stale.
  next.stale = false;
  channel = std::move(next);
}

template <typename Channel, typename Fields>
Json indexed_channel_json(const Channel& channel, const Fields& fields) {
  Json out = Json::object();
  channel.appendJson(out);
  cfgfield::write(out, channel, fields);
  return out;
}

template <typename Channel, typename Fields>
bool same_indexed_channel(const Channel& channel, const BaseChannel& other, const Fields& fields) {
  const auto* o = same_class<Channel>(channel, other);
  // The null test comes first because `*o` needs it. The qualified BaseChannel::same_as avoids
  // virtual dispatch: a plain same_as would call the derived override, which calls this function
  // again without end.
  return o && channel.BaseChannel::same_as(other) && cfgfield::equal(channel, *o, fields);
}

}  // namespace

// The class name passed along serves to name faults. This one uses the shared constant because the
// map's faults need it as well.
void AnalogChannel::fromJson(const Json& json_dict) { read_indexed_channel(*this, json_dict, kAnalogChannel, kAnalogFields); }
Json AnalogChannel::toJson() const { return indexed_channel_json(*this, kAnalogFields); }
bool AnalogChannel::same_as(const BaseChannel& other) const { return same_indexed_channel(*this, other, kAnalogFields); }

void ImuChannel::fromJson(const Json& json_dict) { read_indexed_channel(*this, json_dict, "ImuChannel", kImuFields); }
Json ImuChannel::toJson() const { return indexed_channel_json(*this, kImuFields); }
bool ImuChannel::same_as(const BaseChannel& other) const { return same_indexed_channel(*this, other, kImuFields); }

void TimerChannel::fromJson(const Json& json_dict) {
  read_indexed_channel(*this, json_dict, "TimerChannel", kTimerFields, kTimerReadOrder);
}
Json TimerChannel::toJson() const { return indexed_channel_json(*this, kTimerFields); }
bool TimerChannel::same_as(const BaseChannel& other) const { return same_indexed_channel(*this, other, kTimerFields); }

void GpioChannel::fromJson(const Json& json_dict) { read_indexed_channel(*this, json_dict, "GpioChannel", kGpioFields); }
Json GpioChannel::toJson() const { return indexed_channel_json(*this, kGpioFields); }
bool GpioChannel::same_as(const BaseChannel& other) const { return same_indexed_channel(*this, other, kGpioFields); }

void PwmChannel::fromJson(const Json& json_dict) {
  read_indexed_channel(*this, json_dict, "PwmChannel", kPwmFields, kPwmReadOrder);
}
Json PwmChannel::toJson() const { return indexed_channel_json(*this, kPwmFields); }
bool PwmChannel::same_as(const BaseChannel& other) const { return same_indexed_channel(*this, other, kPwmFields); }

}  // namespace velquist
