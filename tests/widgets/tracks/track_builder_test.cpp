// The track builder over a location provider fed from scripted device positions on the manual clock:
// the first screen, choosing a nearby track, a walk from Start over a sector to Finish and a name, the
// 1 m and 50 m rules, the minimal-track and restart questions, the GPS indicators, and cleanup stopping
// the provider.
#include "widgets/tracks/track_builder.h"

#include "api/lgxapi.h"
#include "databus/databus.h"
#include "support/fake_device_gps.h"
#include "support/frame_clock.h"
#include "support/log_capture.h"
#include "support/wait.h"
#include "support/ui/render.h"
#include "util/resources.h"
#include "tracks/track_manager.h"
#include "widgets/tracks/track_map_view.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cmath>
#include <filesystem>
#include <numbers>

namespace velquist {
namespace track_builder_test {

// Latitude 45 matters to the helper below: a degree of longitude there spans only cos 45, about
// 0.707, of a degree of latitude.
const GeoPoint kStart{45.0, -93.0};

// The point this many metres north and east of the start, as the builder measures distances.
GeoPoint offset(double north_m, double east_m = 0) {
  // An arc of one metre on a sphere of radius R is 1/R radians, turned into degrees here. Taking
  // the radius from GeoPoint keeps these distances in step with the class that the builder uses,
  // so 50.01 m here is not 49.9 m there.
  const double deg_per_m = 180.0 / std::numbers::pi / GeoPoint::EARTH_RADIUS_M;
  // Meridians converge away from the equator, so metres east need more degrees: at 45 the factor
  // is 1 / 0.707 = 1.414. The start's latitude is used for every point, which matters little over
  // a few hundred metres. Equal arguments give bit-equal points, which lets the tests compare
  // outlines with plain equality.
  return {kStart.latitude + north_m * deg_per_m,
          kStart.longitude + east_m * deg_per_m / std::cos(kStart.latitude * std::numbers::pi / 180.0)};
}

// Wires a TrackBuilderView to scripted fixes. A test calls make() or walk(), feeds positions
// through drive_to(), presses the screen's buttons, and reads the outcome from completions and
// result. Member order matters: the clock, api, bus, tracks and map are declared before the
// builder that uses them, so they are built first and destroyed last.
class TrackBuilderTest : public ::testing::Test {
 protected:
  TrackBuilderTest() {
    LgxApiOptions options;
    options.dispatcher = &dispatcher;
    api = std::make_unique<LgxApi>(nullptr, nullptr, nullptr, options);
  }
  ~TrackBuilderTest() override {
    // The completion callback writes to completions and result, which are declared after the
    // builder and would be destroyed before it. Dropping the builder here lets it go while
    // everything it can reach is still alive.
    builder.reset();
  }

  void make(std::optional<GeoPoint> at = std::nullopt, bool prompt = false) {
    // The builder receives a factory, not a provider, and that factory hands the provider a second
    // one for the device. Each fake device shares the state held in gps, so a test can change the
    // location or read started and stops from outside.
    builder = std::make_unique<TrackBuilderView>(api.get(), &bus, &tracks, at, prompt, [this] {
      return std::make_unique<GeoProvider>(*api, bus, [state = gps] { return std::make_unique<test::FakeDeviceGps>(state); });
    });
    // Set before start(), so a completion is counted from the first screen on. The counter tells
    // "ended with no track" (1 and an empty result) from "not ended yet" (0 and an empty result).
    builder->on_track_complete = [this](const std::optional<TrackMap>& t) {
      ++completions;
      result = t;
    };
    builder->start();
  }
  // A walk of the given type with its map drawn on `map`.
  TrackMapCreatorScreen& walk(const QString& type) {
    // No position and no prompt, so the builder opens straight on the type choice and the type can
    // be selected at once.
    make();
    builder->on_track_type_selected(type);
    auto* creator = builder->map_creator();
    creator->set_map_view(&map);
    clock.tick();  // the provider reports the receiver
    return *creator;
  }
  // The device receiver's next fix, read at its next period.
  void drive_to(const GeoPoint& p) {
    // The time rises before use, so the first fix carries 101 and each later one a newer time,
    // even if the position repeats.
    gps->location = DeviceLocation{++fix_time, p.latitude, p.longitude};
    clock.advance(GeoProvider::INTERNAL_GPS_UPDATE_INTERVAL_SEC);
  }

  test::LogCapture log{spdlog::level::debug};
  test::ScopedFrameClock clock;
  ApiDispatcher dispatcher;
  std::unique_ptr<LgxApi> api;
  DataBus bus;
  TrackManager tracks;
  std::shared_ptr<test::FakeDeviceGps::State> gps = std::make_shared<test::FakeDeviceGps::State>();
  long long fix_time = 100;
  TrackMapView map;
  std::unique_ptr<TrackBuilderView> builder;
  int completions = 0;
  std::optional<TrackMap> result;
};

TEST_F(TrackBuilderTest, TheFirstScreenFollowsPositionNearbyTracksAndThePrompt) {
  // The track stays in the manager for all four cases; only the position and the prompt change.
  // Its start is 500 m from kStart and far from (10, 10).
  TrackMap near = TrackMap::create_new();
  near.name = "Near Ring";
  near.start_finish_point = offset(500);
  near.map_points = {offset(500), offset(600)};
  tracks.add_track(near);
  struct Case {
    const char* name;
    std::optional<GeoPoint> at;
    bool prompt;
    const char* screen;
    const char* title;
  };
  // The cases show the precedence: a nearby track wins over the prompt, the prompt over the type
  // choice. The case near the track has to stay last, because the row pressed after the loop
  // belongs to its screen.
  for (const Case& c : {Case{"no position, no prompt", std::nullopt, false, "track_type", "Select a track type"},
                        Case{"no position: never the existing tracks", std::nullopt, true, "intro", "Create a new track?"},
                        Case{"nothing near", GeoPoint{10, 10}, true, "intro", "Create a new track?"},
                        Case{"near a track, even with the prompt", kStart, true, "existing", "Select an existing track"}}) {
    SCOPED_TRACE(c.name);
    // make() alone would construct the new view before the assignment deletes the old one, leaving
    // two builders on the same receiver state for a moment.
    builder.reset();
    make(c.at, c.prompt);
    EXPECT_EQ(builder->current_screen(), c.screen);
    EXPECT_EQ(builder->title(), c.title);
  }
  // Choosing the nearby track ends the wizard with it.
  builder->existing_browser()->press_row(0);
  EXPECT_EQ(completions, 1);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->name, "Near Ring");
}

TEST_F(TrackBuilderTest, ThePromptGoesOnOrEndsWithNothing) {
  make(std::nullopt, true);
  QSignalSpy progress(builder.get(), &TrackBuilderView::on_progress);
  builder->on_track_creation_prompt(true);
  EXPECT_EQ(builder->current_screen(), "track_type");
  EXPECT_EQ(progress.size(), 1);
  // Answered on the same builder although it has already moved on to the type screen. The count of
  // 1 shows that the callback ran, since an empty result alone would also be there if it had not.
  builder->on_track_creation_prompt(false);
  EXPECT_EQ(completions, 1);
  EXPECT_FALSE(result);
}

TEST_F(TrackBuilderTest, APointToPointWalkWithASectorBecomesANamedTrack) {
  auto& creator = walk(TrackBuilderView::TRACK_TYPE_POINT_POINT);
  EXPECT_EQ(creator.info_text(), "Waiting for GPS");
  EXPECT_FALSE(creator.start_enabled() || creator.sector_enabled() || creator.finish_enabled());
  drive_to(kStart);
  EXPECT_EQ(creator.info_text(), "Go to start line and press Start!");
  EXPECT_TRUE(creator.start_enabled());
  creator.press_start();
  EXPECT_EQ(creator.info_text(), "");
  EXPECT_EQ(creator.help_text(), "Now start your track walk. You can optionally mark sector points as you go");
  // Six fixes 10 m apart, each past the 1 m rule, so each joins the outline. The last is 60 m from
  // the start, past the 50 m a sector needs.
  for (double m = 10; m <= 60; m += 10) drive_to(offset(m));
  EXPECT_TRUE(creator.sector_enabled());
  creator.press_sector();
  EXPECT_EQ(creator.help_text(), "");
  // About 67 m from the start but only 30 m from the sector at offset(60), so the distance that
  // counts is the one to the last sector.
  drive_to(offset(60, 30));
  EXPECT_FALSE(creator.finish_enabled()) << "30 m from the last sector";
  EXPECT_FALSE(creator.sector_enabled());
  drive_to(offset(60, 60));
  EXPECT_TRUE(creator.finish_enabled());
  // The button has two stages: the first press fixes the finish and turns the text into "Next >",
  // the second opens the naming screen.
  creator.press_finish();
  EXPECT_TRUE(creator.finished());
  EXPECT_EQ(creator.finish_text(), "Next >");
  drive_to(offset(60, 90));  // after the finish the map grows no more
  creator.press_finish();
  ASSERT_EQ(builder->current_screen(), "track_customization");
  EXPECT_EQ(builder->title(), "Name your track");

  auto* naming = builder->customization();
  EXPECT_EQ(naming->track_name(), "Track");
  EXPECT_EQ(naming->track_configuration(), "");
  naming->set_track_name("Parking Lot");
  naming->set_track_configuration("Short");
  naming->finish();
  ASSERT_EQ(completions, 1);
  ASSERT_TRUE(result);
  const TrackMap& t = *result;
  EXPECT_TRUE(t.custom);
  EXPECT_TRUE(t.track_id && !t.track_id->empty());
  EXPECT_EQ(t.name, "Parking Lot");
  EXPECT_EQ(t.configuration, "Short");
  EXPECT_EQ(t.start_finish_point, kStart);
  ASSERT_EQ(t.sector_points.size(), 1u);
  EXPECT_EQ(t.sector_points[0], offset(60));
  EXPECT_EQ(t.finish_point, offset(60, 60));
  // Start, six fixes north and two east make nine points, and the finish press adds the tenth. The
  // fix at offset(60, 90) came after the finish and must be absent.
  const std::vector<GeoPoint> outline{kStart, offset(10), offset(20), offset(30), offset(40), offset(50), offset(60),
                                      offset(60, 30), offset(60, 60), offset(60, 60)};
  EXPECT_EQ(t.map_points, outline) << "the finish position is appended once more when finishing";
  EXPECT_EQ(map.start_point(), kStart);
  EXPECT_EQ(map.finish_point(), offset(60, 60));
  EXPECT_EQ(map.sector_points().size(), 1u);
}

TEST_F(TrackBuilderTest, MapPointsNeedOneMetreAndTargetsFiftyMetres) {
  auto& creator = walk(TrackBuilderView::TRACK_TYPE_POINT_POINT);
  drive_to(kStart);
  creator.press_start();
  drive_to(offset(0.5));
  EXPECT_EQ(builder->track().map_points.size(), 1u) << "0.5 m adds no point";
  // Measured from the last stored point: 1.001 m from the start but only 0.501 m from the previous
  // fix, which was not stored. The extra millimetre keeps rounding from deciding the outcome.
  drive_to(offset(1.001));
  EXPECT_EQ(builder->track().map_points.size(), 2u) << "1 m adds one";
  drive_to(offset(49));
  EXPECT_FALSE(creator.sector_enabled());
  EXPECT_FALSE(creator.finish_enabled()) << "a point-to-point finish needs 50 m too";
  drive_to(offset(50.01));
  EXPECT_TRUE(creator.sector_enabled());
  creator.press_sector();
  // The sector was set at 50.01 m, so this is 48.99 m past it; the next fix at 100.02 m is 50.01 m
  // past it.
  drive_to(offset(99));
  EXPECT_FALSE(creator.sector_enabled()) << "the next sector needs 50 m from the last one";
  drive_to(offset(100.02));
  EXPECT_TRUE(creator.sector_enabled());
}

TEST_F(TrackBuilderTest, ACircuitWithOnlyAStartAsksForAMinimalTrack) {
  auto& creator = walk(TrackBuilderView::TRACK_TYPE_CIRCUIT);
  QSignalSpy asked(&creator, &TrackMapCreatorScreen::confirm_requested);
  drive_to(kStart);
  creator.press_start();
  EXPECT_TRUE(creator.finish_enabled()) << "at once on a circuit without sectors";
  drive_to(offset(10));
  creator.press_finish();
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked.at(0).at(0).toString(), "Confirm");
  EXPECT_EQ(asked.at(0).at(1).toString(), "There's no track map - create a minimal track with just start/finish defined?");
  creator.answer_confirm(false);
  EXPECT_FALSE(creator.finished());
  // The press that raised the question has added nothing yet; the current point is appended only
  // once the answer is yes.
  EXPECT_EQ(builder->track().map_points, (std::vector<GeoPoint>{kStart, offset(10)}));
  creator.press_finish();
  creator.answer_confirm(true);
  EXPECT_TRUE(creator.finished());
  EXPECT_EQ(builder->track().map_points, (std::vector<GeoPoint>{kStart, offset(10), offset(10), kStart}))
      << "the current point, then the loop closed at the start";
  EXPECT_FALSE(builder->track().finish_point) << "a circuit has no finish point";
}

TEST_F(TrackBuilderTest, ReStartAsksOnceAWalkExists) {
  auto& creator = walk(TrackBuilderView::TRACK_TYPE_CIRCUIT);
  QSignalSpy asked(&creator, &TrackMapCreatorScreen::confirm_requested);
  drive_to(kStart);
  creator.press_start();
  EXPECT_EQ(creator.start_text(), "Start");
  drive_to(offset(20));
  // The text changes with the second map point. With the start alone there is no walk to lose.
  EXPECT_EQ(creator.start_text(), "Re-start");
  creator.press_start();
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked.at(0).at(1).toString(), "Restart Track Map?");
  creator.answer_confirm(false);
  EXPECT_EQ(builder->track().map_points.size(), 2u) << "CANCEL keeps the walk";
  creator.press_start();
  creator.answer_confirm(true);
  // A restart does not go back to the old start: the current position becomes both the only map
  // point and the new start/finish.
  EXPECT_EQ(builder->track().map_points, std::vector<GeoPoint>{offset(20)});
  EXPECT_EQ(builder->track().start_finish_point, offset(20));
}

TEST_F(TrackBuilderTest, TheNamingScreenNamesAnEmptyNameTrack) {
  auto& creator = walk(TrackBuilderView::TRACK_TYPE_CIRCUIT);
  drive_to(kStart);
  creator.press_start();
  drive_to(offset(80));
  // After 80 m the circuit finishes without the minimal-track question, so the two presses in a
  // row finish it and then open the naming screen.
  creator.press_finish();
  creator.press_finish();
  auto* naming = builder->customization();
  ASSERT_TRUE(naming);
  naming->set_track_name("");
  naming->finish();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->name, "Track");
  EXPECT_EQ(result->configuration, "");
}

TEST_F(TrackBuilderTest, IndicatorsFallBackAndCleanupStopsTheProvider) {
  auto& creator = walk(TrackBuilderView::TRACK_TYPE_CIRCUIT);
  QSignalSpy toasts(&creator, &TrackMapCreatorScreen::toast);
  drive_to(kStart);
  EXPECT_EQ(creator.gps_color(), TrackMapCreatorScreen::GPS_ACTIVE_COLOR);
  EXPECT_EQ(creator.internal_color(), TrackMapCreatorScreen::INTERNAL_ACTIVE_COLOR) << "from the device's own GPS";
  ASSERT_GE(toasts.size(), 1);
  EXPECT_EQ(toasts.last().at(0).toString(), "GPS source: this device");
  gps->location.reset();
  // The receiver keeps running but has no location; going just past the linger time lets the
  // indicators drop back.
  clock.advance(TrackMapCreatorScreen::STATUS_LINGER_DURATION_SEC + 0.1);
  EXPECT_EQ(creator.gps_color(), TrackMapCreatorScreen::GPS_INACTIVE_COLOR);
  EXPECT_EQ(creator.internal_color(), TrackMapCreatorScreen::INTERNAL_INACTIVE_COLOR);
  // Checked first, so that the false below can only come from cleanup().
  ASSERT_TRUE(gps->started);
  builder->cleanup();
  EXPECT_FALSE(gps->started) << "closing the host's dialog stops the receiver";
  EXPECT_EQ(gps->stops, 1);
  EXPECT_EQ(clock.pending(), 0u) << "no reads or fall-backs left behind";
}

TEST_F(TrackBuilderTest, RendersTheTypeChoiceAndTheWalk) {
  for (const char* picture : {"track_prompt.jpg", "circuit_racing.jpg", "point_point_racing.jpg"}) {
    EXPECT_TRUE(std::filesystem::exists(resource_path(std::string("trackmap/") + picture))) << picture;
  }
  make();
  test::QmlFixture f(R"(
import QtQuick
import Velquist
Rectangle {
    color: "#202020"
    TrackBuilderPanel { objectName: "panel"; anchors.fill: parent }
})",
                     QSize(800, 480));
  auto* panel = test::child(f, "panel");
  ASSERT_TRUE(panel) << f.errors().toStdString();
  // The fixture's builder outlives the panel, since f is local to the test and is destroyed before
  // the members.
  panel->setProperty("builder", QVariant::fromValue(builder.get()));
  EXPECT_TRUE(test::child(f, "builder_track_type")->isVisible());
  f.grab("track_builder_type");
  builder->on_track_type_selected(TrackBuilderView::TRACK_TYPE_POINT_POINT);
  // The panel creates the walk's map itself after the type is chosen, so this waits in real time;
  // the manual clock plays no part in it.
  ASSERT_TRUE(test::wait_until([&] { return f.find("builder_map") != nullptr; }, std::chrono::seconds(10), "walk shown"));
  auto& creator = *builder->map_creator();
  clock.tick();
  drive_to(kStart);
  creator.press_start();
  // Ten fixes, each 20 m north and 10 m east of the last, end at (200, 100). The sector goes
  // there, and the next fix, 100 m further east, is far enough away to finish.
  for (double m = 20; m <= 200; m += 20) drive_to(offset(m, m / 2));
  creator.press_sector();
  drive_to(offset(200, 200));
  creator.press_finish();
  auto* map_item = qobject_cast<TrackMapView*>(f.find("builder_map"));
  ASSERT_TRUE(map_item);
  EXPECT_EQ(map_item->finish_point(), offset(200, 200)) << "the walk is drawn on the screen's map";
  EXPECT_EQ(map_item->sector_points().size(), 1u);
  f.grab("track_builder_walk");
}

}  // namespace track_builder_test
}  // namespace velquist
