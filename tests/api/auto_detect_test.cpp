// Device search and link recovery against several fake loggers on pseudo-terminals at once, reached
// through the real USB serial transport with an injected port list.
#include "api/lgxapi.h"
#include "comms/serial/serial_comms.h"

#include "api/link_fixture.h"
#include "support/fake_link_settings.h"
#include "support/fake_logger.h"
#include "support/log_capture.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <iostream>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace velquist::test {
namespace {

using namespace std::chrono_literals;

Json ver(const std::string& fname, int major, int minor, int bugfix) {
  Json v = FakeLogger::default_version();
  v["fname"] = fname;
  v["major"] = major;
  v["minor"] = minor;
  v["bugfix"] = bugfix;
  Json msg = Json::object();
  msg["ver"] = v;
  return msg;
}

enum class Role { Good, Silent, InvalidVersion, IncompatibleFirmware };

void script(FakeLogger& logger, Role role) {
  switch (role) {
    case Role::Good:
      break;
    case Role::Silent:
      logger.set_silent(true);
      break;
    case Role::InvalidVersion:
      logger.reply("getVer", ver("Velquist/Pro R3", 0, 0, 0));
      break;
    case Role::IncompatibleFirmware:
      logger.reply("getVer", ver("Velquist/Pro R3", 2, 7, 1));
      break;
  }
}

// Loggers on pseudo-terminals, the USB serial transport listing exactly their ports (the serial port
// lister does not list pseudo-terminals), and a client whose search callbacks record what they saw.
class SearchFixture : public ::testing::Test {
 protected:
  // Makes one logger per role; roles are given to the ports in the order the transport lists them,
  // so a test knows the order in which the search meets them.
  void start(const std::vector<Role>& roles) {
    std::vector<std::unique_ptr<FakeLoggerPty>> made;
    for (std::size_t i = 0; i < roles.size(); ++i) made.push_back(std::make_unique<FakeLoggerPty>(FakeLogger::with_default_script()));
    std::sort(made.begin(), made.end(), [](const auto& a, const auto& b) { return a->path() < b->path(); });
    for (std::size_t i = 0; i < roles.size(); ++i) {
      script(made[i]->logger(), roles[i]);
      by_role[roles[i]].push_back(made[i].get());
    }
    loggers = std::move(made);

    auto timings = fast_serial_timings();
    timings.INITIAL_CONNECTION_TIMEOUT = 0.3;
    auto lister = [this] {
      std::lock_guard lock(mutex);
      return ports;
    };
    for (auto& l : loggers) ports.push_back(l->path());
    comms = std::make_shared<SerialComms>(std::nullopt, std::make_shared<SerialConnection>(lister, 0.02, 0.5), timings);

    LgxApiOptions options;
    options.timings = api_timings;
    options.dispatcher = &dispatcher;
    options.clock = &replies;
    api = std::make_unique<LgxApi>(
        &settings, [this] { on_disconnect(); },
        [this] {
          std::lock_guard lock(mutex);
          connected_in_listener.push_back(api->connected());
        },
        options);
    api->set_detect_activity_callback([this](const std::string& device) {
      std::lock_guard lock(mutex);
      tried.push_back(device);
      if (on_activity) on_activity(device);
    });
    api->set_detect_win_callback([this](const VersionConfig& v) {
      std::lock_guard lock(mutex);
      found.push_back(v);
      connected_in_win.push_back(api->connected());
    });
    api->set_detect_fail_callback([this] { ++fails; });
    api->init_api(comms);
  }

  void TearDown() override {
    // What the search did, with the clock's time, for a failure seen only on a loaded machine.
    if (HasFailure()) {
      for (const auto& line : log.lines()) std::cerr << "  log: " << line.text << "\n";
      std::cerr << "  replies clock at " << replies.now() << ", next event in "
                << replies.time_to_next().value_or(-1) << ", tried " << tried_devices().size() << " devices\n";
    }
    api.reset();
    QCoreApplication::sendPostedEvents();
  }

  FakeLoggerPty& logger(Role role, std::size_t i = 0) { return *by_role.at(role).at(i); }

  std::vector<std::string> tried_devices() {
    std::lock_guard lock(mutex);
    return tried;
  }
  std::size_t found_count() {
    std::lock_guard lock(mutex);
    return found.size();
  }
  // Waits until n searches have found a logger and finished with it (callbacks, connect listeners,
  // the stored device).
  bool wait_found(std::size_t n, const std::string& what) {
    return wait_for(
        [&] {
          std::size_t finished = 0;
          for (const auto& line : log.starting_with("LGXAPI: auto detect finished. port=")) {
            if (line != "LGXAPI: auto detect finished. port=") ++finished;
          }
          return finished >= n;
        },
        what);
  }

  // The link waits for replies on `replies`, so a logger that answers is never given up on, however
  // slow the machine. Meanwhile a wait runs out as soon as it has begun while the logger tried last is
  // silent and has read the request of this try; before that logger was tried, the wait of the one
  // before it has ended.
  bool wait_for(const std::function<bool()>& done, const std::string& what) {
    return wait_until(
        [&] {
          if (silent_logger_asked()) {
            if (auto left = replies.time_to_next()) replies.advance(*left);
          }
          return done();
        },
        10s, what);
  }

  bool silent_logger_asked() {
    std::string device;
    int tries = 0;
    {
      std::lock_guard lock(mutex);
      if (tried.empty()) return false;
      device = tried.back();
      tries = static_cast<int>(std::count(tried.begin(), tried.end(), device));
    }
    for (const auto& l : loggers) {
      if (l->path() == device) return l->logger().is_silent() && l->logger().count("getVer") >= tries;
    }
    return false;
  }
  std::vector<bool> win_states() {
    std::lock_guard lock(mutex);
    return connected_in_win;
  }
  std::vector<bool> listener_states() {
    std::lock_guard lock(mutex);
    return connected_in_listener;
  }
  VersionConfig found_version(std::size_t i) {
    std::lock_guard lock(mutex);
    return found.at(i);
  }

  void set_on_activity(std::function<void(const std::string&)> fn) {
    std::lock_guard lock(mutex);
    on_activity = std::move(fn);
  }

  virtual void on_disconnect() { ++disconnects; }

  LogCapture log{spdlog::level::debug};
  LgxApiTimings api_timings = fast_api_timings();  // what start() gives the client
  ManualFrameClock replies;  // outlives the client
  std::vector<std::unique_ptr<FakeLoggerPty>> loggers;
  std::map<Role, std::vector<FakeLoggerPty*>> by_role;
  std::mutex mutex;
  std::vector<std::string> ports;
  std::shared_ptr<SerialComms> comms;
  FakeLinkSettings settings;
  ApiDispatcher dispatcher;
  std::unique_ptr<LgxApi> api;

  std::vector<std::string> tried;
  std::function<void(const std::string&)> on_activity;
  std::vector<VersionConfig> found;
  std::vector<bool> connected_in_win;
  std::vector<bool> connected_in_listener;
  std::atomic<int> fails{0};
  std::atomic<int> disconnects{0};
};

TEST(DeviceSearchOrder, LastKnownDeviceFirstAndBetweenEveryOtherDeviceWhenTheTransportMayOpenIt) {
  struct Case {
    std::vector<std::string> listed;
    std::string last_known;
    bool unlisted_last_known;
    std::vector<std::string> order;
  };
  const std::vector<Case> cases = {
      {{"A", "B"}, "B", true, {"B", "A", "B"}},
      {{"A", "B"}, "C", true, {"C", "A", "C", "B", "C"}},
      {{"A", "B"}, "", true, {"A", "B"}},
      {{}, "C", true, {"C"}},
      {{}, "", true, {}},
      // A transport whose list is all there is (serial ports): a stored device it does not list is left out.
      {{"A", "B"}, "B", false, {"B", "A", "B"}},
      {{"A", "B"}, "C", false, {"A", "B"}},
      {{}, "C", false, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(device_search_order(c.listed, c.last_known, c.unlisted_last_known), c.order)
        << "last known '" << c.last_known << "', unlisted allowed " << c.unlisted_last_known;
  }
}

TEST(IncompatibleFirmwareMessage, NamesTheLoggerItsVersionAndTheMinimum) {
  VersionConfig v;
  v.friendlyName = "Velquist/Pro R3";
  v.major = 2;
  v.minor = 7;
  v.bugfix = 1;
  EXPECT_EQ(incompatible_firmware_message(v), "Detected Velquist/Pro R3 v2.7.1\n\nPlease upgrade firmware to 2.8.0 or higher");
}

TEST_F(SearchFixture, TriesTheLastKnownDeviceBetweenCandidatesAndStopsAtTheFirstValidLogger) {
  start({Role::InvalidVersion, Role::Silent, Role::Good, Role::IncompatibleFirmware});
  const std::string invalid = logger(Role::InvalidVersion).path();
  const std::string silent = logger(Role::Silent).path();
  const std::string good = logger(Role::Good).path();
  settings.set_last_known_device(silent);

  api->run_auto_detect();
  ASSERT_TRUE(wait_found(1, "logger found"));

  EXPECT_EQ(tried_devices(), (std::vector<std::string>{silent, invalid, silent, good}));
  EXPECT_EQ(found_version(0).name, "LGX_R3");
  EXPECT_EQ(found_version(0).version_string(), "2.10.2");
  EXPECT_EQ(settings.stored_devices(), (std::vector<std::string>{silent, good}));  // the test's, then the search's
  EXPECT_EQ(logger(Role::IncompatibleFirmware).logger().count("getVer"), 0);      // never reached
  EXPECT_EQ(logger(Role::Silent).logger().count("getVer"), 2);
  EXPECT_EQ(log.count("LGXAPI: Giving up on " + silent), 2);
  EXPECT_EQ(logger(Role::InvalidVersion).logger().count("getVer"), 1);
  EXPECT_TRUE(log.contains("LGXAPI: trying last known device before each other device: " + silent));

  // Not yet connected inside the win callback; connected in the connect listeners.
  EXPECT_EQ(win_states(), std::vector<bool>{false});
  EXPECT_EQ(listener_states(), std::vector<bool>{true});
  EXPECT_TRUE(api->connected());
  EXPECT_EQ(fails, 0);
  EXPECT_EQ(api->level_2_retries(), lgxapi::DEFAULT_LEVEL2_RETRIES);

  // The found logger stays open and answers; the device is forgotten for later searches.
  EXPECT_TRUE(comms->isOpen());
  EXPECT_EQ(comms->device(), std::nullopt);
  JobResult r;
  api->get_capabilities(r.on_win(), r.on_fail());
  ASSERT_TRUE(wait_for([&] { return r.done(); }, "capabilities job"));
  ASSERT_TRUE(r.win) << *r.fail;
  EXPECT_EQ(logger(Role::Good).logger().count("getCapabilities"), 1);
}

// The receive thread reads as soon as the search opens a port: its pause while no port was open (a
// second by default) no longer holds up the logger's version reply on every search.
TEST_F(SearchFixture, TheVersionReplyIsReadAsSoonAsThePortIsOpen) {
  api_timings.PORT_NOT_OPEN_DELAY = 600;  // far past every bound of this test
  start({Role::Good});
  ASSERT_TRUE(wait_until([&] { return log.contains("LGXAPI: Port not open..."); }, 10s, "the reader finding no port"));
  api->run_auto_detect();
  // The reply waits run on the manual clock and never run out here: only a reader that reads finds it.
  // Waits for the whole search (its connect listeners too), so that none still runs at tear-down.
  ASSERT_TRUE(wait_found(1, "the logger found"));
  EXPECT_EQ(found_count(), 1u);
  EXPECT_EQ(tried_devices(), std::vector<std::string>{logger(Role::Good).path()});
}

TEST_F(SearchFixture, IncompatibleFirmwareIsFoundAndReportedWithTheUpgradeText) {
  start({Role::Silent, Role::IncompatibleFirmware});
  // What the application does with a logger it cannot work with (the search itself accepts any valid
  // version, so that old firmware can still be updated).
  std::vector<std::string> popups;
  api->set_detect_win_callback([&](const VersionConfig& v) {
    if (!v.is_compatible_version()) popups.push_back(incompatible_firmware_message(v));
  });
  api->run_auto_detect();
  ASSERT_TRUE(wait_found(1, "incompatible logger found"));
  EXPECT_EQ(popups, std::vector<std::string>{"Detected Velquist/Pro R3 v2.7.1\n\nPlease upgrade firmware to 2.8.0 or higher"});
  EXPECT_EQ(settings.stored_devices(), std::vector<std::string>{logger(Role::IncompatibleFirmware).path()});
}

TEST_F(SearchFixture, NothingFoundClosesTheTransportReportsFailureAndKeepsRequestsMadeMeanwhile) {
  start({Role::InvalidVersion, Role::Silent});
  const std::string invalid = logger(Role::InvalidVersion).path();
  const std::string silent = logger(Role::Silent).path();
  std::atomic<bool> asked_again{false};
  set_on_activity([&](const std::string&) {
    if (!asked_again.exchange(true)) api->run_auto_detect();  // a request during the first search
  });

  api->run_auto_detect();
  ASSERT_TRUE(wait_for([&] { return fails == 2; }, "two failed searches"));
  EXPECT_EQ(log.count("LGXAPI: Starting auto-detect"), 2);
  // The silent logger is given up on its own silence, not judged by the invalid logger's reply.
  EXPECT_EQ(log.count("LGXAPI: Giving up on " + silent), 2);
  EXPECT_EQ(log.count("LGXAPI: Did not find device"), 2);
  EXPECT_EQ(tried_devices(), (std::vector<std::string>{invalid, silent, invalid, silent}));
  EXPECT_FALSE(api->connected());
  EXPECT_FALSE(comms->isOpen());
  EXPECT_EQ(comms->device(), std::nullopt);
  EXPECT_TRUE(settings.stored_devices().empty());
  EXPECT_EQ(found_count(), 0u);
}

TEST_F(SearchFixture, ARequestMadeDuringASuccessfulSearchIsDropped) {
  start({Role::Good});
  std::atomic<bool> asked_again{false};
  set_on_activity([&](const std::string&) {
    if (!asked_again.exchange(true)) api->run_auto_detect();
  });
  api->run_auto_detect();
  ASSERT_TRUE(wait_found(1, "logger found"));
  EXPECT_TRUE(asked_again.load());
  EXPECT_FALSE(api->auto_detect_pending()) << "no second search is left to start";
  EXPECT_EQ(log.count("LGXAPI: Starting auto-detect"), 1);
  EXPECT_TRUE(api->connected());
}

// A device named for the link (as --port names one) is the only candidate of every search, not only the
// first: a port the user did not name is never opened in its place, however often the search repeats.
TEST_F(SearchFixture, ANamedDeviceIsTheOnlyOneTriedOnEverySearch) {
  start({Role::Good, Role::InvalidVersion});
  const std::string invalid = logger(Role::InvalidVersion).path();
  settings.set_last_known_device(logger(Role::Good).path());
  comms->set_device(invalid);  // as given on the command line
  api->run_auto_detect();
  ASSERT_TRUE(wait_for([&] { return fails == 1; }, "search of the named device"));
  EXPECT_EQ(comms->device(), std::nullopt);
  EXPECT_EQ(api->named_device(), invalid);

  api->run_auto_detect();  // what the application does after a failed search
  ASSERT_TRUE(wait_for([&] { return fails == 2; }, "the search repeated"));
  EXPECT_EQ(tried_devices(), (std::vector<std::string>{invalid, invalid}));
  EXPECT_EQ(logger(Role::InvalidVersion).logger().count("getVer"), 2);
  EXPECT_EQ(logger(Role::Good).logger().received_bytes(), "") << "neither the list nor the last known device";
}

// A stored device that the system does not list (a console port, whatever a preference names) is never
// opened; once the system lists it, it is tried, which shows the fake would have seen an open.
TEST_F(SearchFixture, AStoredDeviceTheSystemDoesNotListIsNeverOpened) {
  start({Role::InvalidVersion});
  FakeLoggerPty unlisted(FakeLogger::with_default_script());
  settings.set_last_known_device(unlisted.path());
  api->run_auto_detect();
  ASSERT_TRUE(wait_for([&] { return fails == 1; }, "a search without the stored device"));
  EXPECT_EQ(tried_devices(), std::vector<std::string>{logger(Role::InvalidVersion).path()});
  EXPECT_EQ(unlisted.logger().received_bytes(), "");

  {
    std::lock_guard lock(mutex);
    ports.push_back(unlisted.path());
  }
  api->run_auto_detect();
  ASSERT_TRUE(wait_found(1, "the stored device found once listed"));
  EXPECT_EQ(unlisted.logger().count("getVer"), 1);
  EXPECT_EQ(tried_devices().at(1), unlisted.path()) << "listed now, it is tried first";
  api->shutdown_api();  // before the logger it holds goes
}

TEST_F(SearchFixture, ALostLinkStartsANewSearchThatTriesTheLastKnownDeviceFirst) {
  start({Role::Silent, Role::Good, Role::InvalidVersion});
  const std::string good = logger(Role::Good).path();
  api->run_auto_detect();
  ASSERT_TRUE(wait_found(1, "first find"));
  ASSERT_EQ(settings.last_known_device(), good);

  // The logger stops answering: the next job gives up, the link is dropped and searched for again.
  logger(Role::Good).logger().set_silent(true);
  set_on_activity([&](const std::string& device) {
    if (device == good) logger(Role::Good).logger().set_silent(false);  // it answers again
  });
  const std::size_t tried_before = tried_devices().size();
  JobResult r;
  api->getVersion(r.on_win(), r.on_fail());
  ASSERT_TRUE(wait_for([&] { return r.done(); }, "failed job"));
  EXPECT_EQ(r.fail, "Timeout waiting for ver");
  ASSERT_TRUE(wait_found(2, "found again"));

  EXPECT_GE(disconnects, 1);
  auto tried_now = tried_devices();
  ASSERT_GT(tried_now.size(), tried_before);
  EXPECT_EQ(tried_now[tried_before], good);  // the last known device first
  EXPECT_EQ(tried_now.size(), tried_before + 1);
  EXPECT_EQ(win_states(), (std::vector<bool>{false, false}));  // not connected after the lost link
  EXPECT_EQ(listener_states(), (std::vector<bool>{true, true}));
  EXPECT_TRUE(api->connected());
}

TEST_F(SearchFixture, WithAutoRecoverOffARequestWaitsUntilItIsSwitchedOn) {
  start({Role::Good});
  api->disable_autorecover();
  api->run_auto_detect();
  // The search thread takes the request, then waits until auto recover is switched on.
  ASSERT_TRUE(wait_until([&] { return !api->auto_detect_pending(); }, 10s, "the search thread takes the request"));
  EXPECT_TRUE(tried_devices().empty());
  api->enable_autorecover();
  ASSERT_TRUE(wait_found(1, "search after enabling"));
  EXPECT_TRUE(log.contains("LGXAPI: Disabling auto recover"));
  EXPECT_TRUE(log.contains("LGXAPI: Enabling auto recover"));
}

TEST_F(SearchFixture, UnreadablePreferencesEndTheSearchWithTheFailCallback) {
  start({Role::Good});
  settings.set_fail_reads(true);
  api->run_auto_detect();
  ASSERT_TRUE(wait_for([&] { return fails == 1; }, "failed search"));
  EXPECT_TRUE(log.contains("LGXAPI: Error running auto detect: preferences not readable"));
  EXPECT_TRUE(tried_devices().empty());
  EXPECT_FALSE(api->connected());
}

}  // namespace
}  // namespace velquist::test
