// The setup wizard's later steps as a first start shows them, through the application's own wiring
// (AppFixture): the streaming-key step names the cloud address the application was built with, or says
// that none is set; the cellular step scrolls under a finger and its scroll bar covers none of its
// fields; the preset cards show their descriptions whole at every window size; an edit made in the wizard
// outlives a read of the logger that ends after it; a preset written to a logger while it logs ends its
// recording at most once.
#include "support/fake_logger.h"
#include "support/store_file.h"
#include "support/ui/app_fixture.h"
#include "support/ui/input.h"
#include "support/ui/render.h"

#include "api/lgxapi.h"
#include "data/session_recorder.h"
#include "datastore/datastore.h"
#include "views/app/link_controller.h"
#include "views/app/main_screen_manager.h"
#include "views/app/velquist_app.h"
#include "views/setup/info_view.h"
#include "util/frame_clock.h"
#include "util/json.h"
#include "util/json_node.h"
#include "views/setup/setup_view.h"

#include <QClipboard>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

using namespace velquist;
using namespace velquist::test;

namespace app_wizard_test {

AppFixtureOptions first_start(const std::string& cloud_address = "") {
  AppFixtureOptions o = AppFixtureOptions::with_rich_logger();
  o.first_start = true;
  o.cloud_address = cloud_address;
  return o;
}

// The step the wizard shows, or "" once it is gone.
std::string wizard_step(AppFixture& app) {
  if (app.current_screen() != VelquistApp::VIEW_SETUP) return "";
  auto* model = app.app().screen_manager()->screen(VelquistApp::VIEW_SETUP)->property("model").value<SetupView*>();
  auto* step = model ? qobject_cast<InfoView*>(model->current_step()) : nullptr;
  return step ? step->step_key() : "";
}

// NEXT after NEXT, as a new user goes (the device step is given a model), until the step `key` shows.
bool wizard_to(AppFixture& app, const std::string& key) {
  for (int guard = 0; guard < 20; ++guard) {
    if (!app.frames_until([&] { return !wizard_step(app).empty(); }, "a wizard step")) return false;
    const std::string step = wizard_step(app);
    if (step == key) return true;
    QQuickItem* next = app.wait_shown("setup_next");
    if (!next || !app.frames_until([&] { return app.popups().empty(); }, "the box of the step before closed")) {
      return false;
    }
    if (step == "device" && !app.click("device_LGT_R4")) return false;
    if (!app.frames_until([&] { return next->isEnabled(); }, "NEXT enabled on " + step)) return false;
    if (!app.click_item(next)) return false;
    if (!app.frames_until([&] { return wizard_step(app) != step; }, "the step after " + step)) return false;
  }
  ADD_FAILURE() << "the wizard never showed " << key;
  return false;
}

// The sign-up note of the streaming-key step shows the cloud address the application registered, or
// says that none is set, as the login dialog does; never a made-up address.
TEST(AppWizard, TheStreamingKeyStepNamesTheConfiguredCloudAddress) {
  struct Case {
    const char* address;
    const char* shown;
  } cases[] = {
      {"https://cloud.velquist.test", "https://cloud.velquist.test"},
      {"", "No cloud address is set: sign-up is not available"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    AppFixture app(first_start(c.address));
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(wizard_to(app, "vantri"));
    QQuickItem* info = app.wait_shown("setup_info_text");
    ASSERT_TRUE(info);
    const QString text = info->property("text").toString();
    EXPECT_TRUE(text.contains(c.shown)) << text.toStdString();
    EXPECT_FALSE(text.contains("example.com")) << text.toStdString();
  }
}

// The streaming key field takes only what a key may hold, as it is typed or pasted, so the logger is sent
// the very key the field shows.
TEST(AppWizard, TheStreamingKeyFieldShowsTheKeyTheLoggerIsSent) {
  AppFixture app(first_start("https://cloud.velquist.test"));
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(wizard_to(app, "vantri"));
  QQuickItem* field = app.wait_shown("device_id");
  ASSERT_TRUE(field);
  ASSERT_TRUE(app.frames_until([&] { return app.popups().empty(); }, "the box of the step before closed"));
  ASSERT_TRUE(app.click_item(field));
  ASSERT_TRUE(app.frames_until([&] { return field->hasActiveFocus(); }, "the key field focused"));
  type_text(app.window(), QStringLiteral("My Key-42!"));
  EXPECT_EQ(field->property("text").toString(), "MyKey42");
  // A pasted key keeps its letters, digits and underscores; one past the 34 a key holds is refused whole and
  // said, never cut into another key.
  QGuiApplication::clipboard()->setText(QStringLiteral("_a\u00e9b c-") + QString(40, QLatin1Char('x')));
  key_press(app.window(), Qt::Key_V, QStringLiteral("\x16"), Qt::ControlModifier);
  EXPECT_EQ(field->property("text").toString(), "MyKey42");
  QQuickItem* refusal = app.shown("field_refusal_text");
  EXPECT_TRUE(refusal && refusal->property("text").toString() == "at most 34 characters");
  QGuiApplication::clipboard()->setText(QStringLiteral("_a\u00e9b c-") + QString(34 - 12, QLatin1Char('x')));
  key_press(app.window(), Qt::Key_V, QStringLiteral("\x16"), Qt::ControlModifier);
  const QString shown = field->property("text").toString();
  EXPECT_EQ(shown, QStringLiteral("MyKey42_a\u00e9bc") + QString(34 - 12, QLatin1Char('x')));

  app.logger()->logger().clear_received();
  QQuickItem* next = app.wait_shown("setup_next");
  ASSERT_TRUE(next);
  ASSERT_TRUE(app.click_item(next));
  FakeLogger& logger = app.logger()->logger();
  ASSERT_TRUE(app.frames_until([&] { return logger.count("setConnCfg") > 0; }, "the key written"));
  Json sent;
  for (const Json& c : logger.received_commands()) {
    if (c.contains("setConnCfg")) sent = c["setConnCfg"];
  }
  EXPECT_EQ(json::get_or_null(json::get_or_null(json::get_or_null(sent, "connCfg"), "telCfg"), "deviceId"),
            shown.toStdString())
      << sent.dump();
  EXPECT_EQ(field->property("text").toString(), shown) << "NEXT finds nothing more to take out";
  // The write's answer is taken before the application goes: it is posted to the configuration, which goes
  // with the application.
  EXPECT_TRUE(app.frames_until([&] { return !app.app().vq_config().connectivityConfig.stale; }, "the write taken"));
}

// A preset holds part of a logger's configuration. Tapping one asks before anything is written over the
// logger's, naming the sections it replaces: CANCEL writes and changes nothing; OK writes the sections the
// preset sets and no other, so the logger's script, tyre sensors and CAN channel stay (the shipped preset's
// script, sensors and channels are empty lists, which set nothing).
TEST(AppWizard, APresetAsksBeforeWritingAndLeavesTheSectionsItDoesNotSetAlone) {
  AppFixture app(first_start());
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(wizard_to(app, "preset"));  // it offers the presets of the LGX family
  LgxConfig& config = app.app().vq_config();
  const std::string script = config.scriptConfig.script;
  ASSERT_FALSE(script.empty()) << "the rich logger's script";
  FakeLogger& logger = app.logger()->logger();
  // The configuration writes the logger received, by command name.
  const auto writes = [&] {
    std::set<std::string> out;
    for (const std::string& name : logger.received_names()) {
      const bool set_section = name.rfind("set", 0) == 0 && name.size() > 6 && name.substr(name.size() - 3) == "Cfg";
      if (set_section || name == "addTrackDb" || name == "flashCfg") out.insert(name);
    }
    return out;
  };

  const std::size_t sensors = config.tpms_config.sensors.size();
  const std::size_t channels = config.can_channels.channels.size();
  ASSERT_GT(sensors, 0u);
  ASSERT_GT(channels, 0u);
  ASSERT_TRUE(app.click("preset_1001"));
  ASSERT_TRUE(app.wait_dialog("Apply Preset"));
  QQuickItem* message = app.wait_shown("dialogMessage");
  ASSERT_TRUE(message);
  EXPECT_EQ(message->property("markup").toString().toStdString(),
            "Apply the preset \"Velquist Pro - circuit day\" to your device? Its settings of GPS; lap timing; the "
            "accelerometer and gyro; analog inputs; pulse inputs; digital inputs/outputs; pulse/analog outputs; the "
            "CAN bus; OBDII channels; automatic logging; and camera control replace the device's; the others stay "
            "as they are.");
  ASSERT_TRUE(app.click("dialogButton_CANCEL"));
  ASSERT_TRUE(app.wait_no_popups());
  ASSERT_TRUE(app.status_requests(2)) << "the logger hears what was sent before";
  EXPECT_EQ(writes(), std::set<std::string>{});
  EXPECT_FALSE(config.stale());
  EXPECT_EQ(config.scriptConfig.script, script);
  EXPECT_EQ(wizard_step(app), "preset");

  ASSERT_TRUE(app.click("preset_1001"));
  ASSERT_TRUE(app.wait_dialog("Apply Preset"));
  ASSERT_TRUE(app.click("dialogButton_OK"));
  ASSERT_TRUE(app.frames_until([&] { return logger.count("flashCfg") > 0; }, "the preset written"));
  EXPECT_EQ(writes(), (std::set<std::string>{"setAnalogCfg", "setCamCtrlCfg", "setCanCfg", "setGpioCfg", "setGpsCfg",
                                             "setImuCfg", "setLapCfg", "setObd2Cfg", "setPwmCfg", "setSdLogCtrlCfg",
                                             "setTimerCfg", "flashCfg"}));
  EXPECT_EQ(config.scriptConfig.script, script);
  EXPECT_EQ(config.tpms_config.sensors.size(), sensors);
  EXPECT_EQ(config.can_channels.channels.size(), channels);
  EXPECT_TRUE(app.frames_until([&] { return !config.stale(); }, "the written sections no longer stale"));
}

// A slow logger (each section answered after a while) that logs while the wizard's preset is written to it, and
// whose channel list follows each section as it takes it: the IMU sections widen Yaw's range, the lap section
// slows CurrentLap down and, in one case, the analog sections give Battery other units. Each of these lists
// arrives while the write runs; what they change is decided once, when the write has ended, against the list
// before it. Rates and ranges leave every column's channel: one session holds the whole drive, its rows
// widened. Units end it once, and the next session begins with the first sample after the write. No sample is
// lost either way.
TEST(AppWizard, APresetWrittenWhileTheLoggerLogsEndsTheRecordingAtMostOnce) {
  struct Case {
    const char* what;
    bool battery_units;
    std::size_t sessions;
  };
  for (const Case& c : {Case{"ranges and rates", false, 1}, Case{"units too", true, 2}}) {
    SCOPED_TRACE(c.what);
    FakeLogger fake = FakeLogger::with_live_data();
    fake.serve_configuration(FakeLogger::fixture("config/lgxcfg_rich.logger.json"));
    Json list = FakeLogger::lap_channels();
    list.push_back(Json{{"nm", "Yaw"}, {"ut", "deg/s"}, {"min", -120}, {"max", 120}, {"prec", 1}, {"sr", 25}, {"type", 2}});
    list.push_back(Json{{"nm", "Battery"}, {"ut", "V"}, {"min", 0}, {"max", 20}, {"prec", 1}, {"sr", 10}, {"type", 1}});
    // Interval, Utc, Latitude, Longitude, GPSQual, Speed, RPM, CurrentLap, LapCount, LapTime, Yaw, Battery.
    const std::vector<double> values{1000, 1717171717000, 47.2195, 14.7641, 2, 88.5, 4200, 1, 0, 0, 12.5, 12.6};
    fake.set_channels(list);
    fake.set_sample_values(values);
    fake.set_status(FakeLogger::logging_status(1));
    AppFixtureOptions options = first_start();
    options.logger.emplace(std::move(fake));
    AppFixture app(std::move(options));
    ASSERT_TRUE(app.start());
    FakeLogger& logger = app.logger()->logger();
    SessionRecorder& recorder = app.app().session_recorder();
    DataStore& store = app.app().datastore();
    ASSERT_TRUE(app.frames_until(
        [&] {
          const auto id = recorder.session_id();
          return id && store._get_session_record_count(*id) >= 5;
        },
        "a session recording samples"));

    // The logger's list as each section leaves it (the pseudo-terminal's thread alone changes it).
    auto taken = std::make_shared<Json>(list);
    const auto section = [&logger, taken, values](const std::string& command, std::function<void(Json&)> change) {
      logger.reply_with(command, [&logger, taken, values, command, change](const Json&) {
        change(*taken);
        std::vector<double> now = values;
        if ((*taken)[11]["ut"] == "mV") now[11] = 12600;
        logger.change_channels(*taken, now);
        return std::vector<FakeOutput>{FakeLogger::line(Json{{command, 1}}, 0.2)};
      });
    };
    section("setImuCfg", [](Json& l) {
      l[10]["min"] = -360;
      l[10]["max"] = 360;
    });
    section("setLapCfg", [](Json& l) { l[7]["sr"] = 1; });
    section("setAnalogCfg", [battery = c.battery_units](Json& l) {
      if (battery) {
        l[11]["ut"] = "mV";
        l[11]["max"] = 20000;
      }
    });

    ASSERT_TRUE(wizard_to(app, "preset"));
    ASSERT_TRUE(app.click("preset_1001"));
    ASSERT_TRUE(app.wait_dialog("Apply Preset"));
    ASSERT_TRUE(app.click("dialogButton_OK"));
    ASSERT_TRUE(app.frames_until([&] { return logger.count("flashCfg") > 0; }, "the preset written"));
    ASSERT_TRUE(app.frames_until([&] { return !app.app().vq_api().config_write_running(); }, "the write ended"));
    const auto stored = [&] {
      std::int64_t n = 0;
      for (const Session& s : store.get_sessions()) n += store._get_session_record_count(s.session_id);
      return n;
    };
    const std::int64_t at_end = stored();
    ASSERT_TRUE(app.frames_until([&] { return stored() >= at_end + 10; }, "samples after the write"));
    logger.set_status(FakeLogger::logging_status(0));
    ASSERT_TRUE(app.frames_until([&] { return !recorder.recording(); }, "the logging stop"));
    ASSERT_TRUE(recorder.wait_finished(AppFixture::WAIT.count()));

    EXPECT_EQ(store.get_sessions().size(), c.sessions);
    const std::string path = app.app().settings().userPrefs().datastore_location();
    const StoredDrive drive = stored_drive(path);
    EXPECT_EQ(drive.stored, drive.sent) << "missing: " << drive.missing << drive.error;
    StoreFileCopy copy(path);
    const std::string first = "(SELECT MIN(id) FROM session)";
    EXPECT_EQ(copy.rows("SELECT min_value, max_value FROM channel WHERE name = 'Yaw' AND session_id = " + first),
              (std::vector<std::vector<std::string>>{{"-360.0", "360.0"}}));
    // The first session's Battery column holds volts alone: the millivolts the write brought are the next one's.
    EXPECT_EQ(copy.rows("SELECT DISTINCT datapoint.Battery FROM sample JOIN datapoint ON datapoint.sample_id = sample.id "
                        "WHERE datapoint.Battery IS NOT NULL AND sample.session_id = " + first),
              (std::vector<std::vector<std::string>>{{"12.6"}}));
  }
}

// A preset is applied to the configuration of the logger connected only: with another logger come in its place
// while an edit of the first one's waits to be written, it is neither applied nor written, and "Oops!" says why.
// Read, that logger's configuration takes a preset as usual, and the write leaves the configuration its.
TEST(AppWizard, APresetIsAppliedOnlyToTheConfigurationOfTheLoggerConnected) {
  AppFixtureOptions options = first_start();
  options.pulled_cable = true;
  AppFixture app(std::move(options));
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(wizard_to(app, "preset"));
  LgxConfig& config = app.app().vq_config();
  config.analogConfig.channels[1].sampleRate = 25;
  config.analogConfig.channels[1].stale = true;
  config.note_change();

  ASSERT_TRUE(app.replace_logger(FakeLogger::with_configuration(FakeLogger::fixture("config/lgxcfg_minimal.logger.json"))));
  FakeLogger& other = app.logger()->logger();
  ASSERT_TRUE(app.wait_dialog(LinkController::ANOTHER_LOGGER_TITLE));
  ASSERT_TRUE(app.click("dialogButton_OK"));
  ASSERT_TRUE(app.wait_no_popups());
  const Json before = config.toJson();
  ASSERT_TRUE(app.click("preset_1001"));
  ASSERT_TRUE(app.wait_dialog(InfoView::OOPS_TITLE));
  EXPECT_TRUE(app.shown("dialogMessage")->property("markup").toString().startsWith(
      "The configuration shown is that of Velquist/Pro R3 (serial 0031442), and Velquist/Pro R2 (serial 0002211) "
      "is connected."));
  ASSERT_TRUE(app.click("dialogButton_OK"));
  ASSERT_TRUE(app.status_requests(2));
  EXPECT_EQ(other.count("flashCfg"), 0);
  EXPECT_EQ(config.toJson(), before) << "the preset not applied";

  // Read, the configuration is that logger's: the preset goes to it.
  app.app().on_read_config();
  ASSERT_TRUE(app.frames_until([&] { return !config.stale() && config.versionConfig.serial == "0002211"; }, "read"));
  ASSERT_TRUE(app.click("preset_1001"));
  ASSERT_TRUE(app.wait_dialog("Apply Preset"));
  ASSERT_TRUE(app.click("dialogButton_OK"));
  ASSERT_TRUE(app.frames_until([&] { return other.count("flashCfg") == 1 && !config.stale(); }, "the preset written"));
  EXPECT_TRUE(config.source.is_of(*app.app().vq_api().connected_logger()));
}

// The cellular step on a small touch screen: "Custom APN" brings the APN fields below the fold; a finger
// dragging the panel up brings them into view, and the scroll bar lies beside the password's eye, not on
// it.
TEST(AppWizard, TheCellularStepScrollsUnderAFingerAndItsBarCoversNoField) {
  AppFixtureOptions options = first_start();
  options.window_size = {800, 480};
  AppFixture app(options);
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(wizard_to(app, "cellservice"));
  ASSERT_TRUE(app.click("cell_provider"));
  ASSERT_TRUE(app.click_text("Custom APN"));
  QQuickItem* eye = app.wait_shown("eye");
  ASSERT_TRUE(eye);
  QQuickItem* scroll = app.shown("cell_service_scroll");
  ASSERT_TRUE(scroll);
  ASSERT_TRUE(app.frames_until([&] { return app.popups().empty(); }, "the list of APNs closed"));
  const QRectF view = scene_rect(scroll);
  ASSERT_GT(scene_rect(eye).bottom(), view.bottom()) << "the test needs the eye below the fold";

  // A finger on the panel's labels, dragged up by half the view.
  const QPointF from(view.left() + view.width() / 4, view.center().y());
  touch_press(app.window(), 0, from);
  for (int step = 1; step <= 10; ++step) touch_move(app.window(), 0, from - QPointF(0, view.height() / 2 * step / 10));
  touch_release(app.window(), 0, from - QPointF(0, view.height() / 2));
  EXPECT_TRUE(app.frames_until([&] { return scroll->property("contentY").toDouble() > 0; }, "the panel dragged"));
  ASSERT_TRUE(app.frames_until([&] { return !scroll->property("moving").toBool(); }, "the panel at rest"));

  QQuickItem* bar = scroll->findChild<QQuickItem*>("scrollBar");
  ASSERT_TRUE(bar);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_LE(scene_rect(eye).right(), scene_rect(bar).left()) << "the bar lies beside the eye";
  save_screenshot(app.window()->grabWindow(), "wizard_cellservice_dragged");
}

// The cellular step's APN list shows a provider's name as written: "AT&T" is drawn with its '&', not read
// as a mnemonic ("ATT" with its T underlined).
TEST(AppWizard, TheApnListShowsAProvidersNameAsWritten) {
  AppFixture app(first_start());
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(wizard_to(app, "cellservice"));
  ASSERT_TRUE(app.frames_until([&] { return app.popups().empty(); }, "the box of the step before closed"));
  QQuickItem* providers = app.wait_shown("cell_provider");
  ASSERT_TRUE(providers);
  ASSERT_TRUE(app.click_item(providers));
  auto* popup = providers->property("popup").value<QObject*>();
  ASSERT_TRUE(app.frames_until([&] { return popup->property("opened").toBool(); }, "the list of APNs open"));
  auto* list = popup->property("contentItem").value<QQuickItem*>();
  int index = -1;
  ASSERT_TRUE(QMetaObject::invokeMethod(providers, "find", Q_RETURN_ARG(int, index), Q_ARG(QString, "AT&T")));
  ASSERT_GE(index, 0) << "the catalogue names AT&T";
  QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, 2 /* Contain */));
  QQuickItem* row = nullptr;
  ASSERT_TRUE(app.frames_until(
      [&] { return QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, index)) && row; },
      "the row of AT&T"));
  wait_laid_out(app.window());
  QQuickItem* label = row->findChild<QQuickItem*>("label");
  ASSERT_TRUE(label);
  const QFontMetricsF metrics(label->property("font").value<QFont>());
  EXPECT_NEAR(label->property("contentWidth").toDouble(), metrics.horizontalAdvance("AT&T"), 1.0)
      << "\"ATT\" is " << metrics.horizontalAdvance("ATT") << " wide";
}

// The read at connection gets the logger's capabilities late, while the user types a custom APN in the
// wizard: the read's result is dropped with a notice, and the APN typed stays.
TEST(AppWizard, AReadThatEndsAfterAWizardEditLeavesTheEdit) {
  AppFixtureOptions options = first_start();
  options.logger->refuse("getCapabilities");
  options.logger_connects = false;
  options.window_size = {1280, 960};  // the APN fields above the fold
  AppFixture app(std::move(options));
  ASSERT_TRUE(app.start());
  FakeLogger& fake = app.logger()->logger();
  ASSERT_TRUE(app.frames_until([&] { return fake.count("getCapabilities") > 0; }, "the capabilities asked"));
  ASSERT_TRUE(wizard_to(app, "cellservice"));
  QQuickItem* host = app.wait_shown("cell_apn_host");
  ASSERT_TRUE(host);
  ASSERT_TRUE(app.frames_until([&] { return app.popups().empty(); }, "the box of the step before closed"));
  ASSERT_TRUE(app.click_item(host));
  ASSERT_TRUE(app.frames_until([&] { return host->hasActiveFocus(); }, "the APN host field with the keyboard"));
  type_text(app.window(), "my.apn");
  ASSERT_EQ(app.app().vq_config().connectivityConfig.cellConfig.apnHost, "my.apn");

  const Json capabilities = FakeLogger::fixture("config/lgxcfg_rich.logger.json").at("capabilities");
  fake.reply("getCapabilities", Json{{"capabilities", capabilities}});
  app.logger()->send_line(Json{{"capabilities", capabilities}}.dump());
  EXPECT_TRUE(app.wait_dialog("Configuration Kept"));
  EXPECT_EQ(app.app().vq_config().connectivityConfig.cellConfig.apnHost, "my.apn");
  EXPECT_TRUE(app.app().vq_config().connectivityConfig.stale);
}

// The preset step in a small, the usual and a large window: every preset's description is read whole on
// its card, however narrow the card.
TEST(AppWizard, ThePresetCardsShowTheirDescriptionsWhole) {
  for (const QSize size : {QSize(800, 480), QSize(1024, 576), QSize(1280, 720)}) {
    SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
    AppFixtureOptions options = first_start();
    options.window_size = size;
    AppFixture app(options);
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(wizard_to(app, "preset"));
    ASSERT_TRUE(app.frames_until([&] { return !shown_items(app.window()->contentItem(), "preset_notes").empty(); },
                                 "the presets listed"));
    app.frames(0.5);
    wait_laid_out(app.window());
    int described = 0;
    for (QQuickItem* notes : shown_items(app.window()->contentItem(), "preset_notes")) {
      const QString text = notes->property("text").toString();
      if (text.isEmpty()) continue;
      ++described;
      EXPECT_FALSE(notes->property("truncated").toBool()) << text.toStdString();
      EXPECT_LE(notes->property("contentWidth").toDouble(), notes->width() + 1) << text.toStdString();
      QQuickItem* card = notes->parentItem();
      while (card && !card->objectName().startsWith("preset_")) card = card->parentItem();
      ASSERT_TRUE(card);
      EXPECT_LE(scene_rect(notes).top() + notes->property("contentHeight").toDouble(), scene_rect(card).bottom())
          << "the description runs out of its card: " << text.toStdString();
    }
    EXPECT_GT(described, 0);
    save_screenshot(app.window()->grabWindow(), QString("wizard_presets_%1x%2").arg(size.width()).arg(size.height()));
  }
}

// A preset whose description needs more lines than its card has: the card shows what fits, and the pointer
// resting on it shows the whole description in a tip.
TEST(AppWizard, APresetsLongDescriptionIsReadInItsTip) {
  AppFixtureOptions options = first_start();
  options.window_size = {800, 480};
  AppFixture app(options);
  std::string notes = "A whole configuration for an LGX logger at a long circuit.";
  while (notes.size() < 900) notes += " GPS at 25 Hz, lap timing, IMU at 25 Hz, engine speed on timer 1, OBD-II basics.";
  std::filesystem::create_directories(app.user_dir() + "/presets");
  std::ofstream(app.user_dir() + "/presets/9001.json")
      << Json{{"id", 9001}, {"name", "Endurance notes"}, {"mapping_type", "LGX"}, {"mapping_type_id", 1},
              {"notes", notes}, {"mapping", Json::object()}, {"created", "2024-03-01T12:00:00Z"},
              {"updated", "2024-03-01T12:00:00Z"}, {"URI", nullptr}, {"image_url", nullptr}, {"more_info_url", nullptr}}
             .dump();
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(wizard_to(app, "preset"));
  QQuickItem* card = app.wait_shown("preset_9001");
  ASSERT_TRUE(card);
  QQuickItem* label = find_shown(card, "preset_notes");
  ASSERT_TRUE(label);
  ASSERT_TRUE(app.frames_until([&] { return app.popups().empty(); }, "the box of the step before closed"));
  wait_laid_out(app.window());
  EXPECT_TRUE(label->property("truncated").toBool()) << "the test needs a description longer than its card";
  EXPECT_GT(label->property("lineCount").toInt(), 1) << "the card's lines are used";
  const auto tip_shown = [&] {
    std::vector<QQuickItem*> texts;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
      if (!item->isVisible()) return;
      if (item != label && item->inherits("QQuickText") && item->property("text").toString() == QString::fromStdString(notes)) {
        texts.push_back(item);
      }
      for (QQuickItem* child : item->childItems()) walk(child);
    };
    walk(app.window()->contentItem());
    return !texts.empty();
  };
  EXPECT_FALSE(tip_shown());
  mouse_move(app.window(), scene_center(label) + QPointF(0, label->height()), false);
  app.frames(AppFixture::FRAME);
  mouse_move(app.window(), scene_center(label), false);
  EXPECT_TRUE(app.frames_until(tip_shown, "the whole description in a tip"));
  save_screenshot(app.window()->grabWindow(), "wizard_preset_notes_tip");
}

}  // namespace app_wizard_test

namespace app_wizard_test {

// A preset applied to a logger slow to commit it: until the write ends, the "Applying preset" box stays
// however the user clicks beside it, and the wizard's EXIT waits (no question of continuing setup comes
// mid-write). Once the logger commits, the box says so and goes, and EXIT asks again.
TEST(AppWizard, ThePresetsWriteHoldsTheWizardUntilItEnds) {
  AppFixture app(first_start());
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(wizard_to(app, "preset"));
  FakeLogger& logger = app.logger()->logger();
  logger.refuse("flashCfg");
  // The box: shown (open, opening or closing), and open.
  const auto box = [&] {
    QObject* found = nullptr;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
      if (!item->isVisible()) return;
      QObject* popup = item->inherits("QQuickPopupItem") ? item->parent() : nullptr;
      if (popup && popup->objectName() == "setup_box") found = popup;
      for (QQuickItem* child : item->childItems()) walk(child);
    };
    walk(app.window()->contentItem());
    return found;
  };
  const auto box_open = [&] { return box() && box()->property("opened").toBool(); };
  ASSERT_TRUE(app.click("preset_1001"));
  ASSERT_TRUE(app.wait_dialog("Apply Preset"));
  ASSERT_TRUE(app.click("dialogButton_OK"));
  ASSERT_TRUE(app.frames_until([&] { return logger.count("flashCfg") > 0; }, "the commit asked for"));
  ASSERT_TRUE(app.frames_until(box_open, "the box open"));

  // Beside the box (it is centred, at most 600 dp wide), on the step strip.
  mouse_click(app.window(), QPointF(app.window()->width() * 0.05, app.window()->height() * 0.15));
  app.frames(0.5);
  EXPECT_TRUE(box_open()) << "the box stays while the logger writes";
  // EXIT, once the box is open or gone.
  ASSERT_TRUE(app.frames_until([&] { return box_open() || !box(); }, "the box open or gone"));
  ASSERT_TRUE(app.click("setup_exit"));
  app.frames(1.0);
  const auto shown = app.popups();
  EXPECT_EQ(std::count(shown.begin(), shown.end(), "Skip"), 0) << "no question mid-write";
  EXPECT_EQ(wizard_step(app), "preset");

  logger.forget("flashCfg");
  app.logger()->send_line(R"({"flashCfg":1})");
  ASSERT_TRUE(app.frames_until([&] { return app.popups().empty(); }, "the box gone after the write"));
  ASSERT_TRUE(app.click("setup_exit"));
  EXPECT_TRUE(app.wait_dialog("Skip")) << "EXIT asks once the write has ended";
}

}  // namespace app_wizard_test

namespace app_wizard_test {

// Escape while the connection step's list of connection types is open closes the list, and goes no
// further: the wizard stays on its step, where EXIT asks whether to continue setup next time.
TEST(AppWizard, EscapeInTheConnectionListClosesTheListAlone) {
  AppFixture app(first_start());
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(wizard_to(app, "connection"));
  QQuickItem* choice = app.wait_shown("connection_type");
  ASSERT_TRUE(choice);
  ASSERT_TRUE(app.click_item(choice));
  QObject* list = choice->property("popup").value<QObject*>();
  ASSERT_TRUE(list);
  ASSERT_TRUE(app.frames_until([&] { return list->property("opened").toBool(); }, "the list open"));

  app.press_escape();
  // A switch of screens the key asked for falls due before this marker.
  bool marker = false;
  frame_clock().schedule_once([&marker](double) { marker = true; }, VelquistApp::NAV_SWITCH_DELAY);
  EXPECT_TRUE(app.frames_until([&] { return !list->property("visible").toBool(); }, "the list closed"));
  ASSERT_TRUE(app.frames_until([&] { return marker; }, "the marker"));
  EXPECT_EQ(app.current_screen(), VelquistApp::VIEW_SETUP);
  EXPECT_EQ(wizard_step(app), "connection");
  EXPECT_TRUE(app.popups().empty());
}

}  // namespace app_wizard_test
