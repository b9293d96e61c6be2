/*
 * Turns the step file into the ordered list of setup steps and answers which step comes next,
 * which ones the logger cannot support and which device is chosen. Loading goes through parsing,
 * which rejects a file without a list of steps but merely skips single bad entries. The chosen
 * device is kept in the step with the key "device", so reading and setting it depend on that step
 * being present. Model ids are mapped to family, picture and connection types with one shared
 * alias lookup.
 */
#include "views/setup/setup_config.h"

#include "util/field_filters.h"
#include "util/json.h"
#include "util/log.h"

#include <QString>

#include <filesystem>
#include <map>

namespace velquist {

namespace {

// Taken when the device step names no device, or names one that is not a string.
constexpr const char* kDefaultDevice = "LGX_R4";

}  // namespace

// An unreadable file and a malformed one both end as an empty result; only the log tells them
// apart.
std::optional<SetupConfig> SetupConfig::load(const std::string& path, const std::set<std::string>& known_keys) {
  std::string text;
  try {
    text = json::read_file(path);
  } catch (const std::exception& e) {
    vlog::error("SetupView: no step file {}: {}", path, e.what());
    return std::nullopt;
  }
  return parse(text, known_keys);
}

std::optional<SetupConfig> SetupConfig::parse(const std::string& text, const std::set<std::string>& known_keys) {
  const auto doc = json::try_parse_lenient(text);
  // The tests run in this order so that each lookup touches only what is already known to exist.
  // An empty list passes and gives a configuration without steps.
  if (!doc || !doc->is_object() || !doc->contains("steps") || !(*doc)["steps"].is_array()) {
    vlog::error("SetupView: the step file is malformed: no list of steps");
    return std::nullopt;
  }
  SetupConfig config;
  std::set<std::string> seen;
  for (const auto& item : (*doc)["steps"]) {
    if (!item.is_object() || !item.contains("key") || !item["key"].is_string()) {
      vlog::error("SetupView: skipping a step without a key");
      continue;
    }
    SetupStep step;
    step.key = item["key"].get<std::string>();
    // The first step with a key wins, which keeps keys unique for get_setup_step. Only accepted
    // keys enter the seen set, so an unknown key that occurs twice is logged as unknown both
    // times.
    if (!known_keys.count(step.key) || seen.count(step.key)) {
      vlog::error("SetupView: skipping step {}: {}", step.key, seen.count(step.key) ? "repeated" : "unknown key");
      continue;
    }
    seen.insert(step.key);
    step.title = item.contains("title") && item["title"].is_string() ? item["title"].get<std::string>() : step.key;
    // Only an explicit false shows a step.
    step.complete = !(item.contains("complete") && item["complete"].is_boolean() && !item["complete"].get<bool>());
    if (item.contains("requiresFlag") && item["requiresFlag"].is_string()) {
      step.requiresFlag = item["requiresFlag"].get<std::string>();
    }
    // Other steps leave the device unset even if their entry carries one.
    if (step.key == "device") {
      step.device = item.contains("device") && item["device"].is_string() ? item["device"].get<std::string>()
                                                                           : std::string(kDefaultDevice);
    }
    config.steps.push_back(std::move(step));
  }
  return config;
}

// The pointer leads into the list itself, so changes through it are kept, but it must not be used
// after steps were added or dropped. Null when no step has the key.
SetupStep* SetupConfig::get_setup_step(const std::string& key) {
  for (auto& s : steps) {
    if (s.key == key) return &s;
  }
  return nullptr;
}

const SetupStep* SetupConfig::get_setup_step(const std::string& key) const {
  // The cast is sound because the other overload only searches and changes nothing.
  return const_cast<SetupConfig*>(this)->get_setup_step(key);
}

// Steps without a required flag stay. Later steps move up when one is erased, so an index from
// next_open_step or a pointer from get_setup_step must be fetched again afterwards.
std::vector<std::string> SetupConfig::drop_unsupported(const Capabilities& capabilities) {
  std::vector<std::string> dropped;
  std::erase_if(steps, [&](const SetupStep& s) {
    if (!s.requiresFlag || capabilities.has_flag(*s.requiresFlag)) return false;
    dropped.push_back(s.key);
    return true;
  });
  return dropped;
}

// Gives a position in the list, not a key: with complete set to true, false, false it returns 1.
// Nothing is returned when the list is empty or no step is open.
std::optional<std::size_t> SetupConfig::next_open_step() const {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (!steps[i].complete) return i;
  }
  return std::nullopt;
}

std::string SetupConfig::device() const {
  const SetupStep* s = get_setup_step("device");
  return s && s->device ? *s->device : std::string();
}

// Without a device step the choice is dropped silently, and device() keeps returning an empty
// string.
void SetupConfig::set_device(const std::string& model_id) {
  if (SetupStep* s = get_setup_step("device")) s->device = model_id;
}

// Built once on the first call, so the returned reference stays valid. The picture path is stored
// in full because it need not follow the id: LGT_R1 uses device_LGT.png.
const std::vector<DeviceModel>& device_models() {
  static const std::vector<DeviceModel> models = {
      {"LGT_R4", "Velquist/Track R4", "resource/setup/device_LGT_R4.png"},
      {"VLK_NANO", "VantriLink/Nano", "resource/setup/device_VLK_NANO.png"},
      {"LGT_R3", "Velquist/Track R3", "resource/setup/device_LGT_R3.png"},
      {"LGX_R4", "Velquist/Pro R4", "resource/setup/device_LGX_R4.png"},
      {"VLK_R2", "VantriLink R2", "resource/setup/device_VLK_R2.png"},
      {"LGX_R3", "Velquist/Pro R3", "resource/setup/device_LGX_R3.png"},
      {"VLK_R1", "VantriLink R1", "resource/setup/device_VLK_R1.png"},
      {"LGT_R2", "Velquist/Track R2", "resource/setup/device_LGT_R2.png"},
      {"LGX_Summit", "Velquist/Summit", "resource/setup/device_LGX_Summit.png"},
      {"LGX_R2", "Velquist/Pro R2", "resource/setup/device_LGX_R2.png"},
      {"LGT_R1", "Velquist/Track R1", "resource/setup/device_LGT.png"},
  };
  return models;
}

// An id without an alias is its own listed id, and the family is the part before the first
// underscore, or the whole id without one. VQ_SUMMIT becomes LGX_Summit with family LGX; LGT
// becomes LGT_R1 with family LGT.
ModelAlias model_alias(const std::string& model_id) {
  // Reported ids that the device list names otherwise.
  static const std::map<std::string, std::string> aliases = {{"LGT", "LGT_R1"}, {"VQ_SUMMIT", "LGX_Summit"}};
  const auto it = aliases.find(model_id);
  ModelAlias alias;
  alias.listed_id = it == aliases.end() ? model_id : it->second;
  const auto cut = alias.listed_id.find('_');
  alias.family = cut == std::string::npos ? alias.listed_id : alias.listed_id.substr(0, cut);
  return alias;
}

std::string model_family(const std::string& model_id) { return model_alias(model_id).family; }

// Tries the picture named after the id as given, then the listed model's own path, then one named
// after the listed id. LGT_R1 without a device_LGT_R1.png thus ends at device_LGT.png. The generic
// picture is returned without checking that it exists.
std::string device_picture(const std::string& base_dir, const std::string& model_id) {
  namespace fs = std::filesystem;
  const fs::path base(base_dir);
  auto picture = [&](const std::string& id) { return base / "resource" / "setup" / ("device_" + id + ".png"); };
  // With an error code the existence checks do not throw; a failed check counts as a missing
  // picture.
  std::error_code ec;
  if (!model_id.empty() && fs::exists(picture(model_id), ec)) return picture(model_id).string();
  const std::string listed = model_alias(model_id).listed_id;
  for (const auto& m : device_models()) {
    if (listed == m.key && fs::exists(base / m.image, ec)) return (base / m.image).string();
  }
  if (fs::exists(picture(listed), ec)) return picture(listed).string();
  return picture("generic").string();
}

// Aliases are resolved first, so LGT gets the types of LGT_R1. On Android, LGX_R3 gives Bluetooth,
// USB OTG and WiFi, while VLK_NANO gives BTLE and WiFi. An unlisted model, or a wireless device
// other than Android, is left with WiFi alone.
std::vector<std::string> supported_connection_types(const std::string& model_id, bool wireless, bool android) {
  if (!wireless) return {"USB"};
  const std::string id = model_alias(model_id).listed_id;
  auto in = [&id](std::initializer_list<const char*> ids) {
    for (const char* i : ids) {
      if (id == i) return true;
    }
    return false;
  };
  std::vector<std::string> types;
  if (android && in({"LGX_R2", "LGX_R3", "LGX_R4", "LGX_Summit", "LGT_R2", "LGT_R3"})) types.push_back("Bluetooth");
  if (android && in({"VLK_NANO", "LGT_R4"})) types.push_back("BTLE");
  if (android && in({"LGX_R2", "LGX_R3", "LGX_R4", "VLK_R1", "VLK_R2", "LGX_Summit", "LGT_R2", "LGT_R3", "LGT_R1"})) {
    types.push_back("USB OTG");
  }
  types.push_back("WiFi");
  return types;
}

// The names must match those from supported_connection_types exactly; BTLE and unknown names give
// an empty text.
std::string connection_help(const std::string& type) {
  if (type == "USB") return "Plug your system into USB";
  if (type == "WiFi") return "Ensure this device is already connected to the Velquist WiFi network";
  if (type == "Bluetooth") return "Ensure this device is paired with the Velquist Bluetooth";
  if (type == "USB OTG") return "Requires USB On The Go adapter and a compatible device";
  return "";
}

std::string clean_streaming_key(const std::string& text) {
  // The rule the key field filters by as the user types, so the field shows what is sent.
  return fields::filter_word_text({}, int(STREAMING_KEY_MAX), QString::fromStdString(text)).toStdString();
}

}  // namespace velquist
