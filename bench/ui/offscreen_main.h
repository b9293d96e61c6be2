#pragma once
// The entry point of the widget benchmarks: an application object on the offscreen platform exists before
// the first widget, then the benchmarks run. `before` prepares what the program's own entry point would
// (style, fonts, resource folder).
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <functional>

namespace velquist::bench {

inline int run_offscreen(int argc, char** argv, const std::function<void()>& before = {}) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (before) before();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace velquist::bench
