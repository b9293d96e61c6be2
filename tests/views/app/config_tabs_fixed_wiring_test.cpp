// The configuration screen's two fixed tabs as the application wires them (AppFixture, the fake logger on a
// pseudo-terminal), their views made while the screen was built ahead, hidden: each Setup tile, clicked
// with the pointer, does what the bar's button of its name does, with nothing reported by the QML engine on
// the way, and App Preferences shows its settings.
#include "support/fake_file_chooser.h"
#include "support/fake_logger.h"
#include "support/ui/app_fixture.h"
#include "support/ui/render.h"

#include "util/file_chooser.h"
#include "views/app/velquist_app.h"
#include "views/configuration/lgx/config_view_model.h"

#include <QList>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>

#include <gtest/gtest.h>

using namespace velquist;
using namespace velquist::test;

namespace config_tabs_fixed_wiring_test {

// The screen the side menu opens, the logger's tabs listed.
ConfigViewModel* config_screen(AppFixture& app) {
  if (!app.nav(VelquistApp::VIEW_CONFIG)) return nullptr;
  auto* model = app.app()._get_main_screen(VelquistApp::VIEW_CONFIG)->property("model").value<ConfigViewModel*>();
  return model && app.frames_until([&] { return model->loaded(); }, "the logger's tabs") ? model : nullptr;
}

AppFixtureOptions rich_logger() {
  AppFixtureOptions options = AppFixtureOptions::with_rich_logger();
  options.tips_seen = true;
  return options;
}

// Setup is the tab in view when the screen opens.
TEST(ConfigFixedTabs, EachSetupTileDoesWhatTheBarsButtonOfItsNameDoes) {
  AppFixture app(rich_logger());
  ASSERT_TRUE(app.start());
  QStringList warnings;
  QObject guard;
  QObject::connect(qmlEngine(app.window()->contentItem()), &QQmlEngine::warnings, &guard,
                   [&](const QList<QQmlError>& errors) {
                     for (const QQmlError& e : errors) warnings << e.toString();
                   });
  FakeBuiltinFileBrowser browser;
  browser.answer = QStringList{};  // the user cancels
  BrowserInUse in_use(browser);

  ConfigViewModel* model = config_screen(app);
  ASSERT_TRUE(model);
  ASSERT_TRUE(app.wait_shown("setup_read"));
  FakeLogger& logger = app.logger()->logger();
  LgxConfig& config = app.app().vq_config();

  // Read: the logger's configuration is read again.
  const int reads = logger.count("getLapCfg");
  app.log().clear();
  ASSERT_TRUE(app.click("setup_read"));
  ASSERT_TRUE(app.frames_until([&] { return app.log().contains("VelquistApp: configuration read"); },
                               "the configuration read"));
  EXPECT_EQ(logger.count("getLapCfg"), reads + 1);

  // Open and Save: the program's chooser, for a configuration file to open and one to save.
  ASSERT_TRUE(app.click("setup_open"));
  ASSERT_TRUE(app.frames_until([&] { return browser.calls.size() == 1; }, "the chooser to open"));
  EXPECT_EQ(browser.calls[0].mode, FileChooserMode::Open);
  EXPECT_EQ(browser.calls[0].title, "Load configuration");
  // Nothing chosen is said, as after the bar's OPEN (and SAVE below).
  ASSERT_TRUE(app.wait_dialog("Error Loading"));
  ASSERT_TRUE(app.click("dialogButton_OK"));
  ASSERT_TRUE(app.wait_no_popups());
  ASSERT_TRUE(app.click("setup_save"));
  ASSERT_TRUE(app.frames_until([&] { return browser.calls.size() == 2; }, "the chooser to save"));
  EXPECT_EQ(browser.calls[1].mode, FileChooserMode::Save);
  EXPECT_EQ(browser.calls[1].title, "Save configuration");
  ASSERT_TRUE(app.wait_dialog("Error"));
  ASSERT_TRUE(app.click("dialogButton_OK"));
  ASSERT_TRUE(app.wait_no_popups());

  // Write: a change made on the Race Timing tab goes to the logger, and nothing waits to be written after.
  ASSERT_TRUE(app.click("config_tab_Race Timing"));
  ASSERT_TRUE(app.wait_shown("race_timing_switch"));
  ASSERT_TRUE(app.click("race_timing_switch"));
  ASSERT_TRUE(app.frames_until([&] { return model->writeStale(); }, "the change waiting to be written"));
  ASSERT_TRUE(app.click("config_tab_Setup"));
  const int writes = logger.count("setLapCfg");
  ASSERT_TRUE(app.click("setup_write"));
  ASSERT_TRUE(app.frames_until([&] { return !model->writeStale(); }, "the change written"));
  EXPECT_GT(logger.count("setLapCfg"), writes);
  EXPECT_FALSE(config.stale());

  EXPECT_EQ(warnings.join("\n").toStdString(), "");
}

TEST(ConfigFixedTabs, AppPreferencesShowsItsSettings) {
  AppFixture app(rich_logger());
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(config_screen(app));
  ASSERT_TRUE(app.click("config_tab_App Preferences"));
  EXPECT_TRUE(app.wait_shown("settings_row_send_telemetry"));
}

}  // namespace config_tabs_fixed_wiring_test
