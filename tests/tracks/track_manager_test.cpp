/*
 * Runs TrackManager on temporary folders and a fake venue service. A test writes venue files or
 * gives the service a list, then loads, refreshes or searches, and checks the track ids, the files
 * on disk, the requests the server saw and the log. Calls with callbacks work in the background
 * and report to an Outcome, which is read after wait_idle() or once its done flag is set; calls
 * without them finish on the calling thread, where a failed refresh throws. The last tests take
 * away the means to write and check that tracks are still offered and none is saved.
 */
#include "tracks/track_manager.h"

#include "support/fake_cloud_server.h"
#include "support/log_capture.h"
#include "support/port_access.h"
#include "support/wait.h"
#include "tracks/venue_file.h"
#include "util/gui_thread.h"
#include "vantri_api/registration.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace velquist;
using velquist::test::FakeCloudServer;
using velquist::test::WithoutFilePrivilege;
namespace fs = std::filesystem;

namespace track_manager_test {

// Makes the parent folders first, as the venues folder does not exist at the start of a test. The
// stream is a temporary, so the file is flushed and closed before the function returns. Binary
// mode keeps the bytes as given.
void write_text(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// A venue as the catalogue sends it, its outline starting at `first`.
Json venue(const std::string& id, const std::string& name, const std::string& created, const std::string& updated,
           GeoPoint first = {45.1, -93.2}) {
  // The times go in as they are, so a test can pass an empty or unreadable one. The outline has
  // two points, `first` and one 0.001 degrees north of it, and the start line lies on `first`.
  return Json{{"id", id},
              {"URI", "/api/v1/venues/" + id},
              {"name", name},
              {"configuration", ""},
              {"country_code", "US"},
              {"created", created},
              {"updated", updated},
              {"length", 1.5},
              {"custom", false},
              {"start_finish", {first.latitude, first.longitude}},
              {"track_map_array", {{first.latitude, first.longitude}, {first.latitude + 0.001, first.longitude}}},
              {"sector_points", Json::array()}};
}

// Collects what a background load or refresh reports. The callbacks keep a pointer to this object,
// so it must outlive the work. The flags are atomic because the test's thread may poll them while
// another thread sets them.
struct Outcome {
  std::atomic<bool> done{false};
  std::atomic<bool> ok{false};
  std::atomic<bool> on_gui{false};
  std::string error;
  std::mutex mutex;
  // Current count, total and message, in order of arrival. The mutex covers the writes; the tests
  // read the list without it once the work is over.
  std::vector<std::tuple<std::optional<int>, std::optional<int>, std::optional<std::string>>> progress;
  TrackManager::ProgressCallback on_progress() {
    return [this](std::optional<int> c, std::optional<int> t, std::optional<std::string> m) {
      std::lock_guard lock(mutex);
      progress.emplace_back(c, t, m);
    };
  }
  TrackManager::SuccessCallback on_success() {
    return [this] {
      on_gui = on_gui_thread();
      ok = true;
      done = true;
    };
  }
  TrackManager::FailCallback on_fail() {
    return [this](const std::string& e) {
      on_gui = on_gui_thread();
      error = e;
      // Set last: whoever sees done may then read the plain string stored just before it.
      done = true;
    };
  }
};

// Each test gets its own empty data and base folders. Most tests put a venue file in place before
// init(), because an empty venues folder would be filled with the default tracks and upset the
// expected ids.
class TrackManagerTest : public ::testing::Test {
 protected:
  // An address left empty is pointed at the fake service. The retry delay is overwritten in any
  // case, so that a request tried several times does not slow the test down.
  std::unique_ptr<TrackManager> make(TrackManagerOptions options = {}) {
    if (options.list_url.empty()) options.list_url = cloud.base_url() + "/api/v1/venues";
    options.retry_delay = 0.01;
    return std::make_unique<TrackManager>(data.path().toStdString(), base.path().toStdString(), options);
  }
  fs::path venues() const { return fs::path(data.path().toStdString()) / "venues"; }
  // Names the file after the id inside. Tests that need the two to differ use write_text()
  // instead.
  void put_file(const Json& v) { write_text(venues() / (v["id"].get<std::string>() + ".json"), v.dump()); }
  // The list and single-venue requests the server saw, as "path?query".
  std::vector<std::string> venue_requests() const {
    std::vector<std::string> out;
    for (const auto& r : cloud.requests()) {
      // A prefix match, so requests for single venues such as /api/v1/venues/n1 are listed along
      // with those for the list, in the order they came.
      if (r.path.rfind("/api/v1/venues", 0) == 0) out.push_back(r.path + (r.query.empty() ? "" : "?" + r.query));
    }
    return out;
  }

  velquist::test::LogCapture log{spdlog::level::debug};
  FakeCloudServer cloud;
  QTemporaryDir data;
  QTemporaryDir base;
};

TEST_F(TrackManagerTest, TheDefaultArchiveFillsAnEmptyFolderOnly) {
  {
    auto m = make();
    // Without callbacks the load is done when init() returns, so the ids can be read at once.
    m->init();
    ASSERT_EQ(m->track_ids().size(), 3u) << "the built archive holds two circuits and a stage";
    int stages = 0;
    for (const auto& t : m->tracks()) {
      EXPECT_GT(t.short_id(), 0) << t.name;
      EXPECT_GT(t.map_points.size(), 50u) << t.name;
      stages += t.is_stage_track() ? 1 : 0;
    }
    EXPECT_EQ(stages, 1);
    EXPECT_TRUE(log.contains("TrackManager: No tracks found; loading defaults"));
  }
  // A folder with any entry keeps its contents: the archive is not unpacked over it.
  QTemporaryDir other;
  write_text(fs::path(other.path().toStdString()) / "venues" / "notes.txt", "mine");
  TrackManager m(other.path().toStdString(), base.path().toStdString());
  m.init();
  EXPECT_TRUE(m.track_ids().empty());
  EXPECT_EQ(fs::directory_iterator(fs::path(other.path().toStdString()) / "venues")->path().filename(), "notes.txt");
  // Counts every entry, not just tracks, so a single unpacked file would show.
  EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(other.path().toStdString()) / "venues"), fs::directory_iterator()), 1);
}

// Seven files, of which two load: good.json and the legacy record in old.json. The other five each
// cost one log line: no creation time, an unreadable one, broken JSON, an id that leaves the
// folder, and nesting that is too deep. One bad file must not stop the rest from loading.
TEST_F(TrackManagerTest, LoadingSkipsUnusableFilesAndRewritesLegacyOnes) {
  put_file(venue("good", "Good", "2016-01-02T03:04:05Z", "u1"));
  // The legacy form wraps the record in a "venue" object. Here its file name differs from its id
  // and its time has no zone, and it must load all the same.
  write_text(venues() / "old.json", Json{{"venue", venue("legacy1", "Legacy", "2016-01-03T03:04:05", "u1")}}.dump());
  Json no_created = venue("nocreated", "No Created", "", "u1");
  no_created.erase("created");
  put_file(no_created);
  put_file(venue("badtime", "Bad Time", "yesterday", "u1"));
  write_text(venues() / "broken.json", "{\"id\": ");
  // The file name is harmless; the id inside is what has to be refused, since the id names the
  // file when a track is saved.
  write_text(venues() / "escape.json", venue("../escape", "Escape", "2016-01-02T03:04:05Z", "u1").dump());
  // Nested far too deep to be a venue (building it would run the stack out).
  write_text(venues() / "deep.json", R"({"id": "deep", "sectors": )" + std::string(100000, '[') +
                                         std::string(100000, ']') + R"(, "name": "Deep"})");

  auto m = make();
  Outcome o;
  m->load_tracks(o.on_progress(), o.on_success(), o.on_fail());
  ASSERT_TRUE(test::wait_until([&] { return o.done.load(); }, std::chrono::seconds(10), "load finished"));
  EXPECT_TRUE(o.ok);
  EXPECT_TRUE(o.on_gui) << "a threaded load reports on the GUI thread";

  EXPECT_EQ(m->track_ids(), (std::vector<std::string>{"good", "legacy1"}));
  // With no region chosen, the region list holds every loaded track.
  EXPECT_EQ(m->get_track_ids_in_region(), m->track_ids());
  EXPECT_TRUE(fs::exists(venues() / "legacy1.json")) << "the legacy record is saved in today's form";
  EXPECT_TRUE(fs::exists(venues() / "old.json")) << "and the legacy file stays";
  // Read back from disk to show that the wrapper is gone from the new file.
  EXPECT_EQ(venue_file::read(venues() / "legacy1.json").legacy, false);
  const auto failed = log.starting_with("TrackManager: failed to read track file ");
  EXPECT_EQ(failed.size(), 5u);
  // The file's name, a semicolon, then the reason on a line of its own.
  for (const auto& line : failed) {
    const auto end = line.find(";\n");
    ASSERT_NE(end, std::string::npos) << line;
    // The first semicolon must be the one before the line break, so that the name and the reason
    // can be told apart.
    EXPECT_EQ(line.find(';'), end) << line;
    EXPECT_GT(line.size(), end + 2) << "a reason follows: " << line;
  }
  EXPECT_EQ(std::count_if(failed.begin(), failed.end(),
                          [](const std::string& l) { return l.starts_with("TrackManager: failed to read track file broken.json;\n"); }),
            1);
  // One level above the venues folder, where "../escape" would have put the file.
  EXPECT_FALSE(fs::exists(fs::path(data.path().toStdString()) / "escape.json"));
  ASSERT_FALSE(o.progress.empty());
  // legacy1.json is written during the load and would make eight; the total is the count from
  // before that.
  EXPECT_EQ(std::get<1>(o.progress.back()), 7) << "total: every entry of the folder";
}

TEST_F(TrackManagerTest, SearchesByNameRegionAndPosition) {
  // "Everywhere" has no points and takes in all tracks. Two regions are called "Box"; the second,
  // near 0, 0, holds none of the tracks, so a search that let it replace the first would come back
  // empty.
  write_text(fs::path(base.path().toStdString()) / "resource/settings/geo_regions.json", R"({"regions": [
    {"name": "Box", "points": [[40, -100], [40, -90], [50, -90], [50, -100]]},
    {"name": "Everywhere", "points": []},
    {"name": "Box", "points": [[0, 0], [0, 1], [1, 1], [1, 0]]}]})");
  // A degree of latitude is about 111.2 km, so 0.0899 degrees is just under 10 km (9.997) and 0.09
  // just over it (10.008). The pair of tracks brackets the default radius.
  const GeoPoint here{45.0, -93.0};
  // 0.0899 degrees north is inside the default 10 km; 0.09 is not.
  put_file(venue("near_old", "Speedring North", "2015-01-01T00:00:00Z", "u", {45.0899, -93.0}));
  put_file(venue("near_new", "Alpha Ring", "2020-01-01T00:00:00Z", "u", {45.0, -93.05}));
  put_file(venue("too_far", "Beta Oval", "2021-01-01T00:00:00Z", "u", {45.09, -93.0}));
  put_file(venue("elsewhere", "ring of fire", "2019-01-01T00:00:00Z", "u", {-33.9, 151.2}));
  Json bare = venue("bare", "Bare", "2018-01-01T00:00:00Z", "u");
  // Without an outline the track has no place in a region: its start line at 45.1, -93.2 lies
  // inside "Box", yet the search below leaves it out.
  bare["track_map_array"] = Json::array();
  put_file(bare);
  auto m = make();
  m->init();
  ASSERT_EQ(m->track_ids().size(), 5u);

  std::vector<std::string> nearby;
  for (const auto& t : m->find_nearby_tracks(here)) nearby.push_back(*t.track_id);
  EXPECT_EQ(nearby, (std::vector<std::string>{"near_new", "near_old"})) << "newest first, whatever the distance";
  // The nearest track is about 3.9 km away, so a radius of 100 is far below a kilometre count and
  // finds none.
  EXPECT_EQ(m->find_nearby_tracks(here, 100).size(), 0u);

  // The text is trimmed, case is ignored and a match inside a word counts, as "Speedring North"
  // shows. The order still goes by the names as written, which puts "ring of fire" after
  // "Speedring North".
  EXPECT_EQ(m->filter_tracks_by_name("  RING "), (std::vector<std::string>{"near_new", "near_old", "elsewhere"}))
      << "by stored name: upper case sorts before lower case";
  // The second argument limits the search to the given ids: "Alpha Ring" would match but is not
  // among them, and "Beta Oval" is among them but does not match.
  EXPECT_EQ(m->filter_tracks_by_name("ring", std::vector<std::string>{"elsewhere", "too_far"}),
            (std::vector<std::string>{"elsewhere"}));

  const std::vector<std::string> all_by_name{"near_new", "bare", "too_far", "near_old", "elsewhere"};
  struct Case {
    std::optional<std::string> region;
    std::vector<std::string> ids;
  };
  // No region and a region without points both give everything, while an unknown name gives
  // nothing rather than falling back to all.
  for (const Case& c : {Case{std::nullopt, all_by_name}, Case{"Everywhere", all_by_name},
                        Case{"Box", {"near_new", "too_far", "near_old"}}, Case{"Nowhere", {}}}) {
    SCOPED_TRACE(c.region.value_or("(none)"));
    // Filtering also sets the region list: the getter on the next line must return the same ids
    // without being told the region.
    EXPECT_EQ(m->filter_tracks_by_region(c.region), c.ids);
    EXPECT_EQ(m->get_track_ids_in_region(), c.ids);
  }
  // The short id is the creation time in Unix seconds: 2015-01-01T00:00:00Z is 1420070400, the
  // time given to near_old.
  ASSERT_TRUE(m->find_track_by_short_id(1420070400));
  EXPECT_EQ(*m->find_track_by_short_id(1420070400)->track_id, "near_old");
  EXPECT_FALSE(m->find_track_by_short_id(1));
}

// The base folder is empty here, so the regions file does not exist. load_regions() must log that
// once and return, not throw.
TEST_F(TrackManagerTest, AMissingRegionsFileLeavesNoRegionsWithAWarning) {
  auto m = make();
  m->load_regions();
  EXPECT_TRUE(m->regions().empty());
  EXPECT_EQ(log.count_containing("TrackManager: Error loading regions data"), 1u);
}

// init() is not called, so the catalogue is empty when the refresh starts. It then asks for
// complete records in the list itself (expand=1), which saves a request for each venue.
TEST_F(TrackManagerTest, AnEmptyCatalogueDownloadsEveryVenueFromTheExpandedPages) {
  std::vector<Json> list;
  for (int i = 1; i <= 5; ++i) {
    list.push_back(venue("v" + std::to_string(i), "Venue " + std::to_string(i), "2016-01-0" + std::to_string(i) + "T00:00:00Z", "u1"));
  }
  // The service hands out two venues a page although 100 are asked for, so five venues take three
  // pages, starting at 0, 2 and 4.
  cloud.set_venues(list, 2);
  auto m = make();
  Outcome o;
  m->refresh(o.on_progress(), o.on_success(), o.on_fail());
  // Returns after the worker has finished and its callbacks have run, so the outcome can be read
  // without polling.
  m->wait_idle();
  ASSERT_TRUE(o.ok) << o.error;
  EXPECT_EQ(m->track_ids(), (std::vector<std::string>{"v1", "v2", "v3", "v4", "v5"}));
  for (int i = 1; i <= 5; ++i) EXPECT_TRUE(fs::exists(venues() / ("v" + std::to_string(i) + ".json")));
  EXPECT_EQ(venue_requests(), (std::vector<std::string>{"/api/v1/venues?start=0&per_page=100&expand=1",
                                                        "/api/v1/venues?start=2&per_page=2&expand=1",
                                                        "/api/v1/venues?start=4&per_page=2&expand=1"}));
  ASSERT_EQ(o.progress.size(), 7u) << "the message when asked, again when the worker begins, then each venue";
  EXPECT_EQ(std::get<2>(o.progress[0]), "Fetching list of Tracks...");
  EXPECT_EQ(std::get<2>(o.progress[1]), "Fetching list of Tracks...");
  EXPECT_EQ(o.progress[6], std::make_tuple(std::optional<int>(5), std::optional<int>(5), std::optional<std::string>("Venue 5")));
  for (const auto& r : cloud.requests()) EXPECT_EQ(r.header("Accept"), "application/json");
}

TEST_F(TrackManagerTest, ARefreshFetchesOnlyNewAndChangedVenues) {
  put_file(venue("same", "Same", "2016-01-01T00:00:00Z", "2020-01-01"));
  put_file(venue("changed", "Changed", "2016-01-02T00:00:00Z", "2020-01-01"));
  put_file(venue("local", "Local Only", "2016-01-03T00:00:00Z", "2020-01-01"));
  Json changed = venue("changed", "Changed Again", "2016-01-02T00:00:00Z", "2021-05-05");
  // The "updated" text decides what is fetched. "same" has equal text and costs no request;
  // "changed" went from 2020-01-01 to 2021-05-05 and "fresh" is unknown, so each is fetched;
  // "local" is not in the list and stays as it is.
  cloud.set_venues({venue("same", "Same", "2016-01-01T00:00:00Z", "2020-01-01"), changed,
                    venue("fresh", "Fresh", "2016-01-04T00:00:00Z", "2021-01-01")});
  auto m = make();
  // With tracks already loaded the refresh takes the short list, without expand, and then asks for
  // single venues.
  m->init();
  Outcome o;
  m->refresh(o.on_progress(), o.on_success(), o.on_fail());
  m->wait_idle();
  ASSERT_TRUE(o.ok) << o.error;
  EXPECT_EQ(venue_requests(), (std::vector<std::string>{"/api/v1/venues?start=0&per_page=100",
                                                        "/api/v1/venues/changed", "/api/v1/venues/fresh"}));
  // The changed venue keeps its place and the new one goes to the end.
  EXPECT_EQ(m->track_ids(), (std::vector<std::string>{"changed", "local", "same", "fresh"}));
  EXPECT_EQ(m->get_track_by_id("changed")->name, "Changed Again");
  EXPECT_EQ(venue_file::read(venues() / "changed.json").track->updated, "2021-05-05");
  EXPECT_EQ(m->get_track_ids_in_region(), (std::vector<std::string>{"changed", "local", "same"}))
      << "a refresh leaves the region list alone";
  EXPECT_TRUE(log.contains("TrackManager: existing map changed changed"));
  EXPECT_TRUE(log.contains("TrackManager: new track detected fresh"));
}

// An id from the service becomes part of a file name and of a request path, so one with a slash or
// a dot is refused before either is made. "ok_1-2" shows that digits, an underscore and a dash
// pass.
TEST_F(TrackManagerTest, AVenueIdThatCannotNameAFileIsRefusedWithoutARequest) {
  put_file(venue("known", "Known", "2016-01-01T00:00:00Z", "u1"));
  cloud.set_venues({venue("../evil", "Evil", "2016-01-05T00:00:00Z", "u1"), venue("a.b", "Dotted", "2016-01-05T00:00:00Z", "u1"),
                    venue("ok_1-2", "Fine", "2016-01-06T00:00:00Z", "u1")});
  auto m = make();
  m->init();
  m->refresh();
  EXPECT_EQ(venue_requests(), (std::vector<std::string>{"/api/v1/venues?start=0&per_page=100", "/api/v1/venues/ok_1-2"}));
  EXPECT_EQ(m->track_ids(), (std::vector<std::string>{"known", "ok_1-2"}));
  EXPECT_EQ(log.count_containing("TrackManager: refusing a venue whose id cannot name a track file"), 2u);
  EXPECT_FALSE(fs::exists(fs::path(data.path().toStdString()) / "evil.json"));

  // The full download refuses them too.
  QTemporaryDir empty;
  // make() would use the fixture's data folder, which holds tracks by now. A manager on an empty
  // folder is needed to get the full download, so its options are set by hand.
  TrackManagerOptions options;
  options.list_url = cloud.base_url() + "/api/v1/venues";
  TrackManager fresh(empty.path().toStdString(), base.path().toStdString(), options);
  fresh.refresh();
  EXPECT_EQ(fresh.track_ids(), (std::vector<std::string>{"ok_1-2"}));
}

TEST_F(TrackManagerTest, PagingFaultsEndThePagingAndTheRefreshGoesOn) {
  put_file(venue("known", "Known", "2016-01-01T00:00:00Z", "u1"));
  std::vector<Json> list;
  for (int i = 1; i <= 4; ++i) list.push_back(venue("n" + std::to_string(i), "N" + std::to_string(i), "2016-02-0" + std::to_string(i) + "T00:00:00Z", "u1"));
  cloud.set_venues(list, 2);
  // The page that starts at 2 is the broken one, so n3 and n4 do not arrive. The total of 9 is
  // wrong on purpose as well.
  cloud.break_venue_page(2);
  cloud.set_venue_total(9);
  auto m = make();
  m->init();
  m->refresh();
  // The broken page is asked for once, and the two venues from the page before it are still
  // fetched and added.
  EXPECT_EQ(venue_requests(), (std::vector<std::string>{"/api/v1/venues?start=0&per_page=100", "/api/v1/venues?start=2&per_page=2",
                                                        "/api/v1/venues/n1", "/api/v1/venues/n2"}));
  EXPECT_EQ(m->track_ids(), (std::vector<std::string>{"known", "n1", "n2"}));
  EXPECT_EQ(log.count_containing("Venue list JSON: could not get venue list"), 1u);
  // Nine announced against two received: the mismatch is logged and does not fail the refresh.
  EXPECT_TRUE(log.contains("TrackManager: track list count does not reflect downloaded track list size 9/2"));
}

TEST_F(TrackManagerTest, ANextPageOutsideTheCatalogueIsNotFollowed) {
  put_file(venue("known", "Known", "2016-01-01T00:00:00Z", "u1"));
  auto m = make();
  m->init();
  // The first address has the right path on another host and port; the second is empty. Neither
  // may lead to a second request.
  for (const std::string& next : {std::string("http://localhost:1/api/v1/venues?start=1"), std::string("")}) {
    SCOPED_TRACE(next);
    // The server outlives each pass, so its record is emptied for the count of one to hold both
    // times.
    cloud.clear_requests();
    cloud.script("GET", "/api/v1/venues",
                 FakeCloudServer::Reply::json(200, Json{{"total", 1}, {"venues", Json::array({Json{{"id", "known"}, {"updated", "u1"}}})}, {"nextURI", next}}));
    EXPECT_EQ(m->fetch_venue_list().size(), 1u);
    EXPECT_EQ(venue_requests().size(), 1u);
  }
  EXPECT_EQ(log.count_containing("TrackManager: not following the next page http://localhost:1/api/v1/venues?start=1: "
                                 "it is outside the list's own address"),
            1u);
}

TEST_F(TrackManagerTest, AFailingServerEndsTheRefreshAfterThreeAttemptsKeepingTheCatalogue) {
  put_file(venue("known", "Known", "2016-01-01T00:00:00Z", "u1"));
  cloud.fail_with(503, Json{{"error", "down"}});
  auto m = make();
  m->init();
  Outcome o;
  m->refresh(o.on_progress(), o.on_success(), o.on_fail());
  m->wait_idle();
  ASSERT_TRUE(o.done);
  EXPECT_FALSE(o.ok);
  // One error is reported for all the attempts, and it names the address that could not be read.
  EXPECT_EQ(o.error, "Error reading json doc from: " + cloud.base_url() + "/api/v1/venues?start=0&per_page=100");
  // The list request is tried three times, each attempt with its own log line, before the refresh
  // gives up. No venue is asked for after that.
  EXPECT_EQ(venue_requests().size(), 3u);
  EXPECT_EQ(log.count_containing("TrackManager: Failed to read: from "), 3u);
  EXPECT_EQ(m->track_ids(), (std::vector<std::string>{"known"}));

  // A short-list venue without "updated" fails the refresh too.
  cloud.serve();
  cloud.script("GET", "/api/v1/venues", FakeCloudServer::Reply::json(200, Json{{"total", 1}, {"venues", Json::array({Json{{"id", "x"}}})}}));
  // Without "updated" there is nothing to compare with the saved track. This call has no
  // callbacks, so the failure comes out as an exception on the calling thread.
  EXPECT_THROW(m->refresh(), std::runtime_error);
}

TEST_F(TrackManagerTest, AVenueAddressGivesTheCatalogueTrackOrADownloadThatStaysOutside) {
  put_file(venue("known", "Known", "2016-01-01T00:00:00Z", "u1"));
  cloud.set_venues({venue("remote", "Remote", "2017-01-01T00:00:00Z", "u1"),
                    venue("undated", "Undated", "", "u1")});
  auto m = make();
  m->init();
  EXPECT_FALSE(m->get_track_by_venue_uri(std::nullopt));
  // Answered from the catalogue; the empty request list below shows that the service was not
  // asked.
  EXPECT_EQ(m->get_track_by_venue_uri(cloud.base_url() + "/api/v1/venues/known")->name, "Known");
  EXPECT_TRUE(venue_requests().empty());
  auto remote = m->get_track_by_venue_uri(cloud.base_url() + "/api/v1/venues/remote");
  ASSERT_TRUE(remote);
  EXPECT_EQ(remote->name, "Remote");
  EXPECT_EQ(venue_requests(), (std::vector<std::string>{"/api/v1/venues/remote?expand=True"}));
  EXPECT_FALSE(m->get_track_by_id("remote")) << "a looked-up venue does not join the catalogue";
  // The creation time of "undated" is empty. The refusal is an empty result here, not an
  // exception.
  EXPECT_FALSE(m->download_track("undated")) << "a record without a creation time is refused";
}

TEST_F(TrackManagerTest, TheVenueAddressFollowsTheRegisteredService) {
  vantri::register_vantri_application("id", "secret", cloud.base_url());
  // No list address is given, so the manager takes it from the registered service.
  TrackManager m(data.path().toStdString(), base.path().toStdString());
  EXPECT_EQ(m.venue_url(), cloud.base_url() + "/api/v1/venues");
  // The registration is shared by the whole process and has to be taken back for the tests that
  // follow. The check above does not end the test when it fails, so this line still runs.
  vantri::unregister_vantri_application();
}

TEST_F(TrackManagerTest, AddedTracksAreSavedAndFoundAndBadIdsAreRefused) {
  auto m = make();
  TrackMap t = TrackMap::create_new();
  t.name = "Built";
  // create_new() supplies the id that names the file and the short id the track is found by; the
  // test adds just a name.
  m->add_track(t);
  EXPECT_TRUE(fs::exists(venues() / (*t.track_id + ".json")));
  EXPECT_EQ(m->find_track_by_short_id(t.short_id())->name, "Built");
  t.track_id = "../x";
  // The throw must come before the track is taken in: the catalogue still holds one track
  // afterwards.
  EXPECT_THROW(m->add_track(t), std::invalid_argument);
  EXPECT_EQ(m->track_ids().size(), 1u);
}

// What a catalogue that cannot be saved still does: it offers its tracks, and a refresh, threaded or not,
// and an added track are refused with the reason, asking the service nothing and writing nothing.
void expect_saves_nothing(TrackManager& m, FakeCloudServer& cloud) {
  // Two texts are in play: a refresh reports the toast built around the reason, while add_track()
  // throws the bare reason.
  const std::string refused = TrackManager::not_saved_toast(m.read_only_reason());
  Outcome refreshed;
  m.refresh(refreshed.on_progress(), refreshed.on_success(), refreshed.on_fail());
  m.wait_idle();
  // A refusal also goes through the fail callback, so a caller that waits for done is not left
  // hanging.
  ASSERT_TRUE(refreshed.done);
  EXPECT_FALSE(refreshed.ok);
  EXPECT_EQ(refreshed.error, refused);
  try {
    m.refresh();
    // Reached when the call returns without throwing, which would otherwise pass unnoticed.
    ADD_FAILURE() << "a refresh on the calling thread went ahead";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(e.what(), refused);
  }
  // Covers both refreshes above, and whatever the caller did before, so the server must not have
  // been asked for the list earlier in the test.
  EXPECT_EQ(cloud.count("/api/v1/venues"), 0u);

  const auto before = m.track_ids();
  TrackMap built = TrackMap::create_new();
  built.name = "Built";
  try {
    m.add_track(built);
    ADD_FAILURE() << "a built track was taken";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(e.what(), m.read_only_reason());
  }
  EXPECT_EQ(m.track_ids(), before);
  EXPECT_FALSE(fs::exists(m.tracks_user_dir() / (*built.track_id + ".json")));
}

// A venues folder that cannot be made (a data folder this user may only read; here a file in its place):
// the catalogue offers the built-in tracks all the same, from a folder of its own that goes with it, and
// saves nothing.
TEST_F(TrackManagerTest, AFolderThatCannotBeMadeOffersTheBuiltInTracksAndSavesNone) {
  // No user can make a folder below a regular file, whatever their rights, so this case needs no
  // change of permissions.
  const fs::path in_the_way = fs::path(data.path().toStdString()) / "in-the-way";
  write_text(in_the_way, "a file");
  TrackManagerOptions options;
  options.list_url = cloud.base_url() + "/api/v1/venues";
  auto m = std::make_unique<TrackManager>(in_the_way.string(), base.path().toStdString(), options);
  // The reason is known from the constructor on, before init(). The match ends at the colon, as
  // the text after it is left open.
  EXPECT_NE(m->read_only_reason().find("cannot create " + (in_the_way / "venues").string() + ": "), std::string::npos)
      << m->read_only_reason();
  Outcome loaded;
  m->init(loaded.on_progress(), loaded.on_success(), loaded.on_fail());
  ASSERT_TRUE(test::wait_until([&] { return loaded.done.load(); }, std::chrono::seconds(10), "load finished"));
  ASSERT_TRUE(loaded.ok) << loaded.error;
  EXPECT_EQ(m->track_ids().size(), 3u) << "the built-in tracks";
  // Noted while the manager lives, because the folder has to be looked for after it is gone.
  const fs::path stand_in = m->tracks_user_dir();
  EXPECT_NE(stand_in, in_the_way / "venues");

  expect_saves_nothing(*m, cloud);
  m.reset();
  EXPECT_FALSE(fs::exists(stand_in)) << "nothing left behind";
  EXPECT_TRUE(fs::is_regular_file(in_the_way));
}

// A data folder this user may only read: whatever it holds of the venues folder, the catalogue offers the
// tracks there or, where there are none, the built-in ones, reads a legacy file without writing it again,
// says why none can be saved and what to do, and saves nothing.
TEST_F(TrackManagerTest, ADataFolderThisUserMayOnlyReadOffersItsTracksOrTheBuiltInOnesAndSavesNone) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& venues)> arrange;
    bool blames_venues;  // the reason names the venues folder, else the data folder
    std::vector<std::string> ids;  // empty: the three built-in tracks
  };
  const std::vector<Case> cases{
      {"no venues folder", [](const fs::path&) {}, false, {}},
      {"an empty venues folder", [](const fs::path& v) { fs::create_directories(v); }, true, {}},
      {"a venues folder with a legacy file",
       [](const fs::path& v) {
         write_text(v / "good.json", venue("good", "Good", "2016-01-02T03:04:05Z", "u1").dump());
         write_text(v / "old.json", Json{{"venue", venue("legacy1", "Legacy", "2016-01-03T03:04:05", "u1")}}.dump());
       },
       true,
       {"good", "legacy1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir place;
    const fs::path folder = fs::path(place.path().toStdString()) / "velquist";
    const fs::path venues = folder / "venues";
    fs::create_directories(folder);
    c.arrange(venues);
    const auto set_modes = [&](bool writable) {
      // Mode 0555 takes away writing but keeps reading and entering, so the files inside can still
      // be listed and read. The first case has no venues folder, hence the check that the path
      // exists.
      for (const fs::path& p : {venues, folder}) {
        if (fs::exists(p)) fs::permissions(p, fs::perms(writable ? 0755 : 0555));
      }
    };
    // Must come before the manager is built, which finds out in its constructor what it may write.
    set_modes(false);
    // Declared after `place`, so it is destroyed first and the temporary folder can still be
    // removed. It also runs when the test is skipped or an assertion ends it early.
    struct Writable {
      std::function<void(bool)> set;
      ~Writable() { set(true); }  // the folder can be removed again
    } writable_again{set_modes};
    // The administrator passes any permission: the test's thread, and the catalogue's workers it starts,
    // go without that privilege.
    WithoutFilePrivilege unprivileged;
    // If the privilege cannot be given up, the modes above would not bind and the checks would
    // mean nothing, so the whole test is skipped with the reason.
    if (!unprivileged.cannot().empty()) GTEST_SKIP() << unprivileged.cannot();

    TrackManagerOptions options;
    options.list_url = cloud.base_url() + "/api/v1/venues";
    auto m = std::make_unique<TrackManager>(folder.string(), base.path().toStdString(), options);
    EXPECT_EQ(m->read_only_reason(),
              "this user may only read " + (c.blames_venues ? venues : folder).string() + "; make it writable for this user");
    m->init();
    if (c.ids.empty()) {
      EXPECT_EQ(m->track_ids().size(), 3u) << "the built-in tracks";
    } else {
      EXPECT_EQ(m->track_ids(), c.ids);
      // Loading a legacy record normally writes it out under its id, as an earlier test shows.
      // Here legacy1 must come from old.json alone.
      EXPECT_FALSE(fs::exists(venues / "legacy1.json")) << "a folder it may only read is not written to";
    }
    // The log spans all the cases. A legacy file that cannot be rewritten must not be reported as
    // one that could not be read.
    EXPECT_EQ(log.count_containing("TrackManager: failed to read track file"), 0u);
    expect_saves_nothing(*m, cloud);
    const fs::path stand_in = m->tracks_user_dir();
    m.reset();
    if (stand_in != venues) {
      EXPECT_FALSE(fs::exists(stand_in)) << "nothing left behind";
    }
    // blames_venues is true in just those cases where arrange() made the folder, so it also tells
    // whether the folder was there at the start.
    EXPECT_EQ(fs::exists(venues), c.blames_venues) << "the data folder as it was";
  }
}

}  // namespace track_manager_test
