// The logger-link wiring without the application: which connection type the link starts with, what
// falls back and what is stored, how the stored type arriving with the first preferences load is
// handled, and what a logger found, not found or lost shows. Time runs on a manual frame clock.
#include "comms/android/android_comms.h"
#include "comms/comms_factory.h"
#include "comms/serial/serial_comms.h"
#include "support/fake_android_bridge.h"
#include "support/frame_clock.h"
#include "support/latched_transport.h"
#include "support/log_capture.h"
#include "support/ui/app_parts.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <thread>

using namespace velquist;
using namespace velquist::test;
using namespace std::chrono_literals;

namespace link_controller_test {

// The link's parts around one controller, with the frame clock manual.
class LinkControllerTest : public ::testing::Test {
 protected:
  ~LinkControllerTest() override {
    parts.reset();
  }

  void store_prefs(const Json& preferences) { parts->store_prefs(preferences); }

  void make(LinkOptions options = {}) {
    ASSERT_TRUE(parts->build());
    link = &parts->make_link(std::move(options));
    settings = parts->settings.get();
    api = parts->api.get();
  }

  // Waits until the link's worker ran what was queued (the link started, restarted or stopped).
  void settle() { ASSERT_TRUE(wait_until([&] { return link->worker().idle(); }, 5000ms, "link worker idle")); }

  // Waits until the first load's events were handled, then runs the frame they scheduled.
  void finish_first_load() {
    ASSERT_TRUE(wait_until([&] { return settings->userPrefs().first_load_finished(); }, 5000ms, "first load"));
    clock.tick();
  }

  LogCapture log{spdlog::level::info};
  test::ScopedFrameClock clock;
  std::unique_ptr<AppParts> parts = std::make_unique<AppParts>();
  FakeAppNotices& notices = parts->notices;
  LinkController* link = nullptr;
  SystemSettings* settings = nullptr;
  LgxApi* api = nullptr;
};

LinkOptions args(std::optional<std::string> conn_type = std::nullopt) {
  LinkOptions o;
  o.port = "/nonexistent/tty";
  o.conn_type = std::move(conn_type);
  return o;
}

TEST_F(LinkControllerTest, StoredTypeTheFactoryRefusesFallsBackAndIsStored) {
  store_prefs({{"conn_type", "BTLE"}});
  make(args());
  link->init_vq_comms();
  EXPECT_EQ(link->link_conn_type(), "USB");
  EXPECT_EQ(settings->conn_type(), "USB");
  EXPECT_TRUE(log.contains_text("Could not create connection type BTLE"));
  EXPECT_TRUE(notices.contains("toast: Unsupported connection type BTLE; switching to default connection USB"));
  // The stored BTLE arriving with the first load is stale by then: no restart for it.
  finish_first_load();
  EXPECT_FALSE(log.contains_text("changed to BTLE"));
  EXPECT_EQ(link->link_conn_type(), "USB");
}

TEST_F(LinkControllerTest, CommandLineTypeTheFactoryRefusesFallsBackForThisRunOnly) {
  store_prefs({{"conn_type", "WiFi"}});
  make(args("carrier-pigeon"));
  finish_first_load();
  link->init_vq_comms();
  EXPECT_EQ(link->link_conn_type(), "USB");
  EXPECT_EQ(settings->conn_type(), "WiFi");
  clock.tick();
  EXPECT_FALSE(log.contains_text("restarting comms"));
}

TEST_F(LinkControllerTest, CommandLineBtMakesTheClassicBluetoothTransport) {
  // Where classic Bluetooth exists, "bt" is its transport.
  auto android = std::make_shared<FakeAndroidState>();
  LinkOptions options = args("bt");
  options.port.reset();
  options.transport_factory = [android](std::optional<std::string> port, std::optional<std::string> type) {
    return comms_factory(std::move(port), std::move(type), CommsFactoryEnv{Platform::Android, fake_android_factory(android)});
  };
  make(std::move(options));
  link->init_vq_comms();
  settle();
  EXPECT_EQ(link->link_conn_type(), "bt");
  EXPECT_NE(dynamic_cast<AndroidComms*>(api->comms().get()), nullptr);
  {
    std::lock_guard lock(android->mutex);
    EXPECT_EQ(android->created, std::vector<AndroidSupportClass>{AndroidSupportClass::BluetoothConnection});
  }
  EXPECT_FALSE(log.contains_text("Could not create connection type"));
}

TEST_F(LinkControllerTest, CommandLineBtOnTheDesktopIsBluetoothThatIsRefused) {
  make(args("bt"));
  link->init_vq_comms();
  // Refused as classic Bluetooth, not as an unknown type; the desktop default serves this run.
  EXPECT_TRUE(log.contains_text(
      "Could not create connection type bt: com.tavrin.velquist.BluetoothConnection is only available on Android"));
  EXPECT_EQ(link->link_conn_type(), "USB");
  settle();
  EXPECT_NE(dynamic_cast<SerialComms*>(api->comms().get()), nullptr);
}

TEST_F(LinkControllerTest, FirstLoadWithTheTypeTheLinkRunsOnChangesNothing) {
  store_prefs({{"conn_type", "USB"}, {"last_known_device", "/dev/pts/99"}});
  make(args());
  link->init_vq_comms();
  finish_first_load();
  EXPECT_FALSE(log.contains_text("restarting comms"));
  EXPECT_EQ(settings->last_known_device(), "/dev/pts/99");
}

TEST_F(LinkControllerTest, FirstLoadWithAnotherTypeRestartsAndKeepsTheLastDevice) {
  store_prefs({{"conn_type", "USB"}, {"last_known_device", "/dev/pts/99"}});
  make(args());
  link->init_vq_comms();
  ASSERT_FALSE(settings->userPrefs().first_load_finished());
  // A type other than the one the link started with, arriving before the first load is through.
  settings->set_conn_type("Serial");
  EXPECT_TRUE(log.contains_text("VQ connection type changed to Serial, restarting comms"));
  clock.tick();
  EXPECT_EQ(link->link_conn_type(), "Serial");
  EXPECT_EQ(settings->last_known_device(), "/dev/pts/99");
}

TEST_F(LinkControllerTest, LaterTypeChangeForgetsTheLastDeviceAndRestartsOnTheNextFrame) {
  store_prefs({{"conn_type", "USB"}, {"last_known_device", "/dev/pts/99"}});
  make(args());
  link->init_vq_comms();
  finish_first_load();
  settings->set_conn_type("Serial");
  EXPECT_TRUE(log.contains_text("VQ connection type changed to Serial, restarting comms"));
  EXPECT_EQ(settings->last_known_device(), "");
  EXPECT_EQ(link->link_conn_type(), "USB");
  clock.tick();
  EXPECT_EQ(link->link_conn_type(), "Serial");
}

TEST_F(LinkControllerTest, IncompatibleFirmwareShowsOnlyThePopup) {
  make(args());
  VersionConfig version;
  version.fromJson(Json::parse(R"({"name":"LGX_R3","fname":"Velquist/Pro R3","serial":"1","major":2,"minor":7,"bugfix":1})"));
  link->vq_detect_win(version);
  // The port answered: a reason it could not be opened no longer holds (withdrawing shows nothing).
  const std::vector<std::string> told{
      "withdrawn: link",
      "popup Incompatible Firmware: Detected Velquist/Pro R3 v2.7.1\n\nPlease upgrade firmware to 2.8.0 or higher"};
  EXPECT_EQ(notices.lines(), told);
  EXPECT_FALSE(parts->status_pump.is_running());
  EXPECT_FALSE(parts->data_bus_pump.is_running());
}

TEST_F(LinkControllerTest, ALostLinkIsAnnouncedOnTheGuiThread) {
  make(args());
  std::vector<std::pair<bool, bool>> seen;  // (connected, on the GUI thread)
  QObject::connect(link, &LinkController::data_connected,
                   [&](bool connected) { seen.emplace_back(connected, on_gui_thread()); });
  std::thread([&] { link->_on_lgx_disconnect(); }).join();
  EXPECT_TRUE(seen.empty()) << "posted, not called on the link thread";
  ASSERT_TRUE(wait_until([&] { return !seen.empty(); }, 2000ms, "posted disconnect"));
  EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{false, true}}));
}

TEST_F(LinkControllerTest, RestartingWhileTheOldTransportHangsInCloseLeavesTheGuiThreadFree) {
  auto first = std::make_shared<LatchedTransport>();
  auto second = std::make_shared<LatchedTransport>();
  LinkOptions options;
  options.transport_factory = [&, made = 0](std::optional<std::string>, std::optional<std::string>) mutable {
    return std::shared_ptr<Comms>(made++ == 0 ? first : second);
  };
  make(std::move(options));
  link->init_vq_comms();
  // The first search finds nothing (and closes the transport once, freely).
  ASSERT_TRUE(wait_until([&] { return notices.contains("alert: Connecting..."); }, 5000ms, "first search over"));
  settle();

  first->hold();
  link->_restart_comms();
  ASSERT_TRUE(wait_until([&] { return first->hanging(); }, 5000ms, "the old transport hangs in close"));
  bool ran = false;
  post_to_gui([&] { ran = true; });
  ASSERT_TRUE(wait_until([&] { return ran; }, 5000ms, "a call posted to the GUI thread"));
  EXPECT_TRUE(first->hanging()) << "the GUI thread ran while the link was still closing";
  EXPECT_EQ(api->comms(), first);

  first->release();
  ASSERT_TRUE(wait_until([&] { return link->worker().idle(); }, 5000ms, "restart done"));
  EXPECT_EQ(api->comms(), second);
}

TEST_F(LinkControllerTest, NoStartAfterTheShutdownBegan) {
  make(args());
  link->set_stopping();
  link->init_vq_comms();
  link->_restart_comms();
  settle();
  EXPECT_EQ(api->comms(), nullptr);
  EXPECT_FALSE(link->link_conn_type().has_value());
}

}  // namespace link_controller_test
