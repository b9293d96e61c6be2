// The application shell's own pieces: the command line, the theme colours, the crash handler that keeps
// the GUI loop going, and the main screen area.
#include "support/log_capture.h"
#include "support/wait.h"
#include "theme/app_theme.h"
#include "util/frame_clock.h"
#include "util/gui_thread.h"
#include "views/app/app_args.h"
#include "views/app/crash_handler.h"
#include "views/app/main_screen_manager.h"

#include <QQuickItem>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace velquist;
using velquist::test::LogCapture;
using velquist::test::wait_until;
using namespace std::chrono_literals;

namespace {
// Puts the program name first, as in a real argument vector, so the options under test start at
// index 1.
QStringList argv(std::initializer_list<const char*> args) {
  QStringList out{"velquist"};
  for (const char* a : args) out << a;
  return out;
}
}  // namespace

// Runs both spellings of the option, with a space and with "=". A value that is no number, lacks
// its height or has a zero width gives the default 1024x576 and a warning.
TEST(AppArgs, WindowSize) {
  struct Case {
    // The array behind each braced list lives as long as `cases`, because the list initializes a
    // member of the aggregate directly. A copy of a Case kept beyond that would point at a dead
    // array.
    std::initializer_list<const char*> args;
    QSize size;
    bool warned;
  } cases[] = {
      {{}, {1024, 576}, false},
      {{"--size", "1280x720"}, {1280, 720}, false},
      {{"--size=800x480"}, {800, 480}, false},
      {{"--size", "big"}, {1024, 576}, true},
      {{"--size", "1280x"}, {1024, 576}, true},
      {{"--size", "0x720"}, {1024, 576}, true},
  };
  for (const auto& c : cases) {
    // A fresh capture for each case, so a warning from an earlier one cannot count. The comparison
    // below also requires valid sizes, and no size at all, to stay silent.
    LogCapture log(spdlog::level::warn);
    EXPECT_EQ(parse_app_args(argv(c.args)).size, c.size);
    EXPECT_EQ(parse_window_size(argv(c.args)), c.size);
    EXPECT_EQ(log.contains_text("--size"), c.warned);
  }
}

TEST(AppArgs, Options) {
  const AppArgs a = parse_app_args(
      argv({"-p", "/dev/ttyACM0", "--telemetryhost", "127.0.0.1", "--fps", "1", "--conn_type", "bt",
            "--multiprocessing-fork"}));
  EXPECT_EQ(a.port, "/dev/ttyACM0");
  EXPECT_EQ(a.telemetryhost, "127.0.0.1");
  EXPECT_TRUE(a.fps);
  EXPECT_EQ(a.conn_type, "bt");

  const AppArgs b = parse_app_args(argv({"--port", "127.0.0.1", "--fps", "0"}));
  EXPECT_EQ(b.port, "127.0.0.1");
  EXPECT_FALSE(b.fps);
  // Options not given stay empty optionals, distinct from options given with some value.
  EXPECT_FALSE(b.conn_type.has_value());
  EXPECT_FALSE(b.telemetryhost.has_value());

  // Options that are not ours are logged and ignored; the rest still counts.
  LogCapture log(spdlog::level::warn);
  // The unknown option stands right before a known one, so this fails if the parser takes "--port"
  // as the value of "--bogus".
  const AppArgs c = parse_app_args(argv({"--bogus", "--port", "/dev/x"}));
  EXPECT_EQ(c.port, "/dev/x");
  EXPECT_TRUE(log.contains_text("bogus"));
}

TEST(AppTheme, Colours) {
  // The hover value below follows from this one: 0x28 is 40, and 40 × 1.3 = 52, which is 0x34.
  EXPECT_EQ(AppTheme::to_qcolor(AppTheme::default_items_bg_color()), QColor(0x28, 0x28, 0x28));
  // The hover colour is the item colour brightened by 30 %.
  EXPECT_EQ(AppTheme::to_qcolor(AppTheme::default_items_bg_hover_color()), QColor(0x34, 0x34, 0x34));
  EXPECT_EQ(AppTheme::to_qcolor(AppTheme::default_accent_color()), QColor(0x28, 0x44, 0x6c));
  EXPECT_EQ(AppTheme::to_qcolor(AppTheme::default_background_color()), QColor(0x15, 0x15, 0x15));
  EXPECT_EQ(AppTheme::to_qcolor(AppTheme::default_foreground_color()), QColor(0xde, 0xde, 0xde));
  EXPECT_EQ(AppTheme::default_items_bg_color()[3], 1.0);
}

TEST(CrashHandler, EscapingExceptionsAreLoggedReportedAndTheLoopGoesOn) {
  std::vector<std::string> reported;
  CrashHandler handler([&](std::string_view where) {
    reported.emplace_back(where);
    return true;
  });
  handler.install();
  LogCapture log(spdlog::level::info);

  bool later_ran = false;
  // The failures take two routes, the event loop and the frame clock. `later_ran` is posted behind
  // the first one and shows the loop survived it; the wait also needs two reports, since the frame
  // callback runs on its own schedule.
  post_to_gui([] { throw std::runtime_error("button handler broke"); });
  frame_clock().next_frame([](double) { throw std::logic_error("scheduled call broke"); });
  post_to_gui([&] { later_ran = true; });
  ASSERT_TRUE(wait_until([&] { return later_ran && reported.size() == 2; }, 10s, "handlers after the failures"));
  // Uninstalled while `handler` and the `reported` vector its callback writes to still exist.
  CrashHandler::uninstall();

  const auto critical = log.texts(spdlog::level::critical);
  ASSERT_GE(critical.size(), 2u);
  std::string all;
  for (const auto& c : critical) all += c + "\n";
  EXPECT_NE(all.find("button handler broke"), std::string::npos) << all;
  EXPECT_NE(all.find("scheduled call broke"), std::string::npos) << all;
}

TEST(CrashHandler, KeyboardInterruptStopsTheApplication) {
  CrashHandler handler([](std::string_view) { return false; });
  LogCapture log(spdlog::level::info);
  int stops = 0;
  // Called directly, without install(); the stop callback has run by the time the call returns, so
  // no wait is needed.
  handler.handle_interrupt([&] { ++stops; });
  EXPECT_EQ(stops, 1);
  EXPECT_TRUE(log.contains_text("keyboard interrupt"));
}

TEST(MainScreenManager, ShowsOneScreenAtATime) {
  QQuickItem container;
  MainScreenManager m(&container);
  // Both items start without a parent and are deleted at the end, while the container still
  // exists; a deleted item detaches itself from its parent, so nothing is freed twice.
  auto* home = new QQuickItem;
  auto* status = new QQuickItem;
  m.switch_to("home", home);
  EXPECT_EQ(m.current(), "home");
  EXPECT_TRUE(home->isVisible());
  m.switch_to("status", status);
  EXPECT_EQ(status->parentItem(), &container);
  EXPECT_FALSE(home->isVisible());
  EXPECT_TRUE(status->isVisible());
  // Goes back by name alone: the manager still knows the item from the earlier switch_to, which
  // only hid it.
  m.set_current("home");
  EXPECT_TRUE(home->isVisible());
  EXPECT_FALSE(status->isVisible());
  m.set_current("nowhere");  // unknown names change nothing
  EXPECT_EQ(m.current(), "home");
  delete home;
  delete status;
}
