// Every main screen at rest, as a user without a graphics processor has it: the program itself
// (build/velquist) on an X display whose OpenGL is drawn by the processor (an Xvfb of the benchmark's own:
// Mesa's llvmpipe), drawn with the OpenGL scene graph (gl: QSG_RHI_BACKEND=opengl, as the program drew there
// before it chose) or as it chooses (chosen: the software scene graph there), the fake logger on a
// pseudo-terminal as a car on track (FakeLogger::on_track: it streams at the rate the program asks, 50 samples
// a second for the dashboard, 1 elsewhere). Nobody touches anything while a screen is measured.
//
// One program per way of drawing and state of the configuration: it opens on the home screen (the setup
// wizard done and every help tip seen), reads the logger's configuration on the configuration screen (its
// Race Tracks tab, where the bar's buttons show), and, for "unwritten", changes a value there (analog input
// 2 at 25 Hz) without writing it ("unwritten_change"; "no_change" leaves it). Then it shows each screen in turn: configuration, home, dashboard, analysis,
// status; each settles for 3 s and is measured.
// Counters: cores, the process's CPU time (every thread, llvmpipe's rasterisers included) per second; fps,
// the frames the window drew per second (the program's own count, --fps 1). VELQUIST_BENCH_SECONDS sets the
// seconds measured per screen (10).
#include "support/fake_logger.h"
#include "util/json.h"

#include "display_program.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

namespace screens_at_rest_bench {

using namespace velquist;
using namespace velquist::bench;
using namespace std::chrono_literals;

// The screens in the order each program shows them, by the side menu's values.
const char* const kScreens[] = {"config", "home", "dash", "analysis", "status"};

// One program and its logger, for the benchmarks of one way of drawing and one state of the configuration.
struct Session {
  Way way;
  bool unwritten;
  std::unique_ptr<test::FakeLoggerPty> logger;
  std::unique_ptr<QTemporaryDir> home;
  std::unique_ptr<Program> program;
  std::string error;  // why the program cannot be measured

  // Sends a command and waits for the line that says it was done.
  bool run(const std::string& command, const std::string& done, std::chrono::milliseconds timeout = 60s) {
    program->drain();
    const std::size_t from = program->lines().size();
    program->command(command);
    if (program->wait_for(done, timeout, from)) return true;
    error = "no \"" + done + "\" after \"" + command + "\"";
    return false;
  }
};

std::unique_ptr<Session>& current_session() {
  static std::unique_ptr<Session> session;
  return session;
}

void end_session() {
  std::unique_ptr<Session>& session = current_session();
  if (session && session->program) session->program->stop();
  session.reset();
}

Session& session_for(Way way, bool unwritten) {
  std::unique_ptr<Session>& session = current_session();
  if (session && session->way == way && session->unwritten == unwritten) return *session;
  end_session();
  session = std::make_unique<Session>(Session{way, unwritten, nullptr, nullptr, nullptr, ""});
  Session& s = *session;
  s.logger = std::make_unique<test::FakeLoggerPty>(test::FakeLogger::on_track());
  s.home = std::make_unique<QTemporaryDir>();
  Json general;
  general["preferences"]["startup_screen"] = "Home Page";
  store_preferences(*s.home, general, VELQUIST_SOURCE_DIR);
  s.program = std::make_unique<Program>();
  if (!s.program->start(program_environment(*s.home, way, virtual_display().display()),
                        {"--port", QString::fromStdString(s.logger->path()), "--fps", "1"})) {
    s.error = "the program did not start";
    return s;
  }
  if (!s.program->wait_for("VelquistApp: showing home", 60s)) {
    s.error = "the home screen was not shown";
    return s;
  }
  // The logger's configuration read: its tabs listed beyond the two fixed ones.
  if (!s.run("nav config", "ConfigView: tabs Setup, App Preferences, Race Tracks")) return s;
  s.program->command("config tab Race Tracks");
  if (unwritten) s.run("config edit analogCfg 1 rate 25", "ConfigView: edited analogCfg 1 rate 25");
  return s;
}

void BM_ScreenAtRest(benchmark::State& state, Way way, bool unwritten, const std::string& screen) {
  if (virtual_display().display().empty()) {
    state.SkipWithError("no virtual display: Xvfb is not installed (scripts/bootstrap installs it)");
    return;
  }
  Session& session = session_for(way, unwritten);
  Cost cost;
  for (auto _ : state) {
    if (!session.error.empty() || !session.run("nav " + screen, "VelquistApp: showing " + screen)) {
      state.SkipWithError(session.error.c_str());
      return;
    }
    session.program->drain_for(3s);
    cost = watch(*session.program, measured_seconds(10));
  }
  state.counters["cores"] = cost.cores;
  state.counters["fps"] = cost.fps;
}

}  // namespace screens_at_rest_bench

int main(int argc, char** argv) {
  using namespace screens_at_rest_bench;
  QCoreApplication app(argc, argv);
  for (Way way : {Way::gl, Way::chosen}) {
    for (bool unwritten : {false, true}) {
      for (const char* screen : kScreens) {
        const std::string name = std::string("BM_ScreenAtRest/") + way_name(way) + "/" +
                                 (unwritten ? "unwritten_change" : "no_change") + "/" + screen;
        benchmark::RegisterBenchmark(name.c_str(),
                                     [way, unwritten, screen = std::string(screen)](benchmark::State& state) {
                                       BM_ScreenAtRest(state, way, unwritten, screen);
                                     })
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
      }
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  end_session();
  benchmark::Shutdown();
  return 0;
}
