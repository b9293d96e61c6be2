/*
 * Checks how a track map turns latitude and longitude into pixels and what it then paints:
 * outline, laps, heat colours, icons and markers. Points go in through the view's setters, are
 * projected and fitted to the item's size, and come back as scaled points or as pixels of its
 * buffer. Scaled points count y upwards from the bottom while images count it downwards, so pixel
 * checks have to flip it. A resize is fitted only after a delay on the view's clock, which is why
 * a test sets the clock and size and lets the delay pass before it relies on positions. The last
 * tests draw the view inside real QML scenes.
 */
#include "widgets/tracks/track_map_view.h"

#include "support/frame_clock.h"
#include "support/log_capture.h"
#include "support/ui/render.h"
#include "support/wait.h"
#include "util/frame_clock.h"
#include "util/json.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QQuickView>

#include <cmath>
#include <filesystem>

using namespace velquist;

namespace track_map_view_test {

// A map of the given size on a manual clock, outside any window.
struct Map {
  // Declared before the view, which keeps a pointer to it, so the clock is destroyed after the
  // view.
  ManualFrameClock clock;
  TrackMapView view;
  Map(double w = 200, double h = 100) {
    // The clock has to be in place before the resize, so that the delayed redraw is scheduled on
    // it. Advancing by the trigger then completes that redraw, and tests start from a settled
    // size.
    view.set_clock(&clock);
    view.setSize(QSizeF(w, h));
    clock.advance(TrackMapView::REDRAW_TRIGGER);
  }
};

// Corners run south-west, south-east, north-east, north-west, so index 0 is the drawing's lower
// left and indexes 2 and 3 are its top edge. Sides are equal in degrees, not in pixels.
std::vector<GeoPoint> square(double lat, double lon, double side) {
  return {{lat, lon}, {lat, lon + side}, {lat + side, lon + side}, {lat + side, lon}};
}

// Turns a y-up point into an image row: with height 100, y 1 is row 99, the last one. A y of 0
// would fall outside the image.
QColor pixel_at(const QImage& image, QPoint up, double height) {
  return image.pixelColor(up.x(), static_cast<int>(height) - up.y());
}

// The venue of a default circuit (a real outline of a few hundred points).
TrackMap default_circuit() {
  TrackMap t;
  t.from_dict(json::parse_lenient(json::read_file(std::filesystem::path(VELQUIST_SOURCE_DIR) / "defaults/tracks/1024.json")));
  return t;
}

TEST(TrackMapView, ProjectionIsMercatorAndClampedShortOfThePoles) {
  const auto p = TrackMapView::project({45, 90});
  EXPECT_NEAR(p.x, M_PI / 2, 1e-12);
  // The Mercator ordinate is ln(tan(pi/4 + lat/2)); for 45 degrees half the latitude is pi/8,
  // giving about 0.881.
  EXPECT_NEAR(p.y, std::log(std::tan(M_PI / 4 + M_PI / 8)), 1e-12);
  test::LogCapture log(spdlog::level::warn);
  // Without the clamp, 90 degrees would run off towards infinity, and -120 would take the
  // logarithm of a negative tangent and give NaN. The limit is near 85.05 degrees, where the
  // ordinate reaches pi.
  for (double lat : {90.0, -90.0, -120.0}) {
    const auto q = TrackMapView::project({lat, 10});
    EXPECT_TRUE(std::isfinite(q.y)) << lat;
    EXPECT_NEAR(std::abs(q.y), M_PI, 1e-6) << "the Mercator limit maps to +-pi";
  }
  EXPECT_TRUE(log.lines().empty());
}

TEST(TrackMapView, TheOutlineIsFittedAndCentred) {
  struct Case {
    const char* what;
    std::vector<GeoPoint> outline;
    QPoint first;  // pixel of the first point, y up
  };
  // A square is limited by the height: 98 pixels tall, centred across 200.
  const Case cases[] = {
      {"square", square(10, 10, 0.01), QPoint(51, 1)},
      {"one longitude collapses to the centre", {{10, 10}, {10.01, 10}, {10.02, 10}}, QPoint(100, 50)},
      {"one latitude collapses to the centre", {{10, 10}, {10, 10.01}}, QPoint(100, 50)},
  };
  // One pixel of margin on each side leaves 98 of the 100 rows. At latitude 10 Mercator stretches
  // north-south by 1 / cos 10, about 1.015, so the square is about 96.5 pixels wide and starts at
  // (200 - 96.5) / 2 = 51.7, in column 51. With no width or no height there is no scale to divide
  // by on that side, and both coordinates go to the centre.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Map m;
    m.view.setTrackPoints(c.outline);
    ASSERT_EQ(m.view.scaled_outline().size(), c.outline.size());
    EXPECT_EQ(m.view.scaled_outline()[0], c.first);
  }
}

TEST(TrackMapView, PathsAddedLaterReachingFurtherOutKeepEarlierDrawingsAligned) {
  Map m;
  const auto outline = square(10, 10, 0.01);
  m.view.setTrackPoints(outline);
  m.view.add_path("early", {outline[2], outline[3]}, Qt::red);
  // A later lap runs well south-west of the outline: everything is refitted around the new corner.
  m.view.add_path("late", {{9.99, 9.99}, outline[2]}, Qt::blue);
  // Read only after the second path is in, because that path changes the fit. The area doubles to
  // 0.02 degrees a side, so the outline itself moves, and the early path has to move with it.
  const auto& o = m.view.scaled_outline();
  EXPECT_EQ((*m.view.scaled_path("early"))[0], o[2]) << "an earlier path still lies on the outline";
  EXPECT_EQ((*m.view.scaled_path("early"))[1], o[3]);
  EXPECT_EQ((*m.view.scaled_path("late"))[1], o[2]);
  EXPECT_EQ((*m.view.scaled_path("late"))[0], QPoint(51, 1)) << "the new corner is the drawing's corner";
}

TEST(TrackMapView, PathsAreThinnedToAboutOnePointPer2e6Radians) {
  Map m;
  m.view.setTrackPoints(square(10, 10, 0.01));
  // Steps of 1e-6 radians of longitude: every second point is kept.
  std::vector<GeoPoint> points;
  // Two steps make 2.02e-6 radians, just past the threshold, whereas steps of exactly 1e-6 would
  // leave the result to rounding. Points 0, 2, 4, 6, 8 and 10 stay: six of eleven.
  for (int i = 0; i < 11; ++i) points.push_back({10.005, 10.001 + i * 1.01e-6 * 180 / M_PI});
  m.view.add_path("lap", points, Qt::white);
  const auto* path = m.view.get_path("lap");
  ASSERT_TRUE(path);
  EXPECT_EQ(path->path.size(), 6u);
  // Given points per kept point, here about 1.83. An empty path gets 0, not 0 / 0.
  EXPECT_DOUBLE_EQ(path->path_scale, 11.0 / 6.0);
  EXPECT_TRUE(path->line);
  m.view.add_path("empty", {}, Qt::white);
  EXPECT_EQ(m.view.get_path("empty")->path_scale, 0);
}

TEST(TrackMapView, ALiveTraceIsExtendedAndTrimmedAndRedrawsTheSame) {
  Map m;
  const auto outline = square(10, 10, 0.01);
  m.view.setTrackPoints(outline);
  // North along one longitude, then east: closing the trail would draw a diagonal chord.
  std::vector<GeoPoint> lap;
  // Steps of 0.0005 degrees are about 8.7e-6 radians, well above the thinning distance, so all 10
  // + 11 points survive and the counts below are exact.
  for (int i = 0; i < 10; ++i) lap.push_back({10.001 + 0.0005 * i, 10.002});
  for (int i = 1; i <= 11; ++i) lap.push_back({10.0055, 10.002 + 0.0005 * i});
  m.view.add_path("live", {lap.begin(), lap.begin() + 10}, Qt::red);
  const int fits = m.view.fit_count();
  m.view.append_path("live", {lap.begin() + 10, lap.end()});
  EXPECT_EQ(m.view.fit_count(), fits) << "appending does not refit";
  EXPECT_EQ(m.view.get_path("live")->path.size(), 21u);
  m.view.remove_points_from_path("live", 3);
  EXPECT_EQ(m.view.get_path("live")->path.size(), 18u);
  const std::vector<QPoint> trimmed = *m.view.scaled_path("live");
  EXPECT_EQ(trimmed.size(), 18u);
  m.view.redraw_track();
  // The redraw scales the stored path afresh. Equal pixels show that appending and trimming kept
  // the scaled points in step with it.
  EXPECT_EQ(*m.view.scaled_path("live"), trimmed);
  // The trail is open: the straight from its last point back to its first is not drawn.
  const QImage& img = m.view.buffer();
  // The trail is L-shaped, so the middle of the line between its ends lies clear of it. Only a
  // closing chord could colour that pixel; alpha 0 means nothing was painted there.
  const QPoint mid((trimmed.front().x() + trimmed.back().x()) / 2, (trimmed.front().y() + trimmed.back().y()) / 2);
  EXPECT_EQ(pixel_at(img, mid, 100).alpha(), 0);

  test::LogCapture log(spdlog::level::warn);
  m.view.append_path("nobody", lap);
  // Heat values stored under a name before its path is added make it a heat path, and such a path
  // refuses to be extended. The single warning belongs to that refusal; appending to the unknown
  // name logs none.
  m.view.add_heat_values("heat", {1, 2});
  m.view.add_path("heat", lap, Qt::green);
  m.view.append_path("heat", lap);
  EXPECT_TRUE(log.contains("Trackmap: cannot append path for heat"));
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST(TrackMapView, HeatRunsTakeTheColourOfTheirValues) {
  const auto outline = square(10, 10, 0.01);
  std::vector<GeoPoint> lap;
  // 0.0002 degrees is about 3.5e-6 radians, so thinning drops nothing and each of the 41 points
  // keeps its own heat value.
  for (int i = 0; i <= 40; ++i) lap.push_back({10.001, 10.001 + 0.0002 * i});
  struct Case {
    const char* what;
    double min, max;
    std::vector<double> values;
    QColor left, right;  // colours near the start and near the end of the path
  };
  std::vector<double> rising(41);
  // Points 0 to 19 are at the bottom of the range and 20 to 40 at the top, so the colour jumps
  // halfway along.
  for (int i = 0; i <= 40; ++i) rising[static_cast<std::size_t>(i)] = i < 20 ? 0 : 100;
  const Case cases[] = {
      {"equal values: one run in their colour", 0, 100, std::vector<double>(41, 100), Qt::red, Qt::red},
      {"equal bounds: blue", 50, 50, std::vector<double>(41, 70), Qt::blue, Qt::blue},
      {"a step: each run in its own value's colour", 0, 100, rising, Qt::blue, Qt::red},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Map m(400, 400);
    m.view.setTrackPoints(outline);
    // Equal bounds leave no span to divide by; the case with 50 and 50 expects plain blue even
    // though its values lie above both.
    m.view.set_heat_range(c.min, c.max);
    m.view.add_heat_values("lap", c.values);
    m.view.add_path("lap", lap, Qt::white);
    EXPECT_FALSE(m.view.get_path("lap")->line);
    const auto& pts = *m.view.scaled_path("lap");
    // Indexes 3 and 37 sit a little inside the ends, and in the step case well away from the jump
    // at 20.
    EXPECT_EQ(pixel_at(m.view.buffer(), pts[3], 400), c.left);
    EXPECT_EQ(pixel_at(m.view.buffer(), pts[pts.size() - 4], 400), c.right);
  }
}

TEST(TrackMapView, MarkersAnswerOnlyOnceDrawnAndInParentCoordinates) {
  ManualFrameClock clock;
  TrackMapView view;
  view.set_clock(&clock);
  view.add_marker("car", Qt::yellow);
  // The view has no size and no outline yet, so there is no fit to place the marker with and the
  // result is empty.
  EXPECT_FALSE(view.update_marker("car", GeoPoint{10.005, 10.005})) << "not drawn yet";
  view.setPosition(QPointF(30, 40));
  view.setSize(QSizeF(200, 100));
  clock.advance(TrackMapView::REDRAW_TRIGGER);
  view.setTrackPoints(square(10, 10, 0.01));
  // The square spans x 51..149 and y 1..99 (y up); its centre is at local (100, 50).
  const auto at = view.update_marker("car", GeoPoint{10.005, 10.005});
  ASSERT_TRUE(at);
  EXPECT_NEAR(at->x(), 30 + 100, 1.5);
  EXPECT_NEAR(at->y(), 40 + 50, 1.5);
  const auto corner = view.update_marker("car", GeoPoint{10, 10});
  ASSERT_TRUE(corner);
  // The corner is at y 1 from the bottom, so 99 from the top of the 100-pixel view; with the view
  // at (30, 40) in its parent that makes (81, 139).
  EXPECT_EQ(*corner, QPointF(30 + 51, 40 + 100 - 1)) << "the lower-left corner of the drawing";
  view.remove_marker("car");
  EXPECT_FALSE(view.update_marker("car"));
  EXPECT_FALSE(view.update_marker("never"));
}

TEST(TrackMapView, TheSimplifiedViewDrawsOnlyTheOutlineAndMarkers) {
  Map m(300, 300);
  const TrackMap t = default_circuit();
  m.view.setTrackPoints(t.map_points);
  m.view.set_start_point(t.start_finish_point);
  m.view.set_sector_points(t.sector_points);
  m.view.add_path("lap", {t.map_points.begin(), t.map_points.begin() + 40}, Qt::red);
  m.view.add_marker("car", Qt::cyan);
  // Counts matching pixels over the whole buffer. The loose limits in the colour tests below let
  // slightly blended edge pixels count while keeping other colours out.
  auto coloured = [](const QImage& img, auto pred) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y) {
      for (int x = 0; x < img.width(); ++x) n += pred(img.pixelColor(x, y)) ? 1 : 0;
    }
    return n;
  };
  auto red = [](const QColor& c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; };
  auto green = [](const QColor& c) { return c.green() > 200 && c.red() < 60 && c.blue() < 60; };
  EXPECT_GT(coloured(m.view.buffer(), red), 0) << "the path";
  EXPECT_GT(coloured(m.view.buffer(), green), 0) << "the start/finish flag";
  m.view.set_simplified_view(true);
  EXPECT_EQ(coloured(m.view.buffer(), red), 0);
  EXPECT_EQ(coloured(m.view.buffer(), green), 0);
  // The marker still answers with a position although this test never gave it one.
  EXPECT_TRUE(m.view.update_marker("car")) << "markers stay";
  // A start point at (0, 0) shows no icon.
  m.view.set_simplified_view(false);
  // The full view is back on, so the flag counted earlier could show again; no green now is due to
  // the point itself, not to the simplified view.
  m.view.set_start_point(GeoPoint(0, 0));
  EXPECT_EQ(coloured(m.view.buffer(), green), 0);
}

TEST(TrackMapView, ResizesWithinTheTriggerFitOnce) {
  Map m;
  m.view.setTrackPoints(square(10, 10, 0.01));
  const int fits = m.view.fit_count();
  m.view.setSize(QSizeF(300, 100));
  m.clock.advance(0.1);
  m.view.setSize(QSizeF(400, 100));
  // 0.25 s after the first resize but only 0.15 s after the second: still no fit, so each resize
  // restarts the wait. The next 0.1 s completes it, and one fit covers both.
  m.clock.advance(0.15);
  EXPECT_EQ(m.view.fit_count(), fits);
  m.clock.advance(0.1);
  EXPECT_EQ(m.view.fit_count(), fits + 1);
  // Height still limits the scale, so only the centring changes: (400 - 96.5) / 2 is about 151.7,
  // column 151.
  EXPECT_EQ(m.view.scaled_outline()[0], QPoint(151, 1));
}

TEST(RaceTrackView, ShowsAVenueAndKeepsPointsWhenTheTrackGoes) {
  RaceTrackView view;
  EXPECT_EQ(view.track_color(), QColor(0x60, 0x7D, 0x8B)) << "the theme's primary colour";
  view.setSize(QSizeF(200, 200));
  TrackMap stage;
  stage.from_dict(json::parse_lenient(json::read_file(std::filesystem::path(VELQUIST_SOURCE_DIR) / "defaults/tracks/2231.json")));
  view.set_track(stage);
  EXPECT_EQ(view.map()->scaled_outline().size(), stage.map_points.size());
  EXPECT_EQ(view.map()->finish_point(), stage.finish_point);
  EXPECT_EQ(view.property("track").toMap()["name"].toString(), QString("Pine Hollow Hillclimb"));
  // Clearing the track empties the outline only, so a caller that wants the icons gone as well has
  // to reset them itself.
  view.set_track(std::nullopt);
  EXPECT_TRUE(view.map()->scaled_outline().empty());
  EXPECT_EQ(view.map()->finish_point(), stage.finish_point) << "start, finish and sectors stay";
  view.add_reference_mark("me", Qt::red);
  // A mark whose name is already taken is left as it was, so the first colour stays.
  view.add_reference_mark("me", Qt::blue);
  EXPECT_EQ(view.map()->get_marker("me")->color, QColor(Qt::red));
}

TEST(TrackMapView, RendersATrackWithAPartialLapAndAHeatPath) {
  test::QmlFixture f("import QtQuick\nRectangle { color: \"#151515\" }\n", QSize(480, 360));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  auto* view = new TrackMapView(f.root());
  ManualFrameClock clock;
  view->set_clock(&clock);
  view->setSize(QSizeF(480, 360));
  const TrackMap t = default_circuit();
  view->setTrackPoints(t.map_points);
  view->set_start_point(t.start_finish_point);
  view->set_sector_points(t.sector_points);
  // A full lap coloured by speed, a little inside the outline, and the live lap two thirds done.
  std::vector<GeoPoint> lap;
  std::vector<double> speed;
  for (std::size_t i = 0; i < t.map_points.size(); ++i) {
    const auto& p = t.map_points[i];
    lap.push_back({p.latitude + 0.0003, p.longitude + 0.0003});
    // Swings between 0 and 120, exactly the heat range set below, so the lap runs through the
    // whole colour scale. There is one value for each lap point.
    speed.push_back(60 + 60 * std::sin(static_cast<double>(i) / 20.0));
  }
  view->set_heat_range(0, 120);
  view->add_heat_values("best", speed);
  view->add_path("best", lap, Qt::white);
  std::vector<GeoPoint> live(t.map_points.begin(), t.map_points.begin() + static_cast<long>(t.map_points.size() * 2 / 3));
  view->add_path("live", live, QColor("#00bcd4"));
  view->add_marker("car", QColor("#ffeb3b"));
  const auto car = view->update_marker("car", live.back());
  ASSERT_TRUE(car);
  const QImage shot = f.grab("track_map_partial_lap_heat_path");
  ASSERT_FALSE(shot.isNull());
  // One ring size below the centre lies on the ring.
  const QColor at_marker = shot.pixelColor(static_cast<int>(car->x() * shot.devicePixelRatio()),
                                           static_cast<int>((car->y() + 0.015 * 360) * shot.devicePixelRatio()));
  EXPECT_GT(at_marker.red(), 200) << "the yellow ring around the car";
  EXPECT_GT(at_marker.green(), 200);
}

// A row of the track browser shows its track's outline in its small map in the row's first frame, with no
// time passing on the clock (a picture taken at once used to show an empty square).
TEST(RaceTrackView, ATrackRowShowsTheOutlineInItsFirstFrame) {
  // Never advanced in this test, so an outline that waited for the redraw delay would be missing
  // from the picture.
  test::ScopedFrameClock clock;
  {
    // The row comes with the item, as a list hands it to its delegate.
    const TrackMap t = default_circuit();
    // The track's JSON is also a valid JavaScript object literal; the parentheses around it in the
    // QML make it read as an expression, not as a block.
    const QString row = QStringLiteral(R"({"name": "Circuit", "length": "3.2 km", "index": 0, "track": %1})")
                            .arg(QString::fromStdString(t.to_dict().dump()));
    test::QmlFixture f(QStringLiteral(R"(
import QtQuick
import Velquist
Rectangle {
    color: "#202020"
    SelectableTrackViewItem { width: 480; interactive: false; row: (%1) }
})")
                           .arg(row),
                       QSize(480, 120));
    auto* map = test::child(f, "track_row_map");
    ASSERT_TRUE(map);
    const QImage shot = f.grab("track_row_map");
    // Pixels of the light outline inside the map's square, against the row's dark background.
    const QRectF r = map->mapRectToScene(QRectF(0, 0, map->width(), map->height()));
    const qreal dpr = shot.devicePixelRatio();
    int lit = 0;
    for (int y = static_cast<int>(r.top() * dpr); y < static_cast<int>(r.bottom() * dpr); ++y) {
      for (int x = static_cast<int>(r.left() * dpr); x < static_cast<int>(r.right() * dpr); ++x) {
        // The row's background #202020 has grey 32, so a level above 120 can only come from
        // something light drawn on it.
        if (qGray(shot.pixel(x, y)) > 120) ++lit;
      }
    }
    EXPECT_GT(lit, 60) << "the outline is drawn in the row's map";
  }
}

}  // namespace track_map_view_test
