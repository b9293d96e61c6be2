// The built program (build/velquist) run by a benchmark as a user runs it: on an X display whose OpenGL is
// drawn by the processor (an Xvfb of the benchmark's own: Mesa's llvmpipe) or offscreen, in a fresh home
// folder, driven through its test control on standard input, with what it costs read from /proc.
#pragma once

#include "util/json.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velquist::bench {

using Clock = std::chrono::steady_clock;

// How the program draws its window:
//   gl         on the display with the OpenGL scene graph (QSG_RHI_BACKEND=opengl): as the program drew
//              before it chose how to draw
//   chosen     on the display as the program chooses (nothing set for it beyond the display): the software
//              scene graph where the processor draws OpenGL
//   offscreen  QT_QPA_PLATFORM=offscreen and no display
enum class Way { gl, chosen, offscreen };
inline const char* way_name(Way way) { return way == Way::gl ? "gl" : way == Way::chosen ? "chosen" : "offscreen"; }

// The seconds measured per case: VELQUIST_BENCH_SECONDS, else `fallback`.
inline double measured_seconds(double fallback) {
  const char* s = std::getenv("VELQUIST_BENCH_SECONDS");
  const double v = s ? std::atof(s) : 0;
  return v > 0 ? v : fallback;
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

inline VirtualDisplay& virtual_display() {
  static VirtualDisplay display;
  return display;
}

// The process's CPU time in seconds, every thread, from /proc.
inline double cpu_seconds_of(qint64 pid) {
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

inline double rss_mb_of(qint64 pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  }
  return 0;
}

// Preferences of a run that finished the setup wizard and saw every help tip (the topics of the source tree's
// help texts), with `general` (sections of options) on top, written where the program in `home` reads them.
inline void store_preferences(const QTemporaryDir& home, Json general, const std::string& source_dir) {
  general["setup"]["setup_enabled"] = "False";
  const Json texts = json::parse_lenient(json::read_file(source_dir + "/resource/help/help_text.json"));
  for (const auto& [topic, text] : texts.items()) general["help"][topic] = "False";
  const QString data_dir = home.path() + "/data/Tavrin/velquist";
  QDir().mkpath(data_dir);
  json::write_file_atomic((data_dir + "/prefs.json").toStdString(), json::to_file(Json{{"general_prefs", general}}));
}

// The program's environment for a run in `home` drawn that way on `display`.
inline QProcessEnvironment program_environment(const QTemporaryDir& home, Way way, const std::string& display) {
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
  return env;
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
  // Reads what the program writes for that long.
  void drain_for(std::chrono::milliseconds time) {
    const auto until = Clock::now() + time;
    while (Clock::now() < until) drain(100);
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

// What the program cost while it was watched: cores (its CPU time, every thread, llvmpipe's rasterisers
// included, per second) and the frames its window drew per second (its own count, `--fps 1`: the lines
// "VelquistApp: FPS: " it logged meanwhile).
struct Cost {
  double cores = 0;
  double fps = 0;
};
inline Cost watch(Program& program, double seconds) {
  program.drain();
  const std::size_t first_line = program.lines().size();
  const double cpu0 = cpu_seconds_of(program.pid());
  const auto t0 = Clock::now();
  program.drain_for(std::chrono::milliseconds(static_cast<long long>(seconds * 1000)));
  const double cpu1 = cpu_seconds_of(program.pid());
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  double frames = 0;
  int counted = 0;
  for (std::size_t i = first_line; i < program.lines().size(); ++i) {
    const std::size_t at = program.lines()[i].find("VelquistApp: FPS: ");
    if (at == std::string::npos) continue;
    frames += std::atof(program.lines()[i].c_str() + at + 18);
    ++counted;
  }
  return {(cpu1 - cpu0) / wall, counted ? frames / counted : 0};
}

}  // namespace velquist::bench
