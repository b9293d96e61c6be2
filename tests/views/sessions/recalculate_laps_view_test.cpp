// The recalculate-laps dialog's logic on a real session store: which tabs are offered, the custom
// start/finish track, the refusal without a track, and a recalculation to its completion.
#include "views/sessions/recalculate_laps_view.h"

#include "datastore/datastore.h"
#include "support/gps_fixture.h"
#include "support/wait.h"
#include "tracks/track_manager.h"
#include "util/frame_clock.h"
#include "widgets/tracks/track_map_view.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

using namespace velquist;
using namespace std::chrono_literals;

namespace recalculate_laps_view_test {

// Writes a synthetic GPS run to a log, imports it into a temporary store and drives the dialog's
// model over it with no dialog drawn. The constructor opens the database and samples the run;
// import() turns the samples into a session and returns its id, and open() builds the view on that
// id and ticks until it is initialized or has raised a toast. The tests add their tracks before
// open(). After that they move the same hand-driven clock, so delayed work runs at a point the
// test chooses.
struct RecalcFixture {
  RecalcFixture() {
    store.open_db(tmp.path().toStdString() + "/datastore.sq3");
    test::GpsMotion motion(0, 0);
    // The run covers two lengths of the course plus 300, so it goes on past the end of the second
    // lap instead of stopping on the line.
    motion.hold(1).accelerate(4, 25).cruise_to(2 * circuit.course.length() + 300, 90);
    fixes = test::sample_run(circuit.course, motion, 10, 0, 90);
  }
  std::int64_t import(bool with_position = true) {
    const std::string path = tmp.path().toStdString() + "/run.log";
    std::ofstream out(path);
    // The stream's default of six significant digits would cut a longitude like 151.123456 to
    // 151.123, moving points by tens of metres.
    out.precision(12);
    out << "\"Interval\"|\"ms\"|0|0|10,\"Speed\"|\"kph\"|0|300|10,\"GPSQual\"|\"\"|0|5|10";
    // The same flag adds the two columns here and the two values in each row below; header and
    // rows have to agree in number and order.
    if (with_position) out << ",\"Latitude\"|\"Degrees\"|-180|180|10,\"Longitude\"|\"Degrees\"|-180|180|10";
    out << "\n";
    for (const auto& f : fixes) {
      out << f.uptime << ',' << f.speed << ',' << f.quality;
      if (with_position) out << ',' << f.point.latitude << ',' << f.point.longitude;
      out << '\n';
    }
    // The stream is still in scope during the import, so it is closed here to flush the last rows
    // to disk first.
    out.close();
    return store.import_datalog(path, "run");
  }
  std::unique_ptr<RecalculateLapsView> open(std::int64_t id) {
    // An old message would end the wait below on its first poll, before a second dialog had read
    // its points.
    toasts.clear();
    // The toast callback captures the fixture, which must therefore outlive the view; the tests
    // declare the view after it.
    auto view = std::make_unique<RecalculateLapsView>(id, store, &tracks, [this](const QString& t) { toasts << t; }, &clock);
    test::wait_until(
        [&] {
          clock.tick();
          return view->initialized() || !toasts.isEmpty();
        },
        10s, "points read");
    return view;
  }

  // Declared first and so destroyed last: the store goes before the directory that holds its
  // database.
  QTemporaryDir tmp;
  DataStore store{VELQUIST_SOURCE_DIR};
  TrackManager tracks;
  ManualFrameClock clock;
  QStringList toasts;
  test::Circuit circuit = test::make_circuit();
  std::vector<test::GpsFix> fixes;
};

// Where a mark of the map stands, as the geographic point it was put at.
void expect_mark_at(const RaceTrackView& map, const std::string& key, const GeoPoint& at, const QColor& color) {
  const auto* mark = map.map()->get_marker(key);
  // A failed ASSERT leaves only this helper, which protects the dereferences below; the calling
  // test carries on.
  ASSERT_TRUE(mark) << key;
  ASSERT_TRUE(mark->point) << key;
  // The mark holds projected coordinates, so the expected point goes through the same projection
  // and can be compared almost bit for bit.
  const auto want = TrackMapView::project(at);
  EXPECT_DOUBLE_EQ(mark->point->x, want.x) << key;
  EXPECT_DOUBLE_EQ(mark->point->y, want.y) << key;
  EXPECT_EQ(mark->color, color) << key;
}

TEST(RecalculateLapsView, FarFromEveryTrackOnlyCustomWhichRecalculatesAtOnce) {
  RecalcFixture f;
  TrackMap far = TrackMap::create_new();
  far.start_finish_point = GeoPoint(10.0, 10.0);
  f.tracks.add_track(far);
  auto view = f.open(f.import());
  ASSERT_TRUE(view->initialized());
  EXPECT_EQ(view->tabs(), QStringList{RecalculateLapsView::CUSTOM_STARTFINISH});
  EXPECT_FALSE(view->recalculate()) << "no track until the custom tab was entered";
  EXPECT_EQ(f.toasts.last(), "Please select a track or configure start/finish points before recalculating");
  RaceTrackView custom_map, progress_map;
  view->set_custom_map(&custom_map);
  EXPECT_FALSE(custom_map.map()->get_path("points")) << "nothing drawn before the tab was entered";
  // The custom tab is entered only when this delay has passed on the clock; the start point, the
  // trace and the mark are then there without further waiting.
  f.clock.advance(RecalculateLapsView::CUSTOM_ENTER_DELAY);
  ASSERT_TRUE(view->selected_track());
  EXPECT_EQ(view->selected_track()->start_finish_point, f.fixes.front().point);
  EXPECT_EQ(view->point_count(), static_cast<int>(f.fixes.size()));
  const auto* trace = custom_map.map()->get_path("points");
  ASSERT_TRUE(trace);
  EXPECT_EQ(trace->color, QColor(Qt::white));
  EXPECT_FALSE(trace->path.empty());
  expect_mark_at(custom_map, "start", view->points().front(), Qt::green);
  EXPECT_FALSE(custom_map.map()->get_marker("finish"));

  // Empty means not finished yet, so the wait also ends on a failure and the value is judged
  // afterwards.
  std::optional<bool> done;
  QObject::connect(view.get(), &RecalculateLapsView::on_complete, [&](bool ok) { done = ok; });
  view->set_progress_map(&progress_map);
  EXPECT_FALSE(progress_map.track()) << "no track before the recalculation";
  // True means only that the work has started; the outcome comes later through on_complete.
  ASSERT_TRUE(view->recalculate());
  EXPECT_EQ(view->current_tab(), RecalculateLapsView::RECALCULATION_PROGRESS);
  ASSERT_TRUE(progress_map.track());
  EXPECT_EQ(progress_map.track()->start_finish_point, view->selected_track()->start_finish_point);
  EXPECT_FALSE(progress_map.map()->get_marker("dot")) << "the position mark comes on the next frame";
  ASSERT_TRUE(test::wait_until(
      [&] {
        f.clock.tick();
        return done.has_value();
      },
      30s, "recalculated"));
  EXPECT_TRUE(*done);
  EXPECT_TRUE(view->progress_message().startsWith("Complete: ")) << view->progress_message().toStdString();
  ASSERT_TRUE(view->progress_point()) << "the recalculation reported positions";
  expect_mark_at(progress_map, "dot", *view->progress_point(), Qt::white);
}

TEST(RecalculateLapsView, NearbyTrackFirstThenCustomFinishToggling) {
  RecalcFixture f;
  TrackMap near = f.circuit.track();
  f.tracks.add_track(near);
  const auto id = f.import();
  auto view = f.open(id);
  ASSERT_EQ(view->tabs(), (QStringList{RecalculateLapsView::TRACK_SELECTOR, RecalculateLapsView::CUSTOM_STARTFINISH}));
  view->select_tracks({});
  EXPECT_EQ(f.toasts.last(), "No track selected");
  view->select_tracks({QString::fromStdString(*near.track_id)});
  ASSERT_TRUE(view->selected_track());
  EXPECT_EQ(view->selected_track()->track_id, near.track_id);

  RaceTrackView custom_map;
  // The selector is the first tab here, so the custom tab has to be entered explicitly before its
  // delay counts.
  view->enter_tab(RecalculateLapsView::CUSTOM_STARTFINISH);
  f.clock.advance(RecalculateLapsView::CUSTOM_ENTER_DELAY);
  EXPECT_EQ(view->selected_track()->track_id, view->custom_track().track_id) << "the custom track takes over";
  // The map is attached after the tab was entered this time, and still gets the mark already in
  // place.
  view->set_custom_map(&custom_map);
  expect_mark_at(custom_map, "start", view->points().front(), Qt::green);
  // A fractional index is cut, not rounded: 50.7 stands for point 50.
  view->set_start_index(50.7);
  expect_mark_at(custom_map, "start", view->points()[50], Qt::green);
  view->set_finish_enabled(true);
  EXPECT_EQ(view->start_label(), "Start");
  // Enabling the finish puts a mark on the map, but the track gets a finish point only once an
  // index is set.
  EXPECT_FALSE(view->custom_track().finish_point);
  ASSERT_TRUE(custom_map.map()->get_marker("finish"));
  view->set_finish_index(200);
  expect_mark_at(custom_map, "finish", view->points()[200], Qt::red);
  ASSERT_TRUE(view->selected_track()->finish_point);
  // The trace comes back from the store, whose coordinates are not bit-exact copies of the fixture's.
  EXPECT_NEAR(view->selected_track()->finish_point->latitude, f.fixes[200].point.latitude, 1e-6);
  EXPECT_NEAR(view->selected_track()->finish_point->longitude, f.fixes[200].point.longitude, 1e-6);
  view->set_finish_enabled(false);
  EXPECT_FALSE(view->selected_track()->finish_point) << "a circuit again";
  EXPECT_FALSE(custom_map.map()->get_marker("finish"));
  // Only the last two toasts count here; "No track selected" from earlier is still in the list.
  EXPECT_EQ(f.toasts.mid(f.toasts.size() - 2),
            (QStringList{"Separate finish point (AutoX or Stage mode)", "Common start/finish (circuit mode)"}));

  // A second dialog starts with a new, empty custom track.
  auto second = f.open(id);
  EXPECT_NE(second->custom_track().track_id, view->custom_track().track_id);
  EXPECT_FALSE(second->custom_track().finish_point);
  EXPECT_FALSE(second->custom_track().start_finish_point);
}

TEST(RecalculateLapsView, WithoutPositionChannelsNothingIsOffered) {
  RecalcFixture f;
  auto view = f.open(f.import(false));
  EXPECT_FALSE(view->initialized());
  // Comparing the whole list shows that the missing longitude raises no second message.
  EXPECT_EQ(f.toasts, QStringList{"Cannot recalculate: Missing Latitude channel"});
}

}  // namespace recalculate_laps_view_test
