#pragma once
// The configuration file (extension .lgx): one JSON document holding the whole logger configuration
// ("lgxCfg", as the configuration writes itself) and the user's application preferences ("app_prefs",
// the preferences export), written with sorted keys, a two-space indent and \u escapes (plain ASCII),
// without a line break after the closing brace.
#include "config/lgxconfig.h"
#include "util/json.h"

#include <string>
#include <string_view>

namespace velquist {

inline constexpr const char* LGX_CONFIG_FILE_EXTENSION = "lgx";
inline constexpr const char* APP_PREFS_KEY = "app_prefs";
// The folder the platform's post-processing files configurations under.
inline constexpr const char* CONFIG_FILE_SUB_FOLDER = "app configs";

// {"app_prefs": app_prefs, "lgxCfg": {...}}.
Json config_file_document(const LgxConfig& config, const Json& app_prefs);
// The file's text.
std::string config_file_text(const LgxConfig& config, const Json& app_prefs);

// The text after the last "." of the path's file name, lower-cased ("" without one).
std::string config_file_extension(std::string_view path);
// The name with ".lgx" appended unless it ends with it already, in any letter case.
std::string with_config_file_extension(std::string_view name);

// Checks a whole opened document before anything of it is applied: it is an object, its "lgxCfg" reads
// into a copy of `current` without error, and its "app_prefs" has the preferences export's shape.
// Throws std::runtime_error (ConfigLoadError for the configuration) naming the fault; the message
// never quotes a value.
void check_config_file_document(const Json& document, const LgxConfig& current);

// The document's "app_prefs" as it may be applied here: a file never switches the app's telemetry
// stream on (preferences/send_telemetry keeps the current value unless the file turns it off).
Json app_prefs_to_import(const Json& app_prefs, const std::string& current_send_telemetry);

}  // namespace velquist
