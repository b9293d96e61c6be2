/*
 * Runs the built program as a child process for tests and reads back what it logs. The environment
 * is prepared first, then the program starts, takes commands on its standard input and is watched
 * through its merged output. That output is gathered in one growing string, which the line
 * searches split afresh on each call, so line indices stay valid between calls. Exits can be
 * awaited, requested or forced. A second class installs the build into a temporary prefix, which
 * gives programs run as another user a copy they can reach.
 */
#include "support/app_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <thread>

#include <grp.h>
#include <signal.h>
#include <unistd.h>

namespace velquist::test {

AppProcess::AppProcess() : home_path_(home_.path()) {
  // Standard error joins standard output, so one read in drain() collects both in a single stream.
  process_.setProcessChannelMode(QProcess::MergedChannels);
}

// A program that still runs is killed, so a hung one does not outlive its test; the wait is
// limited to 3 s.
AppProcess::~AppProcess() {
  if (process_.state() != QProcess::NotRunning) {
    process_.kill();
    process_.waitForFinished(3000);
  }
}

// True means only that the process has started, not that it is ready; wait_for_line can wait for a
// sign of that.
bool AppProcess::start(const QStringList& args) {
  const QString build_dir = qEnvironmentVariable("VELQUIST_BUILD_DIR");
  if (build_dir.isEmpty()) {
    ADD_FAILURE() << "VELQUIST_BUILD_DIR is not set";
    return false;
  }
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("VELQUIST_TEST_CONTROL", "1");
  // A home of its own: preferences, data and key-store look-ups never touch the user's.
  env.insert("HOME", home_path_);
  env.insert("XDG_DATA_HOME", home_path_ + "/data");
  env.insert("XDG_CONFIG_HOME", home_path_ + "/config");
  env.insert("XDG_CACHE_HOME", home_path_ + "/cache");
  env.insert("XDG_RUNTIME_DIR", home_path_ + "/run");
  // Nothing here creates this socket, so session bus calls fail instead of reaching the user's
  // desktop services.
  env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home_path_ + "/run/no-bus");
  // A runtime folder is its user's alone.
  QDir().mkpath(home_path_ + "/run");
  QFile::setPermissions(home_path_ + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  // Applied last, so a test's own changes win over the settings above; an entry without a value
  // removes the variable.
  for (const auto& [name, value] : env_changes_) {
    if (value) {
      env.insert(name, *value);
    } else {
      env.remove(name);
    }
  }
  if (run_as_ && program_.isEmpty()) {
    ADD_FAILURE() << "a program run as another user runs from an installed copy (InstalledTree): the build tree "
                     "may lie in a folder that user cannot reach";
    return false;
  }
  if (run_as_) {
    // The home and everything in it become the user's; the folders above it are open to all (a temporary
    // folder is its maker's alone).
    const auto [uid, gid] = *run_as_;
    std::filesystem::path home = home_path_.toStdString();
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) {
      if (::lchown(entry.path().c_str(), uid, gid) != 0) ADD_FAILURE() << "chown " << entry.path();
    }
    // The iterator visits what is inside the home but not the home itself, so that needs its own
    // call.
    if (::chown(home.c_str(), uid, gid) != 0) ADD_FAILURE() << "chown " << home;
    process_.setChildProcessModifier([uid = uid, gid = gid] {
      // Between fork and exec: only calls that are safe there.
      if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(126);
    });
  }
  process_.setProcessEnvironment(env);
  process_.setWorkingDirectory(home_path_);
  process_.start(program_.isEmpty() ? build_dir + "/velquist" : program_, args);
  return process_.waitForStarted(static_cast<int>(kStartTimeout.count()));
}

void AppProcess::command(const std::string& line) {
  process_.write(QByteArray::fromStdString(line + "\n"));
  // QProcess buffers writes, and without a running event loop they would stay there; the wait
  // pushes the line out.
  process_.waitForBytesWritten(1000);
}

// Reading removes the data from the process, so it is kept in output_ for later searches.
void AppProcess::drain() { output_ += process_.readAll().toStdString(); }

std::string AppProcess::output() {
  drain();
  return output_;
}

std::vector<std::string> AppProcess::lines() {
  drain();
  std::vector<std::string> out;
  std::istringstream in(output_);
  // Text after the last newline counts as a line too, so the last one may still be incomplete and
  // grow by the next call.
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::optional<std::size_t> AppProcess::find_line(const std::string& text, std::size_t from) {
  const auto all = lines();
  for (std::size_t i = from; i < all.size(); ++i) {
    if (all[i].find(text) != std::string::npos) return i;
  }
  return std::nullopt;
}

std::size_t AppProcess::count_lines(const std::string& text) {
  std::size_t n = 0;
  // Adds 0 or 1 per line, so a line holding the text twice counts once.
  for (const auto& l : lines()) n += l.find(text) != std::string::npos;
  return n;
}

std::optional<std::size_t> AppProcess::wait_for_line(const std::string& text, std::chrono::milliseconds timeout,
                                                     std::size_t from) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    // Searching comes before the checks for exit and deadline, so a line already logged is found
    // even if the program has ended or the timeout is zero.
    if (auto i = find_line(text, from)) return i;
    if (process_.state() == QProcess::NotRunning || std::chrono::steady_clock::now() >= deadline) break;
    // Short waits keep the deadline in view, and processEvents lets Qt objects in the test process
    // go on working meanwhile.
    process_.waitForReadyRead(50);
    QCoreApplication::processEvents();
  }
  ADD_FAILURE() << "no log line containing \"" << text << "\"; the program logged:\n" << output();
  return std::nullopt;
}

// An empty result means the program overran the timeout and was killed, -1 that it crashed or was
// ended by a signal, and other values are its own exit code.
std::optional<int> AppProcess::wait_for_exit(std::chrono::milliseconds timeout) {
  if (process_.state() != QProcess::NotRunning && !process_.waitForFinished(static_cast<int>(timeout.count()))) {
    process_.kill();
    process_.waitForFinished(3000);
    drain();
    return std::nullopt;
  }
  drain();
  if (process_.exitStatus() != QProcess::NormalExit) return -1;
  return process_.exitCode();
}

void AppProcess::kill_hard() {
  // Without a process the id is 0, and kill(0, ...) would signal the test's own process group.
  if (process_.state() == QProcess::NotRunning) return;
  ::kill(static_cast<pid_t>(process_.processId()), SIGKILL);
  process_.waitForFinished(static_cast<int>(kStepTimeout.count()));
  drain();
}

void AppProcess::terminate() {
  // Only asks the program to end and returns at once; wait_for_exit then tells how it went. The
  // state check keeps the signal from going to process id 0.
  if (process_.state() != QProcess::NotRunning) ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
}

// Does not throw on a failed install but leaves the reason in error_, for the test to check before
// using program().
InstalledTree::InstalledTree() {
  const QString build = qEnvironmentVariable("VELQUIST_BUILD_DIR");
  if (build.isEmpty() || !place_.isValid()) {
    error_ = "no build folder or no temporary folder";
    return;
  }
  // A temporary folder is its maker's alone; the tree must be readable to every user.
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::permissions(place_.path().toStdString(),
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                      fs::perms::others_exec,
                  ec);
  prefix_ = place_.path().toStdString() + "/prefix";
  QProcess install;
  install.setProcessChannelMode(QProcess::MergedChannels);
  install.start("cmake", {"--install", build, "--prefix", QString::fromStdString(prefix_.string())});
  // The wait also fails if cmake could not be started; a normal exit with a non-zero code counts
  // as failure as well.
  if (!install.waitForFinished(120000) || install.exitStatus() != QProcess::NormalExit || install.exitCode() != 0) {
    error_ = "cmake --install failed: " + install.readAll().toStdString();
  }
}

QString InstalledTree::program() const { return QString::fromStdString((prefix_ / "bin/velquist").string()); }

}  // namespace velquist::test
