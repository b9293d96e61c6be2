// One redraw of an analog dial in its steady state: the default look (ticks, label markers, the needle
// picture, the sweep ring, the central read-out) at 400 x 400, its background and tick layers cached.
// Each iteration moves the live value and paints the dial into an image, as a frame of the dashboard
// would. A second case paints the same dial with its cached layers thrown away every time, for scale.
#include "channel/system_channels.h"
#include "util/resources.h"
#include "widgets/gauges/analog_gauge.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>

namespace analog_gauge_bench {

using namespace velquist;

std::unique_ptr<AnalogGauge> make_dial(std::shared_ptr<ChannelData>& live) {
  SystemChannels::get_instance();
  auto gauge = std::make_unique<AnalogGauge>();
  gauge->set_gauge_config(JsonNode(Json{{"Settings", Json{{"visual_settings", Json{{"major_ticks_value_interval", 1000},
                                                                                   {"channel_value_multiplier", 1000}}}}}}));
  gauge->set_color_sequence(std::make_shared<ColorSequence>());
  gauge->setSize(QSizeF(400, 400));
  live = std::make_shared<ChannelData>();
  live->channel = "RPM";
  live->values = ChannelValues{};
  for (int i = 0; i < 500; ++i) live->values->push_back(6000 + 2000 * std::sin(i * 0.05));
  live->min = 0;
  live->max = 9000;
  live->units = "rpm";
  live->source = std::make_shared<SourceRef>(SourceRef::live());
  ChannelResults results;
  results.set("RPM", live);
  gauge->add_results({"RPM"}, results);
  // The needle picture is rendered on the next frame.
  QEventLoop loop;
  QTimer::singleShot(100, &loop, &QEventLoop::quit);
  loop.exec();
  return gauge;
}

void paint_once(AnalogGauge& gauge, QImage& target) {
  target.fill(Qt::transparent);
  QPainter p(&target);
  gauge.paint_dial(p);
}

void BM_AnalogDialRedrawCached(benchmark::State& state) {
  std::shared_ptr<ChannelData> live;
  auto gauge = make_dial(live);
  QImage target(400, 400, QImage::Format_ARGB32_Premultiplied);
  paint_once(*gauge, target);  // the layers are built here, once
  const int built = gauge->static_rebuilds();
  long i = 0;
  for (auto _ : state) {
    gauge->update_data_index(SourceRef::live(), i++ % 500);
    paint_once(*gauge, target);
    benchmark::DoNotOptimize(target.constBits());
  }
  if (gauge->static_rebuilds() != built) state.SkipWithError("the cached layers were rebuilt");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AnalogDialRedrawCached)->Unit(benchmark::kMicrosecond);

void BM_AnalogDialRedrawUncached(benchmark::State& state) {
  std::shared_ptr<ChannelData> live;
  auto gauge = make_dial(live);
  QImage target(400, 400, QImage::Format_ARGB32_Premultiplied);
  long i = 0;
  for (auto _ : state) {
    gauge->update_data_index(SourceRef::live(), i++ % 500);
    gauge->load_visual_settings(Json{{"minor_ticks_count", 4 + int(i % 2)}});
    paint_once(*gauge, target);
    benchmark::DoNotOptimize(target.constBits());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AnalogDialRedrawUncached)->Unit(benchmark::kMicrosecond);

}  // namespace analog_gauge_bench

int main(int argc, char** argv) {
  using namespace velquist;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  // The channel registry reads resource/ of the build tree, one folder above this program.
  set_resource_base(QCoreApplication::applicationDirPath().toStdString() + "/..");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
