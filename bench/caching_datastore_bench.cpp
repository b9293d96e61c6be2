// One lap of 20 channels read through the analysis pages' data source from a store holding a one-hour
// session at 20 samples a second (30 laps of two minutes): uncached (the lap's first request, one query
// over the CurrentLap index) and cached (every later request).
#include "datastore/caching_analysis_datastore.h"
#include "util/log.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace velquist;

constexpr int kRate = 20;
constexpr int kRows = 3600 * kRate;
constexpr int kLapRows = 120 * kRate;
constexpr int kChannels = 20;

struct Fixture {
  fs::path dir;
  std::unique_ptr<CachingAnalysisDatastore> store;
  std::int64_t session = 0;
  std::vector<std::string> channels;

  Fixture() {
    spdlog::set_level(spdlog::level::warn);
    dir = fs::temp_directory_path() / ("velquist_caching_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    store = std::make_unique<CachingAnalysisDatastore>(VELQUIST_SOURCE_DIR);
    store->open_db((dir / "datastore.sq3").string());
    ChannelMetaMap metas;
    for (const char* name : {"CurrentLap", "LapCount", "LapTime", "ElapsedTime"}) metas[name].name = name;
    for (int i = 0; i < kChannels; ++i) {
      channels.push_back("Ch" + std::to_string(i));
      metas[channels.back()].name = channels.back();
    }
    session = store->init_session("hour", metas);
    {
      auto guard = store->lock();
      for (int r = 0; r < kRows; ++r) {
        ChannelValueMap v;
        const int lap = r / kLapRows + 1;
        v["CurrentLap"] = lap;
        v["LapCount"] = lap - 1;
        v["LapTime"] = lap > 1 ? 2.0 : 0.0;
        v["ElapsedTime"] = (r % kLapRows) / (60.0 * kRate);
        for (int i = 0; i < kChannels; ++i) v[channels[i]] = r * 0.01 + i;
        store->insert_sample_nocommit(v, session);
      }
      store->commit();
    }
    store->update_laps(session);
  }
  ~Fixture() {
    store.reset();
    fs::remove_all(dir);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_ReadLapUncached(benchmark::State& state) {
  auto& f = fixture();
  const SourceRef lap(15, f.session);
  for (auto _ : state) {
    state.PauseTiming();
    f.store->session_data_changed(f.session);  // forgets the session's channel data
    state.ResumeTiming();
    auto results = f.store->read_channel_data(lap, f.channels);
    benchmark::DoNotOptimize(results);
  }
  state.counters["samples"] = kLapRows * kChannels;
}
BENCHMARK(BM_ReadLapUncached)->Unit(benchmark::kMillisecond);

void BM_ReadLapCached(benchmark::State& state) {
  auto& f = fixture();
  const SourceRef lap(15, f.session);
  f.store->read_channel_data(lap, f.channels);
  for (auto _ : state) {
    auto results = f.store->read_channel_data(lap, f.channels);
    benchmark::DoNotOptimize(results);
  }
}
BENCHMARK(BM_ReadLapCached)->Unit(benchmark::kMicrosecond);

}  // namespace
