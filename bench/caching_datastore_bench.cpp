// One lap of 20 channels read through the analysis pages' data source from a store holding a one-hour
// session at 20 samples a second (30 laps of two minutes): uncached (the lap's first request, one query
// of the lap's rows) and cached (every later request).
//
// Then the same lap (lap 3 of the first session) read uncached from a store of one session and from a
// store of 50 (each 10 minutes at 50 samples a second, 20 channels, laps of 90 s, so every session has
// its lap 3): the read follows the lap, not the store; the ratio is printed (target: at most 1.5).
//
// And one lap (90 s, five channels) of a 10-minute and of a 2-hour session at 50 samples a second: the read
// follows the lap, not its session's length; the ratio is printed (target: at most 1.5).
#include "datastore/caching_analysis_datastore.h"
#include "sqlite/sqlite_db.h"
#include "util/log.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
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

// ---- one lap from stores of 1 and of 50 sessions ----

constexpr int kStoreRate = 50;
constexpr int kStoreRows = 600 * kStoreRate;
constexpr int kStoreLapRows = 90 * kStoreRate;
constexpr int kStoreChannels = 20;
constexpr int kManySessions = 50;

struct Stores {
  fs::path dir;
  std::vector<std::string> channels;
  std::map<int, std::unique_ptr<CachingAnalysisDatastore>> by_sessions;  // 1 and kManySessions
  std::int64_t first_session = 0;
  std::map<int, double> lap_ms;  // mean read time of the lap by store, of the last run; printed at the end

  Stores() {
    spdlog::set_level(spdlog::level::warn);
    dir = fs::temp_directory_path() / ("velquist_lap_read_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path one = dir / "one.sq3", many = dir / "many.sq3";
    {
      // A recorded session: the recorder's inserts, its laps detected as the recorder does.
      CachingAnalysisDatastore store(VELQUIST_SOURCE_DIR);
      store.open_db(one.string());
      ChannelMetaMap metas;
      for (const char* name : {"Interval", "Utc", "CurrentLap", "LapCount", "LapTime", "ElapsedTime", "Distance"}) {
        metas[name].name = name;
      }
      for (int i = 0; i < kStoreChannels; ++i) {
        channels.push_back("Ch" + std::to_string(i));
        metas[channels.back()].name = channels.back();
      }
      first_session = store.init_session("first", metas);
      auto guard = store.lock();
      for (int r = 0; r < kStoreRows; ++r) {
        ChannelValueMap v;
        const int lap = r / kStoreLapRows + 1;
        v["Interval"] = r * 20.0;
        v["Utc"] = 1717171717000.0 + r * 20.0;
        v["CurrentLap"] = lap;
        v["LapCount"] = lap - 1;
        v["LapTime"] = lap > 1 ? 1.5 + 0.01 * lap : 0.0;
        v["ElapsedTime"] = (r % kStoreLapRows) / (60.0 * kStoreRate);
        v["Distance"] = (r % kStoreLapRows) * 0.001;
        for (int i = 0; i < kStoreChannels; ++i) v[channels[i]] = (r * 7 + i * 131) % 5000 * 0.1;
        store.insert_sample_nocommit(v, first_session);
      }
      store.commit();
      store.update_laps(first_session);
    }
    fs::copy_file(one, many);
    {
      // The other sessions, recorded one after the other: copies of the first with rows of their own.
      auto db = SqliteDb::open(many.string());
      std::string columns;
      {
        Statement info = db->prepare("PRAGMA table_info(datapoint)");
        while (info.step()) {
          const std::string name = info.column_text(1);
          if (name != "id" && name != "sample_id") columns += ", \"" + name + "\"";
        }
      }
      db->begin_if_needed();
      Statement session = db->prepare("INSERT INTO session (name, notes, date) SELECT ?, notes, date FROM session WHERE id = ?");
      Statement channel_rows = db->prepare(
          "INSERT INTO channel SELECT ?, name, units, min_value, max_value, sample_rate, smoothing, precision FROM channel "
          "WHERE session_id = ?");
      Statement samples = db->prepare("INSERT INTO sample (id, session_id) SELECT id + ?, ? FROM sample WHERE session_id = ?");
      Statement datapoints = db->prepare("INSERT INTO datapoint (sample_id" + columns + ") SELECT sample_id + ?" + columns +
                                         " FROM datapoint WHERE sample_id BETWEEN ? AND ? ORDER BY id");
      for (int k = 1; k < kManySessions; ++k) {
        session.bind(1, std::string_view("session " + std::to_string(k + 1)));
        session.bind(2, first_session);
        session.run();
        session.reset();
        const std::int64_t id = db->last_insert_rowid();
        const std::int64_t offset = static_cast<std::int64_t>(k) * kStoreRows;
        channel_rows.bind(1, id);
        channel_rows.bind(2, first_session);
        channel_rows.run();
        channel_rows.reset();
        samples.bind(1, offset);
        samples.bind(2, id);
        samples.bind(3, first_session);
        samples.run();
        samples.reset();
        datapoints.bind(1, offset);
        datapoints.bind(2, std::int64_t{1});
        datapoints.bind(3, static_cast<std::int64_t>(kStoreRows));
        datapoints.run();
        datapoints.reset();
      }
      db->commit();
    }
    for (const auto& [sessions, path] : {std::pair{1, one}, std::pair{kManySessions, many}}) {
      auto store = std::make_unique<CachingAnalysisDatastore>(VELQUIST_SOURCE_DIR);
      store->open_db(path.string());  // detects the copies' laps
      by_sessions[sessions] = std::move(store);
    }
  }
  ~Stores() {
    if (lap_ms.count(1) && lap_ms.count(kManySessions)) {
      std::printf("one lap: %.2f ms from a store of 1 session, %.2f ms from a store of %d: %.2fx (target: at most 1.5x)\n",
                  lap_ms[1], lap_ms[kManySessions], kManySessions, lap_ms[kManySessions] / lap_ms[1]);
    }
    by_sessions.clear();
    fs::remove_all(dir);
  }
};

Stores& stores() {
  static Stores s;
  return s;
}

void BM_ReadLapOfStore(benchmark::State& state) {
  auto& s = stores();
  const int sessions = static_cast<int>(state.range(0));
  CachingAnalysisDatastore& store = *s.by_sessions.at(sessions);
  if (store.get_sessions().size() != std::size_t(sessions)) {
    state.SkipWithError("the store does not hold its sessions");
    return;
  }
  const SourceRef lap(3, s.first_session);
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    store.session_data_changed(s.first_session);  // forgets the session's channel data
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    auto results = store.read_channel_data(lap, s.channels);
    total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(results);
  }
  s.lap_ms[sessions] = total / static_cast<double>(state.iterations());
  state.counters["samples"] = kStoreLapRows * kStoreChannels;
}
BENCHMARK(BM_ReadLapOfStore)->Arg(1)->Arg(kManySessions)->Unit(benchmark::kMillisecond);

// ---- one lap of a 10-minute and of a 2-hour session ----

// A store of one recorded session of `minutes` at 50 samples a second, five channels besides the lap
// channels, laps of 90 s.
constexpr int kLengthChannels = 5;

struct Lengths {
  fs::path dir;
  std::vector<std::string> channels;
  std::map<int, std::unique_ptr<CachingAnalysisDatastore>> by_minutes;  // 10 and 120
  std::map<int, std::int64_t> session;
  std::map<int, double> lap_ms;

  Lengths() {
    spdlog::set_level(spdlog::level::warn);
    dir = fs::temp_directory_path() / ("velquist_lap_length_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (int i = 0; i < kLengthChannels; ++i) channels.push_back("Ch" + std::to_string(i));
    for (int minutes : {10, 120}) {
      auto store = std::make_unique<CachingAnalysisDatastore>(VELQUIST_SOURCE_DIR);
      store->open_db((dir / (std::to_string(minutes) + ".sq3")).string());
      ChannelMetaMap metas;
      for (const char* name : {"Interval", "CurrentLap", "LapCount", "LapTime", "ElapsedTime"}) metas[name].name = name;
      for (const auto& c : channels) metas[c].name = c;
      const std::int64_t id = store->init_session("drive", metas);
      {
        auto guard = store->lock();
        const int rows = minutes * 60 * kStoreRate;
        for (int r = 0; r < rows; ++r) {
          ChannelValueMap v;
          const int lap = r / kStoreLapRows + 1;
          v["Interval"] = r * 20.0;
          v["CurrentLap"] = lap;
          v["LapCount"] = lap - 1;
          v["LapTime"] = lap > 1 ? 1.5 : 0.0;
          v["ElapsedTime"] = (r % kStoreLapRows) / (60.0 * kStoreRate);
          for (int i = 0; i < kLengthChannels; ++i) v[channels[i]] = (r * 7 + i * 131) % 5000 * 0.1;
          store->insert_sample_nocommit(v, id);
        }
        store->commit();
      }
      store->update_laps(id);
      session[minutes] = id;
      by_minutes[minutes] = std::move(store);
    }
  }
  ~Lengths() {
    if (lap_ms.count(10) && lap_ms.count(120)) {
      std::printf("one lap: %.2f ms of a 10-minute session, %.2f ms of a 2-hour one: %.2fx (target: at most 1.5x)\n",
                  lap_ms[10], lap_ms[120], lap_ms[120] / lap_ms[10]);
    }
    by_minutes.clear();
    fs::remove_all(dir);
  }
};

Lengths& lengths() {
  static Lengths l;
  return l;
}

void BM_ReadLapOfSessionMinutes(benchmark::State& state) {
  auto& l = lengths();
  const int minutes = static_cast<int>(state.range(0));
  CachingAnalysisDatastore& store = *l.by_minutes.at(minutes);
  const std::int64_t id = l.session.at(minutes);
  const SourceRef lap(3, id);
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    store.session_data_changed(id);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    auto results = store.read_channel_data(lap, l.channels);
    total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(results);
  }
  l.lap_ms[minutes] = total / static_cast<double>(state.iterations());
  state.counters["samples"] = kStoreLapRows * kLengthChannels;
}
BENCHMARK(BM_ReadLapOfSessionMinutes)->Arg(10)->Arg(120)->Unit(benchmark::kMillisecond);

}  // namespace
