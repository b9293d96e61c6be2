#include "config/lgxconfig_channels.h"

#include "config/config_read.h"
#include "util/log.h"

#include <cmath>
#include <typeinfo>

namespace velquist {

namespace {

// Reads the first `points` entries of a list into the bins, from bin 0 on, as they came.
void read_bins(const Json& obj, const char* key, std::vector<Json>& bins, const SectionReader& reader) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return;
  reader.expect_list(*it, key);
  std::size_t n = std::min(it->size(), bins.size());
  for (std::size_t i = 0; i < n; ++i) {
    const Json& v = (*it)[i];
    if (v.is_structured()) reader.fail(std::string(key) + "." + std::to_string(i), "expected a number");
    bins[i] = v;
  }
}

// A channel object to read, or nothing for an absent or empty one.
bool channel_object(const Json& json_dict, const SectionReader& reader) {
  if (json_dict.is_null()) return false;
  reader.expect_object(json_dict);
  return !json_dict.empty();
}

// A whole-valued real is written as a whole number; anything else as it is.
Json whole_if_integral(const Json& v) {
  if (!v.is_number_float()) return v;
  double d = v.get<double>();
  if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e18) return static_cast<long long>(d);
  return v;
}

template <typename T>
const T* same_class(const BaseChannel& self, const BaseChannel& other) {
  return typeid(self) == typeid(other) ? dynamic_cast<const T*>(&other) : nullptr;
}

}  // namespace

// ---- ScalingMap ----

ScalingMap::ScalingMap()
    : raw(static_cast<std::size_t>(SCALING_MAP_POINTS), Json(0.0)),
      scaled(static_cast<std::size_t>(SCALING_MAP_POINTS), Json(0.0)) {}

ScalingMap::ScalingMap(std::vector<Json> raw_values, std::vector<Json> scaled_values)
    : raw(std::move(raw_values)), scaled(std::move(scaled_values)) {
  raw.resize(static_cast<std::size_t>(points), Json(0.0));
  scaled.resize(static_cast<std::size_t>(points), Json(0.0));
}

void ScalingMap::fromJson(const Json& mapJson) {
  if (mapJson.is_null()) return;
  const SectionReader reader("map", SectionReader::found);
  reader.expect_object(mapJson);
  if (mapJson.empty()) return;
  ScalingMap next = *this;
  read_bins(mapJson, "raw", next.raw, reader);
  read_bins(mapJson, "scal", next.scaled, reader);
  *this = std::move(next);
}

Json ScalingMap::toJson() const {
  Json out = Json::object();
  out["raw"] = raw;
  out["scal"] = scaled;
  return out;
}

double ScalingMap::getVolts(int bin) const {
  if (bin < 0 || bin >= points) throw std::out_of_range("ScalingMap: Index error getting volts");
  return cfgread::to_real(raw[static_cast<std::size_t>(bin)]);
}

void ScalingMap::setVolts(int bin, const Json& value) {
  double v = 0.0;
  try {
    v = cfgread::to_real(value);
  } catch (const std::invalid_argument&) {
    throw ScalingMapException("Value must be numeric");
  }
  if (bin < 0 || bin >= points) throw std::out_of_range("ScalingMap: Index error setting volts");
  const auto b = static_cast<std::size_t>(bin);
  if (bin < points - 1 && v > cfgread::to_real(raw[b + 1])) {
    throw ScalingMapException("Must be less or equal to " + cfgread::number_text(raw[b + 1]));
  }
  if (bin > 0 && v < cfgread::to_real(raw[b - 1])) {
    throw ScalingMapException("Must be greater or equal to " + cfgread::number_text(raw[b - 1]));
  }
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
  double v = cfgread::to_real(value);
  if (bin < 0 || bin >= points) {
    vlog::error("ScalingMap: Index error setting bin");
    return;
  }
  scaled[static_cast<std::size_t>(bin)] = v;
}

// ---- AnalogChannel ----

void AnalogChannel::fromJson(const Json& json_dict) {
  static const std::string cls = "AnalogChannel";
  const SectionReader reader(cls, SectionReader::found);
  if (!channel_object(json_dict, reader)) return;
  AnalogChannel next = *this;
  reader.channel_keys(next, json_dict);
  reader.whole_exact(json_dict, "scalMod", next.scalingMode);
  reader.scalar(json_dict, "scaling", next.linearScaling);
  reader.scalar(json_dict, "offset", next.linearOffset);
  reader.scalar(json_dict, "alpha", next.alpha);
  if (auto it = json_dict.find("map"); it != json_dict.end()) {
    try {
      next.scalingMap.fromJson(*it);
    } catch (const ConfigLoadError& e) {
      throw e.within(cls, "map");
    }
  }
  next.stale = false;
  *this = std::move(next);
}

Json AnalogChannel::toJson() const {
  Json out = Json::object();
  appendJson(out);
  out["scalMod"] = scalingMode;
  out["scaling"] = linearScaling;
  out["offset"] = linearOffset;
  out["alpha"] = alpha;
  out["map"] = scalingMap.toJson();
  return out;
}

bool AnalogChannel::same_as(const BaseChannel& other) const {
  const auto* o = same_class<AnalogChannel>(*this, other);
  return o && common_equal(other) && scalingMode == o->scalingMode && linearScaling == o->linearScaling &&
         linearOffset == o->linearOffset && alpha == o->alpha && scalingMap == o->scalingMap;
}

// ---- ImuChannel ----

void ImuChannel::fromJson(const Json& json_dict) {
  const SectionReader reader("ImuChannel", SectionReader::found);
  if (!channel_object(json_dict, reader)) return;
  ImuChannel next = *this;
  reader.channel_keys(next, json_dict);
  reader.whole_exact(json_dict, "mode", next.mode);
  reader.whole_exact(json_dict, "chan", next.chan);
  reader.whole_exact(json_dict, "zeroVal", next.zeroValue);
  reader.scalar(json_dict, "alpha", next.alpha);
  next.stale = false;
  *this = std::move(next);
}

Json ImuChannel::toJson() const {
  Json out = Json::object();
  appendJson(out);
  out["mode"] = mode;
  out["chan"] = chan;
  out["zeroVal"] = zeroValue;
  out["alpha"] = alpha;
  return out;
}

bool ImuChannel::same_as(const BaseChannel& other) const {
  const auto* o = same_class<ImuChannel>(*this, other);
  return o && common_equal(other) && mode == o->mode && chan == o->chan && zeroValue == o->zeroValue &&
         alpha == o->alpha;
}

// ---- TimerChannel ----

void TimerChannel::fromJson(const Json& json_dict) {
  const SectionReader reader("TimerChannel", SectionReader::found);
  if (!channel_object(json_dict, reader)) return;
  TimerChannel next = *this;
  reader.channel_keys(next, json_dict);
  reader.whole_exact(json_dict, "mode", next.mode);
  reader.whole_exact(json_dict, "speed", next.speed);
  reader.scalar(json_dict, "ppr", next.pulsePerRev);
  reader.whole_exact(json_dict, "st", next.slowTimer);
  reader.scalar(json_dict, "alpha", next.alpha);
  next.stale = false;
  *this = std::move(next);
}

Json TimerChannel::toJson() const {
  Json out = Json::object();
  appendJson(out);
  out["mode"] = mode;
  out["ppr"] = whole_if_integral(pulsePerRev);
  out["speed"] = speed;
  out["st"] = slowTimer;
  out["alpha"] = alpha;
  return out;
}

bool TimerChannel::same_as(const BaseChannel& other) const {
  const auto* o = same_class<TimerChannel>(*this, other);
  return o && common_equal(other) && mode == o->mode && speed == o->speed && pulsePerRev == o->pulsePerRev &&
         slowTimer == o->slowTimer && alpha == o->alpha;
}

// ---- GpioChannel ----

void GpioChannel::fromJson(const Json& json_dict) {
  const SectionReader reader("GpioChannel", SectionReader::found);
  if (!channel_object(json_dict, reader)) return;
  GpioChannel next = *this;
  reader.channel_keys(next, json_dict);
  reader.whole_exact(json_dict, "mode", next.mode);
  next.stale = false;
  *this = std::move(next);
}

Json GpioChannel::toJson() const {
  Json out = Json::object();
  appendJson(out);
  out["mode"] = mode;
  return out;
}

bool GpioChannel::same_as(const BaseChannel& other) const {
  const auto* o = same_class<GpioChannel>(*this, other);
  return o && common_equal(other) && mode == o->mode;
}

// ---- PwmChannel ----

void PwmChannel::fromJson(const Json& json_dict) {
  const SectionReader reader("PwmChannel", SectionReader::found);
  if (!channel_object(json_dict, reader)) return;
  PwmChannel next = *this;
  reader.channel_keys(next, json_dict);
  reader.whole_exact(json_dict, "outMode", next.outputMode);
  reader.whole_exact(json_dict, "logMode", next.loggingMode);
  reader.whole_exact(json_dict, "stPeriod", next.startupPeriod);
  reader.whole_exact(json_dict, "stDutyCyc", next.startupDutyCycle);
  next.stale = false;
  *this = std::move(next);
}

Json PwmChannel::toJson() const {
  Json out = Json::object();
  appendJson(out);
  out["outMode"] = outputMode;
  out["logMode"] = loggingMode;
  out["stDutyCyc"] = startupDutyCycle;
  out["stPeriod"] = startupPeriod;
  return out;
}

bool PwmChannel::same_as(const BaseChannel& other) const {
  const auto* o = same_class<PwmChannel>(*this, other);
  return o && common_equal(other) && outputMode == o->outputMode && loggingMode == o->loggingMode &&
         startupPeriod == o->startupPeriod && startupDutyCycle == o->startupDutyCycle;
}

}  // namespace velquist
