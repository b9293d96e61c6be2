// The analysis screen's first showing of a chart with two long laps, and the x index alone; and the
// dashboard's steady state for a line chart gauge: four plotted channels of the live lap holding a full
// 500-sample buffer; each iteration appends one live sample to the buffer (which drops its oldest) and
// hands it to the gauge, which moves its series, its x index and the visible range.
#include "dashboard/lap_data.h"
#include "uix/graph/graph.h"
#include "widgets/gauges/line_chart_gauge.h"

#include <QGuiApplication>
#include <QQuickView>

#include "offscreen_main.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace line_chart_gauge_bench {

using namespace velquist;

const char* const kChannels[] = {"ElapsedTime", "Distance", "Speed", "RPM", "ThrottlePos", "WaterTemp"};

ChannelValueMap sample(long i) {
  ChannelValueMap v;
  v["ElapsedTime"] = 12.0 + i * (0.05 / 60.0);
  v["Distance"] = i * 0.002;
  v["Speed"] = 120 + 40 * std::sin(i * 0.01);
  v["RPM"] = 6000 + 2000 * std::sin(i * 0.013);
  v["ThrottlePos"] = 50 + 50 * std::sin(i * 0.02);
  v["WaterTemp"] = 90 + 5 * std::sin(i * 0.001);
  return v;
}

void BM_LiveSampleIntoFullLap(benchmark::State& state) {
  GaugeConfig::set_for_pages();
  ChannelMetaMap metas;
  for (const char* c : kChannels) metas.set(c, ChannelMeta{});
  const SourceRef live(0, "live");
  LapData buffer(metas, live);
  long i = 0;
  for (; i < long(LapData::MAX_LENGTH); ++i) buffer.append_lapdata(sample(i));

  Graph chart;
  chart.setSize(QSizeF(800, 300));
  LineChartGauge gauge;
  gauge.setSize(QSizeF(800, 300));
  gauge.set_chart(&chart);
  ChannelResults results;
  for (const auto& e : buffer.channel_data()) results.set(e.channel, e.data);
  gauge.add_results({"Speed", "RPM", "ThrottlePos", "WaterTemp", "ElapsedTime", "Distance"}, results);

  for (auto _ : state) {
    buffer.append_lapdata(sample(i++));
    gauge.update_data(live, 1, 1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LiveSampleIntoFullLap);

// The same, with one rendered frame of the window after every sample: the gauge's share of a frame when
// each live sample is drawn at once (the dashboard batches redraws, so this is the upper bound).
void BM_LiveSampleAndFrame(benchmark::State& state) {
  GaugeConfig::set_for_pages();
  ChannelMetaMap metas;
  for (const char* c : kChannels) metas.set(c, ChannelMeta{});
  const SourceRef live(0, "live");
  LapData buffer(metas, live);
  long i = 0;
  for (; i < long(LapData::MAX_LENGTH); ++i) buffer.append_lapdata(sample(i));

  QQuickView view;
  view.resize(800, 300);
  auto* chart = new Graph(view.contentItem());
  chart->setSize(QSizeF(800, 300));
  auto* gauge = new LineChartGauge(view.contentItem());
  gauge->setSize(QSizeF(800, 300));
  gauge->set_chart(chart);
  ChannelResults results;
  for (const auto& e : buffer.channel_data()) results.set(e.channel, e.data);
  gauge->add_results({"Speed", "RPM", "ThrottlePos", "WaterTemp", "ElapsedTime", "Distance"}, results);
  view.show();

  for (auto _ : state) {
    buffer.append_lapdata(sample(i++));
    gauge->update_data(live, 1, 1);
    QImage img = view.grabWindow();
    benchmark::DoNotOptimize(img.constBits());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LiveSampleAndFrame)->Unit(benchmark::kMicrosecond);

// A recorded lap of `minutes` at 50 samples a second: ElapsedTime, Distance, Speed and RPM.
ChannelResults recorded_lap(const SourceRef& lap, double minutes) {
  const std::size_t n = std::size_t(minutes * 60 * 50);
  ChannelValues t, d, speed, rpm;
  for (std::size_t i = 0; i < n; ++i) {
    t.push_back(double(i) / (50 * 60));
    d.push_back(double(i) * 0.0007);
    speed.push_back(120 + 40 * std::sin(double(i) * 0.01 + double(lap.lap())));
    rpm.push_back(6000 + 2000 * std::sin(double(i) * 0.013));
  }
  ChannelResults r;
  for (auto& [name, values] : {std::pair{"ElapsedTime", &t}, std::pair{"Distance", &d}, std::pair{"Speed", &speed},
                               std::pair{"RPM", &rpm}}) {
    auto data = std::make_shared<ChannelData>();
    data->channel = name;
    data->values = std::move(*values);
    data->min = 0;
    data->max = 10000;
    data->source = std::make_shared<SourceRef>(lap);
    r.set(name, data);
  }
  return r;
}

// The analysis screen's first showing of a line chart with two 10-minute laps: both laps handed to a new
// gauge (series, their x index and the chart's points), then one frame drawn.
void BM_FirstShowingTwoTenMinuteLaps(benchmark::State& state) {
  GaugeConfig::set_for_pages();
  const SourceRef a(1, 7), b(2, 7);
  const ChannelResults lap_a = recorded_lap(a, 10), lap_b = recorded_lap(b, 10);
  const std::vector<std::string> channels{"Speed", "RPM", "ElapsedTime", "Distance"};
  for (auto _ : state) {
    QQuickView view;
    view.resize(800, 300);
    auto* chart = new Graph(view.contentItem());
    chart->setSize(QSizeF(800, 300));
    auto* gauge = new LineChartGauge(view.contentItem());
    gauge->setSize(QSizeF(800, 300));
    gauge->set_chart(chart);
    gauge->add_results(channels, lap_a);
    gauge->add_results(channels, lap_b);
    view.show();
    QImage img = view.grabWindow();
    benchmark::DoNotOptimize(img.constBits());
  }
  state.SetItemsProcessed(state.iterations() * 2 * 4 * std::int64_t(10 * 60 * 50));
}
BENCHMARK(BM_FirstShowingTwoTenMinuteLaps)->Unit(benchmark::kMillisecond);

// The x index alone: the series of one channel of a 10-minute lap mapped sample by sample.
void BM_MapTenMinutesOfX(benchmark::State& state) {
  const std::size_t n = 10 * 60 * 50;
  for (auto _ : state) {
    ChannelPlot s;
    for (std::size_t i = 0; i < n; ++i) s.map_x(double(i) / (50 * 60), static_cast<long long>(i));
    benchmark::DoNotOptimize(s.x_keys.data());
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(n));
}
BENCHMARK(BM_MapTenMinutesOfX)->Unit(benchmark::kMicrosecond);

}  // namespace line_chart_gauge_bench

int main(int argc, char** argv) { return velquist::bench::run_offscreen(argc, argv); }
