// End-to-end: the real program against the fake logger on a pseudo-terminal, checked through what it
// logs. The real transports, protocol client, pumps and screens run; only the logger is a fake.
#include "support/app_process.h"
#include "support/fake_logger.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace velquist;
using namespace velquist::test;
using namespace std::chrono_literals;

namespace {

Json fixture(const std::string& name) {
  return Json::parse(read_fixture(name));
}

// A logger that serves a whole configuration and the default status message.
FakeLogger configured_logger() { return FakeLogger::with_configuration(fixture("config/lgxcfg_minimal.logger.json")); }

// The order in which the lines containing each text first appear (npos when missing).
std::vector<std::size_t> first_lines(AppProcess& app, const std::vector<std::string>& texts) {
  std::vector<std::size_t> out;
  for (const auto& t : texts) out.push_back(app.find_line(t).value_or(std::string::npos));
  return out;
}

}  // namespace

TEST(AppE2E, ConnectsShowsStatusAndExitsInOrder) {
  FakeLoggerPty pty(configured_logger());
  AppProcess app;
  ASSERT_TRUE(app.start({"--port", QString::fromStdString(pty.path())}));

  // Friendly name and version text (no build description: "v" and the version numbers).
  ASSERT_TRUE(app.wait_for_line("VelquistApp: status: Velquist/Pro R2 v2.8.3", AppProcess::kStartTimeout));
  ASSERT_TRUE(app.wait_for_line("VelquistApp: configuration read", AppProcess::kStepTimeout));

  // An exception escaping a handler is logged and reported; the loop goes on.
  app.command("raise");
  ASSERT_TRUE(app.wait_for_line("test command raised", AppProcess::kStepTimeout));

  app.command("nav status");
  // The logger's sections in the logger's order.
  ASSERT_TRUE(app.wait_for_line("StatusView: sections Device, GPS, Cellular, Bluetooth, Accel/Gyro, Logging, "
                                "Telemetry, Track",
                                AppProcess::kStepTimeout));
  app.command("toolbar");
  ASSERT_TRUE(app.wait_for_line("VelquistApp: toolbar status: Velquist/Pro R2 v2.8.3", AppProcess::kStepTimeout));

  app.command("nav exit");
  const auto rc = app.wait_for_exit(AppProcess::kStepTimeout);
  ASSERT_TRUE(rc.has_value()) << app.output();
  EXPECT_EQ(*rc, 0) << app.output();

  // The configuration was read once.
  EXPECT_EQ(app.count_lines("VelquistApp: configuration read"), 1u);
  EXPECT_EQ(pty.logger().count("getLapCfg"), 1);

  const auto order = first_lines(app, {"VelquistApp: Shutting down app", "VelquistApp: stopping dashboard",
                                       "VelquistApp: stopping status pump", "VelquistApp: stopping data bus pump",
                                       "VelquistApp: stopping logger link", "VelquistApp: stopping telemetry",
                                       "VelquistApp: event loop ended"});
  for (std::size_t i = 0; i < order.size(); ++i) ASSERT_NE(order[i], std::string::npos) << i << "\n" << app.output();
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << app.output();
}

// A first start in a fresh home: no preferences file and a key store that does not answer (no secret
// service runs), so nobody can have logged in. Nothing of that is a fault: the start logs no warning and
// no error. SIGTERM then ends the program in order, named as what it is.
TEST(AppE2E, AFirstStartLogsNoWarningOrErrorAndSigtermIsNamed) {
  FakeLoggerPty pty(configured_logger());
  AppProcess app;
  ASSERT_TRUE(app.start({"--port", QString::fromStdString(pty.path())}));
  // Started: the stored login checked, the logger's configuration read.
  ASSERT_TRUE(app.wait_for_line("VelquistApp: No previously logged in user", AppProcess::kStartTimeout));
  ASSERT_TRUE(app.wait_for_line("VelquistApp: configuration read", AppProcess::kStepTimeout));

  // A build that names no cloud service (the default build) says so once, as a fact, not a fault.
  EXPECT_EQ(app.count_lines("[info] VantriAPI: no cloud service address is configured"), 1u);
  for (const char* level : {"[warning]", "[error]", "[critical]"}) {
    std::vector<std::string> found;
    for (const auto& line : app.lines()) {
      if (line.find(level) != std::string::npos) found.push_back(line);
    }
    EXPECT_EQ(found, std::vector<std::string>{}) << level;
  }

  app.terminate();
  const auto rc = app.wait_for_exit(AppProcess::kStepTimeout);
  ASSERT_TRUE(rc.has_value()) << app.output();
  EXPECT_EQ(*rc, 0) << app.output();
  EXPECT_EQ(app.count_lines("CrashHandler: termination requested (SIGTERM), stopping the application"), 1u)
      << app.output();
  EXPECT_EQ(app.count_lines("keyboard interrupt"), 0u);
  EXPECT_GT(app.count_lines("VelquistApp: event loop ended"), 0u) << "shut down in order";
}

TEST(AppE2E, IncompatibleFirmwareShowsMessageAndNoStatusPolling) {
  FakeLogger logger = FakeLogger::with_default_script();
  Json ver = FakeLogger::default_version();
  ver["minor"] = 7;
  ver["bugfix"] = 1;
  ver.erase("git_info");
  logger.reply("getVer", Json{{"ver", ver}});
  FakeLoggerPty pty(std::move(logger));
  AppProcess app;
  ASSERT_TRUE(app.start({"--port", QString::fromStdString(pty.path())}));

  ASSERT_TRUE(app.wait_for_line("VelquistApp: popup Incompatible Firmware: Detected Velquist/Pro R3 v2.7.1",
                                AppProcess::kStartTimeout));
  EXPECT_TRUE(app.output().find("Please upgrade firmware to 2.8.0 or higher") != std::string::npos);

  // Give a status pump the time of a screen switch to show itself, then leave.
  app.command("nav status");
  ASSERT_TRUE(app.wait_for_line("VelquistApp: showing status", AppProcess::kStepTimeout));
  app.command("nav exit");
  ASSERT_EQ(app.wait_for_exit(AppProcess::kStepTimeout), std::optional<int>(0)) << app.output();

  EXPECT_EQ(pty.logger().count("getStatus"), 0);
  EXPECT_EQ(app.count_lines("VelquistApp: status: "), 0u);
  EXPECT_EQ(app.count_lines("StatusView: sections"), 0u);
}

// A program killed while it holds the logger's port (as a crash or a power cut ends it) leaves the port in
// exclusive mode, which a pseudo-terminal keeps while its other side stays open. Nobody holds the port any
// more: the next start takes it, and nobody is told to close a program that is not there.
TEST(AppE2E, AProgramKilledWhileConnectedLeavesThePortToTheNextStart) {
  FakeLoggerPty pty(configured_logger());
  const QStringList args{"--port", QString::fromStdString(pty.path())};
  {
    AppProcess killed;
    ASSERT_TRUE(killed.start(args));
    ASSERT_TRUE(killed.wait_for_line("VelquistApp: configuration read", AppProcess::kStartTimeout));
    killed.kill_hard();
  }
  AppProcess app;
  ASSERT_TRUE(app.start(args));
  ASSERT_TRUE(app.wait_for_line("VelquistApp: configuration read", AppProcess::kStartTimeout));
  EXPECT_EQ(app.count_lines("Another program holds"), 0u) << app.output();
  EXPECT_EQ(app.count_lines("was left in exclusive mode by a program that has ended; taking it"), 1u) << app.output();
}

// The program copied to a folder of its own reads its resources from beside itself, and from nowhere
// else: without them it stops with status 1 (not an abort), naming where it looked and what to do.
TEST(AppE2E, ReadsItsResourcesFromBesideItselfOnly) {
  namespace fs = std::filesystem;
  QTemporaryDir place;
  const fs::path build = qEnvironmentVariable("VELQUIST_BUILD_DIR").toStdString();
  const fs::path here = place.path().toStdString();
  fs::copy_file(build / "velquist", here / "velquist");

  {
    AppProcess app;
    app.set_program(QString::fromStdString((here / "velquist").string()));
    ASSERT_TRUE(app.start({"--port", "/nonexistent/tty"}));
    ASSERT_EQ(app.wait_for_exit(AppProcess::kStepTimeout), std::optional<int>(1)) << app.output();
    const std::string file = (here / "resource/channel_meta/system_channels.json").string();
    EXPECT_EQ(app.count_lines("SystemChannels: Error loading system channels: cannot read " + file), 1u) << app.output();
    EXPECT_EQ(app.lines().back(), "velquist: the program's own files cannot be read: cannot read " + file +
                                      ". Reinstall the program, or make its files readable for you")
        << app.output();
  }

  fs::copy(build / "resource", here / "resource", fs::copy_options::recursive);
  AppProcess app;
  app.set_program(QString::fromStdString((here / "velquist").string()));
  ASSERT_TRUE(app.start({"--port", "/nonexistent/tty"}));
  ASSERT_TRUE(app.wait_for_line("SystemChannels: base dir " + here.string(), AppProcess::kStartTimeout));
  // Fresh preferences open the setup wizard first.
  ASSERT_TRUE(app.wait_for_line("VelquistApp: showing setup", AppProcess::kStartTimeout));
  app.command("nav exit");
  EXPECT_EQ(app.wait_for_exit(AppProcess::kStepTimeout), std::optional<int>(0)) << app.output();
}
