// The toolbar's state logic on a manual frame clock: indicator colours for the logger's status
// fixtures, the track text, the decays of the GPS and receive icons, of activity texts and of a
// completed progress, the uplink states and the narrow layout rule.
#include <gtest/gtest.h>

#include <QFile>
#include <map>
#include <stdexcept>

#include "support/frame_clock.h"
#include "support/log_capture.h"
#include "support/test_paths.h"
#include "theme/color_scheme.h"
#include "theme/metrics.h"
#include "views/toolbar/toolbar_colors.h"
#include "views/toolbar/toolbar_controller.h"

using namespace velquist;
using T = ToolbarController;

namespace {

// Drives a ToolbarController the way the application would, with logger messages, uplink states,
// status and activity texts, progress and widths, then reads back its colours and texts. Messages
// come from JSON fixture files or are written in place. Time passes only when a test advances the
// clock, so a deadline is checked kEpsilon before and kEpsilon after it. The toolbar keeps its
// state between calls, so within a test each step starts from what the previous one left. Every
// test gets a new toolbar whose catalogue knows a single track.
Json status_fixture(const std::string& name) {
  QFile f(QString::fromUtf8(VELQUIST_FIXTURES_DIR) + "/status/" + QString::fromStdString(name) + ".json");
  // Throwing here names the missing fixture; otherwise the parser would fail on empty text without
  // saying which file was meant.
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("missing fixture " + name);
  return Json::parse(f.readAll().toStdString());
}

// Small enough to sit clear of the deadlines, large enough to show them.
constexpr double kEpsilon = 0.005;

// The members are built in the order they are declared and destroyed in reverse, so moving the
// toolbar above the clock would break both ends of its life.
class ToolbarTest : public ::testing::Test {
 protected:
  // A catalogue that knows one track, created 1234 s after the epoch (its short id).
  static std::optional<TrackMap> catalogue(long long short_id) {
    if (short_id != 1234) return std::nullopt;
    TrackMap t;
    t.name = "Ridgeline Raceway";
    t.configuration = "Club";
    // 20 * 60 + 34 = 1234, which ties this time to the id tested above.
    t.created = "1970-01-01T00:20:34Z";
    return t;
  }

  // Installed before the toolbar creates its triggers and taken out after the toolbar is gone.
  test::ScopedFrameClock clock;
  // The lambda is called on the spot, so the catalogue is in place before a test sends its first
  // message. It is a static function and can be passed without a fixture object.
  std::unique_ptr<ToolbarController> toolbar = [] {
    auto t = std::make_unique<ToolbarController>();
    t->set_track_manager(&ToolbarTest::catalogue);
    return t;
  }();
};

using namespace velquist::test::toolbar_colors;

}  // namespace

TEST_F(ToolbarTest, StartsWithEmptyTextsAndTheStartColours) {
  EXPECT_EQ(toolbar->status_text(), "");
  EXPECT_EQ(toolbar->current_status(), "");
  EXPECT_EQ(toolbar->track_text(), "");
  EXPECT_EQ(toolbar->progress_value(), 0);
  EXPECT_FALSE(toolbar->status_text_color().isValid()) << "the theme's text colour until the first status";
  EXPECT_EQ(toolbar->logging_rgba(), DIM_GREEN);
  EXPECT_EQ(toolbar->gps_rgba(), GREY);
  EXPECT_EQ(toolbar->telemetry_rgba(), (Rgba{0.0, 1.0, 1.0, 0.2})) << "cyan until the first uplink state";
  EXPECT_EQ(toolbar->data_rx_rgba(), (Rgba{0.0, 0.8, 1.0, 0.2}));
  // No value is a third state beside narrow and wide: the layout stays undecided until the first
  // width arrives.
  EXPECT_FALSE(toolbar->narrow_state().has_value());
}

TEST_F(ToolbarTest, StatusFixturesColourTheGpsAndLoggingIcons) {
  struct Case {
    const char* fixture;
    Rgba gps;
    Rgba logging;
  };
  const Case cases[] = {
      {"gps_init_0_not_initialized", RED, DIM_GREEN},
      {"gps_init_2_error", RED, DIM_GREEN},
      {"gps_qual_0_no_fix", RED, DIM_GREEN},
      {"gps_qual_1_2d", YELLOW, DIM_GREEN},
      {"gps_qual_2_3d", GREEN, DIM_GREEN},
      {"gps_qual_3_3d_dgnss", GREEN, DIM_GREEN},
      {"logging_0_not_logging", GREEN, DIM_GREEN},
      {"logging_1_logging", GREEN, GREEN},
      {"logging_2_error", GREEN, RED},
      {"logging_3_sd_not_present", GREEN, ORANGE},
      {"logging_4_overflow", GREEN, RED},
      {"no_cell_odd_codes", GREEN, RED},  // qual 7 counts as a strong fix; logging 9 as another error
      {"all_sections", GREEN, GREEN},
  };
  // All cases run on the same toolbar, so each has to overwrite the colours left by the one
  // before. The clock stands still meanwhile, which keeps the GPS icon from fading to grey between
  // the cases.
  for (const auto& c : cases) {
    toolbar->on_vq_status_updated(status_fixture(c.fixture));
    EXPECT_EQ(toolbar->gps_rgba(), c.gps) << c.fixture;
    EXPECT_EQ(toolbar->logging_rgba(), c.logging) << c.fixture;
  }
}

// Quality 0 is no lock, 1 is marginal, and 2, 3 and 5 are all high quality. A negative or absent
// quality means no data.
TEST_F(ToolbarTest, GpsQualityCodesMapOntoTheToolbarStates) {
  const std::pair<std::optional<long long>, int> cases[] = {
      {0, T::GPS_NO_LOCK},      {1, T::GPS_MARGINAL}, {2, T::GPS_HIGH_QUALITY},       {3, T::GPS_HIGH_QUALITY},
      {5, T::GPS_HIGH_QUALITY}, {-1, T::GPS_NO_DATA}, {std::nullopt, T::GPS_NO_DATA},
  };
  for (const auto& [qual, state] : cases) EXPECT_EQ(T::gps_state_from_quality(qual), state);
  toolbar->on_vq_status_updated(Json::parse(R"({"status":{"GPS":{"qual":5}}})"));
  EXPECT_EQ(toolbar->gps_rgba(), GREEN);
  // A quality of -1 turns the green icon grey at once. That differs from an empty GPS section,
  // which leaves the colour alone until the decay runs out.
  toolbar->on_vq_status_updated(Json::parse(R"({"status":{"GPS":{"qual":-1}}})"));
  EXPECT_EQ(toolbar->gps_rgba(), GREY);
}

// No test step here calls on_tele_status, so the icon has to keep its start colour through all
// eight codes.
TEST_F(ToolbarTest, TheLoggerTelemetrySectionLeavesTheUplinkIconToTheApplication) {
  for (int code = 0; code <= 7; ++code) {
    // Indexed by the code to build the fixture name, for instance telemetry_3_key_rejected. The
    // loop bound and this list must change together, or the index would run past the end.
    static const char* names[] = {"idle",         "connected",     "terminated", "key_rejected",
                                  "no_data_plan", "server_failed", "apn_failed", "network_failed"};
    toolbar->on_vq_status_updated(status_fixture("telemetry_" + std::to_string(code) + "_" + names[code]));
    EXPECT_EQ(toolbar->telemetry_rgba(), T::TELEMETRY_START_COLOR) << code;
  }
}

// The status is looked at first. With 0 the text is "Searching for Track" even if an id is given,
// and the id may be absent. With 1 a catalogue track is named and id 0 means user defined. With 2
// and 3 an id that cannot be named is unknown, while status 5 with id 0 falls through to "No track
// detected".
TEST_F(ToolbarTest, TrackTextFollowsStatusAndTrackId) {
  struct Case {
    const char* message;
    const char* text;
  };
  const Case cases[] = {
      {R"({"status":{"track":{"status":0,"trackId":1234}}})", "Searching for Track"},
      {R"({"status":{"track":{"status":0}}})", "Searching for Track"},
      {R"({"status":{"track":{"status":1,"trackId":0}}})", "User defined Track"},
      {R"({"status":{"track":{"status":1,"trackId":1234}}})", "Ridgeline Raceway (Club)"},
      {R"({"status":{"track":{"status":2,"trackId":1234}}})", "Ridgeline Raceway (Club)"},
      {R"({"status":{"track":{"status":2,"trackId":99}}})", "(Unknown Track)"},
      // The logger holds a track it does not name: unknown, as the status screen says, not "no track".
      {R"({"status":{"track":{"status":2,"trackId":0}}})", "(Unknown Track)"},
      {R"({"status":{"track":{"status":3,"trackId":0}}})", "(Unknown Track)"},
      {R"({"status":{"track":{"status":5,"trackId":0}}})", "No track detected"},
  };
  for (const auto& c : cases) {
    toolbar->on_vq_status_updated(Json::parse(c.message));
    EXPECT_EQ(toolbar->track_text().toStdString(), c.text) << c.message;
  }
  // Neighbouring entries expect different texts, so a message that changed nothing would fail.
  // That is why no_cell_odd_codes stands between the two that give the same track name.
  const std::pair<const char*, const char*> fixtures[] = {
      {"track_0_searching", "Searching for Track"},         {"track_1_fixed_start_finish", "User defined Track"},
      {"track_2_detected", "Ridgeline Raceway (Club)"},     {"no_cell_odd_codes", "(Unknown Track)"},
      {"track_3_manually_set", "Ridgeline Raceway (Club)"},
  };
  for (const auto& [fixture, text] : fixtures) {
    toolbar->on_vq_status_updated(status_fixture(fixture));
    EXPECT_EQ(toolbar->track_text().toStdString(), text) << fixture;
  }
}

TEST_F(ToolbarTest, ATrackTextThatCannotBeWorkedOutIsLoggedAndKept) {
  test::LogCapture log;
  // Sets a known text first, so that the failing messages below have something to leave in place.
  toolbar->on_vq_status_updated(Json::parse(R"({"status":{"track":{"status":0}}})"));
  const std::string prefix = "ToolbarView: Could not retrieve track detection status: ";
  // In turn: no status, status 2 without the id it needs, and a status that is a string instead of
  // a number.
  for (const char* message : {R"({"status":{"track":{"trackId":1234}}})", R"({"status":{"track":{"status":2}}})",
                              R"({"status":{"track":{"status":"2","trackId":1234}}})"}) {
    toolbar->on_vq_status_updated(Json::parse(message));
    EXPECT_EQ(toolbar->track_text(), "Searching for Track") << message;
  }
  // Counted before the catalogue is replaced, because the failure that follows logs with the same
  // prefix.
  EXPECT_EQ(log.starting_with(prefix).size(), 3u);

  // An exception from the lookup must stop inside the toolbar: the text is kept and the
  // exception's message is logged after the prefix.
  toolbar->set_track_manager(
      [](long long) -> std::optional<TrackMap> { throw std::runtime_error("catalogue closed"); });
  toolbar->on_vq_status_updated(Json::parse(R"({"status":{"track":{"status":2,"trackId":1234}}})"));
  EXPECT_EQ(toolbar->track_text(), "Searching for Track");
  EXPECT_TRUE(log.contains(prefix + "catalogue closed"));
}

// The last filled GPS section arrives at 0 s, and the empty one at 1.5 s must not restart the
// decay. The icon is therefore still green at 1.995 s and grey at 2.005 s. Had the empty section
// counted, it would have stayed green until 3.5 s.
TEST_F(ToolbarTest, MissingSectionsChangeNothingAndTheGpsIconGreysTwoSecondsAfterTheLastGpsSection) {
  toolbar->on_vq_status_updated(status_fixture("all_sections"));
  ASSERT_EQ(toolbar->gps_rgba(), GREEN);
  const QString track = toolbar->track_text();
  // Sections missing or empty: nothing changes, but the GPS decay keeps counting.
  clock.advance(1.0);
  toolbar->on_vq_status_updated(Json::parse(R"({"status":{"system":{"uptime":1}}})"));
  clock.advance(0.5);
  toolbar->on_vq_status_updated(Json::parse(R"({"status":{"GPS":{},"logging":{},"track":{}}})"));
  EXPECT_EQ(toolbar->gps_rgba(), GREEN);
  EXPECT_EQ(toolbar->logging_rgba(), GREEN);
  EXPECT_EQ(toolbar->track_text(), track);
  clock.advance(0.5 - kEpsilon);
  EXPECT_EQ(toolbar->gps_rgba(), GREEN);
  clock.advance(2 * kEpsilon);
  EXPECT_EQ(toolbar->gps_rgba(), GREY);
  EXPECT_EQ(toolbar->logging_rgba(), GREEN) << "the logging icon has no decay";
  clock.advance(30);
  EXPECT_EQ(toolbar->logging_rgba(), GREEN);
}

TEST_F(ToolbarTest, GpsSectionsEverySecondKeepTheIconColoured) {
  for (int i = 0; i < 5; ++i) {
    // Each section restarts the two seconds. Without the restart, the decay begun by the first
    // message would have greyed the icon by the check at i = 2.
    toolbar->on_vq_status_updated(status_fixture("gps_qual_1_2d"));
    clock.advance(1.0);
    EXPECT_EQ(toolbar->gps_rgba(), YELLOW) << i;
  }
  // The last section came one second before the loop ended, so this reaches 2.005 s after it.
  clock.advance(1.0 + kEpsilon);
  EXPECT_EQ(toolbar->gps_rgba(), GREY);
}

TEST_F(ToolbarTest, UplinkStatesColourTheTelemetryIconAndAnUnknownOneIsLoggedAndIgnored) {
  test::LogCapture log;
  const std::pair<int, Rgba> cases[] = {{T::TELEMETRY_CONNECTING, YELLOW},
                                        {T::TELEMETRY_ACTIVE, GREEN},
                                        {T::TELEMETRY_ERROR, RED},
                                        {T::TELEMETRY_IDLE, DIM_GREEN}};
  for (const auto& [state, color] : cases) {
    toolbar->on_tele_status(state);
    EXPECT_EQ(toolbar->telemetry_rgba(), color) << state;
  }
  // The loop above ends on idle. Going back to active first gives the invalid states a different
  // colour to leave untouched.
  toolbar->on_tele_status(T::TELEMETRY_ACTIVE);
  toolbar->on_tele_status(7);
  toolbar->on_tele_status(-1);
  EXPECT_EQ(toolbar->telemetry_rgba(), GREEN);
  EXPECT_TRUE(log.contains("ToolbarView: Invalid telemetry status: 7"));
  EXPECT_TRUE(log.contains("ToolbarView: Invalid telemetry status: -1"));
}

// Two texts are kept: current_status holds the status, while status_text shows an activity over it
// for a time. An activity that arrives while another is showing replaces the text but does not
// extend that time.
TEST_F(ToolbarTest, StatusSetsTextAndColourAndAnActivityGivesWayToItAfterTheFirstActivity) {
  toolbar->on_status("LGX_R3 v2.10.2", false);
  EXPECT_EQ(toolbar->status_text(), "LGX_R3 v2.10.2");
  EXPECT_EQ(toolbar->current_status(), "LGX_R3 v2.10.2");
  EXPECT_EQ(toolbar->status_text_color(), ColorScheme::to_qcolor(ColorScheme::get_light_primary_text()));

  toolbar->on_activity("Reading configuration");
  EXPECT_EQ(toolbar->status_text(), "Reading configuration");
  EXPECT_EQ(toolbar->current_status(), "LGX_R3 v2.10.2");
  clock.advance(5);
  toolbar->on_activity("Writing configuration");
  // 5 + 2.495 is 7.495 s after the first activity, just before its end; the next step goes to
  // 7.505 s.
  clock.advance(2.5 - kEpsilon);
  EXPECT_EQ(toolbar->status_text(), "Writing configuration");
  clock.advance(2 * kEpsilon);
  EXPECT_EQ(toolbar->status_text(), "LGX_R3 v2.10.2") << "7.5 s after the first activity, not the second";
  // The next activity counts from itself again.
  toolbar->on_activity("Connected");
  clock.advance(7.5 - kEpsilon);
  EXPECT_EQ(toolbar->status_text(), "Connected");
  clock.advance(2 * kEpsilon);
  EXPECT_EQ(toolbar->status_text(), "LGX_R3 v2.10.2");
}

// The work an activity announced ends: with no outcome the status returns at once (unless another
// activity took the text meanwhile); an outcome is shown the whole linger from its own moment.
TEST_F(ToolbarTest, AnEndedActivityGivesWayAtOnceOrToItsOutcome) {
  toolbar->on_status("LGX_R3 v2.10.2", false);
  toolbar->on_activity("Reading configuration");
  clock.advance(1);
  toolbar->end_activity("Reading configuration");
  EXPECT_EQ(toolbar->status_text(), "LGX_R3 v2.10.2");
  toolbar->on_activity("Connected");
  clock.advance(1);
  // Ending works by text: "Reading configuration" is no longer the one shown, so this call must
  // leave "Connected" alone.
  toolbar->end_activity("Reading configuration");
  EXPECT_EQ(toolbar->status_text(), "Connected") << "a later activity keeps its place";
  // With the second already spent, this is 7.505 s after "Connected" appeared.
  clock.advance(6.5 + kEpsilon);
  EXPECT_EQ(toolbar->status_text(), "LGX_R3 v2.10.2") << "the ended activity did not move the later one's linger";

  toolbar->on_activity("Reading configuration");
  clock.advance(5);
  // Passing an outcome starts a full 7.5 s from here, so the text lasts until 12.5 s after the
  // activity began. A second on_activity at this moment would have ended at 7.5 s.
  toolbar->end_activity("Reading configuration", "Error reading configuration");
  clock.advance(7.5 - kEpsilon);
  EXPECT_EQ(toolbar->status_text(), "Error reading configuration");
  clock.advance(2 * kEpsilon);
  EXPECT_EQ(toolbar->status_text(), "LGX_R3 v2.10.2");
}

// The fill of a work that stopped part way goes as the work ends; a complete one lingers its time.
TEST_F(ToolbarTest, AnEndedActivityClearsAnUnfinishedFillAndLetsACompleteOneLinger) {
  toolbar->on_activity("Writing configuration");
  toolbar->on_progress(66.6);
  toolbar->end_activity("Writing configuration");
  // Read without advancing the clock: an unfinished fill is cleared by the call itself.
  EXPECT_EQ(toolbar->progress_value(), 0);

  toolbar->on_activity("Writing configuration");
  toolbar->on_progress(100);
  toolbar->end_activity("Writing configuration", "Writing completed");
  // The 7 s run from the 100, and neither the end of the activity nor its outcome text cuts them
  // short or extends them.
  clock.advance(7.0 - kEpsilon);
  EXPECT_EQ(toolbar->progress_value(), 100);
  clock.advance(2 * kEpsilon);
  EXPECT_EQ(toolbar->progress_value(), 0);
}

// The colour belongs to the status and is chosen by the second argument of on_status. An activity
// changes only the text, so it appears in whatever colour the last status set.
TEST_F(ToolbarTest, AnAlertColourStaysForActivitiesUntilTheNextStatus) {
  const QColor alert = ColorScheme::to_qcolor(ColorScheme::get_alert());
  toolbar->on_status("Connecting...", true);
  EXPECT_EQ(toolbar->status_text_color(), alert);
  toolbar->on_activity("Searching /dev/ttyACM0");
  EXPECT_EQ(toolbar->status_text(), "Searching /dev/ttyACM0");
  EXPECT_EQ(toolbar->status_text_color(), alert);
  clock.advance(7.5 + kEpsilon);
  EXPECT_EQ(toolbar->status_text(), "Connecting...");
  toolbar->on_status("LGX_R3 v2.10.2", false);
  EXPECT_EQ(toolbar->status_text_color(), ColorScheme::to_qcolor(ColorScheme::get_light_primary_text()));
}

// Counting from the 100: the new sequence starts at 3 s, its 40 still stands at 6.995 s, and at
// 7.005 s the old decay sets it to 0. Later values below 100 neither cancel nor restart the decay.
TEST_F(ToolbarTest, ACompletedProgressClearsSevenSecondsAfterTheHundredEvenWhileANewSequenceRuns) {
  toolbar->on_status("LGX_R3 v2.10.2", false);
  for (double v : {10.0, 50.0, 99.5}) {
    toolbar->on_progress(v);
    EXPECT_EQ(toolbar->progress_value(), v);
  }
  clock.advance(60);
  EXPECT_EQ(toolbar->progress_value(), 99.5) << "only exactly 100 starts the decay";
  toolbar->on_activity("Writing configuration");
  toolbar->on_progress(100);
  clock.advance(3);
  toolbar->on_activity("Reading configuration");
  toolbar->on_progress(20);
  toolbar->on_progress(40);
  clock.advance(4 - kEpsilon);
  EXPECT_EQ(toolbar->progress_value(), 40);
  EXPECT_EQ(toolbar->status_text(), "Reading configuration");
  clock.advance(2 * kEpsilon);
  EXPECT_EQ(toolbar->progress_value(), 0);
  // Only 7.005 s have passed since the first activity, less than its 7.5 s, so the clearing of the
  // progress also brings the status text back.
  EXPECT_EQ(toolbar->status_text(), "LGX_R3 v2.10.2");
}

TEST_F(ToolbarTest, ReceivedMessagesKeepTheReceiveIconBrightUntilPointOneSecondAfterTheLast) {
  const Rgba bright{0.0, 0.8, 1.0, 1.0};
  const Rgba dim{0.0, 0.8, 1.0, 0.2};
  // 25 messages 0.02 s apart last half a second, far longer than the 0.1 s decay, so the icon
  // stays bright only if each message restarts it.
  for (int i = 0; i < 25; ++i) {
    toolbar->on_data_rx(true);
    EXPECT_EQ(toolbar->data_rx_rgba(), bright);
    clock.advance(0.02);
  }
  EXPECT_EQ(toolbar->data_rx_rgba(), bright);
  // The loop already let 0.02 s pass after the last message: 0.02 + 0.075 is 0.095 s, and the next
  // step reaches 0.105 s.
  clock.advance(0.08 - kEpsilon);
  EXPECT_EQ(toolbar->data_rx_rgba(), bright);
  clock.advance(2 * kEpsilon);
  EXPECT_EQ(toolbar->data_rx_rgba(), dim);
  toolbar->on_data_rx(false);
  EXPECT_EQ(toolbar->data_rx_rgba(), dim);
}

// The first argument is measured against 700 dp, and the other two tell portrait from landscape.
// 699 is narrow and 700 is not. All values go through dp(), so the limits hold at any screen
// density.
TEST_F(ToolbarTest, NarrowOnlyBelowSevenHundredDpInAPortraitWindow) {
  int changes = 0;
  QObject::connect(toolbar.get(), &ToolbarController::narrow_changed, [&] { ++changes; });
  toolbar->on_width(dp(600), dp(600), dp(400));
  EXPECT_EQ(toolbar->narrow_state(), false);
  EXPECT_EQ(changes, 1) << "the first width settles the layout even when not narrow";
  EXPECT_EQ(toolbar->toolbar_height(), dp(40));
  toolbar->on_width(dp(600), dp(600), dp(1000));
  EXPECT_TRUE(toolbar->narrow());
  EXPECT_EQ(toolbar->toolbar_height(), dp(80));
  toolbar->on_width(dp(699), dp(699), dp(1000));
  // Two changes so far: the first width and the turn to narrow. Going from 600 to 699 stays narrow
  // and must not raise the signal again.
  EXPECT_EQ(changes, 2);
  toolbar->on_width(dp(700), dp(700), dp(1000));
  EXPECT_FALSE(toolbar->narrow());
  // 200 is well below the limit, but 300 by 250 is wider than it is high.
  toolbar->on_width(dp(200), dp(300), dp(250));
  EXPECT_FALSE(toolbar->narrow()) << "a landscape window never makes it narrow";
}

TEST_F(ToolbarTest, MainMenuRaisesTheEvent) {
  int raised = 0;
  QObject::connect(toolbar.get(), &ToolbarController::on_main_menu, [&] { ++raised; });
  toolbar->mainMenu();
  EXPECT_EQ(raised, 1);
}

// Starts all four decays: receive icon, activity text, completed progress and GPS icon. The check
// for pending work before the reset gives the zero after it a meaning.
TEST_F(ToolbarTest, PendingDecaysDieWithTheToolbar) {
  toolbar->on_data_rx(true);
  toolbar->on_activity("Connected");
  toolbar->on_progress(100);
  toolbar->on_vq_status_updated(status_fixture("gps_qual_2_3d"));
  ASSERT_GT(clock.pending(), 0u);
  toolbar.reset();
  EXPECT_EQ(clock.pending(), 0u) << "no decay of the destroyed toolbar is left on the clock";
  // Goes past the longest decay, 7.5 s, so a callback left behind would run now on a toolbar that
  // no longer exists.
  clock.advance(10);
}
