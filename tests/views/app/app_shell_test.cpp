// The application shell's own pieces: the command line, the theme colours, the crash handler that keeps
// the GUI loop going, and the main screen area.
#include "sentry/sentry_handler.h"
#include "support/http_server.h"
#include "support/log_capture.h"
#include "support/wait.h"
#include "theme/app_theme.h"
#include "uix/kit_theme.h"
#include "util/frame_clock.h"
#include "util/gui_thread.h"
#include "views/app/app_args.h"
#include "views/app/crash_handler.h"
#include "views/app/main_screen_manager.h"

#include <QQuickItem>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

using namespace velquist;
using velquist::test::LogCapture;
using velquist::test::wait_until;
using namespace std::chrono_literals;

namespace {
QStringList argv(std::initializer_list<const char*> args) {
  QStringList out{"velquist"};
  for (const char* a : args) out << a;
  return out;
}
}  // namespace

TEST(AppArgs, WindowSize) {
  struct Case {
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
  EXPECT_FALSE(b.conn_type.has_value());
  EXPECT_FALSE(b.telemetryhost.has_value());

  // Options that are not ours are logged and ignored; the rest still counts.
  LogCapture log(spdlog::level::warn);
  const AppArgs c = parse_app_args(argv({"--bogus", "--port", "/dev/x"}));
  EXPECT_EQ(c.port, "/dev/x");
  EXPECT_TRUE(log.contains_text("bogus"));
}

TEST(AppTheme, Colours) {
  EXPECT_EQ(AppTheme::to_qcolor(AppTheme::default_items_bg_color()), QColor(0x28, 0x28, 0x28));
  // The hover colour is the item colour brightened by 30 %.
  EXPECT_EQ(AppTheme::to_qcolor(AppTheme::default_items_bg_hover_color()), QColor(0x34, 0x34, 0x34));
  EXPECT_EQ(AppTheme::to_qcolor(AppTheme::default_accent_color()), QColor(0x28, 0x44, 0x6c));
  EXPECT_EQ(AppTheme::to_qcolor(AppTheme::default_background_color()), QColor(0x15, 0x15, 0x15));
  EXPECT_EQ(AppTheme::to_qcolor(AppTheme::default_foreground_color()), QColor(0xde, 0xde, 0xde));
  EXPECT_EQ(AppTheme::default_items_bg_color()[3], 1.0);
  // The kit reads the same theme: the Material shades it paints with, and the list colours.
  const std::pair<QColor, QColor> kit[] = {
      {KitTheme::primary_color(), QColor(0x60, 0x7D, 0x8B)}, {KitTheme::primary_light(), QColor(0xB0, 0xBE, 0xC5)},
      {KitTheme::primary_dark(), QColor(0x26, 0x32, 0x38)},  {KitTheme::accent_color(), QColor(0x00, 0xBC, 0xD4)},
      {KitTheme::accent_dark(), QColor(0x00, 0x97, 0xA7)},   {KitTheme::text_color(), QColor(0xFF, 0xFF, 0xFF)},
      {KitTheme::icon_color(), QColor(0xFF, 0xFF, 0xFF)},    {KitTheme::items_bg_color(), QColor(0x28, 0x28, 0x28)},
      {KitTheme::items_bg_hover_color(), QColor(0x34, 0x34, 0x34)},
      {KitTheme::background_color(), QColor(0x15, 0x15, 0x15)},
      {KitTheme::background_light(), QColor(0x42, 0x42, 0x42)},
  };
  for (const auto& [got, want] : kit) EXPECT_EQ(got.name(), want.name());
}

TEST(CrashHandler, EscapingExceptionsAreLoggedReportedAndTheLoopGoesOn) {
  std::vector<std::string> reported;
  CrashHandler handler([&](std::string_view where, const CrashStack&) {
    reported.emplace_back(where);
    return true;
  });
  handler.install();
  LogCapture log(spdlog::level::info);

  bool later_ran = false;
  post_to_gui([] { throw std::runtime_error("button handler broke"); });
  frame_clock().next_frame([](double) { throw std::logic_error("scheduled call broke"); });
  post_to_gui([&] { later_ran = true; });
  ASSERT_TRUE(wait_until([&] { return later_ran && reported.size() == 2; }, 10s, "handlers after the failures"));
  CrashHandler::uninstall();

  const auto critical = log.texts(spdlog::level::critical);
  ASSERT_GE(critical.size(), 2u);
  std::string all;
  for (const auto& c : critical) all += c + "\n";
  EXPECT_NE(all.find("button handler broke"), std::string::npos) << all;
  EXPECT_NE(all.find("scheduled call broke"), std::string::npos) << all;
}

namespace app_shell_test {

// A named chain of calls, so the stack shows where the error came from.
[[gnu::noinline]] void raise_lap_chart_error(int depth) {
  if (depth == 0) throw std::out_of_range("lap index 7");
  raise_lap_chart_error(depth - 1);
  asm volatile("");  // no tail call: every level keeps its frame
}

[[gnu::noinline]] void draw_lap_chart() {
  raise_lap_chart_error(2);
  asm volatile("");
}

}  // namespace app_shell_test

TEST(CrashHandler, TheStackWhereTheErrorWasRaisedIsLoggedAndGoesWithTheCrashReport) {
  // The crash reporter against a service on loopback, its rate limit already passed.
  QTemporaryDir dir;
  test::HttpServer service;
  const std::string cfg = dir.path().toStdString() + "/sentry.cfg";
  std::ofstream(cfg) << "http://c0ffee@127.0.0.1:" << service.port() << "/42";
  double now = 100;
  SentryHandler reporter([&now] { return now; });
  ASSERT_TRUE(reporter.init("2.18.0", cfg));
  now = 200;

  CrashHandler handler([&](std::string_view, const CrashStack& stack) {
    return reporter.handle(std::current_exception(), std::nullopt, stack);
  });
  handler.install();
  LogCapture log(spdlog::level::info);
  bool later_ran = false;
  post_to_gui([] { app_shell_test::draw_lap_chart(); });
  post_to_gui([&] { later_ran = true; });
  ASSERT_TRUE(wait_until([&] { return later_ran; }, 10s, "the handler after the failure"));
  CrashHandler::uninstall();

  // The log: the error, then where it was raised, innermost first: three levels of raise_lap_chart_error
  // under draw_lap_chart.
  const auto critical = log.texts(spdlog::level::critical);
  std::string trace;
  for (const auto& c : critical) {
    if (c.find("stack, innermost first") != std::string::npos) trace = c;
  }
  ASSERT_FALSE(trace.empty()) << ::testing::PrintToString(critical);
  EXPECT_NE(trace.find("raised in: post_to_gui: callback failed: "), std::string::npos) << trace;
  const auto first = trace.find("#0 app_shell_test::raise_lap_chart_error(int)");
  const auto caller = trace.find("app_shell_test::draw_lap_chart()");
  EXPECT_NE(first, std::string::npos) << trace;
  EXPECT_NE(caller, std::string::npos) << trace;
  EXPECT_LT(first, caller);

  // The report carries the same stack, outermost frame first as the service reads it.
  ASSERT_TRUE(service.wait_for_requests(1, 10s));
  ASSERT_TRUE(reporter.flush(5.0));
  std::istringstream body(service.requests()[0].body);
  std::string line, payload;
  while (std::getline(body, line)) {
    if (!line.empty()) payload = line;
  }
  const Json exception = Json::parse(payload)["exception"]["values"][0];
  EXPECT_EQ(exception["type"], "std::out_of_range");
  const Json& frames = exception["stacktrace"]["frames"];
  ASSERT_GE(frames.size(), 4u) << exception.dump();
  // (The compiler may name a function's local alias: "... [clone .localalias]".)
  auto named = [](const Json& frame, const std::string& function) {
    return frame.value("function", "").rfind(function, 0) == 0;
  };
  EXPECT_TRUE(named(frames.back(), "app_shell_test::raise_lap_chart_error(int)")) << exception.dump();
  EXPECT_TRUE(named(frames[frames.size() - 4], "app_shell_test::draw_lap_chart()")) << exception.dump();
  EXPECT_TRUE(frames.back().contains("instruction_addr"));
}

TEST(CrashHandler, AnExceptionRaisedOnAnotherThreadGetsNoStackOfTheGuiThread) {
  std::vector<CrashStack> stacks;
  CrashHandler handler([&](std::string_view, const CrashStack& stack) {
    stacks.push_back(stack);
    return true;
  });
  handler.install();
  // A raise on the GUI thread that is caught, then an error made elsewhere re-raised here.
  try {
    app_shell_test::draw_lap_chart();
  } catch (const std::exception&) {
  }
  std::exception_ptr elsewhere;
  std::thread([&] {
    try {
      throw std::runtime_error("from a worker");
    } catch (...) {
      elsewhere = std::current_exception();
    }
  }).join();
  post_to_gui([elsewhere] { std::rethrow_exception(elsewhere); });
  ASSERT_TRUE(wait_until([&] { return stacks.size() == 1; }, 10s, "the report"));
  CrashHandler::uninstall();
  EXPECT_TRUE(stacks[0].empty()) << "the caught raise's stack is not this error's";
}

// A real signal to this process reaches the GUI thread through the handler's pipe, named as it is.
TEST(CrashHandler, StopSignalsStopTheApplicationAndAreNamedAsTheyAre) {
  // The handler stays installed for the rest of the process: what it calls outlives the test.
  struct Seen {
    CrashHandler handler{[](std::string_view, const CrashStack&) { return false; }};
    int stops = 0;
    std::vector<int> received;
  };
  const auto seen = std::make_shared<Seen>();
  install_interrupt_handler([seen](int signal) {
    seen->received.push_back(signal);
    seen->handler.handle_interrupt(signal, [seen] { ++seen->stops; });
  });
  const int& stops = seen->stops;
  struct Case {
    int signal;
    const char* logged;
    const char* never;
  };
  const Case cases[] = {
      {SIGINT, "CrashHandler: keyboard interrupt (SIGINT), stopping the application", "termination"},
      {SIGTERM, "CrashHandler: termination requested (SIGTERM), stopping the application", "keyboard"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    LogCapture log(spdlog::level::info);
    const int before = stops;
    ASSERT_EQ(::raise(c.signal), 0);
    ASSERT_TRUE(wait_until([&] { return stops == before + 1; }, 10s, "the stop"));
    EXPECT_EQ(seen->received.back(), c.signal);
    EXPECT_TRUE(log.contains_text(c.logged));
    EXPECT_FALSE(log.contains_text(c.never));
  }
}

TEST(MainScreenManager, ShowsOneScreenAtATime) {
  QQuickItem container;
  MainScreenManager m(&container);
  auto* home = new QQuickItem;
  auto* status = new QQuickItem;
  m.switch_to("home", home);
  EXPECT_EQ(m.current(), "home");
  EXPECT_TRUE(home->isVisible());
  m.switch_to("status", status);
  EXPECT_EQ(status->parentItem(), &container);
  EXPECT_FALSE(home->isVisible());
  EXPECT_TRUE(status->isVisible());
  m.set_current("home");
  EXPECT_TRUE(home->isVisible());
  EXPECT_FALSE(status->isVisible());
  m.set_current("nowhere");  // unknown names change nothing
  EXPECT_EQ(m.current(), "home");
  delete home;
  delete status;
}
