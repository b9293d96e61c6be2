// The application's own crash handler, as the application installs it: an exception escaping a handler on
// the GUI thread is logged with the stack where it was raised, and the application goes on; an error a
// worker thread reports reaches the crash reporter with the stack where it was raised.
#include "support/ui/app_fixture.h"

#include "databus/databus.h"
#include "sentry/sentry_handler.h"
#include "support/http_server.h"
#include "support/json_text.h"
#include "util/gui_thread.h"
#include "views/app/velquist_app.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace velquist {
namespace app_crash_trace_test {

using test::AppFixture;
using test::AppFixtureOptions;
using test::FakeLogger;

[[gnu::noinline]] void refresh_lap_table() {
  throw std::out_of_range("lap 9 of 8");
  asm volatile("");
}

TEST(AppCrashTrace, AnExceptionOnTheGuiThreadIsLoggedWithTheStackWhereItWasRaised) {
  AppFixture app;
  ASSERT_TRUE(app.start());
  bool later = false;
  post_to_gui([] { refresh_lap_table(); });
  post_to_gui([&later] { later = true; });
  ASSERT_TRUE(app.frames_until([&] { return later; }, "the call after the failing one"));
  std::string trace;
  for (const auto& line : app.log().texts(spdlog::level::critical)) {
    if (line.find("stack, innermost first") != std::string::npos) trace = line;
  }
  EXPECT_NE(trace.find("\n#0 velquist::app_crash_trace_test::refresh_lap_table()"), std::string::npos) << trace;
  EXPECT_TRUE(app.log().contains_text("std::out_of_range: lap 9 of 8"));
  // The application is still there.
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_STATUS));
}

[[gnu::noinline]] void check_oil_pressure(const ChannelValueMap&) {
  throw std::domain_error("oil pressure sensor open circuit");
  asm volatile("");
}

// A data bus listener that fails on the thread feeding the bus (the logger link's, not the GUI thread):
// the application hands the failure to the crash reporter, and the report names the function that raised
// it as the innermost frame of its stack.
TEST(AppCrashTrace, AWorkerThreadsReportCarriesTheStackWhereItsErrorWasRaised) {
  test::HttpServer service;
  QTemporaryDir dir;
  const std::string config = dir.path().toStdString() + "/sentry.cfg";
  std::ofstream(config) << "http://0123456789abcdef@127.0.0.1:" << service.port() << "/7";
  ASSERT_TRUE(sentry_init("test", config));
  AppFixtureOptions options;
  FakeLogger logger = FakeLogger::with_lap_data();
  logger.serve_configuration(FakeLogger::fixture("config/lgxcfg_minimal.logger.json"));
  options.logger.emplace(std::move(logger));
  AppFixture app(std::move(options));
  ASSERT_TRUE(app.start());

  const std::thread::id gui = std::this_thread::get_id();
  std::atomic<bool> failing{true};
  std::atomic<bool> off_gui{false};
  DataBus& bus = app.app().databus();
  const auto listener = bus.addSampleListener([&](const ChannelValueMap& values) {
    if (!failing) return;
    off_gui = std::this_thread::get_id() != gui;
    check_oil_pressure(values);
  });
  // Every sample fails; at most one report a second goes out.
  const bool reported = app.frames_until([&] { return service.request_count() > 0; }, "a crash report");
  failing = false;
  bus.remove_sample_listener(listener);
  sentry_shutdown();
  ASSERT_TRUE(reported);
  EXPECT_TRUE(off_gui);

  const auto lines = test::json_lines(service.requests().at(0).body);
  ASSERT_EQ(lines.size(), 3u);
  const Json& event = lines[2];
  EXPECT_EQ(event["message"]["formatted"], "Databus: error during notify_listeners: : std::domain_error: oil pressure sensor open circuit");
  const Json& error = event["exception"]["values"].at(0);
  EXPECT_EQ(error["type"], "std::domain_error");
  EXPECT_EQ(error["value"], "oil pressure sensor open circuit");
  const Json& frames = error["stacktrace"]["frames"];
  ASSERT_TRUE(frames.is_array() && !frames.empty()) << event.dump(2);
  const std::string innermost = frames.back().value("function", "");
  EXPECT_EQ(innermost.rfind("velquist::app_crash_trace_test::check_oil_pressure(", 0), 0u) << event.dump(2);
}

}  // namespace app_crash_trace_test
}  // namespace velquist
