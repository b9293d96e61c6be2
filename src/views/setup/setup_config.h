#pragma once
// The setup wizard's step file (resource/setup/setup.json) as one object shared by the wizard and every
// step screen, and the logger models the wizard knows: their pictures, preset families and the
// connection types each supports. Plain C++; GUI thread only.
#include "config/capabilities.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velquist {

struct SetupStep {
  std::string key;
  std::string title;
  bool complete = false;
  std::optional<std::string> requiresFlag;
  std::optional<std::string> device;  // the `device` step only
};

class SetupConfig {
 public:
  std::vector<SetupStep> steps;

  // Reads the step file. A missing or malformed file gives no value (logged). A step whose key is not in
  // `known_keys`, or that repeats a key, is logged and left out; a `device` step without its model id gets
  // `default_device`.
  static std::optional<SetupConfig> load(const std::string& path, const std::set<std::string>& known_keys);
  static std::optional<SetupConfig> parse(const std::string& text, const std::set<std::string>& known_keys);

  SetupStep* get_setup_step(const std::string& key);
  const SetupStep* get_setup_step(const std::string& key) const;
  // Removes every step whose requiresFlag the logger lacks; returns the keys removed.
  std::vector<std::string> drop_unsupported(const Capabilities& capabilities);
  // Index of the first step not complete, or no value.
  std::optional<std::size_t> next_open_step() const;
  // The model id of the `device` step ("" without one).
  std::string device() const;
  void set_device(const std::string& model_id);
};

// A model of the device list.
struct DeviceModel {
  const char* key;
  const char* name;
  const char* image;  // below the base folder
};
const std::vector<DeviceModel>& device_models();

// The models a logger reports and the ids the device list uses meet here: "LGT" is the first-generation
// track logger the list shows as LGT_R1, "VQ_SUMMIT" the list's LGX_Summit.
struct ModelAlias {
  std::string listed_id;  // the device list's id (the reported id when the list has no other)
  std::string family;     // preset family: LGX, LGT or VLK
};
ModelAlias model_alias(const std::string& model_id);
// The model family: the listed id up to its first underscore.
std::string model_family(const std::string& model_id);
// resource/setup/device_<model id>.png for the id as given when that file exists, else the picture of
// its listed id, else the generic resource/setup/device_generic.png. Absolute, under `base_dir`.
std::string device_picture(const std::string& base_dir, const std::string& model_id);

// The connection types a model supports: "USB" alone without a wireless transport; otherwise
// Bluetooth, BTLE and USB OTG on Android for the models that have them, then WiFi.
std::vector<std::string> supported_connection_types(const std::string& model_id, bool wireless, bool android);
// The help note of a connection type ("" for BTLE and unknown types).
std::string connection_help(const std::string& type);

// The streaming key as the logger takes it: letters, digits (of any script) and "_" only, at most 34
// characters.
std::string clean_streaming_key(const std::string& text);
inline constexpr std::size_t STREAMING_KEY_MAX = 34;

}  // namespace velquist
