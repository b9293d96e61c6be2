// The program on a display draws its window as the display's OpenGL allows: where the processor draws
// OpenGL (Xvfb's llvmpipe), with the software scene graph; on a graphics processor, with OpenGL. The
// toolkit's own variable, set by the user, is followed instead. (On a display only: run through
// tests/support/runner/with-display.)
#include "support/app_process.h"
#include "views/app/scene_graph_choice.h"

#include <gtest/gtest.h>

#include <QImage>

#include <optional>
#include <string>

using namespace velquist;
using namespace velquist::test;

namespace scene_graph_e2e_test {

void on_the_display(AppProcess& app) {
  app.set_env("QT_QPA_PLATFORM", QStringLiteral("xcb"));
  // with-display's choice for the suites that check what OpenGL draws; the program is to make its own.
  app.set_env("QSG_RHI_BACKEND", std::nullopt);
  app.set_env("QT_QUICK_BACKEND", std::nullopt);
}

TEST(SceneGraphE2E, TheProgramDrawsAsTheDisplaysOpenGLAllows) {
  if (!qEnvironmentVariableIsSet("VELQUIST_TEST_DISPLAY")) GTEST_SKIP() << "needs a display";
  const std::optional<std::string> renderer = probe_gl_renderer();
  ASSERT_TRUE(renderer && !renderer->empty()) << "a display with OpenGL names its renderer";
  const SceneGraphChoice expected = choose_scene_graph(renderer);

  AppProcess app;
  on_the_display(app);
  ASSERT_TRUE(app.start({"--port", "/nonexistent/tty"}));
  const std::string chosen = std::string("VelquistApp: the window is drawn with the ") +
                             (expected.software ? "software" : "OpenGL") + " scene graph: " + expected.reason;
  EXPECT_TRUE(app.wait_for_line(chosen, AppProcess::kStartTimeout)) << app.output();
  EXPECT_EQ(app.count_lines("the window is drawn"), 1u) << "said once";
  // The start screen, drawn.
  ASSERT_TRUE(app.wait_for_line("VelquistApp: showing ", AppProcess::kStartTimeout)) << app.output();
  const QString shot = app.home() + "/drawn.png";
  app.command("screenshot " + shot.toStdString());
  ASSERT_TRUE(app.wait_for_line("VelquistApp: screenshot " + shot.toStdString() + " saved", AppProcess::kStepTimeout));
  const QImage image(shot);
  int differing = 0;
  for (int y = 0; y < image.height(); y += 4)
    for (int x = 0; x < image.width(); x += 4) differing += image.pixel(x, y) != image.pixel(0, 0) ? 1 : 0;
  EXPECT_GT(differing, 500) << "the window shows its screen";
  app.command("nav exit");
  EXPECT_EQ(app.wait_for_exit(AppProcess::kStepTimeout), std::optional<int>(0)) << app.output();

  AppProcess told;
  on_the_display(told);
  told.set_env("QSG_RHI_BACKEND", QStringLiteral("opengl"));
  ASSERT_TRUE(told.start({"--port", "/nonexistent/tty"}));
  EXPECT_TRUE(told.wait_for_line("VelquistApp: the window is drawn as QSG_RHI_BACKEND=opengl asks",
                                 AppProcess::kStartTimeout))
      << told.output();
  EXPECT_EQ(told.count_lines("scene graph:"), 0u) << "nothing probed";
  told.command("nav exit");
  EXPECT_EQ(told.wait_for_exit(AppProcess::kStepTimeout), std::optional<int>(0)) << told.output();
}

}  // namespace scene_graph_e2e_test
