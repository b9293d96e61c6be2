// READ on the configuration screen, and the read at connection, as the application wires them.
#include "support/fake_logger.h"
#include "support/test_paths.h"
#include "support/ui/app_fixture.h"

#include "util/json.h"
#include "views/app/config_wiring.h"
#include "views/app/velquist_app.h"
#include "views/configuration/lgx/config_file.h"
#include "views/configuration/lgx/config_view_model.h"
#include "views/toolbar/toolbar_controller.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>

using namespace velquist;
using namespace velquist::test;

namespace config_read_wiring_test {

using namespace config_wiring;

std::size_t set_commands(FakeLogger& fake) {
  const auto names = written_names(fake);
  return static_cast<std::size_t>(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n != "flashCfg"; }));
}

// The read the user asks for (READ), or the one at connection, gets the logger's capabilities late: meanwhile a
// configuration file is opened. The read's result is dropped with a notice, the opened configuration stays,
// and WRITE sends its sections.
TEST_F(ConfigWiring, AReadThatEndsAfterAFileWasOpenedLeavesTheFileAndWriteSendsIt) {
  for (const bool at_connection : {false, true}) {
    SCOPED_TRACE(at_connection ? "the read at connection" : "READ");
    QTemporaryDir folder;
    const std::string file = folder.path().toStdString() + "/mine.lgx";
    {
      LgxConfig mine;
      // As read from its logger: what SAVE writes of a logger's configuration.
      mine.take_read(json::parse_lenient(json::read_file(std::string(VELQUIST_FIXTURES_DIR) + "/config/lgxcfg_minimal.expected.json")),
                    mine.revision());
      mine.analogConfig.channels[0].name = "FileOil";
      mine.obd2Config.pids[0].name = "EngineRPM";  // no channels of one name to ask about
      std::ofstream(file) << config_file_text(mine, Json::object());
    }
    const Json capabilities = FakeLogger::fixture("config/lgxcfg_minimal.logger.json").at("capabilities");
    AppFixtureOptions options;
    options.tips_seen = true;
    // At connection the logger answers the capabilities question only when the test lets it.
    if (at_connection) {
      options.logger->refuse("getCapabilities");
      options.logger_connects = false;
    }
    app = std::make_unique<AppFixture>(std::move(options));
    ASSERT_TRUE(app->start());
    FakeLogger& fake = app->logger()->logger();
    ASSERT_TRUE(app->nav(VelquistApp::VIEW_CONFIG));
    screen = app->app()._get_main_screen(VelquistApp::VIEW_CONFIG);
    model = screen ? screen->property("model").value<ConfigViewModel*>() : nullptr;
    ASSERT_TRUE(model);
    const auto asked = [&](int n) {
      return app->frames_until([&] { return fake.count("getCapabilities") >= n; }, "the capabilities asked");
    };
    if (at_connection) {
      ASSERT_TRUE(app->frames_until(
          [&] { return app->app().toolbar()->status_text() == "Reading configuration"; }, "the read at connection"));
      ASSERT_TRUE(asked(1));
    } else {
      ASSERT_TRUE(app->frames_until([&] { return model->loaded(); }, "the logger's tabs"));
      ASSERT_TRUE(open_tab("Race Timing"));
      const int before = fake.count("getCapabilities");
      fake.refuse("getCapabilities");
      ASSERT_TRUE(click_bar("config_read_button"));
      ASSERT_TRUE(asked(before + 1));
    }
    model->load({QString::fromStdString(file)});
    ASSERT_TRUE(app->frames_until([&] { return app->log().contains("ConfigView: configuration file loaded"); },
                                  "the file opened"));
    // The logger answers now, late; the read goes on and ends.
    fake.reply("getCapabilities", Json{{"capabilities", capabilities}});
    app->logger()->send_line(Json{{"capabilities", capabilities}}.dump());
    ASSERT_TRUE(app->wait_dialog("Configuration Kept"));
    EXPECT_EQ(dialog_text(*app).toStdString(),
              "The configuration was opened or changed while the logger's was being read: it stays as it is, and "
              "the logger's was not taken. Press Read to read the logger's again.");
    EXPECT_EQ(app->app().vq_config().analogConfig.channels[0].name, "FileOil");
    EXPECT_TRUE(app->app().vq_config().stale());
    EXPECT_TRUE(model->writeStale());
    ASSERT_TRUE(app->click("dialogButton_OK"));
    ASSERT_TRUE(app->wait_no_popups());

    fake.clear_received();
    if (at_connection) {
      ASSERT_TRUE(open_tab("Race Timing"));
    }
    ASSERT_TRUE(click_bar("config_write_button"));
    ASSERT_TRUE(app->frames_until([&] { return fake.count("flashCfg") == 1 && !model->writeStale(); }, "written"));
    EXPECT_EQ(fake.count("setAnalogCfg"), 8);
    EXPECT_EQ(set_commands(fake), 33u) << "every section of the file the logger holds";
    EXPECT_FALSE(app->app().vq_config().stale());
    app.reset();
  }
}

}  // namespace config_read_wiring_test
