// The end of a recording: the time from the logging stop until the writer has stored its last lap and
// ended, after recordings of 10 minutes and of one hour at 50 samples a second (laps of 90 s). The laps
// are kept as the recording goes, so the end stores only the last lap whatever the recording's length;
// the figures are printed (target: under 0.1 s each, the longer no slower than 1.5x the shorter).
#include "api/api_dispatcher.h"
#include "api/lgxapi.h"
#include "data/session_recorder.h"
#include "databus/databus.h"
#include "settings/system_settings.h"
#include "status/status_pump.h"
#include "util/log.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace velquist;

constexpr int kRate = 50;
constexpr int kLapRows = 90 * kRate;

struct RecorderParts {
  fs::path dir;
  std::unique_ptr<SystemSettings> settings;
  DataStore store{VELQUIST_SOURCE_DIR};
  DataBus bus;
  ApiDispatcher dispatcher;
  LgxApi api{nullptr, {}, {}, LgxApiOptions{nullptr, {}, &dispatcher}};
  StatusPump status_pump;
  std::map<int, double> stop_ms;

  RecorderParts() {
    spdlog::set_level(spdlog::level::warn);
    dir = fs::temp_directory_path() / ("velquist_recorder_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir / "data");
    fs::create_directories(dir / "home" / "Documents");
    settings = std::make_unique<SystemSettings>((dir / "data").string(), VELQUIST_SOURCE_DIR, SystemSettings::PrefsFactory{},
                                                PlatformFolders{HostPlatform::Linux, (dir / "home").string(), {}, {}});
    settings->userPrefs().wait_until_loaded(10);
    store.open_db((dir / "datastore.sq3").string());
  }
  ~RecorderParts() {
    for (const auto& [minutes, ms] : stop_ms) std::printf("stop after %d minutes of recording: %.2f ms\n", minutes, ms);
    if (stop_ms.count(10) && stop_ms.count(60)) {
      std::printf("the end of a 1-hour recording against a 10-minute one: %.2fx (target: at most 1.5x)\n",
                  stop_ms[60] / stop_ms[10]);
    }
    settings->userPrefs().wait_for_saves();
    fs::remove_all(dir);
  }
};

RecorderParts& parts() {
  static RecorderParts p;
  return p;
}

void BM_StopAfterRecording(benchmark::State& state) {
  auto& p = parts();
  const int minutes = static_cast<int>(state.range(0));
  SessionRecorder recorder(p.store, p.bus, p.api, *p.settings, p.status_pump);
  ChannelMetaMap metas;
  for (const char* name : {"Interval", "CurrentLap", "LapCount", "LapTime", "ElapsedTime", "Speed", "RPM"}) {
    metas[name].name = name;
    metas[name].sampleRate = kRate;
  }
  recorder.on_meta(metas);
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    recorder.start();
    const int rows = minutes * 60 * kRate;
    for (int r = 0; r < rows; ++r) {
      ChannelValueMap v;
      const int lap = r / kLapRows + 1;
      v["Interval"] = r * 20.0;
      v["CurrentLap"] = lap;
      v["LapCount"] = lap - 1;
      v["LapTime"] = lap > 1 ? 1.5 : 0.0;
      v["ElapsedTime"] = (r % kLapRows) / (60.0 * kRate);
      v["Speed"] = r % 300;
      v["RPM"] = r % 9000;
      recorder.on_sample(v);
      // As the logger streams: the writer keeps up (what is queued is no more than its next batch, which
      // may wait for the commit window).
      if (r % 1000 == 999) {
        while (recorder.queued() >= static_cast<std::size_t>(SessionRecorder::SAMPLE_QUEUE_UNCOMMITTED_INSERT_LIMIT)) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      }
    }
    while (recorder.queued() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    recorder.stop();
    recorder.wait_finished(60);
    total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  p.stop_ms[minutes] = total / static_cast<double>(state.iterations());
}
BENCHMARK(BM_StopAfterRecording)->Arg(10)->Arg(60)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
