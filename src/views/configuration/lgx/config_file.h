#pragma once
// The configuration file (extension .lgx): one JSON document holding the whole logger configuration
// ("lgxCfg", as the configuration writes itself) and the user's application preferences ("app_prefs",
// the preferences export), written with sorted keys, a two-space indent and \u escapes (plain ASCII),
// without a line break after the closing brace.
#include "config/lgxconfig.h"
#include "util/json.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velquist {

inline constexpr const char* LGX_CONFIG_FILE_EXTENSION = "lgx";
inline constexpr const char* APP_PREFS_KEY = "app_prefs";
// The folder the platform's post-processing files configurations under.
inline constexpr const char* CONFIG_FILE_SUB_FOLDER = "app configs";

// The document keys of the sections whose settings the file holds, in the order a write sends them: what the
// configuration held when it was saved (LgxConfig::held_sections). "lgxCfg" still carries every section, as
// older versions and other readers expect; the others there are defaults, or what another logger left.
inline constexpr const char* SAVED_SECTIONS_KEY = "saved_sections";

// {"app_prefs": app_prefs, "lgxCfg": {...}, "saved_sections": [...]}.
Json config_file_document(const LgxConfig& config, const Json& app_prefs);
// The file's text.
std::string config_file_text(const LgxConfig& config, const Json& app_prefs);

// The text after the last "." of the path's file name, lower-cased ("" without one).
std::string config_file_extension(std::string_view path);
// The name with ".lgx" appended unless it ends with it already, in any letter case.
std::string with_config_file_extension(std::string_view name);

// The largest configuration file opened. A configuration with every slot of the largest logger in use and the
// application's preferences (dashboards, alert rules) is well under 1 MiB; a larger file is refused before it
// is read, as its document alone would take many times its size in memory.
inline constexpr std::size_t MAX_CONFIG_FILE_BYTES = 16u << 20;

// An opened file's text as a document checked by check_config_file_document. Throws std::runtime_error for
// text over MAX_CONFIG_FILE_BYTES and for text that is not JSON (naming only the byte: the parser's own
// message quotes the text, which may hold a password).
Json parse_config_file_text(std::string_view text, const LgxConfig& current);
// The same for a file, refused by its size before it is read. `progress` is told how far it got (0 to 100).
Json read_config_file(const std::string& path, const LgxConfig& current,
                      const std::function<void(double percent)>& progress = {});

// Checks a whole opened document before anything of it is applied: it is an object, what opening it takes of
// its "lgxCfg" (config_file_configuration) reads into a copy of `current` without error, and its "app_prefs"
// has the preferences export's shape. Throws std::runtime_error (ConfigLoadError for the configuration) naming
// the fault; the message never quotes a value.
void check_config_file_document(const Json& document, const LgxConfig& current);

// The sections of an opened document that are its own, in the order a write sends them: those it names under
// SAVED_SECTIONS_KEY, else (a file saved before files named them) those the logger it was saved from holds by
// the file's own "capabilities" (every section when it has none); of either, only those "lgxCfg" carries with
// content. A name this version does not know is passed over, and a list that is no list is read as absent.
std::vector<std::string> config_file_sections(const Json& document);
// What opening the document takes of it, as a configuration document {"lgxCfg": {...}}: its version, its
// capabilities and its own sections (config_file_sections); the others stay as they are.
Json config_file_configuration(const Json& document);

// Whether a general preference belongs to this machine and is never set by an opened file: the link's device
// and connection type, the folders last used, the cameras' addresses and the setup wizard's state (section
// "setup"). A saved file still holds them all: it is the whole preferences export.
bool app_pref_stays_local(const std::string& section, const std::string& option);

// The document's "app_prefs" as it may be applied here: without the preferences that stay local, and a file
// never switches the app's telemetry stream on (preferences/send_telemetry keeps the current value unless the
// file turns it off).
Json app_prefs_to_import(const Json& app_prefs, const std::string& current_send_telemetry);

}  // namespace velquist
