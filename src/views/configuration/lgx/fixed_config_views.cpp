/*
 * Chooses the settings files for the platform, joins their items into one panel over the
 * application's preferences, and saves those preferences on every change before telling the
 * screen.
 */
#include "views/configuration/lgx/fixed_config_views.h"

#include "settings/user_prefs.h"
#include "util/log.h"

#include <filesystem>

namespace velquist {

std::vector<std::string> PreferencesConfigView::settings_files(HostPlatform platform) {
  // The order here is the order of the items in the panel. A desktop platform gets settings,
  // desktop and fullscreen, Android gets settings, android and fullscreen, and iOS gets settings
  // alone.
  std::vector<std::string> files{"settings.json"};
  if (platform == HostPlatform::Android) files.push_back("android_settings.json");
  if (platform != HostPlatform::Android && platform != HostPlatform::IOS) files.push_back("desktop_settings.json");
  if (platform != HostPlatform::IOS) files.push_back("fullscreen_settings.json");
  return files;
}

PreferencesConfigView::PreferencesConfigView(UserPrefs& prefs, const std::string& base_dir, HostPlatform platform,
                                             QObject* parent)
    : QObject(parent), prefs_(prefs), panel_(new SettingsPanelModel(this)) {
  const std::filesystem::path folder = std::filesystem::path(base_dir) / "resource" / "settings";
  Json items = Json::array();
  for (const auto& file : settings_files(platform)) {
    try {
      // The file is read before its first item is added, so one that fails to read adds none.
      for (const auto& item : SettingsPanelModel::read_items(folder / file)) items.push_back(item);
    } catch (const std::exception& e) {
      // An installation fault must not keep the configuration screen from opening.
      vlog::error("PreferencesConfigView: settings file {} left out: {}", file, e.what());
    }
  }
  panel_->add_panel(PANEL_TITLE, &prefs_.config(), items);
  // Connected after the panel is filled, so that filling it cannot trigger a save.
  connect(panel_, &SettingsPanelModel::on_config_change, this, &PreferencesConfigView::on_panel_change);
}

void PreferencesConfigView::on_panel_change(const QString& section, const QString& key, const QString& value) {
  // Saving comes first, so listeners to the signals find the preferences already written.
  prefs_.save();
  emit on_pref_change(section, key, value);
  if (key == "send_telemetry") emit help_requested(TELEMETRY_HELP);
}

}  // namespace velquist
