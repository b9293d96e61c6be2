// End-to-end: the configuration screen of the real program against the fake logger on a
// pseudo-terminal. Read at connection, one channel edited, Write sends only that section and the flash
// commit; Save as "My Track Day" writes My_Track_Day.lgx equal to the golden file; opening it marks
// every section stale and the next Write sends them all.
#include "support/app_process.h"
#include "support/fake_logger.h"
#include "support/test_paths.h"
#include "support/wait.h"
#include "util/json.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

using namespace velquist;
using namespace velquist::test;
using namespace std::chrono_literals;

namespace config_e2e_test {

// The configuration commands the logger received, in order (status polls and reads left out).
std::vector<std::string> writes(FakeLogger& logger) {
  std::vector<std::string> out;
  for (const auto& name : logger.received_names()) {
    const bool section = name.rfind("set", 0) == 0 && name.size() > 3 && name.compare(name.size() - 3, 3, "Cfg") == 0;
    if (section || name == "flashCfg" || name == "addTrackDb") out.push_back(name);
  }
  return out;
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); !from.empty() && at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The window is built, then the logger is found and its whole configuration read: two stages, each
// with the start-up bound.
bool started_and_read(AppProcess& app) {
  return app.wait_for_line("VelquistApp: on_start", AppProcess::kStartTimeout) &&
         app.wait_for_line("VelquistApp: configuration read", AppProcess::kStartTimeout);
}

// Sets the process's file creation mask for one test (the program started by it inherits it).
struct UmaskGuard {
  explicit UmaskGuard(mode_t mask) : previous(::umask(mask)) {}
  ~UmaskGuard() { ::umask(previous); }
  mode_t previous;
};

// The first file of that name under the folder.
std::string find_file(const std::string& dir, const std::string& name) {
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename() == name) return it->path().string();
  }
  return {};
}

TEST(ConfigE2E, EditWriteSaveOpenWrite) {
  // A mask that lets others read what is created: the files that hold credentials must not rely on it.
  UmaskGuard umask_guard(022);
  // The rich logger with its OBD-II RPM named apart from its pulse input's: a write of every section has no
  // channels of one name to ask about first.
  Json served = FakeLogger::fixture("config/lgxcfg_rich.logger.json");
  served["obd2Cfg"]["pids"][0]["nm"] = "EngineRPM";
  FakeLoggerPty pty(FakeLogger::with_configuration(served));
  AppProcess app;
  ASSERT_TRUE(app.start({"--port", QString::fromStdString(pty.path())}));
  ASSERT_TRUE(started_and_read(app)) << app.output();

  app.command("nav config");
  ASSERT_TRUE(app.wait_for_line("ConfigView: tabs Setup, App Preferences, Race Tracks, GPS, Race Timing, Analog "
                                "Sensors, Pulse/RPM Sensors, Digital In/Out, Accel/Gyro, Pulse/Analog Out, CAN Bus, "
                                "CAN Mapping, OBDII, Automatic Control, Driver ID, TPMS, Wireless, Telemetry, "
                                "Scripting, Firmware",
                                AppProcess::kStepTimeout))
      << app.output();
  app.command("config tab Race Tracks");
  ASSERT_TRUE(app.wait_for_line("ConfigView: built tab Race Tracks", AppProcess::kStepTimeout)) << app.output();

  // Read: nothing is modified, so nothing is asked; the whole configuration is read again.
  const auto first_read = app.find_line("VelquistApp: configuration read");
  app.command("config read");
  ASSERT_TRUE(app.wait_for_line("VelquistApp: configuration read", AppProcess::kStepTimeout, *first_read + 1))
      << app.output();
  EXPECT_EQ(pty.logger().count("getLapCfg"), 2);
  EXPECT_EQ(app.count_lines("ConfigView: confirm"), 0u);

  // One channel edited in the channel editor: the Write button comes on.
  pty.logger().clear_received();
  app.command("config edit analogCfg 0 rate 10");
  ASSERT_TRUE(app.wait_for_line("ConfigView: edited analogCfg 0 rate 10", AppProcess::kStepTimeout)) << app.output();
  ASSERT_TRUE(app.wait_for_line("ConfigView: data is stale: True", AppProcess::kStepTimeout));

  // Write sends that section's channel and the flash commit, nothing else.
  app.command("config write");
  ASSERT_TRUE(app.wait_for_line("VelquistApp: Config written", AppProcess::kStepTimeout)) << app.output();
  EXPECT_EQ(writes(pty.logger()), (std::vector<std::string>{"setAnalogCfg", "flashCfg"}));
  for (const Json& cmd : pty.logger().received_commands()) {
    if (cmd.begin().key() == "setAnalogCfg") { EXPECT_EQ(cmd["setAnalogCfg"]["0"]["sr"], 10) << cmd.dump(); }
  }
  const auto written_at = app.find_line("VelquistApp: Config written");
  ASSERT_TRUE(app.wait_for_line("ConfigView: data is stale: False", AppProcess::kStepTimeout, *written_at));

  // Save as "My Track Day", once the screens built ahead of a visit are (the dashboard puts its default pages
  // into the preferences the file holds).
  ASSERT_TRUE(app.wait_for_line("VelquistApp: prepared dash", AppProcess::kStepTimeout)) << app.output();
  const std::string home = app.home().toStdString();
  app.command("config save " + home + "/My Track Day");
  ASSERT_TRUE(app.wait_for_line("ConfigView: configuration saved in " + home + "/My_Track_Day.lgx",
                                AppProcess::kStepTimeout))
      << app.output();
  const std::string saved = read_file(home + "/My_Track_Day.lgx");
  // The folders of this run and the port are the only texts that differ from run to run.
  const std::string normalised = replace_all(replace_all(saved, home, "$HOME"), pty.path(), "$PORT");
  const std::string golden = read_file(std::string(VELQUIST_FIXTURES_DIR) + "/config/My_Track_Day.lgx");
  if (qEnvironmentVariableIsSet("VELQUIST_UPDATE_GOLDEN")) {
    std::ofstream(std::string(VELQUIST_FIXTURES_DIR) + "/config/My_Track_Day.lgx", std::ios::binary) << normalised;
  }
  EXPECT_EQ(normalised, golden);

  // The saved configuration holds the logger's passwords and keys, the preferences the cameras'
  // addresses with their logins: both are readable by their owner only.
  const std::string prefs = find_file(home, "prefs.json");
  ASSERT_FALSE(prefs.empty()) << "the preferences were saved under " << home;
  for (const std::string& path : {home + "/My_Track_Day.lgx", prefs}) {
    SCOPED_TRACE(path);
    const auto mode = std::filesystem::status(path).permissions() & std::filesystem::perms::all;
    EXPECT_EQ(mode, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }

  // Opening it marks every section stale; the next Write sends them all, the flash commit last.
  pty.logger().clear_received();
  app.command("config open " + home + "/My_Track_Day.lgx");
  ASSERT_TRUE(app.wait_for_line("ConfigView: configuration file loaded", AppProcess::kStepTimeout)) << app.output();
  const auto loaded_at = app.find_line("ConfigView: configuration file loaded");
  ASSERT_TRUE(app.find_line("ConfigView: data is stale: True", *written_at));
  app.command("config write");
  ASSERT_TRUE(app.wait_for_line("VelquistApp: Config written", AppProcess::kStepTimeout, *loaded_at)) << app.output();
  const auto sent = writes(pty.logger());
  const std::set<std::string> names(sent.begin(), sent.end());
  for (const char* section : {"setConnCfg", "setGpsCfg", "setLapCfg", "setImuCfg", "setAnalogCfg", "setTimerCfg",
                              "setGpioCfg", "setPwmCfg", "setCanCfg", "setObd2Cfg", "setDriverIdCfg", "setTpmsCfg",
                              "setCanChanCfg", "setTrackCfg", "setScriptCfg", "addTrackDb", "setWifiCfg",
                              "setSdLogCtrlCfg", "setCamCtrlCfg"}) {
    EXPECT_TRUE(names.count(section)) << section;
  }
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back(), "flashCfg");
  EXPECT_EQ(pty.logger().count("setAnalogCfg"), 8) << "every analog channel";

  app.command("nav exit");
  ASSERT_EQ(app.wait_for_exit(AppProcess::kStepTimeout), std::optional<int>(0)) << app.output();
}

TEST(ConfigE2E, OldLoggerShowsItsTabs) {
  FakeLoggerPty pty(FakeLogger::with_configuration(FakeLogger::fixture("config/lgxcfg_minimal.logger.json")));
  AppProcess app;
  ASSERT_TRUE(app.start({"--port", QString::fromStdString(pty.path())}));
  ASSERT_TRUE(started_and_read(app)) << app.output();
  app.command("nav config");
  ASSERT_TRUE(app.wait_for_line("ConfigView: tabs Setup, App Preferences, Race Tracks, GPS, Race Timing, Analog "
                                "Sensors, Pulse/RPM Sensors, Digital In/Out, Accel/Gyro, Pulse/Analog Out, CAN Bus, "
                                "OBDII, Automatic Control, Wireless, Telemetry, Scripting, Firmware",
                                AppProcess::kStepTimeout))
      << app.output();
  app.command("config write");
  ASSERT_TRUE(app.wait_for_line("VelquistApp: Config written", AppProcess::kStepTimeout)) << app.output();
  EXPECT_EQ(writes(pty.logger()), (std::vector<std::string>{"flashCfg"})) << "nothing stale, nothing but the commit";
  app.command("nav exit");
  ASSERT_EQ(app.wait_for_exit(AppProcess::kStepTimeout), std::optional<int>(0)) << app.output();
}

// kill -TERM while a slow logger takes a write (a logout, a service manager): no question waits for a click, and
// the program ends within seconds, the write stopped before its commit. The next start says so as the logger is
// found; its WRITE then saves what the logger runs with, and the note goes.
TEST(ConfigE2E, ATerminationRequestDuringASlowWriteEndsInSecondsAndTheNextStartSaysSo) {
  Json served = FakeLogger::fixture("config/lgxcfg_rich.logger.json");
  served["obd2Cfg"]["pids"][0]["nm"] = "EngineRPM";
  FakeLoggerPty pty(FakeLogger::with_configuration(served));
  // Each analog input takes the logger most of a second: eight of them take longer than a stop may wait.
  pty.logger().reply("setAnalogCfg", Json{{"setAnalogCfg", 1}}, 0.7);
  const QStringList args{"--port", QString::fromStdString(pty.path())};
  AppProcess app;
  ASSERT_TRUE(app.start(args));
  ASSERT_TRUE(started_and_read(app)) << app.output();
  app.command("nav config");
  ASSERT_TRUE(app.wait_for_line("ConfigView: tabs", AppProcess::kStepTimeout)) << app.output();
  for (int i = 0; i < 8; ++i) {
    const std::string edit = "config edit analogCfg " + std::to_string(i) + " rate 10";
    app.command(edit);
    ASSERT_TRUE(app.wait_for_line("ConfigView: edited analogCfg " + std::to_string(i) + " rate 10", AppProcess::kStepTimeout))
        << app.output();
  }
  app.command("config write");
  // The rich logger's unnamed inputs share a name: the write asks first.
  ASSERT_TRUE(app.wait_for_line("VelquistApp: question Write Channels Of One Name?", AppProcess::kStepTimeout))
      << app.output();
  app.command("popup press WRITE");
  ASSERT_TRUE(wait_until([&] { return pty.logger().count("setAnalogCfg") >= 1; }, AppProcess::kStepTimeout,
                         "the write under way"))
      << app.output();

  const auto asked = std::chrono::steady_clock::now();
  app.terminate();
  const std::optional<int> rc = app.wait_for_exit(AppProcess::kStepTimeout);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
  std::printf(rc ? "from SIGTERM to the end: %.2f s\n" : "still running %.2f s after SIGTERM\n", seconds);
  ASSERT_EQ(rc, std::optional<int>(0)) << app.output();
  RecordProperty("seconds_from_term_to_exit", std::to_string(seconds));
  EXPECT_TRUE(app.find_line("VelquistApp: the configuration write did not end within")) << app.output();
  EXPECT_LT(pty.logger().count("setAnalogCfg"), 8);
  EXPECT_EQ(pty.logger().count("flashCfg"), 0);

  AppProcess again;
  again.use_home(app.home());
  ASSERT_TRUE(again.start(args));
  ASSERT_TRUE(again.wait_for_line("VelquistApp: popup Configuration Not Saved: The last configuration write to "
                                  "Velquist/Pro R3 (serial 0031442) stopped before the logger saved it",
                                  AppProcess::kStartTimeout))
      << again.output();
  ASSERT_TRUE(again.wait_for_line("VelquistApp: configuration read", AppProcess::kStepTimeout)) << again.output();
  // WRITE is on for what the logger took without saving it.
  ASSERT_TRUE(again.wait_for_line("ConfigView: data is stale: True", AppProcess::kStepTimeout)) << again.output();
  again.command("popup press OK");
  again.command("nav config");
  ASSERT_TRUE(again.wait_for_line("ConfigView: tabs", AppProcess::kStepTimeout)) << again.output();
  pty.logger().clear_received();
  again.command("config write");
  ASSERT_TRUE(again.wait_for_line("VelquistApp: Config written", AppProcess::kStepTimeout)) << again.output();
  EXPECT_EQ(pty.logger().count("setAnalogCfg"), 8);
  EXPECT_EQ(pty.logger().count("flashCfg"), 1);
  again.command("nav exit");
  ASSERT_EQ(again.wait_for_exit(AppProcess::kStepTimeout), std::optional<int>(0)) << again.output();
  const std::string note = find_file(app.home().toStdString(), "unsaved_writes.json");
  ASSERT_FALSE(note.empty());
  EXPECT_EQ(read_file(note).find("0031442"), std::string::npos) << read_file(note);
}

}  // namespace config_e2e_test
