// The application object without its window: which connection type the link starts with, what falls
// back and what is stored, and how the stored type arriving with the first preferences load is handled.
#include "support/fake_key_store.h"
#include "support/log_capture.h"
#include "support/wait.h"
#include "util/json.h"
#include "views/app/velquist_app.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velquist;
using namespace velquist::test;
using namespace std::chrono_literals;

namespace {

class VelquistAppTest : public ::testing::Test {
 protected:
  // Stores preferences as a previous run would have left them.
  void store_prefs(const Json& preferences) {
    Json doc{{"general_prefs", {{"preferences", preferences}}}};
    json::write_file_atomic(std::filesystem::path(dir.path().toStdString()) / "prefs.json", json::to_file(doc));
  }

  std::unique_ptr<VelquistApp> make_app(std::initializer_list<const char*> args) {
    QStringList argv{"velquist"};
    for (const char* a : args) argv << a;
    VelquistAppOptions options;
    options.user_data_dir = dir.path().toStdString();
    options.base_dir = VELQUIST_SOURCE_DIR;
    options.key_store = std::make_shared<FakeKeyStore>();
    auto app = std::make_unique<VelquistApp>(ConnectionParams{}, argv, options);
    EXPECT_TRUE(app->settings().userPrefs().wait_until_loaded(5.0));
    return app;
  }

  void finish_first_load(VelquistApp& app) {
    wait_until([&] { return app.settings().userPrefs().first_load_finished(); }, 3000ms, "first preferences load");
    pump_events(50ms);
  }

  QTemporaryDir dir;
  LogCapture log{spdlog::level::info};
};

}  // namespace

TEST_F(VelquistAppTest, StoredTypeTheFactoryRefusesFallsBackAndIsStored) {
  store_prefs({{"conn_type", "BTLE"}});
  auto app = make_app({"--port", "/nonexistent/tty"});
  app->init_vq_comms();
  EXPECT_EQ(app->link_conn_type(), "USB");
  EXPECT_EQ(app->settings().conn_type(), "USB");
  EXPECT_TRUE(log.contains_text("Could not create connection type BTLE"));
  ASSERT_TRUE(wait_until(
      [&] { return log.contains_text("Toast: Unsupported connection type BTLE; switching to default connection USB"); },
      2000ms, "fallback toast"));
  // The stored BTLE arriving with the first load is stale by then: no restart for it.
  finish_first_load(*app);
  pump_events(100ms);
  EXPECT_FALSE(log.contains_text("changed to BTLE"));
  EXPECT_EQ(app->link_conn_type(), "USB");
}

TEST_F(VelquistAppTest, CommandLineTypeTheFactoryRefusesFallsBackForThisRunOnly) {
  store_prefs({{"conn_type", "WiFi"}});
  auto app = make_app({"--port", "/nonexistent/tty", "--conn_type", "carrier-pigeon"});
  finish_first_load(*app);
  app->init_vq_comms();
  EXPECT_EQ(app->link_conn_type(), "USB");
  EXPECT_EQ(app->settings().conn_type(), "WiFi");
  pump_events(100ms);
  EXPECT_FALSE(log.contains_text("restarting comms"));
}

TEST_F(VelquistAppTest, CommandLineBtIsBluetooth) {
  auto app = make_app({"--port", "/nonexistent/tty", "--conn_type", "bt"});
  finish_first_load(*app);
  app->init_vq_comms();
  // Classic Bluetooth exists only on Android: refused here, so the desktop default serves this run.
  EXPECT_TRUE(log.contains_text("Could not create connection type bt"));
  EXPECT_EQ(app->link_conn_type(), "USB");
}

TEST_F(VelquistAppTest, FirstLoadWithTheTypeTheLinkRunsOnChangesNothing) {
  store_prefs({{"conn_type", "USB"}, {"last_known_device", "/dev/pts/99"}});
  auto app = make_app({"--port", "/nonexistent/tty"});
  app->init_vq_comms();
  finish_first_load(*app);
  pump_events(100ms);
  EXPECT_FALSE(log.contains_text("restarting comms"));
  EXPECT_EQ(app->settings().last_known_device(), "/dev/pts/99");
}

TEST_F(VelquistAppTest, FirstLoadWithAnotherTypeRestartsAndKeepsTheLastDevice) {
  store_prefs({{"conn_type", "USB"}, {"last_known_device", "/dev/pts/99"}});
  auto app = make_app({"--port", "/nonexistent/tty"});
  app->init_vq_comms();
  ASSERT_FALSE(app->settings().userPrefs().first_load_finished());
  // A type other than the one the link started with, arriving before the first load is through.
  app->settings().set_conn_type("WiFi");
  ASSERT_TRUE(wait_until([&] { return log.contains_text("VQ connection type changed to WiFi, restarting comms"); },
                         2000ms, "restart"));
  EXPECT_EQ(app->settings().last_known_device(), "/dev/pts/99");
}

TEST_F(VelquistAppTest, LaterTypeChangeForgetsTheLastDevice) {
  store_prefs({{"conn_type", "USB"}, {"last_known_device", "/dev/pts/99"}});
  auto app = make_app({"--port", "/nonexistent/tty"});
  app->init_vq_comms();
  finish_first_load(*app);
  app->settings().set_conn_type("usb");
  ASSERT_TRUE(wait_until([&] { return log.contains_text("VQ connection type changed to usb, restarting comms"); },
                         2000ms, "restart"));
  EXPECT_EQ(app->settings().last_known_device(), "");
}

TEST_F(VelquistAppTest, StopWorkersTwiceInOrder) {
  auto app = make_app({"--port", "/nonexistent/tty"});
  app->init_vq_comms();
  app->setup_telemetry();
  app->_stop_workers();
  app->_stop_workers();
  const auto lines = log.starting_with("VelquistApp: stopping ");
  const std::vector<std::string> once{"VelquistApp: stopping dashboard", "VelquistApp: stopping status pump",
                                      "VelquistApp: stopping data bus pump", "VelquistApp: stopping logger link",
                                      "VelquistApp: stopping telemetry"};
  ASSERT_EQ(lines.size(), 10u);
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(lines[i], once[i % 5]);
  EXPECT_FALSE(app->telemetry_connection()->telemetry_enabled());
  EXPECT_FALSE(log.contains_text("failed"));
}
