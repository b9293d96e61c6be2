// The GPS and Race Timing tabs: the coupling of the GPS rate and the lap channels, the warning pane and
// the unit lists.
#include "views/configuration/lgx/gps_channels_view.h"

#include "views/configuration/config_test_support.h"

#include <gtest/gtest.h>

using namespace velquist;
using namespace velquist::config_test;

namespace gps_race_timing_test {

// Checks how the GPS rate, the lap channels and the race timing switches act on one another. Each
// view is filled from a configuration and writes the user's choices back into that same object, so
// the tests act on the view and read the configuration. A GPS rate change carries over to lap
// timing that is running, whereas a fill must change nothing and report no modification. The
// helper gathers the rates of the lap channels except the predicted time, which keeps a rate of
// its own.
std::vector<int> primary_rates(const LapConfig& lap) {
  std::vector<int> out;
  for (const LapConfigChannel* c : lap.channels()) {
    // Compared by address, because predTime is a member of the same lap config and the channel
    // list points to it.
    if (c != &lap.predTime) out.push_back(c->sampleRate);
  }
  return out;
}

// Starts from a GPS rate of 10 Hz that the lap channels share, with the stale flags cleared before
// the fill, so a later stale flag stems from an action in the test.
struct GpsTab {
  GpsTab() {
    config.gpsConfig.sampleRate = 10;
    config.lapConfig.set_primary_stats(10);
    config.set_stale(false);
    view.on_config_updated(config);
  }
  RecordingUi ui;
  LgxConfig config = rich_config();
  GPSChannelsView view{&ui};
  Spy modified{&view, &BaseConfigView::on_modified};
};

TEST(GpsTab, WarningPaneFollowsRatePositionAndSpeed) {
  const QString high = GPSChannelsView::HIGH_RATE_WARNING;
  const QString lap = GPSChannelsView::LAP_TIMING_WARNING;
  struct Case {
    const char* rate;
    bool position, speed;
    QString text;
    // The pane grows by 20 for each warning line. At 25 Hz without position both warnings apply,
    // which makes 40.
    double height;
  } cases[] = {
      {"25 Hz", true, true, high + "\n", 20},
      {"25 Hz", false, true, high + "\n" + lap + "\n", 40},
      {"50 Hz", true, false, high + "\n" + lap + "\n", 40},
      {"10 Hz", true, true, "", 0},
      {"Disabled", true, true, lap + "\n", 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    GpsTab t;
    // The logger must allow 50 Hz, and the view must be filled again, before "50 Hz" can be
    // chosen.
    t.config.capabilities.sample_rates.gps = 50;
    t.view.on_config_updated(t.config);
    t.view.set_channel(GPSChannelsView::Position, c.position);
    t.view.set_channel(GPSChannelsView::Speed, c.speed);
    t.view.sr()->select(c.rate);
    EXPECT_EQ(t.view.warning_text(), c.text);
    EXPECT_EQ(t.view.warning_height(), c.height);
    EXPECT_EQ(t.ui.helps.contains("gps_warning@gps_tab"), c.height > 0);
  }
}

TEST(GpsTab, DisablingTheRateStopsLapTimingForGood) {
  GpsTab t;
  t.view.sr()->select("Disabled");
  EXPECT_EQ(t.config.gpsConfig.sampleRate, 0);
  // "Disabled" is stored as 0 and stops all ten primary channels with it.
  EXPECT_EQ(primary_rates(t.config.lapConfig), std::vector<int>(10, 0));
  EXPECT_TRUE(t.view.warning_text().contains(GPSChannelsView::LAP_TIMING_WARNING));
  t.view.sr()->select("10 Hz");
  EXPECT_EQ(t.config.gpsConfig.sampleRate, 10);
  // Lap channels at 0 count as switched off, and a new GPS rate is copied only to running ones.
  // Going back to 10 Hz therefore does not restart lap timing.
  EXPECT_EQ(primary_rates(t.config.lapConfig), std::vector<int>(10, 0));
  EXPECT_EQ(t.modified.count(), 2);
  EXPECT_TRUE(t.config.gpsConfig.stale());
}

TEST(GpsTab, RateIsCopiedToRunningLapTimingAndSwitchesLeaveItAlone) {
  GpsTab t;
  t.view.sr()->select("25 Hz");
  EXPECT_EQ(primary_rates(t.config.lapConfig), std::vector<int>(10, 25));
  // Cleared after the rate change has marked it, so the check below shows that the position switch
  // leaves the lap config untouched.
  t.config.lapConfig.set_stale(false);
  t.view.set_channel(GPSChannelsView::Position, false);
  EXPECT_EQ(t.config.gpsConfig.positionEnabled, 0);
  EXPECT_EQ(primary_rates(t.config.lapConfig), std::vector<int>(10, 25));
  EXPECT_FALSE(t.config.lapConfig.stale());
  EXPECT_TRUE(t.view.warning_text().contains(GPSChannelsView::LAP_TIMING_WARNING));
  t.view.set_channel(GPSChannelsView::DOP, false);
  EXPECT_EQ(t.config.gpsConfig.DOPEnabled, 0);
  // One each for the rate, the position switch and the DOP switch.
  EXPECT_EQ(t.modified.count(), 3);
}

TEST(GpsTab, OffersRatesUpToTheLoggersMaximum) {
  GpsTab t;
  // The maximum itself is offered: with 25 the list ends at "25 Hz", and the 50 Hz seen in the
  // warning test is absent.
  t.config.capabilities.sample_rates.gps = 25;
  t.view.on_config_updated(t.config);
  EXPECT_EQ(t.view.sr()->spinner()->values(), QStringList({"Disabled", "1 Hz", "5 Hz", "10 Hz", "25 Hz"}));
}

TEST(GpsTab, UnknownUnitShowsTheDefaultAndStaysStored) {
  GpsTab t;
  t.config.gpsConfig.speed_units = "knots";
  // "knots" is not in the list, so the view shows a default. Writing that default back would alter
  // the logger's setting merely because the tab was opened.
  t.view.on_config_updated(t.config);
  EXPECT_EQ(t.view.speed_units()->text(), "Metric (kph)");
  EXPECT_EQ(t.config.gpsConfig.speed_units, "knots");
  EXPECT_EQ(t.modified.count(), 0);
  t.view.pick_speed_units("Imperial (mph)");
  EXPECT_EQ(t.config.gpsConfig.speed_units, "mph");
  t.view.pick_altitude_units("Metric (m)");
  EXPECT_EQ(t.config.gpsConfig.altitude_units, "m");
  EXPECT_EQ(t.modified.count(), 2);
}

// The logger's lap channels at rates of their own are shown as read; the user's switch brings them to the
// GPS rate.
TEST(RaceTimingTab, FillShowsMixedLapRatesAsReadAndTheSwitchAlignsThem) {
  LgxConfig config = rich_config();  // GPS at 25 Hz, lap channels at 1 and 10 Hz
  ASSERT_EQ(config.gpsConfig.sampleRate, 25);
  const std::vector<int> read = primary_rates(config.lapConfig);
  // Guards the premise: if the sample config already had every channel at 25, the test could not
  // tell a fill that aligns the rates from one that leaves them.
  ASSERT_NE(read, std::vector<int>(10, 25));
  LapStatsView view;
  Spy modified(&view, &BaseConfigView::on_config_modified);
  view.on_config_updated(config);
  EXPECT_TRUE(view.race_timing());
  EXPECT_EQ(primary_rates(config.lapConfig), read);
  EXPECT_FALSE(config.lapConfig.stale());
  EXPECT_EQ(modified.count(), 0);

  // The switch is already on, so the test turns it off first to make switching it on a real
  // change.
  view.set_race_timing(false);
  view.set_race_timing(true);
  EXPECT_EQ(primary_rates(config.lapConfig), std::vector<int>(10, 25));
  EXPECT_TRUE(config.lapConfig.stale());
  EXPECT_GT(modified.count(), 0);
}

TEST(RaceTimingTab, PredictiveTimingDrivesRaceTimingAndBack) {
  LgxConfig config = rich_config();
  // Starts with both kinds of timing off, while the GPS rate stays at 25 Hz, the rate the primary
  // channels take up below.
  config.lapConfig.set_primary_stats(0);
  config.lapConfig.predTime.sampleRate = 0;
  config.set_stale(false);
  LapStatsView view;
  Spy modified(&view, &BaseConfigView::on_modified);
  view.on_config_updated(config);
  EXPECT_FALSE(view.race_timing());
  EXPECT_FALSE(view.predictive_timing());

  view.set_predictive_timing(true);
  EXPECT_TRUE(view.race_timing());
  EXPECT_EQ(primary_rates(config.lapConfig), std::vector<int>(10, 25));
  // The predicted time gets its own default rate, not the GPS rate given to the other channels.
  EXPECT_EQ(config.lapConfig.predTime.sampleRate, LapConfig::DEFAULT_PREDICTED_TIME_SAMPLE_RATE);
  EXPECT_TRUE(config.lapConfig.stale());

  view.set_race_timing(false);
  EXPECT_FALSE(view.predictive_timing());
  EXPECT_EQ(primary_rates(config.lapConfig), std::vector<int>(10, 0));
  EXPECT_EQ(config.lapConfig.predTime.sampleRate, 0);
  // Two actions that each move both switches give at least four signals. The exact number is left
  // open.
  EXPECT_GE(modified.count(), 4);

  view.pick_distance_units("Imperial (mi)");
  EXPECT_EQ(config.lapConfig.distance.units, "mi");
}

TEST(RaceTimingTab, ARefillShowsTheReadPredictiveRate) {
  LgxConfig config = rich_config();
  LapStatsView view;
  view.on_config_updated(config);
  EXPECT_TRUE(view.predictive_timing());
  // Changed behind the view's back, as a new read from the logger would do. The second fill must
  // replace the switch position left by the first.
  config.lapConfig.predTime.sampleRate = 0;
  view.on_config_updated(config);
  EXPECT_FALSE(view.predictive_timing());
}

}  // namespace gps_race_timing_test
