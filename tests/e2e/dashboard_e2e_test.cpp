// End-to-end: the real program's dashboard against the fake logger streaming a car on a lap. The default
// pages are built, the logger is asked to stream, and two screenshots a moment apart differ where the
// gauges are: the values move. The screenshot is kept under VELQUIST_SCREENSHOTS when that names a folder.
#include "support/app_process.h"
#include "support/fake_logger.h"
#include "support/test_paths.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

using namespace velquist;
using namespace velquist::test;
using namespace std::chrono_literals;

namespace dashboard_e2e_test {

// Pixels that differ between the two images in the band above the gauge bar.
long long changed_pixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return -1;
  long long changed = 0;
  for (int y = 0; y < a.height() * 3 / 4; ++y) {
    for (int x = 0; x < a.width(); ++x) changed += a.pixel(x, y) != b.pixel(x, y);
  }
  return changed;
}

}  // namespace dashboard_e2e_test

TEST(DashboardE2E, TheDefaultPagesShowMovingLiveValues) {
  FakeLogger logger = FakeLogger::with_driving_data();
  logger.serve_configuration(FakeLogger::fixture("config/lgxcfg_minimal.logger.json"));
  FakeLoggerPty pty(std::move(logger));
  AppProcess app;
  ASSERT_TRUE(app.start({"--port", QString::fromStdString(pty.path())}));
  ASSERT_TRUE(app.wait_for_line("VelquistApp: configuration read", AppProcess::kStartTimeout)) << app.output();

  app.command("nav dash");
  ASSERT_TRUE(app.wait_for_line("VelquistApp: showing dash", AppProcess::kStepTimeout)) << app.output();
  // The dashboard asks for streaming; wait for a few seconds of it.
  ASSERT_TRUE(wait_until([&] { return pty.logger().samples_sent() > 150; }, AppProcess::kStepTimeout, "streaming"))
      << app.output();

  QTemporaryDir dir;
  const QByteArray keep = qgetenv("VELQUIST_SCREENSHOTS");
  const QString first = keep.isEmpty() ? dir.filePath("dash_1.png") : QDir(QString::fromLocal8Bit(keep)).filePath("dashboard_live.png");
  const QString second = dir.filePath("dash_2.png");
  app.command("screenshot " + first.toStdString());
  ASSERT_TRUE(app.wait_for_line("VelquistApp: screenshot " + first.toStdString() + " saved", AppProcess::kStepTimeout))
      << app.output();
  const int sent = pty.logger().samples_sent();
  ASSERT_TRUE(wait_until([&] { return pty.logger().samples_sent() > sent + 50; }, AppProcess::kStepTimeout, "more data"));
  app.command("screenshot " + second.toStdString());
  ASSERT_TRUE(app.wait_for_line("VelquistApp: screenshot " + second.toStdString() + " saved", AppProcess::kStepTimeout));

  const QImage a(first), b(second);
  ASSERT_FALSE(a.isNull());
  EXPECT_GT(dashboard_e2e_test::changed_pixels(a, b), 100) << "the gauges' values moved";

  app.command("nav exit");
  EXPECT_EQ(app.wait_for_exit(AppProcess::kStepTimeout), std::optional<int>(0)) << app.output();
  EXPECT_EQ(app.count_lines("DashboardView: could not restore"), 0u);
  EXPECT_EQ(app.count_lines("DashboardView: Error triggering alerts"), 0u);
}
