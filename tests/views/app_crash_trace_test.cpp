// The application's own crash handler, as the application installs it: an exception escaping a handler on
// the GUI thread is logged with the stack where it was raised, and the application goes on.
#include "support/ui/app_fixture.h"

#include "util/gui_thread.h"
#include "views/app/velquist_app.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace velquist {
namespace app_crash_trace_test {

using test::AppFixture;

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

}  // namespace app_crash_trace_test
}  // namespace velquist
