// How long input waits at start-up: the longest the GUI thread is kept from its events at a stretch while
// the application starts. The whole application runs offscreen as the app tests start it
// (tests/support/ui/app_fixture.h: the fake logger on a pseudo-terminal, a temporary user data folder, the
// manual frame clock); the fixture times each of its passes (one frame of the clock and the events then
// due, which is where the frame clock's work and every queued call run).
//   longest_ms   the longest pass from the start screen shown until every screen is built ahead, and two
//                seconds of frames after (a frame is 16.7 ms; the target is a frame or two)
//   start_ms     the longest pass before, in which the start screen itself is built and first shown
//   prepared_ms  the real time from the start screen shown until every screen is built ahead
#include "support/ui/app_fixture.h"
#include "views/app/velquist_app.h"

#include "offscreen_main.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace startup_stall_bench {

using namespace velquist::test;

void BM_StartupLongestStall(benchmark::State& state) {
  double longest = 0, start = 0, prepared = 0;
  for (auto _ : state) {
    AppFixtureOptions options;
    options.tips_seen = true;
    // start() returns once the start screen shows; the logger connects and the store opens meanwhile.
    options.logger_connects = false;
    options.wait_for_store = false;
    AppFixture app(std::move(options));
    if (!app.start()) {
      state.SkipWithError("the application did not start");
      return;
    }
    start = std::max(start, app.longest_pass());
    app.reset_longest_pass();
    const auto from = std::chrono::steady_clock::now();
    if (!app.screens_prepared()) {
      state.SkipWithError("the screens were not built ahead");
      return;
    }
    prepared = std::max(prepared, std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count());
    app.frames(2.0);
    longest = std::max(longest, app.longest_pass());
  }
  state.counters["longest_ms"] = longest * 1e3;
  state.counters["start_ms"] = start * 1e3;
  state.counters["prepared_ms"] = prepared * 1e3;
}
BENCHMARK(BM_StartupLongestStall)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace startup_stall_bench

int main(int argc, char** argv) { return velquist::bench::run_offscreen(argc, argv); }
