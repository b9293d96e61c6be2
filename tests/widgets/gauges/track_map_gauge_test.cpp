// The track map gauge: the venue choice with the remembered selections, last_center, lap colours and the
// heat scale, the live lap's growing path without a known venue, zoom limits and steps, the view
// following the marker while zoomed, indexes of laps not held, and a rendered map with a heat path.
#include "widgets/gauges/track_map_gauge.h"
#include "widgets/gauges/gauge_registry.h"

#include "bare_gauge.h"
#include "settings/system_settings.h"
#include "support/frame_clock.h"
#include "support/temp_settings.h"
#include "support/ui/render.h"
#include "tracks/track_manager.h"
#include "util/json.h"
#include "widgets/tracks/track_map_view.h"

#include <gtest/gtest.h>

#include <QQuickView>
#include <QTemporaryDir>

#include <cmath>
#include <filesystem>

namespace velquist {
namespace track_map_gauge_test {

using test::series;

// The two laps differ in the first number and share the second, so tests can hold both at once and
// tell their keys apart.
const SourceRef LAP_A(3, 7);
const SourceRef LAP_B(4, 7);
const std::vector<std::string> POSITION{"Latitude", "Longitude"};
const std::vector<std::string> WITH_HEAT{"Latitude", "Longitude", "Speed"};

// A default circuit of the catalogue (a real outline of a few hundred points).
TrackMap default_circuit() {
  // The catalogue file is read from the source tree, so the build has to define
  // VELQUIST_SOURCE_DIR. The tests below expect this circuit under the id 1024.
  TrackMap t;
  t.from_dict(json::parse_lenient(json::read_file(std::filesystem::path(VELQUIST_SOURCE_DIR) / "defaults/tracks/1024.json")));
  return t;
}

// A second venue 2 km east of the first, created later (so listed first among the nearby ones).
TrackMap newer_neighbour(const TrackMap& base) {
  TrackMap t = base;
  t.track_id = "2048";
  t.name = "Harrow Ridge Kart Track";
  t.configuration = "";
  t.created = "2021-06-01T10:00:00Z";
  for (auto& p : t.map_points) p.longitude += 0.025;
  return t;
}

// A lap driven along the outline (n samples), its speed rising from 40 to 200 and back.
ChannelResults lap_on(const TrackMap& track, const SourceRef& lap, std::size_t n, double lon_shift = 0) {
  ChannelValues lat, lon, speed;
  const auto& pts = track.map_points;
  for (std::size_t i = 0; i < n; ++i) {
    // Integer arithmetic spreads the n samples over the whole outline whatever its size. With 400
    // points and n = 20, sample 19 takes point 380; with more samples than points, neighbours
    // repeat a point. As i stays below n, the index stays inside the outline.
    const GeoPoint& p = pts[i * pts.size() / n];
    lat.push_back(p.latitude);
    lon.push_back(p.longitude + lon_shift);
    // The cosine starts at 1, so the first sample gives 120 - 80 = 40. A quarter of the way round
    // gives 120, halfway gives 120 + 80 = 200, and the speed then falls back towards 40.
    speed.push_back(120 - 80 * std::cos(2 * M_PI * double(i) / double(n)));
  }
  ChannelResults r;
  r.set("Latitude", series("Latitude", lap, lat, {.min = -90, .max = 90}));
  r.set("Longitude", series("Longitude", lap, lon, {.min = -180, .max = 180}));
  r.set("Speed", series("Speed", lap, speed, {.min = 0, .max = 250}));
  return r;
}

class TrackMapGaugeTest : public ::testing::Test {
 protected:
  // Both venues are in the catalogue before the gauge is given a pointer to it. The gauge gets
  // plain pointers to the settings and the catalogue, so both have to outlive it.
  void SetUp() override {
    circuit = default_circuit();
    neighbour = newer_neighbour(circuit);
    catalogue.add_track(circuit);
    catalogue.add_track(neighbour);
    gauge = std::make_unique<TrackMapGauge>();
    gauge->set_settings(settings.get());
    gauge->set_track_manager(&catalogue);
    gauge->set_color_sequence(sequence);
    gauge->setSize(QSizeF(400, 300));
    configure("{}");
  }
  // The gauge goes first because it was given a plain pointer to the settings. Resetting the
  // settings also empties the pointer inside temp, since the member is a reference to it.
  void TearDown() override {
    gauge.reset();
    settings.reset();
  }
  void configure(const std::string& config) { gauge->set_gauge_config(JsonNode(json::parse_lenient(config))); }
  // Two waits follow one another, the gauge's refresh and then the map view's redraw, so the clock
  // moves on by the sum of both. Tests call this after adding or removing data and before they
  // look at paths, markers or the venue.
  void settle() { clock.advance(BaseGauge::REFRESH_DELAY + TrackMapView::REDRAW_TRIGGER); }
  // The stored ids (an empty text reads as one empty piece).
  std::vector<std::string> selections() {
    auto ids = settings->userPrefs().get_pref_list(TrackMapGauge::PREFS_SECTION, TrackMapGauge::PREFS_SELECTIONS);
    ids.erase(std::remove(ids.begin(), ids.end(), std::string()), ids.end());
    return ids;
  }

  // Members are destroyed in reverse order, so the clock, declared first, is still in place while
  // the others go.
  test::ScopedFrameClock clock;
  test::TempSettings temp;
  // A reference into temp, not a second owner; temp has to be declared before it.
  std::unique_ptr<SystemSettings>& settings = temp.settings;
  TrackManager catalogue;
  TrackMap circuit, neighbour;
  std::shared_ptr<ColorSequence> sequence = std::make_shared<ColorSequence>();
  std::unique_ptr<TrackMapGauge> gauge;
};

// Each case writes the stored picks and the dashboard's venue, builds a new gauge, and adds a lap
// on the first circuit, which has both venues nearby. In the fourth case the stored list is 2048,
// 9999 and the Track tab names 1024: 2048 lies near 1024 and gives way to it, 9999 stays, and 1024
// goes to the end, which leaves 9999, 1024.
TEST_F(TrackMapGaugeTest, TheVenueChoicePrefersWhatTheUserPickedAndRemembersIt) {
  struct Case {
    const char* what;
    const char* stored;  // "track_selections" before, or null for none
    const char* config;
    const char* shown;
    std::vector<std::string> remembered;
    const char* dashboard_pick = "0";  // the dashboard's last chosen venue
  };
  const std::vector<Case> cases = {
      {"nothing remembered: the newest venue nearby", nullptr, "{}", "2048", {}},
      {"a remembered venue wins over a newer one nearby", "1024", "{}", "1024", {"1024"}},
      {"duplicates and empty entries are dropped", "1024,,1024", "{}", "1024", {"1024"}},
      {"the Track tab's venue replaces an earlier pick near it", "2048,9999", R"({"Track": {"track_id": "1024"}})",
       "1024", {"9999", "1024"}},
      {"an unknown venue in the Track tab changes nothing", "1024", R"({"Track": {"track_id": "7777"}})", "1024",
       {"1024"}},
      {"without a remembered one, the dashboard's last venue", nullptr, "{}", "1024", {}, "1024"},
      {"a remembered venue wins over the dashboard's", "2048", "{}", "2048", {"2048"}, "1024"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    settings->userPrefs().init_pref_section(TrackMapGauge::PREFS_SECTION);
    // The list is written in each case, with or without a stored one, so that the picks of the
    // case before do not carry over.
    settings->userPrefs().set_pref(TrackMapGauge::PREFS_SECTION, TrackMapGauge::PREFS_SELECTIONS, c.stored ? c.stored : "");
    settings->userPrefs().set_last_selected_track(c.dashboard_pick, 0);
    // A new gauge for each case, as the venue shown by the previous one would otherwise still be
    // there when the title is checked before the lap arrives.
    gauge = std::make_unique<TrackMapGauge>();
    gauge->set_settings(settings.get());
    gauge->set_track_manager(&catalogue);
    gauge->setSize(QSizeF(400, 300));
    configure(c.config);
    EXPECT_EQ(gauge->title(), TrackMapGauge::NO_TRACK_SELECTED_MSG);
    gauge->add_results(POSITION, lap_on(circuit, LAP_A, 300));
    settle();
    ASSERT_TRUE(gauge->has_track());
    EXPECT_EQ(gauge->current_track()->track_id, c.shown);
    EXPECT_EQ(gauge->title().toStdString(), gauge->current_track()->full_name());
    EXPECT_EQ(selections(), c.remembered);
  }
}

TEST_F(TrackMapGaugeTest, TheLapsCentreIsStoredAndTheOutlineShown) {
  configure(R"({"Heat": {"channel": ""}})");
  ChannelResults r;
  r.set("Latitude", series("Latitude", LAP_A, {10.0, 30.0, std::nullopt, 20.0, 40.0}, {.max = 100}));
  r.set("Longitude", series("Longitude", LAP_A, {1.0, 5.0, 9.0, 3.0, 2.0}, {.max = 100}));
  gauge->add_results(POSITION, r);
  settle();
  // Samples without a fix are left out; element int(n / 2) of the sorted lists: 30 of 10,20,30,40 and
  // 3 of 1,2,3,5.
  EXPECT_EQ(json::to_wire(gauge->gauge_config()->at("Track")), R"({"last_center":[30.0,3.0]})");
  EXPECT_FALSE(gauge->has_track()) << "nothing in the catalogue near there";

  // Lap A is still held at its far-off position; the arrival of a lap on the circuit is enough for
  // a venue to be found.
  gauge->add_results(POSITION, lap_on(circuit, LAP_B, 400));
  settle();
  ASSERT_TRUE(gauge->has_track());
  EXPECT_EQ(gauge->track_view()->scaled_outline().size(), circuit.map_points.size());
  EXPECT_EQ(gauge->track_view()->start_point()->latitude, circuit.start_finish_point->latitude);
}

TEST_F(TrackMapGaugeTest, LapColoursHeatScaleAndAnIncompleteLap) {
  // The limits 20 and 220 differ both from the channel's own 0 to 250 and from the speeds driven,
  // 40 to 200, so the values expected below can come only from the overrides.
  configure(R"({"Heat": {"channel": "Speed", "overrides": {"Speed": {"min_value": 20, "max_value": 220}}}})");
  ChannelResults a = lap_on(circuit, LAP_A, 300);
  gauge->add_results(WITH_HEAT, a);
  settle();
  const std::string ka = TrackMapGauge::lap_key(LAP_A), kb = TrackMapGauge::lap_key(LAP_B);
  ASSERT_TRUE(gauge->track_view()->get_marker(ka));
  EXPECT_EQ(gauge->track_view()->get_marker(ka)->color, clamped_qcolor(sequence->get_color("Position")))
      << "one lap: the colour of Position";
  EXPECT_TRUE(gauge->has_heat());
  EXPECT_EQ(gauge->heat_title(), "Speed");
  EXPECT_EQ(gauge->heat_min(), 20.0);
  EXPECT_EQ(gauge->heat_max(), 220.0);
  EXPECT_EQ(gauge->track_view()->heat_min(), 20.0);

  // Results lacking a requested channel record the channels before it and draw nothing new.
  ChannelResults partial = lap_on(circuit, LAP_B, 300);
  // The channels are requested in the order Latitude, Longitude, Speed. With Longitude gone, the
  // gauge stops after Latitude, and lap B has no position to draw.
  partial.erase("Longitude");
  gauge->add_results(WITH_HEAT, partial);
  settle();
  EXPECT_FALSE(gauge->track_view()->get_marker(kb));

  // The same lap now arrives complete and gets its marker. Lap A is not added again, yet its
  // colour has to change too, because the colour of Position serves only while a single lap is
  // shown.
  gauge->add_results(WITH_HEAT, lap_on(circuit, LAP_B, 300));
  settle();
  ASSERT_TRUE(gauge->track_view()->get_marker(kb));
  EXPECT_EQ(gauge->track_view()->get_marker(ka)->color, clamped_qcolor(sequence->get_color(color_key(LAP_A))));
  EXPECT_EQ(gauge->track_view()->get_marker(kb)->color, clamped_qcolor(sequence->get_color(color_key(LAP_B))));
  EXPECT_NE(gauge->track_view()->get_marker(ka)->color, gauge->track_view()->get_marker(kb)->color);
  EXPECT_TRUE(gauge->track_view()->get_path(ka) && gauge->track_view()->get_path(kb));

  // Only the heat channel is taken away. Both laps keep their positions, so the legend has to go
  // for want of speed data and not for want of laps.
  gauge->remove_channel("Speed", LAP_A);
  gauge->remove_channel("Speed", LAP_B);
  settle();
  EXPECT_FALSE(gauge->has_heat()) << "a heat channel without data shows no legend";
}

TEST_F(TrackMapGaugeTest, ALiveLapWithoutAKnownVenueGrowsItsPath) {
  const SourceRef live = SourceRef::live();
  ChannelResults r;
  // Far from every venue of the catalogue.
  r.set("Latitude", series("Latitude", live, {-33.0, -33.0001}, {.max = 100}));
  r.set("Longitude", series("Longitude", live, {151.0, 151.0001}, {.max = 100}));
  // These handles share their samples with the results given to the gauge. The loop below pushes
  // new values through them and update_data passes only counts, so the values must be in place
  // before each call.
  auto lat = *r.find("Latitude");
  auto lon = *r.find("Longitude");
  gauge->add_results(POSITION, r);
  settle();
  EXPECT_FALSE(gauge->has_track());
  EXPECT_TRUE(gauge->unknown_track()) << "a drawn lap without a venue: no placeholder track over it";
  const std::string key = TrackMapGauge::lap_key(live);
  ASSERT_TRUE(gauge->track_view()->get_path(key));
  const std::size_t before = gauge->track_view()->get_path(key)->path.size();

  for (int i = 2; i < 6; ++i) {
    lat->values->push_back(-33.0 - 0.001 * i);
    lon->values->push_back(151.0 + 0.001 * i);
    // The arguments are the samples added and the samples dropped from the front. The path is
    // checked without settling, so it has to grow within the call.
    gauge->update_data(live, 1, 0);
  }
  EXPECT_EQ(gauge->track_view()->get_path(key)->path.size(), before + 4);
  EXPECT_TRUE(gauge->unknown_track());
  EXPECT_EQ(gauge->title(), TrackMapGauge::NO_TRACK_SELECTED_MSG);

  // The buffer dropped its two oldest samples while one arrived.
  lat->values->erase(lat->values->begin(), lat->values->begin() + 2);
  lon->values->erase(lon->values->begin(), lon->values->begin() + 2);
  lat->values->push_back(-33.01);
  lon->values->push_back(151.01);
  // One sample added and two dropped: the path was at before + 4, so it ends at before + 4 + 1 - 2
  // = before + 3.
  gauge->update_data(live, 1, 2);
  EXPECT_EQ(gauge->track_view()->get_path(key)->path.size(), before + 3);
  gauge->update_data(SourceRef(9, 9), 1, 0);  // a lap not held: nothing
  // Clearing empties the path but keeps its entry under the lap's key, which is why the next line
  // can still look it up.
  gauge->clear_data(live);
  EXPECT_TRUE(gauge->track_view()->get_path(key)->path.empty());
}

// Unlike the lap above, this one runs on a known circuit and has a third channel. All three have
// to grow by one sample before update_data is called, so that position and speed stay in step.
TEST_F(TrackMapGaugeTest, ALiveHeatPathGrowsToo) {
  configure(R"({"Heat": {"channel": "Speed"}})");
  const SourceRef live = SourceRef::live();
  ChannelResults r = lap_on(circuit, live, 20);
  auto lat = *r.find("Latitude");
  auto lon = *r.find("Longitude");
  auto speed = *r.find("Speed");
  gauge->add_results(WITH_HEAT, r);
  settle();
  ASSERT_TRUE(gauge->has_heat());
  const std::string key = TrackMapGauge::lap_key(live);
  ASSERT_TRUE(gauge->track_view()->get_path(key));
  const std::size_t before = gauge->track_view()->get_path(key)->path.size();
  const QColor color = gauge->track_view()->get_path(key)->color;
  for (int i = 0; i < 3; ++i) {
    // Takes outline points 100, 120 and 140, so the circuit needs at least 141 points.
    const GeoPoint& p = circuit.map_points[100 + 20 * i];
    lat->values->push_back(p.latitude);
    lon->values->push_back(p.longitude);
    speed->values->push_back(150.0);
    gauge->update_data(live, 1, 0);
  }
  EXPECT_EQ(gauge->track_view()->get_path(key)->path.size(), before + 3);
  EXPECT_EQ(gauge->track_view()->get_path(key)->color, color);
}

// The rows run in order on one gauge, so each expected zoom builds on the row before: 89 steps of
// 0.1 from 1.1 give 10.0. At 10.0 a zoom_in() changes nothing, while a wheel step still goes to
// 10.1; at 1.0 neither way of zooming out goes lower. A row added or moved shifts the values after
// it.
TEST_F(TrackMapGaugeTest, ZoomStepsAndLimits) {
  struct Step {
    const char* action;
    double zoom;
    bool in_enabled, out_enabled;
  };
  const std::vector<Step> steps = {
      {"start", 1.0, true, false},   {"out", 1.0, true, false},   {"in", 1.1, true, true},
      {"in", 1.2, true, true},       {"out", 1.1, true, true},    {"in x89", 10.0, false, true},
      {"in", 10.0, false, true},     {"wheel down", 10.1, false, true}, {"wheel up", 10.0, false, true},
      {"centre", 1.0, true, false},  {"wheel up", 1.0, true, false},
  };
  for (const Step& s : steps) {
    const std::string a = s.action;
    if (a == "in") gauge->zoom_in();
    if (a == "in x89")
      for (int i = 0; i < 89; ++i) gauge->zoom_in();
    if (a == "out") gauge->zoom_out();
    if (a == "centre") gauge->center();
    // A prefix test that catches both wheel rows. An angle of 120 is one notch of a common mouse
    // wheel; the negative one, wheel down, zooms in.
    if (a.rfind("wheel", 0) == 0) {
      QWheelEvent e(QPointF(200, 150), QPointF(200, 150), QPoint(), QPoint(0, a == "wheel down" ? -120 : 120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      // sendEvent delivers the event before it returns and does not take ownership, so the event
      // can live on the stack and the zoom can be checked straight away.
      QCoreApplication::sendEvent(gauge.get(), &e);
    }
    SCOPED_TRACE(s.action);
    // This comparison allows only four units in the last place, so the error of adding 0.1 again
    // and again must not pile up in the zoom.
    EXPECT_DOUBLE_EQ(gauge->zoom_scale(), s.zoom);
    EXPECT_EQ(gauge->zoom_in_enabled(), s.in_enabled);
    EXPECT_EQ(gauge->zoom_out_enabled(), s.out_enabled);
    // The view stays centred at the size of the gauge above its title strip times the zoom; markers
    // shrink as it grows.
    const double map_height = 300 * (1 - TrackMapGauge::TITLE_HEIGHT_SHARE);
    EXPECT_NEAR(gauge->track_view()->width(), 400 * s.zoom, 1e-6);
    EXPECT_NEAR(gauge->track_view()->height(), map_height * s.zoom, 1e-6);
    // Half of the extra width hangs over on each side. At zoom 1.2 the view is 480 wide and starts
    // at -(480 - 400) / 2 = -40.
    EXPECT_NEAR(gauge->track_view()->x(), -(400 * s.zoom - 400) / 2, 1e-6);
    EXPECT_NEAR(gauge->track_view()->y(), -(map_height * s.zoom - map_height) / 2, 1e-6);
    // The cap of 0.7 holds up to a zoom of about 1.43. At 1.2 the inverse is 0.83 and 0.7 is used;
    // at 10 the scale is 0.1.
    EXPECT_DOUBLE_EQ(gauge->track_view()->marker_scale(), std::min(0.7, 1 / s.zoom));
  }
}

TEST_F(TrackMapGaugeTest, PinchZoomsByTheChangeOfDistanceNeverBelowOne) {
  // delta = (distance - start) x width^2 x 5e-09; width 400: 100 px more is +0.08.
  gauge->pinch_begin(100);
  gauge->pinch_move(200);
  EXPECT_NEAR(gauge->zoom_scale(), 1.08, 1e-12);
  gauge->pinch_move(300);
  EXPECT_NEAR(gauge->zoom_scale(), 1.16, 1e-12) << "only the change since the last move counts";
  // From 300 down to 0 the change is -300, which is -0.24. That would take 1.16 to 0.92, so the
  // result is held at 1.0.
  gauge->pinch_move(0);
  EXPECT_EQ(gauge->zoom_scale(), 1.0);
  gauge->pinch_end();
}

TEST_F(TrackMapGaugeTest, ZoomedInTheViewFollowsTheMarker) {
  gauge->add_results(POSITION, lap_on(circuit, LAP_A, 240));
  settle();
  const std::string key = TrackMapGauge::lap_key(LAP_A);
  gauge->update_data_index(LAP_A, 10);
  EXPECT_EQ(gauge->holder()->position(), QPointF(0, 0)) << "at 1.0 the view stays put";

  // Ten steps of 0.1 take the zoom from 1.0 to 2.0, where the view is larger than the gauge and
  // can be moved under the marker.
  for (int i = 0; i < 10; ++i) gauge->zoom_in();
  settle();  // the view fits itself again after the resize
  for (long long index : {30LL, 120LL, 200LL}) {
    SCOPED_TRACE(index);
    gauge->update_data_index(LAP_A, index);
    // The marker's centre in the holder, moved with the holder, in gauge coordinates.
    const QPointF marker = gauge->holder()->position() + *gauge->track_view()->update_marker(key);
    // The target is the middle of the 400 by 300 gauge, within a pixel. The three indexes lie far
    // apart on the lap, so the holder has to move for each.
    EXPECT_NEAR(marker.x(), 200, 1.0);
    EXPECT_NEAR(marker.y(), 150, 1.0);
  }
  // A lap the gauge does not hold moves nothing; an index past the lap's data is an index error.
  const QPointF held = gauge->holder()->position();
  const auto before = gauge->track_view()->get_marker(key)->point;
  gauge->update_data_index(SourceRef(8, 8), 5);
  EXPECT_EQ(gauge->holder()->position(), held);
  EXPECT_EQ(gauge->track_view()->get_marker(key)->point->x, before->x);
  // The lap has 240 samples, so 239 is its last index and 240 is the first one past the end.
  EXPECT_THROW(gauge->update_data_index(LAP_A, 240), std::out_of_range);

  gauge->center();
  EXPECT_EQ(gauge->holder()->position(), QPointF(0, 0));
}

// The gauge here is made inside the fixture's scene, and the member gauge stays unused. The
// fixture is local to the test body, so its gauge is gone before TearDown resets the settings it
// points to.
TEST_F(TrackMapGaugeTest, DrawsTwoLapsWithAHeatPathAndItsLegend) {
  test::QmlFixture f("import QtQuick\nRectangle { color: \"#202020\" }\n", QSize(640, 480));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  auto* g = test::placed_gauge<TrackMapGauge>(f, "Track Map");
  ASSERT_TRUE(g);
  auto* generic = test::child(f, "track_map_generic");
  ASSERT_TRUE(generic);
  f.grab();  // shown once before it has a size: the map's first picture then joins a tree already drawn
  EXPECT_TRUE(generic->isVisible()) << "no venue yet: the generic picture";
  EXPECT_EQ(generic->property("status").toInt(), 1) << "the picture loads (Image.Ready)";

  settings->userPrefs().init_pref_section(TrackMapGauge::PREFS_SECTION);
  // Without this remembered pick the newer neighbour would be chosen, as the first case of the
  // venue test shows, and the title check below would fail.
  settings->userPrefs().set_pref(TrackMapGauge::PREFS_SECTION, TrackMapGauge::PREFS_SELECTIONS, "1024");
  g->set_settings(settings.get());
  g->set_track_manager(&catalogue);
  g->set_color_sequence(sequence);
  g->setSize(QSizeF(640, 480));
  g->set_gauge_config(JsonNode(json::parse_lenient(
      R"({"Heat": {"channel": "Speed", "overrides": {"Speed": {"min_value": 40, "max_value": 200}}}})")));
  // The heat limits set above, 40 and 200, are the very ends of the speeds lap_on makes, so the
  // path reaches both ends of the colour scale. The second lap is shifted a little in longitude so
  // that the two paths do not cover each other exactly.
  g->add_results(WITH_HEAT, lap_on(circuit, LAP_A, 1200));
  g->add_results(WITH_HEAT, lap_on(circuit, LAP_B, 1200, 0.0004));
  settle();
  g->update_data_index(LAP_A, 100);
  g->update_data_index(LAP_B, 700);
  const QImage shot = f.grab("track_map_gauge_heat_path");
  EXPECT_FALSE(generic->isVisible());
  auto* legend = test::child(f, "track_map_legend");
  ASSERT_TRUE(legend);
  EXPECT_TRUE(legend->isVisible());
  EXPECT_EQ(legend->property("title").toString(), "Speed");
  EXPECT_EQ(test::child(f, "track_map_title")->property("text").toString().toStdString(), circuit.full_name());
  // The heat path runs from blue (slow) to red (fast): both show up on the map.
  bool red = false, blue = false;
  // Every second pixel in each direction is enough to find a drawn line and quarters the work. The
  // rightmost 200 columns are left out, so a red or blue drawn there cannot pass for the path.
  for (int y = 0; y < shot.height(); y += 2) {
    for (int x = 0; x < shot.width() - 200; x += 2) {
      const QColor c = shot.pixelColor(x, y);
      // One channel must be strong and the other two weak, which rules out white and grey, and the
      // background too, whose channels are all 32.
      red = red || (c.red() > 200 && c.green() < 80 && c.blue() < 80);
      blue = blue || (c.blue() > 200 && c.red() < 80 && c.green() < 80);
    }
  }
  EXPECT_TRUE(red);
  EXPECT_TRUE(blue);
}

}  // namespace track_map_gauge_test
}  // namespace velquist
