/*
 * Holds one table row for each configuration section, so code can handle sections by key without
 * knowing their types. The templates take a pointer to an LgxConfig member and smooth over how
 * section types differ in their stale flag, JSON writer and way of being copied. whole and
 * by_channel store the resulting functions as plain pointers, which lets sections of unrelated
 * types share one vector. config_section finds a row by its JSON key, and section_lists_nothing
 * uses the row's list key.
 */
#include "config/config_sections.h"

#include "config/lgxconfig.h"

#include <cstddef>
#include <string>
#include <vector>

namespace velquist {

namespace config_section_rows {

// A section's flag, read and set, whether the section keeps it as a member or behind its channels.
template <auto Member>
bool flag(const LgxConfig& c) {
  const auto& section = c.*Member;
  // The choice is made at compile time for each section type. Where stale is a plain member,
  // calling it does not compile, so the requires test is false and the member is read directly.
  if constexpr (requires { section.stale(); }) {
    return section.stale();
  } else {
    return section.stale;
  }
}

template <auto Member>
void set_flag(LgxConfig& c, bool value) {
  auto& section = c.*Member;
  if constexpr (requires { section.set_stale(value); }) {
    section.set_stale(value);
  } else {
    section.stale = value;
  }
}

// The writer's name differs between section types, so toJson is tried first, then to_json, then
// to_json_dict. A section with none of the three does not compile.
template <auto Member>
Json own_json(const LgxConfig& c) {
  const auto& section = c.*Member;
  if constexpr (requires { section.toJson(); }) {
    return section.toJson();
  } else if constexpr (requires { section.to_json(); }) {
    return section.to_json();
  } else {
    return section.to_json_dict();
  }
}

template <auto Member>
void take_whole(LgxConfig& to, const LgxConfig& from) {
  to.*Member = from.*Member;
}

// Channels are assigned in place when the count is unchanged, so the channel objects the editors hold stay
// the same.
template <auto Member>
void take_channels(LgxConfig& to, const LgxConfig& from) {
  auto& into = to.*Member;
  const auto& source = from.*Member;
  // With 4 channels on both sides, each is assigned onto its counterpart and the count is copied
  // by hand; any other member of the section is left alone. With 4 against 6 the whole section is
  // assigned, and pointers to the old channels must not be used afterwards.
  if (into.channels.size() == source.channels.size()) {
    for (std::size_t i = 0; i < source.channels.size(); ++i) into.channels[i] = source.channels[i];
    into.channelCount = source.channelCount;
  } else {
    into = source;
  }
}

// The values are matched to ConfigSection by position, so a change to the order of its members has
// to be repeated here and in by_channel.
template <auto Member>
ConfigSection whole(const char* key, const char* contents, const char* lacked, bool (*logger_has)(const Capabilities&),
                    const char* list = nullptr) {
  return {key, contents, lacked, logger_has, list, false, &flag<Member>, &set_flag<Member>, &own_json<Member>,
          &take_whole<Member>};
}

template <auto Member>
ConfigSection by_channel(const char* key, const char* contents, const char* lacked,
                         bool (*logger_has)(const Capabilities&)) {
  return {key, contents, lacked, logger_has, nullptr, true, &flag<Member>, &set_flag<Member>, &own_json<Member>,
          &take_channels<Member>};
}

}  // namespace config_section_rows

// The table is built on the first call and never changes, so references and pointers to its rows
// stay valid. logger_has is null for sections that depend on no capability, and lacked can be null
// even where logger_has is set, as for analogCfg, so test each before using it.
const std::vector<ConfigSection>& config_sections() {
  using namespace config_section_rows;
  using C = const Capabilities&;
  static const std::vector<ConfigSection> rows{
      whole<&LgxConfig::connectivityConfig>("connCfg", "Bluetooth, cellular and telemetry", nullptr, nullptr),
      whole<&LgxConfig::gpsConfig>("gpsCfg", "GPS", "GPS", [](C c) { return c.has_gps(); }),
      whole<&LgxConfig::lapConfig>("lapCfg", "lap timing", nullptr, nullptr),
      by_channel<&LgxConfig::imuConfig>("imuCfg", "the accelerometer and gyro", "an accelerometer and gyro",
                                        [](C c) { return c.has_imu(); }),
      by_channel<&LgxConfig::analogConfig>("analogCfg", "analog inputs", nullptr, [](C c) { return c.has_analog(); }),
      by_channel<&LgxConfig::timerConfig>("timerCfg", "pulse inputs", nullptr, [](C c) { return c.has_timer(); }),
      by_channel<&LgxConfig::gpioConfig>("gpioCfg", "digital inputs/outputs", nullptr, [](C c) { return c.has_gpio(); }),
      by_channel<&LgxConfig::pwmConfig>("pwmCfg", "pulse/analog outputs", nullptr, [](C c) { return c.has_pwm(); }),
      whole<&LgxConfig::canConfig>("canCfg", "the CAN bus", nullptr, nullptr),
      whole<&LgxConfig::obd2Config>("obd2Cfg", "OBDII channels", nullptr, nullptr, "pids"),
      whole<&LgxConfig::driver_id_config>("driverIdCfg", "driver identification", "driver identification",
                                          [](C c) { return c.has_driverid(); }, "drivers"),
      whole<&LgxConfig::tpms_config>("tpmsCfg", "tyre pressure sensors", "tyre pressure sensors",
                                     [](C c) { return c.has_tpms(); }, "sensors"),
      whole<&LgxConfig::can_channels>("canChanCfg", "CAN channel mappings", "CAN channel slots",
                                      [](C c) { return c.has_can_channel(); }, "chans"),
      whole<&LgxConfig::trackConfig>("trackCfg", "race track detection", nullptr, nullptr),
      whole<&LgxConfig::scriptConfig>("scriptCfg", "the script", "a script store", [](C c) { return c.has_script(); },
                                      "data"),
      whole<&LgxConfig::trackDb>("trackDb", "the stored race tracks", "a track store",
                                 [](C c) { return c.storage.tracks > 0; }, "tracks"),
      whole<&LgxConfig::wifi_config>("wifiCfg", "Wi-Fi", "Wi-Fi", [](C c) { return c.has_wifi(); }),
      whole<&LgxConfig::sd_logging_control_config>("sdLogCtrlCfg", "automatic logging", "automatic logging",
                                                   [](C c) { return c.has_sd_logging(); }),
      whole<&LgxConfig::camera_control_config>("camCtrlCfg", "camera control", "camera control",
                                               [](C c) { return c.has_camera_control(); }),
  };
  return rows;
}

// Keys are compared exactly, case included. An unknown key gives null, which the caller must
// check.
const ConfigSection* config_section(const std::string& key) {
  for (const ConfigSection& section : config_sections()) {
    if (key == section.key) return &section;
  }
  return nullptr;
}

// True only when the list is there and empty: for obd2Cfg, {"pids": []} gives true, while {} and
// {"pids": null} give false. Sections without a list key always give false.
bool section_lists_nothing(const ConfigSection& section, const Json& object) {
  if (!section.list || !object.is_object()) return false;
  const auto it = object.find(section.list);
  if (it == object.end()) return false;
  // The list may also be text, as a script's data can be; an empty string then counts as listing
  // nothing.
  if (it->is_string()) return it->get_ref<const std::string&>().empty();
  return (it->is_array() || it->is_object()) && it->empty();
}

}  // namespace velquist
