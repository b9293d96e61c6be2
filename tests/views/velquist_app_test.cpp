// The application object without its window: how it hands preference changes to its controllers and
// how it stops its workers.
#include "support/fake_key_store.h"
#include "support/log_capture.h"
#include "support/wait.h"
#include "views/app/velquist_app.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velquist;
using namespace velquist::test;
using namespace std::chrono_literals;

namespace velquist_app_test {

// Runs the application object on a temporary user directory with a fake key store, starting the
// link and telemetry by calling their setup methods directly. One test changes preferences and
// polls until the link and the telemetry connection have followed; the other stops the workers and
// reads the order back from the captured log. The log capture is a fixture member, so it is
// already listening when make_app builds the application.
class VelquistAppTest : public ::testing::Test {
 protected:
  // The failed wait is an EXPECT because a gtest ASSERT cannot be used in a function that returns
  // a value.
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
    ASSERT_TRUE(wait_until([&] { return app.settings().userPrefs().first_load_finished(); }, 5000ms,
                           "first preferences load"));
  }

  QTemporaryDir dir;
  LogCapture log{spdlog::level::info};
};

TEST_F(VelquistAppTest, PreferenceChangesReachTheLinkAndTheUplink) {
  auto app = make_app({"--port", "/nonexistent/tty"});
  app->init_vq_comms();
  app->setup_telemetry();
  finish_first_load(*app);
  app->settings().set_conn_type("Serial");
  // Checked without a wait, so the message has to be logged inside set_conn_type; the restart
  // itself is polled for below.
  EXPECT_TRUE(log.contains_text("VQ connection type changed to Serial, restarting comms"));
  app->settings().userPrefs().set_pref("preferences", "send_telemetry", "1");
  ASSERT_TRUE(wait_until([&] { return app->telemetry_connection()->telemetry_enabled(); }, 2000ms, "uplink enabled"));
  ASSERT_TRUE(wait_until([&] { return app->link_conn_type() == std::optional<std::string>("Serial"); }, 2000ms,
                         "link restarted on serial"));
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

}  // namespace velquist_app_test
