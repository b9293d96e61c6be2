// The heat legend: its labels, the bar's row colours, and a disabled bar keeping its drawing.
#include "widgets/gauges/heat_legend.h"

#include "support/ui/render.h"

#include <gtest/gtest.h>

#include <QQuickView>

namespace velquist {
namespace heat_legend_test {

TEST(HeatLegend, ValuesAreWholeNumbersWhenWholeAndAsTheyAreOtherwise) {
  // The million guards against exponent notation, and the negative fraction against losing its
  // sign or leading zero.
  const std::vector<std::pair<double, const char*>> cases = {
      {0, "0"}, {7.0, "7"}, {120.5, "120.5"}, {-2, "-2"}, {0.1, "0.1"}, {1e6, "1000000"}, {-0.25, "-0.25"}};
  for (const auto& [v, text] : cases) EXPECT_EQ(heat_legend_value_text(v), text) << v;
}

TEST(HeatLegend, RowsRunFromBlueAtTheBottomToRedAtTheTop) {
  // Rows are stored from the bottom up, and row i takes the gradient at i / 100. The last one is
  // therefore at 0.99 and not quite pure red, which is why some green is allowed below.
  const auto rows = HeatLegendBar::row_colors(100);
  ASSERT_EQ(rows.size(), 100u) << "one line per pixel row";
  EXPECT_EQ(rows.front(), (Rgb8{0, 0, 255}));
  const HeatColorGradient gradient;
  for (int i : {1, 33, 50, 66, 99}) EXPECT_EQ(rows[std::size_t(i)], gradient.get_color_value_rgb(i / 100.0)) << i;
  EXPECT_EQ(rows.back()[0], 255) << "the top row is near red";
  EXPECT_LE(rows.back()[1], 8);
  // A bar without height yields no rows.
  EXPECT_TRUE(HeatLegendBar::row_colors(0).empty());
}

TEST(HeatLegend, ShowsItsLabelsAndKeepsTheBarWhileDisabled) {
  test::QmlFixture f(
      "import QtQuick\nimport Velquist\nRectangle { color: \"grey\"\n"
      "  HeatLegend { objectName: \"legend\"; width: 180; height: 100; min_value: 0; max_value: 120.5; "
      "title: \"TyreTemp\" } }\n",
      QSize(200, 140));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  QQuickItem* legend = test::child(f, "legend");
  ASSERT_TRUE(legend);
  EXPECT_EQ(test::child(f, "heat_legend_max")->property("text").toString(), "120.5");
  EXPECT_EQ(test::child(f, "heat_legend_min")->property("text").toString(), "0");
  EXPECT_EQ(test::child(f, "heat_legend_title")->property("text").toString(), "TyreTemp");
  auto* bar = qobject_cast<HeatLegendBar*>(test::child(f, "heat_legend_bar"));
  ASSERT_TRUE(bar);
  ASSERT_EQ(bar->rows().size(), 100u);
  const QImage shot = f.grab("heat_legend");
  // Item coordinates run downwards while rows run upwards, so y = 99 shows row 0 and y = 0 shows
  // row 99. The grab is in scene coordinates, hence the mapping.
  const QPoint bottom = bar->mapToScene(QPointF(10, 99)).toPoint();
  const QPoint top = bar->mapToScene(QPointF(10, 0)).toPoint();
  EXPECT_EQ(shot.pixelColor(bottom), QColor(0, 0, 255));
  EXPECT_EQ(shot.pixelColor(top).red(), 255);

  // Must come before the height change, or the bar would redraw at 60 rows and there would be no
  // old drawing to keep.
  legend->setEnabled(false);
  legend->setHeight(60);
  EXPECT_EQ(bar->rows().size(), 100u) << "disabled: the old bar stays";
  legend->setEnabled(true);
  // The size does not change again here, so enabling alone has to trigger the redraw.
  EXPECT_EQ(bar->rows().size(), 60u) << "enabled again: redrawn at the new size";
  legend->setProperty("max_value", 7.0);
  EXPECT_EQ(test::child(f, "heat_legend_max")->property("text").toString(), "7");
}

}  // namespace heat_legend_test
}  // namespace velquist
