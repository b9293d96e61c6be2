// How long WRITE keeps the GUI thread from its events while the note of unfinished writes
// (unsaved_writes.json) holds other loggers' entries: the whole application runs offscreen as the app tests
// start it (tests/support/ui/app_fixture.h: the fake logger on a pseudo-terminal, a temporary user data
// folder, the manual frame clock), with a note of `entries` other loggers left by an earlier run.
//   longest_ms  the longest pass (one frame of the clock and the events then due) from WRITE until the logger
//               has saved the write and the note of it is forgotten
//   start_s     the real time the start took, from building the application until its logger was read
#include "support/ui/app_fixture.h"
#include "util/json.h"
#include "views/app/link_controller.h"
#include "views/app/unsaved_writes.h"
#include "views/app/velquist_app.h"

#include "offscreen_main.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace write_note_bench {

using namespace velquist;
using namespace velquist::test;

std::string note_of(long entries) {
  std::string text = "{\n  \"loggers\": [";
  char serial[24];
  for (long i = 0; i < entries; ++i) {
    std::snprintf(serial, sizeof serial, "B%07ld", i);
    text += std::string(i == 0 ? "\n" : ",\n") + "    {\"model\": \"LGX_R3\", \"name\": \"Velquist/Pro R3\", " +
            "\"sections\": [\"analogCfg\", \"gpioCfg\"], \"serial\": \"" + serial + "\"}";
  }
  return text + "\n  ]\n}\n";
}

void BM_WriteLongestStall(benchmark::State& state) {
  const std::string note = note_of(state.range(0));
  double longest = 0, start = 0;
  for (auto _ : state) {
    AppFixtureOptions options;
    options.tips_seen = true;
    options.before_built = [&note](const std::string& user_dir) {
      json::write_file_atomic(std::filesystem::path(user_dir) / UnsavedWrites::FILE_NAME, note);
    };
    const auto from = std::chrono::steady_clock::now();
    AppFixture app(std::move(options));
    if (!app.start()) {
      state.SkipWithError("the application did not start");
      return;
    }
    start = std::max(start, std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count());
    if (!app.nav(VelquistApp::VIEW_CONFIG) || !app.screens_prepared()) {
      state.SkipWithError("no configuration screen");
      return;
    }
    VelquistApp& program = app.app();
    program.run_test_command("config edit analogCfg 0 rate 10");
    FakeLogger& fake = app.logger()->logger();
    const int commits = fake.count("flashCfg");
    app.frames(0.5);
    app.reset_longest_pass();
    program.run_test_command("config write");
    if (!app.frames_until(
            [&] {
              return fake.count("flashCfg") > commits && app.log().contains("VelquistApp: Config written") &&
                     !program.link().unsaved_writes().find(program.vq_config().versionConfig);
            },
            "written and forgotten")) {
      state.SkipWithError("the write did not end");
      return;
    }
    app.frames(0.5);
    longest = std::max(longest, app.longest_pass());
  }
  state.counters["longest_ms"] = longest * 1e3;
  state.counters["start_s"] = start;
}
BENCHMARK(BM_WriteLongestStall)->Arg(0)->Arg(1000)->Arg(300001)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace write_note_bench

int main(int argc, char** argv) { return velquist::bench::run_offscreen(argc, argv); }
