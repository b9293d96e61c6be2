// One redraw of an analog dial in its steady state at 400 x 400, its cached layers built: each iteration
// moves the live value and paints the dial into an image, as a frame of the dashboard would. The looks:
// the default (ticks, label markers, the needle picture, a thin sweep ring, the central read-out), a sweep
// with glow on a dark dial (the wide antialiased arcs that cost most) and the legacy look (the dashboard's
// default pages: a thick sweep ring and the read-out). The same dials with their sweep rings stroked anew
// each frame (the painting the cached ring pictures replaced), the same dials with their central labels
// drawn as text each frame (the painting the labels' pictures replaced), and the default dial with its
// cached layers thrown away every time, for scale. Times are the process's CPU time: the raster engine hands large blends
// to helper threads.
#include "channel/system_channels.h"
#include "util/resources.h"
#include "widgets/gauges/analog_gauge.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <QImage>
#include <QPainter>

#include "offscreen_main.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace analog_gauge_bench {

using namespace velquist;

enum Look { kDefault, kSweepGlow, kLegacy };

Json look_config(Look look) {
  switch (look) {
    case kSweepGlow:
      return Json{{"Settings",
                   Json{{"visual_settings", Json{{"major_ticks_value_interval", 1000},
                                                 {"channel_value_multiplier", 1000},
                                                 {"background_color", {0.12, 0.12, 0.14, 1}},
                                                 {"label_markers_color", {1, 1, 1, 1}},
                                                 {"major_ticks_color", {1, 1, 1, 1}},
                                                 {"minor_ticks_color", {0.7, 0.7, 0.7, 1}},
                                                 {"central_markers_color", {{1, 1, 1, 1}, {0.8, 0.8, 0.8, 1}}},
                                                 {"sweep_line_properties", {{1, 1, 1, 0.15}, {1, 0, 0, 1}, true, 0.08, 0.0}}}}}}};
    case kLegacy:
      return Json::object();
    case kDefault:
    default:
      return Json{{"Settings", Json{{"visual_settings", Json{{"major_ticks_value_interval", 1000},
                                                             {"channel_value_multiplier", 1000}}}}}};
  }
}

std::unique_ptr<AnalogGauge> make_dial(Look look, std::shared_ptr<ChannelData>& live) {
  SystemChannels::get_instance();
  auto gauge = std::make_unique<AnalogGauge>();
  gauge->set_gauge_config(JsonNode(look_config(look)));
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

void paint_once(AnalogGauge& gauge, QImage& target, AnalogGauge::SweepPainting sweeps = AnalogGauge::SweepPainting::cached,
                AnalogGauge::LabelPainting labels = AnalogGauge::LabelPainting::cached) {
  target.fill(Qt::transparent);
  QPainter p(&target);
  gauge.paint_dial(p, sweeps, labels);
}

void redraw(benchmark::State& state, AnalogGauge::SweepPainting sweeps,
            AnalogGauge::LabelPainting labels = AnalogGauge::LabelPainting::cached) {
  std::shared_ptr<ChannelData> live;
  auto gauge = make_dial(Look(state.range(0)), live);
  QImage target(400, 400, QImage::Format_ARGB32_Premultiplied);
  gauge->update_data_index(SourceRef::live(), 0);
  paint_once(*gauge, target, sweeps, labels);  // the layers and the rings' pictures are built here, once
  const int built = gauge->static_rebuilds();
  const int pictures = gauge->sweep_pictures_drawn();
  long i = 0;
  for (auto _ : state) {
    gauge->update_data_index(SourceRef::live(), i++ % 500);
    paint_once(*gauge, target, sweeps, labels);
    benchmark::DoNotOptimize(target.constBits());
  }
  if (gauge->static_rebuilds() != built || gauge->sweep_pictures_drawn() != pictures) {
    state.SkipWithError("the cached layers were rebuilt");
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_AnalogDialRedraw(benchmark::State& state) { redraw(state, AnalogGauge::SweepPainting::cached); }
BENCHMARK(BM_AnalogDialRedraw)->ArgName("look")->Arg(kDefault)->Arg(kSweepGlow)->Arg(kLegacy)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

void BM_AnalogDialRedrawStroked(benchmark::State& state) { redraw(state, AnalogGauge::SweepPainting::stroked); }
BENCHMARK(BM_AnalogDialRedrawStroked)->ArgName("look")->Arg(kDefault)->Arg(kSweepGlow)->Arg(kLegacy)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

void BM_AnalogDialRedrawTextDrawn(benchmark::State& state) {
  redraw(state, AnalogGauge::SweepPainting::cached, AnalogGauge::LabelPainting::drawn);
}
BENCHMARK(BM_AnalogDialRedrawTextDrawn)->ArgName("look")->Arg(kDefault)->Arg(kSweepGlow)->Arg(kLegacy)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

void BM_AnalogDialRedrawUncached(benchmark::State& state) {
  std::shared_ptr<ChannelData> live;
  auto gauge = make_dial(kDefault, live);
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
BENCHMARK(BM_AnalogDialRedrawUncached)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

}  // namespace analog_gauge_bench

int main(int argc, char** argv) {
  // The channel registry reads resource/ of the build tree, one folder above this program.
  return velquist::bench::run_offscreen(argc, argv, [] {
    velquist::set_resource_base(QCoreApplication::applicationDirPath().toStdString() + "/..");
  });
}
