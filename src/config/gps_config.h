#pragma once
// The GPS section: sample rate, which GPS values the logger records and their units; and GpsSample, the
// quality and position of one live reading.
#include "config/base_channel.h"
#include "racecalc/geo/geo_point.h"
#include "util/json.h"

#include <array>
#include <string>
#include <vector>

namespace velquist {

class GpsConfig : public BaseConfig {
 public:
  static constexpr int GPS_QUALITY_NO_FIX = 0;
  static constexpr int GPS_QUALITY_2D = 1;  // a position counts as fixed from here on
  static constexpr int GPS_QUALITY_3D = 2;
  static constexpr int GPS_QUALITY_3D_DGNSS = 3;
  static constexpr int DEFAULT_GPS_SAMPLE_RATE = 10;

  int sampleRate = DEFAULT_GPS_SAMPLE_RATE;
  int positionEnabled = 1;
  int speedEnabled = 1;
  int altitudeEnabled = 1;
  int satellitesEnabled = 1;
  int qualityEnabled = 1;
  int DOPEnabled = 1;
  std::string speed_units = "kph";   // "kph" or "mph"
  std::string altitude_units = "m";  // "m" or "ft"

  // The channels the enables imply, each at the section's rate; none when the rate is 0. Built anew on
  // each call.
  std::vector<BaseChannel> channels() const;
  // The same channels, held by the section; the pointers stay valid for the section's life and show
  // the enables as of the latest call.
  std::vector<const BaseChannel*> base_channels() const override;
  std::vector<BaseChannel*> base_channels() override;

  bool stale() const override { return stale_; }
  void set_stale(bool value) override { stale_ = value; }

  // Reads the inner gpsCfg object (with its "units" object, as the whole configuration keeps it). Nothing
  // for an absent or empty object. Raises ConfigLoadError for a value that is not a whole number; values
  // read before it stay applied.
  void fromJson(const Json& json);
  // {"gpsCfg": {"sr", "pos", "speed", "alt", "sats", "qual", "dop"}, "units": {"speed", "alt"}}
  Json toJson() const;

 private:
  std::size_t refresh_channels() const;
  mutable std::array<BaseChannel, 7> held_;
  bool stale_ = false;
};

struct GpsSample {
  int gps_qual = GpsConfig::GPS_QUALITY_NO_FIX;
  double latitude = 0;
  double longitude = 0;

  // At least a 2D fix at a position whose coordinates are both set.
  bool is_locked() const { return gps_qual > GpsConfig::GPS_QUALITY_NO_FIX && latitude != 0 && longitude != 0; }
  GeoPoint geopoint() const { return GeoPoint(latitude, longitude); }
};

}  // namespace velquist
