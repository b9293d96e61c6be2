// The histogram: bins and bin search as tables, the bars of one and of several laps, missing values left
// out, live samples (a value outside the bins, the buffer dropping its oldest samples), the highlight,
// and a rendered histogram.
#include "widgets/gauges/histogram_gauge.h"
#include "widgets/gauges/gauge_registry.h"

#include "bare_gauge.h"
#include "support/frame_clock.h"
#include "support/ui/render.h"

#include <gtest/gtest.h>

#include <QQuickView>

#include <cmath>

namespace velquist {
namespace histogram_gauge_test {

using test::series;

// The small allowance on the end keeps the last value when added steps overshoot by rounding:
// steps(0, 100, 1) gives 101 values. The step must be positive, or the loop does not end.
std::vector<double> steps(double from, double to, double step) {
  std::vector<double> v;
  for (double x = from; x <= to + 1e-9; x += step) v.push_back(x);
  return v;
}

// A bin takes values from the previous maximum up to but not including its own, and the last bin
// also takes its maximum and whatever lies above.
TEST(Histogram, BinsAndTheBinOfAValue) {
  struct Case {
    const char* what;
    std::vector<double> values;
    std::size_t bins;
    std::vector<double> some_maxes;  // the first ones, and the last one
    std::vector<long long> counts;   // when given, every bin
    std::vector<std::pair<double, std::size_t>> lookups;
  };
  // Worked from the third row: -1 to 3 in two bins is a width of 2, with maxima 1 and 3. Only -1
  // is below 1, and the value 1 itself goes to the second bin, giving counts 1 and 3. With all
  // values equal every maximum is 7, no value is below one, and all three end up in the last bin.
  const std::vector<Case> cases = {
      {"0 to 100 in steps of 1", steps(0, 100, 1), 20, {5, 10, 15, 100}, {}, {{0, 0}, {4.99, 0}, {5, 1}, {99.9, 19}, {100, 19}, {250, 19}}},
      {"all values equal: one full bin at the right end", {7, 7, 7}, 4, {7, 7, 7, 7}, {0, 0, 0, 3}, {{7, 3}, {8, 3}}},
      {"unsorted values with a negative one", {3, -1, 1, 2}, 2, {1, 3}, {1, 3}, {{-1, 0}, {0.99, 0}, {1, 1}, {3, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Histogram h;
    const auto built = h.generate_histogram(c.values, c.bins);
    ASSERT_TRUE(built);
    ASSERT_EQ(h.bin_maxes().size(), c.bins);
    // All entries but the last are compared by position; the last one stands for the final bin,
    // however many bins lie between.
    for (std::size_t i = 0; i + 1 < c.some_maxes.size(); ++i) EXPECT_DOUBLE_EQ(h.bin_maxes()[i], c.some_maxes[i]);
    EXPECT_DOUBLE_EQ(h.bin_maxes().back(), c.some_maxes.back());
    if (!c.counts.empty()) {
      EXPECT_EQ(h.bin_counts(), c.counts);
    }
    long long total = 0;
    for (long long n : h.bin_counts()) total += n;
    // Each value must be counted exactly once, also in rows that give no counts of their own.
    EXPECT_EQ(total, static_cast<long long>(c.values.size()));
    for (const auto& [value, bin] : c.lookups) EXPECT_EQ(h.select_bin(value), bin) << value;
  }
}

TEST(Histogram, ValuesBelowTheBinsAndMissingBinsAreErrors) {
  Histogram h;
  EXPECT_THROW(h.append_histogram(1), HistogramException) << "no bins yet";
  EXPECT_FALSE(h.generate_histogram({}, 20)) << "nothing to build from";
  h.generate_histogram(steps(0, 100, 1), 20);
  try {
    h.select_bin(-1);
    // Without this the test would pass silently if no exception came.
    FAIL() << "no error";
  } catch (const HistogramException& e) {
    EXPECT_STREQ(e.what(), "Histogram value out of range: -1 min, max: 0,5");
  }
  EXPECT_FALSE(h.generate_histogram({}, 20)) << "an empty list keeps the bins";
  EXPECT_EQ(h.bin_maxes().size(), 20u);
  // Bin 2 covers 10 up to 15 and holds the five values 10 to 14, so adding 12 makes 6 and removing
  // it gives 5 again.
  EXPECT_EQ(h.append_histogram(12).first[2], 6);
  EXPECT_EQ(h.remove_histogram(12).first[2], 5);
}

// The look's maximum of 250 does not set the bins, which run from the lap's smallest to its
// largest value.
ChannelResults speed_lap(const SourceRef& lap, ChannelValues values) {
  ChannelResults r;
  r.set("Speed", series("Speed", lap, std::move(values), {.max = 250}));
  return r;
}

const SourceRef LAP_A(2, 5);
const SourceRef LAP_B(3, 5);
// With automatic colours off, the base colour applies to a single lap; several laps still take
// their lap colours.
const char* const RED_CONFIG =
    R"({"Channel": {"channel": "Speed", "overrides": {"Speed": {"autoselect_color": false, "base_color": [1, 0, 0, 1]}}}})";

class HistogramGaugeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gauge.set_color_sequence(sequence);
    // 200 pixels over 20 bins make each bin 10 pixels wide, which the expected bar rectangles rely
    // on.
    gauge.setSize(QSizeF(200, 100));
    gauge.set_gauge_config(JsonNode(json::parse_lenient(RED_CONFIG)));
  }
  // Adding results only schedules a refresh; the views are there to look up once this has run it.
  void settle() { clock.advance(BaseGauge::REFRESH_DELAY); }
  // Returns null for a lap that has no view.
  HistogramView* view(const SourceRef& lap) {
    HistogramView* const* v = gauge.views().find(lap);
    return v ? *v : nullptr;
  }
  test::ScopedFrameClock clock;
  // Shared with the gauge, so a test can ask the same sequence for the colour a lap was given.
  std::shared_ptr<ColorSequence> sequence = std::make_shared<ColorSequence>();
  HistogramGauge gauge;
};

TEST_F(HistogramGaugeTest, OneLapOpaqueInItsColourSeveralTranslucentInLapColours) {
  ChannelValues values;
  for (double v : steps(0, 100, 1)) values.push_back(v);
  values.insert(values.begin() + 10, std::nullopt);  // a missing sample is no value
  gauge.add_results({"Speed"}, speed_lap(LAP_A, values));
  settle();
  HistogramView* a = view(LAP_A);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->grid_lines().size(), 10u) << "one line every 10 px of 100";
  EXPECT_EQ(a->grid_lines()[0], QRectF(0, 99, 200, 1)) << "the first at the bottom";
  ASSERT_EQ(a->bars().size(), 20u);
  EXPECT_EQ(a->histogram().bin_counts().back(), 6);
  // Bin width 10 px: bars 9 px wide; the last bin (95..100, 6 values) is the tallest.
  EXPECT_EQ(a->bars()[0], QRectF(0, 100 - 5.0 / 6 * 100, 9, 5.0 / 6 * 100));
  EXPECT_EQ(a->bars()[19], QRectF(190, 0, 9, 100));
  // Bar 1 is checked because bar 0 is highlighted from the start and so does not show the plain
  // colour.
  EXPECT_EQ(a->bar_colors()[1], (Rgba{1, 0, 0, 1})) << "one lap: the override colour, opaque";
  EXPECT_EQ(a->highlighted(), std::optional<std::size_t>(0));

  gauge.add_results({"Speed"}, speed_lap(LAP_B, {10.0, 20.0}));
  settle();
  // Looked up again, since the refresh for the second lap may have rebuilt the views.
  a = view(LAP_A);
  HistogramView* b = view(LAP_B);
  ASSERT_TRUE(a && b);
  Rgba ca = sequence->get_color(color_key(LAP_A));
  Rgba cb = sequence->get_color(color_key(LAP_B));
  // With more than one lap the bars are half transparent, so overlapping laps stay visible.
  ca[3] = cb[3] = 0.5;
  EXPECT_EQ(a->bar_colors()[1], ca);
  EXPECT_EQ(b->bar_colors()[1], cb);
  EXPECT_NE(ca, cb);
}

TEST_F(HistogramGaugeTest, HighlightFollowsTheIndexAndStaysPastTheValues) {
  // The bins run from 0 to 100 in widths of 5, so 50 falls in bin 10 and 100 in bin 19.
  gauge.add_results({"Speed"}, speed_lap(LAP_A, {0.0, 50.0, 100.0, std::nullopt}));
  settle();
  HistogramView* a = view(LAP_A);
  ASSERT_TRUE(a);
  const Rgba bar{1, 0, 0, 1}, white{1, 1, 1, 1};
  gauge.update_data_index(LAP_A, 1);
  EXPECT_EQ(a->highlighted(), std::optional<std::size_t>(10));
  EXPECT_EQ(a->bar_colors()[10], white);
  EXPECT_EQ(a->bar_colors()[0], bar) << "the first bar, highlighted at the start, is plain again";
  // Index 3 is a missing value, 4 is one past the end and 100 far beyond; none of them has a bin,
  // so the last highlight remains.
  for (long long index : {3LL, 4LL, 100LL}) {
    gauge.update_data_index(LAP_A, index);
    EXPECT_EQ(a->highlighted(), std::optional<std::size_t>(10)) << index;
  }
  gauge.update_data_index(LAP_A, 2);
  EXPECT_EQ(a->bar_colors()[10], bar);
  EXPECT_EQ(a->bar_colors()[19], white);
  gauge.update_data_index(SourceRef(9, 9), 0);  // a lap without a view: nothing
}

TEST_F(HistogramGaugeTest, LiveValuesCountInAndOutOfTheBinsExactly) {
  auto data = series("Speed", SourceRef::live(), {}, {.max = 250});
  for (double v : steps(0, 100, 5)) data->values->push_back(v);
  ChannelResults r;
  r.set("Speed", data);
  gauge.add_results({"Speed"}, r);
  settle();
  HistogramView* live = view(SourceRef::live());
  ASSERT_TRUE(live);
  // The draw count tells an update of the counts from a rebuild of the bins; the steps below must
  // leave it alone until a value falls outside.
  const int draws = live->draw_count();

  // New values inside the bins change the counts only.
  data->values->push_back(42.0);
  data->values->push_back(std::nullopt);
  // Two samples are reported, but only 42 is counted: it joins 40 in bin 8, and the missing one
  // goes nowhere.
  gauge.update_data(SourceRef::live(), 2, 0);
  EXPECT_EQ(live->draw_count(), draws);
  EXPECT_EQ(live->histogram().bin_counts()[8], 2);

  // The buffer drops its 5 oldest samples while one arrives: the counts are those of what it holds.
  data->values->erase(data->values->begin(), data->values->begin() + 5);
  data->values->push_back(99.0);
  // One sample added, five dropped. The dropped values 0 to 20 have already left the series when
  // the gauge hears of it, and the counts must still come out right.
  gauge.update_data(SourceRef::live(), 1, 5);
  EXPECT_EQ(live->draw_count(), draws);
  // Recounts the remaining samples with the view's own bins, which still start at 0 although the
  // smallest value left is 25.
  std::vector<long long> expect(20, 0);
  for (const auto& v : *data->values) {
    if (v) expect[live->histogram().select_bin(*v)] += 1;
  }
  EXPECT_EQ(live->histogram().bin_counts(), expect);
  EXPECT_EQ(live->histogram().bin_counts()[0], 0) << "0 left the buffer";
  // Bin 19 now holds 95, 99 and 100, so the heights must be scaled to the new largest count of 3.
  EXPECT_DOUBLE_EQ(live->bars()[19].height(), 100) << "the tallest bar again full height";

  // A value below the lap's minimum rebuilds the bins on the next frame.
  data->values->push_back(-30.0);
  // No bin can take -30, as a lookup below the minimum throws, so the bins have to be rebuilt.
  // That waits for the frame, and the draw count is still unchanged right after the call.
  gauge.update_data(SourceRef::live(), 1, 0);
  EXPECT_EQ(live->draw_count(), draws);
  clock.tick();
  EXPECT_EQ(live->draw_count(), draws + 1);
  EXPECT_EQ(live->histogram().minimum(), -30.0);
}

TEST_F(HistogramGaugeTest, RendersBarsAndTheHighlightedBin) {
  test::QmlFixture f("import QtQuick\nRectangle { color: \"#202020\" }\n", QSize(400, 300));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  auto* g = test::placed_gauge<HistogramGauge>(f, "Histogram", {{"title", "Speed"}});
  ASSERT_TRUE(g);
  g->set_color_sequence(sequence);
  g->set_gauge_config(JsonNode(json::parse_lenient(RED_CONFIG)));
  g->setSize(QSizeF(400, 300));
  ChannelValues values;
  // A bell of speeds round 120.
  for (int i = 0; i < 2000; ++i) values.push_back(120 + 60 * std::sin(i * 0.37) * std::sin(i * 0.011));
  g->add_results({"Speed"}, speed_lap(LAP_A, values));
  settle();
  // The first value is 120, near the middle of the range, so the highlight lands away from the
  // edge bins.
  g->update_data_index(LAP_A, 0);
  const QImage shot = f.grab("histogram_gauge");
  HistogramView* v = *g->views().find(LAP_A);
  const auto bin = *v->highlighted();
  const QRectF bar = v->bars()[bin];
  // The bar's rectangle is in the view's coordinates and the grab in the scene's.
  const QColor hi = shot.pixelColor(v->mapToScene(bar.center()).toPoint());
  EXPECT_GT(hi.red(), 240);
  EXPECT_GT(hi.green(), 240) << "the highlighted bar is white";
  // Picks an edge bin other than the highlighted one. The smallest and largest values fall in the
  // edge bins, so neither is empty.
  const std::size_t other = bin == 0 ? 19 : 0;
  const QRectF plain = v->bars()[other];
  // A bar of a pixel or two could put the probed centre on the background, so its height is
  // checked first.
  ASSERT_GT(plain.height(), 2);
  const QColor c = shot.pixelColor(v->mapToScene(plain.center()).toPoint());
  EXPECT_GT(c.red(), 200);
  EXPECT_LT(c.green(), 40) << "the other bars in the channel's red";
}

}  // namespace histogram_gauge_test
}  // namespace velquist
