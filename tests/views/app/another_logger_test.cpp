// Another logger behind the same port, as the application wires it (AppFixture, the fake logger on a
// pseudo-terminal): a USB port keeps its name while the device behind it changes. A logger of another model or
// serial number is read as at a first detection, so the configuration screen shows, and WRITE sends, its own
// settings; changes not yet written are kept, said, and written to it only when the user agrees; the same
// logger found again is not read again. After a read, what is saved is the logger's alone.
#include "support/ui/app_fixture.h"

#include "api/lgxapi.h"
#include "config/lgxconfig.h"
#include "support/fake_logger.h"
#include "support/test_paths.h"
#include "support/ui/render.h"
#include "util/json.h"
#include "views/app/link_controller.h"
#include "views/app/velquist_app.h"
#include "views/configuration/lgx/config_file.h"
#include "views/configuration/lgx/config_view_model.h"
#include "views/toolbar/toolbar_controller.h"

#include <QQuickItem>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace velquist;
using namespace velquist::test;

namespace another_logger_test {

const std::string kRich = "Velquist/Pro R3 (serial 0031442)";
const std::string kMinimal = "Velquist/Pro R2 (serial 0002211)";

// The rich logger (an LGX_R3, serial 0031442, every capability) on a cable the test can pull.
AppFixtureOptions rich_on_a_cable() {
  AppFixtureOptions options;
  options.logger.emplace(FakeLogger::with_configuration(FakeLogger::fixture("config/lgxcfg_rich.logger.json")));
  options.tips_seen = true;
  options.pulled_cable = true;
  return options;
}

// An LGX_R2, serial 0002211, with the inputs and a GPS and nothing optional (no track or script store, no
// Wi-Fi, driver identification, tyre pressure sensors, ...).
FakeLogger minimal_logger() {
  return FakeLogger::with_minimal_capabilities(FakeLogger::fixture("config/lgxcfg_minimal.logger.json"));
}

// The configuration screen, chosen in the side menu, with the tabs of the configuration read, on Race Tracks:
// the bar's buttons show there (the Setup tab hides them), and filling it changes nothing.
ConfigViewModel* config_screen(AppFixture& app) {
  if (!app.nav(VelquistApp::VIEW_CONFIG)) return nullptr;
  QQuickItem* screen = app.app()._get_main_screen(VelquistApp::VIEW_CONFIG);
  auto* model = screen ? screen->property("model").value<ConfigViewModel*>() : nullptr;
  if (!model || !app.frames_until([&] { return model->loaded(); }, "the logger's tabs")) return nullptr;
  app.app().run_test_command("config tab Race Tracks");
  return model;
}

QString dialog_text(AppFixture& app) {
  QQuickItem* message = app.wait_shown("dialogMessage");
  return message ? message->property("markup").toString() : QString();
}

// Clicks a button of the configuration screen's bar once the bar has slid in.
bool click_bar(AppFixture& app, const QString& name) {
  QQuickItem* bar = app.shown("config_button_bar");
  return bar &&
         app.frames_until(
             [&] {
               QQuickItem* buttons = find_shown(bar, "config_bar_buttons");
               return buttons && buttons->y() + buttons->height() <= bar->height() + 0.5;
             },
             "the bar slid in") &&
         app.click(name);
}

// The titles the Analog Sensors tab shows, one per input, once it is drawn.
QStringList analog_titles(AppFixture& app) {
  QQuickItem* body = app.shown("config_tab_body_Analog Sensors");
  QStringList titles;
  for (QQuickItem* title : body ? shown_items(body, "accordion_title") : std::vector<QQuickItem*>{}) {
    titles << title->property("text").toString();
  }
  return titles;
}

// The configuration commands the logger received before its configuration was first read (all of them when
// it never was): set... commands, track entries and the commit.
std::vector<std::string> written_before_read(FakeLogger& fake) {
  std::vector<std::string> out;
  for (const std::string& name : fake.received_names()) {
    if (name == "getLapCfg") break;  // a read's first section
    if ((name.rfind("set", 0) == 0 && name != "setTelemetry") || name == "addTrackDb" || name == "flashCfg") {
      out.push_back(name);
    }
  }
  return out;
}

// The payload of the last command of that name holding the channel `index`.
Json sent_channel(FakeLogger& fake, const std::string& command, const std::string& index) {
  Json found;
  for (const Json& c : fake.received_commands()) {
    if (c.contains(command) && c[command].contains(index)) found = c[command][index];
  }
  return found;
}

// A marker sent through the link's command queue, behind whatever the application has queued: true once the
// logger answered it, so every command queued before it has reached the logger.
bool marker_answered(AppFixture& app) {
  LgxApi& api = app.app().vq_api();
  auto answered = std::make_shared<std::atomic<bool>>(false);
  LgxCmd marker;
  marker.name = FakeLogger::TEST_MARKER;
  marker.cmd = [&api](const std::vector<Json>&) { api.sendCommand(Json{{FakeLogger::TEST_MARKER, 1}}); };
  api.executeSingle(
      std::move(marker), [answered](const Json&) { answered->store(true); }, [](const std::string&) {});
  return app.frames_until([&] { return answered->load(); }, "the marker answered");
}

// The logger of the configuration comes back behind the port: it is connected and not read again, nothing
// asked or said.
void expect_not_read_again(AppFixture& app) {
  ASSERT_TRUE(app.replace_logger(minimal_logger()));
  FakeLogger& fake = app.logger()->logger();
  ASSERT_TRUE(app.frames_until([&] { return app.app().toolbar()->status_text() == "Connected"; }, "Connected"));
  ASSERT_TRUE(marker_answered(app));
  EXPECT_EQ(fake.count("getLapCfg"), 0) << "read again";
  EXPECT_EQ(app.popups(), std::vector<std::string>{});
}

// The rich logger's configuration is shown; the minimal logger comes up behind the same port. Its configuration
// is read as at a first detection and the screen shows it; an edit of its analog input 2 is then written with
// that input's own settings, and nothing was written to it before it was read. Found again, it is not read again.
TEST(AnotherLogger, IsReadAsAtAFirstDetectionAndItsOwnSettingsAreShownAndWritten) {
  AppFixture app(rich_on_a_cable());
  ASSERT_TRUE(app.start());
  ConfigViewModel* model = config_screen(app);
  ASSERT_TRUE(model);
  VelquistApp& program = app.app();
  program.run_test_command("config tab Analog Sensors");
  ASSERT_TRUE(
      app.frames_until([&] { return analog_titles(app).value(1) == "Battery (10Hz)"; }, "the rich logger's inputs"));

  ASSERT_TRUE(app.replace_logger(minimal_logger()));
  FakeLogger& fake = app.logger()->logger();
  EXPECT_TRUE(app.frames_until(
      [&] { return fake.count("getAnalogCfg") == 1 && analog_titles(app).value(1) == "Analog2 (Disabled)"; },
      "the minimal logger's inputs shown"))
      << analog_titles(app).join(", ").toStdString();
  EXPECT_FALSE(model->tab("Driver ID")) << "the tabs of the logger connected";
  EXPECT_EQ(program.vq_config().versionConfig.serial, "0002211");
  EXPECT_EQ(app.popups(), std::vector<std::string>{});

  program.run_test_command("config edit analogCfg 1 rate 25");
  ASSERT_TRUE(app.frames_until([&] { return model->writeStale(); }, "the edit"));
  ASSERT_TRUE(click_bar(app, "config_write_button"));
  ASSERT_TRUE(app.frames_until([&] { return fake.count("flashCfg") == 1 && !model->writeStale(); }, "written"));
  const Json input = sent_channel(fake, "setAnalogCfg", "1");
  EXPECT_EQ(input.value("nm", ""), "Analog2") << input.dump();
  EXPECT_EQ(input.value("sr", 0), 25);
  EXPECT_EQ(input.value("max", Json()), Json(5)) << "its own range, not the other logger's 9.5 to 15.5";
  EXPECT_NE(input.value("scaling", Json()), Json(1.25)) << "not the other logger's scaling";
  const std::vector<std::string> early = written_before_read(fake);
  EXPECT_EQ(early, std::vector<std::string>{}) << early.size() << " configuration commands before its read";

  expect_not_read_again(app);
}

// An edit of the rich logger's configuration is not yet written when the minimal logger comes up: the edit is
// kept, a notice names both loggers, and WRITE asks first, naming both. CANCEL sends nothing; WRITE sends the
// whole configuration (cut to what the logger holds, as the user agrees), after which that logger is the
// configuration's: found again, it is not read again.
TEST(AnotherLogger, ChangesNotYetWrittenAreKeptAndWrittenToItOnlyWhenTheUserAgrees) {
  AppFixture app(rich_on_a_cable());
  ASSERT_TRUE(app.start());
  ConfigViewModel* model = config_screen(app);
  ASSERT_TRUE(model);
  VelquistApp& program = app.app();
  program.run_test_command("config edit analogCfg 1 rate 25");
  ASSERT_TRUE(app.frames_until([&] { return model->writeStale(); }, "the edit"));

  ASSERT_TRUE(app.replace_logger(minimal_logger()));
  FakeLogger& fake = app.logger()->logger();
  ASSERT_TRUE(app.wait_dialog(LinkController::ANOTHER_LOGGER_TITLE));
  EXPECT_EQ(dialog_text(app).toStdString(),
            kMinimal + " is connected in place of " + kRich +
                ". Your changes not yet written are kept: WRITE asks before it writes them to this logger, and READ "
                "shows its own settings instead.");
  save_screenshot(app.window()->grabWindow(), "config_another_logger");
  ASSERT_TRUE(app.click("dialogButton_OK"));
  ASSERT_TRUE(app.wait_no_popups());
  const LgxConfig& config = program.vq_config();
  EXPECT_EQ(config.analogConfig.channels[1].name, "Battery");
  EXPECT_EQ(config.analogConfig.channels[1].sampleRate, 25);
  EXPECT_TRUE(model->writeStale());

  const std::string question = kMinimal + " is connected, not " + kRich +
                               ", whose configuration you changed. Write all of this configuration to " +
                               kMinimal + ", in place of its own settings?";
  ASSERT_TRUE(click_bar(app, "config_write_button"));
  ASSERT_TRUE(app.wait_dialog(LinkController::WRITE_OTHER_TITLE));
  EXPECT_EQ(dialog_text(app).toStdString(), question);
  ASSERT_TRUE(app.click("dialogButton_CANCEL"));
  ASSERT_TRUE(app.wait_no_popups());
  ASSERT_TRUE(marker_answered(app));
  EXPECT_EQ(written_before_read(fake), std::vector<std::string>{}) << "nothing written";
  EXPECT_EQ(fake.count("getLapCfg"), 0) << "the changes kept, not read over";
  EXPECT_TRUE(model->writeStale());

  ASSERT_TRUE(click_bar(app, "config_write_button"));
  ASSERT_TRUE(app.wait_dialog(LinkController::WRITE_OTHER_TITLE));
  EXPECT_EQ(dialog_text(app).toStdString(), question);
  ASSERT_TRUE(app.click("dialogButton_WRITE"));
  // What this logger lacks stays out, as for any configuration of a bigger logger.
  ASSERT_TRUE(app.wait_dialog(LinkController::WRITE_CUT_TITLE));
  ASSERT_TRUE(app.click("dialogButton_WRITE"));
  ASSERT_TRUE(app.frames_until([&] { return fake.count("flashCfg") == 1 && !model->writeStale(); }, "written"));
  EXPECT_EQ(fake.count("setAnalogCfg"), 8) << "every input, not only the one edited";
  EXPECT_EQ(sent_channel(fake, "setAnalogCfg", "1").value("nm", ""), "Battery");
  EXPECT_EQ(sent_channel(fake, "setAnalogCfg", "1").value("sr", 0), 25);
  EXPECT_EQ(fake.count("getLapCfg"), 0);
  EXPECT_FALSE(model->tab("Driver ID")) << "the tabs of what the logger holds";

  expect_not_read_again(app);
}

// A file of the rich logger is opened and written to the minimal logger (leaving out what it lacks, as the user
// agrees); READ, then SAVE: the file saved holds the logger's configuration exactly as a first read of it,
// nothing of the file before it (its tracks, script, driver identification, tyre pressure sensors, Wi-Fi).
TEST(AnotherLogger, AReadLeavesNothingOfAnEarlierFileInWhatIsSaved) {
  AppFixtureOptions options;
  options.logger.emplace(minimal_logger());
  options.tips_seen = true;
  AppFixture app(std::move(options));
  ASSERT_TRUE(app.start());
  ConfigViewModel* model = config_screen(app);
  ASSERT_TRUE(model);
  VelquistApp& program = app.app();
  FakeLogger& fake = app.logger()->logger();
  QTemporaryDir folder;
  const std::string rich_file = folder.path().toStdString() + "/rich.lgx";
  {
    LgxConfig rich;
    rich.fromJsonString(json::read_file(std::string(VELQUIST_FIXTURES_DIR) + "/config/lgxcfg_rich.expected.json"));
    std::ofstream(rich_file) << config_file_text(rich, Json::object());
  }
  program.run_test_command(QString::fromStdString("config open " + rich_file));
  ASSERT_TRUE(app.frames_until([&] { return app.log().contains("ConfigView: configuration file loaded"); }, "opened"));
  ASSERT_TRUE(app.wait_no_popups());

  ASSERT_TRUE(click_bar(app, "config_write_button"));
  ASSERT_TRUE(app.wait_dialog(LinkController::WRITE_CUT_TITLE));
  ASSERT_TRUE(app.click("dialogButton_WRITE"));
  ASSERT_TRUE(app.frames_until([&] { return fake.count("flashCfg") == 1 && !model->writeStale(); }, "written"));
  ASSERT_TRUE(app.wait_no_popups());

  const int reads = app.log().count("VelquistApp: configuration read");
  ASSERT_TRUE(click_bar(app, "config_read_button"));
  ASSERT_TRUE(app.frames_until([&] { return app.log().count("VelquistApp: configuration read") > reads; }, "read"));
  const std::string saved = folder.path().toStdString() + "/after_read.lgx";
  program.run_test_command(QString::fromStdString("config save " + saved));
  ASSERT_TRUE(app.wait_dialog("Success"));

  // A first read of this logger: the sections it holds (no track or script store) into a new configuration.
  Json held = FakeLogger::fixture("config/lgxcfg_minimal.logger.json");
  held["capabilities"] = FakeLogger::minimal_capabilities();
  held.erase("trackDb");
  held.erase("scriptCfg");
  LgxConfig first;
  first.fromJson(Json{{LgxConfig::ROOT_KEY, held}});
  const Json expected = first.toJson().at(LgxConfig::ROOT_KEY);
  const Json file = json::parse_lenient(json::read_file(saved)).at(LgxConfig::ROOT_KEY);
  for (const auto& [key, section] : expected.items()) {
    EXPECT_EQ(json::sorted(file.value(key, Json())), json::sorted(section)) << key;
  }
  EXPECT_EQ(file.at("trackDb").at("tracks"), Json::array());
  EXPECT_EQ(file.at("scriptCfg").value("data", "?"), "");
}

}  // namespace another_logger_test
