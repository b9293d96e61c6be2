#pragma once
// One channel's description: name, units, display range, precision, sample rate and kind, with the
// logger's short JSON form.
#include "util/json.h"
#include "util/ordered_map.h"

#include <string>

namespace velquist {

// Channel kinds (there is no kind 3).
inline constexpr int CHANNEL_TYPE_UNKNOWN = 0;
inline constexpr int CHANNEL_TYPE_SENSOR = 1;
inline constexpr int CHANNEL_TYPE_IMU = 2;
inline constexpr int CHANNEL_TYPE_TIME = 4;
inline constexpr int CHANNEL_TYPE_STATS = 5;
inline constexpr int CHANNEL_TYPE_UTC = 6;
inline constexpr int CHANNEL_TYPE_GPS = 7;

struct ChannelMeta {
  static inline const std::string DEFAULT_NAME = "";
  static inline const std::string DEFAULT_UNITS = "";
  static constexpr int DEFAULT_MIN = 0;
  static constexpr int DEFAULT_MAX = 100;
  static constexpr int DEFAULT_PRECISION = 0;
  static constexpr int DEFAULT_SAMPLE_RATE = 1;
  static constexpr int DEFAULT_TYPE = CHANNEL_TYPE_UNKNOWN;

  std::string name = DEFAULT_NAME;
  std::string units = DEFAULT_UNITS;
  Json min = DEFAULT_MIN;  // a number, integer or real as it came
  Json max = DEFAULT_MAX;
  int precision = DEFAULT_PRECISION;
  int sampleRate = DEFAULT_SAMPLE_RATE;
  int type = DEFAULT_TYPE;

  double min_value() const { return min.is_number() ? min.get<double>() : 0.0; }
  double max_value() const { return max.is_number() ? max.get<double>() : 0.0; }

  // Overwrites each field whose key is present; sr and type become integers (10.0 -> 10).
  // Throws std::invalid_argument when a present value cannot be converted.
  void from_json(const Json& obj);
  // All seven keys: nm, ut, min, max, prec, sr, type.
  Json to_dict() const;
  // "ChannelMeta - name(units) min/max (min/max) prec: p sr: s"
  std::string to_string() const;

  // Keeps letters, digits (Unicode), spaces and underscores.
  static std::string filter_name(const std::string& text);

  bool operator==(const ChannelMeta& o) const {
    return name == o.name && units == o.units && min == o.min && max == o.max && precision == o.precision &&
           sampleRate == o.sampleRate && type == o.type;
  }
};

// The module-wide record named "Unknown"; never altered.
const ChannelMeta& UNKNOWN_CHANNEL();

// Channel name -> metadata, in channel order.
using ChannelMetaMap = OrderedMap<std::string, ChannelMeta>;

}  // namespace velquist
