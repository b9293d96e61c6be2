// The wait a user has from a screen switch to the first frame drawn after it, on the first visit of each
// main screen and on a later one. The whole application runs offscreen as the app tests start it
// (tests/support/ui/app_fixture.h: the fake logger on a pseudo-terminal, a temporary user data folder, the
// manual frame clock), then one second of frames lets it settle, as a user looks at the start screen
// before tapping. Each iteration starts a new application, so every first visit is a first one; the time
// reported is the real time from the switch (what the side menu runs 0.25 s after the tap) until the window
// has drawn its next frame. A later visit shows the start screen, then the screen again.
#include "support/ui/app_fixture.h"
#include "views/app/velquist_app.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickWindow>

#include "offscreen_main.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace screen_visit_bench {

using namespace velquist;
using namespace velquist::test;

const char* const kScreens[] = {"status", "config", "dash", "analysis"};

// Seconds from the switch to the next frame the window draws.
double switch_to_frame(AppFixture& app, const std::string& view) {
  bool drawn = false;
  const auto counter = QObject::connect(app.window(), &QQuickWindow::frameSwapped, [&] { drawn = true; });
  const auto start = std::chrono::steady_clock::now();
  app.app()._show_main_view(view);
  while (!drawn) {
    app.clock().tick();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  const auto end = std::chrono::steady_clock::now();
  QObject::disconnect(counter);
  return std::chrono::duration<double>(end - start).count();
}

void visit(benchmark::State& state, bool later) {
  const std::string view = kScreens[state.range(0)];
  state.SetLabel(view);
  // The manual time alone is reported: starting and ending the application count for nothing.
  for (auto _ : state) {
    AppFixtureOptions options;
    options.tips_seen = true;
    AppFixture app(std::move(options));
    if (!app.start()) {
      state.SkipWithError("the application did not start");
      return;
    }
    app.frames(1.0);
    if (later) {
      switch_to_frame(app, view);
      switch_to_frame(app, VelquistApp::VIEW_HOME);
      app.frames(1.0);
    }
    state.SetIterationTime(switch_to_frame(app, view));
  }
}

void BM_FirstVisit(benchmark::State& state) { visit(state, false); }
BENCHMARK(BM_FirstVisit)->DenseRange(0, 3)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_LaterVisit(benchmark::State& state) { visit(state, true); }
BENCHMARK(BM_LaterVisit)->DenseRange(0, 3)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace screen_visit_bench

int main(int argc, char** argv) { return velquist::bench::run_offscreen(argc, argv); }
