// The heat chart gauge: band bytes (fill, black tail, heat colours, a common scale end), cursor to index
// and index to cursor with sampled bands, laps paired with their x data, the debounced and throttled
// renderings on the manual clock, and the bands drawn as textures.
#include "widgets/gauges/heat_chart_gauge.h"
#include "widgets/gauges/gauge_registry.h"

#include "bare_gauge.h"
#include "channel/system_channels.h"
#include "support/frame_clock.h"
#include "support/ui/input.h"
#include "support/ui/render.h"

#include <gtest/gtest.h>

#include <QQuickView>

namespace velquist {
namespace heat_chart_gauge_test {

using test::series;
// A channel of session S1 on a 0 to 100 scale.
const test::SeriesLook HEAT_LOOK{.max = 100, .name = "S1"};

const SourceRef LAP_A(1, 9);
const SourceRef LAP_B(2, 9);
const std::vector<std::string> CHANNELS{"Speed", "ElapsedTime", "Distance"};

// Reads texel i out of the band's packed bytes, three per texel in red, green, blue order. There
// is no range check, so i must stay below pixel_width(), and a band of width 0 must not be read at
// all.
Rgb8 pixel(const HeatChartBand& band, int i) {
  const auto* b = reinterpret_cast<const uchar*>(band.bytes.constData()) + 3 * i;
  return {b[0], b[1], b[2]};
}

// n samples `step` km and 0.001 min apart; Speed runs 0..99 over and over.
ChannelResults heat_lap(const SourceRef& lap, int n, double step = 0.001) {
  ChannelValues t, d, speed;
  for (int i = 0; i < n; ++i) {
    t.push_back(0.001 * i);
    d.push_back(step * i);
    speed.push_back(double(i % 100));
  }
  ChannelResults r;
  r.set("Speed", series("Speed", lap, speed, HEAT_LOOK));
  r.set("ElapsedTime", series("ElapsedTime", lap, t, HEAT_LOOK));
  r.set("Distance", series("Distance", lap, d, HEAT_LOOK));
  return r;
}

TEST(HeatChartBand, ALapShorterThanTheScaleFillsItsShareAndEndsInBlack) {
  // 0.6 minutes in TIME mode against the smallest scale end, 1.0.
  ChannelValues t, v;
  for (int i = 0; i <= 60; ++i) {
    t.push_back(0.01 * i);
    v.push_back(50.0);
  }
  // The x series comes before the value series. The value 50 lies halfway on the look's 0 to 100
  // scale, hence the gradient's colour at 0.5 below.
  HeatChartBand band("Speed", series("ElapsedTime", LAP_A, t, HEAT_LOOK), series("Speed", LAP_A, v, HEAT_LOOK));
  band.render(0);
  const int w = band.pixel_width();
  EXPECT_EQ(w, 2000);
  const Rgb8 half = HeatColorGradient().get_color_value_rgb(0.5);
  int coloured = 0;
  for (int i = 0; i < w; ++i) coloured += pixel(band, i) == half ? 1 : 0;
  // 0.6 of a scale that ends at 1.0 is 0.6 * 2000 = 1200 texels; the tolerance of 1 leaves room
  // for rounding at the edge.
  EXPECT_NEAR(coloured, 1200, 1);
  EXPECT_EQ(pixel(band, 0), half);
  EXPECT_EQ(pixel(band, 1300), (Rgb8{0, 0, 0})) << "the rest is black";
  EXPECT_EQ(pixel(band, w - 1), (Rgb8{0, 0, 0}));
  EXPECT_DOUBLE_EQ(band.max_x_value, 1.0);
  EXPECT_DOUBLE_EQ(band.min_x_value, 0.0);
}

TEST(HeatChartBand, HeatColoursOfEachSampleCoverTheStretchBeforeIt) {
  struct Case {
    std::optional<double> value;
    Rgb8 colour;
    const char* what;
  };
  // Scale 0..3; sample i lies at x = i, so its colour covers (i - 1, i].
  const std::vector<Case> cases = {
      {3.0, {255, 0, 0}, "the maximum is red"},   {4.0, {255, 0, 0}, "above it too"},
      {0.0, {0, 0, 255}, "the minimum is blue"},  {-1.0, {0, 0, 255}, "below it too"},
      {1.0, {0, 255, 0}, "a third is pure green"}, {std::nullopt, {0, 0, 255}, "a missing value is blue"},
  };
  // The leading sample at x = 0 has no stretch before it, so the six cases take samples 1 to 6 and
  // the scale ends at 6.
  ChannelValues x{0.0}, v{2.0};  // the first sample's colour never shows
  for (std::size_t i = 0; i < cases.size(); ++i) {
    x.push_back(double(i + 1));
    v.push_back(cases[i].value);
  }
  HeatChartBand band("Speed", series("Distance", LAP_A, x, HEAT_LOOK), series("Speed", LAP_A, v, HEAT_LOOK));
  // Replaces the 0 to 100 range of the look before rendering; on a 0 to 3 scale the value 1.0 is
  // the third that maps to pure green.
  band.minval = 0;
  band.maxval = 3;
  band.render(0);
  // Each case gets 2000 / 6, about 333 texels. Reading at the middle of a stretch (texel 166 for
  // the first, 1833 for the last) keeps rounding at the borders out of the result.
  const double per = 2000.0 / double(cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(pixel(band, int((double(i) + 0.5) * per)), cases[i].colour) << cases[i].what;

  // Texel 10 belongs to the first case, value 3.0, which was red a moment ago. Blue therefore
  // shows both that the second render rewrote the bytes and that a range of zero maps to the low
  // end, even for a value above it.
  band.maxval = band.minval;  // a zero range
  band.render(0);
  EXPECT_EQ(pixel(band, 10), (Rgb8{0, 0, 255}));

  // Two series without samples still give a band of full width, unlike a missing series below,
  // which gives width 0 and no texel to read.
  HeatChartBand empty("Speed", series("Distance", LAP_A, {}, HEAT_LOOK), series("Speed", LAP_A, {}, HEAT_LOOK));
  empty.render(0);
  EXPECT_EQ(empty.pixel_width(), 2000);
  EXPECT_EQ(pixel(empty, 0), (Rgb8{0, 0, 0})) << "an empty band is black";
  HeatChartBand no_x("Speed", nullptr, series("Speed", LAP_A, {1.0}, HEAT_LOOK));
  no_x.render(0);
  EXPECT_EQ(no_x.pixel_width(), 0) << "nothing without both series";
}

// Drives one 500 by 200 gauge showing Speed, without a window. Tests either advance the clock
// through the delays or call render() to skip them, then move the cursor and read what the
// callback stored.
class HeatChartGaugeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SystemChannels::get_instance();
    GaugeConfig::set_for_pages();
    gauge.setWidth(500);
    gauge.setHeight(200);
    gauge.set_gauge_config(JsonNode(json::parse_lenient(R"({"Channel": {"channel": ["Speed"]}})")));
    gauge.set_data_index_callback([this](BaseGauge&, const MarkerEvents& events) {
      // Cleared on each call, so reported holds the latest batch only and its size is the number
      // of laps in that batch.
      reported.clear();
      for (const MarkerEvent* e : events) reported.emplace_back(e->sourceref, e->data_index);
    });
  }
  // The gauge x of a distance.
  double at(double x) { return x / gauge.max_x() * gauge.width(); }
  // Declared before the gauge, so the manual clock is in place when the gauge is constructed and
  // is still there when it is destroyed.
  test::ScopedFrameClock clock;
  HeatChartGauge gauge;
  std::vector<std::pair<SourceRef, std::optional<long long>>> reported;
};

TEST_F(HeatChartGaugeTest, RendersDebouncedAndBandsOfDifferentLengthShareOneScaleEnd) {
  gauge.add_results(CHANNELS, heat_lap(LAP_A, 2001));  // 0 .. 2.0 km
  gauge.add_results(CHANNELS, heat_lap(LAP_B, 1001));  // 0 .. 1.0 km
  // At 0.3 s the refresh (due at 0.25) is past but the rendering (due at 0.45) is not; the next
  // 0.2 s reaches 0.5 and passes it.
  clock.advance(0.3);
  EXPECT_TRUE(gauge.bands().empty()) << "0.25 s to the refresh, 0.2 s more to the rendering";
  clock.advance(0.2);
  ASSERT_EQ(gauge.bands().size(), 2u);
  EXPECT_DOUBLE_EQ(gauge.max_x(), 2.0);
  const HeatChartBand& b = *gauge.bands()[1];
  ASSERT_EQ(*b.lap(), LAP_B);
  // Lap B ends at 1.0 of 2.0 km, which is texel 1000 of 2000, so the probes at 980 and 1020 sit
  // clearly on either side. Even a Speed of 0 draws blue, so black means that there is no data.
  const int w = b.pixel_width();
  EXPECT_NE(pixel(b, w / 2 - 20), (Rgb8{0, 0, 0}));
  EXPECT_EQ(pixel(b, w / 2 + 20), (Rgb8{0, 0, 0})) << "the shorter lap ends in black";
  EXPECT_EQ(gauge.bands()[0]->pixel_width(), 2000);
  EXPECT_NE(pixel(*gauge.bands()[0], 1999), (Rgb8{0, 0, 0})) << "the longer lap fills its band";

  // A lap without one of its channels is not taken.
  ChannelResults partial = heat_lap(SourceRef(3, 9), 100);
  partial.erase("Speed");
  gauge.add_results(CHANNELS, partial);
  clock.advance(0.5);
  EXPECT_EQ(gauge.bands().size(), 2u);
  // Removing Speed alone is enough to take the band away, though the lap's time and distance were
  // not removed.
  gauge.remove_channel("Speed", LAP_A);
  clock.advance(0.5);
  EXPECT_EQ(gauge.bands().size(), 1u);
}

TEST_F(HeatChartGaugeTest, CursorReportsTheSampleAfterItAndTheHostIndexFindsTheSampleBefore) {
  gauge.add_results(CHANNELS, heat_lap(LAP_A, 5000));  // every 2nd sample coloured
  gauge.render();
  ASSERT_EQ(gauge.bands().size(), 1u);
  EXPECT_EQ(gauge.bands()[0]->sample_index_map.size(), 2500u);
  // The tiny offset keeps the cursor just left of sample 10 at 0.010 km, so rounding cannot push
  // the search on to the next one. Samples are taken in steps of 2, so the report is 10 + 2 = 12.
  gauge.user_move(at(0.010 - 1e-9));
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].second, 12) << "the sampled sample 10 plus the interval";
  EXPECT_EQ(gauge.marker_values()->value(0), " 12 ");
  // The right edge is 4.999 km, while the last sampled index is 4998 at 4.998 km, so no sample
  // lies at or after the cursor.
  gauge.user_move(gauge.width());
  EXPECT_EQ(reported[0].second, std::nullopt) << "past the last sample";

  gauge.update_data_index(LAP_A, 12);  // nearest sampled index at or below 11: 10
  EXPECT_NEAR(gauge.marker_pct() * gauge.max_x(), 0.010, 1e-12);
  EXPECT_EQ(gauge.x_text(), "0.01");
  // The marker has to stay where the previous update put it; an index with no sample before it
  // must not send it to the left edge.
  gauge.update_data_index(LAP_A, 0);
  EXPECT_NEAR(gauge.marker_pct() * gauge.max_x(), 0.010, 1e-12) << "nothing before the first sample";
  gauge.update_data_index(SourceRef(7, 9), 50);
  EXPECT_NEAR(gauge.marker_pct() * gauge.max_x(), 0.010, 1e-12) << "a lap not shown";
}

TEST_F(HeatChartGaugeTest, TwoLapsReportTheirOwnIndexAndPairWithTheirOwnXData) {
  // Kept in a variable because the same series are added a second time below. Speed is then
  // already present and must not produce a third band.
  const ChannelResults a = heat_lap(LAP_A, 1000, 0.001);
  gauge.add_results(CHANNELS, a);
  gauge.add_results(CHANNELS, heat_lap(LAP_B, 1000, 0.002));
  // Lap A's distance comes again after lap B's: the lists' orders now differ.
  gauge.remove_channel("Distance", LAP_A);
  gauge.add_results(CHANNELS, a);
  gauge.render();
  ASSERT_EQ(gauge.bands().size(), 2u);
  for (const HeatChartBand* b : gauge.bands())
    EXPECT_EQ(*source_ref_of(*b->x_channel_data), *b->lap()) << "each band on its own lap's distance";
  // One cursor place gives two indices: 0.5 km is sample 500 at 0.001 km a step and sample 250 at
  // 0.002. With every sample coloured the interval is 1, hence 501 and 251.
  gauge.user_move(at(0.5 - 1e-9));
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_EQ(reported[0], std::make_pair(LAP_A, std::optional<long long>(501)));
  EXPECT_EQ(reported[1], std::make_pair(LAP_B, std::optional<long long>(251)));
}

TEST_F(HeatChartGaugeTest, LiveBandsRenderAtMostOnceASecondAndTheModeTogglesAtOnce) {
  ChannelResults r = heat_lap(SourceRef::live(), 100, 0.01);
  gauge.add_results(CHANNELS, r);
  clock.advance(0.5);
  ASSERT_EQ(gauge.bands().size(), 1u);
  // This reference is read again after the loop, so live updates must render the same band anew
  // and not replace it.
  const HeatChartBand& band = *gauge.bands()[0];
  const quint64 before = band.revision();
  for (int i = 100; i < 250; ++i) {
    (*r.find("Speed"))->values->push_back(50.0);
    (*r.find("ElapsedTime"))->values->push_back(0.001 * i);
    (*r.find("Distance"))->values->push_back(0.01 * i);
    // Reports one sample added and none dropped. The sample must be in the shared series before
    // this call.
    gauge.update_data(SourceRef::live(), 1, 0);
    clock.advance(0.1);
  }
  // 15 s of samples ten a second, one rendering a second.
  EXPECT_GE(band.revision() - before, 13u);
  EXPECT_LE(band.revision() - before, 16u);
  EXPECT_GT(gauge.min_suggested_x(), 1.0) << "raised by the live band";
  EXPECT_GT(gauge.max_x(), 1.3);

  // No clock step follows, so the new mode must render inside the call. The newest elapsed time is
  // only 0.249, so the suggested end falls back to 1.0 after the distance had raised it.
  gauge.toggle_mode();
  EXPECT_EQ(gauge.mode(), HeatChartMode::TIME);
  EXPECT_DOUBLE_EQ(gauge.min_suggested_x(), 1.0);
  ASSERT_EQ(gauge.bands().size(), 1u) << "rendered at once";
  EXPECT_EQ(gauge.bands()[0]->x_channel_data->channel, "ElapsedTime");
}

TEST_F(HeatChartGaugeTest, DrawsEachBandAsATextureAndIgnoresTwoFingers) {
  test::QmlFixture f("import QtQuick\nRectangle { color: \"grey\" }\n", QSize(500, 200));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  auto* g = test::placed_gauge<HeatChartGauge>(f, "Heat Chart");
  ASSERT_TRUE(g);
  g->setWidth(500);
  g->setHeight(200);
  g->set_gauge_config(JsonNode(json::parse_lenient(R"({"Channel": {"channel": ["Speed"]}})")));
  g->add_results(CHANNELS, heat_lap(LAP_A, 2001));
  g->add_results(CHANNELS, heat_lap(LAP_B, 1001));
  g->render();
  int events = 0;
  g->set_data_index_callback([&](BaseGauge&, const MarkerEvents&) { ++events; });
  const QImage shot = f.grab("heat_chart_gauge_two_laps");
  // Top band: lap A over the whole width; bottom band: lap B over half, then black.
  const HeatChartBand& b = *g->bands()[1];
  // Each screen pixel covers 2000 / 500 = 4 texels, and the centre of pixel 125 falls on texel
  // 502. Any texel within 3 of it is accepted, but the colour must match exactly, which a blend of
  // neighbours would not.
  const int texel = int((125 + 0.5) * b.pixel_width() / 500.0);
  const QColor drawn = shot.pixelColor(125, 150);
  const Rgb8 got{drawn.red(), drawn.green(), drawn.blue()};
  bool found = false;
  for (int t = texel - 3; t <= texel + 3; ++t) found = found || pixel(b, t) == got;
  EXPECT_TRUE(found) << "a colour of the texture's own bytes there, unblended";
  // Pixel 450 stands for 1.8 km: beyond lap B's end in the lower half, still inside lap A in the
  // upper.
  EXPECT_EQ(shot.pixelColor(450, 150), QColor(Qt::black));
  EXPECT_NE(shot.pixelColor(450, 50), QColor(Qt::black));

  const double pct = g->marker_pct();
  QQuickWindow* w = f.view();
  test::touch_press(w, 0, QPointF(100, 100));
  test::touch_press(w, 1, QPointF(200, 100));
  // The fingers spread from 100 to 220 pixels apart, and the releases below repeat the last
  // positions, so lifting them adds no movement.
  for (int i = 1; i <= 6; ++i) test::touch_move2(w, QPointF(100 - 10 * i, 100), QPointF(200 + 10 * i, 100));
  test::touch_release(w, 0, QPointF(40, 100));
  test::touch_release(w, 1, QPointF(260, 100));
  EXPECT_EQ(g->marker_pct(), pct) << "two fingers change nothing";
  EXPECT_EQ(events, 0);
}

}  // namespace heat_chart_gauge_test
}  // namespace velquist
