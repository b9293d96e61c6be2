#pragma once
// Automatic start/stop rules driven by one channel's value: logging to the SD card and an action camera.
#include "util/json.h"

#include <string>

namespace velquist {

class AutoControlConfig {
 public:
  virtual ~AutoControlConfig() = default;

  bool stale = false;
  std::string channel = "Speed";
  // Kept as the logger sent it (true/false or 1/0) so that it is written back the same way.
  Json enabled = false;
  double start_threshold = 15;
  bool start_greater_than = true;
  int start_time = 5;  // seconds
  double stop_threshold = 10;
  bool stop_greater_than = false;
  int stop_time = 10;  // seconds

  bool is_enabled() const;
  void set_enabled(bool value) { enabled = value; }

  // Nothing for an absent or empty object; present keys replace their fields; the stale flag is left
  // alone. A fractional time is cut toward zero.
  virtual void from_json_dict(const Json& json_dict);
  // The rule object {"channel", "en", "start": {"thresh", "gt", "time"}, "stop": {...}}, thresholds as reals.
  virtual Json to_json_dict() const;

 protected:
  Json rule_json() const;
  void read_rule(const Json& json_dict, const char* section);
};

class SDLoggingControlConfig : public AutoControlConfig {
 public:
  void from_json_dict(const Json& json_dict) override;
  // {"sdLogCtrlCfg": rule}
  Json to_json_dict() const override;
};

class CameraControlConfig : public AutoControlConfig {
 public:
  int make_model = 0;  // 0 "GoPro Hero 2/3", 1 "GoPro Hero 4/5"

  void from_json_dict(const Json& json_dict) override;
  // {"camCtrlCfg": rule plus "makeModel"}
  Json to_json_dict() const override;
};

}  // namespace velquist
