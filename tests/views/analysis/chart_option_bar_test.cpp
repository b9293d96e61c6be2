// The chart gauges' option bars on a grouped page built from its looks, over the fixture data source: a
// tap on the line chart's x read-out switches its axis to distance and the read-out follows the cursor in
// the new unit (the toggle back again), the heat chart's from distance to time, the time gap gauge's label
// over half its bar; and the line chart's two-finger pinch, driven by touch events on the page.
#include "views/analysis/analysiscarousel.h"
#include "views/analysis/flowgaugeview.h"
#include "widgets/gauges/heat_chart_gauge.h"
#include "widgets/gauges/line_chart_gauge.h"
#include "widgets/gauges/time_gap_gauge.h"

#include "support/fixture_data_source.h"
#include "support/frame_clock.h"
#include "support/ui/input.h"
#include "support/ui/render.h"
#include "support/wait.h"
#include "theme/metrics.h"
#include "widgets/analysis/analysis_widget.h"
#include "uix/toast.h"
#include "util/gui_thread.h"

#include <gtest/gtest.h>

#include <QQmlEngine>
#include <QQuickView>

#include <algorithm>

namespace velquist {
namespace chart_option_bar_test {

using namespace std::chrono_literals;

const SourceRef LAP(1, 7);

Json cell(const char* type, Json channels) {
  Json config{{"Gauge Type", {{"gauge", type}}}};
  if (!channels.is_null()) config["Channel"] = {{"channel", channels}};
  return {{"config", config}, {"Splitter height", 250}};
}

class ChartOptionBar : public ::testing::Test {
 protected:
  void SetUp() override {
    // A lap of 100 samples: a minute long (0.01 min apart, from 5 min on: recorded from 5 min into the lap,
    // and drawn on the lap's own time), 9.9 km (0.1 km apart).
    ChannelValues t, d, speed;
    for (int i = 0; i < 100; ++i) {
      t.push_back(5.0 + 0.01 * i);
      d.push_back(0.1 * i);
      speed.push_back(100 + i);
    }
    source.add(LAP, test::FixtureDataSource::series("ElapsedTime", LAP, t, 0, 100, 4));
    source.add(LAP, test::FixtureDataSource::series("Distance", LAP, d, 0, 10, 3));
    source.add(LAP, test::FixtureDataSource::series("Speed", LAP, speed, 0, 300, 1));
    toasts_connection = QObject::connect(Toast::instance(), &Toast::shown,
                                         [this](const QString& text) { toasts.push_back(text.toStdString()); });
  }
  void TearDown() override {
    QObject::disconnect(toasts_connection);
    if (page) page->setParentItem(nullptr);
    page.reset();
    f.reset();
  }
  // A grouped page of a line chart over the whole first row and a heat chart beside a time gap gauge below;
  // on a hidden host, as a screen not shown yet.
  void build(bool shown = true) {
    f = std::make_unique<test::QmlFixture>(R"(
      import QtQuick
      import Velquist
      Rectangle { color: "black"; Item { objectName: "host"; anchors.fill: parent } }
    )",
                                           QSize(800, 600));
    QQuickItem* host = test::child(*f, "host");
    host->setVisible(shown);
    const Json config{{"gauges",
                       {{cell("Line Chart", {"Speed"})}, {cell("Heat Chart", {"Speed"}), cell("Time Gap", nullptr)}}}};
    page.reset(AnalysisViewFactory::create_view_for_type("flowgauge", config, qmlEngine(host)));
    ASSERT_TRUE(page);
    page->datastore = &source;
    page->setParentItem(host);
    page->init_view();
    clock.advance(1);
    page->add_lap(LAP);
    settle();
    auto cells = qobject_cast<FlowGaugeView*>(page.get())->cells();
    ASSERT_EQ(cells.size(), 3u);
    line = dynamic_cast<LineChartGauge*>(cells[0]->current_gauge());
    heat = dynamic_cast<HeatChartGauge*>(cells[1]->current_gauge());
    gap = dynamic_cast<TimeGapGauge*>(cells[2]->current_gauge());
    ASSERT_TRUE(line && heat && gap);
    line_cell = cells[0];
    heat_cell = cells[1];
    gap_cell = cells[2];
  }
  // Past the cells' request delay, the source's answer and the heat chart's rendering delay.
  void settle() {
    for (int i = 0; i < 4; ++i) {
      clock.advance(AnalysisWidget::ADD_LIVE_LAP_DELAY);
      clock.tick();
    }
    // What the ticks posted (toasts) is delivered before a call posted after it.
    bool delivered = false;
    post_to_gui([&delivered] { delivered = true; });
    ASSERT_TRUE(test::wait_until([&] { return delivered; }, 10s, "the posted calls"));
  }
  QQuickItem* option(QQuickItem* cell, const char* name) { return test::find_shown(cell, name); }

  test::ScopedFrameClock clock;
  test::FixtureDataSource source;
  std::unique_ptr<test::QmlFixture> f;
  std::unique_ptr<BaseConfigurableAnalysisPage> page;
  LineChartGauge* line = nullptr;
  HeatChartGauge* heat = nullptr;
  TimeGapGauge* gap = nullptr;
  AnalysisWidget *line_cell = nullptr, *heat_cell = nullptr, *gap_cell = nullptr;
  std::vector<std::string> toasts;
  QMetaObject::Connection toasts_connection;
};

// The charts tell their axis mode as their option bars are made; built hidden, when first shown, and so
// not over the screen shown meanwhile.
TEST_F(ChartOptionBar, ChartsBuiltHiddenTellTheirModeWhenFirstShown) {
  build(false);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(toasts.empty());
  test::child(*f, "host")->setVisible(true);
  settle();
  std::sort(toasts.begin(), toasts.end());
  EXPECT_EQ(toasts, (std::vector<std::string>{"Distance", "Time"})) << "the heat chart's and the line chart's";
  test::child(*f, "host")->setVisible(false);
  test::child(*f, "host")->setVisible(true);
  settle();
  EXPECT_EQ(toasts.size(), 2u) << "once";
}

TEST_F(ChartOptionBar, ATapOnTheReadOutSwitchesTheAxisAndTheReadOutFollows) {
  build();
  if (HasFatalFailure()) return;
  QQuickItem* toggle = option(line_cell, "chart_mode_toggle");
  QQuickItem* readout = option(line_cell, "chart_x_readout");
  ASSERT_TRUE(toggle && readout);
  EXPECT_DOUBLE_EQ(toggle->width(), dp(30));
  EXPECT_DOUBLE_EQ(readout->width(), dp(60));
  EXPECT_EQ(toggle->property("text").toString(), QString(QChar(0xF017))) << "a clock while the axis is time";

  // The cursor in the middle: half the lap's minute, past the 5 min before its first sample.
  line->user_move(line->width() / 2);
  EXPECT_FALSE(line->distance_mode());
  EXPECT_EQ(readout->property("text").toString(), format_chart_x(LineChartMode::TIME, 5.495));

  toasts.clear();
  test::click_item(readout);
  EXPECT_TRUE(line->distance_mode());
  EXPECT_EQ(toggle->property("text").toString(), QString(QChar(0xF30B)));
  settle();
  EXPECT_EQ(toasts, std::vector<std::string>{"Distance"});
  // The lap is drawn again against its distance, the cursor at the same place of the lap (its sample of
  // 5.50 min, at 5 km), and the read-out says where that is on the new axis.
  EXPECT_DOUBLE_EQ(line->max_x(), 9.9);
  EXPECT_EQ(readout->property("text").toString(), format_chart_x(LineChartMode::DISTANCE, 5.0));
  line->user_move(line->width() / 4);
  EXPECT_EQ(readout->property("text").toString(), format_chart_x(LineChartMode::DISTANCE, 9.9 / 4));

  // The toggle switches back, the cursor at the moment of the lap's sample there (2.5 km, 5.25 min).
  test::click_item(toggle);
  settle();
  EXPECT_FALSE(line->distance_mode());
  EXPECT_NEAR(line->max_x(), 5.99, 1e-9);
  EXPECT_EQ(readout->property("text").toString(), format_chart_x(LineChartMode::TIME, 5.25));

  // The heat chart starts by distance; its read-out switches it to time.
  QQuickItem* heat_readout = option(heat_cell, "chart_x_readout");
  ASSERT_TRUE(heat_readout && option(heat_cell, "chart_mode_toggle"));
  heat->user_move(heat->width() / 2);
  EXPECT_EQ(heat_readout->property("text").toString(), format_chart_x(LineChartMode::DISTANCE, 4.95));
  test::click_item(heat_readout);
  EXPECT_FALSE(heat->distance_mode());
  heat->user_move(heat->width() / 2);
  EXPECT_EQ(heat_readout->property("text").toString(), format_heat_x(HeatChartMode::TIME, heat->max_x() / 2));

  // The time gap gauge has no toggle: one label over half its bar with the cursor's distance.
  EXPECT_FALSE(option(gap_cell, "chart_mode_toggle"));
  QQuickItem* gap_label = option(gap_cell, "time_gap_x_label");
  ASSERT_TRUE(gap_label);
  EXPECT_DOUBLE_EQ(gap_label->width(), gap->width() / 2);
  gap->user_move(gap->width() / 2);
  EXPECT_EQ(gap_label->property("text").toString(), "4.95");
}

TEST_F(ChartOptionBar, TwoFingersSpreadingOnThePageZoomTheLineChartAfterFiveMoves) {
  build();
  if (HasFatalFailure()) return;
  QQuickWindow* w = f->view();
  const double offset0 = line->current_offset(), x0 = line->current_x();
  const double width = line->width();
  const QPointF centre = line->mapToScene(QPointF(width / 2, line->height() / 2));
  test::touch_press(w, 0, centre - QPointF(50, 0));
  test::touch_press(w, 1, centre + QPointF(50, 0));
  // The first five moves only count.
  for (int i = 1; i <= LineChartGauge::ZOOM_DELAY_THRESHOLD; ++i) {
    test::touch_move2(w, centre - QPointF(50 + 10 * i, 0), centre + QPointF(50 + 10 * i, 0));
  }
  EXPECT_DOUBLE_EQ(line->current_offset(), offset0);
  EXPECT_DOUBLE_EQ(line->current_x(), x0);
  // The sixth narrows the range around the fingers' midpoint (the middle): by (distance now - distance at the
  // start) x width x max_x x 1e-07 on each side, divided by the midpoint's fraction.
  test::touch_move2(w, centre - QPointF(110, 0), centre + QPointF(110, 0));
  const double delta = (220 - 100) * width * line->max_x() * LineChartGauge::TOUCH_ZOOM_SCALING;
  EXPECT_NEAR(line->current_x(), x0 - delta / 0.5, delta * 0.01);
  EXPECT_NEAR(line->current_offset(), offset0 + delta / 0.5, delta * 0.01);
  test::touch_release(w, 0, centre - QPointF(110, 0));
  test::touch_release(w, 1, centre + QPointF(110, 0));
  // Lifting the fingers starts the next pinch from its own beginning.
  const double offset1 = line->current_offset(), x1 = line->current_x();
  test::touch_press(w, 0, centre - QPointF(50, 0));
  test::touch_press(w, 1, centre + QPointF(50, 0));
  test::touch_move2(w, centre - QPointF(60, 0), centre + QPointF(60, 0));
  EXPECT_DOUBLE_EQ(line->current_x(), x1);
  EXPECT_DOUBLE_EQ(line->current_offset(), offset1);
  test::touch_release(w, 0, centre - QPointF(60, 0));
  test::touch_release(w, 1, centre + QPointF(60, 0));
}

}  // namespace chart_option_bar_test
}  // namespace velquist
