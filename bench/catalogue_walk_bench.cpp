// The track catalogue's walk of its venue list over loopback: 20 pages of 100 short items each from the
// fake cloud service, which keeps connections open as HTTP/1.1 servers do. Prints the time per walk and
// the connections the walk opened (counter "connections"), which is where sharing connections between
// exchanges shows: on a real network each one is a TCP and a TLS handshake.
#include "tracks/track_manager.h"
#include "util/log.h"

#include "support/fake_cloud_server.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace {

using namespace velquist;
using velquist::test::FakeCloudServer;

constexpr int kVenues = 2000;

void BM_VenueListWalk(benchmark::State& state) {
  vlog::init(spdlog::level::warn);
  FakeCloudServer cloud;
  cloud.keep_alive(true);
  std::vector<Json> venues;
  for (int i = 0; i < kVenues; ++i) venues.push_back(Json{{"id", "t" + std::to_string(i)}, {"updated", "u1"}});
  cloud.set_venues(venues, 100);
  QTemporaryDir data;
  QTemporaryDir base;
  TrackManagerOptions options;
  options.list_url = cloud.base_url() + "/api/v1/venues";
  TrackManager tracks(data.path().toStdString(), base.path().toStdString(), options);
  const std::size_t before = cloud.connections();
  std::size_t walks = 0;
  for (auto _ : state) {
    const auto list = tracks.fetch_venue_list();
    if (list.size() != kVenues) state.SkipWithError("the walk did not read every venue");
    ++walks;
  }
  state.counters["connections"] = static_cast<double>(cloud.connections() - before) / static_cast<double>(walks);
  state.counters["pages"] = static_cast<double>(kVenues / 100);
}
BENCHMARK(BM_VenueListWalk)->Unit(benchmark::kMillisecond);

}  // namespace

// The fake service runs a Qt event loop on its thread, which wants an application object.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
