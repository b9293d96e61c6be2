// The chart widget: tick tables, the points a plot draws (window, column reduction, gaps, own ranges) and
// pixel probes of a rendered two-plot chart.
#include "uix/graph/graph.h"
#include "uix/graph/graph_ticks.h"
#include "uix/graph/plot.h"

#include <QQuickItem>
#include <QQuickView>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "support/comma_locale.h"
#include "support/ui/render.h"
#include "support/wait.h"

using namespace velquist;
using namespace std::chrono_literals;

namespace graph_test {

// The tests work upwards from plain calculations to a painted chart. Tick positions come straight
// from axis_ticks(). A LinePlot is given its points, then the ranges and pixel size through
// update(), and iterate_points() returns polylines in pixels, with y counted up from the bottom.
// The rendered tests load a Graph from QML, grab a frame so that layout and plot parameters are
// current, and then compare the reported geometry and single pixels with positions worked out by
// hand. NaN marks a missing value in the point data.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Ticks on a logarithmic axis are given as base 10 exponents, so 100 on the axis is expected as 2.
std::vector<double> logs(std::initializer_list<double> values) {
  std::vector<double> out;
  for (double v : values) out.push_back(std::log10(v));
  return out;
}

void expect_near_all(const std::vector<double>& got, const std::vector<double>& want, const std::string& what) {
  // The size check returns from this helper before the loop can index past the shorter list; the
  // calling test then goes on with its next case. Values are compared with a tolerance because
  // steps such as 0.1 have no exact binary form.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << what << " [" << i << "]";
}

// On a log axis lo and hi are plain values while the wanted ticks are exponents. The major field
// is the distance between ticks, but minor is the number of parts each such distance is cut into:
// major 1 with minor 5 gives steps of 0.2. On a linear axis, minor positions that fall on a major
// tick are left out.
struct TickCase {
  const char* name;
  bool log;
  double major, minor, lo, hi;
  std::vector<double> want_major, want_minor;
};

TEST(GraphTicks, Table) {
  const std::vector<TickCase> cases = {
      {"major 1 over 0..5, minor 1 adds nothing", false, 1, 1, 0, 5, {0, 1, 2, 3, 4, 5}, {}},
      {"major 1 minor 5 over 0..2", false, 1, 5, 0, 2, {0, 1, 2}, {0.2, 0.4, 0.6, 0.8, 1.2, 1.4, 1.6, 1.8}},
      {"ticks start at the lower bound", false, 1, 0, 1.5, 5, {1.5, 2.5, 3.5, 4.5}, {}},
      {"gauge grid: 10 over 0..100", false, 10, 0, 0, 100, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}, {}},
      {"a step that divides the range reaches its end", false, 0.1, 0, 0, 0.3, {0, 0.1, 0.2, 0.3}, {}},
      {"no major distance, no ticks", false, 0, 5, 0, 10, {}, {}},
      {"empty range, no ticks", false, 1, 0, 5, 5, {}, {}},
      {"inverted range, no ticks", false, 1, 0, 10, 0, {}, {}},
      {"decades without minor ticks are all minor", true, 1, 0, 1, 1000, {}, {1, 2, 3}},
      {"decades with nine steps between",
       true,
       1,
       10,
       1,
       150,
       {1, 2},
       logs({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100})},
      {"log axis with a bound at 0 has no ticks", true, 1, 0, 0, 100, {}, {}},
  };
  for (const auto& c : cases) {
    const graph::Ticks t = graph::axis_ticks(c.major, c.minor, c.log, c.lo, c.hi);
    expect_near_all(t.major, c.want_major, std::string(c.name) + " major");
    expect_near_all(t.minor, c.want_minor, std::string(c.name) + " minor");
  }
}

// A plot rectangle of w x h pixels at the buffer origin.
PlotParams params(double xmin, double xmax, double ymin, double ymax, double w, double h) {
  PlotParams p;
  p.xmin = xmin;
  p.xmax = xmax;
  p.ymin = ymin;
  p.ymax = ymax;
  // Only the ranges and the far corner are set. The near corner and the log flags keep their
  // defaults, so a case with log axes has to switch them on afterwards.
  p.x1 = w;
  p.y1 = h;
  return p;
}

// Gaps split a plot into several polylines, so the number of points drawn is the sum over them
// all.
std::size_t total_points(const std::vector<Polyline>& lines) {
  std::size_t n = 0;
  for (const auto& l : lines) n += l.size();
  return n;
}

TEST(GraphPoints, WindowKeepsOnePointBeyondEachEdge) {
  LinePlot plot;
  std::vector<double> xs(5000), ys(5000);
  for (int i = 0; i < 5000; ++i) xs[i] = i, ys[i] = i % 7;
  plot.set_points(xs, ys);
  // At this scale a column has no more than one point, so column reduction has nothing to drop and
  // the count shows the windowing alone.
  plot.update(params(1000, 2000, 0, 10, 1000, 100));  // one unit per pixel column
  const auto lines = plot.iterate_points();
  ASSERT_EQ(lines.size(), 1u);
  // The point at 2000 lies on the right edge and already closes the window, so 2001 is not taken:
  // 2000 - 999 + 1 = 1002.
  ASSERT_EQ(lines[0].size(), 1002u) << "points 999 to 2000";
  EXPECT_DOUBLE_EQ(lines[0].front().x(), -1.0);
  EXPECT_DOUBLE_EQ(lines[0].back().x(), 1000.0);
  // 2000 % 7 is 5, and a range of 10 over 100 pixels makes 10 pixels per unit, so y is 50.
  EXPECT_DOUBLE_EQ(lines[0].back().y(), (2000 % 7) * 10.0);
}

TEST(GraphPoints, ColumnsReduceToFirstLowestHighestLastInOrder) {
  LinePlot plot;
  const int n = 100000;
  std::vector<double> xs(n), ys(n, 50.0);
  for (int i = 0; i < n; ++i) xs[i] = i;
  ys[12345] = 100;  // one spike up
  ys[12340] = 0;    // and one down just before it, in the same column
  ys[77777] = 99;
  plot.set_points(xs, ys);
  plot.update(params(0, n - 1, 0, 100, 200, 100));  // 500 points per column
  const auto lines = plot.iterate_points();
  ASSERT_EQ(lines.size(), 1u);
  const Polyline& l = lines[0];
  // The last point maps to exactly x = 200 and opens a column of its own, hence 201 columns with
  // up to four points each. The lower bound is a first and a last point for each of the 200 full
  // columns.
  EXPECT_LE(l.size(), 4u * 201u);
  EXPECT_GE(l.size(), 2u * 200u);
  // Every spike survives, the low one before the high one.
  int low = -1, high = -1, other = -1;
  for (std::size_t i = 0; i < l.size(); ++i) {
    if (l[i].y() == 0.0) low = static_cast<int>(i);
    if (l[i].y() == 100.0) high = static_cast<int>(i);
    if (l[i].y() == 99.0) other = static_cast<int>(i);
  }
  ASSERT_GE(low, 0);
  ASSERT_GE(high, 0);
  ASSERT_GE(other, 0);
  // Both spikes fall in column 24, at about 24.68 and 24.69. The four ordinary points between them
  // are dropped, so the two must be neighbours, in the order of the data.
  EXPECT_EQ(high, low + 1);
  EXPECT_NEAR(l[static_cast<std::size_t>(high)].x(), 12345 * 200.0 / (n - 1), 1e-6) << "at its own x";
  // Equal x is allowed, since a column's points may coincide; a step backwards would mean the
  // extremes were put out in the wrong order.
  for (std::size_t i = 1; i < l.size(); ++i) EXPECT_LE(l[i - 1].x(), l[i].x()) << "x stays in order at " << i;
  EXPECT_DOUBLE_EQ(l.front().x(), 0.0);
  EXPECT_DOUBLE_EQ(l.back().x(), 200.0);

  // Switched off, every point of the window is drawn.
  plot.set_column_reduction(false);
  // No update() is needed after the switch: the plot still has its ranges, and the next call works
  // from all its points.
  EXPECT_EQ(total_points(plot.iterate_points()), static_cast<std::size_t>(n));
}

TEST(GraphPoints, ReductionMatchesAPlainScanOfEachColumn) {
  // Random-ish data with blocks of the cache cut at arbitrary column edges.
  LinePlot plot;
  const int n = 30011;
  std::vector<double> xs(n), ys(n);
  unsigned s = 7;
  for (int i = 0; i < n; ++i) {
    // Unsigned arithmetic wraps by definition, and the seed is fixed, so each run gets the same
    // data.
    s = s * 1103515245u + 12345u;
    xs[i] = i * 0.37;
    ys[i] = static_cast<double>((s >> 8) % 1000);
  }
  plot.set_points(xs, ys);
  // A y range of 1000 over 1000 pixels gives a scale of one, so drawn y values can be compared
  // directly with the data. Across, a column takes about 76 points.
  const PlotParams p = params(100, 9000, 0, 1000, 317, 1000);
  plot.update(p);
  const auto lines = plot.iterate_points();
  ASSERT_EQ(lines.size(), 1u);
  // For every column: the drawn lowest and highest y equal the lowest and highest of its points.
  std::map<long, std::pair<double, double>> want, got;
  const double sx = 317 / (9000.0 - 100.0);
  for (int i = 0; i < n; ++i) {
    // This break also keeps xs[i + 1] below within bounds: the data runs to 30010 * 0.37 =
    // 11103.7, so the loop stops well before the last element.
    if (i > 0 && xs[i - 1] >= 9000) break;  // past the first point right of the window
    const double px = (xs[i] - 100) * sx;
    if (xs[i + 1] < 100) continue;  // left of the point before the window
    // The point before the window, at 99.9, has a slightly negative pixel x. floor puts it in
    // column -1, where a plain cast would round towards zero and mix it into column 0.
    const long c = static_cast<long>(std::floor(px));
    // A column's first point sets both its lowest and its highest; later points can only widen
    // that pair.
    auto [it, fresh] = want.try_emplace(c, ys[i], ys[i]);
    if (!fresh) it->second = {std::min(it->second.first, ys[i]), std::max(it->second.second, ys[i])};
  }
  for (const QPointF& pt : lines[0]) {
    const long c = static_cast<long>(std::floor(pt.x()));
    auto [it, fresh] = got.try_emplace(c, pt.y(), pt.y());
    if (!fresh) it->second = {std::min(it->second.first, pt.y()), std::max(it->second.second, pt.y())};
  }
  EXPECT_EQ(got, want);
}

TEST(GraphPoints, MissingValuesBreakTheLineAndItGoesOnAfterThem) {
  LinePlot plot;
  plot.set_points({0, 1, 2, 3, 4, 5}, {kNaN, 10, 20, kNaN, 40, 50});
  plot.update(params(0, 10, 0, 100, 100, 100));
  const auto lines = plot.iterate_points();
  // The missing value at the start leaves no empty line behind, so the two runs of real values are
  // all there is.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], (Polyline{{10, 10}, {20, 20}}));
  EXPECT_EQ(lines[1], (Polyline{{40, 40}, {50, 50}}));
}

TEST(GraphPoints, ScalesAndOrderTable) {
  struct Case {
    const char* name;
    std::vector<double> xs, ys;
    PlotParams p;
    std::vector<Polyline> want;
  };
  // With ymin equal to ymax there is no scale to divide by, so 12 and 15 are drawn at 2 and 5. The
  // point at x = 11 is absent because the one at 10 already lies on the window's right edge.
  PlotParams flat = params(0, 10, 10, 10, 100, 100);
  PlotParams logs = params(1, 1000, 1, 100, 300, 200);
  // Three decades over 300 pixels and two over 200 both make 100 pixels per decade, so the value
  // 100 lands at 200. Inside this test the variable hides the logs() helper.
  logs.xlog = logs.ylog = true;
  const std::vector<Case> cases = {
      {"an empty y range draws each point (y - ymin) pixels above the bottom", {0, 10, 11}, {12, 15, 16}, flat,
       {{{0, 2}, {100, 5}}}},
      {"x that does not ascend is drawn whole, in its order", {5, 1, 3}, {1, 2, 3}, params(0, 10, 0, 10, 10, 10),
       {{{5, 1}, {1, 2}, {3, 3}}}},
      {"logarithmic axes", {1, 10, 100}, {1, 10, 100}, logs, {{{0, 0}, {100, 100}, {200, 200}}}},
      {"a log axis cannot show 0: the line breaks there", {1, 10, 100}, {1, 0, 100}, logs, {{{0, 0}}, {{200, 200}}}},
      {"no points, no line", {}, {}, params(0, 10, 0, 10, 10, 10), {}},
  };
  for (const auto& c : cases) {
    LinePlot plot;
    plot.set_points(c.xs, c.ys);
    plot.update(c.p);
    const auto got = plot.iterate_points();
    // The size checks are fatal because the loops index both lists; a mismatch ends the whole
    // table, not just its case.
    ASSERT_EQ(got.size(), c.want.size()) << c.name;
    for (std::size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(got[i].size(), c.want[i].size()) << c.name;
      for (std::size_t k = 0; k < got[i].size(); ++k) {
        EXPECT_NEAR(got[i][k].x(), c.want[i][k].x(), 1e-9) << c.name;
        EXPECT_NEAR(got[i][k].y(), c.want[i][k].y(), 1e-9) << c.name;
      }
    }
  }
}

TEST(GraphPoints, PointsFromQmlListsAcceptPairsAndNullValues) {
  LinePlot plot;
  // Three forms of a point are mixed in one list: a QPointF, a pair whose y is an empty QVariant,
  // and a plain pair. The empty one is stored as NaN, so it counts as a point and breaks the line
  // when drawn.
  plot.setProperty("points", QVariantList{QPointF(0, 1), QVariantList{1, QVariant()}, QVariantList{2, 3}});
  EXPECT_EQ(plot.point_count(), 3);
  EXPECT_TRUE(std::isnan(plot.ys()[1]));
  EXPECT_EQ(plot.ys()[2], 3);
}

TEST(GraphFormat, TickFormatsOutsideOneFloatingConversionFallBackToG) {
  EXPECT_EQ(Graph::format_tick("%g", 2.5), "2.5");
  EXPECT_EQ(Graph::format_tick("%.1f", 2), "2.0");
  EXPECT_EQ(Graph::format_tick("%+.0f km", 3), "+3 km");
  // The formatter is handed a double. %s or %d would read it as another type, and a second %g
  // would read an argument that does not exist, so the whole format is replaced. Flags and text
  // around a single conversion are accepted, but the huge width and precision further down are
  // not.
  EXPECT_EQ(Graph::format_tick("%s", 2.5), "2.5");
  EXPECT_EQ(Graph::format_tick("%d", 2.5), "2.5");
  EXPECT_EQ(Graph::format_tick("%g %g", 2.5), "2.5");
  EXPECT_EQ(Graph::format_tick("%999.999f", 1), "1");
}

// Tick labels show a point like every other number on screen, whatever the user's locale.
TEST(GraphFormat, TicksKeepThePointUnderADecimalCommaLocale) {
  velquist::test::ScopedCommaLocale comma;
  // The locale has to be available on the machine; without it the checks would pass and prove
  // nothing, so the test is skipped with the reason.
  if (!comma.active()) GTEST_SKIP() << comma.why_not();
  EXPECT_EQ(Graph::format_tick("%.2f", 0.25), "0.25");
  EXPECT_EQ(Graph::format_tick("%g s", 1.5), "1.5 s");
}

// ---- rendered ----

const char* kTwoPlotChart = R"(
import QtQuick
import Velquist
Item {
  Graph {
    objectName: "graph"
    anchors.fill: parent
    padding: 10
    xmin: 0; xmax: 100
    ymin: 0; ymax: 100
    x_ticks_major: 25; y_ticks_major: 10
    x_grid: true; y_grid: true
    draw_border: false
    tick_color: Qt.rgba(0.25, 0.25, 0.25, 1)
    marker_x: 60
    LinePlot { id: rising; objectName: "rising"; color: "#ff0000"; line_width: 1 }
    LinePlot { id: low; objectName: "low"; color: "#00ff00"; line_width: 1; ymin: -100; ymax: 0 }
    Component.onCompleted: {
      rising.points = [Qt.point(0, 0), Qt.point(100, 100)]
      low.points = [Qt.point(0, -45), Qt.point(100, -45)]
      add_plot(rising)
      add_plot(low)
    }
  }
}
)";

// Each channel is compared on its own, with a default slack of 12 out of 255 for rounding and
// blending. That is far less than the distance between the grid grey, about 64, and the cursor
// grey, 128.
bool near_color(QRgb got, QColor want, int tol = 12) {
  return std::abs(qRed(got) - want.red()) <= tol && std::abs(qGreen(got) - want.green()) <= tol &&
         std::abs(qBlue(got) - want.blue()) <= tol;
}

// Finds how many pixels of a row (or a column) have the colour, within the rectangle.
int count_in_row(const QImage& img, int y, int x0, int x1, QColor c) {
  // Both end columns are counted, so 100 to 120 looks at 21 pixels.
  int n = 0;
  for (int x = x0; x <= x1; ++x) n += near_color(img.pixel(x, y), c) ? 1 : 0;
  return n;
}

TEST(GraphRender, TwoPlotChartShowsGridCursorAndEachPlotOnItsOwnScale) {
  test::QmlFixture f(kTwoPlotChart, QSize(420, 220));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  auto* graph = qobject_cast<Graph*>(f.find("graph"));
  ASSERT_TRUE(graph);
  const QImage img = f.grab("graph_two_plots");
  const QRectF area = graph->plot_area();
  // Neither labels nor a border are switched on, so the padding of 10 is all that is taken from
  // 420 x 220. The pixel positions below are worked out from this rectangle.
  EXPECT_EQ(area, QRectF(10, 10, 400, 200));

  const QColor grid = QColor::fromRgbF(0.25f, 0.25f, 0.25f);
  // Eleven horizontal grid lines at every tenth of the height, each across the whole plot area.
  int grid_rows = 0;
  // The row has 397 pixels, and asking for 300 leaves room for the cursor and the plots that cross
  // a grid line. The upright grid lines add just a few pixels to a row and cannot reach that
  // number.
  for (int y = 0; y < img.height(); ++y)
    if (count_in_row(img, y, 12, 408, grid) > 300) ++grid_rows;
  EXPECT_EQ(grid_rows, 11);
  const int row10 = static_cast<int>(area.bottom()) - 20;  // the grid line at 10 % of the height
  // The line sits on the boundary between two pixel rows and may be painted in either. Column 30
  // is clear of the upright grid lines and of the rising plot, which crosses this height at x =
  // 50.
  EXPECT_TRUE(near_color(img.pixel(30, row10), grid) || near_color(img.pixel(30, row10 - 1), grid));

  // The cursor: a half-white column at 60 % of the plot area's width, over the whole height.
  const int cx = static_cast<int>(area.left() + area.width() * 0.6);
  EXPECT_EQ(graph->cursor_x(), std::optional<double>(250.0));
  const QColor cursor(128, 128, 128);
  // Row 3 lies above the plot area, which starts at 10, so this shows that the cursor covers the
  // whole height. Row 57 lies between the grid lines at 50 and 70, where no grey of theirs mixes
  // in.
  EXPECT_TRUE(near_color(img.pixel(cx, 3), cursor, 3)) << std::hex << img.pixel(cx, 3);
  EXPECT_TRUE(near_color(img.pixel(cx, 57), cursor, 3));
  EXPECT_FALSE(near_color(img.pixel(cx + 3, 57), cursor, 3));

  // The rising plot crosses the plot area corner to corner on the graph's range.
  const int ry = static_cast<int>(area.top() + area.height() * 0.75);  // y = 25
  // The row is 160. A plot from corner to corner reaches 25 % at x = 10 + 100 = 110, the middle of
  // the span searched.
  EXPECT_GT(count_in_row(img, ry, 100, 120, Qt::red), 0);
  // The second plot: -45 on its own range of -100..0 is 55 % up, though the graph runs 0..100.
  const int gy = static_cast<int>(area.top() + area.height() * 0.45);
  // The row is 100: 55 % of 200 is 110 pixels up from the bottom at 210. Two rows are added
  // together because the line may be painted on either side of the boundary, and 350 of 381 pixels
  // allows for what is drawn across it.
  EXPECT_GT(count_in_row(img, gy, 20, 400, Qt::green) + count_in_row(img, gy - 1, 20, 400, Qt::green), 350);
}

TEST(GraphRender, CursorFollowsAResizeAndARangeThatBecomesUsable) {
  test::QmlFixture f(kTwoPlotChart, QSize(420, 220));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  auto* graph = qobject_cast<Graph*>(f.find("graph"));
  ASSERT_TRUE(graph);
  f.grab();
  EXPECT_EQ(graph->cursor_x(), std::optional<double>(250.0));
  f.view()->resize(220, 220);
  // The resize arrives through events, and grabbing too early would measure the old width. At 220
  // wide the plot area is 200, so the cursor belongs at 10 + 120 = 130.
  ASSERT_TRUE(test::wait_until([&] { return graph->width() == 220; }, 5s, "the resize"));
  QImage img = f.grab("graph_resized");
  EXPECT_EQ(graph->cursor_x(), std::optional<double>(130.0)) << "60 % of the narrower plot area";
  EXPECT_TRUE(near_color(img.pixel(130, 5), QColor(128, 128, 128), 3));

  // An empty x range leaves the line where it was; once the range grows the line is placed.
  graph->set_marker_x(std::nullopt);
  // The marker was cleared first, so there is no earlier position to keep and cursor_x() stays
  // empty while the range has no width.
  graph->set_xrange(5, 5);
  graph->set_marker_x(5.0);
  f.grab();
  EXPECT_FALSE(graph->cursor_x().has_value());
  // The marker is not set again: the 5 given while the range was empty is kept, and it is placed
  // at 10 + 100 = 110 once 0 to 10 gives it a scale.
  graph->set_xrange(0, 10);
  f.grab();
  EXPECT_EQ(graph->cursor_x(), std::optional<double>(110.0));
}

TEST(GraphRender, PlotRangesAreOptionalAndZeroIsARealBound) {
  test::QmlFixture f(kTwoPlotChart, QSize(420, 220));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  auto* graph = qobject_cast<Graph*>(f.find("graph"));
  auto* low = qobject_cast<Plot*>(f.find("graph")->findChild<QObject*>("low"));
  ASSERT_TRUE(graph && low);
  // The graph's lower bound is 20 so that it differs from the plot's own 0. If 0 were taken to
  // mean unset, the plot would report 20.
  graph->set_yrange(20, 100);
  low->set_ymin(0.0);
  low->set_ymax(50.0);
  f.grab();
  EXPECT_EQ(low->params().ymin, 0.0) << "its 0 is its own lower bound";
  EXPECT_EQ(low->params().ymax, 50.0);
  // An invalid QVariant is how a bound is unset through the property. The other bound is left
  // alone, which the last check confirms.
  low->setProperty("ymax", QVariant());
  f.grab();
  EXPECT_EQ(low->params().ymax, 100.0) << "unset takes the graph's bound";
  EXPECT_EQ(low->params().ymin, 0.0);
}

TEST(GraphRender, AddingAPlotTwiceKeepsOneAndRemovingAStrangerDoesNothing) {
  test::QmlFixture f(kTwoPlotChart, QSize(420, 220));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  auto* graph = qobject_cast<Graph*>(f.find("graph"));
  auto* rising = qobject_cast<Plot*>(graph->findChild<QObject*>("rising"));
  ASSERT_TRUE(graph && rising);
  // The chart has already added this plot in its own Component.onCompleted, so this is the second
  // time.
  graph->add_plot(rising);
  EXPECT_EQ(graph->plots().size(), 2u);
  LinePlot stranger;
  graph->remove_plot(&stranger);
  EXPECT_EQ(graph->plots().size(), 2u);
  graph->remove_plot(rising);
  const QImage img = f.grab();
  EXPECT_EQ(graph->plots().size(), 1u);
  const QRectF area = graph->plot_area();
  // The same row and span hold red pixels in the two-plot test, so a count of 0 shows that the
  // removed line is no longer painted.
  EXPECT_EQ(count_in_row(img, static_cast<int>(area.top() + area.height() * 0.75), 100, 120, Qt::red), 0)
      << "a removed plot leaves nothing behind";
}

TEST(GraphRender, OverlappingLabelsAreBlankAndReserveNoRow) {
  test::QmlFixture f(R"(
import QtQuick
import Velquist
Item {
  Graph {
    objectName: "graph"
    anchors.fill: parent
    padding: 5
    xmin: 0; xmax: 1000; x_ticks_major: 10; x_grid_label: true
    ymin: 0; ymax: 100; y_ticks_major: 25; y_grid_label: true
  }
}
)",
                     QSize(120, 200));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  auto* graph = qobject_cast<Graph*>(f.find("graph"));
  f.grab("graph_overlapping_labels");
  const QStringList xs = graph->x_tick_labels();
  // 1000 / 10 + 1 ticks share little more than 100 pixels, about one each. The list still has an
  // entry for each tick, blank where the text would overlap.
  EXPECT_EQ(xs.size(), 101);
  for (const QString& t : xs) EXPECT_TRUE(t.isEmpty());
  // 200 less the padding of 5. Blank labels take no height, so the plot area runs down to the
  // padding.
  EXPECT_EQ(graph->plot_area().bottom(), 195.0) << "no row kept for the x labels";
  EXPECT_EQ(graph->y_tick_labels(), (QStringList{"0", "25", "50", "75", "100"}));
  EXPECT_GT(graph->plot_area().left(), 5.0 + 20.0) << "the y labels take their width";
}

TEST(GraphRender, LabelsAndTitlesFrameThePlotArea) {
  test::QmlFixture f(R"(
import QtQuick
import Velquist
Item {
  Graph {
    objectName: "graph"
    anchors.fill: parent
    xmin: 0; xmax: 5; x_ticks_major: 1; x_ticks_minor: 5; x_grid_label: true
    ymin: 0; ymax: 12; y_ticks_major: 2; y_grid_label: true; y_grid: true
    xlabel: "Volts"; ylabel: "Value"
    precision: "%.1f"
    label_options: ({ "color": [0.7, 0.7, 0.7, 1], "bold": true })
  }
}
)",
                     QSize(400, 300));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  auto* graph = qobject_cast<Graph*>(f.find("graph"));
  f.grab("graph_labels_and_titles");
  EXPECT_EQ(graph->x_tick_labels(), (QStringList{"0.0", "1.0", "2.0", "3.0", "4.0", "5.0"}));
  // Five major steps, each cut into five parts, have four inner ticks apiece: 5 * 4 = 20.
  EXPECT_EQ(graph->x_ticks().minor.size(), 20u);
  const QRectF area = graph->plot_area();
  // Title and labels take room on the left and at the bottom; the right keeps half a label.
  EXPECT_GT(area.left(), 40);
  // The bounds here are loose because the room that text takes depends on the font.
  EXPECT_LT(area.bottom(), 300 - 40);
  EXPECT_LT(area.right(), 400 - 5);
  EXPECT_GT(area.right(), 400 - 30);
}

}  // namespace graph_test
