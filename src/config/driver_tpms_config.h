#pragma once
// Paired Bluetooth devices: driver tags and heart-rate belts that identify the driver, and tyre sensors
// that report pressure and temperature per corner, with the channels the logger records for them.
#include "config/base_channel.h"
#include "util/json.h"

#include <string>
#include <vector>

namespace velquist {

class BluetoothDevice {
 public:
  std::string id;  // as the logger's scan reports it
  std::string name;

  virtual ~BluetoothDevice() = default;
  // Reads "id" and "nm"; an absent key gives empty text.
  void from_json(const Json& data);
  // {"id", "nm"}
  Json to_json() const;

  bool operator==(const BluetoothDevice&) const = default;
};

enum class TpmsCorner : int { CORNER_LF = 0, CORNER_RF = 1, CORNER_LR = 2, CORNER_RR = 3 };
// "Left Front", "Right Front", "Left Rear", "Right Rear"
std::string long_name(TpmsCorner corner);
std::string to_string(TpmsCorner corner);
// Throws std::invalid_argument for a number outside 0 to 3.
TpmsCorner tpms_corner_from_int(long long value);

enum class TemperatureUnits : int { C = 0, F = 1 };
enum class PressureUnits : int { BAR = 0, PSI = 1 };
// The member names the TPMS tab shows: "C", "F", "BAR", "PSI".
std::string name_of(TemperatureUnits units);
std::string name_of(PressureUnits units);
// By member name; throw std::invalid_argument for any other name.
TemperatureUnits temperature_units_from_name(const std::string& name);
PressureUnits pressure_units_from_name(const std::string& name);

class BluetoothTpmsDevice {
 public:
  std::string id;
  TpmsCorner corner = TpmsCorner::CORNER_LF;
  std::string tag;  // the TPMS tab cuts it to TpmsConfig::TAG_MAX_LENGTH characters

  // "id" and "tag" (absent: empty); "cnr" selects the corner (absent: unchanged; out of range raises).
  void from_json(const Json& data);
  // {"id", "cnr", "tag"}
  Json to_json() const;

  bool operator==(const BluetoothTpmsDevice&) const = default;
};

class DriverIdConfig : public BaseConfig {
 public:
  static inline const std::string JSON_KEY = "driverIdCfg";
  static inline const std::string CHANNEL_NAME_DRIVER = "Driver";
  static inline const std::string UNITS_DRIVER = "";
  static constexpr int MIN_DRIVER = 0;
  static constexpr int MAX_DRIVER = 10;
  static constexpr int PRECISION_DRIVER = 0;
  static inline const std::string CHANNEL_NAME_HEART_RATE = "HeartRate";
  static inline const std::string UNITS_HEART_RATE = "bpm";
  static constexpr int MIN_HEART_RATE = 0;
  static constexpr int MAX_HEART_RATE = 200;
  static constexpr int PRECISION_HEART_RATE = 0;

  bool driverid_enabled = false;
  bool heartrate_enabled = false;
  std::vector<BluetoothDevice> driver_devices;

  // The enables are replaced (absent: off) and the device list refilled from "drivers" (absent: left
  // empty). Stale is left alone. All or nothing: a fault raises ConfigLoadError.
  void from_json(const Json& data);
  // {"driverIdCfg": {"en", "hrEn", "drivers": [...]}}
  Json to_json() const;

  // "Driver" and "HeartRate", each at 1 Hz while its enable is on, else off.
  std::vector<BaseChannel> channels() const;

  bool stale() const override { return stale_; }
  void set_stale(bool value) override { stale_ = value; }
  std::vector<const BaseChannel*> base_channels() const override;
  // The channels are derived from the enables; changing them here changes nothing.
  std::vector<BaseChannel*> base_channels() override;

 private:
  bool stale_ = false;
  mutable std::vector<BaseChannel> derived_;
};

class TpmsConfig : public BaseConfig {
 public:
  static inline const std::string JSON_KEY = "tpmsCfg";
  static constexpr int PRECISION_BAR = 2;
  static constexpr int PRECISION_PSI = 0;
  static constexpr int PRECISION_C = 0;
  static constexpr int PRECISION_F = 0;
  static inline const std::string UNITS_BAR = "bar";
  static inline const std::string UNITS_PSI = "psi";
  static inline const std::string UNITS_C = "C";
  static inline const std::string UNITS_F = "F";
  static constexpr int MAX_TEMPERATURE_F = 200;
  static constexpr int MAX_TEMPERATURE_C = 100;
  static constexpr int MAX_PRESSURE_BAR = 4;
  static constexpr int MAX_PRESSURE_PSI = 50;
  static constexpr int TAG_MAX_LENGTH = 10;

  bool pressure_enabled = false;
  bool temperature_enabled = false;
  TemperatureUnits temperature_units = TemperatureUnits::C;
  PressureUnits pressure_units = PressureUnits::BAR;
  std::vector<BluetoothTpmsDevice> sensors;

  // The enables are replaced (absent: off), the units selected by number (absent: unchanged) and the
  // sensor list refilled from "sensors" (absent: left empty). Stale is left alone. All or nothing: a
  // fault (a corner or unit number out of range) raises ConfigLoadError.
  void from_json(const Json& data);
  // {"tpmsCfg": {"pressEn", "tempEn", "pressUnits", "tempUnits", "sensors": [...]}}
  Json to_json() const;

  // TirePressLF/RF/LR/RR then TireITmpLF/RF/LR/RR, in the selected units, at 1 Hz while enabled.
  std::vector<BaseChannel> channels() const;

  bool stale() const override { return stale_; }
  void set_stale(bool value) override { stale_ = value; }
  std::vector<const BaseChannel*> base_channels() const override;
  std::vector<BaseChannel*> base_channels() override;

 private:
  bool stale_ = false;
  mutable std::vector<BaseChannel> derived_;
};

}  // namespace velquist
