#pragma once
// The whole application in the test process, built as the program builds it: the real `VelquistApp`
// object graph with its own screens and wiring, its window drawn offscreen, the fake logger on a
// pseudo-terminal as its serial port, a temporary user data folder and a manual frame clock. Tests drive
// it as a user does (the side menu's values, the Escape key, clicks on what is shown) and look at what
// is shown, so a fault in how the application wires a screen is seen where a screen-level test cannot.
//
//   AppFixture app;                       // a configured logger; the setup wizard already done
//   ASSERT_TRUE(app.start());             // reaches the start screen with the logger connected
//   ASSERT_TRUE(app.nav("analysis"));     // as the side menu's ANALYSIS does
//   ASSERT_TRUE(app.click("tab_import"));
//   app.press_escape();
//   EXPECT_EQ(app.popups(), std::vector<std::string>{});
//
// What a previous run left in the user data folder (venues/, presets/, files to open) goes under
// user_dir() before start(); the resources are read from the source tree, as in every test.
//
// Time runs only when the fixture lets it: every wait advances the clock by FRAME per pass and lets the
// event loop run, so the frame-clock timers (the side menu's switch, auto-dismissals, help delays) fall
// due in order; what was let go (deleteLater) is deleted in each pass, as the program's event loop does at
// its next turn. The link, the pumps and the store run on their own threads in real time.
// GUI thread only; one fixture at a time in a process.
#include "api/lgxapi.h"
#include "support/fake_logger.h"
#include "support/fake_logger_wifi.h"
#include "support/frame_clock.h"
#include "support/log_capture.h"
#include "util/frame_clock.h"
#include "util/json.h"

#include <QSize>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QObject;
class QQuickItem;
class QQuickWindow;

namespace velquist {
class VelquistApp;
}

namespace velquist::test {

class FakeLoggerWithBootloaderPty;
class PulledTransport;

struct AppFixtureOptions {
  // The logger on the pseudo-terminal (set it with emplace); no value: no logger (the port named does
  // not exist).
  std::optional<FakeLogger> logger = FakeLogger::with_configuration(FakeLogger::fixture("config/lgxcfg_minimal.logger.json"));
  // A first start: the setup wizard comes first. Otherwise the preferences say it was done.
  bool first_start = false;
  // Sections of general preferences as a previous run left them ({"preferences": {"startup_screen": ...}}).
  Json preferences = Json::object();
  // Sections of entries that are whole documents, as a previous run left them ({"dashboard": {page key:
  // page}}): the dashboard's and analysis screen's pages, the alert rules.
  Json dict_preferences = Json::object();
  // The preferences also say that the user has seen every help tip: none lies over the controls a test
  // clicks. A tip the test's own preferences name ({"help": {"dbc_import": "True"}}) keeps their value.
  bool tips_seen = false;
  QSize window_size{1024, 576};
  // The link's waits; none: the program's own.
  std::optional<LgxApiTimings> link_timings = std::nullopt;
  // Wraps the transport the application makes (a fault of the cable, a logger that goes and comes back).
  std::function<std::shared_ptr<Comms>(std::shared_ptr<Comms> made)> wrap_transport = {};
  // The transport runs through a cable the test pulls and plugs in again (AppFixture::cable()).
  bool pulled_cable = false;
  // With pulled_cable: the cable is pulled at the first write of this command (a logger not found until
  // the test plugs it in: "getVer").
  std::string cable_pulled_at;
  // The logger is found at start; false: start() does not wait for it (a port the application cannot have).
  bool logger_connects = true;
  // The session store opens; false: its opening is to fail, and start() waits for that instead.
  bool store_opens = true;
  // start() waits for the session store's opening to end (see store_opens); false: it does not, and the
  // store may still be opening when it returns.
  bool wait_for_store = true;
  // Called with the user data folder once the preferences are in place, before the application is built
  // (a data folder made read-only before the catalogues are made).
  std::function<void(const std::string& user_dir)> before_built = {};
  // Called with the application object once it is built, before it starts (and so before its store
  // begins to open).
  std::function<void(VelquistApp&)> built = {};
  // The cloud service's base address the application registers; empty: none is configured, as in a build
  // that sets none.
  std::string cloud_address;
  // The logger has a bootloader that comes up on its own port when the logger is reset into it, as an
  // STM32 logger's does for a firmware update (bootloader_logger() instead of logger()).
  bool bootloader = false;
  // The logger is served over Wi-Fi (loopback TCP on a port of its own) instead of the pseudo-terminal, and
  // the application's link runs on the Wi-Fi transport to it (wifi_logger() instead of logger()).
  bool over_wifi = false;

  // Options whose logger serves the minimal configuration and reports that it is not logging, until the
  // test sets another status.
  static AppFixtureOptions with_idle_logger(FakeLogger logger);
  // Options whose logger serves the rich configuration: every capability, a track configuration that
  // detects tracks by itself, a GPS fix.
  static AppFixtureOptions with_rich_logger();
  // Options that open the dashboard on the Lap Timing page, with every help tip seen, on this logger.
  static AppFixtureOptions on_lap_timing(FakeLogger logger);
};

class AppFixture {
 public:
  static constexpr double FRAME = 0.05;  // s the clock moves per waiting pass
  static constexpr std::chrono::seconds WAIT{30};

  explicit AppFixture(AppFixtureOptions options = {});
  // Closes the application and lets its threads, timers and deferred deletions end.
  ~AppFixture();
  AppFixture(const AppFixture&) = delete;
  AppFixture& operator=(const AppFixture&) = delete;

  // Builds and starts the application and waits until the start screen is shown, the session store is
  // open (or has failed to, see store_opens) and (with a logger that connects) the logger is connected and
  // its configuration read. False (with the test failures saying why) otherwise.
  bool start();

  VelquistApp& app() { return *app_; }
  // Destroys the application object, as the program's entry point does after on_stop.
  void end_app();
  // How often the application asked the toolkit to quit.
  int quits() const { return quits_; }
  QQuickWindow* window() const;
  ManualFrameClock& clock() { return clock_; }
  LogCapture& log() { return log_; }
  // The fake logger, or null without one (or with a bootloader).
  FakeLoggerPty* logger() { return pty_.get(); }
  // The fake logger with its bootloader (options `bootloader`), or null.
  FakeLoggerWithBootloaderPty* bootloader_logger() { return boot_pty_.get(); }
  // The fake logger on Wi-Fi (options `over_wifi`), or null.
  FakeLoggerWifi* wifi_logger() { return wifi_.get(); }
  // The cable of the transport the application made last (options `pulled_cable`), or null before it made one.
  std::shared_ptr<PulledTransport> cable() const;
  std::string user_dir() const;
  // The logger goes off and on again (options `pulled_cable`): the link is lost at the next status
  // request, the logger starts afresh (FakeLogger::restart; `while_off` may change it meanwhile) and is
  // found again, sending samples.
  bool restart_logger(const std::function<void(FakeLogger&)>& while_off = {});
  // Another logger comes on behind the same port path, as a USB port keeps its name while the device behind
  // it changes (options `pulled_cable`): the logger goes off as above, `other` takes its place
  // (FakeLogger::become) and the link finds it. True once the application is connected to it.
  bool replace_logger(const FakeLogger& other);
  // The analysis screen's choice of laps of a stored session, as a previous run left it.
  void select_laps(std::int64_t session, const Json& laps);
  // Imports the log file as a session of that name and chooses those of its laps; the session's id.
  std::int64_t import_session(const std::string& log_path, const std::string& name, const Json& laps);

  // ---- time ----
  // Advances the clock a frame at a time, letting the event loop run, until done() holds; false (a named
  // test failure) when it never does within WAIT.
  bool frames_until(const std::function<bool()>& done, const std::string& what);
  // Moves the clock until the logger has answered n more status requests than now (a status set on it has
  // then reached the application).
  bool status_requests(int n);
  // Lets `seconds` of frame-clock time pass, a frame at a time.
  void frames(double seconds);
  // The longest single pass of the waits above (a frame of the clock and the events then due), in
  // seconds, since the fixture was made or since the last reset: how long input could have waited.
  double longest_pass() const { return longest_pass_; }
  void reset_longest_pass() { longest_pass_ = 0; }

  // ---- screens ----
  // Lets frames pass until the application has built every screen not shown yet, in the idle frames after
  // start-up; the window is at rest from then on.
  bool screens_prepared();
  std::string current_screen() const;
  bool wait_screen(const std::string& view);
  // Chooses the side menu's item of that value ("dash", "analysis", "config", "status") and waits until
  // its screen is shown.
  bool nav(const std::string& value);
  // Presses and releases Escape on the window, as the keyboard does.
  void press_escape();

  // ---- what is shown ----
  // The newest shown item of that object name anywhere in the window, dialogs included; or null.
  QQuickItem* shown(const QString& name) const;
  QQuickItem* wait_shown(const QString& name);
  // True once nothing of that name is shown.
  bool gone(const QString& name);
  // Clicks the newest shown item of that object name once the dialog it is in has finished opening, the
  // tip or notice it is on has been shown long enough to take presses, and no notice lies over it (a
  // notice takes a press on it: the user waits for it to go).
  bool click(const QString& name);
  // Clicks the newest shown item whose text is exactly `text` (buttons, labels, menu rows).
  bool click_text(const QString& text);
  bool click_item(QQuickItem* item);

  // ---- dialogs, menus and bubbles ----
  // What is shown above the screens, in drawing order: each open or closing dialog or menu (a popup of
  // the window) by its title, else its object name, else its content's object name, and each bubble by
  // its object name.
  std::vector<std::string> popups() const;
  // The open dialog with that title, once it has finished opening; null when none opens.
  QObject* wait_dialog(const QString& title);
  // True once no dialog, menu or bubble is shown, none is closing and no closing animation runs.
  bool wait_no_popups();

 private:
  AppFixtureOptions options_;
  QTemporaryDir dir_;
  LogCapture log_{spdlog::level::info};
  ScopedFrameClock clock_;
  std::unique_ptr<FakeLoggerPty> pty_;
  std::unique_ptr<FakeLoggerWithBootloaderPty> boot_pty_;
  std::unique_ptr<FakeLoggerWifi> wifi_;
  // The port the logger is on; empty without one.
  std::string port() const;
  std::unique_ptr<VelquistApp> app_;
  int quits_ = 0;
  double longest_pass_ = 0;
  // One frame of the clock and the events then due, timed.
  void pass();
  // The link is lost at the next status request; true once the application has noticed.
  bool logger_off();
  mutable std::mutex cable_mutex_;
  std::shared_ptr<PulledTransport> cable_;
};

}  // namespace velquist::test
