// Configuration files as the application wires them: Save through the chooser the program shows, and a
// file opened.
#include "support/fake_file_chooser.h"
#include "support/ui/input.h"

#include "util/file_chooser.h"
#include "util/json.h"
#include "views/app/config_wiring.h"
#include "views/configuration/lgx/config_file.h"
#include "widgets/file/builtin_file_browser.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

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

}  // namespace config_files_wiring_test
