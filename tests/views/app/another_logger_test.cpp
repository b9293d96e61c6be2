// Another logger behind the same port, as the application wires it (AppFixture, the fake logger on a
// pseudo-terminal): a USB port keeps its name while the device behind it changes. A logger of another model or
// serial number, or one without a serial number to tell it apart, is read as at a first detection, so the
// configuration screen shows, and WRITE sends, its own settings; changes not yet written are kept, said (one
// notice at a time, gone once the configuration's own logger is back), and written to it only when the user
// agrees, and then only the sections the configuration holds; the same logger found again is not read again.
// After a read, what is saved is the logger's alone. A logger's name and serial number are shown short and as
// written.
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

#include <algorithm>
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

// The configuration screen with an edit of the configuration not yet written (analog input 2 at 25 Hz).
ConfigViewModel* edited_config_screen(AppFixture& app) {
  ConfigViewModel* model = config_screen(app);
  if (!model) return nullptr;
  app.app().run_test_command("config edit analogCfg 1 rate 25");
  return app.frames_until([&] { return model->writeStale(); }, "the edit") ? model : nullptr;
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

// CANCEL pressed in the question shown: nothing reaches the logger, nothing of it is read, and the changes
// still wait to be written.
void cancel_sends_nothing(AppFixture& app, FakeLogger& fake, ConfigViewModel* model) {
  ASSERT_TRUE(app.click("dialogButton_CANCEL"));
  ASSERT_TRUE(app.wait_no_popups());
  ASSERT_TRUE(marker_answered(app));
  EXPECT_EQ(written_before_read(fake), std::vector<std::string>{}) << "nothing written";
  EXPECT_EQ(fake.count("getLapCfg"), 0) << "the changes kept, not read over";
  EXPECT_TRUE(model->writeStale());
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
  ConfigViewModel* model = edited_config_screen(app);
  ASSERT_TRUE(model);
  VelquistApp& program = app.app();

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

  const std::string question =
      kMinimal + " is connected, not " + kRich +
      ", whose configuration this is. Write its settings of Bluetooth, cellular and telemetry; GPS; lap timing; the "
      "accelerometer and gyro; analog inputs; pulse inputs; digital inputs/outputs; pulse/analog outputs; the CAN "
      "bus; OBDII channels; driver identification; tyre pressure sensors; CAN channel mappings; race track "
      "detection; the script; the stored race tracks; Wi-Fi; automatic logging; and camera control to " +
      kMinimal + ", in place of its own? Its other settings stay as they are.";
  ASSERT_TRUE(click_bar(app, "config_write_button"));
  ASSERT_TRUE(app.wait_dialog(LinkController::WRITE_OTHER_TITLE));
  EXPECT_EQ(dialog_text(app).toStdString(), question);
  cancel_sends_nothing(app, fake, model);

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

// A file of the rich logger is opened and written to the minimal logger (another model's file, and leaving out
// what it lacks, as the user agrees); READ, then SAVE: the file saved holds the logger's configuration exactly as a first read of it,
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
    // As read from its logger: what SAVE writes of a logger's configuration.
    rich.take_read(json::parse_lenient(json::read_file(std::string(VELQUIST_FIXTURES_DIR) + "/config/lgxcfg_rich.expected.json")),
                  rich.revision());
    std::ofstream(rich_file) << config_file_text(rich, Json::object());
  }
  program.run_test_command(QString::fromStdString("config open " + rich_file));
  ASSERT_TRUE(app.frames_until([&] { return app.log().contains("ConfigView: configuration file loaded"); }, "opened"));
  ASSERT_TRUE(app.wait_no_popups());

  ASSERT_TRUE(click_bar(app, "config_write_button"));
  ASSERT_TRUE(app.wait_dialog(LinkController::WRITE_OTHER_TITLE));
  ASSERT_TRUE(app.click("dialogButton_WRITE"));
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


// An LGX_R4 with the minimal logger's sections, its serial number ("": it gives none) and the name of its
// analog input 1.
FakeLogger r4_logger(const std::string& serial, const std::string& input_name) {
  Json sections = FakeLogger::fixture("config/lgxcfg_minimal.logger.json");
  sections["ver"]["name"] = "LGX_R4";
  sections["ver"]["fname"] = "Velquist/Pro R4";
  sections["ver"]["serial"] = serial;
  sections["analogCfg"]["0"]["nm"] = input_name;
  return FakeLogger::with_minimal_capabilities(sections);
}

AppFixtureOptions on_a_cable(FakeLogger logger) {
  AppFixtureOptions options;
  options.logger.emplace(std::move(logger));
  options.tips_seen = true;
  options.pulled_cable = true;
  return options;
}

// Settled once the logger found is read, or said connected without a read.
bool settled_after_swap(AppFixture& app, int reads_before) {
  return app.frames_until(
      [&] {
        return app.log().count("VelquistApp: configuration read") > reads_before ||
               app.app().toolbar()->status_text() == "Connected";
      },
      "the logger read or said connected");
}

// Two loggers of one model take turns behind one port path, nothing unwritten. Only one serial number given
// by both says it is the same logger; one it cannot tell apart (no serial number on either side) is read as
// another, so what is shown, saved and written is its own: an edit of its input 1 is written with its name,
// and nothing reaches it before its read.
TEST(AnotherLogger, ALoggerOfOneModelIsTheSameOnlyByItsSerialNumber) {
  struct Turn {
    const char* name;
    std::string serial_a;
    std::string serial_b;
    bool same;
  };
  const Turn turns[] = {
      {"no serial numbers", "", "", false},
      // What firmware fills a fixed-width field with when no serial number was set.
      {"blank serial numbers", " ", " ", false},
      {"NUL serial numbers", std::string(4, '\0'), std::string(4, '\0'), false},
      {"a serial number on one side only", "0004401", "", false},
      {"other serial numbers", "0004401", "0004402", false},
      {"one serial number", "0004401", "0004401", true},
  };
  for (const Turn& turn : turns) {
    SCOPED_TRACE(turn.name);
    AppFixture app(on_a_cable(r4_logger(turn.serial_a, "Battery")));
    ASSERT_TRUE(app.start());
    ConfigViewModel* model = config_screen(app);
    ASSERT_TRUE(model);
    VelquistApp& program = app.app();
    ASSERT_EQ(program.vq_config().analogConfig.channels[0].name, "Battery");

    const int reads = app.log().count("VelquistApp: configuration read");
    ASSERT_TRUE(app.replace_logger(r4_logger(turn.serial_b, "BattB")));
    FakeLogger& fake = app.logger()->logger();
    ASSERT_TRUE(settled_after_swap(app, reads));
    ASSERT_TRUE(marker_answered(app));
    EXPECT_EQ(fake.count("getLapCfg"), turn.same ? 0 : 1);
    EXPECT_EQ(program.vq_config().analogConfig.channels[0].name, turn.same ? "Battery" : "BattB");

    program.run_test_command("config edit analogCfg 0 rate 25");
    ASSERT_TRUE(app.frames_until([&] { return model->writeStale(); }, "the edit"));
    ASSERT_TRUE(click_bar(app, "config_write_button"));
    ASSERT_TRUE(app.frames_until([&] { return fake.count("flashCfg") == 1 && !model->writeStale(); }, "written"));
    EXPECT_EQ(sent_channel(fake, "setAnalogCfg", "0").value("nm", ""), turn.same ? "Battery" : "BattB");
    const std::vector<std::string> early = written_before_read(fake);
    const std::vector<std::string> unread = {"setAnalogCfg", "flashCfg"};
    EXPECT_EQ(early, turn.same ? unread : std::vector<std::string>{});
    EXPECT_EQ(app.popups(), std::vector<std::string>{});
  }
}

void changes_kept_from_a_logger_without_a_serial(const std::string& serial) {
  AppFixture app(on_a_cable(r4_logger(serial, "Battery")));
  ASSERT_TRUE(app.start());
  ConfigViewModel* model = config_screen(app);
  ASSERT_TRUE(model);
  VelquistApp& program = app.app();
  program.run_test_command("config edit analogCfg 0 rate 25");
  ASSERT_TRUE(app.frames_until([&] { return model->writeStale(); }, "the edit"));

  ASSERT_TRUE(app.replace_logger(r4_logger(serial, "BattB")));
  FakeLogger& fake = app.logger()->logger();
  ASSERT_TRUE(app.wait_dialog(LinkController::ANOTHER_LOGGER_TITLE));
  EXPECT_EQ(dialog_text(app).toStdString(),
            "Velquist/Pro R4 is connected. It cannot be told apart from the Velquist/Pro R4 whose configuration you "
            "changed (neither gives a serial number), so it is taken as another logger. Your changes not yet "
            "written are kept: WRITE asks before it writes them to this logger, and READ shows its own settings "
            "instead.");
  ASSERT_TRUE(app.click("dialogButton_OK"));
  ASSERT_TRUE(app.wait_no_popups());
  EXPECT_EQ(program.vq_config().analogConfig.channels[0].name, "Battery");

  ASSERT_TRUE(click_bar(app, "config_write_button"));
  ASSERT_TRUE(app.wait_dialog(LinkController::WRITE_OTHER_TITLE));
  const std::string question = dialog_text(app).toStdString();
  EXPECT_EQ(question.rfind("This Velquist/Pro R4 cannot be told apart from the Velquist/Pro R4 whose configuration "
                           "this is. Write its settings of ",
                           0),
            0u)
      << question;
  cancel_sends_nothing(app, fake, model);
}

// An edit not yet written when a logger of the same model without a serial number comes up (none sent, or one
// with nothing visible in it): it may be another logger, so the edit is kept, the notice says so without naming
// one logger in place of itself, and WRITE asks before anything reaches it.
TEST(AnotherLogger, ChangesKeptFromALoggerItCannotTellApartAreWrittenOnlyWhenTheUserAgrees) {
  for (const std::string serial : {std::string(), std::string(" "), std::string(4, '\0')}) {
    SCOPED_TRACE(json::to_wire(serial));
    changes_kept_from_a_logger_without_a_serial(serial);
  }
}

// An LGX_R4 of that serial number whose model id is `model`.
FakeLogger r4_of_model(const std::string& serial, const std::string& model) {
  Json sections = FakeLogger::fixture("config/lgxcfg_minimal.logger.json");
  sections["ver"]["name"] = model;
  sections["ver"]["fname"] = "Velquist/Pro R4";
  sections["ver"]["serial"] = serial;
  return FakeLogger::with_minimal_capabilities(sections);
}

// Two loggers whose names read alike as shown (serial numbers alike but for a character not shown, or equal in
// the characters shown before the cut; a model renamed under one serial number) are still two loggers: an edit
// not yet written is kept and WRITE asks, and the notice and the question say that two loggers' names read
// alike, naming the models where they differ, never that one cannot be told from the other.
TEST(AnotherLogger, TwoLoggersWhoseNamesReadAlikeAreSaidToBeTwo) {
  struct Case {
    const char* name;
    FakeLogger a;
    FakeLogger b;
    std::string notice;
    std::string question;
  };
  const std::string long_a = "0123456789012345678A";
  const std::string shown_long = "Velquist/Pro R4 (serial 0123456789012345678\u2026)";
  const std::string kept =
      " Your changes not yet written are kept: WRITE asks before it writes them to this logger, and READ shows its "
      "own settings instead.";
  const Case cases[] = {
      {"serial numbers alike but for a line break", r4_of_model("AB12", "LGX_R4"), r4_of_model("AB12\n", "LGX_R4"),
       "Two loggers whose names read alike: Velquist/Pro R4 (serial AB12) is connected in place of the Velquist/Pro "
       "R4 (serial AB12) whose configuration you changed; their serial numbers differ in characters not shown here." +
           kept,
       "Two loggers whose names read alike: Velquist/Pro R4 (serial AB12) is connected, not the Velquist/Pro R4 "
       "(serial AB12) whose configuration this is; their serial numbers differ in characters not shown here. Write "
       "its settings of "},
      {"serial numbers equal in the characters shown", r4_of_model(long_a + "1", "LGX_R4"),
       r4_of_model(long_a + "2", "LGX_R4"),
       "Two loggers whose names read alike: " + shown_long + " is connected in place of the " + shown_long +
           " whose configuration you changed; their serial numbers differ in characters not shown here." + kept,
       "Two loggers whose names read alike: " + shown_long + " is connected, not the " + shown_long +
           " whose configuration this is; their serial numbers differ in characters not shown here. Write its "
           "settings of "},
      {"a model renamed under one serial number", r4_of_model("0004401", "LGX_R4"), r4_of_model("0004401", "LGX_R4B"),
       "Two loggers whose names read alike: Velquist/Pro R4 (model LGX_R4B, serial 0004401) is connected in place "
       "of the Velquist/Pro R4 (model LGX_R4, serial 0004401) whose configuration you changed." +
           kept,
       "Two loggers whose names read alike: Velquist/Pro R4 (model LGX_R4B, serial 0004401) is connected, not the "
       "Velquist/Pro R4 (model LGX_R4, serial 0004401) whose configuration this is. Write its settings of "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppFixture app(on_a_cable(c.a));
    ASSERT_TRUE(app.start());
    ConfigViewModel* model = config_screen(app);
    ASSERT_TRUE(model);
    app.app().run_test_command("config edit analogCfg 0 rate 25");
    ASSERT_TRUE(app.frames_until([&] { return model->writeStale(); }, "the edit"));

    ASSERT_TRUE(app.replace_logger(c.b));
    FakeLogger& fake = app.logger()->logger();
    ASSERT_TRUE(app.wait_dialog(LinkController::ANOTHER_LOGGER_TITLE));
    EXPECT_EQ(dialog_text(app).toStdString(), c.notice);
    ASSERT_TRUE(app.click("dialogButton_OK"));
    ASSERT_TRUE(app.wait_no_popups());
    ASSERT_TRUE(click_bar(app, "config_write_button"));
    ASSERT_TRUE(app.wait_dialog(LinkController::WRITE_OTHER_TITLE));
    const std::string question = dialog_text(app).toStdString();
    EXPECT_EQ(question.rfind(c.question, 0), 0u) << question;
    EXPECT_EQ(question.find("cannot be told apart"), std::string::npos) << question;
    cancel_sends_nothing(app, fake, model);
  }
}

// The configuration commands a logger received, by name, once each in the order first received.
std::vector<std::string> sections_written(FakeLogger& fake) {
  std::vector<std::string> out;
  for (const std::string& name : fake.received_names()) {
    const bool config = (name.rfind("set", 0) == 0 && name != "setTelemetry") || name == "addTrackDb";
    if (config && std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
  }
  return out;
}

// The minimal logger's configuration, read and with one analog rate changed, is written to the rich logger that
// came in its place: only the sections the configuration holds go (those read and the one edited), each named
// in the question; what the rich logger holds beyond them (its script, tracks, driver, tyre sensors, CAN
// channel, Wi-Fi, automatic logging and camera rules) stays as it is, and the configuration then shows it.
TEST(AnotherLogger, AWriteToAnotherLoggerSendsOnlyTheSectionsTheConfigurationHolds) {
  AppFixtureOptions options = on_a_cable(minimal_logger());
  AppFixture app(std::move(options));
  ASSERT_TRUE(app.start());
  ConfigViewModel* model = edited_config_screen(app);
  ASSERT_TRUE(model);
  VelquistApp& program = app.app();

  ASSERT_TRUE(app.replace_logger(FakeLogger::with_configuration(FakeLogger::fixture("config/lgxcfg_rich.logger.json"))));
  FakeLogger& fake = app.logger()->logger();
  ASSERT_TRUE(app.wait_dialog(LinkController::ANOTHER_LOGGER_TITLE));
  ASSERT_TRUE(app.click("dialogButton_OK"));
  ASSERT_TRUE(app.wait_no_popups());

  ASSERT_TRUE(click_bar(app, "config_write_button"));
  ASSERT_TRUE(app.wait_dialog(LinkController::WRITE_OTHER_TITLE));
  const std::string question = dialog_text(app).toStdString();
  EXPECT_EQ(question, kRich + " is connected, not " + kMinimal +
                          ", whose configuration this is. Write its settings of Bluetooth, cellular and telemetry; "
                          "GPS; lap timing; the accelerometer and gyro; analog inputs; pulse inputs; digital "
                          "inputs/outputs; pulse/analog outputs; the CAN bus; OBDII channels; and race track "
                          "detection to " +
                          kRich + ", in place of its own? Its other settings stay as they are.");
  EXPECT_EQ(question.find("all of this configuration"), std::string::npos);
  ASSERT_TRUE(app.click("dialogButton_WRITE"));
  // The minimal logger's channels of one name ("RPM" on a pulse input and among the PIDs) are told as for
  // any write of them.
  ASSERT_TRUE(app.wait_dialog(LinkController::WRITE_TWINS_TITLE));
  ASSERT_TRUE(app.click("dialogButton_WRITE"));
  ASSERT_TRUE(app.frames_until([&] { return fake.count("flashCfg") == 1; }, "written"));
  const std::vector<std::string> sent = sections_written(fake);
  for (const char* kept : {"setDriverIdCfg", "setTpmsCfg", "setCanChanCfg", "setScriptCfg", "addTrackDb", "setWifiCfg",
                           "setSdLogCtrlCfg", "setCamCtrlCfg"}) {
    EXPECT_EQ(std::find(sent.begin(), sent.end(), kept), sent.end()) << kept << " sent";
  }
  EXPECT_EQ(sent_channel(fake, "setAnalogCfg", "1").value("sr", 0), 25);

  // The configuration is the rich logger's now: its capabilities, and what it kept.
  const Json rich = FakeLogger::fixture("config/lgxcfg_rich.logger.json");
  EXPECT_TRUE(app.frames_until(
      [&] { return model->tab("Driver ID") && program.vq_config().scriptConfig.script == rich["scriptCfg"]["data"]; },
      "the rich logger's tabs and script shown"));
  EXPECT_EQ(program.vq_config().trackDb.tracks.size(), 2u);
  EXPECT_TRUE(program.vq_config().source.is_of(*app.app().vq_api().connected_logger()));
  EXPECT_FALSE(model->writeStale());
}

// The notice of another logger is one at a time and true while it shows: after a file was opened another
// logger comes up twice (one notice, not two), then the configuration's own logger comes back: the notice goes,
// and WRITE writes to it without a question.
TEST(AnotherLogger, TheNoticeOfAnotherLoggerIsOneAndGoesWhenTheConfigurationsLoggerIsBack) {
  AppFixture app(rich_on_a_cable());
  ASSERT_TRUE(app.start());
  ConfigViewModel* model = config_screen(app);
  ASSERT_TRUE(model);
  VelquistApp& program = app.app();
  QTemporaryDir folder;
  const std::string file = folder.path().toStdString() + "/rich.lgx";
  std::ofstream(file) << config_file_text(program.vq_config(), Json::object());
  program.run_test_command(QString::fromStdString("config open " + file));
  ASSERT_TRUE(app.frames_until([&] { return app.log().contains("ConfigView: configuration file loaded"); }, "opened"));
  ASSERT_TRUE(app.wait_no_popups());
  ASSERT_TRUE(model->writeStale());

  const auto notices = [&] {
    const std::vector<std::string> shown = app.popups();
    return std::count(shown.begin(), shown.end(), std::string(LinkController::ANOTHER_LOGGER_TITLE));
  };
  ASSERT_TRUE(app.replace_logger(minimal_logger()));
  ASSERT_TRUE(app.wait_dialog(LinkController::ANOTHER_LOGGER_TITLE));
  ASSERT_TRUE(app.replace_logger(minimal_logger()));
  ASSERT_TRUE(app.frames_until([&] { return app.log().count_containing("another logger found") >= 2; }, "found twice"));
  ASSERT_TRUE(app.wait_dialog(LinkController::ANOTHER_LOGGER_TITLE));
  app.frames(1.0);
  EXPECT_EQ(notices(), 1) << "one notice of the logger connected";

  ASSERT_TRUE(app.replace_logger(FakeLogger::with_configuration(FakeLogger::fixture("config/lgxcfg_rich.logger.json"))));
  FakeLogger& fake = app.logger()->logger();
  EXPECT_TRUE(app.frames_until([&] { return notices() == 0; }, "the notice withdrawn"));
  ASSERT_TRUE(app.wait_no_popups());
  ASSERT_TRUE(click_bar(app, "config_write_button"));
  // Not asked whether to write to another logger: only what any write of the file's channels asks.
  ASSERT_TRUE(app.wait_dialog(LinkController::WRITE_TWINS_TITLE));
  EXPECT_EQ(app.popups(), std::vector<std::string>{LinkController::WRITE_TWINS_TITLE});
  ASSERT_TRUE(app.click("dialogButton_WRITE"));
  EXPECT_TRUE(app.frames_until([&] { return fake.count("flashCfg") == 1 && !model->writeStale(); }, "written"));
}

// A logger whose friendly name holds line breaks, markup and a right-to-left override, with a serial number of
// 3,000 characters that starts with one: the notice and the question name it shortened, without the control
// and direction characters and as written, so their own words stay in view; the log lines of both stay one line
// each, and no line of the log reads reversed.
TEST(AnotherLogger, ALoggersNameAndSerialNumberAreShownShortAndAsWritten) {
  AppFixture app(rich_on_a_cable());
  ASSERT_TRUE(app.start());
  ConfigViewModel* model = edited_config_screen(app);
  ASSERT_TRUE(model);
  VelquistApp& program = app.app();

  Json sections = FakeLogger::fixture("config/lgxcfg_minimal.logger.json");
  sections["ver"]["fname"] = "Pit\nCrew [b]one[/b] <b>two</b> \u202Eevil\r\n";
  sections["ver"]["serial"] = "\u202E" + std::string(3000, '7');
  ASSERT_TRUE(app.replace_logger(FakeLogger::with_minimal_capabilities(sections)));
  const auto check = [&](const QString& title, const std::string& ending) {
    SCOPED_TRACE(title.toStdString());
    ASSERT_TRUE(app.wait_dialog(title));
    const QString text = dialog_text(app);
    // Every word in view: the message does not scroll.
    QQuickItem* message = app.shown("dialogMessage");
    QQuickItem* scroller = message && message->parentItem() ? message->parentItem()->parentItem() : nullptr;
    ASSERT_TRUE(scroller);
    EXPECT_FALSE(scroller->property("interactive").toBool()) << text.toStdString();
    EXPECT_FALSE(text.contains(QChar(0x202E)));
    EXPECT_FALSE(text.contains('\n'));
    EXPECT_FALSE(text.contains(QString(200, '7')));
    EXPECT_TRUE(text.contains(QStringLiteral("Pit Crew &bl;b&br;one&bl;/b&br; <b>two</b> evil (serial 7777")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QChar(0x2026))) << "shortened";
    EXPECT_TRUE(text.endsWith(QString::fromStdString(ending))) << text.toStdString();
    // The popup's own line in the log names it on one line.
    for (const LogLine& line : app.log().lines()) {
      if (line.text.find(title.toStdString()) == std::string::npos) continue;
      EXPECT_EQ(line.text.find('\n'), std::string::npos) << line.text;
      EXPECT_LT(line.text.size(), 1500u);
    }
  };
  check(LinkController::ANOTHER_LOGGER_TITLE, "shows its own settings instead.");
  // The toolbar names it alike, as plain text.
  ASSERT_TRUE(app.frames_until([&] { return program.toolbar()->status_text().startsWith("Pit Crew"); }, "its name"));
  EXPECT_EQ(program.toolbar()->status_text().toStdString(), "Pit Crew [b]one[/b] <b>two</b> evil v2.8.3");
  ASSERT_TRUE(app.click("dialogButton_OK"));
  ASSERT_TRUE(app.wait_no_popups());
  ASSERT_TRUE(click_bar(app, "config_write_button"));
  check(LinkController::WRITE_OTHER_TITLE, "Its other settings stay as they are.");
  ASSERT_TRUE(app.click("dialogButton_CANCEL"));
  // No line of the log reads reversed: the serial number's override is written as an escape.
  EXPECT_TRUE(app.log().contains_text("(s/n# \\u202e777"));
  for (const LogLine& line : app.log().lines()) EXPECT_EQ(line.text.find("\u202E"), std::string::npos) << line.text;
}

}  // namespace another_logger_test
