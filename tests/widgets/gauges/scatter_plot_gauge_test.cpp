// The scatter plot gauge: thinning, the plus/minus layout, dot positions at the axis ends, heat colours
// and the legend, the note, the highlight of each lap, live dots across the 500-sample boundary, and
// every dot drawn from one vertex buffer.
#include "widgets/gauges/scatter_plot_gauge.h"
#include "widgets/gauges/gauge_registry.h"

#include "dashboard/lap_data.h"
#include "bare_gauge.h"
#include "channel/system_channels.h"
#include "support/frame_clock.h"
#include "support/ui/render.h"

#include <gtest/gtest.h>

#include <QQuickView>

#include <cmath>

namespace velquist {
namespace scatter_plot_gauge_test {

using test::series;
// A channel on a 0 to 100 scale, one decimal.
const test::SeriesLook DOT_LOOK{.max = 100, .precision = 1};

// Two laps that differ only in the first part of the reference, which is enough for the gauge to
// keep them apart.
const SourceRef LAP_A(4, 2);
const SourceRef LAP_B(5, 2);
const std::vector<std::string> G_CHANNELS{"LatG", "LonG", "Speed"};

// A lap of n samples of lateral and longitudinal g round a circle of radius r; every 7th LonG is missing.
ChannelResults g_lap(const SourceRef& lap, int n, double r = 1.5) {
  // The missing LonG values fall at samples 3, 10, 17 and so on, so a lap of 700 samples has 100
  // gaps and 600 drawable dots. Other tests rely on this pattern when they pick sample numbers.
  ChannelValues lat, lon, speed;
  for (int i = 0; i < n; ++i) {
    // Dividing by n stops the circle one step before it closes. Sample 0 lies at (r, 0) and sample
    // n/2 at (-r, 0).
    const double a = 2 * M_PI * i / n;
    lat.push_back(r * std::cos(a));
    lon.push_back(i % 7 == 3 ? std::nullopt : std::optional<double>(r * std::sin(a)));
    // Speed climbs evenly from 0 but stays just under 200: with 700 samples the last value is 200
    // * 699 / 700, about 199.7.
    speed.push_back(200.0 * i / n);
  }
  ChannelResults res;
  res.set("LatG", series("LatG", lap, lat, DOT_LOOK));
  res.set("LonG", series("LonG", lap, lon, DOT_LOOK));
  res.set("Speed", series("Speed", lap, speed, DOT_LOOK));
  return res;
}

// The overrides replace the 0 to 100 range that DOT_LOOK gives each channel. The two axes have
// different precisions so that a label test can tell which axis a number was formatted for.
const char* const G_CONFIG = R"({
  "X Axis": {"channel": "LatG", "overrides": {"LatG": {"min_value": -2, "max_value": 2, "precision": 1}}},
  "Y Axis": {"channel": "LonG", "overrides": {"LonG": {"min_value": -2, "max_value": 2, "precision": 2}}},
  "Heat": {"channel": "Speed", "overrides": {"Speed": {"min_value": 0, "max_value": 200}}}})";

TEST(ScatterPlotSampling, ThinsToAboutThreeThousandDotsHalvesToEven) {
  // Each interval is n / 3000 rounded with halves going to the even number, and at least 1. So
  // 4500 gives 1.5 and becomes 2, 7500 gives 2.5 and also becomes 2, and 10500 gives 3.5 and
  // becomes 4.
  const std::vector<std::pair<std::size_t, std::size_t>> cases = {
      {0, 1}, {1000, 1}, {3000, 1}, {4499, 1}, {4500, 2}, {7500, 2}, {10500, 4}, {13500, 4}, {16500, 6}};
  for (const auto& [n, interval] : cases) EXPECT_EQ(ScatterPlotGauge::sampling_interval(n), interval) << n;
}

// Holds a gauge that is not in any window, driven by a clock the test moves by hand. The usual
// order is configure, add results, settle, then read the laps.
class ScatterPlotGaugeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SystemChannels::get_instance();
    // The gauge and the test share one sequence object, so a test can ask it for the colour the
    // gauge should have used.
    gauge.set_color_sequence(sequence);
    // The width is twice the height, so a square plot area and one that fills the gauge give
    // different rectangles.
    gauge.setWidth(400);
    gauge.setHeight(200);
  }
  void configure(const char* config) { gauge.set_gauge_config(JsonNode(json::parse_lenient(config))); }
  // Added results are drawn only after this delay has passed on the frame clock. Until then laps()
  // does not show them, so a test must settle before it looks up a lap.
  void settle() { clock.advance(ScatterPlotGauge::REDRAW_TRIGGER); }
  // The centre of dot i of a lap, in plot-area coordinates (y up).
  QPointF centre(const SourceRef& lap, std::size_t i) {
    const auto* dots = gauge.laps().find(lap);
    EXPECT_TRUE(dots);
    // A stored position is the corner of the dot with the smallest x and y, so half a diameter is
    // added on both axes to reach the centre.
    const double r = gauge.dot_diameter() / 2;
    return dots->positions.at(i) + QPointF(r, r);
  }
  // Declared before the gauge, so it is constructed first and destroyed last, and the gauge lives
  // wholly within the scoped clock.
  test::ScopedFrameClock clock;
  std::shared_ptr<ColorSequence> sequence = std::make_shared<ColorSequence>();
  ScatterPlotGauge gauge;
};

TEST_F(ScatterPlotGaugeTest, PlusMinusAxesMakeACentredSquareWithZeroInTheMiddle) {
  configure(G_CONFIG);
  ChannelResults r;
  // The four samples land in the middle, at two opposite corners and off the diagonal. The last
  // one, (1, -1), would show swapped axes or a flipped y.
  r.set("LatG", series("LatG", LAP_A, {0.0, -2.0, 2.0, 1.0}, DOT_LOOK));
  r.set("LonG", series("LonG", LAP_A, {0.0, -2.0, 2.0, -1.0}, DOT_LOOK));
  gauge.add_results({"LatG", "LonG"}, r);
  EXPECT_TRUE(gauge.laps().empty()) << "rendered 0.2 s after the last request";
  settle();
  EXPECT_TRUE(gauge.plus_minus_chart());
  // The square takes the shorter side, 200, and is centred in the width: (400 - 200) / 2 = 100 on
  // the left.
  EXPECT_EQ(gauge.plot_area(), QRectF(100, 0, 200, 200));
  EXPECT_DOUBLE_EQ(gauge.dot_diameter(), 2.0);
  EXPECT_DOUBLE_EQ(gauge.highlight_diameter(), 10.0);
  EXPECT_EQ(centre(LAP_A, 0), QPointF(100, 100));
  EXPECT_EQ(centre(LAP_A, 1), QPointF(0, 0));
  EXPECT_EQ(centre(LAP_A, 2), QPointF(200, 200));
  // With a range of -2 to 2 over 200 units, a value v lies at (v + 2) / 4 * 200, so 1 gives 150
  // and -1 gives 50.
  EXPECT_EQ(centre(LAP_A, 3), QPointF(150, 50));
  EXPECT_EQ(gauge.x_axis_label(), "-2.0    LatG    2.0");
  EXPECT_EQ(gauge.y_axis_label(), "-2.00    LonG    2.00");
  // The configuration names a heat channel, but these results have no Speed, so the dots fall back
  // to a plain colour.
  EXPECT_FALSE(gauge.has_heat());
  EXPECT_EQ(gauge.grid_image().size(), QSize(200, 200));
  // One lap: the colour of the (X, Y) pair, dots at alpha 0.5.
  Rgba c = sequence->get_color(color_key("LatG", "LonG"));
  // Only the alpha differs from the sequence colour; red, green and blue are compared unchanged.
  c[3] = 0.5;
  EXPECT_EQ(gauge.laps().find(LAP_A)->colors[0], c);
}

TEST_F(ScatterPlotGaugeTest, AxisEndsAreTheAreaEdgesOfAPlainChart) {
  // X runs from 20 to 120 by its override and Y from 0 to 100 by its channel look. Neither goes
  // below zero, so the chart uses the full 400 by 200 area.
  configure(R"({"X Axis": {"channel": "Rpm", "overrides": {"Rpm": {"min_value": 20, "max_value": 120}}},
                "Y Axis": {"channel": "Speed"}})");
  ChannelResults r;
  // Sample 3 lacks Rpm and sample 4 lacks Speed, so each axis is tried with a gap of its own. The
  // 70 maps to (70 - 20) / 100 * 400 = 200.
  r.set("Rpm", series("Rpm", LAP_A, {20.0, 120.0, 70.0, std::nullopt, 30.0}, DOT_LOOK));
  r.set("Speed", series("Speed", LAP_A, {0.0, 100.0, 50.0, 10.0, std::nullopt}, DOT_LOOK));
  gauge.add_results({"Rpm", "Speed"}, r);
  settle();
  EXPECT_FALSE(gauge.plus_minus_chart());
  EXPECT_EQ(gauge.plot_area(), QRectF(0, 0, 400, 200));
  const auto* lap = gauge.laps().find(LAP_A);
  ASSERT_TRUE(lap);
  EXPECT_EQ(lap->samples, (std::vector<long long>{0, 1, 2})) << "samples with a missing X or Y get no dot";
  EXPECT_EQ(centre(LAP_A, 0), QPointF(0, 0)) << "20 on the left edge";
  EXPECT_EQ(centre(LAP_A, 1), QPointF(400, 200)) << "120 on the right edge";
  EXPECT_EQ(centre(LAP_A, 2), QPointF(200, 100));
  // Single missing samples do not raise the note, since both channels still have data.
  EXPECT_EQ(gauge.gauge_note(), "");
}

TEST_F(ScatterPlotGaugeTest, HeatColoursTheLegendAndLapsWithoutTheHeatChannelAreNotTaken) {
  configure(G_CONFIG);
  gauge.add_results(G_CHANNELS, g_lap(LAP_A, 700));
  // The request still lists Speed through G_CHANNELS; only the results lack it. That separates a
  // lap without the channel from a request that did not ask for it.
  ChannelResults no_heat = g_lap(LAP_B, 700);
  no_heat.erase("Speed");  // a session without the heat channel
  gauge.add_results(G_CHANNELS, no_heat);
  settle();
  ASSERT_EQ(gauge.laps().size(), 1u);
  const auto* lap = gauge.laps().find(LAP_A);
  ASSERT_TRUE(lap);
  EXPECT_TRUE(gauge.has_heat());
  EXPECT_EQ(gauge.heat_title(), "Speed");
  EXPECT_EQ(gauge.heat_min(), 0.0);
  EXPECT_EQ(gauge.heat_max(), 200.0);
  EXPECT_EQ(lap->colors.front(), (Rgba{0, 0, 1, 0.5})) << "heat at the minimum: blue";
  // 600 of 700 dots (every 7th sample lacks a Y); the last dot's heat is near the top.
  EXPECT_EQ(lap->positions.size(), 600u);
  // Sample 699 has a LonG because 699 % 7 is 6, so the last dot belongs to the last sample. Its
  // Speed is slightly below the maximum, which is why green gets a small tolerance instead of an
  // exact zero.
  EXPECT_NEAR(lap->colors.back()[0], 1.0, 1e-9);
  EXPECT_LT(lap->colors.back()[1], 0.03);

  // A heat value at the maximum is red, matching the legend's top.
  ChannelResults hot;
  // Both samples share one position, so only the heat value can make their colours differ. A
  // missing heat value, unlike a missing X or Y, still leaves the sample its dot.
  hot.set("LatG", series("LatG", LAP_B, {0.0, 0.0}, DOT_LOOK));
  hot.set("LonG", series("LonG", LAP_B, {0.0, 0.0}, DOT_LOOK));
  hot.set("Speed", series("Speed", LAP_B, {200.0, std::nullopt}, DOT_LOOK));
  gauge.add_results(G_CHANNELS, hot);
  settle();
  const auto* b = gauge.laps().find(LAP_B);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->colors[0], (Rgba{1, 0, 0, 0.5}));
  EXPECT_EQ(b->colors[1], (Rgba{0, 0, 1, 0.5})) << "a missing heat value is blue";
}

TEST_F(ScatterPlotGaugeTest, ThinningLapColoursAndTheNote) {
  configure(G_CONFIG);
  gauge.add_results(G_CHANNELS, g_lap(LAP_A, 7500));
  gauge.add_results(G_CHANNELS, g_lap(LAP_B, 10500));
  settle();
  // The interval is worked out per lap from its own length: 7500 samples give 2 and 10500 give 4,
  // even though both laps share the chart.
  EXPECT_EQ(gauge.laps().find(LAP_A)->interval, 2u);
  EXPECT_EQ(gauge.laps().find(LAP_B)->interval, 4u);
  // The samples list keeps numbers from the full lap, not positions in the thinned list, so the
  // second dot at interval 4 is sample 4. That sample has a LonG, since 4 % 7 is not 3.
  EXPECT_EQ(gauge.laps().find(LAP_B)->samples[1], 4);
  Rgba a = sequence->get_color(color_key(LAP_A));
  EXPECT_EQ(gauge.laps().find(LAP_A)->color, a) << "several laps: lap colours";

  ChannelResults empty;
  // LonG is present here but holds no values. The lap is still taken, with no dots, and the note
  // names the empty channel; a lap that lacks its heat channel altogether is left out.
  empty.set("LatG", series("LatG", SourceRef(6, 2), {0.5}, DOT_LOOK));
  empty.set("LonG", series("LonG", SourceRef(6, 2), {}, DOT_LOOK));
  empty.set("Speed", series("Speed", SourceRef(6, 2), {1.0}, DOT_LOOK));
  gauge.add_results(G_CHANNELS, empty);
  settle();
  EXPECT_EQ(gauge.gauge_note(), "No data for LonG");
  EXPECT_TRUE(gauge.laps().find(SourceRef(6, 2))->positions.empty());
}

TEST_F(ScatterPlotGaugeTest, EachLapsHighlightMarksTheNearestDrawnSampleAtOrBeforeTheIndex) {
  configure(G_CONFIG);
  gauge.add_results(G_CHANNELS, g_lap(LAP_A, 700));
  // The smaller radius keeps lap B's dots away from lap A's, so a highlight placed on the wrong
  // lap would fail the position checks.
  gauge.add_results(G_CHANNELS, g_lap(LAP_B, 700, 1.0));
  settle();
  // Both pointers are read again after each index update below, so the test relies on updates
  // changing the lap entries in place.
  const auto* a = gauge.laps().find(LAP_A);
  const auto* b = gauge.laps().find(LAP_B);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->highlight_color[3], 0.0) << "hidden until the page sets an index";
  gauge.update_data_index(LAP_A, 12);
  const double offset = gauge.highlight_diameter() / 4;
  // Turns a sample number into its place in the dot list, which is shorter because of the gaps.
  // Sample 12 is dot 10, since samples 3 and 10 have none. A sample without a dot would give the
  // list size, so only drawn samples are passed.
  const auto dot_of = [](const ScatterPlotGauge::LapDots* lap, long long sample) {
    return std::size_t(std::find(lap->samples.begin(), lap->samples.end(), sample) - lap->samples.begin());
  };
  EXPECT_EQ(a->highlight, a->positions[dot_of(a, 12)] - QPointF(offset, offset));
  EXPECT_EQ(a->highlight_color, ScatterPlotGauge::HIGHLIGHT_COLOR);
  EXPECT_EQ(b->highlight_color[3], 0.0) << "lap B's highlight waits for its own index";
  gauge.update_data_index(LAP_B, 10);  // sample 10 has no Y: the dot of sample 9
  EXPECT_EQ(b->highlight, b->positions[dot_of(b, 9)] - QPointF(offset, offset));
  // An index past the end settles on the last dot instead of hiding the highlight.
  gauge.update_data_index(LAP_B, 100000);
  EXPECT_EQ(b->highlight, b->positions.back() - QPointF(offset, offset));
  gauge.update_data_index(SourceRef(9, 9), 3);  // a lap not drawn: nothing
}

TEST_F(ScatterPlotGaugeTest, LiveDotsFollowTheRollingBuffer) {
  configure(G_CONFIG);
  ChannelMetaMap metas;
  // The buffer needs all three channels, including the heat channel, or the gauge would not take
  // the live lap.
  for (const char* c : {"LatG", "LonG", "Speed"}) metas.set(c, ChannelMeta{});
  const SourceRef live(0, "live");
  LapData buffer(metas, live);
  auto sample = [](int i) {
    ChannelValueMap v;
    v["LatG"] = std::cos(i * 0.05);
    v["LonG"] = std::sin(i * 0.05);
    v["Speed"] = double(i % 200);
    return v;
  };
  // The first ten samples reach the gauge through add_results and a redraw. The later ones arrive
  // one at a time through update_data, with no settling in between.
  for (int i = 0; i < 10; ++i) buffer.append_lapdata(sample(i));
  ChannelResults r;
  for (const auto& e : buffer.channel_data()) r.set(e.channel, e.data);
  gauge.add_results(G_CHANNELS, r);
  settle();
  ASSERT_EQ(gauge.laps().find(live)->positions.size(), 10u);
  gauge.update_data_index(live, 5);

  std::size_t held = 10;
  for (int i = 10; i < 503; ++i) {
    buffer.append_lapdata(sample(i));
    const std::size_t now = buffer.length();
    // One sample was appended, so whatever is missing from held + 1 was dropped from the front.
    // Going from 499 to 500 samples gives 0 removed; appending to a full 500 gives 500 + 1 - 500 =
    // 1.
    const std::size_t removed = held + 1 - now;
    held = now;
    gauge.update_data(live, 1, removed);
    // Checks just below the limit, at it, and after one and three samples have been dropped.
    if (i + 1 == 499 || i + 1 == 500 || i + 1 == 501 || i + 1 == 503) {
      SCOPED_TRACE(i + 1);
      const auto* lap = gauge.laps().find(live);
      const std::size_t expect = std::min<std::size_t>(i + 1, LapData::MAX_LENGTH);
      ASSERT_EQ(lap->positions.size(), expect);
      // Sample numbers count from the oldest sample still held, so they start at 0 again after
      // each removal and end at the size minus one.
      EXPECT_EQ(lap->samples.front(), 0);
      EXPECT_EQ(lap->samples.back(), static_cast<long long>(expect - 1));
      const double x = std::cos(i * 0.05);
      EXPECT_NEAR(centre(live, expect - 1).x(), (x + 2) / 4 * gauge.plot_area().width(), 1e-9);
      // live_from is the number of leading dots that came from the full redraw. It starts at 10
      // and falls by one for each sample dropped: 9 after 501 samples and 7 after 503.
      EXPECT_EQ(lap->live_from, std::size_t(std::max(0, 10 - (i + 1 - int(expect))))) << "rendered dots scroll out";
    }
  }
  gauge.update_data(SourceRef(8, 8), 1, 0);  // a lap not drawn: nothing
}

TEST_F(ScatterPlotGaugeTest, DrawsEveryDotFromOneVertexBuffer) {
  test::QmlFixture f("import QtQuick\nRectangle { color: \"#202020\" }\n", QSize(600, 400));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  auto* g = test::placed_gauge<ScatterPlotGauge>(f, "Scatter Plot");
  ASSERT_TRUE(g);
  g->set_color_sequence(sequence);
  g->setWidth(600);
  g->setHeight(400);
  g->set_gauge_config(JsonNode(json::parse_lenient(G_CONFIG)));
  // At 3000 samples the interval is still 1, so each sample that has a Y is drawn, including
  // sample 1500, whose pixel is read at the end.
  g->add_results(G_CHANNELS, g_lap(LAP_A, 3000));
  g->add_results(G_CHANNELS, g_lap(LAP_B, 3000, 1.0));
  settle();
  g->update_data_index(LAP_A, 100);
  g->update_data_index(LAP_B, 1600);
  const QImage shot = f.grab("scatter_plot_gauge_two_laps");
  auto* layer = qobject_cast<ScatterDotsLayer*>(test::child(f, "scatter_plot_dots"));
  ASSERT_TRUE(layer);
  std::size_t dots = 0;
  // The extra one per lap is its highlight, which goes into the same buffer as the dots.
  for (const auto& [ref, lap] : g->laps()) dots += lap.positions.size() + 1;
  EXPECT_EQ(layer->geometry_nodes(), 1);
  EXPECT_EQ(layer->vertex_count(), int(dots) * ScatterDotsLayer::DOT_CORNERS) << "every dot in one buffer";
  EXPECT_TRUE(layer->childItems().isEmpty()) << "no item per dot";
  EXPECT_EQ(layer->width(), 400) << "a square area";
  auto* legend = test::child(f, "scatter_plot_legend");
  ASSERT_TRUE(legend);
  EXPECT_TRUE(legend->isVisible());
  // Lap A's dot at half distance (LatG -1.5 of 2, LonG 0, Speed 100): heat green-yellow at half alpha.
  const QPointF left = layer->mapToScene(QPointF(0.125 * 400, 200));
  // The dot is sample 1500, halfway round the circle. X is (-1.5 + 2) / 4 = 0.125 of the 400 wide
  // square, and LonG 0 is at half height, where the direction of y makes no difference.
  const QColor c = shot.pixelColor(left.toPoint());
  // The background is 0x20 in each channel. At half alpha a strong green lifts the pixel well
  // above 0x60, while a dot with no blue halves the background's share to about 0x10.
  EXPECT_GT(c.green(), 0x60) << "the dot over the dark background";
  EXPECT_LT(c.blue(), 0x30);
}

}  // namespace scatter_plot_gauge_test
}  // namespace velquist
