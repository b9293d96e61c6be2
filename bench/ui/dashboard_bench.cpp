// The dashboard's steady state: a logger streaming 100 channels at 50 samples a second into the shown
// dashboard, drawn offscreen. Each iteration is one second of data: 50 samples through the data bus on a
// thread of its own (as the link's receive thread), the hand-over to the GUI thread and one rendered frame
// per 1/60 s on the frame clock. The counter "core_share" is the process CPU time per second of data.
//   BM_DashboardSecondOfLiveData: a page of 20 bare digital gauges and the gauge bar (the data's path; the
//     target is under 0.10 of one core).
//   BM_DashboardDefaultPagesSecondOfLiveData: the screen as the program builds it (DashboardView.qml, the
//     Material style, the program's fonts) on its first default page, two analog dials in the legacy look
//     and three digital read-outs, with the gauge bar's lap time, time delta and speed: what a user sees on
//     a first start. The logger sends its lap timing too, as one on a lap does: the running elapsed time,
//     a predicted time that moves every fifth sample, the last lap time and the lap counts, which hold.
#include "databus/databus.h"
#include "databus/sample.h"
#include "settings/system_settings.h"
#include "theme/fonts.h"
#include "tracks/track_manager.h"
#include "util/frame_clock.h"
#include "views/analysis/analysis_page.h"
#include "views/dashboard/dashboard_view.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickView>
#include <QTemporaryDir>

#include "offscreen_main.h"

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

// The channels the logger streams: the default pages' channels and the lap timing first, then "ChanN" up
// to kChannels.
std::vector<std::string> streamed_channels() {
  std::vector<std::string> names{"RPM", "Speed", "WaterTemp", "OilPress", "LapCount", "ElapsedTime", "PredTime",
                                 "LapTime", "CurrentLap"};
  for (int i = int(names.size()); i < kChannels; ++i) names.push_back(channel_name(i));
  return names;
}

// A channel's value at a sample: the lap timing as a logger sends it after a first lap (minutes), any
// other channel a wave.
double value_of(const std::string& name, long long tick, int c) {
  if (name == "ElapsedTime") return 0.2 + double(tick) / kRate / 60.0;
  if (name == "PredTime") return 1.5 + 0.001 * double(tick / 5 % 7);
  if (name == "LapTime") return 1.52;
  if (name == "CurrentLap") return 0;  // with the count held: no new lap to blink
  if (name == "LapCount") return 1;
  return 500 + 400 * std::sin(double(tick) * 0.02 + c);
}

// Streams a second of data at a time into a dashboard shown in `window` and counts the process's CPU time.
void run_seconds(benchmark::State& state, QQuickView& window, DataBus& bus, ManualFrameClock& clock,
                 const std::vector<std::string>& names) {
  ChannelMetaCollection metas;
  for (const std::string& name : names) {
    ChannelMeta m;
    m.name = name;
    m.sampleRate = kRate;
    m.max = 1000;
    m.precision = 1;
    metas.channel_metas.push_back(m);
  }
  const int count = int(names.size());
  Sample sample;
  sample.set_metas(metas);
  long long tick = 0;
  auto feed = [&] {
    Json d = Json::array();
    for (int c = 0; c < count; ++c) d.push_back(value_of(names[std::size_t(c)], tick, c));
    const int words = (count - 1) / 32 + 1;
    for (int w = 0; w < words; ++w) {
      const int bits = std::min(32, count - 32 * w);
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
  // Warm up: metadata, the live lap and the gauges' first data (asked for 0.5 s after the lap came).
  for (int i = 0; i < 60; ++i) {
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
}

struct BenchSettings {
  QTemporaryDir dir;
  std::unique_ptr<SystemSettings> settings;
  BenchSettings() {
    const std::string root = dir.path().toStdString();
    std::filesystem::create_directories(root + "/data");
    std::filesystem::create_directories(root + "/home/Documents");
    settings = std::make_unique<SystemSettings>(root + "/data", VELQUIST_SOURCE_DIR, SystemSettings::PrefsFactory{},
                                                PlatformFolders{HostPlatform::Linux, root + "/home", {}, {}});
    settings->userPrefs().wait_until_loaded(10);
  }
};

void BM_DashboardSecondOfLiveData(benchmark::State& state) {
  BenchSettings bench;
  bench.settings->userPrefs().set_pref_dict("dashboard", "bench_page", page_config());
  ManualFrameClock clock;
  set_frame_clock(&clock);
  {
    TrackManager tracks;
    DataBus bus;
    QQuickView window;
    window.resize(1280, 720);
    auto* view = new DashboardView(window.contentItem());
    view->setSize({1280, 720});
    view->init({nullptr, &tracks, nullptr, nullptr, &bus, bench.settings.get(), nullptr, {}});
    window.show();
    view->on_enter();
    std::vector<std::string> names;
    for (int i = 0; i < kChannels; ++i) names.push_back(channel_name(i));
    run_seconds(state, window, bus, clock, names);
    view->shutdown();
    delete view;
  }
  set_frame_clock(nullptr);
}
BENCHMARK(BM_DashboardSecondOfLiveData)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DashboardDefaultPagesSecondOfLiveData(benchmark::State& state) {
  BenchSettings bench;  // no pages stored: the dashboard takes the default ones
  ManualFrameClock clock;
  set_frame_clock(&clock);
  {
    TrackManager tracks;
    DataBus bus;
    QQuickView window;
    window.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    window.resize(1280, 720);
    QQmlComponent component(window.engine(), QUrl(QStringLiteral("qrc:/qt/qml/Velquist/src/views/dashboard/DashboardView.qml")));
    auto* view = qobject_cast<DashboardView*>(component.create());
    if (!view) {
      state.SkipWithError(component.errorString().toStdString().c_str());
      set_frame_clock(nullptr);
      return;
    }
    view->init({nullptr, &tracks, nullptr, nullptr, &bus, bench.settings.get(), nullptr, {}});
    view->setParentItem(window.contentItem());
    view->setSize({1280, 720});
    window.show();
    view->on_enter();
    run_seconds(state, window, bus, clock, streamed_channels());
    view->shutdown();
    delete view;
  }
  set_frame_clock(nullptr);
}
BENCHMARK(BM_DashboardDefaultPagesSecondOfLiveData)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace dashboard_bench

int main(int argc, char** argv) {
  // As the program's entry point sets them, before the first control is built.
  return velquist::bench::run_offscreen(argc, argv, [] {
    QQuickStyle::setStyle("Material");
    velquist::register_fonts();
  });
}
