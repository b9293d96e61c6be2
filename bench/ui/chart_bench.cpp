// Frame time of the chart widget: 4 plots of 100,000 points each in a 1000 x 500 chart, redrawn offscreen
// every frame as the visible x window moves. Three charts draw the same data in the same run: ours, ours
// with the per-column reduction switched off (every point of the window drawn), and the line series of
// QtCharts. Each iteration moves the window and renders one frame of the window into an image.
#include "uix/graph/graph.h"
#include "uix/graph/plot.h"

#include <QApplication>
#include <QQuickView>
#include <QQuickWindow>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace chart_bench {

using namespace velquist;

constexpr int kPlots = 4;
constexpr int kPoints = 100000;
constexpr int kWidth = 1000;
constexpr int kHeight = 500;

// A lap-like channel: slow swings, a faster ripple and some sharp spikes.
std::vector<QPointF> channel(int k) {
  std::vector<QPointF> pts(kPoints);
  for (int i = 0; i < kPoints; ++i) {
    const double x = i * 0.01;
    double y = 50 + 30 * std::sin(x * 0.05 * (k + 1)) + 10 * std::sin(x * 1.3 + k);
    if (i % 997 == 0) y += 15;
    pts[static_cast<std::size_t>(i)] = QPointF(x, y);
  }
  return pts;
}

const std::vector<std::vector<QPointF>>& data() {
  static const auto d = [] {
    std::vector<std::vector<QPointF>> all;
    for (int k = 0; k < kPlots; ++k) all.push_back(channel(k));
    return all;
  }();
  return d;
}

// The window moves back and forth over most of the lap, as when scrubbing through it.
double window_start(int64_t frame) { return static_cast<double>(frame % 20) * 0.5; }
constexpr double kWindowSpan = kPoints * 0.01 - 10.0;

void our_chart(benchmark::State& state, bool reduction) {
  QQuickView view;
  view.resize(kWidth, kHeight);
  view.setColor(Qt::black);
  auto* graph = new Graph(view.contentItem());
  graph->setSize(QSizeF(kWidth, kHeight));
  graph->setProperty("x_ticks_major", 50);
  graph->setProperty("y_ticks_major", 10);
  graph->setProperty("y_grid", true);
  const QColor colors[] = {Qt::red, Qt::green, Qt::cyan, Qt::yellow};
  std::vector<std::unique_ptr<LinePlot>> plots;
  for (int k = 0; k < kPlots; ++k) {
    auto plot = std::make_unique<LinePlot>();
    plot->set_color(colors[k]);
    plot->set_ymin(0.0);
    plot->set_ymax(100.0 + 10 * k);
    plot->set_points(data()[static_cast<std::size_t>(k)]);
    plot->set_column_reduction(reduction);
    graph->add_plot(plot.get());
    plots.push_back(std::move(plot));
  }
  view.show();
  int64_t frame = 0;
  for (auto _ : state) {
    const double x0 = window_start(frame++);
    graph->set_xrange(x0, x0 + kWindowSpan);
    QImage img = view.grabWindow();
    benchmark::DoNotOptimize(img.constBits());
  }
  for (auto& p : plots) graph->remove_plot(p.get());
  state.counters["points"] = kPlots * kPoints;
}

void BM_Chart(benchmark::State& state) { our_chart(state, true); }
void BM_ChartNoColumnReduction(benchmark::State& state) { our_chart(state, false); }

void BM_QtChartsLineSeries(benchmark::State& state) {
  auto* chart = new QChart;
  chart->legend()->hide();
  chart->setAnimationOptions(QChart::NoAnimation);
  auto* xaxis = new QValueAxis;
  xaxis->setTickCount(21);
  chart->addAxis(xaxis, Qt::AlignBottom);
  const QColor colors[] = {Qt::red, Qt::green, Qt::cyan, Qt::yellow};
  for (int k = 0; k < kPlots; ++k) {
    auto* series = new QLineSeries;
    QList<QPointF> pts(data()[static_cast<std::size_t>(k)].begin(), data()[static_cast<std::size_t>(k)].end());
    series->replace(pts);
    series->setColor(colors[k]);
    chart->addSeries(series);
    // Each channel keeps its own y scale, as in our chart.
    auto* yaxis = new QValueAxis;
    yaxis->setRange(0, 100 + 10 * k);
    yaxis->setVisible(k == 0);
    yaxis->setTickCount(11);
    chart->addAxis(yaxis, Qt::AlignLeft);
    series->attachAxis(xaxis);
    series->attachAxis(yaxis);
  }
  QChartView view(chart);
  view.resize(kWidth, kHeight);
  view.show();
  int64_t frame = 0;
  for (auto _ : state) {
    const double x0 = window_start(frame++);
    xaxis->setRange(x0, x0 + kWindowSpan);
    QCoreApplication::processEvents();
    QPixmap img = view.grab();
    benchmark::DoNotOptimize(img.cacheKey());
  }
  state.counters["points"] = kPlots * kPoints;
}

BENCHMARK(BM_Chart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartNoColumnReduction)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtChartsLineSeries)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace chart_bench

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
