// The two cloud catalogues (presets, tracks) page through their lists by the "nextURI" of each reply: a
// reply cannot keep them reading for ever or send them to another address.
#include "presets/preset_manager.h"
#include "tracks/track_manager.h"
#include "util/page_walk.h"

#include "support/fake_cloud_server.h"
#include "support/log_capture.h"
#include "support/wait.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <string>

using namespace velquist;
using velquist::test::FakeCloudServer;
using velquist::test::wait_until;

namespace catalogue_paging_test {

constexpr std::size_t kItems = 3;
constexpr std::size_t kPageSize = 2;  // two pages hold the list

Json mapping(int id, const std::string& base) {
  return Json{{"id", id}, {"URI", base + "/api/v1/mappings/" + std::to_string(id)}, {"name", "Preset " + std::to_string(id)},
              {"mapping", {{"nm", "Ch" + std::to_string(id)}}}, {"mapping_type", "analog"}, {"updated", "u1"},
              {"created", "2024-01-01"}, {"image_url", nullptr}};
}

Json venue(int n) {
  const double lat = 45.0 + n * 0.01;
  return Json{{"id", "t" + std::to_string(n)},        {"URI", "/api/v1/venues/t" + std::to_string(n)},
              {"name", "Track " + std::to_string(n)}, {"configuration", ""},
              {"country_code", "US"},                {"created", "2020-01-01T00:00:00Z"},
              {"updated", "u1"},                     {"length", 1.5},
              {"custom", false},                     {"start_finish", {lat, -93.2}},
              {"track_map_array", {{lat, -93.2}, {lat + 0.001, -93.2}}}, {"sector_points", Json::array()}};
}

struct Outcome {
  std::atomic<bool> done{false};
  std::atomic<bool> ok{false};
  std::string error;
  std::size_t items = 0;  // what the catalogue holds after the refresh
};

// One refresh of the preset (else the track) catalogue from the list at list_url, in fresh folders, awaited
// to its report. A reader still paging after `patience` has the server refuse it, which ends its reads, and
// the outcome says it had not ended.
void refresh_catalogue(bool presets, const std::string& list_url, FakeCloudServer& cloud, PageWalk::Ceiling ceiling,
                       std::chrono::seconds patience, Outcome& o, bool& ended) {
  QTemporaryDir data;
  QTemporaryDir base;
  auto on_success = [&o] {
    o.ok = true;
    o.done = true;
  };
  auto on_fail = [&o](const std::string& e) {
    o.error = e;
    o.done = true;
  };
  std::unique_ptr<PresetManager> preset_manager;
  std::unique_ptr<TrackManager> track_manager;
  if (presets) {
    PresetManagerOptions options;
    options.list_url = list_url;
    options.retry_delay = 0.01;
    options.paging = ceiling;
    preset_manager = std::make_unique<PresetManager>(data.path().toStdString(), base.path().toStdString(), options);
    preset_manager->refresh({}, on_success, on_fail);
  } else {
    TrackManagerOptions options;
    options.list_url = list_url;
    options.retry_delay = 0.01;
    options.paging = ceiling;
    track_manager = std::make_unique<TrackManager>(data.path().toStdString(), base.path().toStdString(), options);
    track_manager->refresh({}, on_success, on_fail);
  }
  ended = wait_until([&] { return o.done.load(); }, patience, "the refresh's end");
  if (!ended) cloud.refuse();
  if (preset_manager) preset_manager->wait_idle();
  if (track_manager) track_manager->wait_idle();
  EXPECT_TRUE(wait_until([&] { return o.done.load(); }, std::chrono::seconds(20), "the refresh's report"));
  o.items = presets ? preset_manager->presets().size() : track_manager->track_ids().size();
}

TEST(CataloguePaging, ANextPageReadBeforeBeyondTheTotalOrElsewhereEndsThePaging) {
  enum class Fault { LoopToFirst, Endless, OtherHost };
  struct Case {
    const char* name;
    bool presets;  // else tracks
    Fault fault;
    std::size_t list_requests;
  };
  const std::size_t bound = (kItems + kPageSize - 1) / kPageSize + PageWalk::MARGIN;
  const std::vector<Case> cases = {
      {"presets: the last page points back at the first", true, Fault::LoopToFirst, 2},
      {"presets: pages without end", true, Fault::Endless, bound},
      {"presets: the next page on another host", true, Fault::OtherHost, 2},
      {"tracks: the last page points back at the first", false, Fault::LoopToFirst, 2},
      {"tracks: pages without end", false, Fault::Endless, bound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    velquist::test::LogCapture log{spdlog::level::debug};
    FakeCloudServer cloud;
    FakeCloudServer other;
    const std::string list_path = c.presets ? "/api/v1/mappings" : "/api/v1/venues";
    // An empty catalogue reads the expanded list.
    const std::string first = cloud.base_url() + list_path + "?start=0&per_page=100&expand=1";
    const std::string elsewhere = other.base_url() + list_path + "?start=4&per_page=2&expand=1";
    if (c.presets) {
      cloud.set_mappings({mapping(1, cloud.base_url()), mapping(2, cloud.base_url()), mapping(3, cloud.base_url())}, kPageSize);
      if (c.fault != Fault::Endless) cloud.set_mapping_last_next(c.fault == Fault::LoopToFirst ? first : elsewhere);
    } else {
      cloud.set_venues({venue(1), venue(2), venue(3)}, kPageSize);
      if (c.fault != Fault::Endless) cloud.set_venue_last_next(c.fault == Fault::LoopToFirst ? first : elsewhere);
    }
    cloud.set_endless_paging(c.fault == Fault::Endless);

    Outcome o;
    bool ended = false;
    refresh_catalogue(c.presets, cloud.base_url() + list_path, cloud, {}, std::chrono::seconds(20), o, ended);
    ASSERT_TRUE(ended);

    EXPECT_TRUE(o.ok) << o.error;
    EXPECT_EQ(cloud.count(list_path), c.list_requests);
    EXPECT_TRUE(other.requests().empty());
    EXPECT_EQ(o.items, kItems);
    EXPECT_EQ(log.count_containing("not following the next page"), 1u);
  }
}

// A reply cannot raise the walk's ceiling: an announced total of 10^15 (or 2^63-1, whose page bound once
// overflowed) with a new next page on every page ends at the page ceiling, and pages that pile up bytes end
// at the byte ceiling; either way the refresh keeps what it gathered. Small ceilings stand in for the
// program's own, which are far beyond any real catalogue.
TEST(CataloguePaging, AWalkEndsAtItsCeilingWhateverThePagesAnnounceAndKeepsWhatItGathered) {
  constexpr long long kPages = 25;
  constexpr long long kHuge = 1'000'000'000'000'000LL;
  constexpr long long kMax = std::numeric_limits<long long>::max();
  constexpr std::size_t kBigItems = 8;
  // Two and a half venues' worth, as a read venue is held in memory: the third page crosses it.
  const std::size_t venue_bytes = PageWalk::held_bytes(Json::parse(venue(1).dump()));
  const std::size_t byte_ceiling = venue_bytes * 5 / 2;
  struct Case {
    const char* name;
    bool presets;  // else tracks
    long long total;
    std::size_t items;
    std::size_t page_size;
    bool endless;
    PageWalk::Ceiling ceiling;
    std::size_t list_requests;
    std::size_t kept;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"tracks: a total of 10^15, a next page on every page", false, kHuge, kItems, kPageSize, true, {kPages, 1u << 30},
       kPages, kItems, "25 pages were read"},
      {"presets: a total of 10^15, a next page on every page", true, kHuge, kItems, kPageSize, true, {kPages, 1u << 30},
       kPages, kItems, "25 pages were read"},
      {"tracks: a total of 2^63-1 in pages of one", false, kMax, kItems, 1, true, {kPages, 1u << 30}, kPages, kItems,
       "25 pages were read"},
      {"presets: a total of 2^63-1 in pages of one", true, kMax, kItems, 1, true, {kPages, 1u << 30}, kPages, kItems,
       "25 pages were read"},
      {"tracks: pages past the byte ceiling", false, kBigItems, kBigItems, 1, false, {1000, byte_ceiling}, 3, 3,
       "bytes, the most a catalogue is read in"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    velquist::test::LogCapture log{spdlog::level::debug};
    FakeCloudServer cloud;
    const std::string list_path = c.presets ? "/api/v1/mappings" : "/api/v1/venues";
    std::vector<Json> items;
    for (std::size_t i = 1; i <= c.items; ++i) {
      items.push_back(c.presets ? mapping(static_cast<int>(i), cloud.base_url()) : venue(static_cast<int>(i)));
    }
    if (c.presets) {
      cloud.set_mappings(items, c.page_size);
      cloud.set_mapping_total(c.total);
    } else {
      cloud.set_venues(items, c.page_size);
      cloud.set_venue_total(c.total);
    }
    cloud.set_endless_paging(c.endless);

    Outcome o;
    bool ended = false;
    refresh_catalogue(c.presets, cloud.base_url() + list_path, cloud, c.ceiling, std::chrono::seconds(60), o, ended);
    ASSERT_TRUE(ended);

    EXPECT_TRUE(o.ok) << o.error;
    EXPECT_EQ(cloud.count(list_path), c.list_requests);
    EXPECT_EQ(o.items, c.kept);
    EXPECT_EQ(log.count_containing("not following the next page"), 1u);
    EXPECT_EQ(log.count_containing(c.why), 1u);
  }
}

// A page's reply is read only up to the ceiling's page size, so no one page parses into more than a
// bounded multiple of it: a larger one is a failed read, and the refresh fails with nothing gathered.
TEST(CataloguePaging, APageLargerThanThePageBoundIsAFailedRead) {
  for (const bool presets : {true, false}) {
    SCOPED_TRACE(presets ? "presets" : "tracks");
    FakeCloudServer cloud;
    if (presets) {
      cloud.set_mappings({mapping(1, cloud.base_url()), mapping(2, cloud.base_url()), mapping(3, cloud.base_url())});
    } else {
      cloud.set_venues({venue(1), venue(2), venue(3)});
    }
    PageWalk::Ceiling ceiling;
    ceiling.page_body = 256;  // below the three items' text
    Outcome o;
    bool ended = false;
    const std::string list_path = presets ? "/api/v1/mappings" : "/api/v1/venues";
    refresh_catalogue(presets, cloud.base_url() + list_path, cloud, ceiling, std::chrono::seconds(20), o, ended);
    ASSERT_TRUE(ended);
    EXPECT_FALSE(o.ok);
    EXPECT_NE(o.error.find("Error reading json doc from: "), std::string::npos) << o.error;
    EXPECT_EQ(cloud.count(list_path), static_cast<std::size_t>(CloudCatalogue::READ_RETRIES));
    EXPECT_EQ(o.items, 0u);
  }
}

// A refresh's pages, records and pictures go to one service: they share one connection to it.
TEST(CataloguePaging, ARefreshReadsItsPagesRecordsAndPicturesOverOneConnection) {
  for (const bool presets : {true, false}) {
    SCOPED_TRACE(presets ? "presets" : "tracks");
    FakeCloudServer cloud;
    cloud.keep_alive(true);
    if (presets) {
      std::vector<Json> items;
      for (int id = 1; id <= 3; ++id) {
        Json item = mapping(id, cloud.base_url());
        item["image_url"] = cloud.base_url() + "/images/" + std::to_string(id) + ".png";
        cloud.set_file("/images/" + std::to_string(id) + ".png", std::string("\x89PNG\r\n\x1a\n", 8) + "img");
        items.push_back(item);
      }
      cloud.set_mappings(items, kPageSize);
    } else {
      cloud.set_venues({venue(1), venue(2), venue(3)}, kPageSize);
    }
    Outcome o;
    bool ended = false;
    const std::string list_path = presets ? "/api/v1/mappings" : "/api/v1/venues";
    refresh_catalogue(presets, cloud.base_url() + list_path, cloud, {}, std::chrono::seconds(20), o, ended);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(o.ok) << o.error;
    EXPECT_EQ(o.items, kItems);
    EXPECT_EQ(cloud.requests().size(), presets ? 5u : 2u);
    EXPECT_EQ(cloud.connections(), 1u);
  }
}

}  // namespace catalogue_paging_test
