// End-to-end: a first run of the real program against the fake logger starts in the setup wizard. It is
// walked step by step; the streaming key reaches the logger's telemetry settings with the flash commit, a
// refused write leaves the step with NEXT enabled, EXIT keeps the wizard for next time. Then the home
// screen's keys: d shows the dashboard and asks for 50 samples a second; Escape closes the dashboard's
// track question, then returns home at 1.
#include "support/app_process.h"
#include "support/fake_logger.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <set>

using namespace velquist;
using namespace velquist::test;
using namespace std::chrono_literals;

namespace setup_e2e_test {

// Sends the wizard command and waits for the step to show.
bool step_shows(AppProcess& app, const std::string& key) {
  return app.wait_for_line("SetupView: showing step " + key, AppProcess::kStepTimeout).has_value();
}

// The current step's NEXT state, as the step reports it.
bool next_enabled(AppProcess& app, const std::string& key) {
  const std::string prefix = "SetupView: step " + key + " next enabled:";
  const std::size_t answers = app.count_lines(prefix);
  app.command("setup state");
  if (!wait_until([&] { return app.count_lines(prefix) > answers; }, AppProcess::kStepTimeout, "state answered")) {
    return false;
  }
  const auto lines = app.lines();
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (it->find(prefix) != std::string::npos) return it->find(prefix + " True") != std::string::npos;
  }
  return false;
}

// Asks for the shown dialogs, menus and bubbles until `name` is among them (or, with shown false, is not).
bool popup_shown(AppProcess& app, const std::string& name, bool shown = true) {
  const std::string prefix = "VelquistApp: popups: ";
  return wait_until(
      [&] {
        const std::size_t from = app.lines().size();
        app.command("popups");
        const auto at = app.wait_for_line(prefix, AppProcess::kStepTimeout, from);
        if (!at) return false;
        const std::string line = app.lines().at(*at);
        const std::string list = ", " + line.substr(line.find(prefix) + prefix.size()) + ",";
        return (list.find(", " + name + ",") != std::string::npos) == shown;
      },
      AppProcess::kStepTimeout, (shown ? "shown: " : "gone: ") + name);
}

// The last setTelemetry rate the logger was asked for, or -1.
int last_rate(FakeLogger& logger) {
  int rate = -1;
  for (const Json& cmd : logger.received_commands()) {
    if (cmd.is_object() && cmd.contains("setTelemetry") && cmd["setTelemetry"].is_object()) {
      rate = cmd["setTelemetry"].value("rate", -1);
    }
  }
  return rate;
}

TEST(SetupE2E, FirstRunWalksTheWizardThenTheKeysNavigate) {
  FakeLoggerPty pty(FakeLogger::with_configuration(FakeLogger::fixture("config/lgxcfg_rich.logger.json")));
  AppProcess app;
  ASSERT_TRUE(app.start({"--port", QString::fromStdString(pty.path())}));
  ASSERT_TRUE(app.wait_for_line("VelquistApp: on_start", AppProcess::kStartTimeout)) << app.output();
  ASSERT_TRUE(app.wait_for_line("SetupView: showing step intro", AppProcess::kStartTimeout)) << app.output();

  app.command("setup next");
  ASSERT_TRUE(step_shows(app, "device")) << app.output();
  app.command("setup device LGX_R4");
  app.command("setup next");
  ASSERT_TRUE(step_shows(app, "connection")) << app.output();
  ASSERT_TRUE(app.wait_for_line("SetupView: connection step: Connected", AppProcess::kStartTimeout)) << app.output();
  ASSERT_TRUE(next_enabled(app, "connection")) << app.output();
  app.command("setup next");

  // No preset picked, tracks unchanged: each says so and moves on, writing nothing.
  ASSERT_TRUE(step_shows(app, "preset")) << app.output();
  app.command("setup next");
  ASSERT_TRUE(step_shows(app, "tracks")) << app.output();
  app.command("setup next");
  ASSERT_TRUE(app.wait_for_line("SetupView: You can customize tracks later under Setup", AppProcess::kStepTimeout));

  // The streaming key, cleaned, then the flash commit.
  ASSERT_TRUE(step_shows(app, "vantri")) << app.output();
  pty.logger().clear_received();
  app.command("setup key ab-c d_1!");
  app.command("setup next");
  ASSERT_TRUE(app.wait_for_line("SetupView: Updating Streaming Key ...  Success", AppProcess::kStepTimeout))
      << app.output();
  // Only the connectivity section (in as many commands as the link splits it into), then the commit.
  std::vector<std::string> writes;
  std::vector<std::string> keys;
  for (const Json& cmd : pty.logger().received_commands()) {
    if (!cmd.is_object() || cmd.empty()) continue;
    const std::string name = cmd.begin().key();
    const Json& body = cmd.begin().value();
    const Json* conn = body.is_object() && body.contains("connCfg") ? &body["connCfg"] : &body;
    if (name == "setConnCfg" && conn->is_object() && conn->contains("telCfg") && (*conn)["telCfg"].is_object()) {
      keys.push_back((*conn)["telCfg"].value("deviceId", ""));
    }
    if ((name.rfind("set", 0) == 0 && name != "setTelemetry") || name == "flashCfg") writes.push_back(name);
  }
  EXPECT_EQ(keys, std::vector<std::string>{"abcd_1"});
  ASSERT_FALSE(writes.empty());
  EXPECT_EQ(writes.back(), "flashCfg");
  EXPECT_EQ(std::set<std::string>(writes.begin(), writes.end()), (std::set<std::string>{"setConnCfg", "flashCfg"}));

  // The cellular step's write is refused: "Oops!", and the step stays with NEXT enabled.
  ASSERT_TRUE(step_shows(app, "cellservice")) << app.output();
  pty.logger().refuse("setConnCfg");
  app.command("setup next");
  ASSERT_TRUE(app.wait_for_line("SetupView: popup Oops!: We had a problem updating the device.", 90s)) << app.output();
  ASSERT_TRUE(next_enabled(app, "cellservice")) << app.output();
  EXPECT_FALSE(app.find_line("SetupView: showing step tour"));

  // EXIT, continuing next time: the preference stays, the start screen follows.
  app.command("setup exit ok");
  ASSERT_TRUE(app.wait_for_line("SetupView: setup finished; show again next time: true", AppProcess::kStepTimeout));
  ASSERT_TRUE(app.wait_for_line("VelquistApp: showing home", AppProcess::kStepTimeout)) << app.output();

  // d on the home screen: the dashboard, streaming at 50; Escape: home again at 1.
  const std::size_t before_dash = app.lines().size();
  app.command("key d");
  ASSERT_TRUE(app.wait_for_line("VelquistApp: showing dash", AppProcess::kStepTimeout, before_dash)) << app.output();
  EXPECT_TRUE(wait_until([&] { return last_rate(pty.logger()) == 50; }, 30s, "50 Hz asked for"));
  // With a fix and no catalogue track near, the dashboard asks for the track: Escape closes that question
  // first (the newest handler answers first), a second Escape goes home.
  ASSERT_TRUE(popup_shown(app, "Race track setup")) << app.output();
  app.command("key Escape");
  ASSERT_TRUE(popup_shown(app, "Race track setup", false)) << app.output();
  EXPECT_FALSE(app.find_line("VelquistApp: showing home", before_dash));
  const std::size_t before_home = app.lines().size();
  app.command("key Escape");
  ASSERT_TRUE(app.wait_for_line("VelquistApp: showing home", AppProcess::kStepTimeout, before_home)) << app.output();
  EXPECT_TRUE(wait_until([&] { return last_rate(pty.logger()) == 1; }, 30s, "1 Hz asked for"));

  app.command("nav exit");
  ASSERT_TRUE(app.wait_for_exit(AppProcess::kStepTimeout).has_value()) << app.output();
}

}  // namespace setup_e2e_test
