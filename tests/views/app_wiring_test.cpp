// The application as it wires itself: the real object graph, its screens and its window (offscreen), the
// fake logger on a pseudo-terminal and a fresh user data folder, driven through the side menu, the
// Escape key and clicks on what is shown.
#include "support/ui/app_fixture.h"

#include "api/lgxapi.h"
#include "views/app/velquist_app.h"

#include <gtest/gtest.h>

using namespace velquist;
using namespace velquist::test;

namespace app_wiring_test {

TEST(AppWiringTest, StartsConnectedToTheLoggerOnTheHomeScreen) {
  AppFixture app;
  ASSERT_TRUE(app.start());
  EXPECT_EQ(app.current_screen(), VelquistApp::VIEW_HOME);
  EXPECT_TRUE(app.app().vq_api().connected());
  EXPECT_GE(app.logger()->logger().count("getVer"), 1);
  EXPECT_TRUE(app.shown("screen_home"));
  EXPECT_EQ(app.popups(), std::vector<std::string>{});

  // The side menu's values reach their screens.
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_STATUS));
  EXPECT_TRUE(app.shown("screen_status"));
  EXPECT_FALSE(app.shown("screen_home"));
}

}  // namespace app_wiring_test
