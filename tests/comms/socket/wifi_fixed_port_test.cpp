// The Wi-Fi link on the logger's own port 7223, against the velquist-fake-logger program in its Wi-Fi
// mode. These tests hold the fixed port, so ctest runs them one at a time (tests.cmake).
#include "api/lgxapi.h"
#include "comms/comms_factory.h"
#include "comms/socket/socket_comms.h"

#include "support/fake_link_settings.h"
#include "support/test_paths.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

namespace velquist::test {
namespace {

using namespace std::chrono_literals;

TEST(WifiFixedPort, TheFakeLoggerProgramIsFoundByItsBeaconAndAnswers) {
  QProcess fake;
  fake.start(QString::fromUtf8(VELQUIST_BUILD_DIR) + "/velquist-fake-logger", {"--wifi"});
  ASSERT_TRUE(fake.waitForStarted(30000));
  ASSERT_TRUE(fake.waitForReadyRead(30000));
  EXPECT_EQ(fake.readLine().trimmed().toStdString(), "127.0.0.1:7223");

  {
    FakeLinkSettings settings;
    ApiDispatcher dispatcher;
    ManualFrameClock replies;  // an answer is never late, however slow the machine
    LgxApiOptions options;
    options.dispatcher = &dispatcher;
    options.clock = &replies;
    LgxApi api(&settings, nullptr, nullptr, options);
    auto comms = comms_factory(std::nullopt, std::string("WiFi"));  // the logger's own ports
    api.init_api(comms);
    api.run_auto_detect();
    ASSERT_TRUE(wait_until([&] { return settings.last_known_device() == "127.0.0.1"; }, 10s, "logger found by its beacon"));
    ASSERT_TRUE(api.connected());
    EXPECT_EQ(api.connected_version()->name, "LGX_R3");

    bool done = false;
    Json result;
    api.get_capabilities(
        [&](const Json& r) {
          result = r;
          done = true;
        },
        [&](const std::string&) { done = true; });
    ASSERT_TRUE(wait_until([&] { return done; }, 10s, "capabilities job"));
    EXPECT_TRUE(result.contains("capabilities"));
    api.shutdown_api();
    QCoreApplication::sendPostedEvents();
  }

  fake.terminate();
  EXPECT_TRUE(fake.waitForFinished(5000));
}

}  // namespace
}  // namespace velquist::test
