#include "config/lgxconfig.h"

#include "channel/channel_names.h"
#include "config/config_error.h"
#include "config/config_read.h"
#include "config/config_sections.h"
#include "util/log.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

namespace velquist {

namespace {

bool absent_or_empty(const Json& v) { return v.is_null() || (v.is_object() && v.empty()); }

// Reads one section of the document when its key holds a non-empty value. Every fault becomes a
// ConfigLoadError naming the section, so the caller can show what failed.
void read_section(const Json& sections, const std::string& key, const std::function<void(const Json&)>& read) {
  auto it = sections.find(key);
  if (it == sections.end() || absent_or_empty(*it)) return;
  if (!it->is_object()) {
    SectionReader(key, SectionReader::got).wrong_kind("", "an object", *it);
  }
  try {
    read(*it);
  } catch (const ConfigLoadError&) {
    throw;
  } catch (const std::exception& e) {
    throw ConfigLoadError(key, {}, e.what());
  }
}

// The section's object without its wrapping key.
Json inner(const Json& section_json, const std::string& key) { return section_json.at(key); }

void merge_metas(ChannelMetaMap& into, const ChannelMetaMap& from) {
  for (const auto& [name, meta] : from) into.set(name, meta);
}

}  // namespace

void LgxConfig::fromJson(const Json& lgxJson) {
  if (absent_or_empty(lgxJson)) return;
  if (!lgxJson.is_object()) {
    SectionReader(ROOT_KEY, SectionReader::got).wrong_kind("", "a document object", lgxJson);
  }
  auto it = lgxJson.find(ROOT_KEY);
  if (it == lgxJson.end() || absent_or_empty(*it)) return;
  if (!it->is_object()) {
    SectionReader(ROOT_KEY, SectionReader::got).wrong_kind("", "an object", *it);
  }
  // Read into a copy and take it only when every section read: a half-read document would otherwise
  // leave a mix of two configurations that the next write would send to the logger.
  LgxConfig scratch = *this;
  scratch.read_sections(*it);
  take_sections(scratch);
  vlog::info("LgxConfig: Config version {}.{}.{} Loaded", versionConfig.major, versionConfig.minor,
             versionConfig.bugfix);
  loaded = true;
  ++revision_;
}

bool LgxConfig::take_read(const Json& lgxJson, std::uint64_t started_at, const std::optional<LoggerIdentity>& from) {
  if (revision_ != started_at) return false;
  // The logger's configuration and nothing else: read as into a new configuration, so nothing of what was here
  // (another logger's, a file's) stays in a section the logger lacks, a channel or a key it does not send.
  LgxConfig read;
  read.fromJson(lgxJson);
  if (read.loaded) {
    take_sections(read);
    loaded = true;
    source.logger = from ? *from : LoggerIdentity{versionConfig, 0};
    source.sections.clear();
    source.file_logger.reset();
    for (const std::string& key : section_keys()) {
      if (logger_holds(capabilities, key)) source.sections[key] = SectionSource::logger;
    }
  }
  // The logger's own configuration: nothing of it is to be written, and it is no change made here.
  set_stale(false);
  revision_ = started_at;
  return true;
}

void LgxConfig::opened_from_file(const Json& lgxJson) {
  const auto doc = lgxJson.is_object() ? lgxJson.find(ROOT_KEY) : lgxJson.end();
  if (!lgxJson.is_object() || doc == lgxJson.end() || !doc->is_object()) return;
  // Whose file it is: the model and name its version gives, nothing when it gives none.
  VersionConfig saved_from;
  if (const auto ver = doc->find("ver"); ver != doc->end() && ver->is_object()) saved_from.fromJson(*ver);
  saved_from.serial.clear();
  source.file_logger = saved_from;
  for (const std::string& key : section_keys()) {
    const auto section = doc->find(key);
    if (section == doc->end() || absent_or_empty(*section)) continue;
    source.sections[key] = SectionSource::file;
    // What the file holds is to be written; a section it lacks stays as it was, so a write leaves that
    // section on the logger as it is rather than sending defaults nobody saw.
    set_section_stale(key, true);
  }
}

void LgxConfig::read_sections(const Json& s) {
  read_section(s, "ver", [&](const Json& v) { versionConfig.fromJson(v); });
  read_section(s, "capabilities", [&](const Json& v) { capabilities.from_json_dict(v, versionConfig); });
  read_section(s, "analogCfg", [&](const Json& v) { analogConfig.fromJson(v, capabilities); });
  read_section(s, "timerCfg", [&](const Json& v) { timerConfig.fromJson(v, capabilities); });
  read_section(s, "imuCfg", [&](const Json& v) { imuConfig.fromJson(v); });
  read_section(s, "lapCfg", [&](const Json& v) { lapConfig.fromJson(v); });
  read_section(s, "gpsCfg", [&](const Json& v) { gpsConfig.fromJson(v); });
  read_section(s, "gpioCfg", [&](const Json& v) { gpioConfig.fromJson(v, capabilities); });
  read_section(s, "pwmCfg", [&](const Json& v) { pwmConfig.fromJson(v, capabilities); });
  read_section(s, "trackCfg", [&](const Json& v) { trackConfig.fromJson(v); });
  read_section(s, "connCfg", [&](const Json& v) { connectivityConfig.fromJson(v); });
  read_section(s, "wifiCfg", [&](const Json& v) { wifi_config.from_json(v); });
  read_section(s, "canCfg", [&](const Json& v) { canConfig.fromJson(v); });
  read_section(s, "canChanCfg", [&](const Json& v) { can_channels.from_json_dict(v); });
  read_section(s, "obd2Cfg", [&](const Json& v) { obd2Config.fromJson(v); });
  read_section(s, "driverIdCfg", [&](const Json& v) { driver_id_config.from_json(v); });
  read_section(s, "tpmsCfg", [&](const Json& v) { tpms_config.from_json(v); });
  read_section(s, "scriptCfg", [&](const Json& v) { scriptConfig.fromJson(v); });
  read_section(s, "camCtrlCfg", [&](const Json& v) { camera_control_config.from_json_dict(v); });
  read_section(s, "sdLogCtrlCfg", [&](const Json& v) { sd_logging_control_config.from_json_dict(v); });
  read_section(s, "trackDb", [&](const Json& v) { trackDb.fromJson(v); });
}

void LgxConfig::take_sections(const LgxConfig& o) {
  versionConfig = o.versionConfig;
  capabilities = o.capabilities;
  for (const ConfigSection& section : config_sections()) section.take(*this, o);
}

void LgxConfig::fromJsonString(const std::string& text) {
  Json doc;
  try {
    doc = json::parse_lenient(text);
  } catch (const nlohmann::json::parse_error& e) {
    // Only the position: the parser's own message quotes the text, which may hold a password.
    throw ConfigLoadError(ROOT_KEY, {}, "not valid JSON (at byte " + std::to_string(e.byte) + ")");
  }
  fromJson(doc);
}

Json LgxConfig::toJson() const {
  // The GPS units travel inside the GPS object in the document.
  const Json gps_json = gpsConfig.toJson();
  Json gps = inner(gps_json, "gpsCfg");
  gps["units"] = gps_json.at("units");

  Json s = Json::object();
  s["ver"] = inner(versionConfig.toJson(), "ver");
  s["capabilities"] = capabilities.to_json_dict();
  s["gpsCfg"] = std::move(gps);
  s["lapCfg"] = inner(lapConfig.toJson(), "lapCfg");
  s["imuCfg"] = inner(imuConfig.toJson(), ImuConfig::JSON_KEY);
  s["analogCfg"] = inner(analogConfig.toJson(), AnalogConfig::JSON_KEY);
  s["timerCfg"] = inner(timerConfig.toJson(), TimerConfig::JSON_KEY);
  s["gpioCfg"] = inner(gpioConfig.toJson(), GpioConfig::JSON_KEY);
  s["pwmCfg"] = inner(pwmConfig.toJson(), PwmConfig::JSON_KEY);
  s["canCfg"] = inner(canConfig.toJson(), CanConfig::JSON_KEY);
  s["canChanCfg"] = inner(can_channels.to_json_dict(), CANChannels::JSON_KEY);
  s["obd2Cfg"] = inner(obd2Config.toJson(), Obd2Config::JSON_KEY);
  s["driverIdCfg"] = inner(driver_id_config.to_json(), DriverIdConfig::JSON_KEY);
  s["tpmsCfg"] = inner(tpms_config.to_json(), TpmsConfig::JSON_KEY);
  s["connCfg"] = inner(connectivityConfig.toJson(), "connCfg");
  s["wifiCfg"] = wifi_config.to_json();
  s["sdLogCtrlCfg"] = inner(sd_logging_control_config.to_json_dict(), "sdLogCtrlCfg");
  s["camCtrlCfg"] = inner(camera_control_config.to_json_dict(), "camCtrlCfg");
  s["trackCfg"] = inner(trackConfig.toJson(), "trackCfg");
  s["scriptCfg"] = inner(scriptConfig.toJson(), "scriptCfg");
  s["trackDb"] = inner(trackDb.toJson(), "trackDb");

  Json doc = Json::object();
  doc[ROOT_KEY] = std::move(s);
  return doc;
}

std::string LgxConfig::toJsonString(bool) const { return json::to_file(toJson()); }

bool LgxConfig::stale() const {
  for (const ConfigSection& section : config_sections()) {
    if (section.stale(*this)) return true;
  }
  return false;
}

void LgxConfig::set_stale(bool value) {
  if (value) ++revision_;
  for (const ConfigSection& section : config_sections()) section.set_stale(*this, value);
}

const std::vector<std::string>& LgxConfig::section_keys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> out;
    for (const ConfigSection& section : config_sections()) out.emplace_back(section.key);
    return out;
  }();
  return keys;
}

bool LgxConfig::set_section_stale(const std::string& key, bool value) {
  const ConfigSection* section = config_section(key);
  if (!section) return false;
  if (value) ++revision_;
  section->set_stale(*this, value);
  return true;
}

bool LgxConfig::section_stale(const std::string& key) const {
  const ConfigSection* section = config_section(key);
  return section && section->stale(*this);
}

std::vector<std::string> LgxConfig::opened_file_sections() const {
  std::vector<std::string> out;
  for (const std::string& key : section_keys()) {
    if (source.of(key) == SectionSource::file && section_stale(key)) out.push_back(key);
  }
  return out;
}

bool LgxConfig::holds(const std::string& key) const {
  return source.of(key) != SectionSource::none || section_stale(key);
}

std::vector<std::string> LgxConfig::held_sections() const {
  std::vector<std::string> out;
  for (const std::string& key : section_keys()) {
    if (holds(key)) out.push_back(key);
  }
  return out;
}

bool LgxConfig::holds_all_of(const Capabilities& logger) const {
  for (const std::string& key : section_keys()) {
    if (logger_holds(logger, key) && !holds(key)) return false;
  }
  const auto covers = [](const auto& section, int has) {
    return static_cast<int>(section.channels.size()) >= has && section.channelCount >= has;
  };
  return covers(analogConfig, logger.channels.analog) && covers(timerConfig, logger.channels.timer) &&
         covers(gpioConfig, logger.channels.gpio) && covers(pwmConfig, logger.channels.pwm);
}

bool LgxConfig::logger_holds(const Capabilities& logger, const std::string& key) {
  const ConfigSection* section = config_section(key);
  // The version, the capabilities, and the sections every logger holds.
  return !section || !section->logger_has || section->logger_has(logger);
}

std::string LgxConfig::unused_channel_name(const std::string& base) const {
  std::set<std::string> taken;
  for (const BaseConfig* section : std::initializer_list<const BaseConfig*>{
           &analogConfig, &imuConfig, &gpsConfig, &lapConfig, &timerConfig, &gpioConfig, &pwmConfig, &can_channels,
           &obd2Config, &driver_id_config, &tpms_config}) {
    for (const BaseChannel* channel : section->base_channels()) taken.insert(channel_name_key(channel->name));
  }
  return velquist::unused_channel_name(base, taken);
}

ChannelMetaMap LgxConfig::get_channel_metas() const {
  ChannelMetaMap metas;
  merge_metas(metas, analogConfig.get_enabled_channel_metas());
  merge_metas(metas, imuConfig.get_enabled_channel_metas());
  merge_metas(metas, gpsConfig.get_enabled_channel_metas());
  merge_metas(metas, lapConfig.get_enabled_channel_metas());
  merge_metas(metas, timerConfig.get_enabled_channel_metas());
  merge_metas(metas, gpioConfig.get_enabled_channel_metas());
  merge_metas(metas, pwmConfig.get_enabled_channel_metas());
  merge_metas(metas, can_channels.get_enabled_channel_metas());
  merge_metas(metas, obd2Config.get_enabled_channel_metas());
  merge_metas(metas, driver_id_config.get_enabled_channel_metas());
  merge_metas(metas, tpms_config.get_enabled_channel_metas());
  return metas;
}

}  // namespace velquist
