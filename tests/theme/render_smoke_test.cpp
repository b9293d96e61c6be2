/*
 * Loads a small QML scene coloured by the Velquist module, grabs the view offscreen and checks the
 * item's width and one pixel's colour.
 */
#include "support/ui/render.h"

#include <QQuickItem>

#include <gtest/gtest.h>

TEST(RenderSmoke, VelquistModuleLoadsOffscreen) {
  velquist::test::QmlFixture f(R"(
import QtQuick
import Velquist
Rectangle { objectName: "r"; color: ColorScheme.primary; width: Metrics.dp(10); height: 10 }
)", QSize(40, 20));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  QImage img = f.grab("render_smoke");
  EXPECT_EQ(f.root()->width(), 40);  // sized to the view
  EXPECT_EQ(QColor(img.pixel(5, 5)), QColor("#F44336"));
}
