// A configuration file (.lgx) as the configuration screen loads it: parsed, checked whole, then its own
// sections applied to the configuration and its preferences imported into a preference store of its own; then saved again as
// SAVE writes it, which must load again: a configuration the program accepted is one it can save.
#include "fuzz_support.h"
#include "fuzz_targets.h"

#include "config/lgxconfig.h"
#include "settings/velquist_user_prefs.h"
#include "util/json.h"
#include "views/configuration/lgx/config_file.h"

#include <QCoreApplication>

#include <string>

namespace velquist::fuzz {

int fuzz_lgx(const std::uint8_t* data, std::size_t size) {
  LgxConfig config;
  Json doc;
  try {
    doc = parse_config_file_text(text_of(data, size), config);
  } catch (const std::exception&) {
    return 0;  // "Failed to Load Configuration", nothing applied
  }
  try {
    // What the screen applies: the file's own sections.
    const Json configuration = config_file_configuration(doc);
    config.fromJson(configuration);
    config.opened_from_file(configuration);
  } catch (const std::exception& e) {
    invariant_broken(std::string("a checked configuration file does not apply: ") + e.what());
  }
  config.set_stale(true);
  config.get_channel_metas();

  ScratchDir scratch;
  const std::string folder = scratch.path().string();
  {
    auto prefs = UserPrefs::make<VelquistUserPrefs>(folder, folder);
    prefs->wait_until_loaded(10);
    auto it = doc.find(APP_PREFS_KEY);
    if (it != doc.end()) {
      prefs->import_prefs(app_prefs_to_import(*it, prefs->get_pref("preferences", "send_telemetry", "0")));
    } else {
      prefs->import_prefs(nullptr);
    }

    const std::string saved = config_file_text(config, prefs->export_prefs());
    try {
      parse_config_file_text(saved, LgxConfig());
    } catch (const std::exception& e) {
      invariant_broken(std::string("a saved configuration file does not load: ") + e.what());
    }
  }
  // The preference store's first load announces itself on the GUI thread.
  QCoreApplication::sendPostedEvents();
  return 0;
}

}  // namespace velquist::fuzz
