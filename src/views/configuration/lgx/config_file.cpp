#include "views/configuration/lgx/config_file.h"

#include "alerts/alert_rule.h"
#include "util/log.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace velquist {

namespace {

std::string file_lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool preference_text(const Json& v) { return v.is_string() || v.is_boolean() || v.is_number(); }

void check_app_prefs(const Json& prefs) {
  if (!prefs.is_object()) throw std::runtime_error("app_prefs is not an object");
  for (const char* name : {"analysis", "dashboard", "dashboard_bar"}) {
    auto it = prefs.find(name);
    if (it != prefs.end() && !it->is_object()) throw std::runtime_error(std::string("app_prefs: ") + name + " is not an object");
  }
  if (auto it = prefs.find("alerts"); it != prefs.end()) {
    if (!it->is_object()) throw std::runtime_error("app_prefs: alerts is not an object");
    for (auto ch = it->begin(); ch != it->end(); ++ch) {
      try {
        AlertRuleCollection::from_dict(ch.value());
      } catch (const std::exception& e) {
        throw std::runtime_error("app_prefs: the alert rules of channel " + ch.key() + " cannot be read: " + e.what());
      }
    }
  }
  if (auto it = prefs.find("general_prefs"); it != prefs.end()) {
    if (!it->is_object()) throw std::runtime_error("app_prefs: general_prefs is not an object");
    for (auto sec = it->begin(); sec != it->end(); ++sec) {
      if (!sec->is_object()) throw std::runtime_error("app_prefs: preference section " + sec.key() + " is not an object");
      for (auto opt = sec->begin(); opt != sec->end(); ++opt) {
        if (!preference_text(opt.value())) {
          throw std::runtime_error("app_prefs: preference " + sec.key() + ":" + opt.key() + " holds no text");
        }
      }
    }
  }
}

std::runtime_error config_file_too_large() {
  return std::runtime_error("the file is larger than " + std::to_string(MAX_CONFIG_FILE_BYTES >> 20) + " MiB");
}

Json config_file_json(std::string_view text) {
  try {
    return json::parse_lenient(text);
  } catch (const nlohmann::json::parse_error& e) {
    // Only the position: the parser's message quotes the text, which may hold a password.
    throw std::runtime_error("not valid JSON (at byte " + std::to_string(e.byte) + ")");
  }
}

}  // namespace

Json config_file_document(const LgxConfig& config, const Json& app_prefs) {
  Json doc = config.toJson();
  doc[APP_PREFS_KEY] = app_prefs;
  doc[SAVED_SECTIONS_KEY] = config.held_sections();
  return doc;
}

std::vector<std::string> config_file_sections(const Json& document) {
  std::vector<std::string> out;
  if (!document.is_object()) return out;
  const auto doc = document.find(LgxConfig::ROOT_KEY);
  if (doc == document.end() || !doc->is_object()) return out;
  const auto carried = [&](const std::string& key) {
    const auto section = doc->find(key);
    return section != doc->end() && !section->is_null() && !(section->is_object() && section->empty());
  };
  const auto saved = document.find(SAVED_SECTIONS_KEY);
  if (saved != document.end() && saved->is_array()) {
    for (const std::string& key : LgxConfig::section_keys()) {
      if (carried(key) && std::find(saved->begin(), saved->end(), Json(key)) != saved->end()) out.push_back(key);
    }
    return out;
  }
  // Saved before files named their sections: every section was written, those its logger lacks at defaults.
  // The file's own capabilities (with its version, as a read takes them) tell which those are.
  LgxConfig saved_from;
  Json logger = Json::object();
  for (const char* key : {"ver", "capabilities"}) {
    if (const auto it = doc->find(key); it != doc->end()) logger[key] = *it;
  }
  const bool told = logger.contains("capabilities") && !(logger["capabilities"].is_object() && logger["capabilities"].empty());
  if (told) saved_from.fromJson(Json{{LgxConfig::ROOT_KEY, logger}});
  for (const std::string& key : LgxConfig::section_keys()) {
    if (carried(key) && (!told || LgxConfig::logger_holds(saved_from.capabilities, key))) out.push_back(key);
  }
  return out;
}

Json config_file_configuration(const Json& document) {
  Json sections = Json::object();
  if (document.is_object()) {
    const auto doc = document.find(LgxConfig::ROOT_KEY);
    if (doc != document.end() && doc->is_object()) {
      for (const char* key : {"ver", "capabilities"}) {
        if (const auto it = doc->find(key); it != doc->end()) sections[key] = *it;
      }
      for (const std::string& key : config_file_sections(document)) sections[key] = doc->at(key);
    } else if (doc != document.end()) {
      // Not an object: kept, so reading it says so.
      sections = *doc;
    }
  }
  return Json{{LgxConfig::ROOT_KEY, std::move(sections)}};
}

std::string config_file_text(const LgxConfig& config, const Json& app_prefs) {
  return json::to_file(config_file_document(config, app_prefs));
}

std::string config_file_extension(std::string_view path) {
  const auto slash = path.find_last_of("/\\");
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  return file_lower(std::string(name.substr(dot + 1)));
}

std::string with_config_file_extension(std::string_view name) {
  const std::string suffix = std::string(".") + LGX_CONFIG_FILE_EXTENSION;
  if (name.size() >= suffix.size() && file_lower(std::string(name.substr(name.size() - suffix.size()))) == suffix) {
    return std::string(name);
  }
  return std::string(name) + suffix;
}

void check_config_file_document(const Json& document, const LgxConfig& current) {
  if (!document.is_object()) throw std::runtime_error("the file holds no JSON object");
  LgxConfig scratch = current;
  scratch.fromJson(config_file_configuration(document));  // ConfigLoadError names the section and the key
  if (const auto saved = document.find(SAVED_SECTIONS_KEY); saved != document.end() && !saved->is_array()) {
    // Only that piece is passed over: the file's sections are then told by its capabilities.
    vlog::warning("ConfigView: the file's {} is no list: read as absent", SAVED_SECTIONS_KEY);
  }
  if (auto it = document.find(APP_PREFS_KEY); it != document.end()) check_app_prefs(*it);
}

Json parse_config_file_text(std::string_view text, const LgxConfig& current) {
  if (text.size() > MAX_CONFIG_FILE_BYTES) throw config_file_too_large();
  Json doc = config_file_json(text);
  check_config_file_document(doc, current);
  return doc;
}

Json read_config_file(const std::string& path, const LgxConfig& current, const std::function<void(double)>& progress) {
  auto report = [&](double percent) {
    if (progress) progress(percent);
  };
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (!ec && size > MAX_CONFIG_FILE_BYTES) throw config_file_too_large();
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  // Up to one byte past the limit, whatever the size said: the file may have grown since.
  std::string text;
  char chunk[1 << 16];
  while (text.size() <= MAX_CONFIG_FILE_BYTES && in.read(chunk, sizeof chunk).gcount() > 0) {
    text.append(chunk, static_cast<std::size_t>(in.gcount()));
    if (!ec && size > 0) report(std::min(30.0, 30.0 * static_cast<double>(text.size()) / static_cast<double>(size)));
  }
  if (in.bad()) throw std::runtime_error("cannot read " + path);
  if (text.size() > MAX_CONFIG_FILE_BYTES) throw config_file_too_large();
  report(30);
  Json doc = config_file_json(text);
  report(70);
  check_config_file_document(doc, current);
  report(100);
  return doc;
}

bool app_pref_stays_local(const std::string& section, const std::string& option) {
  if (section == "preferences") {
    // The link's device and connection type, and the folders last used: they name this machine's ports,
    // links and paths, which mean nothing (or another device) on the machine that opens the file.
    return option == "last_known_device" || option == "conn_type" || option.ends_with("_dir");
  }
  // Whether the setup wizard is done is this machine's: a file saved before its wizard ran would bring the
  // wizard back here at the next start.
  if (section == "setup") return true;
  // The cameras' addresses (which may carry a camera's login) are this network's.
  return section == "dashboard_preferences" && option == "camera_preferences";
}

Json app_prefs_to_import(const Json& app_prefs, const std::string& current_send_telemetry) {
  Json out = app_prefs;
  if (!out.is_object()) return out;
  auto general = out.find("general_prefs");
  if (general == out.end() || !general->is_object()) return out;
  for (auto sec = general->begin(); sec != general->end(); ++sec) {
    if (!sec->is_object()) continue;
    for (auto opt = sec->begin(); opt != sec->end();) {
      opt = app_pref_stays_local(sec.key(), opt.key()) ? sec->erase(opt) : std::next(opt);
    }
  }
  auto section = general->find("preferences");
  if (section == general->end() || !section->is_object()) return out;
  auto option = section->find("send_telemetry");
  if (option == section->end()) return out;
  // While the stream is off the file's value is not taken; while it is on, the file may switch it off.
  if (current_send_telemetry != "1") *option = current_send_telemetry;
  return out;
}

}  // namespace velquist
