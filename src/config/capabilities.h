#pragma once
// What the connected logger has: channel counts per input kind, the highest sample rates, storage
// sizes, its communication links and its feature flags, with the rules for firmware too old to report
// trustworthy flags.
#include "config/version_config.h"
#include "util/json.h"

#include <string>
#include <vector>

namespace velquist {

struct ChannelCapabilities {
  int analog = 8;
  int imu = 6;
  int gpio = 3;
  int timer = 3;
  int pwm = 3;
  int can = 2;          // CAN buses
  int can_channel = 0;  // most CAN mapping channels the logger takes

  // Replaces every count: each converted to a whole number, a missing key gives 0.
  void from_json_dict(const Json& json_dict);
  // {"analog", "imu", "gpio", "pwm", "can", "timer", "canChan"}
  Json to_json_dict() const;
  bool operator==(const ChannelCapabilities&) const = default;
};

struct SampleRateCapabilities {
  int sensor = 1000;  // samples per second
  int gps = 50;

  // Replaces both fields; a missing key gives 0.
  void from_json_dict(const Json& json_dict);
  Json to_json_dict() const;
  bool operator==(const SampleRateCapabilities&) const = default;
};

struct StorageCapabilities {
  int tracks = 200;    // 0: no track database
  int script = 100000;  // 0: runs no script

  // Replaces both fields; a missing key gives 0.
  void from_json_dict(const Json& json_dict);
  Json to_json_dict() const;
  bool operator==(const StorageCapabilities&) const = default;
};

// Derived from the flags; has no JSON form of its own.
struct LinksCapabilities {
  bool bluetooth = true;
  bool btle = false;
  bool cellular = true;
  bool wifi = true;
  bool usb = true;
  bool wifi_telemetry = false;

  // Sets every link to whether its flag word is in the list.
  void from_flags(const std::vector<std::string>& flags);
  bool operator==(const LinksCapabilities&) const = default;
};

class Capabilities {
 public:
  // First firmware whose flags are trusted.
  static inline const std::string MIN_FLAGS_VERSION = "2.10.0";
  static const std::vector<std::string>& LEGACY_FLAGS();

  ChannelCapabilities channels;
  SampleRateCapabilities sample_rates;
  StorageCapabilities storage;
  LinksCapabilities links;
  std::vector<std::string> flags;

  // Fills the record from the logger's "capabilities" object. With a version, firmware before
  // MIN_FLAGS_VERSION gets the legacy flags, and the links are derived from the flags. All or nothing:
  // a fault raises ConfigLoadError("capabilities", key, ...) and changes no field.
  void from_json_dict(const Json& json_dict, const VersionConfig* version_config = nullptr);
  void from_json_dict(const Json& json_dict, const VersionConfig& version_config) {
    from_json_dict(json_dict, &version_config);
  }
  // {"channels": {...}, "db": {...}, "sampleRates": {...}, "flags": [...]}; links are not written.
  Json to_json_dict() const;

  bool has_flag(const std::string& flag) const;

  bool has_msc() const { return has_flag("msc"); }
  bool has_gps() const { return has_flag("gps"); }
  bool has_can_term() const { return has_flag("can_term"); }
  bool has_streaming() const { return has_flag("telemstream"); }
  bool has_camera_control() const { return has_flag("camctl"); }
  bool has_sd_logging() const { return has_flag("sd"); }
  bool has_driverid() const { return has_flag("driverid"); }
  bool has_tpms() const { return has_flag("tpms"); }
  bool has_imu() const { return channels.imu > 0; }
  bool has_analog() const { return channels.analog > 0; }
  bool has_gpio() const { return channels.gpio > 0; }
  bool has_pwm() const { return channels.pwm > 0; }
  bool has_timer() const { return channels.timer > 0; }
  bool has_can_channel() const { return channels.can_channel > 0; }
  bool has_script() const { return storage.script > 0; }
  bool has_bluetooth() const { return links.bluetooth; }
  bool has_cellular() const { return links.cellular; }
  bool has_wifi() const { return links.wifi; }
  bool has_wifi_telemetry() const { return links.wifi_telemetry; }

  bool operator==(const Capabilities&) const = default;
};

}  // namespace velquist
