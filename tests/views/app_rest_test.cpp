// A window at rest draws (almost) nothing: after the setup wizard was shown and left, the home screen with
// the logger connected draws no more frames than the toolbar's receive blinks. Screens are hidden, not
// destroyed, so an animation of a hidden screen that went on would cost the window a frame at every step.
#include "support/ui/app_fixture.h"

#include "support/wait.h"
#include "views/app/velquist_app.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>

#include <chrono>

using namespace velquist;
using namespace velquist::test;

namespace app_rest_test {

// Frames the window draws per second while time passes for the frame clock and the event loop alike (the
// link's status arrives in real time, the buttons animate on the frame clock).
double frames_per_second(AppFixture& app, int steps) {
  int frames = 0;
  const auto counter = QObject::connect(app.window(), &QQuickWindow::frameSwapped, [&] { ++frames; });
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < steps; ++i) {
    app.clock().advance(AppFixture::FRAME);
    pump_events(std::chrono::milliseconds(static_cast<int>(AppFixture::FRAME * 1000)));
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  QObject::disconnect(counter);
  return frames / seconds;
}

TEST(AppRestTest, TheHomeScreenAtRestAfterTheWizardDrawsNoMoreThanTheToolbarsBlinks) {
  AppFixtureOptions options;
  options.first_start = true;
  AppFixture app(std::move(options));
  ASSERT_TRUE(app.start());
  QQuickItem* next = app.wait_shown("setup_next");
  ASSERT_TRUE(next);
  ASSERT_TRUE(app.frames_until([&] { return next->property("pulsing").toBool(); }, "the wizard's NEXT pulsing"));
  EXPECT_GT(frames_per_second(app, 10), 5) << "the pulse is drawn while the wizard is shown";

  app.app()._show_main_view(VelquistApp::VIEW_HOME);
  ASSERT_TRUE(app.wait_screen(VelquistApp::VIEW_HOME));
  ASSERT_FALSE(next->isVisible());
  frames_per_second(app, 10);  // what the switch itself draws
  EXPECT_LT(frames_per_second(app, 40), 5) << "frames a second at rest";
}

}  // namespace app_rest_test
