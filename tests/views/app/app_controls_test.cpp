// Controls that answer as a user expects, through the application's own wiring (AppFixture): a tap on a
// lap row chooses the lap, one turn of the mouse wheel moves one thing (a chart zooms, the laps list
// scrolls, the page stays), a chart's read-outs stay clear of its cell's own buttons, and the playback and
// the charts show one cursor moment.
#include "support/fake_logger.h"
#include "support/ui/app_fixture.h"
#include "support/ui/input.h"
#include "support/ui/render.h"
#include "views/app/chart_read_out.h"

#include "theme/color_scheme.h"
#include "uix/kit_theme.h"
#include "util/json.h"
#include "views/analysis/analysis_view.h"
#include "views/analysis/data_playback_control.h"
#include "views/app/velquist_app.h"
#include "views/sessions/session_editor_view.h"
#include "widgets/gauges/line_chart_gauge.h"

#include <QColor>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

using namespace velquist;
using namespace velquist::test;

namespace app_controls_test {

// A logger with every capability; every tip already seen.
AppFixtureOptions seen_all_tips() {
  AppFixtureOptions options = AppFixtureOptions::with_rich_logger();
  options.tips_seen = true;
  return options;
}

// A recorded session of `laps` laps of 20 s round an oval, ten samples a second, as a log file: GPS,
// speed, RPM, both accelerations and the lap channels.
std::string laps_log(const std::string& path, int laps) {
  std::ofstream out(path);
  out.precision(10);
  out << "\"Interval\"|\"ms\"|0|0|10|0,\"Latitude\"|\"Degrees\"|-180|180|10|6,\"Longitude\"|\"Degrees\"|-180|180|10|6,"
         "\"Speed\"|\"kph\"|0|300|10|1,\"RPM\"|\"rpm\"|0|10000|10|0,\"AccelX\"|\"G\"|-3|3|10|2,"
         "\"AccelY\"|\"G\"|-3|3|10|2,\"CurrentLap\"|\"\"|0|100|10|0,\"LapCount\"|\"\"|0|100|10|0,"
         "\"LapTime\"|\"min\"|0|10|10|4,\"ElapsedTime\"|\"min\"|0|0|10|4,\"Distance\"|\"km\"|0|0|10|3\n";
  const double lap_seconds = 20;
  double distance = 0;
  for (int i = 0; i < int(laps * lap_seconds * 10); ++i) {
    const double t = i / 10.0;
    const int lap = int(t / lap_seconds);
    const double phase = std::fmod(t, lap_seconds) / lap_seconds * 2 * M_PI;
    const double speed = 120 + 40 * std::sin(3 * phase) + 4 * lap * std::sin(phase);
    distance += speed / 3600.0 / 10.0;
    out << i * 100 << ',' << 51.9 + 0.002 * std::sin(phase) << ',' << -1.4 + 0.003 * std::cos(phase) << ',' << speed
        << ',' << 4000 + 3000 * std::sin(5 * phase) << ',' << std::sin(2 * phase) << ',' << 0.8 * std::cos(3 * phase)
        << ',' << lap + 1 << ',' << lap << ',' << (lap > 0 ? lap_seconds / 60.0 : 0) << ',' << t / 60.0 << ','
        << distance << '\n';
  }
  return path;
}

// The application on the analysis screen with a session of `laps` laps, of which `chosen` are chosen.
bool analysis_with_laps(AppFixture& app, int laps, const std::vector<int>& chosen) {
  if (!app.start()) return false;
  app.import_session(laps_log(app.user_dir() + "/laps.log", laps), "Laps", chosen);
  return app.nav(VelquistApp::VIEW_ANALYSIS);
}

// A listed session starts collapsed: its title opens it, as a user taps it.
bool expand_session(AppFixture& app) {
  QQuickItem* title = app.wait_shown("session_title");
  return title && app.click_item(title) && app.frames_until([&] { return app.shown("lap_row") != nullptr; }, "the lap rows");
}

// The lap rows of the laps panel, in their order.
std::vector<QQuickItem*> lap_rows(AppFixture& app) { return shown_items(app.window()->contentItem(), "lap_row"); }

QQuickItem* part(QQuickItem* row, const char* name) { return row->findChild<QQuickItem*>(QString::fromLatin1(name)); }

// A tap anywhere on a lap row chooses the lap (not only on its check box), a second tap lets it go; the
// chosen row's text is drawn in the colour readable on the row's accent colour.
TEST(AppControls, ATapOnALapRowChoosesTheLapWithReadableText) {
  AppFixture app(seen_all_tips());
  ASSERT_TRUE(analysis_with_laps(app, 3, {1}));
  // The list draws its rows afresh on every change: the row of lap 2 is looked up each time.
  const auto lap_two = [&]() -> QQuickItem* {
    for (QQuickItem* r : lap_rows(app)) {
      if (part(r, "lap_label")->property("text").toString().startsWith("2 ")) return r;
    }
    return nullptr;
  };
  ASSERT_TRUE(expand_session(app));
  ASSERT_TRUE(app.frames_until([&] { return lap_two() != nullptr; }, "the row of lap 2"));
  app.wait_no_popups();
  const QColor accent = KitTheme::accent_color();
  ASSERT_FALSE(part(lap_two(), "lap_check")->property("checked").toBool());
  for (bool chosen : {true, false}) {
    // The row's text, left of the check box: not the box itself.
    ASSERT_TRUE(app.click_item(part(lap_two(), "lap_label")));
    ASSERT_TRUE(app.frames_until(
        [&] {
          QQuickItem* row = lap_two();
          return row && part(row, "lap_check")->property("checked").toBool() == chosen;
        },
        chosen ? "the lap chosen" : "the lap let go"));
    QQuickItem* row = lap_two();
    EXPECT_EQ(row->property("color").value<QColor>() == accent, chosen);
    if (chosen) {
      EXPECT_EQ(part(row, "lap_label")->property("color").value<QColor>(), ColorScheme::text_on(accent));
    }
  }
}

// One turn of the wheel moves one thing: over a chart the chart zooms and the page of gauges stays; over
// the laps list the list scrolls, and at its end the page beneath does not take over.
TEST(AppControls, OneWheelTurnMovesOneThing) {
  AppFixture app(seen_all_tips());
  // Sixteen laps: their rows make a list longer than the panel.
  ASSERT_TRUE(analysis_with_laps(app, 16, {1, 2}));
  QQuickWindow* window = app.window();
  ASSERT_TRUE(app.frames_until(
      [&] {
        auto charts = shown_of<LineChartGauge>(window);
        if (charts.empty()) return false;
        int plotted = 0;
        for (const auto& [key, s] : charts.front()->series()) plotted += s.plot ? 1 : 0;
        return plotted >= 2;
      },
      "the charts with the laps"));
  app.wait_no_popups();
  QQuickItem* page = nullptr;
  for (QQuickItem* s : shown_items(window->contentItem(), "scroll")) {
    if (scene_rect(s).intersects(QRectF(0, 0, window->width(), window->height()))) {
      page = s;
    }
  }
  ASSERT_TRUE(page);
  const auto page_y = [&] { return page->property("contentY").toDouble(); };
  // A list that took a wheel turn moves on its own for a while: what it moved is seen once it stops.
  const auto at_rest = [&](QQuickItem* flickable, const char* what) {
    return app.frames_until([&] { return !flickable->property("moving").toBool(); }, what);
  };

  LineChartGauge* chart = shown_of<LineChartGauge>(window).front();
  chart->user_move(chart->width() / 2);  // zoom centres on the cursor, which must not sit at an edge
  const auto range = [&] { return chart->current_x() - chart->current_offset(); };
  const double full = range();
  wheel(window, scene_center(chart), false);
  EXPECT_LT(range(), full) << "the wheel zooms the chart in";
  wheel(window, scene_center(chart), true);
  EXPECT_NEAR(range(), full, full * 1e-9) << "and out";
  ASSERT_TRUE(at_rest(page, "the page at rest"));
  EXPECT_EQ(page_y(), 0.0) << "the page stays";

  ASSERT_TRUE(expand_session(app));
  QQuickItem* list = app.shown("session_list_scroll");
  ASSERT_TRUE(list);
  ASSERT_GT(list->property("contentHeight").toDouble(), list->height()) << "the test needs a list longer than the panel";
  const QPointF over_list = scene_center(list);
  wheel(window, over_list, false);
  EXPECT_TRUE(app.frames_until([&] { return list->property("contentY").toDouble() > 0; }, "the list scrolled"));
  // To the list's end and beyond: the page beneath never moves.
  const double end = list->property("contentHeight").toDouble() - list->height();
  for (int notch = 0; notch < 40 && list->property("contentY").toDouble() < end - 0.5; ++notch) {
    wheel(window, over_list, false);
    ASSERT_TRUE(at_rest(list, "the list at rest"));
  }
  for (int notch = 0; notch < 3; ++notch) wheel(window, over_list, false);
  ASSERT_TRUE(at_rest(list, "the list at rest at its end"));
  ASSERT_TRUE(at_rest(page, "the page at rest"));
  EXPECT_EQ(page_y(), 0.0) << "the page beneath stays";
}

// A chart's trace and read-outs stay clear of its cell's buttons: the plot starts below the axis toggle
// and the x read-out, and the read-out box, wherever the cursor goes (the edges, the middle under the
// gear, the top), lies inside the cell, below the option bar and off the gear.
TEST(AppControls, ChartReadOutsStayClearOfTheCellsButtons) {
  AppFixture app(seen_all_tips());
  ASSERT_TRUE(analysis_with_laps(app, 3, {1, 2}));
  QQuickWindow* window = app.window();
  ASSERT_TRUE(app.frames_until(
      [&] {
        auto charts = shown_of<LineChartGauge>(window);
        return !charts.empty() && std::all_of(charts.begin(), charts.end(), [](LineChartGauge* c) { return c->plot_top() > 0; });
      },
      "the charts with their option buttons"));
  app.wait_no_popups();
  for (LineChartGauge* chart : shown_of<LineChartGauge>(window)) {
    QQuickItem* cell = chart->parentItem();
    QQuickItem* bar = cell->findChild<QQuickItem*>("options_bar");
    QQuickItem* gear = cell->findChild<QQuickItem*>("gear_panel");
    QQuickItem* box = chart->findChild<QQuickItem*>("line_chart_marker_box");
    QQuickItem* plot = chart->findChild<QQuickItem*>("line_chart_graph");
    ASSERT_TRUE(bar && gear && box && plot);
    QRectF buttons;
    for (QQuickItem* b : bar->childItems()) buttons |= scene_rect(b);
    ASSERT_FALSE(buttons.isEmpty());
    EXPECT_GE(scene_rect(plot).top(), buttons.bottom()) << "no trace under the option buttons";
    ASSERT_TRUE(app.frames_until([&] { return box->isVisible() && box->width() > 0; }, "the read-out box drawn"));
    for (double at : {0.02, 0.5, 0.98}) {
      SCOPED_TRACE(at);
      for (QVariant y : {QVariant(), QVariant(0.0)}) {
        chart->user_move(chart->width() * at, y);
        wait_laid_out(window);  // the box takes the size its rows get at the next layout
        const QRectF read_out = scene_rect(box);
        EXPECT_TRUE(scene_rect(cell).adjusted(-0.5, -0.5, 0.5, 0.5).contains(read_out))
            << "inside the cell: " << read_out.left() << "," << read_out.top() << " " << read_out.width() << "x"
            << read_out.height() << " in " << scene_rect(cell).width() << "x" << scene_rect(cell).height();
        EXPECT_FALSE(read_out.intersects(buttons)) << "clear of the option bar";
        EXPECT_FALSE(read_out.intersects(scene_rect(gear))) << "clear of the gear";
      }
    }
  }
  save_screenshot(window->grabWindow(), "analysis_chart_read_outs");
}

// A session whose recording began 45.86 s into lap 1 (a partial lap: no sample before 45.86 s) and went on
// through a whole lap 2 of 60 s, ten samples a second, as a log file.
std::string partial_then_full_log(const std::string& path) {
  std::ofstream out(path);
  out.precision(10);
  out << "\"Interval\"|\"ms\"|0|0|10|0,\"Speed\"|\"kph\"|0|300|10|1,\"RPM\"|\"rpm\"|0|10000|10|0,"
         "\"CurrentLap\"|\"\"|0|100|10|0,\"LapCount\"|\"\"|0|100|10|0,\"LapTime\"|\"min\"|0|10|10|4,"
         "\"ElapsedTime\"|\"min\"|0|0|10|4,\"Distance\"|\"km\"|0|0|10|3\n";
  for (int i = 0; 45.86 + i / 10.0 < 120; ++i) {
    const double t = 45.86 + i / 10.0;
    const int lap = int(t / 60);
    const double in_lap = t - lap * 60;
    // Lap 1 turns at 6000, lap 2 at 3000 plus its time: each read-out names its moment.
    const double rpm = lap == 0 ? 6000 : 3000 + std::round(in_lap * 10);
    out << i * 100 << ',' << 100 + in_lap << ',' << rpm << ',' << lap + 1 << ',' << lap << ','
        << (lap > 0 ? 1.0 : 0) << ',' << in_lap / 60.0 << ',' << t / 100.0 << '\n';
  }
  return path;
}


QString row_value(LineChartGauge* chart, const QString& name) {
  for (const auto& [n, v] : read_out_rows(chart)) {
    if (n == name) return v;
  }
  return QStringLiteral("(no row ") + name + ")";
}

// The chart's x read-out on its cell's option bar, as drawn.
QString x_read_out(QQuickWindow* window, LineChartGauge* chart) {
  for (QQuickItem* b : shown_items(window->contentItem(), "chart_x_readout")) {
    if (b->property("gauge").value<QObject*>() == chart) return b->property("text").toString();
  }
  return {};
}

// The seconds of a lap-time text "m:ss.xx".
double seconds_of(const QString& text) {
  const auto parts = text.split(':');
  return parts.size() == 2 ? parts[0].toInt() * 60 + parts[1].toDouble() : -1;
}

// A partial lap beside a whole one on the analysis page (Speed over RPM): the read-outs go by the cursor's
// time, not by sample index. The first cursor stands at one time for both laps; at 0:15, where the partial
// lap has no sample, its rows show "--" while the whole lap's show their values of 0:15, and the chart below
// follows the same time; from 0:46 on both laps show their own values of that moment.
TEST(AppControls, APartialLapsReadOutsFollowTheCursorsTime) {
  AppFixture app(seen_all_tips());
  ASSERT_TRUE(app.start());
  const std::int64_t session =
      app.import_session(partial_then_full_log(app.user_dir() + "/partial.log"), "Partial", Json::array({1, 2}));
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_ANALYSIS));
  QQuickWindow* window = app.window();
  const SourceRef partial(1, session), whole(2, session);
  std::vector<LineChartGauge*> charts;
  ASSERT_TRUE(app.frames_until(
      [&] {
        charts = shown_of<LineChartGauge>(window);
        return charts.size() == 2 && std::all_of(charts.begin(), charts.end(), [&](LineChartGauge* c) {
                 return c->x_index(partial) && c->x_index(whole) && read_out_rows(c).size() == 2;
               });
      },
      "both charts with both laps"));
  app.wait_no_popups();
  LineChartGauge* speed = charts[0];
  LineChartGauge* rpm = charts[1];
  const QString partial_rpm = QStringLiteral("RPM 1:Partial"), whole_rpm = QStringLiteral("RPM 2:Partial");

  // The first cursor: the start of the whole lap for both charts; the partial lap has nothing there.
  ASSERT_TRUE(app.frames_until([&] { return row_value(rpm, partial_rpm) == "--"; }, "the first cursor placed"));
  EXPECT_EQ(x_read_out(window, speed), "0:00.06");
  EXPECT_EQ(x_read_out(window, rpm), "0:00.06");
  EXPECT_EQ(row_value(rpm, whole_rpm), "3001");

  // The user's cursor on the Speed chart at a time: x in the chart's visible range.
  const auto hover_at = [&](double minutes) {
    const double pct = (minutes - speed->current_offset()) / (speed->current_x() - speed->current_offset());
    // What the chart's hover and its one-finger drag hand it.
    speed->user_move(pct * speed->width(), speed->height() / 2);
    wait_laid_out(window);
  };
  // The chart below goes to the whole lap's sample at the cursor: the same time, to a sample.
  const auto same_time = [&] {
    return std::abs(seconds_of(x_read_out(window, rpm)) - seconds_of(x_read_out(window, speed))) <= 0.1;
  };
  hover_at(15.03 / 60);
  EXPECT_EQ(x_read_out(window, speed).left(5), "0:15.");
  EXPECT_TRUE(same_time()) << "the chart below keeps the cursor's time: " << x_read_out(window, rpm).toStdString();
  EXPECT_EQ(row_value(speed, "Speed 1:Partial"), "--");
  EXPECT_EQ(row_value(rpm, partial_rpm), "--") << "no sample of the partial lap at 0:15";
  const QString at_15 = row_value(rpm, whole_rpm);
  EXPECT_TRUE(at_15 == "3150" || at_15 == "3151") << at_15.toStdString();
  save_screenshot(window->grabWindow(), "analysis_partial_lap_read_outs");

  hover_at(50.03 / 60);
  EXPECT_TRUE(same_time()) << x_read_out(window, rpm).toStdString();
  EXPECT_EQ(row_value(rpm, partial_rpm), "6000");
  const QString at_50 = row_value(rpm, whole_rpm);
  EXPECT_TRUE(at_50 == "3500" || at_50 == "3501") << at_50.toStdString();
}

// Two laps sampled ten times a second at different moments of their own time: the first, 62 s long, on the
// tenths (0.00, 0.10, ...), the second, 57 s long, 0.06 s after them (0.06, 0.16, ...), as a log file.
std::string offset_laps_log(const std::string& path) {
  std::ofstream out(path);
  out.precision(10);
  out << "\"Interval\"|\"ms\"|0|0|10|0,\"Speed\"|\"kph\"|0|300|10|1,\"RPM\"|\"rpm\"|0|10000|10|0,"
         "\"CurrentLap\"|\"\"|0|100|10|0,\"LapCount\"|\"\"|0|100|10|0,\"LapTime\"|\"min\"|0|10|10|4,"
         "\"ElapsedTime\"|\"min\"|0|0|10|4,\"Distance\"|\"km\"|0|0|10|3\n";
  const double line = 62.04, end = 119.0;
  for (int i = 0; i / 10.0 < end; ++i) {
    const double t = i / 10.0;
    const int lap = t < line ? 0 : 1;
    const double in_lap = lap == 0 ? t : t - line;
    out << i * 100 << ',' << 100 + 20 * std::sin(in_lap / 5) << ',' << 4000 + std::round(in_lap * 10) << ','
        << lap + 1 << ',' << lap << ',' << (lap > 0 ? line / 60 : 0) << ',' << in_lap / 60.0 << ','
        << in_lap * 0.05 << '\n';
  }
  return path;
}

// The playback bar's moment and every chart's read-out on the time axis are one text: the playback at a
// moment, the user's cursor on a time chart, on a distance chart (the playback follows it), and after the
// session's rename, which keeps the cursor where it was.
TEST(AppControls, ThePlaybackAndTheChartsShowOneCursorMoment) {
  AppFixture app(seen_all_tips());
  ASSERT_TRUE(app.start());
  const std::int64_t session =
      app.import_session(offset_laps_log(app.user_dir() + "/offset.log"), "Offset", Json::array({1, 2}));
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_ANALYSIS));
  QQuickWindow* window = app.window();
  auto* view = qobject_cast<AnalysisView*>(app.app()._get_main_screen(VelquistApp::VIEW_ANALYSIS));
  ASSERT_TRUE(view && view->playback());
  DataPlaybackControl* bar = view->playback();
  const SourceRef first(1, session), second(2, session);
  std::vector<LineChartGauge*> charts;
  ASSERT_TRUE(app.frames_until(
      [&] {
        charts = shown_of<LineChartGauge>(window);
        return charts.size() == 2 && bar->ready() && std::all_of(charts.begin(), charts.end(), [&](LineChartGauge* c) {
                 return c->x_index(first) && c->x_index(second);
               });
      },
      "both charts with both laps, and the playback"));
  app.wait_no_popups();
  ASSERT_EQ(bar->time_base(), first.to_string()) << "the longer lap times the playback";
  LineChartGauge* speed = charts[0];
  LineChartGauge* rpm = charts[1];
  const auto shown = [&] {
    return std::vector<QString>{bar->elapsed_time_display(), x_read_out(window, speed), x_read_out(window, rpm)};
  };
  const auto one_moment = [&](const QString& moment) {
    return shown() == std::vector<QString>{moment, moment, moment};
  };

  // The playback at a moment: the charts show the moment the bar shows, not the sample time of whichever
  // lap came last.
  bar->seek_progress(0.23);
  ASSERT_TRUE(app.frames_until([&] { return one_moment(bar->elapsed_time_display()); }, "one moment shown"))
      << shown()[0].toStdString() << " " << shown()[1].toStdString() << " " << shown()[2].toStdString();
  EXPECT_NEAR(seconds_of(bar->elapsed_time_display()), 0.23 * 62, 0.1);

  // The user's cursor on a time chart, between two samples: the bar shows the chart's moment.
  app.frames(1.1);
  const double at = 30.03 / 60;
  speed->user_move((at - speed->current_offset()) / (speed->current_x() - speed->current_offset()) * speed->width(),
                   speed->height() / 2);
  wait_laid_out(window);
  EXPECT_EQ(x_read_out(window, speed), "0:30.03");
  EXPECT_TRUE(one_moment("0:30.03")) << shown()[0].toStdString() << " " << shown()[2].toStdString();

  // The chart below on distance: a drag there moves the bar, and the time chart to the same moment.
  rpm->toggle_mode();
  ASSERT_TRUE(app.frames_until([&] { return rpm->distance_mode() && rpm->x_index(first) && rpm->x_index(second); },
                               "the distance chart"));
  app.frames(1.1);
  rpm->user_move(rpm->width() * 0.7, rpm->height() / 2);
  wait_laid_out(window);
  EXPECT_NE(bar->elapsed_time_display(), "0:30.03") << "the bar follows the distance chart";
  EXPECT_EQ(x_read_out(window, speed), bar->elapsed_time_display());
  const QString moment = bar->elapsed_time_display();

  // Renamed: the laps are taken afresh, with the cursor where it was.
  app.frames(1.1);
  const auto stored = app.app().analysis_datastore().get_session_by_id(session);
  ASSERT_TRUE(stored);
  view->open_edit_session(*stored);
  ASSERT_TRUE(view->session_editor());
  view->session_editor()->set_name("Renamed");
  ASSERT_TRUE(view->save_session_edit());
  ASSERT_TRUE(app.frames_until(
      [&] {
        std::vector<QString> names;
        for (const auto& row : read_out_rows(speed)) names.push_back(row.first);
        return names == std::vector<QString>{"Speed 1:Renamed", "Speed 2:Renamed"} ||
               names == std::vector<QString>{"Speed 2:Renamed", "Speed 1:Renamed"};
      },
      "both laps again, under the new name"));
  EXPECT_EQ(bar->elapsed_time_display(), moment);
  EXPECT_EQ(x_read_out(window, speed), moment);
}

}  // namespace app_controls_test
