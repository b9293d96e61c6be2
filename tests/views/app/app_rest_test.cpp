// A window at rest draws (almost) nothing but the toolbar's changes: after the setup wizard was shown and
// left, the home screen with the logger connected draws next to no other frames; so does it beside a hidden
// dashboard while the logger streams. Screens are hidden, not destroyed, so an animation or a gauge of a
// hidden screen that went on would cost the window a frame at every step. What a hidden dashboard held
// back reaches its gauges once when it is shown again.
#include "support/ui/app_fixture.h"

#include "data/session_recorder.h"
#include "support/ui/render.h"
#include "support/wait.h"
#include "uix/toast.h"
#include "uix/util/widget_query.h"
#include "views/app/velquist_app.h"
#include "views/toolbar/toolbar_controller.h"
#include "views/dashboard/dashboard_view.h"
#include "widgets/gauges/analog_gauge.h"
#include "widgets/gauges/line_chart_gauge.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>

#include <chrono>
#include <vector>

using namespace velquist;
using namespace velquist::test;

namespace app_rest_test {

// Frames the window draws per second while time passes for the frame clock and the event loop alike (the
// link's status arrives in real time, the buttons animate on the frame clock), leaving out the frames that
// draw a change of the toolbar: its receive blink follows the logger's lines in real time, so how often it
// dims between two of them depends on how busy the machine is, not on the screens.
struct Drawn {
  int frames = 0;
  double seconds = 0;
  double per_second() const { return frames / seconds; }
};
Drawn frames_drawn(AppFixture& app, int steps) {
  int frames = 0;
  bool toolbar_changed = false;
  bool frame_has_toolbar = false;
  std::vector<QMetaObject::Connection> connections;
  ToolbarController* toolbar = app.app().toolbar();
  for (const auto signal :
       {&ToolbarController::status_text_changed, &ToolbarController::current_status_changed,
        &ToolbarController::status_text_color_changed, &ToolbarController::progress_value_changed,
        &ToolbarController::track_text_changed, &ToolbarController::logging_color_changed,
        &ToolbarController::gps_color_changed, &ToolbarController::telemetry_color_changed,
        &ToolbarController::data_rx_color_changed, &ToolbarController::narrow_changed}) {
    connections.push_back(QObject::connect(toolbar, signal, [&] { toolbar_changed = true; }));
  }
  // What a frame draws is settled when it synchronises with the items.
  connections.push_back(QObject::connect(app.window(), &QQuickWindow::beforeSynchronizing, [&] {
    frame_has_toolbar = toolbar_changed;
    toolbar_changed = false;
  }));
  connections.push_back(QObject::connect(app.window(), &QQuickWindow::frameSwapped, [&] {
    if (!frame_has_toolbar) ++frames;
  }));
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < steps; ++i) {
    app.clock().advance(AppFixture::FRAME);
    pump_events(std::chrono::milliseconds(static_cast<int>(AppFixture::FRAME * 1000)));
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (const auto& c : connections) QObject::disconnect(c);
  return {frames, seconds};
}
double frames_per_second(AppFixture& app, int steps) { return frames_drawn(app, steps).per_second(); }

// Steps a window at rest is watched: two seconds at least, so that a frame or two the machine's load puts
// there (a change that lands just after the watch starts) weighs little beside a screen that draws all along.
constexpr int REST_STEPS = 120;

TEST(AppRestTest, TheHomeScreenAtRestAfterTheWizardDrawsNoMoreThanTheToolbarsBlinks) {
  AppFixtureOptions options;
  options.first_start = true;
  AppFixture app(std::move(options));
  ASSERT_TRUE(app.start());
  QQuickItem* next = app.wait_shown("setup_next");
  ASSERT_TRUE(next);
  ASSERT_TRUE(app.frames_until([&] { return next->property("pulsing").toBool(); }, "the wizard's NEXT pulsing"));
  // Counted per step of the frame clock it animates on: a busy machine makes each step longer.
  EXPECT_GT(frames_drawn(app, 60).frames, 5) << "the pulse is drawn while the wizard is shown";

  app.app()._show_main_view(VelquistApp::VIEW_HOME);
  ASSERT_TRUE(app.wait_screen(VelquistApp::VIEW_HOME));
  ASSERT_FALSE(next->isVisible());
  ASSERT_TRUE(app.screens_prepared());  // the other screens, built hidden beside it
  frames_per_second(app, 60);  // what the switch and the building themselves draw
  EXPECT_LT(frames_per_second(app, REST_STEPS), 5) << "frames a second at rest";
}

// The newest value of a channel in the dashboard's live lap.
std::optional<double> newest(const DashboardView& dash, const std::string& channel) {
  const auto data = dash.live()->lap() ? dash.live()->lap()->find(channel) : nullptr;
  return data && data->values && !data->values->empty() ? data->values->back() : std::nullopt;
}

// The dashboard built and hidden beside the home screen, never shown or shown once, while the logger records
// or not and streams 50 samples a second: the home screen draws no more than the toolbar's receive blinks.
// A dashboard that was shown keeps its live lap (and its alerts) going meanwhile, and its gauges show the
// newest value the moment it is shown again.
TEST(AppRestTest, AHiddenDashboardKeepsItsLiveLapButDrawsNothing) {
  AppFixture app(AppFixtureOptions::with_idle_logger(FakeLogger::with_driving_data()));
  ASSERT_TRUE(app.start());
  ASSERT_EQ(app.current_screen(), VelquistApp::VIEW_HOME);
  FakeLogger& fake = app.logger()->logger();
  // Built ahead with its pages, as the application builds the screens not shown yet, but not shown.
  ASSERT_TRUE(app.screens_prepared());
  auto* dash = app.app().dashboard();
  ASSERT_TRUE(dash);
  ASSERT_TRUE(dash->is_prepared());
  frames_per_second(app, 60);  // what the building itself draws

  struct Step {
    const char* what;
    bool show_first;  // the dashboard is shown (and the home screen again) before the step
    bool recording;
  };
  const Step steps[] = {
      {"never shown, not recording", false, false},
      {"never shown, recording", false, true},
      {"shown then hidden, recording", true, true},
      {"shown then hidden, not recording", false, false},
  };
  bool shown = false;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.show_first) {
      ASSERT_TRUE(app.nav(VelquistApp::VIEW_DASH));
      ASSERT_EQ(app.app().dashboard(), dash) << "the screen built ahead is the one shown";
      ASSERT_TRUE(app.frames_until([&] { return dash->is_set_up() && newest(*dash, "RPM"); }, "the live lap filling"));
      app.app()._show_main_view(VelquistApp::VIEW_HOME);
      ASSERT_TRUE(app.wait_screen(VelquistApp::VIEW_HOME));
      // The dashboard's page-name notice lingers over every screen for seconds of the frame clock, which a
      // busy machine lets pass in fewer steps: it is drawn while it goes, and is not the dashboard's.
      ASSERT_TRUE(app.frames_until(
          [&] { return !Toast::instance()->showing() && !find_shown(app.window()->contentItem(), "toast"); },
          "the dashboard's notice gone"));
      shown = true;
    }
    // The logger records or not, and streams 50 samples a second, as one that streams by itself does.
    fake.set_status(FakeLogger::logging_status(step.recording ? 1 : 0));
    ASSERT_TRUE(app.frames_until(
        [&] { return app.app().session_recorder().recording() == step.recording; }, "the recording state"));
    fake.stream(50);
    const int sent = fake.samples_sent();
    ASSERT_TRUE(app.frames_until([&] { return fake.samples_sent() > sent + 25; }, "samples streamed"));

    const std::optional<double> interval = newest(*dash, "Interval");
    frames_per_second(app, 10);  // what the switch itself draws
    EXPECT_LT(frames_per_second(app, REST_STEPS), 5) << "frames a second beside the hidden dashboard";
    if (shown) {
      EXPECT_GT(newest(*dash, "Interval").value_or(0), interval.value_or(0)) << "the live lap goes on";
    }
  }

  // Shown again, the RPM gauge shows the live lap's newest value at once, before a frame of its own.
  AnalogGauge* rpm = nullptr;
  for (AnalogGauge* g : widgetFindClass<AnalogGauge>(dash)) {
    if (g->channel_name() == "RPM") rpm = g;
  }
  ASSERT_TRUE(rpm);
  std::optional<double> shown_value, newest_value;
  const auto on_shown = QObject::connect(dash, &QQuickItem::visibleChanged, [&] {
    if (!dash->isVisible() || shown_value) return;
    shown_value = rpm->current_value(dash->live_source());
    newest_value = newest(*dash, "RPM");
  });
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_DASH));
  QObject::disconnect(on_shown);
  ASSERT_TRUE(newest_value);
  EXPECT_EQ(shown_value, newest_value);
}

// The values of a channel the dashboard's charts plot for its live lap; none while no chart has them.
std::optional<std::vector<double>> plotted(DashboardView& dash, const std::string& channel) {
  for (LineChartGauge* chart : widgetFindClass<LineChartGauge>(&dash)) {
    for (const auto& [key, s] : chart->series()) {
      if (s.plot && s.channel == channel && s.sourceref == dash.live_source()) return s.plot->ys();
    }
  }
  return std::nullopt;
}

// New channel metadata reaches a hidden dashboard (the logger sends its channel list again, as after a
// configuration write) while the logger streams: the live lap is built again, and the samples taken before
// the frame that answers the pages' request for data are in that data already. Shown again, the chart
// plots each value of the live lap once.
TEST(AppRestTest, AHiddenDashboardGivenNewChannelsPlotsEachValueOnceWhenShown) {
  AppFixture app(AppFixtureOptions::with_idle_logger(FakeLogger::with_driving_data()));
  ASSERT_TRUE(app.start());
  FakeLogger& fake = app.logger()->logger();
  app.app().settings().userPrefs().set_pref("dashboard_preferences", "last_dash_screen", "chart_view");
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_DASH));
  DashboardView* dash = app.app().dashboard();
  ASSERT_TRUE(dash);
  fake.stream(50);
  ASSERT_TRUE(app.frames_until(
      [&] {
        const auto rpm = plotted(*dash, "RPM");
        return rpm && rpm->size() > 5;
      },
      "the chart plotting the live RPM"));
  app.app()._show_main_view(VelquistApp::VIEW_HOME);
  ASSERT_TRUE(app.wait_screen(VelquistApp::VIEW_HOME));

  Json channels = fake.channels();
  for (Json& channel : channels) {
    if (channel["nm"] == "RPM") channel["max"] = 12000;
  }
  fake.set_channels(channels);
  app.logger()->send_line(json::to_wire(Json{{"meta", channels}}));
  ASSERT_TRUE(wait_until(
      [&] {
        const ChannelMeta* rpm = dash->live()->cached_channel_metas().find("RPM");
        return rpm && rpm->max == 12000;
      },
      AppFixture::WAIT, "the new channel list taken"));
  // The live lap is built again on the next frame; this runs after it in the same frame and lets samples
  // arrive before the pages' data is answered.
  const int rebuilds = dash->live()->rebuilds();
  bool arrived = false;
  app.clock().next_frame([&](double) {
    EXPECT_EQ(dash->live()->rebuilds(), rebuilds + 1);
    const std::optional<double> interval = newest(*dash, "Interval");
    arrived = wait_until([&] { return newest(*dash, "Interval") > interval; }, AppFixture::WAIT,
                         "samples before the answer");
  });
  ASSERT_TRUE(app.frames_until([&] { return arrived; }, "the live lap built again"));
  const std::optional<double> answered = newest(*dash, "Interval");
  ASSERT_TRUE(app.frames_until([&] { return newest(*dash, "Interval") > answered; }, "samples after the answer"));

  ASSERT_TRUE(app.nav(VelquistApp::VIEW_DASH));
  ASSERT_TRUE(app.frames_until([&] { return plotted(*dash, "RPM").has_value(); }, "the chart plotting again"));
  std::vector<double> live;
  for (const auto& value : *dash->live()->lap()->find("RPM")->values) live.push_back(value.value_or(-1));
  EXPECT_EQ(*plotted(*dash, "RPM"), live);
}

}  // namespace app_rest_test
