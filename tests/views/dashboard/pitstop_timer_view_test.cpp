// The pit-stop stopwatch on scripted speed and lap traces with the manual clock: when a stop opens,
// the speed colours while leaving, the final flash and close, the close button, and the preferences.
#include "views/dashboard/pitstop_timer_view.h"

#include "databus/sample.h"
#include "settings/system_settings.h"
#include "support/channel_meta_builder.h"
#include "support/frame_clock.h"
#include "support/log_capture.h"
#include "support/temp_settings.h"
#include "support/wait.h"
#include "theme/color_scheme.h"
#include "uix/settings/settings_panel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <filesystem>
#include <thread>

namespace velquist {
namespace pitstop_timer_view_test {

class PitstopTest : public ::testing::Test {
 protected:
  void prefs_defaults() { view.user_preferences_updated(prefs.settings->userPrefs()); }
  void drive(double speed, double lap = 1) {
    view.set_current_lap(lap);
    view.set_current_speed(speed);
  }

  test::ScopedFrameClock clock;
  test::TempSettings prefs;
  PitstopTimerView view;
};

TEST_F(PitstopTest, BeforeThePreferencesAndOnLapZeroNothingOpens) {
  drive(80);
  drive(0);
  EXPECT_FALSE(view.popup_open());
  prefs_defaults();
  drive(80, 0);
  drive(0, 0);
  EXPECT_FALSE(view.popup_open());
  EXPECT_FALSE(view.currently_racing());
}

TEST_F(PitstopTest, AStopIsTimedColouredWhileLeavingFlashedAndClosed) {
  prefs_defaults();  // trigger 5, alert 25, exit 55
  int opened = 0;
  QObject::connect(&view, &PitstopTimerView::popup_openChanged, [&] { opened += view.popup_open() ? 1 : 0; });
  drive(56);
  EXPECT_TRUE(view.currently_racing());
  drive(4);
  drive(3);
  drive(0);
  EXPECT_EQ(opened, 1);
  EXPECT_FALSE(view.exit_speed_shown());
  clock.advance(12.35);
  EXPECT_TRUE(view.current_time().startsWith("0:12.")) << view.current_time().toStdString();
  EXPECT_FALSE(view.exit_speed_shown());

  const Rgba dark = ColorScheme::get_dark_background_translucent();
  struct Case {
    double speed;
    Rgba rect;
  };
  // Strict comparisons: 5 and 25 do not cross; 21.25 is 0.85 of the alert speed.
  for (const Case& c : {Case{5, ColorScheme::get_happy()}, Case{21.25, ColorScheme::get_happy()},
                        Case{21.3, ColorScheme::get_alert()}, Case{25, ColorScheme::get_alert()}}) {
    drive(c.speed);
    clock.advance(0.1);
    EXPECT_EQ(view.speed_rect_color(), c.rect) << c.speed;
    EXPECT_EQ(view.exit_speed_color(), dark) << c.speed;
  }
  EXPECT_TRUE(view.exit_speed_shown());
  EXPECT_EQ(view.exit_speed(), "25");
  drive(30.9);
  clock.advance(0.1);
  EXPECT_EQ(view.exit_speed(), "30");
  EXPECT_EQ(view.speed_rect_color(), ColorScheme::get_error());
  const Rgba first = view.exit_speed_color();
  clock.advance(0.1);
  EXPECT_NE(view.exit_speed_color(), first);  // blinking at the tick rate
  const QString final_time = view.current_time();

  drive(55);  // not above the exit speed
  EXPECT_FALSE(view.flashing());
  drive(56);
  EXPECT_TRUE(view.flashing());
  EXPECT_FALSE(view.exit_speed_shown());
  EXPECT_EQ(view.current_time(), "");
  clock.tick();
  EXPECT_EQ(view.current_time(), final_time);
  clock.advance(0.25);
  EXPECT_EQ(view.current_time(), "");
  // While flashing a slow-down opens nothing new.
  drive(1);
  EXPECT_TRUE(view.popup_open());
  clock.advance(0.25 * 19);
  EXPECT_FALSE(view.popup_open());
  EXPECT_EQ(opened, 1);
  // The finish happened above the exit speed: racing again, so the next stop opens it.
  drive(60);
  drive(2);
  EXPECT_EQ(opened, 2);
}

TEST_F(PitstopTest, TheCloseButtonDuringTimingNeedsRacingAgainBeforeTheNextStop) {
  prefs_defaults();
  drive(60);
  drive(0);
  ASSERT_TRUE(view.popup_open());
  clock.advance(3);
  view.dismiss();
  EXPECT_FALSE(view.popup_open());
  EXPECT_EQ(view.current_time(), "");
  EXPECT_EQ(clock.pending(), 0u);
  drive(40);
  drive(0);
  EXPECT_FALSE(view.popup_open());
  drive(56);
  drive(0);
  EXPECT_TRUE(view.popup_open());
}

// The logger lost while the car races: what it did meanwhile is unknown, so the first values after the link
// is back open no stop; the car must race again first. A stop being timed goes on.
TEST_F(PitstopTest, ALostLinkNeedsRacingAgainBeforeTheNextStop) {
  prefs_defaults();
  drive(60);
  ASSERT_TRUE(view.currently_racing());
  view.link_lost();
  EXPECT_FALSE(view.currently_racing());
  drive(0);
  EXPECT_FALSE(view.popup_open());
  drive(56);
  drive(0);
  ASSERT_TRUE(view.popup_open());
  view.link_lost();
  EXPECT_TRUE(view.popup_open());
  clock.advance(1);
  EXPECT_FALSE(view.current_time().isEmpty()) << "still timing";
}

TEST_F(PitstopTest, DisablingWhileOpenLeavesThePopupOpenAndStopsChecks) {
  prefs_defaults();
  drive(60);
  drive(0);
  ASSERT_TRUE(view.popup_open());
  prefs.settings->userPrefs().set_pref("dashboard_preferences", "pitstoptimer_enabled", "0");
  view.user_preferences_updated(prefs.settings->userPrefs());
  drive(80);
  EXPECT_TRUE(view.popup_open());
  EXPECT_FALSE(view.flashing());
}

TEST_F(PitstopTest, SpeedRowsWithFractionsCountRoundedNeverAsTheDefaults) {
  // Typed into the dashboard preferences' rows as the user types them.
  SettingsPanelModel panel;
  panel.add_panel("Dashboard", &prefs.settings->userPrefs().config(),
                  SettingsPanelModel::read_items(std::string(VELQUIST_SOURCE_DIR) + "/resource/settings/dashboard_settings.json"));
  auto type = [&](const char* key, const char* text) {
    for (int i = 0; i < panel.row_count(); ++i) {
      if (panel.items()[i].toMap()["key"] == key) return panel.set_value(i, QString(text));
    }
    return false;
  };
  ASSERT_TRUE(type("pitstoptimer_trigger_speed", "7.6"));
  ASSERT_TRUE(type("pitstoptimer_alert_speed", "30.2"));
  ASSERT_TRUE(type("pitstoptimer_exit_speed", "60.4"));
  prefs_defaults();
  drive(59);  // above the default exit speed 55, not above 60
  drive(7.9);
  EXPECT_FALSE(view.popup_open()) << "not racing yet below an exit speed of 60";
  drive(61);
  drive(7.9);  // below a trigger of 8, above the default 5
  ASSERT_TRUE(view.popup_open());
  drive(27);  // above the default alert speed 25, below 30
  clock.advance(0.1);
  EXPECT_EQ(view.speed_rect_color(), ColorScheme::get_alert());

  // Only a text that is no number keeps the default, with a word in the log.
  test::LogCapture log(spdlog::level::warn);
  prefs.settings->userPrefs().set_pref("dashboard_preferences", "pitstoptimer_alert_speed", "fast");
  prefs_defaults();
  EXPECT_EQ(log.count("[PitstopTimerView] pitstoptimer_alert_speed 'fast' is no number; using 25"), 1);
  clock.advance(0.1);
  EXPECT_EQ(view.speed_rect_color(), ColorScheme::get_error());
}

TEST_F(PitstopTest, ValuesFromTheBusReachTheGuiThread) {
  prefs_defaults();
  DataBus bus;
  view.set_databus(&bus);
  ChannelMetaCollection metas;
  for (const char* n : {"Speed", "CurrentLap"}) metas.channel_metas.push_back(test::meta({{"nm", n}, {"sr", 50}}));
  // The pump's thread feeds the bus; the values reach the view on the GUI thread.
  std::thread pump([&bus, &metas] {
    bus.update_channel_meta(metas);
    Sample s;
    s.set_metas(metas);
    s.processData(Json::array({61.5, 2, 3}));
    bus.update_samples(s);
  });
  pump.join();
  ASSERT_TRUE(test::wait_until([&] { return view.current_speed() == 61.5 && view.current_lap() == 2; },
                               std::chrono::seconds(10), "speed and lap on the GUI thread"));
  EXPECT_TRUE(view.currently_racing());
}

}  // namespace pitstop_timer_view_test
}  // namespace velquist
