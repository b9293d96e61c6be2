// The live dashboard as a user without a graphics processor has it: the program itself (build/velquist)
// on an X display whose OpenGL is drawn by the processor (an Xvfb of the benchmark's own: Mesa's
// llvmpipe), fed by the fake logger on a pseudo-terminal streaming a car on track at 50 samples a second
// (FakeLogger::on_track, not recording), with one default dashboard page shown; and the same offscreen,
// as the tests run it. A program is started for each page and way of drawing, opens on the dashboard at
// that page (its preferences say so, the setup wizard done and every help tip seen), settles for 3 s and
// is then measured:
//   gl         on the display with the OpenGL scene graph (QSG_RHI_BACKEND=opengl): as the program drew
//              before it chose how to draw
//   chosen     on the display as the program chooses (nothing set for it beyond the display)
//   offscreen  QT_QPA_PLATFORM=offscreen and no display
// Counters: cores, the process's CPU time (every thread, llvmpipe's rasterisers included) per second;
// fps, the frames the window drew per second (the program's own count, --fps 1); rss_mb, its resident
// memory at the end. VELQUIST_BENCH_SECONDS sets the seconds measured per page (15); VELQUIST_SCREENSHOTS
// names a folder for a picture of each page as drawn (dashboard_<page>_<way>.png).
#include "support/fake_logger.h"
#include "util/json.h"

#include "display_program.h"

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace dashboard_display_bench {

using namespace velquist;
using namespace velquist::bench;
using namespace std::chrono_literals;

struct Page {
  const char* key;
  const char* name;
};
const Page kPages[] = {{"5x_gauge_view", "5x_Gauge"},
                       {"chart_view", "Chart"},
                       {"lap_timing_view", "Lap_Timing"},
                       {"raw_view", "Raw_Channels"}};

void BM_DashboardPage(benchmark::State& state, Page page, Way way) {
  const std::string& display = virtual_display().display();
  if (way != Way::offscreen && display.empty()) {
    state.SkipWithError("no virtual display: Xvfb is not installed (scripts/bootstrap installs it)");
    return;
  }
  double cores = 0, fps = 0, rss = 0;
  for (auto _ : state) {
    test::FakeLoggerPty logger(test::FakeLogger::on_track());
    QTemporaryDir home;
    Json general;
    general["preferences"]["startup_screen"] = "Dashboard";
    general["dashboard_preferences"]["last_dash_screen"] = page.key;
    store_preferences(home, general, VELQUIST_SOURCE_DIR);
    Program program;
    if (!program.start(program_environment(home, way, display),
                       {"--port", QString::fromStdString(logger.path()), "--fps", "1"})) {
      state.SkipWithError("the program did not start");
      return;
    }
    if (!program.wait_for("VelquistApp: showing dash", 60s)) {
      state.SkipWithError("the dashboard was not shown");
      return;
    }
    // The logger found, its data streaming into the page.
    program.drain_for(3s);
    const Cost cost = watch(program, measured_seconds(15));
    rss = rss_mb_of(program.pid());
    cores = cost.cores;
    fps = cost.fps;
    if (const char* dir = std::getenv("VELQUIST_SCREENSHOTS")) {
      std::filesystem::create_directories(dir);
      const std::string shot = std::string(dir) + "/dashboard_" + page.key + "_" + way_name(way) + ".png";
      program.command("screenshot " + shot);
      program.wait_for("VelquistApp: screenshot " + shot, 30s);
    }
    if (way != Way::offscreen) {
      const auto chosen = program.wait_for("VelquistApp: the window is drawn", 1ms);
      if (chosen) state.SetLabel(program.lines()[*chosen].substr(program.lines()[*chosen].find("drawn")));
    }
    program.stop();
  }
  state.counters["cores"] = cores;
  state.counters["fps"] = fps;
  state.counters["rss_mb"] = rss;
}

}  // namespace dashboard_display_bench

int main(int argc, char** argv) {
  using namespace dashboard_display_bench;
  QCoreApplication app(argc, argv);
  for (const Page& page : kPages) {
    for (Way way : {Way::gl, Way::chosen, Way::offscreen}) {
      benchmark::RegisterBenchmark((std::string("BM_DashboardPage/") + page.name + "/" + way_name(way)).c_str(),
                                   [page, way](benchmark::State& state) { BM_DashboardPage(state, page, way); })
          ->Iterations(1)
          ->Unit(benchmark::kSecond);
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
