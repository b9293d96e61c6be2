// A preset file (presets/<id>.json) as the preset catalogue reads its folder, written back in its file
// form (which reads as the same text), then its mapping applied as the screens that take presets of its
// kind read it: a whole logger configuration, an analog channel, CAN channels, OBD-II PIDs, a script, or
// a dashboard or analysis page (checked before a layout reads it).
#include "fuzz_support.h"
#include "fuzz_targets.h"

#include "config/can_config.h"
#include "config/lgxconfig.h"
#include "config/lgxconfig_channels.h"
#include "presets/preset_manager.h"
#include "util/json.h"
#include "views/analysis/page_config_check.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>

namespace velquist::fuzz {

namespace {

// Each reader runs on a scratch record, as the screens do; what they refuse they show as an error.
void preset_apply_mapping(const Preset& preset) {
  const std::string type = preset.mapping_type.value_or("");
  const Json& m = preset.mapping;
  try {
    if (type == "LGX" || type == "LGT" || type == "VLK") {
      LgxConfig config;
      config.fromJson(m);
      config.toJson();
    } else if (type == "analog") {
      AnalogChannel channel;
      channel.fromJson(m);
      channel.toJson();
    } else if (type == "can") {
      for (const Json& entry : m.at("chans")) CANChannel().from_json_dict(entry).to_json_dict();
    } else if (type == "obd2") {
      for (const Json& entry : m.at("pids")) {
        PidConfig pid;
        pid.fromJson(entry);
        pid.toJson();
      }
    } else if (type == "Script") {
      m.at("scriptCfg").at("data").get<std::string>();
    } else if (type == "vq_dash" || type == "vq_analysis") {
      const auto dash_type = m.is_object() ? m.find("dash_type") : m.end();
      checked_page_config(m, dash_type != m.end() && dash_type->is_string() ? dash_type->get<std::string>() : "");
    }
  } catch (const std::exception&) {
    // "There was an error loading the preset"
  }
}

}  // namespace

int fuzz_preset(const std::uint8_t* data, std::size_t size) {
  ScratchDir scratch;
  PresetManager catalogue(scratch.path().string(), source_dir());
  {
    const auto file = (catalogue.presets_user_dir() / "1001.json").string();
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) invariant_broken("cannot write the preset file");
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  catalogue.init({}, [] {}, [](const std::string&) {});
  catalogue.wait_idle();
  // The catalogue reports on the GUI thread.
  QCoreApplication::sendPostedEvents();

  for (const Preset& preset : catalogue.presets()) {
    catalogue.get_presets_by_type(preset.mapping_type.value_or(""));
    const std::string text = json::to_file(preset.to_json());
    const Preset again = Preset::from_json(json::parse_lenient(text));
    if (json::to_file(again.to_json()) != text) invariant_broken("a preset written back reads otherwise: " + text);
    preset_apply_mapping(preset);
  }
  return 0;
}

}  // namespace velquist::fuzz
