/*
 * Derives the GPS channels from the section's rate and enables, and reads and writes the section
 * as JSON. channels builds the list, refresh_channels copies it into the array held_, and both
 * base_channels overloads return pointers to the filled part of that array.
 */
#include "config/gps_config.h"

#include "config/config_read.h"

namespace velquist {

namespace {

BaseChannel gps_channel(const char* name, const std::string& units, int min, int max, int precision, int rate) {
  BaseChannel c;
  c.name = name;
  c.units = units;
  c.min = min;
  c.max = max;
  c.precision = precision;
  c.sampleRate = rate;
  return c;
}

}  // namespace

std::vector<BaseChannel> GpsConfig::channels() const {
  std::vector<BaseChannel> out;
  // A rate of 0 yields an empty list, unlike the tyre and driver sections, which list their
  // disabled channels at rate 0.
  if (sampleRate == 0) return out;
  const int sr = sampleRate;
  // Latitude deliberately shares the longitude's range of -180 to 180.
  if (positionEnabled) {
    out.push_back(gps_channel("Latitude", "Degrees", -180, 180, 6, sr));
    out.push_back(gps_channel("Longitude", "Degrees", -180, 180, 6, sr));
  }
  if (speedEnabled) out.push_back(gps_channel("Speed", speed_units, 0, 150, 2, sr));
  if (altitudeEnabled) out.push_back(gps_channel("Altitude", altitude_units, 0, 4000, 1, sr));
  if (satellitesEnabled) out.push_back(gps_channel("GPSSats", "", 0, 20, 0, sr));
  if (qualityEnabled) out.push_back(gps_channel("GPSQual", "", 0, 5, 0, sr));
  if (DOPEnabled) out.push_back(gps_channel("GPSDOP", "", 0, 20, 1, sr));
  return out;
}

// Returns how many leading entries of held_ are current; later ones may keep old channels and are
// not handed out. Position adds two channels and the other five enables one each, so seven is the
// most, just what held_ has room for. A new channel needs a larger array.
std::size_t GpsConfig::refresh_channels() const {
  const auto fresh = channels();
  // Slots are filled without gaps, so a slot's channel can change: with position turned off,
  // held_[0] goes from Latitude to Speed, and an older pointer to it shows Speed.
  for (std::size_t i = 0; i < fresh.size(); ++i) held_[i] = fresh[i];
  return fresh.size();
}

std::vector<const BaseChannel*> GpsConfig::base_channels() const {
  const std::size_t n = refresh_channels();
  std::vector<const BaseChannel*> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(&held_[i]);
  return out;
}

std::vector<BaseChannel*> GpsConfig::base_channels() {
  const std::size_t n = refresh_channels();
  std::vector<BaseChannel*> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(&held_[i]);
  return out;
}

void GpsConfig::fromJson(const Json& json) {
  // Returns before anything is touched, so the stale flag also stays as it was.
  if (json.is_null() || (json.is_object() && json.empty())) return;
  const SectionReader reader("gpsCfg", SectionReader::got);
  if (!json.is_object()) reader.fail("", "expected an object");
  reader.whole(json, "sr", sampleRate);
  reader.whole(json, "pos", positionEnabled);
  reader.whole(json, "speed", speedEnabled);
  reader.whole(json, "alt", altitudeEnabled);
  reader.whole(json, "sats", satellitesEnabled);
  reader.whole(json, "qual", qualityEnabled);
  reader.whole(json, "dop", DOPEnabled);
  if (const Json* units = reader.object(json, "units")) {
    const SectionReader u = reader.nested("units");
    u.text(*units, "speed", speed_units);
    u.text(*units, "alt", altitude_units);
  }
  // Reached only when every read succeeded; a fault leaves the flag alone.
  stale_ = false;
}

Json GpsConfig::toJson() const {
  Json cfg = Json::object();
  cfg["sr"] = sampleRate;
  cfg["pos"] = positionEnabled;
  cfg["speed"] = speedEnabled;
  cfg["alt"] = altitudeEnabled;
  cfg["sats"] = satellitesEnabled;
  cfg["qual"] = qualityEnabled;
  cfg["dop"] = DOPEnabled;
  Json units = Json::object();
  units["speed"] = speed_units;
  units["alt"] = altitude_units;
  Json out = Json::object();
  out["gpsCfg"] = std::move(cfg);
  out["units"] = std::move(units);
  return out;
}

}  // namespace velquist
