// The time a quit takes, from the side menu's EXIT until the application object is gone, as the program's
// entry point ends it: the stop round on the link's worker (dashboard, pumps, link), the event loop's end,
// on_stop's wait and the teardown of the object graph and the screens. The whole application runs
// offscreen as the app tests start it (tests/support/ui/app_fixture.h), with the fake logger connected.
// Quit after the screens built ahead are there (the start screen only shown), and after a visit of each
// main screen. Target: under 0.1 s. The counters split it: the stop round with on_stop's wait (stop_ms)
// and the teardown of the application object (teardown_ms); hidden_ms is the time from EXIT until the
// window is no longer seen (hidden, or deleted with the QML engine).
#include "support/ui/app_fixture.h"
#include "views/app/velquist_app.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickWindow>

#include "offscreen_main.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>

namespace quit_bench {

using namespace velquist;
using namespace velquist::test;

void BM_Quit(benchmark::State& state) {
  const bool visited = state.range(0) != 0;
  state.SetLabel(visited ? "every screen visited" : "screens built ahead");
  double stop_s = 0, teardown_s = 0, hidden_s = 0;
  for (auto _ : state) {
    AppFixtureOptions options;
    options.tips_seen = true;
    AppFixture app(std::move(options));
    if (!app.start() || !app.screens_prepared()) {
      state.SkipWithError("the application did not start");
      return;
    }
    if (visited) {
      for (const char* view : {VelquistApp::VIEW_DASH, VelquistApp::VIEW_ANALYSIS, VelquistApp::VIEW_CONFIG,
                               VelquistApp::VIEW_STATUS, VelquistApp::VIEW_HOME}) {
        app.app()._show_main_view(view);
        app.frames(1.0);
      }
    }
    app.frames(1.0);
    std::optional<std::chrono::steady_clock::time_point> hidden_at;
    auto hidden = [&hidden_at] {
      if (!hidden_at) hidden_at = std::chrono::steady_clock::now();
    };
    QQuickWindow* window = app.window();
    QObject::connect(window, &QWindow::visibleChanged, window, [hidden](bool visible) {
      if (!visible) hidden();
    });
    QObject::connect(window, &QObject::destroyed, hidden);
    const auto start = std::chrono::steady_clock::now();
    app.app()._shutdown_app();
    while (app.quits() == 0) {
      app.clock().tick();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const bool stopped = app.app().on_stop();
    const auto stopped_at = std::chrono::steady_clock::now();
    app.end_app();
    const auto end = std::chrono::steady_clock::now();
    stop_s += std::chrono::duration<double>(stopped_at - start).count();
    hidden_s += std::chrono::duration<double>(hidden_at.value_or(end) - start).count();
    teardown_s += std::chrono::duration<double>(end - stopped_at).count();
    if (!stopped) {
      state.SkipWithError("the workers did not stop");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  // Where the time goes: the stop round with on_stop's wait, and the teardown of the application object.
  const double n = static_cast<double>(state.iterations());
  state.counters["stop_ms"] = 1000 * stop_s / n;
  state.counters["teardown_ms"] = 1000 * teardown_s / n;
  state.counters["hidden_ms"] = 1000 * hidden_s / n;
}
BENCHMARK(BM_Quit)->DenseRange(0, 1)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace quit_bench

int main(int argc, char** argv) { return velquist::bench::run_offscreen(argc, argv); }
