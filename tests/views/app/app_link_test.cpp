// The logger link as the application wires it (AppFixture: the real object graph, the fake logger on a
// pseudo-terminal): a logger lost while a session records, found again, and a quit that runs its stop
// round once and waits for nothing stuck; the first search not held up by the receive thread's pause; and
// the telemetry queue left empty while app telemetry is off; a port the application cannot have, named on
// the command line, its reason shown whole on a tap; line noise and dropped lines while a session records; two
// channels of one name recorded apart, the gauge of the name showing the first; the dashboard's values marked stale while the logger is lost, no pit-stop stopwatch for a replug into a
// standing logger, and a quit while a search finds the logger again.
#include "support/ui/app_fixture.h"
#include "support/ui/toasts_shown.h"

#include "comms/commscommon.h"
#include "comms/serial/serial_connection.h"
#include "data/session_recorder.h"
#include "databus/databus_pump.h"
#include "status/status_pump.h"
#include "datastore/caching_analysis_datastore.h"
#include "support/port_access.h"
#include "support/pulled_transport.h"
#include "support/ui/render.h"
#include "support/wait.h"
#include "telemetry/telemetry_manager.h"
#include "theme/metrics.h"
#include "uix/toast.h"
#include "util/json.h"
#include "views/analysis/analysis_page.h"
#include "views/app/velquist_app.h"
#include "views/dashboard/dashboard_customization.h"
#include "views/dashboard/dashboard_view.h"
#include "views/dashboard/pitstop_timer_view.h"
#include "views/toolbar/toolbar_controller.h"
#include "widgets/analysis/analysis_widget.h"
#include "widgets/gauges/lap_time_gauge.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

using namespace velquist;
using namespace velquist::test;
using namespace std::chrono_literals;

namespace app_link_test {

// A configured logger that streams lap data and logs from the start.
FakeLogger recording_logger() {
  FakeLogger f = FakeLogger::with_live_data();
  Json sections = FakeLogger::fixture("config/lgxcfg_minimal.logger.json");
  sections["capabilities"]["flags"] = Json::array({"telemstream"});  // it streams when asked
  f.serve_configuration(sections);
  f.set_channels(FakeLogger::lap_channels());
  f.set_sample_values({1000, 1717171717000, 47.2195, 14.7641, 2, 88.5, 4200, 1, 0, 0});
  f.set_status(FakeLogger::logging_status(1));
  return f;
}

// The session being recorded once it holds samples.
std::optional<std::int64_t> recorded_session(AppFixture& app, std::optional<std::int64_t> not_this = std::nullopt) {
  std::optional<std::int64_t> id;
  const bool ok = app.frames_until(
      [&] {
        id = app.app().session_recorder().session_id();
        return app.app().vq_api().connected() && id && id != not_this &&
               app.app().datastore()._get_session_record_count(*id) >= 5;
      },
      "a session recording samples");
  return ok ? id : std::nullopt;
}

// The session keeps recording: `more` samples after this moment land in it, and it was neither stopped nor
// replaced. Returns the samples it held before.
std::int64_t expect_recording_goes_on(AppFixture& app, std::int64_t session, std::int64_t more, const char* what) {
  const std::int64_t stored = app.app().datastore()._get_session_record_count(session);
  EXPECT_TRUE(app.frames_until(
      [&] { return app.app().datastore()._get_session_record_count(session) >= stored + more; }, what));
  EXPECT_EQ(app.app().session_recorder().session_id(), session);
  EXPECT_EQ(app.log().count("SessionRecorder: stopping session"), 0);
  return stored;
}

TEST(AppLinkTest, ALoggerLostWhileRecordingIsFoundAgainAndTheQuitWaitsForNothing) {
  struct Case {
    const char* what;
    const char* fails_first;
    std::function<void(AppFixture&)> send;  // makes the command go out; nothing: the pumps send it
  };
  const Case cases[] = {
      {"the status request, on the status thread", "getStatus", {}},
      {"the dashboard's rate, on the GUI thread", "setTelemetry",
       [](AppFixture& app) { ASSERT_TRUE(app.nav(VelquistApp::VIEW_DASH)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AppFixtureOptions options;
    options.logger.emplace(recording_logger());
    options.pulled_cable = true;
    AppFixture app(std::move(options));
    ASSERT_TRUE(app.start());
    const auto first = recorded_session(app);
    ASSERT_TRUE(first);

    app.cable()->pull_at(c.fails_first);
    if (c.send) c.send(app);
    ASSERT_TRUE(app.frames_until([&] { return app.cable()->pulled() && !app.app().session_recorder().recording(); },
                                 "the logger lost"));
    EXPECT_EQ(app.log().count("SessionRecorder: stopping session"), 1);

    app.cable()->plug_in();
    ASSERT_TRUE(recorded_session(app, first)) << "the next logging run records";
    // The status thread whose send may have failed still asks.
    const int asked = app.logger()->logger().count("getStatus");
    ASSERT_TRUE(app.frames_until([&] { return app.logger()->logger().count("getStatus") > asked + 1; },
                                 "status requests"));
    EXPECT_EQ(app.log().count("SessionRecorder: stopping session"), 1);

    // EXIT: the quit comes once the stop round is done, not at its deadline (the clock stands still).
    app.app()._shutdown_app();
    ASSERT_TRUE(wait_until([&] { return app.quits() == 1; }, 30s, "the quit"));
    EXPECT_FALSE(app.log().contains_text("still waiting"));
    EXPECT_FALSE(app.log().contains_text("gave up"));
    // The toolkit's stop that follows runs no second round.
    EXPECT_TRUE(app.app().on_stop());
    EXPECT_EQ(app.log().count("VelquistApp: stopping status pump"), 1);
    EXPECT_EQ(app.log().count("VelquistApp: stopping logger link"), 1);
  }
}

// EXIT while a search holds the link, about to find the logger again: the pumps' stops come first, and
// the logger found then starts neither pump again behind them. The link's own stop cannot cut the search
// short: the status pump's stop waits for a request held up by the search, or the data bus pump's last
// word to the streaming logger does.
TEST(AppLinkTest, AQuitWhileASearchFindsTheLoggerAgainLeavesThePumpsStopped) {
  AppFixtureOptions options;
  options.logger.reset();
  options.logger.emplace(FakeLogger::on_track());
  options.pulled_cable = true;
  AppFixture app(std::move(options));
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.frames_until([&] { return app.app().data_bus_pump().vq_capabilities().has_value(); },
                               "the logger's capabilities"));
  ASSERT_TRUE(app.app().status_pump().is_running());

  app.cable()->pull_at("getStatus");
  ASSERT_TRUE(app.frames_until([&] { return app.cable()->pulled() && !app.app().vq_api().connected(); }, "the logger lost"));
  // The search that finds it again waits in its question to the logger, holding the link.
  app.cable()->hold_at("getVer");
  app.cable()->plug_in();
  ASSERT_TRUE(app.frames_until([&] { return app.cable()->holding(); }, "a search asking the logger"));
  const int workers = app.log().count("StatusPump: status_worker starting");

  app.app()._shutdown_app();
  ASSERT_TRUE(app.frames_until([&] { return app.log().contains("VelquistApp: stopping status pump"); },
                               "the pumps' stops"));
  app.cable()->release();
  ASSERT_TRUE(wait_until([&] { return app.quits() == 1; }, 30s, "the quit"));
  EXPECT_TRUE(app.app().vq_api().connected()) << "the search found the logger";
  EXPECT_FALSE(app.log().contains_text("still waiting"));
  EXPECT_FALSE(app.app().status_pump().is_running());
  EXPECT_EQ(app.log().count("StatusPump: status_worker starting"), workers) << "a status pump started after its stop";
  EXPECT_FALSE(app.app().data_bus_pump().is_running());
}

// The receive thread reads as soon as the search opens the port: with its pause while no port is open
// made longer than any wait here, the logger is still found at start-up.
TEST(AppLinkTest, TheFirstSearchIsNotHeldUpByTheReceiveThreadsPause) {
  AppFixtureOptions options;
  LgxApiTimings timings;
  timings.PORT_NOT_OPEN_DELAY = 600;
  options.link_timings = timings;
  AppFixture app(std::move(options));
  ASSERT_TRUE(app.start());
  EXPECT_TRUE(app.app().vq_api().connected());
  EXPECT_EQ(app.log().count("LGXAPI: Starting auto-detect"), 1) << "found by the first search";
}

// With app telemetry off (the default) nothing takes the telemetry snapshots: none is queued while the
// dashboard shows live data.
TEST(AppLinkTest, NoTelemetrySnapshotIsQueuedWhileAppTelemetryIsOff) {
  AppFixtureOptions options;
  options.logger.emplace(recording_logger());
  options.logger->set_status(FakeLogger::logging_status(0));
  AppFixture app(std::move(options));
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_DASH));
  ASSERT_TRUE(app.frames_until([&] { return app.logger()->logger().stream_rate() == DataBusPump::TELEMETRY_RATE_ACTIVE_HZ; },
                               "the dashboard's rate"));
  TelemetryManager* telemetry = app.app().telemetry_connection();
  ASSERT_TRUE(telemetry);
  EXPECT_FALSE(telemetry->telemetry_enabled());
  const auto tick = telemetry->last_tick();
  const int samples = app.logger()->logger().samples_sent();
  ASSERT_TRUE(app.frames_until(
      [&] { return telemetry->last_tick() >= tick + 20 && app.logger()->logger().samples_sent() > samples + 20; },
      "snapshots taken while samples stream"));
  EXPECT_EQ(telemetry->sample_queue().size(), 0u);
}

// What the user reads about a port the application cannot have, and what the log says about it.
struct PortWatch {
  AppFixture& app;
  std::string port;
  ToastsShown toasts;

  PortWatch(AppFixture& fixture) : app(fixture), port(fixture.logger()->path()) {}
  // The toolbar's status line as the window shows it: its text when shown, else "".
  std::string status() const {
    QQuickItem* line = app.shown("progress_text");
    return line ? line->property("text").toString().toStdString() : "";
  }
  // Moves on until the toolbar shows `text` and at least `searches` more searches have ended.
  bool says_after_searches(const std::string& text, int searches) {
    const std::size_t from = app.log().count_containing("LGXAPI: Starting auto-detect");
    return app.frames_until(
        [&] {
          return status() == text && app.log().count_containing("LGXAPI: Starting auto-detect") >= from + searches + 1;
        },
        "the toolbar saying \"" + text + "\" after " + std::to_string(searches) + " searches");
  }
  std::size_t logged_failures() const { return app.log().count_containing("LGXAPI: Not found on " + port); }
  std::string in_use() const { return "Another program holds " + port + ": close it there to connect here"; }
  // Taps the status line and waits until the whole text is open; its label, or null.
  QQuickItem* open_whole_text() {
    if (!app.click("prog_status")) return nullptr;
    QQuickItem* whole = app.wait_shown("status_detail_text");
    QObject* detail = whole && whole->parentItem() ? whole->parentItem()->parent() : nullptr;
    if (!detail || !app.frames_until([&] { return detail->property("opened").toBool(); }, "the whole text open")) {
      return nullptr;
    }
    return whole;
  }
};

// The port named on the command line, held by another program, is left alone: nothing is sent to it, the
// toolbar says why in place of "Connecting..." while every search comes back to that port (and to no other),
// a toast says it once, and the log names it once. Once the other program lets go, the logger is found.
TEST(AppLinkTest, ANamedPortAnotherProgramHoldsIsTriedAgainWithItsReasonShownUntilItIsFree) {
  AppFixtureOptions options;
  options.logger_connects = false;
  AppFixture app(std::move(options));
  PortWatch watch(app);
  PortLock other_program(watch.port);
  ASSERT_TRUE(other_program.lock()) << other_program.error();
  ASSERT_TRUE(app.start());

  const std::string in_use = watch.in_use();
  ASSERT_TRUE(watch.says_after_searches(in_use, 3));
  EXPECT_EQ(watch.logged_failures(), 1u) << "logged once, not once a search";
  EXPECT_EQ(app.log().count("LGXAPI: Not found on " + watch.port + " " + in_use + " "), 1);
  EXPECT_EQ(app.log().count_containing("LGXAPI: Trying "), app.log().count("LGXAPI: Trying " + watch.port))
      << "no other port is tried";
  EXPECT_EQ(watch.toasts.count(QString::fromStdString(in_use)), 1);
  EXPECT_EQ(app.logger()->logger().received_bytes(), "") << "nothing was sent to the held port";

  other_program.unlock();
  ASSERT_TRUE(app.frames_until([&] { return app.log().contains("VelquistApp: configuration read"); },
                               "the logger found once the port is free"));
  EXPECT_EQ(app.app().toolbar()->current_status().toStdString(), "Velquist/Pro R2 v2.8.3");
}

// A port this user may not open says what to do first (the group to join), then how; when the reason
// changes (the permission granted, but another program holds the port now) the toolbar, a toast and the
// log say so once more.
TEST(AppLinkTest, APortTheUserMayNotOpenNamesTheGroupAndANewReasonIsToldAgain) {
  AppFixtureOptions options;
  options.logger_connects = false;
  AppFixture app(std::move(options));
  PortWatch watch(app);
  PortLock other_program(watch.port);  // opened while this user still may
  RefusedPort refused(watch.port);
  if (!refused.cannot().empty()) GTEST_SKIP() << refused.cannot();
  // The application's threads start without the privilege to pass file permissions, as a user's do.
  WithoutFilePrivilege plain_user;
  ASSERT_EQ(plain_user.cannot(), "");
  ASSERT_TRUE(app.start());

  const std::string denied = "No permission for " + watch.port + ": join the group " + refused.group() +
                             ", which owns the port";
  ASSERT_TRUE(app.frames_until([&] { return watch.status().starts_with(denied); }, "the toolbar naming the group"));
  ASSERT_TRUE(watch.says_after_searches(watch.status(), 2));
  EXPECT_EQ(watch.logged_failures(), 1u);
  QQuickItem* whole = watch.open_whole_text();
  ASSERT_TRUE(whole);
  EXPECT_TRUE(whole->property("text").toString().toStdString().ends_with("), then log in again"));
  save_screenshot(app.window()->grabWindow(), "link_port_permission");
  ASSERT_TRUE(app.click_item(whole));

  ASSERT_TRUE(other_program.lock()) << other_program.error();
  refused.allow();
  ASSERT_TRUE(watch.says_after_searches(watch.in_use(), 2));
  EXPECT_EQ(watch.logged_failures(), 2u) << "each reason once";
  ASSERT_EQ(watch.toasts.size(), 2) << watch.toasts.join("\n").toStdString();
  EXPECT_TRUE(watch.toasts[0].toStdString().starts_with(denied));
  EXPECT_EQ(watch.toasts[1].toStdString(), watch.in_use());
  EXPECT_EQ(app.logger()->logger().received_bytes(), "");
}

// A port's reason widens the status line into the room the track text leaves (a small window still cuts it);
// a tap on it shows the whole text, inside the window, and a tap on that closes it. Screenshots:
// link_port_reason_<width>x<height>.
TEST(AppLinkTest, ATapOnTheStatusShowsAPortsWholeReasonAtEveryWindowSize) {
  for (const QSize size : {QSize(1024, 576), QSize(800, 480), QSize(1280, 720)}) {
    SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
    AppFixtureOptions options;
    options.logger_connects = false;
    options.window_size = size;
    AppFixture app(std::move(options));
    PortWatch watch(app);
    PortLock other_program(watch.port);
    ASSERT_TRUE(other_program.lock()) << other_program.error();
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(watch.says_after_searches(watch.in_use(), 1));
    QQuickItem* line = app.shown("progress_text");
    ASSERT_TRUE(line);
    // A long reason takes the room the (empty) track text leaves, beyond the status line's usual 250 dp.
    EXPECT_GT(line->width(), dp(250));
    EXPECT_LE(line->width(), size.width() - dp(190));
    ASSERT_TRUE(app.gone("toast"));  // the reason's toast, which lies over the screen, has gone

    QQuickItem* whole = watch.open_whole_text();
    ASSERT_TRUE(whole);
    EXPECT_EQ(app.popups(), std::vector<std::string>{"status_detail"});
    EXPECT_EQ(whole->property("text").toString().toStdString(), watch.in_use());
    EXPECT_FALSE(whole->property("truncated").toBool());
    const QRectF box = whole->mapRectToScene(QRectF(0, 0, whole->width(), whole->height()));
    EXPECT_TRUE(QRectF(0, 0, size.width(), size.height()).contains(box)) << "inside the window";
    save_screenshot(app.window()->grabWindow(),
                    QString("link_port_reason_%1x%2").arg(size.width()).arg(size.height()));

    ASSERT_TRUE(app.click_item(whole));
    ASSERT_TRUE(app.gone("status_detail_text"));
    EXPECT_EQ(watch.status(), watch.in_use()) << "the reason stays in the status line";
  }
}

// Line noise in the middle of a recording costs only itself, and the samples after it are stored in the same
// session: a line that is not UTF-8 (its bytes read as U+FFFD, the sample it held does not decode), lines that
// are JSON but no object (a logger script that prints values: more in a row than the receive errors that
// reopen a link), and a line over the bound.
TEST(AppLinkTest, LineNoiseWhileRecordingCostsOnlyItselfAndTheSessionGoesOn) {
  AppFixtureOptions options;
  options.logger.emplace(recording_logger());
  AppFixture app(std::move(options));
  ASSERT_TRUE(app.start());
  const auto session = recorded_session(app);
  ASSERT_TRUE(session);
  struct Noise {
    const char* what;
    std::string bytes;
    const char* told;  // the warning that tells of it
  };
  const Noise noises[] = {
      {"a line that is not UTF-8", "{\"s\":{\"t\":7,\"d\":[\"\xFF\xFE\"]}}\r\n", "not UTF-8"},
      {"lines that are JSON but no object", "null\r\n1\r\n[]\r\n\"x\"\r\ntrue\r\n[1,2]\r\n0\r\n-1\r\n",
       "JSON but no object"},
      {"a line over the bound", std::string(SerialConnection::MAX_LINE + 1, '1') + "\r\n",
       "longer than 1048576 bytes dropped"},
  };
  for (const Noise& noise : noises) {
    SCOPED_TRACE(noise.what);
    app.logger()->send_raw(noise.bytes);
    ASSERT_TRUE(app.frames_until([&] { return app.log().count_containing(noise.told) >= 1; }, "the noise told"));
    expect_recording_goes_on(app, *session, 10, "samples after the noise stored in the same session");
    EXPECT_TRUE(app.app().vq_api().connected());
  }
  EXPECT_EQ(app.log().count_containing("Exception in connection_process_message_reader"), 0u);
  EXPECT_EQ(app.log().count_containing("Too many Rx exceptions"), 0u);
  EXPECT_EQ(app.log().count_containing("not UTF-8"), 1u);
}

// A logger that sends one channel's name in a form that is not UTF-8 (a byte of Latin-1, as a logger that
// keeps its names so) or as half a character (the escape of a lone surrogate), over USB and Wi-Fi: the
// channel list and the configuration replies that hold the name are read with U+FFFD in its place, and the
// drive is recorded whole, in one session, with every channel.
TEST(AppLinkTest, AChannelNameThatIsNotUtf8IsRecordedWithEveryOtherChannel) {
  const std::string replaced = "\xEF\xBF\xBDl Press";  // U+FFFD, then the rest of the name
  struct Form {
    const char* what;
    std::string sent;
  };
  const Form forms[] = {
      {"a byte of Latin-1", "\xD6l Press"},
      {"a lone surrogate's escape", "\\ud800l Press"},
  };
  for (const bool wifi : {false, true}) {
    for (const Form& form : forms) {
      SCOPED_TRACE(std::string(wifi ? "Wi-Fi, " : "USB, ") + form.what);
      FakeLogger logger = recording_logger();
      Json channels = FakeLogger::lap_channels();
      channels.push_back(Json::parse(R"({"nm":"Oil Press","ut":"bar","min":0,"max":10,"prec":1,"sr":10,"type":1})"));
      logger.set_channels(channels);
      logger.set_sample_values({1000, 1717171717000, 47.2195, 14.7641, 2, 88.5, 4200, 1, 0, 0, 3.5});
      // The analog configuration's channel of that name goes out in the same form.
      logger.send_text_as("Oil Press", form.sent);
      AppFixtureOptions options;
      options.logger.emplace(std::move(logger));
      options.over_wifi = wifi;
      AppFixture app(std::move(options));
      ASSERT_TRUE(app.start());
      const auto session = recorded_session(app);
      ASSERT_TRUE(session);
      const std::int64_t stored = expect_recording_goes_on(app, *session, 100, "two seconds of samples stored");
      EXPECT_EQ(app.log().count_containing("SampleMetaException"), 0u);
      EXPECT_EQ(app.log().count_containing("Error reading configuration"), 0u);
      std::vector<std::string> names;
      for (const auto& channel : app.app().datastore().get_channel_list(*session)) names.push_back(channel.name);
      for (const auto& channel : channels) {
        const std::string name = channel["nm"] == "Oil Press" ? replaced : channel["nm"].get<std::string>();
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
      }
      const auto values = app.app().analysis_datastore().query({*session}, {"RPM", replaced}).fetch_columns();
      ASSERT_EQ(values.at("RPM").size(), values.at(replaced).size());
      EXPECT_GE(values.at(replaced).size(), stored + 100);
      for (const auto& v : values.at(replaced)) EXPECT_EQ(v, std::optional<double>(3.5));
      for (const auto& v : values.at("RPM")) EXPECT_EQ(v, std::optional<double>(4200));
      // The configuration read holds the name as the channel list does.
      EXPECT_NE(json::to_wire(app.app().vq_config().toJson()).find("\\ufffdl Press"), std::string::npos);
    }
  }
}

// A logger whose channel list names two channels alike, each sampled at its own rate: TPS (25 Hz, %) named like
// OilTemp (10 Hz, degrees C), and two Latin-1 names that read alike once their bytes are read as U+FFFD
// ("\xD6l" and "\xDCl"). The later of each takes "<name> 2": the store holds a column for each sensor with only
// its values, one warning names them, and the dashboard's gauge bound to "OilTemp" shows the oil temperature.
TEST(AppLinkTest, TwoChannelsOfOneNameAreRecordedApartAndTheGaugeShowsTheFirst) {
  const std::string repaired = "\xEF\xBF\xBDl";
  FakeLogger logger = recording_logger();
  Json channels = FakeLogger::lap_channels();
  for (const char* record : {R"({"nm":"OilTemp","ut":"C","min":0,"max":150,"prec":0,"sr":10,"type":1})",
                             R"({"nm":"OeLatin","ut":"bar","min":0,"max":10,"prec":1,"sr":10,"type":1})",
                             R"({"nm":"OilTemp","ut":"%","min":0,"max":100,"prec":0,"sr":25,"type":1})",
                             R"({"nm":"UeLatin","ut":"bar","min":0,"max":10,"prec":1,"sr":10,"type":1})"}) {
    channels.push_back(Json::parse(record));
  }
  logger.set_channels(channels);
  logger.set_sample_values({1000, 1717171717000, 47.2195, 14.7641, 2, 88.5, 4200, 1, 0, 0, 82, 1.5, 90, 2.5});
  logger.sample_at_channel_rates(50);
  logger.send_text_as("OeLatin", "\xD6l");
  logger.send_text_as("UeLatin", "\xDCl");
  AppFixtureOptions options;
  options.logger.emplace(std::move(logger));
  options.tips_seen = true;
  AppFixture app(std::move(options));
  ASSERT_TRUE(app.start());
  const auto session = recorded_session(app);
  ASSERT_TRUE(session);

  // The gauge bound to "OilTemp" on a dashboard page of its own, as seen in the window, while samples of both
  // sensors arrive.
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_DASH));
  DashboardView* dash = app.app().dashboard();
  ASSERT_TRUE(dash);
  app.wait_no_popups();
  Json page = {{"dash_name", "Oil"}, {"dash_type", "flowgauge"}, {"dash_aspect_ratio", "unconstrained"}};
  page["gauges"] = Json::array({Json::array({Json{
      {"config", {{"Channel", {{"channel", "OilTemp"}}}, {"Gauge Type", {{"gauge", "Digital"}}}}}}})});
  AnalysisPage* added = dash->customization()->add_dashboard(page);
  ASSERT_TRUE(app.frames_until([&] { return dash->current_screen() == added; }, "the page shown"));
  auto* shown = dynamic_cast<BaseConfigurableAnalysisPage*>(added);
  ASSERT_TRUE(shown);
  ASSERT_EQ(shown->cells().size(), 1u);
  const auto value_shown = [&]() -> std::string {
    QQuickItem* digits = nullptr;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
      if (item->objectName() == "digital_value" && item->isVisible()) digits = item;
      for (QQuickItem* child : item->childItems()) walk(child);
    };
    walk(shown->cells()[0]);
    return digits ? digits->property("text").toString().toStdString() : std::string();
  };
  ASSERT_TRUE(app.frames_until([&] { return value_shown() == "82"; }, "the oil temperature shown"));
  std::set<std::string> seen;
  const std::int64_t stored = app.app().datastore()._get_session_record_count(*session);
  ASSERT_TRUE(app.frames_until(
      [&] {
        seen.insert(value_shown());
        return app.app().datastore()._get_session_record_count(*session) >= stored + 25;
      },
      "half a second of samples shown"));
  EXPECT_EQ(seen, std::set<std::string>{"82"});

  const std::vector<std::pair<std::string, double>> sensors = {
      {"OilTemp", 82}, {"OilTemp 2", 90}, {repaired, 1.5}, {repaired + " 2", 2.5}};
  std::vector<std::string> names;
  for (const auto& [name, value] : sensors) names.push_back(name);
  const auto columns = app.app().analysis_datastore().query({*session}, names).fetch_columns();
  for (const auto& [name, value] : sensors) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(columns.contains(name));
    EXPECT_GE(columns.at(name).size(), static_cast<std::size_t>(stored + 25));
    const auto other = std::find_if(columns.at(name).begin(), columns.at(name).end(),
                                    [&](const DataValue& v) { return v != std::optional<double>(value); });
    EXPECT_EQ(other, columns.at(name).end()) << "a value of another sensor in its column";
  }
  std::map<std::string, std::string> units;
  for (const auto& channel : app.app().datastore().get_channel_list(*session)) units[channel.name] = channel.units;
  EXPECT_EQ(units["OilTemp"], "C");
  EXPECT_EQ(units["OilTemp 2"], "%");
  EXPECT_EQ(app.log().count_containing("like an earlier one"), 1u);
}

// A configuration read that fails on one reply the program cannot read, while the logger streams and a
// session records: the read is reported failed, and the link and the recording go on in the same session.
TEST(AppLinkTest, AConfigurationReadFailingOnOneReplyLeavesTheRecordingRunning) {
  FakeLogger logger = recording_logger();
  logger.reply_with("getGpsCfg", [](const Json&) {
    return std::vector<FakeOutput>{FakeLogger::raw("{\"gpsCfg\":{\"rate\":\r\n")};
  });
  AppFixtureOptions options;
  options.logger.emplace(std::move(logger));
  options.logger_connects = false;  // the read never completes: start() does not wait for it
  AppFixture app(std::move(options));
  ASSERT_TRUE(app.start());
  const auto session = recorded_session(app);
  ASSERT_TRUE(session);
  ASSERT_TRUE(app.frames_until([&] { return app.log().contains_text("VelquistApp:Error reading configuration"); },
                               "the read failed"));
  expect_recording_goes_on(app, *session, 50, "samples after the failed read stored in the same session");
  EXPECT_TRUE(app.app().vq_api().connected());
  // The reply was logged once, with why it could not be read.
  EXPECT_GE(app.log().count_containing("not JSON"), 1u);
}

// Lines the link had to drop while a session recorded (its client held up far behind a flood) are counted
// for that session: logged and told with the stop's toast.
TEST(AppLinkTest, LinesTheLinkDroppedWhileASessionRecordedAreToldAtItsStop) {
  AppFixtureOptions options;
  options.logger.emplace(recording_logger());
  AppFixture app(std::move(options));
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(recorded_session(app));
  LgxApi& api = app.app().vq_api();
  const std::size_t dropped_before = api.lines_dropped();

  // The receive thread held up by a listener until the transport has had to drop lines of a flood of
  // samples well over its memory bound.
  std::mutex mutex;
  std::condition_variable released;
  bool hold = true;
  const ListenerHandle holding = api.addListener("s", [&](const Json&, MessageSource*) {
    std::unique_lock lock(mutex);
    released.wait_for(lock, std::chrono::seconds(30), [&] { return !hold; });
  });
  const std::string sample = app.logger()->logger().next_sample().bytes;
  std::string flood;
  for (std::size_t bytes = 0; bytes < RX_QUEUE_BYTES + (std::size_t{1} << 20); bytes += sample.size()) flood += sample;
  app.logger()->send_raw(std::move(flood));
  const bool dropped = wait_until([&] { return api.lines_dropped() > dropped_before; }, 30s, "lines dropped");
  {
    std::lock_guard lock(mutex);
    hold = false;
  }
  released.notify_all();
  ASSERT_TRUE(dropped);
  api.removeListener("s", holding);

  // Stopped at once, as a logging stop would (whose status reply would wait behind the flood's samples).
  app.app().session_recorder().stop();
  const std::size_t lost = app.app().session_recorder().lines_lost();
  EXPECT_GE(lost, 1u);
  EXPECT_LE(lost, api.lines_dropped() - dropped_before);
  const std::string told = "Session recording stopped; the link lost " + std::to_string(lost) + " lines from the logger";
  ASSERT_TRUE(app.frames_until([&] { return app.log().count("Toast: " + told) == 1; }, "the loss told"));
  EXPECT_EQ(app.log().count("SessionRecorder: the link dropped " + std::to_string(lost) +
                            " lines from the logger while the session recorded"),
            1);
}

}  // namespace app_link_test

namespace app_link_test {

// The logger unplugged while the dashboard shows its values: they stay, dimmed and said to be the last
// received (the lap time keeps its last value), until the logger is back and a sample arrives.
TEST(AppLinkTest, TheDashboardMarksItsValuesStaleFromTheLinksLossUntilDataComesAgain) {
  AppFixtureOptions o = AppFixtureOptions::on_lap_timing(FakeLogger::on_track());
  o.pulled_cable = true;
  AppFixture app(std::move(o));
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_DASH));
  DashboardView* dash = app.app().dashboard();
  ASSERT_TRUE(dash);
  const auto lap_times = [&] {
    std::vector<QString> out;
    for (LapTimeGaugeElement* e : shown_of<LapTimeGaugeElement>(app.window())) out.push_back(e->formatted_value());
    return out;
  };
  const auto timed = [&] {
    const auto times = lap_times();
    return !times.empty() && std::all_of(times.begin(), times.end(), [](const QString& t) { return t.contains(':') && !t.startsWith('-'); });
  };
  ASSERT_TRUE(app.frames_until(timed, "lap times shown"));
  EXPECT_FALSE(dash->values_stale());
  EXPECT_FALSE(app.shown("stale_notice"));
  EXPECT_FALSE(app.shown("stale_shade"));

  app.cable()->pull_at("getStatus");
  ASSERT_TRUE(app.frames_until([&] { return app.cable()->pulled() && !app.app().vq_api().connected(); }, "the logger lost"));
  // The last samples read before the loss may still be on their way to the gauges: once the receive
  // thread has found the port gone, they have been handed over; the frame after they are taken marks them.
  ASSERT_TRUE(app.frames_until(
      [&] { return dash->values_stale() && app.cable()->refused_reads() > 0 && dash->live()->queued() == 0; },
      "the values marked stale and the last samples taken"));
  app.frames(AppFixture::FRAME);
  const auto last = lap_times();
  app.frames(2.0);
  EXPECT_EQ(lap_times(), last) << "the lap time keeps its last value";
  EXPECT_TRUE(timed()) << "not blank";
  EXPECT_TRUE(app.shown("stale_notice"));
  EXPECT_TRUE(app.shown("stale_shade")) << "the gauges dimmed";
  save_screenshot(app.window()->grabWindow(), "dashboard_stale");

  app.cable()->plug_in();
  ASSERT_TRUE(app.frames_until([&] { return !dash->values_stale(); }, "live again with the next sample"));
  EXPECT_FALSE(app.shown("stale_notice"));
  EXPECT_FALSE(app.shown("stale_shade"));
}

}  // namespace app_link_test

namespace app_link_test {

// Racing on lap 1, the logger is unplugged and plugged in again with the car standing (in the paddock,
// after the session): the "Pit Stop" stopwatch stays closed, as no stop was seen; racing again and stopping
// opens it, shown with its title.
TEST(AppLinkTest, AReplugIntoAStandingLoggerOpensNoPitStopStopwatch) {
  auto speed = std::make_shared<std::atomic<double>>(88.5);
  AppFixtureOptions o;
  o.logger.reset();
  o.logger.emplace(FakeLogger::on_lap_one_at(speed));
  o.tips_seen = true;
  o.pulled_cable = true;
  AppFixture app(std::move(o));
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_DASH));
  DashboardView* dash = app.app().dashboard();
  ASSERT_TRUE(dash);
  PitstopTimerView* pit = dash->pitstop_timer();
  ASSERT_TRUE(pit);
  ASSERT_TRUE(app.frames_until([&] { return pit->current_speed() > 80 && pit->current_lap() == 1; }, "racing"));

  app.cable()->pull_at("getStatus");
  ASSERT_TRUE(app.frames_until([&] { return dash->values_stale(); }, "the logger lost"));
  speed->store(0);
  app.cable()->plug_in();
  // Samples of the standing car have arrived once the values are live again and read 0.
  ASSERT_TRUE(app.frames_until([&] { return !dash->values_stale() && pit->current_speed() == 0; }, "standing, live again"));
  app.frames(1.0);
  EXPECT_FALSE(pit->popup_open());
  EXPECT_FALSE(app.shown("pitstop_close")) << "a stopwatch over the dashboard after the replug";

  speed->store(88.5);
  ASSERT_TRUE(app.frames_until([&] { return pit->current_speed() > 80; }, "racing again"));
  speed->store(0);
  ASSERT_TRUE(app.frames_until([&] { return app.shown("pitstop_close") != nullptr; }, "the stopwatch of the stop"));
  QQuickItem* title = app.shown("pitstop_title");
  ASSERT_TRUE(title);
  EXPECT_EQ(title->property("text").toString(), "Pit Stop");
  ASSERT_TRUE(app.click("pitstop_close"));
  EXPECT_TRUE(app.frames_until([&] { return !pit->popup_open(); }, "the stopwatch closed"));
}

// The notice on the window: its text while the toast is shown in full, else "".
QString toast_on_screen(AppFixture& app) {
  QQuickItem* label = app.shown("toast_text");
  return label && Toast::instance()->showing() ? label->property("text").toString() : QString();
}

// A logger unplugged while it records and plugged in again within seconds: the notice that its port cannot
// be opened goes once the logger is connected, and does not show afterwards behind the recording's notice
// while the toolbar says the logger is connected.
TEST(AppLinkTest, ANoticeThatThePortCannotBeOpenedGoesOnceTheLoggerIsBack) {
  AppFixtureOptions options;
  options.logger.emplace(recording_logger());
  options.pulled_cable = true;
  AppFixture app(std::move(options));
  ASSERT_TRUE(app.start());
  const auto first = recorded_session(app);
  ASSERT_TRUE(first);
  ToastsShown raised;

  // Other notices are still to be read when the cable is pulled: the port's reason waits behind them and
  // the recording's end, as long as the replug takes.
  app.app().toast("Error reading configuration. Check your connection");
  app.app().toast("Log out");
  app.cable()->pull_at("getStatus");
  const QString cannot_open =
      QString::fromStdString("Cannot open " + app.logger()->path() + ": No such file or directory");
  // The link notices the loss and the recording's end is told once its session is in the store's file, each
  // in its own time: the notices' clock stands still meanwhile, as the user has not read them yet.
  ASSERT_TRUE(test::wait_until(
      [&] { return raised.contains(cannot_open) && raised.contains("Session recording stopped"); }, 20s,
      "the recording's end and the port's reason told"))
      << raised.join("\n").toStdString();
  const auto waiting = Toast::instance()->waiting();
  ASSERT_NE(std::find(waiting.begin(), waiting.end(), cannot_open), waiting.end())
      << "the reason waits; raised: " << raised.join(" / ").toStdString();
  app.cable()->plug_in();
  // Back within moments, before the notices ahead of the reason are read: a second of the clock lets the
  // next search start, which finds the logger in real time while the notices stand still.
  bool back = false;
  for (int search = 0; search < 5 && !back; ++search) {
    app.frames(VelquistApp::DETECT_RETRY_DELAY + AppFixture::FRAME);
    const auto until = std::chrono::steady_clock::now() + 5s;
    // The link's threads post to this thread: wake on what they post, not on a period of time. A search
    // that does not find it is not a failure: the next one may.
    while (!(back = app.app().vq_api().connected()) && std::chrono::steady_clock::now() < until) {
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
  }
  ASSERT_TRUE(back) << "the logger back";
  app.frames(AppFixture::FRAME);
  // From here on the logger is connected: the reason is not shown again, whatever else is.
  std::vector<QString> seen;
  ASSERT_TRUE(app.frames_until(
      [&] {
        const QString now = toast_on_screen(app);
        if (!now.isEmpty() && (seen.empty() || seen.back() != now)) seen.push_back(now);
        return raised.contains("Session recording started") && now.isEmpty() && Toast::instance()->waiting().empty();
      },
      "the notices over, the next recording started"));
  EXPECT_EQ(std::count(seen.begin(), seen.end(), cannot_open), 0) << "shown while the logger was connected";
}

}  // namespace app_link_test
