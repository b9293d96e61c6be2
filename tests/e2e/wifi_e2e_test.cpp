// End-to-end over Wi-Fi: the real program finds the fake logger on loopback TCP (the logger's fixed
// port) and shows it, exactly as over USB.
#include "support/app_process.h"
#include "support/fake_logger.h"
#include "support/fake_logger_wifi.h"

#include <gtest/gtest.h>

using namespace velquist;
using namespace velquist::test;

TEST(AppWifiE2E, FindsTheLoggerOverWifiAndExits) {
  FakeWifiOptions options;
  options.beacon = false;  // the address is given; no discovery needed
  FakeLoggerWifi logger(FakeLogger::with_default_script(), options);
  AppProcess app;
  ASSERT_TRUE(app.start({"--conn_type", "wifi", "--port", "127.0.0.1"}));

  ASSERT_TRUE(app.wait_for_line("VelquistApp: initializing vq comms with, conn type: wifi", AppProcess::kStartTimeout));
  ASSERT_TRUE(app.wait_for_line("VelquistApp: status: Velquist/Pro R3 2.10.2-0-g4c1d2e7", AppProcess::kStartTimeout));
  EXPECT_GE(logger.connections(), 1);

  app.command("nav exit");
  ASSERT_EQ(app.wait_for_exit(AppProcess::kStepTimeout), std::optional<int>(0)) << app.output();
  // The stored connection type is not touched by the command line.
  EXPECT_EQ(app.count_lines("Unsupported connection type"), 0u);
}
