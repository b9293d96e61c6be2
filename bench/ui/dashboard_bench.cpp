// The dashboard's steady state: a logger streaming 100 channels at 50 samples a second into a shown page of
// 20 digital gauges and the gauge bar, drawn offscreen. Each iteration is one second of data: 50 samples
// through the data bus on a thread of its own (as the link's receive thread), the hand-over to the GUI
// thread and one rendered frame per 1/60 s on the frame clock. The counter "core_share" is the process
// CPU time per second of data (the target is under 0.10 of one core).
#include "databus/databus.h"
#include "databus/sample.h"
#include "settings/system_settings.h"
#include "tracks/track_manager.h"
#include "util/frame_clock.h"
#include "views/analysis/analysis_page.h"
#include "views/dashboard/dashboard_view.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <thread>

namespace dashboard_bench {

using namespace velquist;

constexpr int kChannels = 100;
constexpr int kRate = 50;
constexpr int kGauges = 20;

double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

std::string channel_name(int i) { return "Chan" + std::to_string(i); }

// A freeform page of 20 digital gauges in a 5 x 4 grid, one channel each.
Json page_config() {
  Json gauges = Json::array();
  for (int i = 0; i < kGauges; ++i) {
    const int col = i % 5, row = i / 5;
    gauges.push_back({{"center_x", 0.1 + 0.2 * col},
                      {"center_y", 0.125 + 0.25 * row},
                      {"size_hint_x", 0.2},
                      {"size_hint_y", 0.25},
                      {"config", {{"Gauge Type", {{"gauge", "Digital"}}}, {"Channel", {{"channel", channel_name(i)}}}}}});
  }
  return {{"dash_type", "freeform"}, {"dash_name", "Bench"}, {"locked", true}, {"gauges", gauges}};
}

void BM_DashboardSecondOfLiveData(benchmark::State& state) {
  QTemporaryDir dir;
  const std::string root = dir.path().toStdString();
  std::filesystem::create_directories(root + "/data");
  std::filesystem::create_directories(root + "/home/Documents");
  SystemSettings settings(root + "/data", VELQUIST_SOURCE_DIR, SystemSettings::PrefsFactory{},
                          PlatformFolders{HostPlatform::Linux, root + "/home", {}, {}});
  settings.userPrefs().wait_until_loaded(10);
  settings.userPrefs().set_pref_dict("dashboard", "bench_page", page_config());
  ManualFrameClock clock;
  set_frame_clock(&clock);
  {
    TrackManager tracks;
    DataBus bus;
    QQuickView window;
    window.resize(1280, 720);
    auto* view = new DashboardView(window.contentItem());
    view->setSize({1280, 720});
    view->init({nullptr, &tracks, nullptr, nullptr, &bus, &settings, nullptr, {}});
    window.show();
    view->on_enter();

    ChannelMetaCollection metas;
    for (int i = 0; i < kChannels; ++i) {
      ChannelMeta m;
      m.name = channel_name(i);
      m.sampleRate = kRate;
      m.max = 1000;
      m.precision = 1;
      metas.channel_metas.push_back(m);
    }
    Sample sample;
    sample.set_metas(metas);
    long long tick = 0;
    auto feed = [&] {
      Json d = Json::array();
      for (int c = 0; c < kChannels; ++c) d.push_back(500 + 400 * std::sin(tick * 0.02 + c));
      const int words = (kChannels - 1) / 32 + 1;
      for (int w = 0; w < words; ++w) {
        const int bits = std::min(32, kChannels - 32 * w);
        d.push_back(bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1);
      }
      sample.processData(d);
      bus.update_samples(sample);
      ++tick;
    };
    std::thread([&] {
      bus.update_channel_meta(metas);
      feed();
    }).join();
    // Warm up: metadata, the live lap and the gauges' first data.
    for (int i = 0; i < 30; ++i) {
      QCoreApplication::processEvents();
      clock.advance(1.0 / 60);
      window.grabWindow();
    }

    double cpu = 0;
    for (auto _ : state) {
      const double start = cpu_seconds();
      // One second: 60 frames, the 50 samples spread over them.
      int sent = 0;
      for (int frame = 0; frame < 60; ++frame) {
        const int due = (frame + 1) * kRate / 60;
        if (due > sent) {
          std::thread([&, n = due - sent] {
            for (int k = 0; k < n; ++k) feed();
          }).join();
          sent = due;
        }
        QCoreApplication::processEvents();
        clock.advance(1.0 / 60);
        QImage img = window.grabWindow();
        benchmark::DoNotOptimize(img.constBits());
      }
      cpu += cpu_seconds() - start;
    }
    state.counters["core_share"] = cpu / double(state.iterations());
    view->shutdown();
    delete view;
  }
  set_frame_clock(nullptr);
}
BENCHMARK(BM_DashboardSecondOfLiveData)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace dashboard_bench

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
