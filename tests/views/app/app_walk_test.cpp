// The assembled application walked as a new user meets it, through its own wiring (AppFixture): the
// setup wizard step by step, every screen, the dashboard's page arrows, every configuration tab, the
// analysis screen with two laps of a recorded session, a Time Delta gauge showing deltas, the logger lost
// and found again, and EXIT after the analysis screen. Any warning the QML engine reports on the way fails
// the walk; what the user sees on the analysis pages (the track map inside its panel, no placeholder over
// a lap, the wheel zooming a chart and scrolling the page over its bar, the notice of missing channels,
// filled read-outs after a page change, one cursor on the time and distance axes and the playback bar) is
// checked where it is drawn. Screenshots are saved when VELQUIST_SCREENSHOTS names a folder.
#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QLocale>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include "support/fake_logger.h"
#include "support/pulled_transport.h"
#include "support/ui/app_fixture.h"
#include "support/ui/input.h"
#include "support/ui/render.h"
#include "views/app/chart_read_out.h"
#include "util/json.h"
#include "views/app/main_screen_manager.h"
#include "views/analysis/data_playback_control.h"
#include "views/app/velquist_app.h"
#include "views/configuration/lgx/config_view_model.h"
#include "views/dashboard/dashboard_view.h"
#include "views/dashboard/pitstop_timer_view.h"
#include "views/toolbar/toolbar_controller.h"
#include "views/setup/info_view.h"
#include "views/setup/setup_view.h"
#include "widgets/gauges/line_chart_gauge.h"
#include "widgets/gauges/raw_channels_gauge.h"
#include "widgets/gauges/time_delta_gauge.h"
#include "widgets/gauges/track_map_gauge.h"
#include "widgets/tracks/track_map_view.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace app_walk_test {

using namespace velquist;
using namespace velquist::test;

// Every warning of the QML engine and every message that names a QML file, while it lives.
class QmlWarnings {
 public:
  explicit QmlWarnings(QQmlEngine* engine) {
    instance() = this;
    previous_ = qInstallMessageHandler(&QmlWarnings::handler);
    if (engine) {
      QObject::connect(engine, &QQmlEngine::warnings, &guard_, [this](const QList<QQmlError>& errors) {
        for (const QQmlError& e : errors) add(e.toString().toStdString());
      });
    }
  }
  ~QmlWarnings() {
    qInstallMessageHandler(previous_);
    instance() = nullptr;
  }
  std::vector<std::string> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(seen_, {});
  }

 private:
  static QmlWarnings*& instance() {
    static QmlWarnings* current = nullptr;
    return current;
  }
  static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    QmlWarnings* self = instance();
    const bool qml = text.contains(".qml:") || QString::fromUtf8(context.file ? context.file : "").endsWith(".qml") ||
                     QByteArray(context.category ? context.category : "").startsWith("qt.qml");
    if (self && type >= QtWarningMsg && qml) self->add(text.toStdString());
    if (self && self->previous_) self->previous_(type, context, text);
  }
  void add(std::string text) {
    std::lock_guard lock(mutex_);
    // The engine's signal and its printed line are one warning.
    if (std::find(seen_.begin(), seen_.end(), text) == seen_.end()) seen_.push_back(std::move(text));
  }

  QObject guard_;
  QtMessageHandler previous_ = nullptr;
  std::mutex mutex_;
  std::vector<std::string> seen_;
};

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += "\n  " + l;
  return out;
}

// What a log holds per sample (sample i at i / 10 s), as the program reads it back: the time since the
// start, the Distance, and the Speed and RPM as the read-outs write them.
struct LogColumns {
  std::vector<double> time, distance;
  std::vector<std::string> speed, rpm;
};

// A number as the log writes it (ten digits), read back.
double as_logged(double value) {
  std::ostringstream text;
  text.precision(10);
  text << value;
  return std::stod(text.str());
}

// A recorded session of three laps round an oval (about 1 km), ten samples a second, as a log file: GPS,
// speed, RPM, both accelerations and the lap channels, but no throttle or brake channel. `columns`, when
// given, gets what each sample holds.
std::string two_lap_log(const std::string& path, LogColumns* columns = nullptr) {
  std::ofstream out(path);
  out.precision(10);
  out << "\"Interval\"|\"ms\"|0|0|10|0,\"Latitude\"|\"Degrees\"|-180|180|10|6,\"Longitude\"|\"Degrees\"|-180|180|10|6,"
         "\"Speed\"|\"kph\"|0|300|10|1,\"RPM\"|\"rpm\"|0|10000|10|0,\"AccelX\"|\"G\"|-3|3|10|2,"
         "\"AccelY\"|\"G\"|-3|3|10|2,\"CurrentLap\"|\"\"|0|100|10|0,\"LapCount\"|\"\"|0|100|10|0,"
         "\"LapTime\"|\"min\"|0|10|10|4,\"ElapsedTime\"|\"min\"|0|0|10|4,\"Distance\"|\"km\"|0|0|10|3\n";
  const double lap_seconds = 60;
  double distance = 0;
  double last_lap_time = 0;
  for (int i = 0; i < int(2.5 * lap_seconds * 10); ++i) {
    const double t = i / 10.0;
    const int lap = int(t / lap_seconds);
    const double phase = std::fmod(t, lap_seconds) / lap_seconds * 2 * M_PI;
    // Each lap a little different, so their lines can be told apart.
    const double speed = 120 + 40 * std::sin(3 * phase) + 8 * lap * std::sin(phase);
    const double rpm = 4000 + 3000 * std::sin(5 * phase) + 200 * lap;
    distance += speed / 3600.0 / 10.0;
    if (columns) {
      const auto shown = [](double v) { return QString::number(as_logged(v), 'g', QLocale::FloatingPointShortest).toStdString(); };
      columns->time.push_back(as_logged(t / 60.0));
      columns->distance.push_back(distance);
      columns->speed.push_back(shown(speed));
      columns->rpm.push_back(shown(rpm));
    }
    const bool closes = i > 0 && int((i - 1) / 10.0 / lap_seconds) != lap;
    if (closes) last_lap_time = lap_seconds / 60.0;
    out << i * 100 << ',' << 51.9 + 0.004 * std::sin(phase) << ',' << -1.4 + 0.006 * std::cos(phase) << ',' << speed
        << ',' << rpm << ',' << (1.2 - 0.15 * lap) * std::sin(2 * phase)
        << ',' << 0.8 * std::cos(3 * phase + 0.2 * lap)
        << ',' << lap + 1 << ',' << lap << ',' << last_lap_time << ',' << t / 60.0 << ',' << distance << '\n';
  }
  return path;
}

class AppWalk : public ::testing::Test {
 protected:
  static AppFixtureOptions options(bool first_start) {
    AppFixtureOptions o = AppFixtureOptions::with_rich_logger();
    o.first_start = first_start;
    return o;
  }

  QQmlEngine* engine(AppFixture& app) { return qmlEngine(app.window()->contentItem()); }
  QQuickItem* screen(AppFixture& app, const char* name) { return app.app().screen_manager()->screen(name); }
  void shot(AppFixture& app, const char* name) {
    app.frames(0.3);
    save_screenshot(app.window()->grabWindow(), name);
  }

  // Acknowledges every first-use help bubble shown ("GOT IT"), as a new user does. The button pressed is
  // the one found in the same turn: a tip whose time is up fades and goes on the next frame, and the walk
  // must not wait for it to come back.
  void acknowledge_help(AppFixture& app) {
    for (int i = 0; i < 5; ++i) {
      QQuickItem* got_it = app.shown("helpGotIt");
      if (!got_it) return;
      ASSERT_TRUE(app.click_item(got_it));
      app.frames(1.0);
    }
  }

  // The step the wizard shows, or "" once it is gone.
  std::string wizard_step(AppFixture& app) {
    if (app.current_screen() != VelquistApp::VIEW_SETUP) return "";
    auto* model = screen(app, VelquistApp::VIEW_SETUP)->property("model").value<SetupView*>();
    auto* step = model ? qobject_cast<InfoView*>(model->current_step()) : nullptr;
    return step ? step->step_key() : "";
  }
};

// The wizard from its first step to the start screen (on the tracks step a failed "Update"), then every
// screen, the dashboard's arrows and a page with a gauge without a channel, and every configuration tab:
// nothing in the log from the QML engine.
TEST_F(AppWalk, EveryScreenStepAndTabWithoutAQmlWarning) {
  AppFixture app(options(true));
  std::unique_ptr<QmlWarnings> warnings;
  ASSERT_TRUE(app.start());
  warnings = std::make_unique<QmlWarnings>(engine(app));

  // The wizard, NEXT after NEXT; a model is chosen on the device step, the track list is opened and left on
  // the tracks step.
  std::vector<std::string> visited;
  for (int guard = 0; guard < 20; ++guard) {
    ASSERT_TRUE(app.frames_until(
        [&] { return !wizard_step(app).empty() || app.current_screen() != VelquistApp::VIEW_SETUP; }, "a wizard step"));
    if (app.current_screen() != VelquistApp::VIEW_SETUP) break;
    const std::string step = wizard_step(app);
    visited.push_back(step);
    QQuickItem* next = app.wait_shown("setup_next");
    ASSERT_TRUE(next);
    ASSERT_TRUE(app.frames_until([&] { return app.popups().empty(); }, "the box of the step before closed"));
    if (step == "device") {
      ASSERT_TRUE(app.click("device_LGT_R4"));
    }
    ASSERT_TRUE(app.frames_until([&] { return next->isEnabled(); }, "NEXT enabled on " + step));
    if (step == "tracks") {
      // The track list to add from, opened and cancelled; its "Update" fails without a cloud service and
      // says so.
      ASSERT_TRUE(app.click("track_collection_add"));
      ASSERT_TRUE(app.wait_shown("track_collection_cancel"));
      app.frames(1.0);
      shot(app, "walk_wizard_tracks_add");
      ASSERT_TRUE(app.click("tracks_update"));
      QQuickItem* error = app.wait_shown("tracks_error_text");
      ASSERT_TRUE(error);
      app.frames(1.0);
      shot(app, "walk_wizard_tracks_update_failed");
      ASSERT_TRUE(app.click_text("OK"));
      ASSERT_TRUE(app.gone("tracks_error_text"));
      ASSERT_TRUE(app.click("track_collection_cancel"));
      ASSERT_TRUE(app.gone("track_collection_cancel"));
      app.frames(1.0);
    }
    shot(app, ("walk_wizard_" + step).c_str());
    ASSERT_TRUE(app.click_item(next));
    ASSERT_TRUE(app.frames_until([&] { return wizard_step(app) != step; }, "the step after " + step));
    EXPECT_EQ(joined(warnings->take()), "") << "on the wizard's step " << step;
  }
  EXPECT_GE(visited.size(), 8u) << joined(visited);
  ASSERT_TRUE(app.frames_until([&] { return app.current_screen() != VelquistApp::VIEW_SETUP; }, "the wizard done"));
  app.wait_no_popups();

  // The dashboard: its track setup (the track builder, then the tracks list it offers) is opened and
  // closed, then the page arrows are pressed. The dashboard is first shown here (the wizard ends on the
  // home screen), and the fake logger reports a GPS fix with no known track near: the first status after
  // that offers the setup.
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_DASH));
  auto track_setup_shown = [&] {
    const auto shown = app.popups();
    return std::find(shown.begin(), shown.end(), "Race track setup") != shown.end();
  };
  ASSERT_TRUE(app.frames_until(track_setup_shown, "the track setup offered on the dashboard"));
  ASSERT_TRUE(app.click("builder_lets_go"));
  app.frames(1.0);
  shot(app, "walk_dashboard_track_setup");
  ASSERT_TRUE(app.click("dialogButton_CLOSE"));
  ASSERT_TRUE(app.frames_until([&] { return !track_setup_shown(); }, "the track setup closed"));
  app.frames(1.0);
  EXPECT_EQ(joined(warnings->take()), "") << "on the dashboard's track setup";
  acknowledge_help(app);
  for (const char* arrow : {"nav_right", "nav_left"}) {
    ASSERT_TRUE(app.click(arrow));
    app.frames(1.0);
  }
  shot(app, "walk_dashboard");
  // A page as a configuration file may bring it, with a gauge whose channel was never chosen: its cell says
  // so, locked and unlocked.
  DashboardView* dash = app.app().dashboard();
  ASSERT_TRUE(dash);
  // A narrow, low cell: its hint has less room than its words need.
  const Json cell = {{"center_x", 0.5}, {"center_y", 0.5}, {"size_hint_x", 0.12}, {"size_hint_y", 0.05},
                     {"config", {{"Gauge Type", {{"gauge", "Digital"}}}}}};
  app.app().settings().userPrefs().set_pref_dict(
      "dashboard", "walk_view",
      Json{{"dash_type", "freeform"}, {"dash_name", "Walk"}, {"locked", true}, {"gauges", Json::array({cell})}});
  dash->refresh_dashboard();
  const auto hint_in_view = [&] {
    for (QQuickItem* hint : shown_items(app.window()->contentItem(), "no_channel_hint")) {
      if (scene_rect(hint).intersects(QRectF(0, 0, app.window()->width(), app.window()->height()))) return true;
    }
    return false;
  };
  for (int page = 0; page < 8 && !hint_in_view(); ++page) {
    ASSERT_TRUE(app.click("nav_right"));
    app.frames(1.0);
  }
  ASSERT_TRUE(hint_in_view()) << "the page with the gauge without a channel";
  ASSERT_TRUE(app.click("lock_button"));
  app.frames(1.0);
  shot(app, "walk_dashboard_no_channel");
  ASSERT_TRUE(app.click("lock_button"));
  app.frames(1.0);
  // The toolbar's track-detection text is light on the dark toolbar.
  QQuickItem* track_text = app.shown("state_text");
  ASSERT_TRUE(track_text);
  EXPECT_GT(track_text->property("color").value<QColor>().lightnessF(), 0.6)
      << track_text->property("color").value<QColor>().name().toStdString();
  EXPECT_EQ(joined(warnings->take()), "") << "on the dashboard";

  for (const char* view : {VelquistApp::VIEW_ANALYSIS, VelquistApp::VIEW_STATUS}) {
    acknowledge_help(app);
    ASSERT_TRUE(app.nav(view)) << view << " shown: " << joined(app.popups()) << " on " << app.current_screen();
    app.frames(1.0);
    // The analysis screen without sessions opens its session manager: closed as a user does.
    if (app.shown("dialogButton_CLOSE")) {
      ASSERT_TRUE(app.click("dialogButton_CLOSE"));
      ASSERT_TRUE(app.gone("dialogButton_CLOSE"));
    }
    EXPECT_EQ(joined(warnings->take()), "") << "on the screen " << view;
  }

  // Every configuration tab, chosen in the tab bar.
  acknowledge_help(app);
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_CONFIG));
  auto* config = screen(app, VelquistApp::VIEW_CONFIG)->property("model").value<ConfigViewModel*>();
  ASSERT_TRUE(config);
  ASSERT_TRUE(app.frames_until([&] { return config->property("tabs").toList().size() > 10; }, "the logger's tabs"));
  QQuickItem* bar = app.wait_shown("config_tab_bar");
  ASSERT_TRUE(bar);
  const QVariantList tabs = config->property("tabs").toList();
  for (int i = 0; i < tabs.size(); ++i) {
    QObject* tab = tabs[i].value<QObject*>();
    const std::string title = tab->property("title").toString().toStdString();
    bar->setProperty("currentIndex", i);
    ASSERT_TRUE(app.frames_until([&] { return tab->property("content").value<QObject*>() != nullptr; }, title));
    app.frames(0.5);
    acknowledge_help(app);
    std::string file = "walk_config_" + title;
    std::replace(file.begin(), file.end(), '/', '_');
    std::replace(file.begin(), file.end(), ' ', '_');
    shot(app, file.c_str());
    EXPECT_EQ(joined(warnings->take()), "") << "on the configuration tab " << title;
  }
}

// Every read-out row of the charts shown holds a value.
void expect_read_outs_filled(QQuickWindow* window, const char* where) {
  for (LineChartGauge* c : shown_of<LineChartGauge>(window)) {
    for (int row = 0; row < c->marker_values()->rowCount(); ++row) {
      EXPECT_NE(c->marker_values()->value(row), LineChartMarkerValueView::EMPTY_VALUE)
          << c->marker_values()->name(row).toStdString() << " on " << where;
    }
  }
}


// The same rows in the order of their names (a lap's rows come back in the order its data does).
std::vector<std::pair<QString, QString>> sorted(std::vector<std::pair<QString, QString>> rows) {
  std::sort(rows.begin(), rows.end());
  return rows;
}

std::string rows_text(const std::vector<std::pair<QString, QString>>& rows) {
  std::string out;
  for (const auto& [name, value] : rows) out += " " + name.toStdString() + "=" + value.toStdString();
  return out;
}

// What a chart's cell shows beside it on its option bar: the cursor's x, and the axis toggle.
QQuickItem* chart_option(QQuickWindow* window, LineChartGauge* chart, const char* name) {
  for (QQuickItem* b : shown_items(window->contentItem(), name)) {
    if (b->property("gauge").value<QObject*>() == chart) return b;
  }
  return nullptr;
}
QString x_read_out(QQuickWindow* window, LineChartGauge* chart) {
  QQuickItem* b = chart_option(window, chart, "chart_x_readout");
  return b ? b->property("text").toString() : QString();
}

// The minutes of a lap-time text "m:ss.xx".
double minutes_of(const QString& text) {
  const auto parts = text.split(':');
  return parts.size() == 2 ? parts[0].toInt() + parts[1].toDouble() / 60 : -1;
}

// Two laps of a recorded session on the analysis screen's two default pages.
TEST_F(AppWalk, TheAnalysisPagesWithTwoLaps) {
  AppFixture app(options(false));
  ASSERT_TRUE(app.start());
  QmlWarnings warnings(engine(app));
  LogColumns logged;
  app.import_session(two_lap_log(app.user_dir() + "/two_laps.log", &logged), "Two laps", Json::array({1, 2}));
  const std::vector<double>& distances = logged.distance;
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_ANALYSIS));
  QQuickWindow* window = app.window();

  // The first page: both laps drawn in its charts.
  auto charts_with_two_laps = [&] {
    auto charts = shown_of<LineChartGauge>(window);
    return !charts.empty() && std::all_of(charts.begin(), charts.end(), [](LineChartGauge* c) {
      int plotted = 0;
      for (const auto& [key, s] : c->series()) plotted += s.plot ? 1 : 0;
      return plotted >= 2 || !c->missing_notice().isEmpty();
    });
  };
  ASSERT_TRUE(app.frames_until(charts_with_two_laps, "the first page's charts with two laps"));
  app.wait_no_popups();
  expect_read_outs_filled(window, "the first page");
  // The pointer over the pages slides the laps panel away, as it does for a user.
  mouse_move(window, QPointF(window->width() / 3.0, window->height() / 2.0), false);
  app.frames(2.0);
  shot(app, "analysis_two_laps");

  // One cursor on the time axis, the distance axis and the playback bar, as the user moves it over the
  // Speed chart below which the RPM chart stays on time. The laps' times and distances run on from lap
  // to lap in this log: lap 1 lies at 0:00 to 1:00 and 0 to 2 km, lap 2 after it.
  QQuickItem* label = app.shown("playback_label");
  ASSERT_TRUE(label);
  const auto bar_text = [&] { return label->property("text").toString(); };
  LineChartGauge* speed = nullptr;
  LineChartGauge* rpm = nullptr;
  for (LineChartGauge* c : shown_of<LineChartGauge>(window)) {
    const auto rows = read_out_rows(c);
    if (!rows.empty() && rows.front().first.startsWith("Speed")) speed = c;
    if (!rows.empty() && rows.front().first.startsWith("RPM")) rpm = c;
  }
  ASSERT_TRUE(speed && rpm);
  // The pointer over the Speed chart at a fraction of its width, as a mouse hovers it.
  const auto hover = [&](double pct) {
    mouse_move(window, speed->mapToScene(QPointF(speed->width() * pct, speed->height() / 2)), false);
    wait_laid_out(window);
  };
  const auto one_moment = [&] { return x_read_out(window, speed) == bar_text() && x_read_out(window, rpm) == bar_text(); };

  // Which sample a time shows is one rule for the chart the pointer is on, the chart below it, and both
  // given that time by the playback bar: the sample at the time, else the first after it; none on a lap
  // with no sample yet, the last on a lap that has ended. The pointer lands on a sample's time to within
  // the noise of its pixels, either side.
  {
    auto* playback = shown_of<DataPlaybackControl>(window).empty() ? nullptr : shown_of<DataPlaybackControl>(window).front();
    ASSERT_TRUE(playback);
    struct Place {
      const char* what;
      double time;
      std::optional<std::size_t> lap1, lap2;  // each lap's sample shown (its index in the lap), none: "--"
    };
    const double hair = 1e-12;
    const std::vector<double>& at = logged.time;
    const Place places[] = {
        {"on lap 1's sample 241, a hair after", at[241] + hair, 241, std::nullopt},
        {"on lap 1's sample 241, a hair before", at[241] - hair, 241, std::nullopt},
        {"between lap 1's samples 241 and 242", (at[241] + at[242]) / 2, 242, std::nullopt},
        {"on lap 2's sample 212, lap 1 ended", at[812] + hair, 599, 212},
    };
    // What the two charts' read-outs show, in the order of their rows' names.
    const auto shown = [&] {
      auto rows = read_out_rows(speed);
      for (const auto& row : read_out_rows(rpm)) rows.push_back(row);
      return sorted(rows);
    };
    for (const Place& p : places) {
      SCOPED_TRACE(p.what);
      const auto value = [](const std::vector<std::string>& column, std::optional<std::size_t> sample, std::size_t first) {
        return QString::fromStdString(sample ? column[first + *sample] : std::string("--"));
      };
      std::vector<std::pair<QString, QString>> expected;
      for (const auto& row : shown()) {
        const bool of_speed = row.first.startsWith("Speed");
        const bool lap1 = row.first.contains(" 1:");
        expected.emplace_back(row.first, value(of_speed ? logged.speed : logged.rpm, lap1 ? p.lap1 : p.lap2, lap1 ? 0 : 600));
      }
      ASSERT_EQ(expected.size(), 4u) << rows_text(shown());
      hover((p.time - speed->current_offset()) / (speed->current_x() - speed->current_offset()));
      EXPECT_TRUE(app.frames_until([&] { return shown() == expected; }, "the hovered samples"))
          << "hovered:" << rows_text(shown()) << "\nexpected:" << rows_text(expected);
      app.frames(1.1);  // the pages take a time from the bar again
      playback->seek(p.time);
      EXPECT_TRUE(app.frames_until([&] { return shown() == expected; }, "the samples at the given time"))
          << "given:" << rows_text(shown()) << "\nexpected:" << rows_text(expected);
    }
  }
  // At 0:24.05 (between two samples), in lap 1: the bar and both charts show the moment.
  const double at = 0.4 + 1.0 / 1200;
  hover((at - speed->current_offset()) / (speed->current_x() - speed->current_offset()));
  ASSERT_TRUE(app.frames_until(one_moment, "the bar and both charts at the hovered moment"))
      << bar_text().toStdString() << " " << x_read_out(window, speed).toStdString() << " "
      << x_read_out(window, rpm).toStdString();
  const QString moment = bar_text();
  EXPECT_NEAR(minutes_of(moment), at, 0.01) << moment.toStdString();
  const auto rows_at_moment = sorted(read_out_rows(speed));

  // The Speed chart on distance: its cursor at the place lap 1 had reached at that moment (the lap's
  // Distance there, two decimals), its read-outs unchanged; the bar and the RPM chart stay at the moment.
  app.frames(1.1);
  ASSERT_TRUE(app.click_item(chart_option(window, speed, "chart_mode_toggle")));
  ASSERT_TRUE(app.frames_until(
      [&] { return speed->distance_mode() && sorted(read_out_rows(speed)) == rows_at_moment && x_read_out(window, speed) != "0.00"; },
      "the distance chart's cursor at the moment's place"))
      << x_read_out(window, speed).toStdString() << ": " << rows_text(read_out_rows(speed)) << " for "
      << rows_text(rows_at_moment);
  // The sample at the moment (its text is to a hundredth of a second: the one before or after it).
  const std::size_t sample = std::size_t(std::ceil(minutes_of(moment) * 600));
  ASSERT_LT(sample + 1, distances.size());
  std::vector<QString> places;
  for (std::size_t i : {sample - 1, sample, sample + 1}) places.push_back(QString::number(distances[i], 'f', 2));
  EXPECT_NE(std::find(places.begin(), places.end(), x_read_out(window, speed)), places.end())
      << x_read_out(window, speed).toStdString() << " for " << places[1].toStdString();
  EXPECT_EQ(bar_text(), moment);
  EXPECT_EQ(x_read_out(window, rpm), moment);
  shot(app, "analysis_two_laps_distance");

  // The pointer on the distance chart at 1.5 km, in lap 1 (lap 2, which the bar times by, has no sample
  // there): the bar and the RPM chart go to the moment lap 1 was there; PLAY plays on from it.
  hover((1.5 - speed->current_offset()) / (speed->current_x() - speed->current_offset()));
  const double shown_km = x_read_out(window, speed).toDouble();
  EXPECT_NEAR(shown_km, 1.5, 0.01);
  const auto reached = std::lower_bound(distances.begin(), distances.end(), shown_km);
  ASSERT_NE(reached, distances.end());
  const double lap_one_there = double(reached - distances.begin()) / 600;
  ASSERT_TRUE(app.frames_until([&] { return x_read_out(window, rpm) == bar_text() && bar_text() != moment; },
                               "the bar and the time chart at the distance chart's moment"))
      << bar_text().toStdString() << " " << x_read_out(window, rpm).toStdString();
  // The read-out's two decimals are 10 m, a quarter of a second here.
  EXPECT_NEAR(minutes_of(bar_text()), lap_one_there, 0.5 / 60) << bar_text().toStdString();
  const double dragged = minutes_of(bar_text());
  app.frames(1.1);
  ASSERT_TRUE(app.click("playback_play"));
  app.frames(2.0);
  ASSERT_TRUE(app.click("playback_play"));
  EXPECT_NEAR(minutes_of(bar_text()), dragged + 2.0 / 60, 0.5 / 60) << "played on from " << dragged * 60 << " s: "
                                                                    << bar_text().toStdString();
  ASSERT_TRUE(app.frames_until([&] { return x_read_out(window, rpm) == bar_text(); }, "the time chart with the playback"));

  // The G-Force page.
  ASSERT_TRUE(app.click("next_page"));
  ASSERT_TRUE(app.frames_until(
      [&] {
        auto charts = shown_of<LineChartGauge>(window);
        return std::any_of(charts.begin(), charts.end(), [](LineChartGauge* c) { return c->missing_notice() != ""; });
      },
      "the G-Force page shown"));
  ASSERT_TRUE(app.frames_until(charts_with_two_laps, "the G-Force page's charts with two laps"));

  // The read-outs show the playback's position at once, not ----.--.
  expect_read_outs_filled(window, "the G-Force page");

  // The pedal chart says why it is empty.
  std::vector<QString> notices;
  for (LineChartGauge* c : shown_of<LineChartGauge>(window)) {
    if (!c->missing_notice().isEmpty()) notices.push_back(c->missing_notice());
  }
  EXPECT_EQ(notices, std::vector<QString>{"No data for Brake, TPS"});
  shot(app, "analysis_two_laps_gforce_top");

  // The wheel over a chart zooms the chart and the page stays; over the page's scroll bar it scrolls the
  // page down to the track map.
  auto page_scroll = [&]() -> QQuickItem* {
    for (QQuickItem* s : shown_items(window->contentItem(), "scroll")) {
      if (scene_rect(s).intersects(QRectF(0, 0, window->width(), window->height()))) return s;
    }
    return nullptr;
  };
  QQuickItem* scroll = page_scroll();
  ASSERT_TRUE(scroll);
  LineChartGauge* chart = shown_of<LineChartGauge>(window).front();
  chart->user_move(chart->width() / 2);  // zoom centres on the cursor, which must not sit at an edge
  const double range = chart->current_x() - chart->current_offset();
  wheel(window, scene_center(chart), false);
  EXPECT_EQ(scroll->property("contentY").toDouble(), 0.0) << "the wheel zooms the chart";
  EXPECT_LT(chart->current_x() - chart->current_offset(), range);
  QQuickItem* bar = nullptr;
  for (QQuickItem* b : shown_items(window->contentItem(), "page_scroll_bar")) {
    if (scene_rect(b).intersects(QRectF(0, 0, window->width(), window->height()))) bar = b;
  }
  ASSERT_TRUE(bar);
  const QPointF over_the_bar = scene_center(bar);
  for (int notch = 0; notch < 8; ++notch) wheel(window, over_the_bar, false);
  EXPECT_TRUE(app.frames_until([&] { return scroll->property("contentY").toDouble() > 0.0; }, "the wheel scrolls the page"));
  ASSERT_TRUE(app.frames_until(
      [&] {
        auto maps = shown_of<TrackMapGauge>(window);
        return !maps.empty() && maps.front()->track_view()->fit_count() > 0;
      },
      "the G-Force page's track map drawn"));
  app.frames(1.0);
  shot(app, "analysis_two_laps_gforce");

  // The track map: the laps inside its panel, and no placeholder over them.
  auto maps = shown_of<TrackMapGauge>(window);
  ASSERT_EQ(maps.size(), 1u);
  TrackMapGauge* map = maps.front();
  const QRectF panel = scene_rect(map);
  const QRectF drawn = scene_rect(map->track_view());
  EXPECT_TRUE(panel.adjusted(-1, -1, 1, 1).contains(drawn)) << "the map " << drawn.width() << "x" << drawn.height()
                                                           << " in a panel " << panel.width() << "x" << panel.height();
  QQuickItem* generic = nullptr;
  for (QQuickItem* i : shown_items(map, "track_map_generic")) generic = i;
  EXPECT_EQ(generic, nullptr) << "the placeholder track is drawn over the laps";

  EXPECT_EQ(joined(warnings.take()), "");
}


// The paths a normal run takes besides the screens: a dashboard page whose Time Delta gauge shows deltas,
// the Raw Channels page while its values change, the logger lost while the car races and found again, the
// car then stopping in the pits (the pit-stop stopwatch opens and runs), and EXIT after the analysis screen
// was used, up to the application's end. Nothing on the way from the QML engine.
TEST_F(AppWalk, TimeDeltaReconnectAndExitAfterAnalysisWithoutAQmlWarning) {
  auto speed = std::make_shared<std::atomic<double>>(88.5);
  AppFixtureOptions o;
  o.logger.reset();
  o.logger.emplace(FakeLogger::on_lap_one_at(speed));
  std::unique_ptr<AppFixture> app;
  o.pulled_cable = true;
  app = std::make_unique<AppFixture>(std::move(o));
  ASSERT_TRUE(app->start());
  // Past the application's end: what its teardown reports counts too.
  QmlWarnings warnings(engine(*app));

  // The dashboard's Lap Timing page: its Time Delta gauge shows deltas ahead, behind and none.
  ASSERT_TRUE(app->nav(VelquistApp::VIEW_DASH));
  app->frames(1.0);
  acknowledge_help(*app);
  app->wait_no_popups();
  std::vector<TimeDeltaElement*> deltas;
  for (int page = 0; page < 6 && deltas.empty(); ++page) {
    deltas = shown_of<TimeDeltaElement>(app->window());
    if (deltas.empty()) {
      ASSERT_TRUE(app->click("nav_right"));
      app->frames(1.0);
    }
  }
  ASSERT_FALSE(deltas.empty()) << "no dashboard page with a Time Delta gauge";
  for (std::optional<double> value : {std::optional<double>(0.4), std::optional<double>(-12.75), std::optional<double>()}) {
    for (TimeDeltaElement* e : deltas) e->set_value(value);
    app->frames(0.2);
  }
  shot(*app, "walk_dashboard_time_delta");
  EXPECT_EQ(joined(warnings.take()), "") << "on the dashboard with a Time Delta gauge";
  // The Raw Channels page while the values change.
  for (int page = 0; page < 6 && shown_of<RawChannelsGauge>(app->window()).empty(); ++page) {
    ASSERT_TRUE(app->click("nav_right"));
    app->frames(1.0);
  }
  ASSERT_FALSE(shown_of<RawChannelsGauge>(app->window()).empty()) << "no dashboard page with a Raw Channels gauge";
  ASSERT_TRUE(app->frames_until([&] { return app->shown("raw_item_value") != nullptr; }, "the raw channels' values"));
  app->frames(2.0);
  EXPECT_EQ(joined(warnings.take()), "") << "on the dashboard's Raw Channels page";

  // Racing on lap 1, the logger is lost; it is found again, the car races on and stops: the pit-stop
  // stopwatch opens and runs until it is closed.
  const auto dashboards = shown_of<DashboardView>(app->window());
  ASSERT_EQ(dashboards.size(), 1u);
  PitstopTimerView* pit = dashboards.front()->pitstop_timer();
  ASSERT_TRUE(pit);
  ASSERT_TRUE(app->frames_until([&] { return pit->current_speed() > 80 && pit->current_lap() == 1; }, "racing"));
  app->cable()->pull_at("getStatus");
  ASSERT_TRUE(app->frames_until([&] { return app->cable()->pulled() && !app->app().vq_api().connected(); }, "the logger lost"));
  const int found = app->log().count("VelquistApp: activity: Connected");
  app->cable()->plug_in();
  ASSERT_TRUE(app->frames_until(
      [&] { return app->app().vq_api().connected() && app->log().count("VelquistApp: activity: Connected") > found; },
      "the logger found again"));
  ASSERT_TRUE(app->frames_until([&] { return !dashboards.front()->values_stale() && pit->current_speed() > 80; },
                                "racing again"));
  speed->store(0);
  ASSERT_TRUE(app->frames_until([&] { return pit->popup_open(); }, "the pit-stop stopwatch open"));
  app->frames(2.0);
  shot(*app, "walk_dashboard_pitstop");
  ASSERT_TRUE(app->click("pitstop_close"));
  ASSERT_TRUE(app->frames_until([&] { return !pit->popup_open(); }, "the pit-stop stopwatch closed"));
  EXPECT_EQ(joined(warnings.take()), "") << "on the reconnect";

  // The analysis screen with a lap of a recorded session, then EXIT from the side menu of the next screen.
  app->import_session(two_lap_log(app->user_dir() + "/two_laps.log"), "Two laps", Json::array({1}));
  app->wait_no_popups();
  acknowledge_help(*app);
  ASSERT_TRUE(app->nav(VelquistApp::VIEW_ANALYSIS));
  ASSERT_TRUE(app->frames_until([&] { return !shown_of<LineChartGauge>(app->window()).empty(); }, "the analysis charts"));
  app->wait_no_popups();
  // The session's item in the laps panel, opened on its laps.
  ASSERT_TRUE(app->click("session_title"));
  ASSERT_TRUE(app->wait_shown("edit_session"));
  app->frames(1.0);
  EXPECT_EQ(joined(warnings.take()), "") << "on the analysis screen";
  acknowledge_help(*app);
  // On to another screen; EXIT from there, the analysis screen's items still built.
  ASSERT_TRUE(app->nav(VelquistApp::VIEW_STATUS));
  app->frames(1.0);
  acknowledge_help(*app);
  app->wait_no_popups();
  QQuickItem* drawer = app->shown("navigation_drawer");
  ASSERT_TRUE(drawer);
  QObject* menu = drawer->property("controller").value<QObject*>();
  ASSERT_TRUE(menu);
  ASSERT_TRUE(app->click("menu_button"));
  ASSERT_TRUE(app->frames_until([&] { return menu->property("state").toString() == "open"; }, "the side menu open"));
  ASSERT_TRUE(app->click("nav_item_exit"));
  ASSERT_TRUE(app->frames_until([&] { return app->quits() == 1; }, "the quit"));
  app.reset();
  EXPECT_EQ(joined(warnings.take()), "") << "at EXIT after the analysis screen";
}

}  // namespace app_walk_test
