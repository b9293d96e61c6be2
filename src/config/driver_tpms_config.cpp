/*
 * Turns the driver-tag and tyre-sensor sections into JSON and back, and derives from their
 * settings the channels the logger records. Each from_json reads into locals or a scratch object
 * and assigns to the members only once the reads have succeeded, so a fault part way leaves the
 * section as it was. The device lists go through read_list, which builds one element per entry
 * with that element's own from_json. base_channels rebuilds derived_ from the current enables and
 * units and hands out pointers into it.
 */
#include "config/driver_tpms_config.h"

#include "config/config_read.h"

#include <array>
#include <stdexcept>
#include <utility>

namespace velquist {

namespace {

// A disabled channel is still built, with a sample rate of 0, so the channel lists keep their
// length and order whatever the enables say.
BaseChannel make_channel(const std::string& name, const std::string& units, int min, int max, int precision,
                         bool enabled) {
  BaseChannel c;
  c.name = name;
  c.units = units;
  c.min = min;
  c.max = max;
  c.precision = precision;
  c.sampleRate = enabled ? 1 : 0;
  return c;
}

// A list of records read one by one; a fault names the entry.
template <typename T>
std::vector<T> read_list(const Json& data, const char* key, const std::string& section) {
  // An absent key gives an empty list, which the caller then stores in place of its old one.
  const SectionReader reader(section, SectionReader::found);
  std::vector<T> out;
  if (!reader.present(data, key)) return out;
  const Json& list = data.at(key);
  reader.expect_list(list, key);
  for (std::size_t i = 0; i < list.size(); ++i) {
    // The index counts from 0, so a fault in the third sensor is placed at "sensors.2".
    const std::string where = std::string(key) + "." + std::to_string(i);
    if (!list[i].is_object()) reader.fail(where, "expected an object");
    try {
      // Each element starts from its defaults, so a sensor entry without "cnr" gets CORNER_LF, not
      // the corner of the sensor that held this position before.
      out.emplace_back().from_json(list[i]);
    } catch (const ConfigLoadError& e) {
      // The element's error knows only its own section; within adds the enclosing section and the
      // entry, so the message leads to the right one in the list.
      throw e.within(section, where);
    }
  }
  return out;
}

// Reads an enumerator stored as its number. The value starts as `current`, so an absent key keeps
// it. The range check comes before the cast and relies on the enumerators running from 0 to `last`
// without gaps: with last = 1, a 2 is refused.
template <typename E>
E enum_of(const Json& data, const char* key, E current, int last, const SectionReader& reader) {
  int v = static_cast<int>(current);
  reader.whole_exact(data, key, v);
  if (v < 0 || v > last) {
    reader.fail(key, "value " + std::to_string(v) + " is out of range 0 to " + std::to_string(last));
  }
  return static_cast<E>(v);
}

// The pointers aim at the vector's own elements and hold only until it is reassigned or resized.
std::vector<const BaseChannel*> pointers(const std::vector<BaseChannel>& v) {
  std::vector<const BaseChannel*> out;
  for (const auto& c : v) out.push_back(&c);
  return out;
}

std::vector<BaseChannel*> pointers(std::vector<BaseChannel>& v) {
  std::vector<BaseChannel*> out;
  for (auto& c : v) out.push_back(&c);
  return out;
}

}  // namespace

// ---- BluetoothDevice ----

void BluetoothDevice::from_json(const Json& data) {
  const SectionReader reader("BluetoothDevice", SectionReader::found);
  reader.expect_object(data);
  // Both texts start empty, which is what an absent key leaves, and the members change only after
  // both reads succeed.
  std::string next_id;
  std::string next_name;
  reader.text(data, "id", next_id);
  reader.text(data, "nm", next_name);
  id = std::move(next_id);
  name = std::move(next_name);
}

Json BluetoothDevice::to_json() const {
  Json out = Json::object();
  out["id"] = id;
  out["nm"] = name;
  return out;
}

// ---- enumerations ----

std::string long_name(TpmsCorner corner) {
  switch (corner) {
    case TpmsCorner::CORNER_LF: return "Left Front";
    case TpmsCorner::CORNER_RF: return "Right Front";
    case TpmsCorner::CORNER_LR: return "Left Rear";
    case TpmsCorner::CORNER_RR: return "Right Rear";
  }
  // Reached only by a value cast from outside the four corners; it yields empty text.
  return {};
}

std::string to_string(TpmsCorner corner) { return long_name(corner); }

// Takes a long long so that a large number is checked at full width before it is narrowed to the
// enumeration.
TpmsCorner tpms_corner_from_int(long long value) {
  if (value < 0 || value > 3) throw std::invalid_argument(std::to_string(value) + " is not a valid TpmsCorner");
  return static_cast<TpmsCorner>(value);
}

std::string name_of(TemperatureUnits units) { return units == TemperatureUnits::F ? "F" : "C"; }
std::string name_of(PressureUnits units) { return units == PressureUnits::PSI ? "PSI" : "BAR"; }

TemperatureUnits temperature_units_from_name(const std::string& name) {
  if (name == "C") return TemperatureUnits::C;
  if (name == "F") return TemperatureUnits::F;
  throw std::invalid_argument("unknown temperature units " + name);
}

PressureUnits pressure_units_from_name(const std::string& name) {
  if (name == "BAR") return PressureUnits::BAR;
  if (name == "PSI") return PressureUnits::PSI;
  throw std::invalid_argument("unknown pressure units " + name);
}

// ---- BluetoothTpmsDevice ----

void BluetoothTpmsDevice::from_json(const Json& data) {
  const SectionReader reader("BluetoothTpmsDevice", SectionReader::found);
  reader.expect_object(data);
  BluetoothTpmsDevice next;
  reader.text(data, "id", next.id);
  reader.text(data, "tag", next.tag);
  // Falls back to this object's corner, not that of the fresh `next`, so an absent "cnr" leaves
  // the corner unchanged while id and tag become empty.
  next.corner = enum_of(data, "cnr", corner, 3, reader);
  *this = std::move(next);
}

Json BluetoothTpmsDevice::to_json() const {
  Json out = Json::object();
  out["id"] = id;
  out["cnr"] = static_cast<int>(corner);
  out["tag"] = tag;
  return out;
}

// ---- DriverIdConfig ----

void DriverIdConfig::from_json(const Json& data) {
  const std::string& s = JSON_KEY;
  const SectionReader reader(s, SectionReader::found);
  reader.expect_object(data);
  bool en = false;
  bool hr = false;
  reader.truth(data, "en", en);
  reader.truth(data, "hrEn", hr);
  // Read before any member is assigned: a bad driver entry throws here with the old enables still
  // in place.
  auto devices = read_list<BluetoothDevice>(data, "drivers", s);
  driverid_enabled = en;
  heartrate_enabled = hr;
  driver_devices = std::move(devices);
}

Json DriverIdConfig::to_json() const {
  Json drivers = Json::array();
  for (const auto& d : driver_devices) drivers.push_back(d.to_json());
  Json inner = Json::object();
  inner["en"] = driverid_enabled ? 1 : 0;
  inner["hrEn"] = heartrate_enabled ? 1 : 0;
  inner["drivers"] = std::move(drivers);
  // The section is wrapped under its key here, while from_json expects the inner object, so a
  // caller unwraps it first.
  Json out = Json::object();
  out[JSON_KEY] = std::move(inner);
  return out;
}

std::vector<BaseChannel> DriverIdConfig::channels() const {
  return {
      make_channel(CHANNEL_NAME_DRIVER, UNITS_DRIVER, MIN_DRIVER, MAX_DRIVER, PRECISION_DRIVER, driverid_enabled),
      make_channel(CHANNEL_NAME_HEART_RATE, UNITS_HEART_RATE, MIN_HEART_RATE, MAX_HEART_RATE, PRECISION_HEART_RATE,
                   heartrate_enabled),
  };
}

std::vector<const BaseChannel*> DriverIdConfig::base_channels() const {
  // Reassigning derived_ ends the life of pointers from an earlier call of either overload; fetch
  // them again after each call.
  derived_ = channels();
  // as_const picks the overload of pointers that yields const pointers, since derived_ is mutable
  // and so not const even here.
  return pointers(std::as_const(derived_));
}

std::vector<BaseChannel*> DriverIdConfig::base_channels() {
  derived_ = channels();
  return pointers(derived_);
}

// ---- TpmsConfig ----

void TpmsConfig::from_json(const Json& data) {
  const std::string& s = JSON_KEY;
  const SectionReader reader(s, SectionReader::found);
  reader.expect_object(data);
  // The copy carries the current units, while the two enables are reset so that an absent key
  // means off.
  TpmsConfig next = *this;
  next.pressure_enabled = false;
  next.temperature_enabled = false;
  reader.truth(data, "pressEn", next.pressure_enabled);
  reader.truth(data, "tempEn", next.temperature_enabled);
  next.pressure_units = enum_of(data, "pressUnits", pressure_units, 1, reader);
  next.temperature_units = enum_of(data, "tempUnits", temperature_units, 1, reader);
  next.sensors = read_list<BluetoothTpmsDevice>(data, "sensors", s);
  // Copied member by member rather than as a whole, so that stale_ and derived_ are not touched.
  pressure_enabled = next.pressure_enabled;
  temperature_enabled = next.temperature_enabled;
  pressure_units = next.pressure_units;
  temperature_units = next.temperature_units;
  sensors = std::move(next.sensors);
}

Json TpmsConfig::to_json() const {
  Json list = Json::array();
  for (const auto& d : sensors) list.push_back(d.to_json());
  Json inner = Json::object();
  inner["pressEn"] = pressure_enabled ? 1 : 0;
  inner["tempEn"] = temperature_enabled ? 1 : 0;
  // Units go out as the enumerator's number, the form enum_of reads back: PSI is 1.
  inner["pressUnits"] = static_cast<int>(pressure_units);
  inner["tempUnits"] = static_cast<int>(temperature_units);
  inner["sensors"] = std::move(list);
  Json out = Json::object();
  out[JSON_KEY] = std::move(inner);
  return out;
}

// Gives eight entries in a fixed order, four pressures and then four temperatures, by corner. The
// units set name, range and precision together: in PSI, TirePressLF runs 0 to 50 with no decimals;
// in BAR, 0 to 4 with two.
std::vector<BaseChannel> TpmsConfig::channels() const {
  static const std::array<const char*, 4> corners = {"LF", "RF", "LR", "RR"};
  const bool psi = pressure_units == PressureUnits::PSI;
  const bool fahrenheit = temperature_units == TemperatureUnits::F;
  std::vector<BaseChannel> out;
  for (const char* c : corners) {
    out.push_back(make_channel(std::string("TirePress") + c, psi ? UNITS_PSI : UNITS_BAR, 0,
                               psi ? MAX_PRESSURE_PSI : MAX_PRESSURE_BAR, psi ? PRECISION_PSI : PRECISION_BAR,
                               pressure_enabled));
  }
  for (const char* c : corners) {
    out.push_back(make_channel(std::string("TireITmp") + c, fahrenheit ? UNITS_F : UNITS_C, 0,
                               fahrenheit ? MAX_TEMPERATURE_F : MAX_TEMPERATURE_C,
                               fahrenheit ? PRECISION_F : PRECISION_C, temperature_enabled));
  }
  return out;
}

std::vector<const BaseChannel*> TpmsConfig::base_channels() const {
  derived_ = channels();
  return pointers(std::as_const(derived_));
}

std::vector<BaseChannel*> TpmsConfig::base_channels() {
  derived_ = channels();
  return pointers(derived_);
}

}  // namespace velquist
