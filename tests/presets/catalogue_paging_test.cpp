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
};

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
    QTemporaryDir data;
    QTemporaryDir base;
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
    auto on_success = [&o] {
      o.ok = true;
      o.done = true;
    };
    auto on_fail = [&o](const std::string& e) {
      o.error = e;
      o.done = true;
    };
    std::unique_ptr<PresetManager> presets;
    std::unique_ptr<TrackManager> tracks;
    if (c.presets) {
      PresetManagerOptions options;
      options.preset_url = cloud.base_url() + list_path;
      options.retry_delay = 0.01;
      presets = std::make_unique<PresetManager>(data.path().toStdString(), base.path().toStdString(), options);
      presets->refresh({}, on_success, on_fail);
    } else {
      TrackManagerOptions options;
      options.venue_url = cloud.base_url() + list_path;
      options.retry_delay = 0.01;
      tracks = std::make_unique<TrackManager>(data.path().toStdString(), base.path().toStdString(), options);
      tracks->refresh({}, on_success, on_fail);
    }
    const bool ended = wait_until([&] { return o.done.load(); }, std::chrono::seconds(20), "the refresh's end");
    if (!ended) cloud.refuse();  // a reader that pages for ever then fails its reads and ends
    if (presets) presets->wait_idle();
    if (tracks) tracks->wait_idle();
    ASSERT_TRUE(wait_until([&] { return o.done.load(); }, std::chrono::seconds(20), "the refresh's report"));
    ASSERT_TRUE(ended);

    EXPECT_TRUE(o.ok) << o.error;
    EXPECT_EQ(cloud.count(list_path), c.list_requests);
    EXPECT_TRUE(other.requests().empty());
    EXPECT_EQ(c.presets ? presets->presets().size() : tracks->track_ids().size(), kItems);
    EXPECT_EQ(log.count_containing("not following the next page"), 1u);
  }
}

}  // namespace catalogue_paging_test
