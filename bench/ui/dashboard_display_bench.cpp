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

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace dashboard_display_bench {

using namespace velquist;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Page {
  const char* key;
  const char* name;
};
const Page kPages[] = {{"5x_gauge_view", "5x_Gauge"},
                       {"chart_view", "Chart"},
                       {"lap_timing_view", "Lap_Timing"},
                       {"raw_view", "Raw_Channels"}};

enum class Way { gl, chosen, offscreen };
const char* way_name(Way way) { return way == Way::gl ? "gl" : way == Way::chosen ? "chosen" : "offscreen"; }

double measured_seconds() {
  const char* s = std::getenv("VELQUIST_BENCH_SECONDS");
  const double v = s ? std::atof(s) : 0;
  return v > 0 ? v : 15;
}

// A virtual X server that picks a free display itself, as tests/support/runner/with-display starts it.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDERR_FILENO);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~VirtualDisplay() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  // Empty when Xvfb did not start (not installed: scripts/bootstrap installs it).
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

VirtualDisplay& virtual_display() {
  static VirtualDisplay display;
  return display;
}

// The process's CPU time in seconds, every thread, from /proc.
double cpu_seconds_of(qint64 pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t close_paren = text.rfind(')');
  if (close_paren == std::string::npos) return 0;
  std::istringstream fields(text.substr(close_paren + 2));
  std::string field;
  double utime = 0, stime = 0;
  // After the command: state is field 3; utime and stime are fields 14 and 15.
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::atof(field.c_str());
    if (i == 15) stime = std::atof(field.c_str());
  }
  return (utime + stime) / double(sysconf(_SC_CLK_TCK));
}

double rss_mb_of(qint64 pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  }
  return 0;
}

// Preferences as a run that finished the setup wizard, saw every help tip and left the dashboard on the
// page, which opens first.
void store_preferences(const QString& data_dir, const std::string& page) {
  Json general;
  general["setup"]["setup_enabled"] = "False";
  general["preferences"]["startup_screen"] = "Dashboard";
  general["dashboard_preferences"]["last_dash_screen"] = page;
  const Json texts = json::parse_lenient(json::read_file(std::string(VELQUIST_SOURCE_DIR) + "/resource/help/help_text.json"));
  for (const auto& [topic, text] : texts.items()) general["help"][topic] = "False";
  QDir().mkpath(data_dir);
  json::write_file_atomic((data_dir + "/prefs.json").toStdString(), json::to_file(Json{{"general_prefs", general}}));
}

// The program, its output gathered line by line.
class Program {
 public:
  ~Program() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }
  bool start(const QProcessEnvironment& env, const QStringList& args) {
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(QCoreApplication::applicationDirPath() + "/../velquist", args);
    return process_.waitForStarted(30000);
  }
  qint64 pid() const { return process_.processId(); }
  void command(const std::string& line) {
    process_.write((line + "\n").c_str());
    process_.waitForBytesWritten(1000);
  }
  // Reads what the program wrote meanwhile.
  void drain(int wait_ms = 0) {
    process_.waitForReadyRead(wait_ms);
    pending_ += process_.readAll().toStdString();
    for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
      lines_.push_back(pending_.substr(0, end));
      pending_.erase(0, end + 1);
    }
  }
  // The index of the first line from `from` on holding the text, waiting for it at most `timeout`.
  std::optional<std::size_t> wait_for(const std::string& text, std::chrono::milliseconds timeout, std::size_t from = 0) {
    const auto until = Clock::now() + timeout;
    for (;;) {
      for (std::size_t i = from; i < lines_.size(); ++i) {
        if (lines_[i].find(text) != std::string::npos) return i;
      }
      if (Clock::now() >= until || process_.state() == QProcess::NotRunning) return std::nullopt;
      drain(100);
    }
  }
  const std::vector<std::string>& lines() const { return lines_; }
  bool stop() {
    command("nav exit");
    return process_.waitForFinished(30000);
  }

 private:
  QProcess process_;
  std::string pending_;
  std::vector<std::string> lines_;
};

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
    store_preferences(home.path() + "/data/Tavrin/velquist", page.key);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_DATA_HOME", home.path() + "/data");
    env.insert("XDG_CONFIG_HOME", home.path() + "/config");
    env.insert("XDG_CACHE_HOME", home.path() + "/cache");
    env.insert("XDG_RUNTIME_DIR", home.path() + "/run");
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.path() + "/run/no-bus");
    QDir().mkpath(home.path() + "/run");
    QFile::setPermissions(home.path() + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert("VELQUIST_TEST_CONTROL", "1");
    env.remove("QT_QUICK_BACKEND");
    env.remove("QSG_RHI_BACKEND");
    if (way == Way::offscreen) {
      env.insert("QT_QPA_PLATFORM", "offscreen");
      env.remove("DISPLAY");
    } else {
      env.insert("QT_QPA_PLATFORM", "xcb");
      env.insert("DISPLAY", QString::fromStdString(display));
    }
    if (way == Way::gl) env.insert("QSG_RHI_BACKEND", "opengl");

    Program program;
    if (!program.start(env, {"--port", QString::fromStdString(logger.path()), "--fps", "1"})) {
      state.SkipWithError("the program did not start");
      return;
    }
    if (!program.wait_for("VelquistApp: showing dash", 60s)) {
      state.SkipWithError("the dashboard was not shown");
      return;
    }
    // The logger found, its data streaming into the page.
    const auto settle_until = Clock::now() + 3s;
    while (Clock::now() < settle_until) program.drain(100);
    const std::size_t first_line = program.lines().size();
    const double cpu0 = cpu_seconds_of(program.pid());
    const auto t0 = Clock::now();
    const auto until = t0 + std::chrono::duration<double>(measured_seconds());
    while (Clock::now() < until) program.drain(100);
    const double cpu1 = cpu_seconds_of(program.pid());
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    rss = rss_mb_of(program.pid());
    // The frame counts logged while measuring, a second each.
    double frames = 0;
    int counted = 0;
    for (std::size_t i = first_line; i < program.lines().size(); ++i) {
      const std::size_t at = program.lines()[i].find("VelquistApp: FPS: ");
      if (at == std::string::npos) continue;
      frames += std::atof(program.lines()[i].c_str() + at + 18);
      ++counted;
    }
    cores = (cpu1 - cpu0) / wall;
    fps = counted ? frames / counted : 0;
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
