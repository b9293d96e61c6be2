// WRITE on the configuration screen as the application wires it: what is refused before anything is sent,
// what is offered to be left out, what the logger is sent, and what a write that fails or runs on leaves.
#include "support/fake_logger.h"
#include "support/link_timings.h"
#include "support/pulled_transport.h"
#include "support/test_paths.h"
#include "support/ui/app_fixture.h"
#include "support/ui/render.h"

#include "theme/color_scheme.h"
#include "util/json.h"
#include "views/app/config_wiring.h"
#include "views/app/link_controller.h"
#include "views/app/velquist_app.h"
#include "views/configuration/channels/can_channels_view.h"
#include "views/configuration/channels/obd2_channels_view.h"
#include "views/configuration/lgx/config_file.h"
#include "views/configuration/lgx/config_view_model.h"

#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace velquist;
using namespace velquist::test;

namespace config_write_wiring_test {

using namespace config_wiring;

// A "can" preset APPENDed past the logger's slots is taken (with a toast saying so), but WRITE refuses it
// before anything is sent, naming the section and the logger's limit, and leaves it to write.
TEST_F(ConfigWiring, AWriteOfMoreCanMappingsThanTheLoggerHasSlotsIsRefusedBeforeAnythingIsSent) {
  open_screen(logger_of_51_can_slots());
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(open_tab("CAN Mapping"));
  auto* tab = qobject_cast<CANChannelsView*>(model->tab("CAN Mapping")->view());
  ASSERT_TRUE(tab);
  Json chans = Json::array();
  for (int i = 0; i < 50; ++i) chans.push_back(Json{{"nm", "Ch" + std::to_string(i)}, {"id", 0x500 + i}, {"sr", 10}});
  tab->import_preset_data(Json{{"chans", chans}});
  ASSERT_TRUE(app->wait_dialog("Confirm"));
  ASSERT_TRUE(app->click("dialogButton_APPEND"));
  ASSERT_EQ(app->app().vq_config().can_channels.channels.size(), 52u);
  ASSERT_TRUE(app->wait_no_popups());

  FakeLogger& fake = app->logger()->logger();
  ASSERT_TRUE(click_bar("config_write_button"));
  QObject* refused = app->wait_dialog("Error Writing");
  ASSERT_TRUE(refused);
  QQuickItem* message = app->shown("dialogMessage");
  EXPECT_TRUE(message && message->property("markup").toString().contains(
                             "CAN Mapping holds 52 channels; this logger takes at most 51."));
  // The logger answers two more status requests, and was sent nothing of the configuration before them.
  ASSERT_TRUE(app->status_requests(2));
  EXPECT_EQ(fake.count("setCanChanCfg"), 0);
  EXPECT_EQ(fake.count("flashCfg"), 0);
  EXPECT_TRUE(app->app().vq_config().can_channels.stale());
  EXPECT_TRUE(model->writeStale());
}

// A write that fails part way (the logger never confirms saving to flash) leaves no fill in the toolbar's
// status: the fill measured the write, which has ended; it is not left half drawn for the rest of the run.
TEST_F(ConfigWiring, AFailedWriteLeavesNoProgressFillInTheToolbar) {
  AppFixtureOptions options = rich_logger();
  // The unanswered command runs out in a moment.
  options.link_timings = quick_link_timings();
  open_screen(std::move(options));
  ASSERT_FALSE(HasFatalFailure());
  QQuickItem* fill = app->shown("progress_fill");
  QQuickItem* status = app->shown("prog_status");
  ASSERT_TRUE(fill && status);
  // The logger goes on streaming meanwhile, so the link stays up: nothing after the write moves the fill.
  app->logger()->logger().stream(50);
  app->logger()->logger().refuse("flashCfg");
  ASSERT_TRUE(open_tab("Race Timing"));
  // The fill of the configuration read at start has had its time.
  ASSERT_TRUE(app->frames_until([&] { return fill->width() == 0; }, "the read's fill gone"));
  app->app().vq_config().lapConfig.set_stale(true);
  model->on_config_modified();
  ASSERT_TRUE(click_bar("config_write_button"));
  double widest = 0;
  ASSERT_TRUE(app->frames_until(
      [&] {
        widest = std::max(widest, fill->width());
        return app->popups() == std::vector<std::string>{"Error Writing"};
      },
      "the write refused"));
  EXPECT_GT(widest, status->width() / 4) << "the write's progress was drawn";
  EXPECT_EQ(fill->width(), 0) << "the fill of the failed write is gone";
  // And stays gone; none of the accent is drawn on the status.
  app->frames(1.0);
  EXPECT_EQ(fill->width(), 0);
  const QImage picture = app->window()->grabWindow();
  const QRectF where = scene_rect(status);
  const double scale = picture.width() / double(app->window()->width());
  EXPECT_NE(picture.pixelColor((QPointF(where.left() + 3, where.center().y()) * scale).toPoint()),
            ColorScheme::to_qcolor(ColorScheme::get_accent()));
}

// A logger of fewer inputs and outputs than the rich one: 4 analog inputs and 2 outputs.
Json smaller_logger() {
  Json sections = FakeLogger::fixture("config/lgxcfg_rich.logger.json");
  sections["capabilities"]["channels"]["analog"] = 4;
  sections["capabilities"]["channels"]["pwm"] = 2;
  return sections;
}

// A configuration file that holds one section (its analog channels, as a user keeps a part of a setup) is
// opened before the logger is found, so nothing was read from it. It does not say which logger it was saved
// from: WRITE asks first, naming the section, then sends that section and the commit: the logger's script,
// tracks, drivers, tyre sensors, CAN channels and Wi-Fi, which no file or tab showed, stay as they are on it.
TEST_F(ConfigWiring, AFileOfOneSectionWritesThatSectionAlone) {
  QTemporaryDir folder;
  const std::string file = folder.path().toStdString() + "/analog.lgx";
  {
    LgxConfig rich;
    rich.fromJsonString(json::read_file(std::string(VELQUIST_FIXTURES_DIR) + "/config/lgxcfg_rich.expected.json"));
    std::ofstream(file) << Json{{"lgxCfg", {{"analogCfg", rich.toJson().at("lgxCfg").at("analogCfg")}}}}.dump();
  }
  open_file_before_the_logger(FakeLogger::with_configuration(FakeLogger::fixture("config/lgxcfg_rich.logger.json")), file);
  ASSERT_FALSE(HasFatalFailure());
  FakeLogger& fake = app->logger()->logger();

  ASSERT_TRUE(open_tab("Analog Sensors"));
  ASSERT_TRUE(click_bar("config_write_button"));
  ASSERT_TRUE(app->wait_dialog(LinkController::WRITE_OTHER_TITLE));
  EXPECT_EQ(dialog_text(*app).toStdString(),
            "The file opened does not say which logger it was saved from, and Velquist/Pro R3 (serial 0031442) is "
            "connected. Write the file's settings of analog inputs to Velquist/Pro R3 (serial 0031442), in place "
            "of its own? Its other settings stay as they are.");
  ASSERT_TRUE(app->click("dialogButton_WRITE"));
  ASSERT_TRUE(app->frames_until([&] { return fake.count("flashCfg") == 1; }, "the file written"));
  std::vector<std::string> written = written_names(fake);
  EXPECT_EQ(written.back(), "flashCfg");
  written.pop_back();
  EXPECT_EQ(std::set<std::string>(written.begin(), written.end()), std::set<std::string>{"setAnalogCfg"});
}

// A configuration file saved from the rich logger (8 analog inputs, 4 outputs, RPM on a pulse input and as
// an OBD-II PID) is opened before the smaller logger is found, so the logger's capabilities were never read.
// WRITE asks the logger for them, then offers to leave out the inputs and outputs it lacks, naming them and
// the channels of one name in the same question, and sends nothing of the configuration until the answer:
// CANCEL sends nothing; WRITE sends exactly the channels the logger has, and the screen then shows those.
TEST_F(ConfigWiring, AFileFromABiggerLoggerIsWrittenAsTheLoggerHoldsOnlyWhenTheUserSaysSo) {
  QTemporaryDir folder;
  const std::string file = folder.path().toStdString() + "/bigger.lgx";
  {
    LgxConfig bigger;
    // As read from its logger: what SAVE writes of a logger's configuration.
    bigger.take_read(json::parse_lenient(json::read_file(std::string(VELQUIST_FIXTURES_DIR) + "/config/lgxcfg_rich.expected.json")),
                    bigger.revision());
    std::ofstream(file) << config_file_text(bigger, Json::object());
  }
  open_file_before_the_logger(FakeLogger::with_configuration(smaller_logger()), file);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_FALSE(app->app().vq_api().logger_capabilities()) << "no configuration was read from this logger";
  FakeLogger& fake = app->logger()->logger();
  const auto nothing_written = [&] {
    expect_nothing_written(*app, {"setAnalogCfg", "setPwmCfg", "setGpsCfg", "flashCfg"});
  };

  const QString expected =
      "This logger lacks Analog inputs 5 to 8 and Pulse/analog outputs 3 and 4. The 2 channels named \"RPM\" "
      "(Pulse/RPM Sensors channel 1, OBDII channel 1) are both recorded, the later as \"RPM 2\". Write what it holds and leave those out?";
  ASSERT_TRUE(open_tab("Race Timing"));
  ASSERT_TRUE(click_bar("config_write_button"));
  ASSERT_TRUE(app->wait_dialog(LinkController::WRITE_CUT_TITLE));
  EXPECT_EQ(dialog_text(*app), expected);
  save_screenshot(app->window()->grabWindow(), "config_write_cut_and_twins");
  EXPECT_TRUE(app->app().vq_api().logger_capabilities()) << "the write asked the logger what it holds";
  nothing_written();
  ASSERT_TRUE(app->click("dialogButton_CANCEL"));
  ASSERT_TRUE(app->wait_no_popups());
  nothing_written();
  EXPECT_EQ(app->app().vq_config().analogConfig.channels.size(), 8u);
  EXPECT_TRUE(model->writeStale());

  ASSERT_TRUE(click_bar("config_write_button"));
  ASSERT_TRUE(app->wait_dialog(LinkController::WRITE_CUT_TITLE));
  EXPECT_EQ(dialog_text(*app), expected);
  const QPointer<ConfigTab> analog_tab = model->tab("Analog Sensors");
  ASSERT_TRUE(app->click("dialogButton_WRITE"));
  ASSERT_TRUE(app->wait_no_popups());
  ASSERT_TRUE(app->frames_until([&] { return fake.count("flashCfg") == 1 && !model->writeStale(); }, "written"));
  EXPECT_EQ(fake.count("setAnalogCfg"), 4);
  EXPECT_EQ(fake.count("setPwmCfg"), 2);
  std::vector<std::string> analog_sent;
  for (const Json& command : fake.received_commands()) {
    if (command.contains("setAnalogCfg")) analog_sent.push_back(command["setAnalogCfg"].begin().key());
  }
  EXPECT_EQ(analog_sent, (std::vector<std::string>{"0", "1", "2", "3"}));
  // What was left out is gone here too: the tabs show what the logger holds.
  const LgxConfig& config = app->app().vq_config();
  EXPECT_EQ(config.analogConfig.channels.size(), 4u);
  EXPECT_EQ(config.pwmConfig.channels.size(), 2u);
  EXPECT_EQ(config.timerConfig.channels.size(), 3u);
  ASSERT_TRUE(app->frames_until([&] { return model->tab("Analog Sensors") != analog_tab; }, "the tabs built again"));
  // The tab in view stays in view, built again for the configuration now.
  EXPECT_TRUE(app->frames_until(
      [&] { return model->tab("Race Timing")->view() && app->shown("config_tab_body_Race Timing"); },
      "Race Timing drawn again"));
  EXPECT_EQ(model->tab_titles().at(model->current_index()), "Race Timing");
  ASSERT_TRUE(open_tab("Analog Sensors"));
  auto* analog = qobject_cast<BaseMultiChannelConfigView*>(model->tab("Analog Sensors")->view());
  ASSERT_TRUE(analog);
  EXPECT_EQ(analog->items().size(), 4);
}

// New OBD-II channels get names of their own. Two channels of one name, a PID and a preset's, are said
// before anything is written, with where they are: CANCEL sends nothing, WRITE sends them as they are.
TEST_F(ConfigWiring, NewObd2ChannelsAreNamedApartAndTwinsAreWrittenOnlyWhenTheUserSaysSo) {
  open_screen(rich_logger());
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(open_tab("OBDII"));
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(app->click_item(in_tab("OBDII", "add_obd2_channel")));
    ASSERT_TRUE(app->wait_dialog("Add OBDII channel"));
    ASSERT_TRUE(app->click("dialogButton_OK"));
    ASSERT_TRUE(app->wait_no_popups());
  }
  const auto& pids = app->app().vq_config().obd2Config.pids;
  ASSERT_EQ(pids.size(), 5u);
  // The rich configuration has analog inputs named "Unknown" already.
  EXPECT_EQ(pids[3].name, "Unknown 2");
  EXPECT_EQ(pids[4].name, "Unknown 3");

  auto* tab = qobject_cast<OBD2ChannelsView*>(model->tab("OBDII")->view());
  ASSERT_TRUE(tab);
  tab->import_preset_data(Json{{"pids", Json::array({Json{{"nm", "unknown 2"}, {"sr", 5}, {"pid", 12}}})}});
  ASSERT_TRUE(app->wait_dialog("Confirm"));
  ASSERT_TRUE(app->click("dialogButton_APPEND"));
  ASSERT_TRUE(app->wait_no_popups());

  // The logger's own RPM twins (a pulse input and a PID) are said too: the OBD-II list is written whole.
  const QString expected =
      "The 2 channels named \"RPM\" (Pulse/RPM Sensors channel 1, OBDII channel 1) are both recorded, the later "
      "as \"RPM 2\". The 2 channels named \"Unknown 2\" and \"unknown 2\" (OBDII channels 4 and 6) are both "
      "recorded, the later as \"unknown 2 2\". "
      "Write them as they are?";
  FakeLogger& fake = app->logger()->logger();
  ASSERT_TRUE(click_bar("config_write_button"));
  ASSERT_TRUE(app->wait_dialog(LinkController::WRITE_TWINS_TITLE));
  EXPECT_EQ(dialog_text(*app), expected);
  save_screenshot(app->window()->grabWindow(), "config_write_twins");
  expect_nothing_written(*app, {"setObd2Cfg", "flashCfg"});
  ASSERT_TRUE(app->click("dialogButton_CANCEL"));
  ASSERT_TRUE(app->wait_no_popups());
  expect_nothing_written(*app, {"setObd2Cfg", "flashCfg"});
  EXPECT_TRUE(model->writeStale());

  ASSERT_TRUE(click_bar("config_write_button"));
  ASSERT_TRUE(app->wait_dialog(LinkController::WRITE_TWINS_TITLE));
  EXPECT_EQ(dialog_text(*app), expected);
  ASSERT_TRUE(app->click("dialogButton_WRITE"));
  ASSERT_TRUE(app->wait_no_popups());
  ASSERT_TRUE(app->frames_until([&] { return fake.count("flashCfg") == 1 && !model->writeStale(); }, "written"));
  std::vector<std::string> sent;
  for (const Json& command : fake.received_commands()) {
    if (command.contains("setObd2Cfg")) sent.push_back(command["setObd2Cfg"]["pids"].at(0).at("nm"));
  }
  EXPECT_EQ(sent, (std::vector<std::string>{"RPM", "Coolant", "OilTemp", "Unknown 2", "Unknown 3", "unknown 2"}));
}

// The rich configuration as a file holds it, with the OBD-II RPM named apart from the pulse input's, so a
// write of it asks nothing about channels of one name; `change` shapes it further before it is saved.
std::string rich_file(const QTemporaryDir& folder, const std::string& name,
                      const std::function<void(LgxConfig&)>& change = {}) {
  LgxConfig cfg;
  // As read from its logger: what SAVE writes of a logger's configuration.
  cfg.take_read(json::parse_lenient(json::read_file(std::string(VELQUIST_FIXTURES_DIR) + "/config/lgxcfg_rich.expected.json")),
               cfg.revision());
  cfg.obd2Config.pids[0].name = "EngineRPM";
  if (change) change(cfg);
  const std::string path = folder.path().toStdString() + "/" + name;
  std::ofstream(path) << config_file_text(cfg, Json::object());
  return path;
}

// The rich logger's file on a logger that holds only the sections every logger has, its inputs and a GPS:
// the write leaves out the sections the logger lacks, naming them, and sends only what it holds once the user
// agrees. Driven through the test control, as a script drives the program: open, write, the dialog's button.
TEST_F(ConfigWiring, ARichFileIsWrittenToAMinimalLoggerAsItHoldsOnlyTheSectionsItHas) {
  AppFixtureOptions options;
  options.logger.emplace(FakeLogger::with_minimal_capabilities(FakeLogger::fixture("config/lgxcfg_rich.logger.json")));
  options.tips_seen = true;
  open_screen(std::move(options));
  ASSERT_FALSE(HasFatalFailure());
  QTemporaryDir folder;
  const std::string file = rich_file(folder, "rich.lgx");
  FakeLogger& fake = app->logger()->logger();
  VelquistApp& program = app->app();
  program.run_test_command(QString::fromStdString("config open " + file));
  ASSERT_TRUE(app->frames_until([&] { return app->log().contains("ConfigView: configuration file loaded"); },
                                "the file opened"));
  ASSERT_TRUE(app->wait_no_popups());
  ASSERT_TRUE(open_tab("Race Timing"));
  fake.clear_received();

  program.run_test_command("config write");
  ASSERT_TRUE(app->wait_dialog(LinkController::WRITE_CUT_TITLE));
  EXPECT_EQ(dialog_text(*app).toStdString(),
            "This logger lacks driver identification, tyre pressure sensors, CAN channel slots, a script store, a "
            "track store, Wi-Fi, automatic logging and camera control. Write what it holds and leave those out?");
  program.run_test_command("popups");
  EXPECT_TRUE(app->log().contains(std::string("VelquistApp: popups: ") + LinkController::WRITE_CUT_TITLE));
  expect_nothing_written(*app, {"setConnCfg", "setDriverIdCfg", "flashCfg"});

  program.run_test_command("popup press WRITE");
  ASSERT_TRUE(app->frames_until([&] { return fake.count("flashCfg") == 1 && !model->writeStale(); }, "written"));
  std::vector<std::string> expected{"setConnCfg", "setGpsCfg", "setLapCfg", "setLapCfg"};
  expected.insert(expected.end(), 6, "setImuCfg");
  expected.insert(expected.end(), 8, "setAnalogCfg");
  expected.insert(expected.end(), 3, "setTimerCfg");
  expected.insert(expected.end(), 3, "setGpioCfg");
  expected.insert(expected.end(), 4, "setPwmCfg");
  expected.push_back("setCanCfg");
  expected.insert(expected.end(), 3, "setObd2Cfg");
  expected.push_back("setTrackCfg");
  expected.push_back("flashCfg");
  EXPECT_EQ(written_names(fake), expected);
  // The screen takes what was written: the tabs of the logger's sections.
  ASSERT_TRUE(app->frames_until([&] { return !model->tab("Driver ID"); }, "the tabs of what the logger holds"));
  EXPECT_EQ(model->tab_titles().join(", ").toStdString(),
            "Setup, App Preferences, Race Tracks, GPS, Race Timing, Analog Sensors, Pulse/RPM Sensors, Digital In/Out, "
            "Accel/Gyro, Pulse/Analog Out, CAN Bus, OBDII, Automatic Control, Wireless, Telemetry, Logs, Firmware");
  EXPECT_FALSE(program.vq_config().stale());
}

// A file of ten analog inputs whose automatic logging starts on Analog10 and whose camera starts on Analog9,
// written to a logger of eight: the offer says both rules are switched off, and they are, in what is written
// and on the Automatic Control tab.
TEST_F(ConfigWiring, RulesOnInputsTheLoggerLacksAreSwitchedOffInWhatIsWritten) {
  open_screen(rich_logger());
  ASSERT_FALSE(HasFatalFailure());
  QTemporaryDir folder;
  const std::string file = rich_file(folder, "ten.lgx", [](LgxConfig& c) {
    c.capabilities.channels.analog = 10;
    c.analogConfig.channelCount = 10;
    c.analogConfig.channels.resize(10);
    c.analogConfig.channels[8].name = "Analog9";
    c.analogConfig.channels[8].sampleRate = 10;
    c.analogConfig.channels[9].name = "Analog10";
    c.analogConfig.channels[9].sampleRate = 10;
    c.sd_logging_control_config.channel = "Analog10";
    c.sd_logging_control_config.enabled = true;
    c.camera_control_config.channel = "Analog9";
    c.camera_control_config.enabled = true;
  });
  model->load({QString::fromStdString(file)});
  ASSERT_TRUE(app->frames_until([&] { return app->log().contains("ConfigView: configuration file loaded"); },
                                "the file opened"));
  ASSERT_EQ(app->app().vq_config().analogConfig.channels.size(), 10u);
  ASSERT_TRUE(app->wait_no_popups());
  ASSERT_TRUE(open_tab("Race Timing"));
  FakeLogger& fake = app->logger()->logger();
  fake.clear_received();
  ASSERT_TRUE(click_bar("config_write_button"));
  ASSERT_TRUE(app->wait_dialog(LinkController::WRITE_CUT_TITLE));
  EXPECT_EQ(dialog_text(*app).toStdString(),
            "This logger lacks Analog inputs 9 and 10. Automatic logging starts on Analog10, which stays out: it is "
            "switched off. Camera control starts on Analog9, which stays out: it is switched off. Write what it "
            "holds and leave those out?");
  ASSERT_TRUE(app->click("dialogButton_WRITE"));
  ASSERT_TRUE(app->wait_no_popups());
  ASSERT_TRUE(app->frames_until([&] { return fake.count("flashCfg") == 1 && !model->writeStale(); }, "written"));
  Json sd;
  Json camera;
  for (const Json& command : fake.received_commands()) {
    if (command.contains("setSdLogCtrlCfg")) sd = command["setSdLogCtrlCfg"]["sdLogCtrlCfg"];
    if (command.contains("setCamCtrlCfg")) camera = command["setCamCtrlCfg"]["camCtrlCfg"];
  }
  EXPECT_EQ(sd.value("channel", ""), "Analog10");
  EXPECT_EQ(sd.value("en", Json(true)), Json(false));
  EXPECT_EQ(camera.value("channel", ""), "Analog9");
  EXPECT_EQ(camera.value("en", Json(true)), Json(false));
  EXPECT_EQ(fake.count("setAnalogCfg"), 8);
  EXPECT_FALSE(app->app().vq_config().sd_logging_control_config.is_enabled());

  ASSERT_TRUE(open_tab("Automatic Control"));
  for (const char* name : {"sd_logging_switch", "camera_switch"}) {
    QQuickItem* toggle = nullptr;
    ASSERT_TRUE(app->frames_until([&] { return (toggle = in_tab("Automatic Control", name)) != nullptr; }, name));
    EXPECT_FALSE(toggle->property("checked").toBool()) << name;
  }
}

// An unwritten edit has WRITE pulse only while it is on screen: not beside the home screen, nor on the Setup
// tab, whose bar slides its buttons away; back in view, it pulses again. Nothing else moves unseen meanwhile,
// since every step of a hidden animation has the window draw a frame.
TEST_F(ConfigWiring, WritePulsesOnlyWhileItIsOnScreen) {
  open_screen(rich_logger());
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(open_tab("Race Timing"));
  app->app().run_test_command("config edit analogCfg 1 rate 25");
  ASSERT_TRUE(app->frames_until([&] { return model->writeStale(); }, "the edit"));
  QQuickItem* write = app->wait_shown("config_write_button");
  ASSERT_TRUE(write);
  auto* pulse = write->findChild<QObject*>("pulse");
  ASSERT_TRUE(pulse);
  const auto pulsing = [&] { return pulse->property("running").toBool(); };
  ASSERT_TRUE(app->frames_until(pulsing, "WRITE pulsing"));

  struct Step {
    const char* what;
    std::function<bool()> go;
    bool write_on_screen;
  };
  const Step steps[] = {
      {"the home screen (Escape)",
       [&] {
         app->press_escape();
         return app->wait_screen(VelquistApp::VIEW_HOME);
       },
       false},
      {"the configuration screen again", [&] { return app->nav(VelquistApp::VIEW_CONFIG); }, true},
      {"the Setup tab", [&] { return open_tab("Setup"); }, false},
      {"another tab", [&] { return open_tab("Race Tracks"); }, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ASSERT_TRUE(step.go());
    if (step.write_on_screen) {
      EXPECT_TRUE(app->frames_until(pulsing, "WRITE pulsing"));
      continue;
    }
    std::vector<std::string> moving;
    EXPECT_TRUE(app->frames_until(
        [&] {
          moving = moving_unseen(app->window()->contentItem());
          return !pulsing() && moving.empty();
        },
        "WRITE still, nothing moving unseen"))
        << "pulsing: " << pulsing() << ", moving unseen: " << testing::PrintToString(moving);
  }
}

// Edits made while a write runs are not written by it: they stay to be written, and the Write button says so.
// What the write sent, and did not change meanwhile, is written.
TEST_F(ConfigWiring, AnEditMadeWhileTheWriteRunsStaysToBeWritten) {
  open_screen(rich_logger());
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(open_tab("Race Timing"));
  VelquistApp& program = app->app();
  FakeLogger& fake = app->logger()->logger();
  program.run_test_command("config edit analogCfg 0 rate 10");
  program.run_test_command("config edit analogCfg 1 rate 10");
  // The logger takes its time over the second channel.
  fake.refuse("setAnalogCfg");
  fake.clear_received();
  ASSERT_TRUE(click_bar("config_write_button"));
  ASSERT_TRUE(app->frames_until([&] { return fake.count("setAnalogCfg") >= 1; }, "the first channel sent"));
  program.run_test_command("config edit analogCfg 1 rate 25");
  program.run_test_command("config edit gpioCfg 0 rate 5");
  fake.reply("setAnalogCfg", Json{{"setAnalogCfg", 1}});
  app->logger()->send_line(R"({"setAnalogCfg":1})");
  ASSERT_TRUE(app->frames_until([&] { return fake.count("flashCfg") == 1; }, "written"));
  ASSERT_TRUE(app->frames_until([&] { return app->log().contains("VelquistApp: Config written"); }, "written"));
  const LgxConfig& config = program.vq_config();
  EXPECT_FALSE(config.analogConfig.channels[0].stale) << "sent and unchanged";
  EXPECT_TRUE(config.analogConfig.channels[1].stale) << "changed after it was sent";
  EXPECT_TRUE(config.gpioConfig.channels[0].stale) << "changed while the write ran";
  EXPECT_TRUE(app->frames_until([&] { return model->writeStale(); }, "the Write button on"));
}

// EXIT in the side menu while a write runs asks first, as it does while firmware is written: the logger runs
// with what it took so far without having saved it. CANCEL, and closing the window answered so too, leave the
// write going on to its commit; with the write ended, EXIT quits at once.
TEST_F(ConfigWiring, ExitWhileAWriteRunsAsksFirstAndTheWriteGoesOn) {
  open_screen(rich_logger());
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(open_tab("Race Timing"));
  VelquistApp& program = app->app();
  FakeLogger& fake = app->logger()->logger();
  const auto press_exit = [&] {
    QQuickItem* drawer = app->shown("navigation_drawer");
    QObject* menu = drawer ? drawer->property("controller").value<QObject*>() : nullptr;
    // The menu stays open behind a question cancelled: the button would close it again.
    const auto open = [&] { return menu->property("state").toString() == "open"; };
    return menu && (open() || app->click("menu_button")) && app->frames_until(open, "the side menu open") &&
           app->click("nav_item_exit");
  };
  const auto asked_and_cancelled = [&] {
    if (!app->wait_dialog(LinkController::QUIT_WRITE_TITLE)) return false;
    EXPECT_EQ(dialog_text(*app).toStdString(), LinkController::QUIT_WRITE_TEXT);
    save_screenshot(app->window()->grabWindow(), "config_write_exit_question");
    return app->click("dialogButton_CANCEL") && app->wait_no_popups();
  };
  program.run_test_command("config edit analogCfg 0 rate 10");
  // The logger takes its time over the channel.
  fake.refuse("setAnalogCfg");
  ASSERT_TRUE(click_bar("config_write_button"));
  ASSERT_TRUE(app->frames_until([&] { return fake.count("setAnalogCfg") >= 1; }, "the channel sent"));

  ASSERT_TRUE(press_exit());
  ASSERT_TRUE(asked_and_cancelled());
  app->window()->close();
  ASSERT_TRUE(asked_and_cancelled()) << "closing the window asks too";
  EXPECT_EQ(app->quits(), 0);
  EXPECT_TRUE(app->window()->isVisible());

  // The write was not cut: the logger answers, and it is committed.
  fake.reply("setAnalogCfg", Json{{"setAnalogCfg", 1}});
  app->logger()->send_line(R"({"setAnalogCfg":1})");
  ASSERT_TRUE(app->frames_until([&] { return app->log().contains("VelquistApp: Config written"); }, "written"));
  EXPECT_EQ(fake.count("flashCfg"), 1);
  EXPECT_TRUE(app->frames_until([&] { return !model->writeStale(); }, "nothing left to write"));

  ASSERT_TRUE(press_exit());
  bool asked = false;
  ASSERT_TRUE(app->frames_until(
      [&] {
        const auto shown = app->popups();
        asked = asked || std::find(shown.begin(), shown.end(), LinkController::QUIT_WRITE_TITLE) != shown.end();
        return app->quits() == 1;
      },
      "the quit"));
  EXPECT_FALSE(asked) << "no write runs";
}

// A write that stops part way names what the logger took without saving by what each section holds: the
// Bluetooth, cellular and telemetry section went through, the Wi-Fi section beside it on the Wireless tab did
// not, so the tab's name would say both.
TEST_F(ConfigWiring, AWriteThatStopsPartWayNamesWhatTheLoggerTookByWhatItHolds) {
  AppFixtureOptions options = rich_logger();
  // The unanswered command runs out in a moment.
  options.link_timings = quick_link_timings();
  open_screen(std::move(options));
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(open_tab("Wireless"));
  FakeLogger& fake = app->logger()->logger();
  fake.refuse("setWifiCfg");
  LgxConfig& config = app->app().vq_config();
  config.connectivityConfig.stale = true;
  config.wifi_config.stale = true;
  model->on_config_modified();
  ASSERT_TRUE(click_bar("config_write_button"));
  ASSERT_TRUE(app->wait_dialog("Error Writing"));
  const QString text = dialog_text(*app);
  EXPECT_TRUE(text.contains("Before that, the logger took the settings of Bluetooth, cellular and telemetry, but has "
                            "not saved them: they are lost when it restarts."))
      << text.toStdString();
  EXPECT_FALSE(text.contains("Wireless")) << text.toStdString();
  EXPECT_EQ(fake.count("setConnCfg"), 1);
  EXPECT_EQ(fake.count("flashCfg"), 0);
}

}  // namespace config_write_wiring_test
