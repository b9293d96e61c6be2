// Redrawing the dot and band gauges offscreen: a scatter plot of one 3000-sample lap (all dots in one
// vertex buffer) and a heat chart band of 2000 samples (one texture built from bytes). Each has a variant
// without the frame, the gauge's own share.
#include "util/json_node.h"
#include "widgets/gauges/heat_chart_gauge.h"
#include "widgets/gauges/scatter_plot_gauge.h"

#include <QGuiApplication>
#include <QQuickView>

#include "offscreen_main.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace chart_gauges_bench {

using namespace velquist;

std::shared_ptr<ChannelData> series(const char* channel, ChannelValues values) {
  auto d = std::make_shared<ChannelData>();
  d->channel = channel;
  d->values = std::move(values);
  d->min = 0;
  d->max = 200;
  d->source = std::make_shared<SourceRef>(3, 1);
  return d;
}

ChannelResults scatter_lap(int n) {
  ChannelValues lat, lon, speed;
  for (int i = 0; i < n; ++i) {
    lat.push_back(1.5 * std::cos(i * 0.01) + 0.2 * std::sin(i * 0.13));
    lon.push_back(1.2 * std::sin(i * 0.017));
    speed.push_back(100 + 90 * std::sin(i * 0.003));
  }
  ChannelResults r;
  r.set("LatG", series("LatG", lat));
  r.set("LonG", series("LonG", lon));
  r.set("Speed", series("Speed", speed));
  return r;
}

const char* const kScatterConfig = R"({
  "X Axis": {"channel": "LatG", "overrides": {"LatG": {"min_value": -2, "max_value": 2}}},
  "Y Axis": {"channel": "LonG", "overrides": {"LonG": {"min_value": -2, "max_value": 2}}},
  "Heat": {"channel": "Speed"}})";

struct ScatterScene {
  QQuickView view;
  ScatterPlotGauge* gauge;
  ScatterDotsLayer* layer;
  explicit ScatterScene(int n) {
    view.resize(600, 400);
    gauge = new ScatterPlotGauge(view.contentItem());
    gauge->setSize(QSizeF(600, 400));
    gauge->set_gauge_config(JsonNode(json::parse_lenient(kScatterConfig)));
    gauge->add_results({"LatG", "LonG", "Speed"}, scatter_lap(n));
    gauge->render();
    layer = new ScatterDotsLayer(gauge);
    const QRectF area = gauge->plot_area();
    layer->setPosition(area.topLeft());
    layer->setSize(area.size());
    layer->set_gauge(gauge);
    view.show();
  }
};

// The whole plot computed again: grid picture, 3000 dots.
void BM_ScatterRender3000(benchmark::State& state) {
  ScatterScene scene(3000);
  for (auto _ : state) scene.gauge->render();
  state.SetItemsProcessed(state.iterations() * 3000);
}
BENCHMARK(BM_ScatterRender3000)->Unit(benchmark::kMicrosecond);

// The same and a rendered frame: the vertex buffer and the grid texture built and drawn.
void BM_ScatterRedrawFrame3000(benchmark::State& state) {
  ScatterScene scene(3000);
  for (auto _ : state) {
    scene.gauge->render();
    QImage img = scene.view.grabWindow();
    benchmark::DoNotOptimize(img.constBits());
  }
  state.SetItemsProcessed(state.iterations() * 3000);
}
BENCHMARK(BM_ScatterRedrawFrame3000)->Unit(benchmark::kMicrosecond);

struct BandScene {
  QQuickView view;
  HeatChartBand band;
  HeatBandItem* item;
  static std::shared_ptr<ChannelData> xs(int n) {
    ChannelValues d;
    for (int i = 0; i < n; ++i) d.push_back(i * 0.0025);
    return series("Distance", d);
  }
  static std::shared_ptr<ChannelData> values(int n) {
    ChannelValues v;
    for (int i = 0; i < n; ++i) v.push_back(100 + 90 * std::sin(i * 0.01));
    return series("Speed", v);
  }
  explicit BandScene(int n) : band("Speed", xs(n), values(n)) {
    band.maxval = 200;
    view.resize(800, 60);
    item = new HeatBandItem(view.contentItem());
    item->setSize(QSizeF(800, 60));
    band.render(0);
    item->set_band(&band);
    view.show();
  }
};

// A band of 2000 samples sampled and painted into its bytes.
void BM_HeatBandRender2000(benchmark::State& state) {
  BandScene scene(2000);
  for (auto _ : state) {
    scene.band.render(0);
    benchmark::DoNotOptimize(scene.band.bytes.constData());
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_HeatBandRender2000)->Unit(benchmark::kMicrosecond);

// The same and a rendered frame: the texture uploaded from the bytes and drawn stretched.
void BM_HeatBandRedrawFrame2000(benchmark::State& state) {
  BandScene scene(2000);
  for (auto _ : state) {
    scene.band.render(0);
    QImage img = scene.view.grabWindow();
    benchmark::DoNotOptimize(img.constBits());
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_HeatBandRedrawFrame2000)->Unit(benchmark::kMicrosecond);

}  // namespace chart_gauges_bench

int main(int argc, char** argv) { return velquist::bench::run_offscreen(argc, argv); }
