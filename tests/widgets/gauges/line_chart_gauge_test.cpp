// The line chart gauge: series over time and distance (time drops, missing distance), the x range,
// cursor to index and index to cursor while zoomed, the cursor's moment on the distance axis, zoom limits,
// the read-out rows, and live appends across the 500-sample boundary of the live buffer.
#include "widgets/gauges/line_chart_gauge.h"
#include "widgets/gauges/gauge_registry.h"

#include "dashboard/lap_data.h"
#include "bare_gauge.h"
#include "channel/system_channels.h"
#include "support/frame_clock.h"
#include "support/ui/input.h"
#include "support/ui/render.h"

#include <gtest/gtest.h>

#include <QQuickView>

namespace velquist {
namespace line_chart_gauge_test {

using test::series;
// A channel of session S1 on a 0 to 10000 scale.
const test::SeriesLook LINE_LOOK{.max = 10000, .name = "S1"};

const SourceRef LAP_A(2, 7);
const SourceRef LAP_B(3, 7);
const std::vector<std::string> CHANNELS{"Speed", "RPM", "ElapsedTime", "Distance"};

// A lap of n samples every 0.01 min starting at t0, 0.1 km apart from d0; Speed and RPM ramps.
ChannelResults fixture_lap(const SourceRef& lap, int n, double t0 = 0.0, bool with_distance = true, double d0 = 0.0) {
  ChannelValues t, d, speed, rpm;
  for (int i = 0; i < n; ++i) {
    t.push_back(t0 + 0.01 * i);
    d.push_back(with_distance ? d0 + 0.1 * i : 0.0);
    speed.push_back(100.0 + i);
    rpm.push_back(5000.0 + 10 * i);
  }
  ChannelResults r;
  r.set("Speed", series("Speed", lap, speed, LINE_LOOK));
  r.set("RPM", series("RPM", lap, rpm, LINE_LOOK));
  r.set("ElapsedTime", series("ElapsedTime", lap, t, LINE_LOOK));
  r.set("Distance", series("Distance", lap, d, LINE_LOOK));
  return r;
}

class LineChartGaugeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SystemChannels::get_instance();
    GaugeConfig::set_for_pages();
    gauge.set_color_sequence(sequence);
    gauge.setWidth(400);
    gauge.setHeight(200);
    gauge.set_data_index_callback([this](BaseGauge&, const MarkerEvents& events) {
      reported.clear();
      for (const MarkerEvent* e : events) reported.emplace_back(e->sourceref, e->data_index);
    });
  }
  const ChannelPlot& plot(const SourceRef& lap, const char* channel) {
    const ChannelPlot* p = gauge.series().find(lap.to_string() + "_" + channel);
    EXPECT_TRUE(p) << channel;
    return *p;
  }
  // The colour a key has in the process-wide colour map (another test may have given it first).
  QColor color_of(const std::string& key) {
    const Rgba c = sequence->get_color(key);
    return QColor::fromRgbF(float(c[0]), float(c[1]), float(c[2]), float(c[3]));
  }
  test::ScopedFrameClock clock;
  std::shared_ptr<ColorSequence> sequence = std::make_shared<ColorSequence>();
  LineChartGauge gauge;
  std::vector<std::pair<SourceRef, std::optional<long long>>> reported;
};

// A sample whose time drops below the one before is left out of the plot; every sample keeps its own time
// (the x-index queue maps each sample index, the fourth sample is drawn at its own time).
TEST_F(LineChartGaugeTest, TimeSeriesDropsAreLeftOutAndTheLapKeepsItsValues) {
  ChannelResults r;
  r.set("Speed", series("Speed", LAP_A, {10.0, 20.0, 30.0, 40.0}, LINE_LOOK));
  r.set("ElapsedTime", series("ElapsedTime", LAP_A, {0.0, 0.5, 0.4, 0.6}, LINE_LOOK));
  gauge.add_results({"Speed", "ElapsedTime"}, r);
  const ChannelPlot& speed = plot(LAP_A, "Speed");
  ASSERT_TRUE(speed.plot);
  EXPECT_EQ(speed.plot->xs(), (std::vector<double>{0.0, 0.5, 0.6}));
  EXPECT_EQ(speed.plot->ys(), (std::vector<double>{10.0, 20.0, 40.0})) << "the third value is never plotted";
  EXPECT_EQ((*r.find("ElapsedTime"))->values->size(), 4u) << "the lap's own data is unchanged";
  EXPECT_EQ(plot(LAP_A, "ElapsedTime").plot, nullptr) << "the time series is hidden";
  EXPECT_EQ(*gauge.x_index(LAP_A), (std::deque<double>{0.0, 0.5, 0.5, 0.6}));
  EXPECT_EQ(gauge.current_offset(), 0.0);
  EXPECT_EQ(gauge.max_x(), 0.6);
}

// The time axis is the lap's own time (since its line), as the playback's: a lap recorded from 11 s into
// it is drawn from 11 s, in step with whole laps, and the read-out under the cursor is the moment drawn.
// The first samples of a lap that still show the lap before's time (ElapsedTime sampled slower than the
// channel that began the lap) stand at the lap's start and are not drawn.
TEST_F(LineChartGaugeTest, TimeAxisIsTheLapsOwnTimeAndTheRangeCoversAllLaps) {
  gauge.add_results(CHANNELS, fixture_lap(LAP_A, 100, 0.0));
  const double partial_start = 11.0 / 60;
  gauge.add_results(CHANNELS, fixture_lap(LAP_B, 50, partial_start));
  EXPECT_DOUBLE_EQ(plot(LAP_A, "RPM").plot->xs().front(), 0.0);
  EXPECT_DOUBLE_EQ(plot(LAP_B, "RPM").plot->xs().front(), partial_start) << "not moved to 0";
  EXPECT_DOUBLE_EQ(plot(LAP_B, "RPM").plot->xs().back(), partial_start + 0.49);
  EXPECT_DOUBLE_EQ(gauge.current_offset(), 0.0);
  EXPECT_NEAR(gauge.current_x(), 0.99, 1e-12);
  gauge.update_data_index(LAP_B, 0);
  EXPECT_DOUBLE_EQ(gauge.marker_value(), partial_start);

  ChannelResults head;
  head.set("Speed", series("Speed", LAP_A, {1.0, 2.0, 3.0, 4.0}, LINE_LOOK));
  head.set("ElapsedTime", series("ElapsedTime", LAP_A, {0.95, 0.951, 0.001, 0.002}, LINE_LOOK));
  LineChartGauge other;
  other.add_results({"Speed", "ElapsedTime"}, head);
  EXPECT_EQ(other.series().find(LAP_A.to_string() + "_Speed")->plot->xs(), (std::vector<double>{0.001, 0.002}));
  EXPECT_EQ(*other.x_index(LAP_A), (std::deque<double>{0.001, 0.001, 0.001, 0.002}));
}

TEST_F(LineChartGaugeTest, TheRangeCoversAllLapsAndColoursFollowTheirNumber) {
  gauge.add_results(CHANNELS, fixture_lap(LAP_A, 100, 0.0));
  gauge.add_results(CHANNELS, fixture_lap(LAP_B, 50, 0.0));
  EXPECT_DOUBLE_EQ(plot(LAP_B, "RPM").plot->xs().back(), 0.49);
  EXPECT_DOUBLE_EQ(gauge.current_offset(), 0.0);
  EXPECT_NEAR(gauge.current_x(), 0.99, 1e-12);
  EXPECT_EQ(gauge.marker_events().size(), 2u);
  // Two laps: lap colours; one lap left: the channels' own colours.
  EXPECT_EQ(plot(LAP_A, "RPM").plot->color(), color_of(LAP_A.to_string()));
  EXPECT_EQ(plot(LAP_A, "Speed").plot->color(), color_of(LAP_A.to_string()));
  EXPECT_EQ(plot(LAP_B, "RPM").plot->color(), color_of(LAP_B.to_string()));
  for (const auto& c : CHANNELS) gauge.remove_channel(c, LAP_B);
  EXPECT_EQ(gauge.x_index(LAP_B), nullptr);
  EXPECT_EQ(plot(LAP_A, "RPM").plot->color(), color_of("RPM")) << "simple view";
  EXPECT_EQ(plot(LAP_A, "Speed").plot->color(), color_of("Speed")) << "simple view";
  EXPECT_EQ(gauge.marker_events().size(), 1u);
  EXPECT_EQ(gauge.marker_values()->rowCount(), 2);
}

TEST_F(LineChartGaugeTest, MissingDistanceFallsBackToTimeUnlessTheUserJustAskedForDistance) {
  gauge.add_results(CHANNELS, fixture_lap(LAP_A, 20));
  gauge.toggle_mode();  // the user asks for distance
  ASSERT_EQ(gauge.mode(), LineChartMode::DISTANCE);
  for (const auto& c : CHANNELS) gauge.remove_channel(c, LAP_A);
  gauge.add_results(CHANNELS, fixture_lap(LAP_A, 20, 5.0, false));
  EXPECT_EQ(gauge.mode(), LineChartMode::DISTANCE) << "warned, drawn against distance";
  EXPECT_EQ(plot(LAP_A, "Speed").plot->xs().back(), 0.0) << "all at x 0";
  gauge.add_results(CHANNELS, fixture_lap(LAP_B, 20, 5.0, false));
  EXPECT_EQ(gauge.mode(), LineChartMode::TIME) << "the next lap without distance switches to time";

  gauge.toggle_mode();
  gauge.add_results(CHANNELS, fixture_lap(LAP_A, 20));
  EXPECT_EQ(gauge.mode(), LineChartMode::DISTANCE);
  EXPECT_DOUBLE_EQ(plot(LAP_A, "Speed").plot->xs()[3], 0.3 * 1) << "distance itself is x";
}

TEST_F(LineChartGaugeTest, CursorToIndexAndIndexToCursorWhileZoomed) {
  gauge.add_results(CHANNELS, fixture_lap(LAP_A, 101));  // x 0 .. 1.00
  gauge.add_results(CHANNELS, fixture_lap(LAP_B, 31));   // x 0 .. 0.30
  gauge.set_marker_pct(0.5);
  for (int i = 0; i < 20; ++i) gauge.wheel_step(false);  // zoom in around the cursor
  EXPECT_GT(gauge.current_offset(), 0.0);
  EXPECT_LT(gauge.current_x(), 1.0);
  EXPECT_GT(gauge.pan_factor(), 1.0);

  // Index to cursor: the cursor sits exactly on that sample's x.
  gauge.update_data_index(LAP_A, 47);
  EXPECT_NEAR(gauge.marker_value(), 0.47, 1e-12);
  EXPECT_TRUE(reported.empty()) << "no notification for a pushed position";
  gauge.update_data_index(LAP_A, 5000);  // outside: ignored
  EXPECT_NEAR(gauge.marker_value(), 0.47, 1e-12);

  // Cursor to index: the sample at the cursor, else the first after it; past a shorter lap, no index.
  const double x_for = (0.473 - gauge.current_offset()) / (gauge.current_x() - gauge.current_offset()) * gauge.width();
  gauge.user_move(x_for);
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_EQ(reported[0].second, 48);
  EXPECT_EQ(reported[1].second, std::nullopt) << "lap B ends at 0.30";
  EXPECT_EQ(gauge.marker_values()->value(0), " 148 ") << "lap A's rows follow";
}

// A lap recorded from half a minute after its line has no sample before then: a cursor at 0.2 minutes gives
// it no index (not its first sample, from 0.5) and its rows say so, while the whole lap's rows follow; a
// chart that follows those positions keeps the cursor's time.
TEST_F(LineChartGaugeTest, APartialLapHasNoSampleBeforeItsFirst) {
  gauge.add_results(CHANNELS, fixture_lap(LAP_A, 100, 0.0));
  gauge.add_results(CHANNELS, fixture_lap(LAP_B, 50, 0.5));
  const auto rows_of = [](LineChartGauge& g, const SourceRef& lap) {
    std::vector<QString> values;
    for (int r = 0; r < g.marker_values()->rowCount(); ++r) {
      if (g.marker_values()->name(r).contains(QString(" %1:").arg(lap.lap()))) values.push_back(g.marker_values()->value(r));
    }
    return values;
  };
  gauge.user_move((0.203 - gauge.current_offset()) / (gauge.current_x() - gauge.current_offset()) * gauge.width());
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_EQ(reported[0], std::make_pair(LAP_A, std::optional<long long>(21)));
  EXPECT_EQ(reported[1], std::make_pair(LAP_B, std::optional<long long>(NO_SAMPLE_INDEX)));
  EXPECT_EQ(rows_of(gauge, LAP_A), (std::vector<QString>{" 121 ", " 5210 "}));
  EXPECT_EQ(rows_of(gauge, LAP_B), (std::vector<QString>{" -- ", " -- "}));
  // Laps sampled a moment apart meet at their start: a step before the first sample is still the first.
  gauge.user_move(0);
  EXPECT_EQ(reported[0].second, 0);
  EXPECT_EQ(reported[1].second, NO_SAMPLE_INDEX);
  gauge.user_move((0.495 - gauge.current_offset()) / (gauge.current_x() - gauge.current_offset()) * gauge.width());
  EXPECT_EQ(reported[1].second, 0);

  LineChartGauge other;
  other.setWidth(400);
  other.add_results(CHANNELS, fixture_lap(LAP_A, 100, 0.0));
  other.add_results(CHANNELS, fixture_lap(LAP_B, 50, 0.5));
  other.update_data_index(LAP_A, 21);
  other.update_data_index(LAP_B, NO_SAMPLE_INDEX);
  EXPECT_DOUBLE_EQ(other.marker_value(), 0.21) << "the cursor's time, not the partial lap's first sample";
  EXPECT_EQ(rows_of(other, LAP_B), (std::vector<QString>{" -- ", " -- "}));
  other.update_data_index(LAP_B, 3);
  EXPECT_DOUBLE_EQ(other.marker_value(), 0.53);
  EXPECT_EQ(rows_of(other, LAP_B), (std::vector<QString>{" 103 ", " 5030 "}));
}

// A chart told a moment (a page shown after the cursor moved elsewhere) shows every lap's values at that
// moment, though no index came with it: a lap ended before it shows its last sample, not "----.--".
TEST_F(LineChartGaugeTest, AMomentAloneFillsEveryLapsReadOuts) {
  gauge.add_results(CHANNELS, fixture_lap(LAP_A, 101));  // x 0 .. 1.00
  gauge.add_results(CHANNELS, fixture_lap(LAP_B, 31));   // x 0 .. 0.30
  gauge.update_data_index(LAP_B, 500);                    // an index past lap B's data: ignored
  gauge.update_cursor_time(0.473);
  std::vector<QString> values;
  for (int r = 0; r < gauge.marker_values()->rowCount(); ++r) values.push_back(gauge.marker_values()->value(r));
  EXPECT_EQ(values, (std::vector<QString>{" 148 ", " 5480 ", " 130 ", " 5300 "}));
  EXPECT_NEAR(gauge.marker_value(), 0.473, 1e-12);
}

// On the distance axis the cursor and the page's one moment meet through each lap's own time: a moment puts
// the cursor where the longest lap (the one the playback times by) was then, each lap's rows at its sample
// of that moment; the cursor's moment is the longest lap's at the cursor, else that of the lap that is there.
TEST_F(LineChartGaugeTest, OnTheDistanceAxisTheCursorStandsWhereTheLapWasAtTheMoment) {
  gauge.toggle_mode();
  gauge.add_results(CHANNELS, fixture_lap(LAP_A, 101));                  // 0 .. 1.00 min over 0 .. 10 km
  gauge.add_results(CHANNELS, fixture_lap(LAP_B, 150, 0.0, true, 20.0));  // 0 .. 1.49 min over 20 .. 34.9 km
  ASSERT_EQ(gauge.mode(), LineChartMode::DISTANCE);
  const auto rows = [&] {
    std::vector<QString> values;
    for (int r = 0; r < gauge.marker_values()->rowCount(); ++r) values.push_back(gauge.marker_values()->value(r));
    return values;
  };
  gauge.update_cursor_time(0.473);
  EXPECT_NEAR(gauge.marker_value(), 24.8, 1e-9) << "lap B at 0.48 min";
  EXPECT_EQ(gauge.x_text(), "24.80");
  EXPECT_EQ(rows(), (std::vector<QString>{" 148 ", " 5480 ", " 148 ", " 5480 "}));
  gauge.update_cursor_time(1.2);
  EXPECT_NEAR(gauge.marker_value(), 32.0, 1e-9);
  EXPECT_EQ(rows(), (std::vector<QString>{" 200 ", " 6000 ", " 220 ", " 6200 "})) << "lap A ended: its last sample";

  const auto cursor_at = [&](double km) {
    gauge.user_move((km - gauge.current_offset()) / (gauge.current_x() - gauge.current_offset()) * gauge.width());
    return gauge.cursor_time();
  };
  const auto near = [](std::optional<double> t, double expected) { return t && std::abs(*t - expected) < 1e-9; };
  EXPECT_TRUE(near(cursor_at(25.05), 0.51)) << "lap B's sample after the cursor";
  EXPECT_TRUE(near(cursor_at(5.05), 0.51)) << "lap B has none there: lap A's";
  EXPECT_EQ(cursor_at(15.0), std::nullopt) << "no lap there";
}

// Which sample a time shows is one rule, whether the user hovers the chart there or the chart is given the
// moment (by the playback or another chart): the sample at that time, else the first after it; before a
// lap's first sample (by more than a step) none, past its end its last. Lap A runs 0 .. 1.00 min, lap B
// (recorded from after its line) 0.50 .. 0.80; the pointer lands on a sample's time to within the noise of
// its pixels, either side.
TEST_F(LineChartGaugeTest, AHoverAndAGivenMomentShowTheSameSamples) {
  LineChartGauge given;
  given.setWidth(400);
  for (LineChartGauge* g : {&gauge, &given}) {
    g->add_results(CHANNELS, fixture_lap(LAP_A, 101));
    g->add_results(CHANNELS, fixture_lap(LAP_B, 31, 0.5));
  }
  const auto rows = [](LineChartGauge& g) {
    std::vector<std::string> values;
    for (int r = 0; r < g.marker_values()->rowCount(); ++r) values.push_back(g.marker_values()->value(r).trimmed().toStdString());
    return values;
  };
  struct Case {
    const char* what;
    double time;
    std::vector<std::string> shown;  // lap A's Speed and RPM, then lap B's
  };
  const double noise = 1e-12;
  const Case cases[] = {
      {"on lap A's sample 47, a hair after", 0.01 * 47 + noise, {"147", "5470", "--", "--"}},
      {"on lap A's sample 47, a hair before", 0.01 * 47 - noise, {"147", "5470", "--", "--"}},
      {"between samples 47 and 48", 0.475, {"148", "5480", "--", "--"}},
      {"on lap B's first sample", 0.5 + noise, {"150", "5500", "100", "5000"}},
      {"within a step before lap B's first sample", 0.495, {"150", "5500", "100", "5000"}},
      {"on lap B's sample 12", 0.5 + 0.01 * 12 + noise, {"162", "5620", "112", "5120"}},
      {"past lap B's end", 0.9, {"190", "5900", "130", "5300"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gauge.user_move((c.time - gauge.current_offset()) / (gauge.current_x() - gauge.current_offset()) * gauge.width());
    EXPECT_EQ(rows(gauge), c.shown) << "hovered";
    given.update_cursor_time(c.time);
    EXPECT_EQ(rows(given), c.shown) << "given the moment";
  }
  // What the hover reports to the page for the other gauges: the same samples, none past a lap's end.
  gauge.user_move((0.01 * 47 + noise) / gauge.current_x() * gauge.width());
  EXPECT_EQ(reported, (std::vector<std::pair<SourceRef, std::optional<long long>>>{{LAP_A, 47}, {LAP_B, NO_SAMPLE_INDEX}}));
  gauge.user_move(0.9 / gauge.current_x() * gauge.width());
  EXPECT_EQ(reported, (std::vector<std::pair<SourceRef, std::optional<long long>>>{{LAP_A, 90}, {LAP_B, std::nullopt}}));
}

// The x index of a series: keys that arrive in order (every path gives them so) are appended, a repeat
// of the last key takes the later sample; one out of order is still found, as a key in insertion order.
TEST(ChannelPlotIndex, KeysInOrderAndOutOfOrder) {
  using Key = std::pair<double, long long>;
  ChannelPlot s;
  for (auto [x, i] : std::initializer_list<Key>{{0.0, 0}, {0.5, 1}, {0.5, 2}, {0.6, 3}}) s.map_x(x, i);
  EXPECT_EQ(s.x_keys, (std::vector<double>{0.0, 0.5, 0.6}));
  EXPECT_EQ(s.x_indexes, (std::vector<long long>{0, 2, 3}));
  EXPECT_TRUE(s.x_pos.empty()) << "nothing hashed while in order";
  EXPECT_EQ(s.index_at(0.2), 2);
  EXPECT_EQ(s.index_at(0.5), 2) << "the key itself";
  EXPECT_EQ(s.index_at(0.6), 3);
  EXPECT_EQ(s.index_at(0.7), std::nullopt);
  EXPECT_EQ(s.index_at(-0.6), NO_SAMPLE_INDEX);
  for (auto [x, i] : std::initializer_list<Key>{{0.2, 4}, {0.5, 5}, {0.2, 6}, {0.0, 7}, {0.9, 8}}) s.map_x(x, i);
  EXPECT_EQ(s.x_keys, (std::vector<double>{0.0, 0.5, 0.6, 0.2, 0.9}));
  EXPECT_EQ(s.x_indexes, (std::vector<long long>{7, 5, 3, 6, 8}));
  s.clear_x();
  s.map_x(1.0, 0);
  s.map_x(1.0, 1);
  EXPECT_EQ(s.x_indexes, (std::vector<long long>{1}));
}

TEST_F(LineChartGaugeTest, WheelZoomNeverInvertsTheRangeAndStopsAtTheEdges) {
  gauge.add_results(CHANNELS, fixture_lap(LAP_A, 101));
  gauge.set_marker_pct(0.3);
  for (int i = 0; i < 500; ++i) {
    gauge.wheel_step(false);
    ASSERT_LT(gauge.current_offset(), gauge.current_x()) << "step " << i;
  }
  for (int i = 0; i < 500; ++i) gauge.wheel_step(true);
  EXPECT_DOUBLE_EQ(gauge.current_offset(), 0.0);
  EXPECT_DOUBLE_EQ(gauge.current_x(), gauge.max_x());
  gauge.set_marker_pct(0.0);
  const double before = gauge.current_x();
  gauge.wheel_step(false);
  EXPECT_EQ(gauge.current_x(), before) << "a cursor at the edge does nothing";

  // Pinch: five moves count up; spreading the fingers narrows the range.
  gauge.pinch_start(100);
  for (int i = 0; i < LineChartGauge::ZOOM_DELAY_THRESHOLD; ++i) gauge.pinch_move(300, 200);
  EXPECT_DOUBLE_EQ(gauge.current_x(), gauge.max_x());
  gauge.pinch_move(300, 200);
  EXPECT_LT(gauge.current_x() - gauge.current_offset(), gauge.max_x());
}

TEST_F(LineChartGaugeTest, LiveAppendsAcrossTheBufferBoundaryKeepTheLapsOwnTime) {
  ChannelMetaMap metas;
  for (const char* c : {"ElapsedTime", "Distance", "Speed", "RPM"}) metas.set(c, ChannelMeta{});
  const SourceRef live(0, "live");
  LapData buffer(metas, live);
  auto sample = [&](int i) {
    ChannelValueMap v;
    v["ElapsedTime"] = 1.0 + 0.01 * i;  // opened a minute into the lap
    v["Distance"] = 0.1 * i;
    v["Speed"] = double(i);
    v["RPM"] = 1000.0 + i;
    return v;
  };
  for (int i = 0; i < 10; ++i) buffer.append_lapdata(sample(i));
  ChannelResults r;
  for (const auto& e : buffer.channel_data()) r.set(e.channel, e.data);
  gauge.add_results(CHANNELS, r);
  ASSERT_EQ(gauge.x_index(live)->size(), 10u);

  std::size_t held = 10;
  for (int i = 10; i < 503; ++i) {
    buffer.append_lapdata(sample(i));
    const std::size_t now = buffer.length();
    const std::size_t removed = held + 1 - now;  // what the buffer actually dropped
    held = now;
    gauge.update_data(live, 1, removed);
    if (i + 1 == 499 || i + 1 == 500 || i + 1 == 501 || i + 1 == 503) {
      const ChannelPlot& speed = plot(live, "Speed");
      SCOPED_TRACE(i + 1);
      EXPECT_EQ(speed.plot->xs().size(), std::min<std::size_t>(i + 1, LapData::MAX_LENGTH));
      EXPECT_EQ(gauge.x_index(live)->size(), speed.plot->xs().size());
      EXPECT_EQ(speed.plot->ys().back(), double(i));
      EXPECT_NEAR(speed.plot->xs().back(), 1.0 + 0.01 * i, 1e-9) << "live x is the lap's own time";
      EXPECT_NEAR(gauge.current_x(), 1.0 + 0.01 * i, 1e-9) << "the range follows the newest sample";
      EXPECT_NEAR(gauge.current_offset(), speed.plot->xs().front(), 1e-12);
    }
  }
  // The index to cursor mapping still lands on the newest sample.
  gauge.update_data_index(live, long(LapData::MAX_LENGTH) - 1);
  EXPECT_NEAR(gauge.marker_value(), 1.0 + 0.01 * 502, 1e-9);

  gauge.clear_data(live);
  EXPECT_TRUE(gauge.x_index(live)->empty());
  EXPECT_TRUE(plot(live, "Speed").plot->xs().empty());
}

// The live Chart page opened mid-lap: once the car crosses the line the chart shows the new lap from its
// start; no time is ever measured from the lap before (the read-out showed "-0:45.18").
TEST_F(LineChartGaugeTest, TheLiveLapStartsAgainAtTheLineWithoutNegativeTimes) {
  ChannelMetaMap metas;
  for (const char* c : {"ElapsedTime", "Distance", "Speed", "RPM"}) metas.set(c, ChannelMeta{});
  const SourceRef live(0, "live");
  LapData buffer(metas, live);
  auto sample = [&](double elapsed, int i) {
    ChannelValueMap v;
    v["ElapsedTime"] = elapsed;
    v["Distance"] = 0.1 * i;
    v["Speed"] = double(i);
    v["RPM"] = 1000.0 + i;
    return v;
  };
  for (int i = 0; i < 10; ++i) buffer.append_lapdata(sample(0.75 + 0.01 * i, i));  // opened 45 s into the lap
  ChannelResults r;
  for (const auto& e : buffer.channel_data()) r.set(e.channel, e.data);
  gauge.add_results(CHANNELS, r);
  for (int i = 10; i < 20; ++i) {
    buffer.append_lapdata(sample(0.01 * (i - 10), i));  // the line, then the new lap
    gauge.update_data(live, 1, 0);
    gauge.set_marker_pct(1.0);
    EXPECT_GE(gauge.marker_value(), 0.0) << gauge.x_text().toStdString();
    EXPECT_GE(gauge.current_offset(), 0.0);
  }
  const ChannelPlot& speed = plot(live, "Speed");
  EXPECT_DOUBLE_EQ(speed.plot->xs().front(), 0.0) << "the new lap from its line";
  EXPECT_NEAR(speed.plot->xs().back(), 0.09, 1e-12);
  EXPECT_EQ(speed.plot->ys().front(), 10.0);
  gauge.update_data_index(live, 19);
  EXPECT_NEAR(gauge.marker_value(), 0.09, 1e-12);
  EXPECT_EQ(gauge.x_index(live)->size(), 20u);
}

TEST_F(LineChartGaugeTest, RendersTwoLapsWithTheReadOutBox) {
  test::QmlFixture f("import QtQuick\nRectangle { color: \"black\" }\n", QSize(600, 300));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  std::unique_ptr<BaseGauge> made = gauge_factory_create("Line Chart", f.view()->engine());
  auto* g = dynamic_cast<LineChartGauge*>(made.get());
  ASSERT_TRUE(g);
  ASSERT_TRUE(g->chart()) << "the look provides the chart";
  g->set_color_sequence(std::make_shared<ColorSequence>());
  g->setParentItem(f.root());
  g->setParent(f.root());
  made.release();
  g->setWidth(600);
  g->setHeight(300);
  g->add_results(CHANNELS, fixture_lap(LAP_A, 200, 5.0));
  g->add_results(CHANNELS, fixture_lap(LAP_B, 150, 9.0));
  g->user_move(150, 100);
  EXPECT_TRUE(g->marker_values()->right_side()) << "left half: the box stands right of the cursor";
  f.grab("line_chart_gauge_two_laps");
  auto* box = g->findChild<QQuickItem*>("line_chart_marker_box");
  ASSERT_TRUE(box);
  EXPECT_TRUE(box->isVisible());
  EXPECT_GT(box->x(), 150);
  g->user_move(450, 100);
  EXPECT_FALSE(g->marker_values()->right_side());
  f.grab("line_chart_gauge_two_laps_right");
  EXPECT_LT(box->x() + box->width(), 450.5);

  // Two fingers spreading apart narrow the range once the first five moves have passed.
  QQuickWindow* w = f.view();
  const double full = g->current_x() - g->current_offset();
  test::touch_press(w, 0, QPointF(250, 150));
  test::touch_press(w, 1, QPointF(350, 150));
  for (int i = 1; i <= 10; ++i) test::touch_move2(w, QPointF(250 - 10 * i, 150), QPointF(350 + 10 * i, 150));
  test::touch_release(w, 0, QPointF(150, 150));
  test::touch_release(w, 1, QPointF(450, 150));
  EXPECT_LT(g->current_x() - g->current_offset(), full);
  EXPECT_LT(g->current_offset(), g->current_x());
}

// A lap without the plotted channels leaves the chart empty: the gauge names what is missing until a lap
// that has them is drawn, and again once that lap goes.
TEST_F(LineChartGaugeTest, AnEmptyChartNamesTheMissingChannels) {
  const std::vector<std::string> pedals{"TPS", "Brake", "ElapsedTime", "Distance"};
  ChannelResults without;
  without.set("ElapsedTime", series("ElapsedTime", LAP_A, {0.0, 0.5}, LINE_LOOK));
  without.set("Distance", series("Distance", LAP_A, {0.0, 0.1}, LINE_LOOK));
  gauge.add_results(pedals, without);
  EXPECT_EQ(gauge.missing_notice(), "No data for Brake, TPS");

  ChannelResults with = fixture_lap(LAP_B, 10);
  with.set("TPS", series("TPS", LAP_B, ChannelValues(10, 50.0), LINE_LOOK));
  gauge.add_results(pedals, with);
  EXPECT_EQ(gauge.missing_notice(), "") << "a drawn lap needs no notice";
  for (const std::string& c : pedals) gauge.remove_channel(c, LAP_B);
  EXPECT_EQ(gauge.missing_notice(), "No data for Brake, TPS");
  for (const std::string& c : pedals) gauge.remove_channel(c, LAP_A);
  EXPECT_EQ(gauge.missing_notice(), "") << "no lap, nothing missing";
}

}  // namespace line_chart_gauge_test
}  // namespace velquist
