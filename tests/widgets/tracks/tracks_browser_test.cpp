// The track browser over a real catalogue folder and the fake cloud server: the region chooser with and
// without "Nearby", search applied on Enter only, single and multiple selection (a locally built track
// without an address included), the row texts and flags, a failing and a succeeding update, and the
// drawn browser offscreen.
#include "widgets/tracks/tracks_browser.h"

#include "support/fake_cloud_server.h"
#include "support/log_capture.h"
#include "support/ui/render.h"
#include "support/wait.h"
#include "tracks/track_manager.h"
#include "util/resources.h"
#include "widgets/tracks/track_map_view.h"
#include "widgets/gauges/track_customization_view.h"

#include <QQmlContext>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace velquist {
namespace tracks_browser_test {

namespace fs = std::filesystem;
using test::FakeCloudServer;

// Parent folders are created first because an ofstream does not make them. The stream is a
// temporary, so it is flushed and closed at the end of its statement, and the whole text is on
// disk when the function returns.
void write_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

Json venue(const std::string& id, const std::string& name, const std::string& created, GeoPoint first,
           const std::string& country = "US", const std::string& configuration = "", double length = 1.5) {
  Json v{{"id", id},
         {"URI", "/api/v1/venues/" + id},
         {"name", name},
         {"configuration", configuration},
         {"created", created},
         {"updated", "u"},
         {"length", length},
         {"custom", false},
         {"start_finish", {first.latitude, first.longitude}},
         {"track_map_array", {{first.latitude, first.longitude}, {first.latitude + 0.003, first.longitude},
                              {first.latitude + 0.003, first.longitude + 0.004}}},
         {"sector_points", Json::array()}};
  // An empty country leaves the key out altogether instead of storing an empty string; the "hill"
  // track uses this to reach the blank flag.
  if (!country.empty()) v["country_code"] = country;
  return v;
}

// The "ring" and "alpha" tracks lie within about 2 km of this point, while "hill" is more than 200
// km away. That gap is what makes the expected Nearby list just those two.
const GeoPoint kHome{45.0, -93.0};

// List delegates are items of the drawn tree, not QObject children: search the tree.
QQuickItem* find_drawn(QQuickItem* item, const QString& name) {
  // A null item ends the search quietly. The walk is depth first and tests an item before its
  // children, so when several list rows carry the same object name the first one reached is
  // returned.
  if (!item) return nullptr;
  if (item->objectName() == name) return item;
  for (auto* c : item->childItems()) {
    if (auto* found = find_drawn(c, name)) return found;
  }
  return nullptr;
}

class TracksBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path base_dir = base.path().toStdString();
    // Points are latitude, longitude. The Midwest square spans 40 to 50 north and 100 to 90 west,
    // so it holds alpha, ring and hill but not far. The tests expect the region with an empty
    // point list to show all four tracks, so no outline means no limit.
    write_file(base_dir / "resource/settings/geo_regions.json", R"({"regions": [
      {"name": "Midwest", "points": [[40, -100], [40, -90], [50, -90], [50, -100]]},
      {"name": "Everywhere", "points": []}]})");
    const fs::path venues = fs::path(data.path().toStdString()) / "venues";
    // The tracks differ where the tests need it: ring has a configuration, alpha has length 0,
    // hill has no country, and far lies outside the Midwest square.
    for (const Json& v : {venue("ring", "Ring Park", "2015-01-01T00:00:00Z", {45.01, -93.0}, "US", "Club", 2.5),
                          venue("alpha", "Alpha Raceway", "2020-01-01T00:00:00Z", {45.0, -93.02}, "DE", "", 0),
                          venue("hill", "Hill Climb", "2018-01-01T00:00:00Z", {46.5, -95.0}, ""),
                          venue("far", "Far Circuit", "2019-01-01T00:00:00Z", {-33.9, 151.2}, "AU")}) {
      write_file(venues / (v["id"].get<std::string>() + ".json"), v.dump());
    }
    // The list address points at the fake server, so an update stays on this machine. The short
    // retry delay keeps a failing update well inside the 20 s wait of the failure test.
    TrackManagerOptions options;
    options.list_url = cloud.base_url() + "/api/v1/venues";
    options.retry_delay = 0.01;
    // Built after the regions file and the venue files are written, so that init() finds them;
    // most tests list these tracks without running an update.
    manager = std::make_unique<TrackManager>(data.path().toStdString(), base_dir.string(), options);
    manager->init();
  }
  std::vector<std::string> ids(const TracksBrowser& b) const { return b.listed_ids(); }
  // Returns a copy taken at the time of the call, so a test must ask again after a press to see
  // the new "selected" value.
  QVariantMap row(const TracksBrowser& b, int i) const { return b.rows().at(i).toMap(); }

  // Members are destroyed in reverse order: the manager goes before the folders and the server
  // whose paths and address it was given, and the log capture goes last. Keep the manager at the
  // end when adding members.
  test::LogCapture log{spdlog::level::debug};
  FakeCloudServer cloud;
  QTemporaryDir data;
  QTemporaryDir base;
  std::unique_ptr<TrackManager> manager;
};

TEST_F(TracksBrowserTest, TheChooserOffersNearbyOnlyWithTracksNearTheLocation) {
  struct Case {
    const char* name;
    std::optional<GeoPoint> location;
    QStringList regions;
    std::vector<std::string> listed;
  };
  // A location with no track around it gives the same chooser as no location at all. Without
  // Nearby the first region of the file is the starting choice, which is why far is missing from
  // the first two lists.
  for (const Case& c : {Case{"no location", std::nullopt, {"Midwest", "Everywhere"}, {"alpha", "hill", "ring"}},
                        Case{"nothing near", GeoPoint{10.0, 10.0}, {"Midwest", "Everywhere"}, {"alpha", "hill", "ring"}},
                        Case{"tracks near", kHome, {"Nearby", "Midwest", "Everywhere"}, {"alpha", "ring"}}}) {
    SCOPED_TRACE(c.name);
    TracksBrowser b;
    // Set ahead of the manager, so the location is already known when the catalogue arrives.
    b.set_current_location(c.location);
    b.set_track_manager(manager.get());
    EXPECT_EQ(b.regions(), c.regions);
    EXPECT_EQ(b.region(), c.regions.front());
    EXPECT_EQ(ids(b), c.listed) << "nearby newest first; a region by name";
    EXPECT_TRUE(b.notice().isEmpty());
    EXPECT_TRUE(b.controls_enabled());
  }
}

TEST_F(TracksBrowserTest, NoRegionsAndNothingNearShowsTheNotice) {
  TrackManager empty;  // no folder: no regions, no tracks
  TracksBrowser b;
  EXPECT_FALSE(b.controls_enabled()) << "nothing to search before a catalogue";
  b.set_current_location(kHome);
  b.set_track_manager(&empty);
  EXPECT_TRUE(b.regions().isEmpty());
  EXPECT_TRUE(b.rows().isEmpty());
  EXPECT_EQ(b.notice(), "No tracks found - try checking for updates");
  // The controls depend on having a manager, not on having tracks: they are enabled here with zero
  // rows.
  EXPECT_TRUE(b.controls_enabled());
}

TEST_F(TracksBrowserTest, SearchAppliesOnlyWhenConfirmed) {
  TracksBrowser b;
  b.set_current_location(kHome);
  b.set_track_manager(manager.get());
  ASSERT_EQ(b.region(), "Nearby");
  b.set_search_text("a");
  EXPECT_EQ(ids(b), (std::vector<std::string>{"alpha", "ring"})) << "typing alone lists nothing new";
  b.set_search_text("ring");
  b.refresh();  // Enter or the search button
  EXPECT_EQ(ids(b), (std::vector<std::string>{"ring"}));
  // Matching ignores case: "R" finds the lower-case r in Far Circuit as well as Raceway and Ring.
  // Hill Climb has no r and drops out.
  b.set_search_text("R");
  b.set_region("Everywhere");  // a chooser change applies the text too
  EXPECT_EQ(ids(b), (std::vector<std::string>{"alpha", "far", "ring"})) << "matches ordered by name";
  b.set_search_text("nothing like it");
  b.refresh();
  EXPECT_TRUE(b.rows().isEmpty());
  // A search without matches gives the same notice as an empty catalogue.
  EXPECT_EQ(b.notice(), TracksBrowser::NO_TRACKS);
}

TEST_F(TracksBrowserTest, RowTextsAndFlags) {
  TracksBrowser b;
  b.set_track_manager(manager.get());
  b.set_region("Everywhere");
  ASSERT_EQ(ids(b), (std::vector<std::string>{"alpha", "far", "hill", "ring"}));
  struct Case {
    int row;
    const char* name;
    const char* length;
    const char* flag;
  };
  // The country code is lower-cased for the picture name, a missing one falls back to blank.png, a
  // length of 0 gives an empty text rather than "0 mi.", and a configuration is added in brackets
  // after the name.
  for (const Case& c : {Case{0, "Alpha Raceway", "", "resource/flags/de.png"},
                        Case{1, "Far Circuit", "1.5 mi.", "resource/flags/au.png"},
                        Case{2, "Hill Climb", "1.5 mi.", "resource/flags/blank.png"},
                        Case{3, "Ring Park (Club)", "2.5 mi.", "resource/flags/us.png"}}) {
    SCOPED_TRACE(c.name);
    const auto r = row(b, c.row);
    EXPECT_EQ(r["name"].toString(), c.name);
    EXPECT_EQ(r["length"].toString(), c.length);
    EXPECT_EQ(r["flag"].toString(), c.flag);
    // The index equals the row's position in the list, the same number press_row() takes.
    EXPECT_EQ(r["index"].toInt(), c.row);
    EXPECT_TRUE(r["selectable"].toBool());
    EXPECT_FALSE(r["selected"].toBool());
  }
  // No track at all gives an empty flag path, unlike a track without a country, which gets the
  // blank picture.
  const auto none = TrackRowText::of(std::nullopt);
  EXPECT_TRUE(none.name.isEmpty() && none.length.isEmpty() && none.flag.isEmpty());
}

TEST_F(TracksBrowserTest, EveryFlagOfTheDefaultTracksIsShipped) {
  // The program's own pictures: every country of the shipped tracks and the blank one.
  for (const char* code : {"au", "de", "us", "blank"}) {
    // Looks in the program's own resource folder, not in the temporary base folder the fixture
    // fills.
    EXPECT_TRUE(fs::exists(fs::path(resource_base()) / "resource/flags" / (std::string(code) + ".png"))) << code;
  }
}

// Rows 0, 3 and 3 are pressed. With multiple selection the chosen ids go alpha, then alpha and
// ring, then alpha again; with single selection they go alpha, ring, ring, since a second press
// does not deselect.
TEST_F(TracksBrowserTest, SingleSelectionReplacesMultipleSelectionToggles) {
  for (const bool multi : {false, true}) {
    SCOPED_TRACE(multi ? "multiple" : "single");
    TracksBrowser b;
    b.set_multi_select(multi);
    b.set_track_manager(manager.get());
    b.set_region("Everywhere");
    QSignalSpy pressed(&b, &TracksBrowser::on_track_selected);
    QSignalSpy updated(&b, &TracksBrowser::on_selected_tracks_updated);
    b.press_row(0);
    b.press_row(3);
    EXPECT_EQ(pressed.at(1).at(0).toString(), "/api/v1/venues/ring") << "a press reports the address";
    using Ids = std::vector<std::string>;
    EXPECT_EQ(b.selected_tracks_ids(), (multi ? Ids{"alpha", "ring"} : Ids{"ring"}));
    EXPECT_EQ(row(b, 0)["selected"].toBool(), multi);
    EXPECT_TRUE(row(b, 3)["selected"].toBool());
    b.press_row(3);
    EXPECT_EQ(b.selected_tracks_ids(), (multi ? Ids{"alpha"} : Ids{"ring"}));
    // One update signal per press, including the repeated press in single mode that leaves the
    // selection as it was.
    ASSERT_EQ(updated.size(), 3);
    EXPECT_EQ(updated.last().at(0).toStringList(), multi ? QStringList{"alpha"} : QStringList{"ring"});
  }
}

TEST_F(TracksBrowserTest, ALocallyBuiltTrackWithoutAddressCanBeChosen) {
  TrackMap built = TrackMap::create_new();
  built.URI = std::string();
  built.name = "Parking Lot";
  built.custom = true;
  built.start_finish_point = GeoPoint(45.002, -93.0);
  built.map_points = {GeoPoint(45.002, -93.0), GeoPoint(45.003, -93.0)};
  // Added before the browser receives the manager, so the track is part of its first listing. It
  // starts 0.002 degrees north of the home point and so counts as nearby.
  manager->add_track(built);
  TracksBrowser b;
  b.set_current_location(kHome);
  b.set_track_manager(manager.get());
  ASSERT_EQ(ids(b).front(), *built.track_id) << "newest first";
  QSignalSpy pressed(&b, &TracksBrowser::on_track_selected);
  b.press_row(0);
  // The press is still reported, with an empty address; a receiver cannot identify such a track
  // from this signal and needs the selected ids.
  EXPECT_EQ(pressed.at(0).at(0).toString(), "");
  EXPECT_EQ(b.selected_tracks_ids(), std::vector<std::string>{*built.track_id}) << "chosen by its id, not its address";
  EXPECT_TRUE(row(b, 0)["selected"].toBool());
}

TEST_F(TracksBrowserTest, UpdateSelectedTracksChoosesReportsAndClears) {
  TracksBrowser b;
  b.set_multi_select(true);
  b.set_track_manager(manager.get());
  b.set_region("Everywhere");
  QSignalSpy pressed(&b, &TracksBrowser::on_track_selected);
  QSignalSpy updated(&b, &TracksBrowser::on_selected_tracks_updated);
  b.update_selected_tracks({*manager->get_track_by_id("ring"), *manager->get_track_by_id("far")});
  EXPECT_EQ(pressed.size(), 2) << "each chosen row reported as if pressed";
  // The ids keep the order in which the tracks were passed, not the row order, where far (row 1)
  // comes before ring (row 3).
  EXPECT_EQ(updated.last().at(0).toStringList(), (QStringList{"ring", "far"}));
  EXPECT_TRUE(row(b, 1)["selected"].toBool());
  EXPECT_TRUE(row(b, 3)["selected"].toBool());
  b.update_selected_tracks({});
  // Clearing reports no press, but it does send one more selection update, this time with an empty
  // list.
  EXPECT_EQ(pressed.size(), 2);
  EXPECT_TRUE(updated.last().at(0).toStringList().isEmpty());
  for (const auto& r : b.rows()) EXPECT_FALSE(r.toMap()["selected"].toBool());
}

TEST_F(TracksBrowserTest, AFailedUpdateShowsTheErrorAndKeepsTheList) {
  // The failure is arranged before the update starts, so the first request already meets it.
  cloud.fail_with(503, Json{{"error", "down"}});
  TracksBrowser b;
  b.set_track_manager(manager.get());
  b.set_region("Everywhere");
  const auto before = ids(b);
  QSignalSpy failed(&b, &TracksBrowser::update_failed);
  b.on_update_check();
  // Checked straight after the call: the update runs on after on_update_check() returns, and the
  // controls stay disabled until it ends.
  EXPECT_TRUE(b.updating());
  EXPECT_FALSE(b.controls_enabled());
  ASSERT_TRUE(test::wait_until([&] { return failed.size() == 1; }, std::chrono::seconds(20), "update failed"));
  EXPECT_EQ(failed.at(0).at(0).toString(), "Error Updating");
  EXPECT_EQ(failed.at(0).at(1).toString(),
            "There was an error updating the track list.\n\nPlease check your network connection and try again");
  EXPECT_FALSE(b.updating());
  EXPECT_TRUE(b.controls_enabled());
  EXPECT_EQ(ids(b), before);
  EXPECT_EQ(log.count_containing("TracksBrowser: Error updating: "), 1u);
}

TEST_F(TracksBrowserTest, ASuccessfulUpdateListsTheNewTracksWithProgress) {
  cloud.set_venues({venue("new", "New Speedway", "2022-01-01T00:00:00Z", {45.02, -93.0})});
  TracksBrowser b;
  b.set_current_location(kHome);
  b.set_track_manager(manager.get());
  QSignalSpy progress(&b, &TracksBrowser::update_progressChanged);
  b.on_update_check();
  ASSERT_TRUE(test::wait_until([&] { return !b.updating(); }, std::chrono::seconds(20), "update done"));
  // The server offers just the new track, yet alpha and ring remain, so an update adds to the
  // catalogue and does not drop what the server leaves out. New Speedway leads by its 2022 date;
  // by name it would come after Alpha Raceway.
  EXPECT_EQ(ids(b), (std::vector<std::string>{"new", "alpha", "ring"}));
  EXPECT_GT(progress.size(), 0);
  EXPECT_DOUBLE_EQ(b.update_percent(), 100.0);
  // The last message and the 100 percent stay readable after the update has finished.
  EXPECT_EQ(b.update_message(), TracksBrowser::PROCESSING);
  // Lets the manager finish its work before the browser is destroyed at the end of the test.
  manager->wait_idle();
}

TEST_F(TracksBrowserTest, RendersRowsAndSelectsByTap) {
  TracksBrowser* b = nullptr;
  test::QmlFixture f(R"(
import QtQuick
import Velquist
Rectangle {
    color: "#202020"
    TracksBrowser { objectName: "browser"; anchors.fill: parent }
})",
                     QSize(640, 520));
  auto* view = test::child(f, "browser");
  ASSERT_TRUE(view) << f.errors().toStdString();
  // The QML item exposes its C++ browser as a property; the test drives that object and then
  // checks what the item draws.
  b = view->property("browser").value<TracksBrowser*>();
  ASSERT_TRUE(b);
  b->set_current_location(kHome);
  b->set_track_manager(manager.get());
  b->set_region("Everywhere");
  b->update_selected_tracks({*manager->get_track_by_id("ring")});
  f.grab();  // lays the rows out
  // Must follow the first grab, since the row items do not exist until the list has been laid out.
  auto* row_map = qobject_cast<RaceTrackView*>(find_drawn(f.root(), "track_row_map"));
  ASSERT_TRUE(row_map);
  // The map fits its track some time after the layout. Waiting for the first fit ensures that the
  // outline checked below is there and that the second grab shows it.
  ASSERT_TRUE(test::wait_until([&] { return row_map->map()->fit_count() > 0; }, std::chrono::seconds(10), "row map drawn"));
  EXPECT_TRUE(row_map->track()) << "the row hands its track to its map";
  EXPECT_GE(row_map->map()->scaled_outline().size(), 3u);
  const QImage image = f.grab("tracks_browser");
  ASSERT_FALSE(image.isNull());
  auto* list = test::child(f, "tracks_list");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->property("count").toInt(), 4);
  EXPECT_EQ(test::child(f, "tracks_notice")->property("text").toString(), "");
}

TEST_F(TracksBrowserTest, TheGaugeTrackTabStoresTheChosenIdNearTheLastCentre) {
  // The stored centre equals the home point, and the stored track, hill, is not among the tracks
  // near it, so the press below has to change the id.
  JsonNode config(Json{{"Track", {{"last_center", {45.0, -93.0}}, {"track_id", "hill"}}}});
  TrackCustomizationView tab;
  int updates = 0;
  tab.on_config_updated = [&] { ++updates; };
  tab.set_track_manager(manager.get());
  tab.set_gauge_config(config.child("Track"));
  TracksBrowser& b = *tab.browser();
  EXPECT_FALSE(b.multi_select());
  EXPECT_EQ(b.region(), "Nearby") << "about the map last shown";
  EXPECT_EQ(b.listed_ids(), (std::vector<std::string>{"alpha", "ring"}));
  b.press_row(1);
  EXPECT_EQ(config.get()["Track"]["track_id"], "ring");
  // One call in total, so loading the config did not count as a change; the callback was attached
  // before the config was set.
  EXPECT_EQ(updates, 1);
  b.update_selected_tracks({});
  EXPECT_EQ(config.get()["Track"]["track_id"], "ring") << "an empty selection keeps the stored id";
  EXPECT_EQ(log.count_containing("TrackCustomizationView: no track selected"), 1u);

  // Without a "last_center" entry the tab has no location to give its browser, so the choice falls
  // to the first region of the file.
  JsonNode fresh(Json{{"Track", Json::object()}});
  TrackCustomizationView other;
  other.set_track_manager(manager.get());
  other.set_gauge_config(fresh.child("Track"));
  EXPECT_EQ(other.browser()->region(), "Midwest") << "no centre: no Nearby";
}

}  // namespace tracks_browser_test
}  // namespace velquist
