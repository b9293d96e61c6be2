// Configuration files as the application wires them: Save through the chooser the program shows, a file
// opened, and what a write of it sends.
#include "support/fake_file_chooser.h"
#include "support/ui/input.h"

#include "config/lgxconfig.h"
#include "support/fake_logger.h"
#include "support/test_paths.h"
#include "util/file_chooser.h"
#include "util/json.h"
#include "views/app/config_wiring.h"
#include "views/app/link_controller.h"
#include "views/configuration/lgx/config_file.h"
#include "widgets/file/builtin_file_browser.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace velquist;
using namespace velquist::test;
namespace fs = std::filesystem;

namespace config_files_wiring_test {

using namespace config_wiring;

// Save through the chooser the application shows (Qt's own dialog where the platform has none): the
// accept button says Save, the name field has the keyboard, a typed name is taken, Enter saves as the
// button does, and the file is written under that name made safe. Saving the same name again asks before
// replacing the file.
TEST_F(ConfigWiring, SaveWritesTheFileUnderTheTypedName) {
  QTemporaryDir folder;
  open_screen(rich_logger({{"preferences", {{"config_file_dir", folder.path().toStdString()}}}}));
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(open_tab("Race Timing"));
  const fs::path file = fs::path(folder.path().toStdString()) / "My_Track_Day.lgx";

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(click_bar("config_save_button"));
    QQuickItem* field = app->wait_shown("fileNameTextField");
    ASSERT_TRUE(field);
    QQuickItem* accept = nullptr;
    ASSERT_TRUE(app->frames_until(
        [&] {
          for (QQuickItem* item : app->window()->findChildren<QQuickItem*>()) {
            if (item->isVisible() && item->inherits("QQuickButton") && item->property("text").toString() == "Save") {
              accept = item;
            }
          }
          return accept != nullptr;
        },
        "the dialog's Save button"));
    // The name field has the keyboard once the dialog has opened, its name selected; the first round
    // saves with Enter, the second with the button.
    ASSERT_TRUE(app->frames_until([&] { return field->hasActiveFocus(); }, "the name field with the keyboard"));
    type_text(app->window(), "My Track Day");
    ASSERT_TRUE(app->frames_until([&] { return accept->isEnabled(); }, "Save enabled by the name"));
    EXPECT_EQ(field->property("text").toString(), "My Track Day");
    if (round == 0) {
      key_press(app->window(), Qt::Key_Return);
    } else {
      ASSERT_TRUE(app->click_item(accept));
    }
    if (round == 1) {
      ASSERT_TRUE(app->wait_dialog("Confirm")) << "asked before replacing the file";
      ASSERT_TRUE(app->click("dialogButton_OK"));
    }
    ASSERT_TRUE(app->wait_dialog("Success"));
    ASSERT_TRUE(app->click("dialogButton_OK"));
    ASSERT_TRUE(app->wait_no_popups());
  }
  ASSERT_TRUE(fs::exists(file));
  const Json saved = json::parse_lenient(json::read_file(file.string()));
  EXPECT_EQ(saved.at("lgxCfg").at("ver").at("name"), "LGX_R3");
}

// The same with the program's own file browser as the chooser: its name field has the keyboard and Enter
// saves the typed name.
TEST_F(ConfigWiring, SaveThroughTheProgramsOwnBrowserWritesTheFile) {
  QTemporaryDir folder;
  open_screen(rich_logger({{"preferences", {{"config_file_dir", folder.path().toStdString()}}}}));
  ASSERT_FALSE(HasFatalFailure());
  QmlFileBrowserOpener browser(qmlEngine(screen), app->window()->contentItem());
  BrowserInUse in_use(browser, current_chooser_platform());
  ASSERT_TRUE(open_tab("Race Timing"));
  ASSERT_TRUE(click_bar("config_save_button"));
  QQuickItem* field = app->wait_shown("file_text");
  ASSERT_TRUE(field);
  // The name field has the keyboard once the dialog has opened, and Enter saves.
  ASSERT_TRUE(app->frames_until([&] { return field->hasActiveFocus(); }, "the name field with the keyboard"));
  type_text(app->window(), "Paddock copy");
  key_press(app->window(), Qt::Key_Return);
  EXPECT_TRUE(app->wait_dialog("Success"));
  EXPECT_TRUE(fs::exists(fs::path(folder.path().toStdString()) / "Paddock_copy.lgx"));
}

// A configuration file saved on a machine whose setup wizard had not run yet says the wizard is to come:
// opened here, where it ran, it leaves it done, so it does not come back at the next start.
TEST_F(ConfigWiring, AnOpenedFileLeavesThisMachinesSetupWizardDone) {
  open_screen(rich_logger());
  ASSERT_FALSE(HasFatalFailure());
  auto& prefs = app->app().settings().userPrefs();
  ASSERT_EQ(prefs.get_pref("setup", "setup_enabled", ""), "False");
  QTemporaryDir folder;
  const std::string file = folder.path().toStdString() + "/fresh_machine.lgx";
  Json exported = prefs.export_prefs();
  exported["general_prefs"]["setup"]["setup_enabled"] = "True";
  exported["general_prefs"]["preferences"]["distance_units"] = "km";
  std::ofstream(file) << config_file_text(app->app().vq_config(), exported);
  model->load({QString::fromStdString(file)});
  ASSERT_TRUE(app->frames_until([&] { return app->log().contains("ConfigView: configuration file loaded"); },
                                "the file opened"));
  EXPECT_EQ(prefs.get_pref("preferences", "distance_units", ""), "km") << "the shared preferences are taken";
  EXPECT_EQ(prefs.get_pref("setup", "setup_enabled", ""), "False");
}

// The minimal logger's configuration (an LGX_R2: inputs, a GPS and nothing optional) as SAVE writes it, read
// from it: the sections it never had are in the file at their defaults.
std::string minimal_logger_file(const QTemporaryDir& folder) {
  Json sections = FakeLogger::fixture("config/lgxcfg_minimal.logger.json");
  sections["capabilities"] = FakeLogger::minimal_capabilities();
  LgxConfig read;
  EXPECT_TRUE(read.take_read(Json{{LgxConfig::ROOT_KEY, sections}}, read.revision()));
  const std::string path = folder.path().toStdString() + "/minimal.lgx";
  std::ofstream(path) << config_file_text(read, Json::object());
  return path;
}

// The minimal logger's file, opened with the rich logger (an LGX_R3) connected, after its configuration was read
// or before it was found, and the same file as versions before this one saved it (every section, without the
// list of those it holds): WRITE names the file's sections it replaces, the logger being of another model, and
// sends only those. The rich logger's script, tracks, Wi-Fi access point, driver, tyre sensors, CAN channel and
// its automatic logging and camera rules stay as they are, and the configuration shows them.
TEST_F(ConfigWiring, AFileOfASmallerLoggerWritesOnlyTheSectionsItHolds) {
  QTemporaryDir folder;
  struct Case {
    const char* name;
    std::string file;
    bool before_the_logger;
  };
  const Case cases[] = {
      {"opened after the logger was read", minimal_logger_file(folder), false},
      {"opened before the logger was found", minimal_logger_file(folder), true},
      {"saved by an earlier version",
       std::string(VELQUIST_FIXTURES_DIR) + "/config/minimal_logger_earlier_version.lgx", false},
  };
  const Json rich = FakeLogger::fixture("config/lgxcfg_rich.logger.json");
  const std::string rich_name = "Velquist/Pro R3 (serial 0031442)";
  const std::string question =
      "The file opened was saved from a Velquist/Pro R2, and " + rich_name +
      " is connected. Write the file's settings of Bluetooth, cellular and telemetry; GPS; lap timing; the "
      "accelerometer and gyro; analog inputs; pulse inputs; digital inputs/outputs; pulse/analog outputs; the CAN "
      "bus; OBDII channels; and race track detection to " +
      rich_name + ", in place of its own? Its other settings stay as they are.";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.before_the_logger) {
      open_file_before_the_logger(FakeLogger::with_configuration(rich), c.file);
    } else {
      open_screen(rich_logger());
      ASSERT_FALSE(HasFatalFailure());
      model->load({QString::fromStdString(c.file)});
      ASSERT_TRUE(app->frames_until([&] { return app->log().contains("ConfigView: configuration file loaded"); },
                                    "the file opened"));
    }
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(app->wait_no_popups());
    ASSERT_TRUE(open_tab("Race Timing"));
    FakeLogger& fake = app->logger()->logger();

    // WRITE, and every question answered WRITE, in turn, until the logger is told to save.
    std::vector<std::pair<std::string, std::string>> asked;
    ASSERT_TRUE(click_bar("config_write_button"));
    for (int guard = 0; guard < 5 && fake.count("flashCfg") == 0; ++guard) {
      ASSERT_TRUE(app->frames_until([&] { return fake.count("flashCfg") > 0 || !app->popups().empty(); },
                                    "a question or the write"));
      if (app->popups().empty()) continue;
      const std::string title = app->popups().front();
      asked.emplace_back(title, dialog_text(*app).toStdString());
      ASSERT_TRUE(app->click("dialogButton_WRITE"));
      ASSERT_TRUE(app->frames_until([&] { return app->popups().empty() || app->popups().front() != title; },
                                    title + " answered"));
    }
    ASSERT_TRUE(app->frames_until([&] { return fake.count("flashCfg") == 1; }, "the logger told to save"));
    const std::vector<std::string> sent = written_names(fake);
    const std::set<std::string> names(sent.begin(), sent.end());
    EXPECT_EQ(names, (std::set<std::string>{"setConnCfg", "setGpsCfg", "setLapCfg", "setImuCfg", "setAnalogCfg",
                                            "setTimerCfg", "setGpioCfg", "setPwmCfg", "setCanCfg", "setObd2Cfg",
                                            "setTrackCfg", "flashCfg"}))
        << ::testing::PrintToString(sent);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front().first, LinkController::WRITE_OTHER_TITLE);
    EXPECT_EQ(asked.front().second, question);

    const LgxConfig& config = app->app().vq_config();
    EXPECT_TRUE(app->frames_until(
        [&] {
          return !model->writeStale() && model->tab("Driver ID") && config.scriptConfig.script == rich["scriptCfg"]["data"];
        },
        "the rich logger's settings shown"));
    EXPECT_EQ(config.trackDb.tracks.size(), 2u);
    EXPECT_EQ(config.versionConfig.name, "LGX_R3") << "the logger written to, as a file saved now names it";
    app.reset();
  }
}

}  // namespace config_files_wiring_test
