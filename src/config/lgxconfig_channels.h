#pragma once
// The input and output sections whose channels the logger addresses by index: analog inputs (with
// their scaling), accelerometer and gyro axes, pulse inputs, digital inputs/outputs and analog/pulse
// outputs. Each channel converts itself from and to the logger's short-key JSON.
#include "config/base_channel.h"
#include "config/capabilities.h"
#include "config/config_error.h"
#include "util/json.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <vector>

namespace velquist {

inline constexpr int ANALOG_SCALING_MODE_RAW = 0;
inline constexpr int ANALOG_SCALING_MODE_LINEAR = 1;
inline constexpr int ANALOG_SCALING_MODE_MAP = 2;

inline constexpr int IMU_CHANNEL_COUNT = 6;
inline constexpr std::array<int, 3> IMU_ACCEL_CHANNEL_IDS = {0, 1, 2};
inline constexpr std::array<int, 3> IMU_GYRO_CHANNEL_IDS = {3, 4, 5};
inline constexpr int IMU_MODE_DISABLED = 0;
inline constexpr int IMU_MODE_NORMAL = 1;
inline constexpr int IMU_MODE_INVERTED = 2;

// A message for the user about a scaling-map value that was refused.
class ScalingMapException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The five-point voltage-to-value table of an analog channel. Values are held as they came (a whole
// number from the logger stays whole); values set by the editor are reals.
class ScalingMap {
 public:
  static constexpr int SCALING_MAP_POINTS = 5;
  static constexpr double SCALING_MAP_MIN_VOLTS = 0.0;

  int points = SCALING_MAP_POINTS;
  std::vector<Json> raw;     // volts per bin
  std::vector<Json> scaled;  // value per bin

  ScalingMap();
  // Lists longer than `points` are cut, shorter ones padded with 0.0.
  ScalingMap(std::vector<Json> raw, std::vector<Json> scaled);

  // Nothing for an absent or empty object; a non-empty "raw" ("scal") list replaces bins from 0 on.
  void fromJson(const Json& mapJson);
  // {"raw": [...], "scal": [...]}
  Json toJson() const;

  // Throws std::out_of_range for a bin outside 0 to 4.
  double getVolts(int bin) const;
  // Checks neighbours and the minimum; throws ScalingMapException with the message for the user.
  void setVolts(int bin, const Json& value);
  // 0 and an error log line for a bin outside 0 to 4.
  double getScaled(int bin) const;
  // Stores the value as a real; throws std::invalid_argument when it is no number. A bin outside 0 to 4
  // is logged and changes nothing.
  void setScaled(int bin, const Json& value);

  bool operator==(const ScalingMap&) const = default;
};

class AnalogChannel : public BaseChannel {
 public:
  int scalingMode = ANALOG_SCALING_MODE_RAW;
  Json linearScaling = 0;
  Json linearOffset = 0;
  Json alpha = 0;
  ScalingMap scalingMap;

  // Nothing for an absent or empty object; otherwise reads the keys present and clears stale.
  void fromJson(const Json& json_dict);
  Json toJson() const;
  bool same_as(const BaseChannel& other) const override;
};

class ImuChannel : public BaseChannel {
 public:
  int mode = IMU_MODE_DISABLED;
  int chan = 0;  // physical axis: 0 X, 1 Y, 2 Z, 3 yaw, 4 pitch, 5 roll
  int zeroValue = 0;
  Json alpha = 0;

  void fromJson(const Json& json_dict);
  Json toJson() const;
  bool same_as(const BaseChannel& other) const override;
};

class TimerChannel : public BaseChannel {
 public:
  int mode = 0;   // 0 RPM, 1 frequency, 2 period in ms, 3 period in us
  int speed = 0;  // 0 slow, 1 medium, 2 fast
  Json pulsePerRev = 0;
  int slowTimer = 0;
  Json alpha = 0;

  void fromJson(const Json& json_dict);
  // Pulses per revolution without a fractional part are written whole (2.0 -> 2).
  Json toJson() const;
  bool same_as(const BaseChannel& other) const override;
};

class GpioChannel : public BaseChannel {
 public:
  int mode = 0;  // 0 input, 1 output

  void fromJson(const Json& json_dict);
  Json toJson() const;
  bool same_as(const BaseChannel& other) const override;
};

class PwmChannel : public BaseChannel {
 public:
  int outputMode = 0;   // 0 analog, 1 frequency
  int loggingMode = 0;  // 0 period, 1 duty cycle, 2 volts
  int startupPeriod = 0;
  int startupDutyCycle = 0;

  void fromJson(const Json& json_dict);
  Json toJson() const;
  bool same_as(const BaseChannel& other) const override;
};

// A section of channels addressed by index; its JSON maps "0", "1", ... to the channels.
template <typename Channel>
class IndexedChannelConfig : public BaseConfig {
 public:
  int channelCount = 0;
  std::vector<Channel> channels;

  // Replaces the list by channelCount default channels unless it already holds exactly that many.
  void build_channels() {
    if (static_cast<int>(channels.size()) != channelCount) {
      channels.assign(static_cast<std::size_t>(std::max(channelCount, 0)), Channel{});
    }
  }

  // {json_key: {"0": {...}, ...}} over the first channelCount channels.
  Json toJson() const {
    Json inner = Json::object();
    std::size_t n = std::min(static_cast<std::size_t>(std::max(channelCount, 0)), channels.size());
    for (std::size_t i = 0; i < n; ++i) inner[std::to_string(i)] = channels[i].toJson();
    Json out = Json::object();
    out[json_key_] = std::move(inner);
    return out;
  }

  const std::string& json_key() const { return json_key_; }

  std::vector<const BaseChannel*> base_channels() const override {
    std::vector<const BaseChannel*> out;
    for (const auto& c : channels) out.push_back(&c);
    return out;
  }
  std::vector<BaseChannel*> base_channels() override {
    std::vector<BaseChannel*> out;
    for (auto& c : channels) out.push_back(&c);
    return out;
  }

 protected:
  explicit IndexedChannelConfig(std::string json_key, int count = 0)
      : channelCount(count), json_key_(std::move(json_key)) {
    build_channels();
  }

  // Sizes the list to `count` (when given) and reads each entry present into its channel. All or
  // nothing: on a fault no channel changes and ConfigLoadError names the section and index.
  void read(const Json& obj, const int* count) {
    if (!obj.is_null() && !obj.is_object()) {
      throw ConfigLoadError(json_key_, {}, "expected an object mapping channel numbers to channels");
    }
    const int n = std::max(count ? *count : channelCount, 0);
    const bool keep = static_cast<int>(channels.size()) == n;
    std::vector<Channel> next = keep ? channels : std::vector<Channel>(static_cast<std::size_t>(n));
    if (obj.is_object()) {
      for (int i = 0; i < n; ++i) {
        const std::string index = std::to_string(i);
        auto it = obj.find(index);
        if (it == obj.end()) continue;
        try {
          next[static_cast<std::size_t>(i)].fromJson(*it);
        } catch (const ConfigLoadError& e) {
          throw e.within(json_key_, index);
        }
      }
    }
    channelCount = n;
    if (keep) {
      // Assign in place so the channel objects others hold stay the same.
      for (std::size_t i = 0; i < next.size(); ++i) channels[i] = next[i];
    } else {
      channels = std::move(next);
    }
  }

 private:
  std::string json_key_;
};

class AnalogConfig : public IndexedChannelConfig<AnalogChannel> {
 public:
  static inline const std::string JSON_KEY = "analogCfg";
  AnalogConfig() : IndexedChannelConfig(JSON_KEY) {}
  void fromJson(const Json& obj) { read(obj, nullptr); }
  // Takes the channel count from capabilities.channels.analog first.
  void fromJson(const Json& obj, const Capabilities& capabilities) { read(obj, &capabilities.channels.analog); }
};

class ImuConfig : public IndexedChannelConfig<ImuChannel> {
 public:
  static inline const std::string JSON_KEY = "imuCfg";
  ImuConfig() : IndexedChannelConfig(JSON_KEY, IMU_CHANNEL_COUNT) {}
  // Always six channels, whatever the logger's capabilities say.
  void fromJson(const Json& obj) {
    const int n = IMU_CHANNEL_COUNT;
    read(obj, &n);
  }
};

class TimerConfig : public IndexedChannelConfig<TimerChannel> {
 public:
  static inline const std::string JSON_KEY = "timerCfg";
  TimerConfig() : IndexedChannelConfig(JSON_KEY) {}
  void fromJson(const Json& obj) { read(obj, nullptr); }
  void fromJson(const Json& obj, const Capabilities& capabilities) { read(obj, &capabilities.channels.timer); }
};

class GpioConfig : public IndexedChannelConfig<GpioChannel> {
 public:
  static inline const std::string JSON_KEY = "gpioCfg";
  GpioConfig() : IndexedChannelConfig(JSON_KEY) {}
  void fromJson(const Json& obj) { read(obj, nullptr); }
  void fromJson(const Json& obj, const Capabilities& capabilities) { read(obj, &capabilities.channels.gpio); }
};

class PwmConfig : public IndexedChannelConfig<PwmChannel> {
 public:
  static inline const std::string JSON_KEY = "pwmCfg";
  PwmConfig() : IndexedChannelConfig(JSON_KEY) {}
  void fromJson(const Json& obj) { read(obj, nullptr); }
  void fromJson(const Json& obj, const Capabilities& capabilities) { read(obj, &capabilities.channels.pwm); }
};

}  // namespace velquist
