// The settings-panel item lists shipped under resource/settings/: every item that edits a value names
// a general preference that exists, and writes only texts that the preference's readers understand.
#include "settings/velquist_user_prefs.h"

#include "util/json.h"
#include "support/test_paths.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace velquist {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::set<std::string> kItemTypes{"title", "bool", "numeric", "options", "string", "path"};

// The texts each options preference's readers accept.
const std::map<std::string, std::set<std::string>> kAccepted{
    {"startup_screen", {"Home Page", "Dashboard", "Analysis", "Setup"}},
    {"conn_type", {"USB", "WiFi", "Bluetooth", "BTLE", "USB OTG"}},
    {"display_orientation",
     {"Fixed Landscape", "Fixed Landscape (Reversed)", "Fixed Portrait", "Fixed Portrait (Reversed)",
      "Sensor Landscape", "Sensor Portrait", "Any"}},
};

const std::set<std::string> kFolderOptions{"preset_file_dir", "config_file_dir", "dbc_file_dir",
                                           "export_file_dir", "firmware_dir",    "import_datalog_dir",
                                           "import_video_dir", "import_image_dir"};

TEST(SettingsPanels, ItemsEditExistingPreferencesWithTextsTheirReadersAccept) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  auto prefs = VelquistUserPrefs::create_instance(dir.path().toStdString(), dir.path().toStdString());
  ASSERT_TRUE(prefs->wait_until_loaded(5.0));

  struct Panel {
    const char* file;
    HostPlatform platform;  // whose default connection type the panel must offer
  };
  const fs::path folder = fs::path(VELQUIST_RESOURCE_DIR) / "settings";
  std::set<std::string> keys_seen;
  for (const Panel& panel : {Panel{"settings.json", HostPlatform::Linux},
                             Panel{"android_settings.json", HostPlatform::Android},
                             Panel{"desktop_settings.json", HostPlatform::Linux},
                             Panel{"fullscreen_settings.json", HostPlatform::Linux},
                             Panel{"dashboard_settings.json", HostPlatform::Linux}}) {
    SCOPED_TRACE(panel.file);
    const Json items = Json::parse(json::read_file(folder / panel.file));
    ASSERT_TRUE(items.is_array());
    ASSERT_FALSE(items.empty());
    for (const Json& item : items) {
      const std::string type = item.value("type", "");
      SCOPED_TRACE(item.dump());
      EXPECT_TRUE(kItemTypes.count(type));
      EXPECT_FALSE(item.value("title", "").empty());
      if (type == "title") continue;
      EXPECT_FALSE(item.value("desc", "").empty());
      const std::string section = item.value("section", "");
      const std::string key = item.value("key", "");
      const auto current = prefs->get_pref(section, key);
      ASSERT_TRUE(current) << "no such preference";
      keys_seen.insert(key);

      if (type == "bool") {
        // A switch stores its values[1] when on; readers take "1"/"0" as numbers and as truth values.
        EXPECT_EQ(item["values"], (Json{"0", "1"}));
        EXPECT_TRUE(current == "0" || current == "1");
      } else if (type == "options") {
        ASSERT_TRUE(kAccepted.count(key));
        for (const auto& option : item["options"]) EXPECT_TRUE(kAccepted.at(key).count(option.get<std::string>()));
        const std::string shown_default =
            key == "conn_type" ? default_connection_type(panel.platform) : *current;
        EXPECT_NE(std::find(item["options"].begin(), item["options"].end(), shown_default), item["options"].end())
            << "the default is one of the choices";
      } else if (type == "path") {
        EXPECT_TRUE(kFolderOptions.count(key));
        EXPECT_EQ(item.value("dirselect", false), true);
      }
    }
  }
  for (const char* key : {"startup_screen", "record_session", "send_telemetry", "conn_type", "display_orientation",
                          "full_screen_mode", "export_file_dir"}) {
    EXPECT_TRUE(keys_seen.count(key)) << key;
  }
}

// The files each platform's App Preferences panel joins, in order.
const std::map<std::string, std::vector<std::string>> kPanelsOf{
    {"desktop", {"settings.json", "desktop_settings.json", "fullscreen_settings.json"}},
    {"android", {"settings.json", "android_settings.json", "fullscreen_settings.json"}},
    {"ios", {"settings.json"}},
};

TEST(SettingsPanels, EachPlatformsPanelEditsEveryOptionOnceAndOffersTheAppTelemetry) {
  const fs::path folder = fs::path(VELQUIST_RESOURCE_DIR) / "settings";
  for (const auto& [platform, files] : kPanelsOf) {
    SCOPED_TRACE(platform);
    std::set<std::string> seen;
    std::vector<std::string> keys;
    for (const auto& file : files) {
      for (const Json& item : Json::parse(json::read_file(folder / file))) {
        if (item.value("type", "") == "title") continue;
        const std::string id = item.value("section", "") + "/" + item.value("key", "");
        EXPECT_TRUE(seen.insert(id).second) << id << " is edited by two rows";
        keys.push_back(item.value("key", ""));
      }
    }
    EXPECT_NE(std::find(keys.begin(), keys.end(), "send_telemetry"), keys.end());
    // Full screen is a choice everywhere but iOS; the connection type only where a panel file offers it.
    EXPECT_EQ(std::find(keys.begin(), keys.end(), "full_screen_mode") != keys.end(), platform != "ios");
    EXPECT_EQ(std::find(keys.begin(), keys.end(), "conn_type") != keys.end(), platform != "ios");
  }
}

TEST(SettingsPanels, TheDashboardPanelEditsEachDashboardBehaviourOnceInItsSection) {
  const Json items = Json::parse(json::read_file(fs::path(VELQUIST_RESOURCE_DIR) / "settings" / "dashboard_settings.json"));
  QTemporaryDir dir;
  auto prefs = VelquistUserPrefs::create_instance(dir.path().toStdString(), dir.path().toStdString());
  ASSERT_TRUE(prefs->wait_until_loaded(5.0));
  std::map<std::string, std::string> kinds;
  for (const Json& item : items) {
    if (item.value("type", "") == "title") continue;
    EXPECT_EQ(item.value("section", ""), "dashboard_preferences");
    EXPECT_TRUE(kinds.emplace(item.value("key", ""), item.value("type", "")).second) << item.dump();
  }
  // Every key the dashboard section lists has its row, alerts_dwell_time too (the alert bar shows the
  // newest alert and reads it for nothing, which its text says).
  const std::map<std::string, std::string> expected{
      {"bottom_gauge_bar_enabled", "bool"},   {"remote_dash_nav_enabled", "bool"},
      {"alerts_dwell_time", "numeric"},       {"alerts_minimize_time", "numeric"},    {"pittocaralerts_enabled", "bool"},
      {"pittocaralerts_timeout", "numeric"},  {"pitstoptimer_enabled", "bool"},
      {"pitstoptimer_trigger_speed", "numeric"}, {"pitstoptimer_alert_speed", "numeric"},
      {"pitstoptimer_exit_speed", "numeric"}};
  EXPECT_EQ(kinds, expected);
  // Their readers take whole numbers: the defaults the panel shows are whole numbers.
  for (const auto& [key, kind] : expected) {
    if (kind == "numeric") {
      EXPECT_TRUE(prefs->get_pref_int("dashboard_preferences", key)) << key;
    }
  }
}

TEST(SettingsPanels, AppTelemetryRowAndHelpSayWhatIsStreamed) {
  const Json items = Json::parse(json::read_file(fs::path(VELQUIST_RESOURCE_DIR) / "settings" / "settings.json"));
  auto it = std::find_if(items.begin(), items.end(), [](const Json& i) { return i.value("key", "") == "send_telemetry"; });
  ASSERT_NE(it, items.end());
  EXPECT_EQ(it->value("section", ""), "preferences");
  const std::string desc = it->value("desc", "");
  EXPECT_NE(desc.find("live data"), std::string::npos) << desc;
  EXPECT_NE(desc.find("cloud"), std::string::npos) << desc;

  // The bubble offered when the switch changes tells the user their location goes with it, under the
  // streaming key.
  const Json help = Json::parse(json::read_file(fs::path(VELQUIST_RESOURCE_DIR) / "help" / "help_text.json"));
  const std::string text = help.at("send_app_telemetry_help").at("text");
  for (const char* words : {"live data", "location", "cloud service", "streaming key"}) {
    EXPECT_NE(text.find(words), std::string::npos) << words << " in: " << text;
  }
}

}  // namespace
}  // namespace velquist
