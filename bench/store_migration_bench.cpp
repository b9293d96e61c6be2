// The first open of a store the previous version wrote: the migration that gives each sample its lap (a
// column and an index on sample) and the rebuild of every session's laps it asks for, which walks every
// stored row once. Stores of one and of two recorded hours (sessions of 30 minutes at 50 samples a second,
// 100 channels, laps of 90 s) are opened from a fresh copy each time; the time per recorded hour is printed.
// The application opens its store on the opening worker, never on the GUI thread. A second open (nothing to
// migrate or rebuild) is timed too.
#include "datastore/datastore.h"
#include "support/previous_store.h"
#include "util/log.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace velquist;

constexpr int kRate = 50;
constexpr int kSessionMinutes = 30;
constexpr int kChannels = 100;
constexpr int kLapRows = 90 * kRate;

struct Stores {
  fs::path dir;
  std::map<int, fs::path> by_hours;  // the previous version's stores, never opened by this one
  std::map<int, double> first_open_ms;
  std::map<int, double> second_open_ms;

  Stores() {
    spdlog::set_level(spdlog::level::warn);
    dir = fs::temp_directory_path() / ("velquist_store_migration_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::vector<std::pair<std::string, int>> channels{
        {"Interval", kRate}, {"CurrentLap", 10}, {"LapCount", 10}, {"LapTime", 10}, {"ElapsedTime", 10}};
    while (channels.size() < kChannels) channels.emplace_back("Ch" + std::to_string(channels.size()), kRate);
    for (int hours : {1, 2}) {
      const fs::path path = dir / (std::to_string(hours) + "h.sq3");
      test::PreviousStore previous(path.string(), VELQUIST_SOURCE_DIR, dir);
      for (int s = 0; s < hours * 60 / kSessionMinutes; ++s) {
        const std::int64_t id = previous.session("drive " + std::to_string(s), channels);
        std::vector<std::optional<double>> row(channels.size());
        const int rows = kSessionMinutes * 60 * kRate;
        for (int r = 0; r < rows; ++r) {
          const int lap = r / kLapRows + 1;
          row[0] = r * 20.0;
          row[1] = lap;
          row[2] = lap - 1;
          row[3] = lap > 1 ? 1.5 : 0.0;
          row[4] = (r % kLapRows) / (60.0 * kRate);
          for (std::size_t i = 5; i < channels.size(); ++i) row[i] = (r * 7 + static_cast<int>(i) * 131) % 5000 * 0.1;
          previous.row(id, row);
        }
        for (int lap = 1; lap <= rows / kLapRows; ++lap) previous.lap(id, lap, 1.5);
      }
      previous.close();
      by_hours[hours] = path;
    }
  }
  ~Stores() {
    for (const auto& [hours, ms] : first_open_ms) {
      std::printf("first open of a store of %d recorded hour(s): %.0f ms (%.0f ms per recorded hour); a second open: "
                  "%.1f ms\n",
                  hours, ms, ms / hours, second_open_ms[hours]);
    }
    fs::remove_all(dir);
  }
};

Stores& stores() {
  static Stores s;
  return s;
}

void BM_FirstOpenOfAPreviousStore(benchmark::State& state) {
  auto& s = stores();
  const int hours = static_cast<int>(state.range(0));
  const fs::path copy = s.dir / "open.sq3";
  double first = 0, second = 0;
  for (auto _ : state) {
    fs::copy_file(s.by_hours.at(hours), copy, fs::copy_options::overwrite_existing);
    DataStore store(VELQUIST_SOURCE_DIR);
    auto start = std::chrono::steady_clock::now();
    store.open_db(copy.string());
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(ms / 1000.0);
    first += ms;
    start = std::chrono::steady_clock::now();
    store.open_db(copy.string());
    second += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    store.close();
  }
  s.first_open_ms[hours] = first / static_cast<double>(state.iterations());
  s.second_open_ms[hours] = second / static_cast<double>(state.iterations());
  state.counters["rows"] = hours * 3600.0 * kRate;
}
BENCHMARK(BM_FirstOpenOfAPreviousStore)->Arg(1)->Arg(2)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
