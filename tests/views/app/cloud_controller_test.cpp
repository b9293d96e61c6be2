// The cloud side without the application: the telemetry manager's events on the toolbar, service
// messages dispatched like the logger's, the uplink following the link and the user's preference.
// Time runs on a manual frame clock.
#include "api/api_dispatcher.h"
#include "support/fake_key_store.h"
#include "support/frame_clock.h"
#include "support/log_capture.h"
#include "support/ui/app_parts.h"
#include "support/wait.h"
#include "views/app/cloud_controller.h"

#include <gtest/gtest.h>

#include <thread>

using namespace velquist;
using namespace velquist::test;
using namespace std::chrono_literals;

namespace cloud_controller_test {

class CloudControllerTest : public ::testing::Test {
 protected:
  CloudControllerTest() {
    EXPECT_TRUE(parts.build());
    parts.make_link();
    CloudOptions options;
    options.key_store = std::make_shared<FakeKeyStore>();
    cloud = std::make_unique<CloudController>(CloudParts{*parts.settings, *parts.databus, *parts.link, parts.notices},
                                              options);
    // Preference changes reach the controller only through this forwarding. It dereferences cloud,
    // so no preference may be set once the destructor has reset it.
    parts.settings->userPrefs().bind_on_pref_change(
        [this](const std::string& s, const std::string& k, const std::string& v) { cloud->_on_preference_change(s, k, v); });
    cloud->setup_telemetry();
    tm = cloud->telemetry_connection();
  }
  ~CloudControllerTest() override {
    // The controller was built from objects held through parts, so it goes before them.
    cloud.reset();
  }

  // Declared first, so the manual clock is in place before parts and the controller are built and
  // outlives both.
  test::ScopedFrameClock clock;
  AppParts parts;
  std::unique_ptr<CloudController> cloud;
  TelemetryManager* tm = nullptr;
};

TEST_F(CloudControllerTest, TelemetryEventsDriveTheToolbar) {
  using C = CloudController;
  // Being connected still shows as connecting: only streaming turns the toolbar active, and it
  // adds no activity line.
  struct Case {
    std::function<void()> emit_event;
    std::vector<std::string> shown;
  } cases[] = {
      {[&] { emit tm->on_connecting("Connecting to telemetry"); },
       {"activity: Connecting to telemetry", "telemetry: " + std::to_string(C::TELEMETRY_CONNECTING)}},
      {[&] { emit tm->on_connected("Connected"); },
       {"activity: Connected", "telemetry: " + std::to_string(C::TELEMETRY_CONNECTING)}},
      {[&] { emit tm->on_streaming(true); }, {"telemetry: " + std::to_string(C::TELEMETRY_ACTIVE)}},
      {[&] { emit tm->on_disconnected("Gone"); }, {"activity: Gone", "telemetry: " + std::to_string(C::TELEMETRY_IDLE)}},
      {[&] { emit tm->on_auth_error("Bad key"); },
       {"activity: Bad key", "telemetry: " + std::to_string(C::TELEMETRY_ERROR)}},
      {[&] { emit tm->on_error("Broken"); }, {"activity: Broken", "telemetry: " + std::to_string(C::TELEMETRY_ERROR)}},
  };
  for (const auto& c : cases) {
    // Lines left from the case before would break the exact comparison.
    parts.notices.clear();
    c.emit_event();
    EXPECT_EQ(parts.notices.lines(), c.shown);
  }
}

TEST_F(CloudControllerTest, TheManagerIsMadeOnceAndStopsAtShutdown) {
  parts.settings->userPrefs().set_pref("preferences", "send_telemetry", "1");
  clock.tick();
  ASSERT_TRUE(tm->telemetry_enabled());
  // A second setup must keep the same manager, or the pointer held here would no longer be the
  // controller's.
  cloud->setup_telemetry();
  EXPECT_EQ(cloud->telemetry_connection(), tm);
  // Stopping acts at once, without the tick that a preference change needs.
  cloud->stop_telemetry();
  EXPECT_FALSE(tm->telemetry_enabled());
}

TEST_F(CloudControllerTest, ServiceMessagesReachTheLoggersListenersWithTheUplinkAsSource) {
  MessageSource* source = nullptr;
  Json received;
  const auto id = ApiDispatcher::get_instance().add_listener("setVChan", [&](const Json& msg, MessageSource* s) {
    received = msg;
    source = s;
  });
  emit tm->on_api_msg(Json{{"setVChan", {{"id", 1}, {"v", 2}}}});
  // The dispatcher is a singleton and the listener writes to this test's locals, so it is removed
  // before they go out of scope.
  ApiDispatcher::get_instance().remove_listener("setVChan", id);
  EXPECT_EQ(received, (Json{{"setVChan", {{"id", 1}, {"v", 2}}}}));
  ASSERT_NE(source, nullptr);
  EXPECT_NE(source, static_cast<MessageSource*>(parts.api.get()));
  // Answers go back through the uplink, which the stand-in refuses.
  EXPECT_FALSE(source->send_api_msg(Json{{"ok", 1}}));
}

TEST_F(CloudControllerTest, TheUplinkFollowsTheLinkOnTheGuiThread) {
  emit parts.link->data_connected(true);
  EXPECT_TRUE(tm->data_connected());
  std::vector<bool> changes_on_gui;
  // Connected without a context object, the lambda runs on whichever thread emits, so it records
  // where the change was made.
  QObject::connect(tm, &TelemetryManager::data_connected_changed, [&](bool) { changes_on_gui.push_back(on_gui_thread()); });
  // The join ends only the call; the change arrives on the GUI thread later, hence the wait.
  std::thread([&] { parts.link->_on_lgx_disconnect(); }).join();
  ASSERT_TRUE(wait_until([&] { return !tm->data_connected(); }, 2000ms, "lost link reaches the uplink"));
  EXPECT_EQ(changes_on_gui, std::vector<bool>{true});
}

TEST_F(CloudControllerTest, SendTelemetryWhileTheLoggersCellularModuleIsOnWarnsAndStillEnablesOnTheNextFrame) {
  struct Case {
    bool loaded;
    bool cell_enabled;
    // True only when the configuration is loaded and its cellular module is on: {false, true}
    // gives no popup.
    bool warned;
  } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
  for (const auto& c : cases) {
    parts.config.loaded = c.loaded;
    parts.config.connectivityConfig.cellConfig.cellEnabled = c.cell_enabled;
    parts.notices.clear();
    parts.settings->userPrefs().set_pref("preferences", "send_telemetry", "1");
    EXPECT_EQ(parts.notices.contains("popup Telemetry error: Disable the telemetry module before enabling app telemetry."),
              c.warned);
    EXPECT_FALSE(tm->telemetry_enabled());
    clock.tick();
    EXPECT_TRUE(tm->telemetry_enabled());
    // Switched off again so that the next case starts disabled and its "1" is a real change.
    parts.settings->userPrefs().set_pref("preferences", "send_telemetry", "0");
    clock.tick();
    EXPECT_FALSE(tm->telemetry_enabled());
  }
}

}  // namespace cloud_controller_test
