// The time gap gauge: the moving average, the gap curves of two laps with a known gap and their shared
// scale, the reference lap, the host's data index, and the live curve across the 500-sample boundary.
#include "widgets/gauges/time_gap_gauge.h"
#include "widgets/gauges/gauge_registry.h"

#include "dashboard/lap_data.h"
#include "bare_gauge.h"
#include "channel/system_channels.h"
#include "support/frame_clock.h"
#include "support/ui/render.h"

#include <gtest/gtest.h>

#include <QQuickView>

namespace velquist {
namespace time_gap_gauge_test {

using test::series;

const SourceRef LAP_A(1, 4);
const SourceRef LAP_B(2, 4);
const SourceRef LAP_C(3, 4);
const std::vector<std::string> CHANNELS{"ElapsedTime", "Distance", "ElapsedTime"};

// n samples 0.01 km apart, one every 0.001 min, starting `late` seconds after the reference lap would.
ChannelResults circuit_lap(const SourceRef& lap, int n, double late_s = 0.0, double step_km = 0.01) {
  ChannelValues t, d;
  for (int i = 0; i < n; ++i) {
    t.push_back(0.001 * i + late_s / 60.0);
    d.push_back(step_km * i);
  }
  ChannelResults r;
  r.set("ElapsedTime", series("ElapsedTime", lap, t, {.name = "S1"}));
  r.set("Distance", series("Distance", lap, d, {.name = "S1"}));
  return r;
}

TEST(EmaFilter, RunningMeanThenExponentialAverage) {
  // A single raw gap of +6 among zeros: 6 / n at sample n within the first 20, a twentieth after them.
  for (int at : {1, 5, 20, 21, 30}) {
    std::vector<double> raw(40, 0.0);
    raw[std::size_t(at - 1)] = 6.0;
    const auto out = ema_filter(raw, 0.05);
    ASSERT_EQ(out.size(), raw.size());
    EXPECT_NEAR(out[std::size_t(at - 1)], at <= 20 ? 6.0 / at : 0.3, 1e-12) << "at sample " << at;
  }
  // Past the first N: previous + (y - previous) / N.
  const auto ramp = ema_filter({1, 2, 3, 10}, 0.5);
  EXPECT_DOUBLE_EQ(ramp[0], 1.0);
  EXPECT_DOUBLE_EQ(ramp[1], 1.5);
  EXPECT_DOUBLE_EQ(ramp[2], 1.5 + (3 - 1.5) / 2);
  EXPECT_DOUBLE_EQ(ramp[3], ramp[2] + (10 - ramp[2]) / 2);
  EXPECT_EQ(ema_filter({4, 5, 6}), (std::vector<double>{4, 5, 6})) << "alpha 1: the values themselves";
  EXPECT_TRUE(ema_filter({}, 0.05).empty());
  EXPECT_DOUBLE_EQ(ema_filter({2, 4}, 0.0)[1], 3.0) << "alpha 0 counts as the smallest alpha";
}

class TimeGapGaugeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SystemChannels::get_instance();
    GaugeConfig::set_for_pages();
    gauge.set_color_sequence(sequence);
    gauge.setWidth(400);
    gauge.setHeight(200);
  }
  const ChannelPlot* plot(const SourceRef& lap, const char* channel) {
    return gauge.series().find(lap.to_string() + "_" + channel);
  }
  QColor color_of(const std::string& key) {
    const Rgba c = sequence->get_color(key);
    return QColor::fromRgbF(float(c[0]), float(c[1]), float(c[2]), float(c[3]));
  }
  void remove_lap(const SourceRef& lap) {
    for (const char* c : {"ElapsedTime", "Distance"}) gauge.remove_channel(c, lap);
  }
  test::ScopedFrameClock clock;
  std::shared_ptr<ColorSequence> sequence = std::make_shared<ColorSequence>();
  TimeGapGauge gauge;
};

TEST_F(TimeGapGaugeTest, ASingleLapIsAFlatZeroLineOnTheChartsOwnScale) {
  gauge.add_results(CHANNELS, circuit_lap(LAP_A, 100));
  const ChannelPlot* gap = plot(LAP_A, "ElapsedTime");
  ASSERT_TRUE(gap && gap->plot) << "the time channel is the visible gap curve";
  ASSERT_TRUE(plot(LAP_A, "Distance"));
  EXPECT_EQ(plot(LAP_A, "Distance")->plot, nullptr) << "distance is hidden";
  EXPECT_EQ(gap->plot->ys(), std::vector<double>(100, 0.0));
  EXPECT_DOUBLE_EQ(gap->plot->xs().back(), 0.99);
  EXPECT_EQ(gap->plot->ymin(), std::nullopt) << "0 leaves the chart's bounds: 0..100";
  EXPECT_EQ(gap->plot->ymax(), std::nullopt);
  EXPECT_EQ(gap->plot->color(), color_of("ElapsedTime")) << "one lap: the channel's colour";
  EXPECT_EQ(gauge.current_offset(), 0.0);
  EXPECT_DOUBLE_EQ(gauge.max_x(), 0.99);
  EXPECT_EQ(gauge.marker_events().size(), 1u);
  EXPECT_EQ(gauge.mode(), LineChartMode::DISTANCE);
}

TEST_F(TimeGapGaugeTest, ALapTwoSecondsBehindDrawsNearMinusTwoOnAScaleUpToTheChartsTop) {
  gauge.add_results(CHANNELS, circuit_lap(LAP_A, 200));
  gauge.add_results(CHANNELS, circuit_lap(LAP_B, 200, 2.0));
  const TimeGapGauge::LapGaps* b = gauge.gaps(LAP_B);
  ASSERT_TRUE(b);
  // The reference's time is that of its first distance beyond B's: 0.06 s on at 0.001 min per sample.
  EXPECT_NEAR(b->gaps[100], -1.94, 1e-9);
  EXPECT_NEAR(b->lowest, -2.0, 1e-9) << "the last distance compares with the reference's last time";
  EXPECT_NEAR(b->highest, -1.94, 1e-9);
  const ChannelPlot* gb = plot(LAP_B, "ElapsedTime");
  const ChannelPlot* ga = plot(LAP_A, "ElapsedTime");
  ASSERT_TRUE(gb && gb->plot && ga && ga->plot);
  EXPECT_NEAR(gb->plot->ys()[150], -1.94, 1e-9);
  for (const ChannelPlot* p : {ga, gb}) {
    EXPECT_NEAR(*p->plot->ymin(), -2.0, 1e-9) << "one scale for every lap";
    EXPECT_EQ(p->plot->ymax(), std::nullopt) << "the highest bound, 0, counts as unset: the chart's 100";
  }
  EXPECT_EQ(ga->plot->color(), color_of(LAP_A.to_string())) << "several laps: lap colours";
  EXPECT_EQ(gb->plot->color(), color_of(LAP_B.to_string()));

  // A lap reaching beyond the reference's last distance compares with its last time.
  gauge.add_results(CHANNELS, circuit_lap(LAP_C, 100, 0.0, 0.05));
  const TimeGapGauge::LapGaps* c = gauge.gaps(LAP_C);
  ASSERT_TRUE(c);
  // From sample 40 (2.0 km, past A's 1.99) C compares with A's last time, 0.199 min: its gap is largest
  // there and shrinks as C's own time runs on.
  EXPECT_NEAR(c->highest, (0.199 - 0.040) * 60.0, 1e-9);
  const double raw_90 = (0.199 - 0.090) * 60.0;
  EXPECT_GT(c->gaps[90], raw_90) << "the average trails the falling gap";
  EXPECT_LT(c->gaps[90], c->highest);
}

TEST_F(TimeGapGaugeTest, RemovingTheReferenceKeepsCurvesAndTheNextLapBecomesTheReference) {
  gauge.add_results(CHANNELS, circuit_lap(LAP_A, 200));
  gauge.add_results(CHANNELS, circuit_lap(LAP_B, 200, 2.0));
  const std::vector<double> b_before = plot(LAP_B, "ElapsedTime")->plot->ys();
  remove_lap(LAP_A);
  EXPECT_EQ(plot(LAP_A, "ElapsedTime"), nullptr);
  EXPECT_EQ(plot(LAP_B, "ElapsedTime")->plot->ys(), b_before) << "gaps are not recomputed";
  // A lap without distance is ignored altogether: it never becomes the reference.
  ChannelResults no_distance = circuit_lap(SourceRef(9, 4), 200);
  no_distance.erase("Distance");
  gauge.add_results(CHANNELS, no_distance);
  EXPECT_EQ(gauge.gaps(SourceRef(9, 4)), nullptr);
  // C starts 3 s late: against B (2 s late) it is 1 s behind.
  gauge.add_results(CHANNELS, circuit_lap(LAP_C, 200, 3.0));
  EXPECT_NEAR(gauge.gaps(LAP_C)->gaps[100], -0.94, 1e-9);
}

TEST_F(TimeGapGaugeTest, HostIndexMovesTheCursorToTheSampleBeforeIt) {
  gauge.add_results(CHANNELS, circuit_lap(LAP_A, 101));
  gauge.add_results(CHANNELS, circuit_lap(LAP_B, 101, 2.0));
  gauge.set_marker_pct(0.25);
  gauge.update_data_index(LAP_B, 0);
  EXPECT_DOUBLE_EQ(gauge.marker_pct(), 0.25) << "index 0 leaves the cursor";
  gauge.update_data_index(LAP_B, 51);
  EXPECT_NEAR(gauge.marker_value(), 0.50, 1e-12) << "the x of sample 50";
  ASSERT_EQ(gauge.marker_values()->rowCount(), 2);
  EXPECT_EQ(gauge.marker_values()->name(1), " ElapsedTime 2:S1");
  EXPECT_EQ(gauge.marker_values()->value(1), " -1.94 ") << "the gap at the index, two decimals";
  EXPECT_EQ(gauge.marker_values()->value(0), LineChartMarkerValueView::EMPTY_VALUE) << "lap A's row is untouched";
  gauge.update_data_index(LAP_B, 5000);
  EXPECT_NEAR(gauge.marker_value(), 0.50, 1e-12) << "outside the lap: ignored";

  // The user's cursor reports the first sample after it, as the line chart does.
  std::vector<std::optional<long long>> reported;
  gauge.set_data_index_callback([&](BaseGauge&, const MarkerEvents& events) {
    for (const MarkerEvent* e : events) reported.push_back(e->data_index);
  });
  gauge.user_move(0.305 / gauge.max_x() * gauge.width());
  EXPECT_EQ(reported, (std::vector<std::optional<long long>>{31, 31}));
}

TEST_F(TimeGapGaugeTest, LiveCurveGrowsFlatAndScrollsWithTheBuffer) {
  ChannelMetaMap metas;
  for (const char* c : {"ElapsedTime", "Distance"}) metas.set(c, ChannelMeta{});
  const SourceRef live(0, "live");
  LapData buffer(metas, live);
  // The live lap arrives before its first sample.
  ChannelResults r;
  for (const auto& e : buffer.channel_data()) r.set(e.channel, e.data);
  gauge.add_results(CHANNELS, r);
  ASSERT_TRUE(plot(live, "ElapsedTime"));

  std::size_t held = 0;
  for (int i = 0; i < 503; ++i) {
    ChannelValueMap v;
    v["ElapsedTime"] = 0.001 * i;
    v["Distance"] = 0.01 * i;
    buffer.append_lapdata(v);
    const std::size_t now = buffer.length();
    const std::size_t removed = held + 1 - now;
    held = now;
    gauge.update_data(live, 1, removed);
    if (i + 1 == 499 || i + 1 == 500 || i + 1 == 501 || i + 1 == 503) {
      SCOPED_TRACE(i + 1);
      const LinePlot* p = plot(live, "ElapsedTime")->plot;
      const std::size_t expect = std::min<std::size_t>(i + 1, LapData::MAX_LENGTH);
      EXPECT_EQ(p->xs().size(), expect);
      EXPECT_EQ(gauge.gaps(live)->gaps.size(), expect);
      EXPECT_EQ(gauge.x_index(live)->size(), expect);
      EXPECT_EQ(p->ys().back(), 0.0) << "the reference's gap";
      EXPECT_NEAR(p->xs().back(), 0.01 * i, 1e-9);
      EXPECT_NEAR(p->xs().front(), 0.01 * double(i + 1 - expect), 1e-9) << "scrolls";
      EXPECT_NEAR(gauge.max_x(), 0.01 * i, 1e-9);
      EXPECT_EQ(gauge.current_offset(), 0.0) << "the axis starts at 0";
    }
  }
  // The cursor follows the host into the scrolled buffer: sample index - 1.
  gauge.update_data_index(live, 100);
  EXPECT_NEAR(gauge.marker_value(), 0.01 * (3 + 99), 1e-9);

  gauge.clear_data(live);
  EXPECT_TRUE(gauge.x_index(live)->empty());
  EXPECT_TRUE(plot(live, "ElapsedTime")->plot->xs().empty());
}

TEST_F(TimeGapGaugeTest, RendersTwoLapsFromItsLook) {
  test::QmlFixture f("import QtQuick\nRectangle { color: \"black\" }\n", QSize(600, 300));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  std::unique_ptr<BaseGauge> made = gauge_factory_create("Time Gap", f.view()->engine());
  auto* g = dynamic_cast<TimeGapGauge*>(made.get());
  ASSERT_TRUE(g);
  ASSERT_TRUE(g->chart());
  g->set_color_sequence(sequence);
  g->setParentItem(f.root());
  g->setParent(f.root());
  made.release();
  g->setWidth(600);
  g->setHeight(300);
  g->add_results(CHANNELS, circuit_lap(LAP_A, 200));
  g->add_results(CHANNELS, circuit_lap(LAP_B, 200, 2.0));
  g->user_move(150, 100);
  f.grab("time_gap_gauge_two_laps");
  EXPECT_EQ(g->chart()->plots().size(), 2u);
  EXPECT_DOUBLE_EQ(g->chart()->property("x_ticks_major").toDouble(), 0.5);
}

}  // namespace time_gap_gauge_test
}  // namespace velquist
