#pragma once
// Runs the real velquist program for end-to-end tests: offscreen, in a fresh home folder, with the test
// control on its standard input, collecting everything it logs.
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velquist::test {

class AppProcess {
 public:
  // Generous: the program starts slowly on a loaded machine; they only bound a failing test.
  static constexpr std::chrono::milliseconds kStartTimeout{60000};
  static constexpr std::chrono::milliseconds kStepTimeout{30000};

  AppProcess();
  ~AppProcess();

  // Runs this program instead of build/velquist (a copy placed elsewhere).
  void set_program(const QString& path) { program_ = path; }
  // Sets a variable of the program's environment over the defaults start() gives, or removes it (no value).
  void set_env(const QString& name, std::optional<QString> value) { env_changes_.emplace_back(name, std::move(value)); }
  // Runs in this home folder (another AppProcess's home(), to share its data folder), not a fresh one.
  void use_home(const QString& home) { home_path_ = home; }
  // Runs the program as this user and group, with no supplementary groups, as a user other than the one
  // running the test would; the home folder is given to that user. Before start(), with set_program naming
  // an installed copy that user can reach (InstalledTree): the build tree may lie in a folder only the one
  // running the tests may enter (a clone in a private home, or in a folder of mktemp -d).
  void run_as(unsigned uid, unsigned gid) { run_as_ = std::make_pair(uid, gid); }
  // Starts the program with the arguments; false when it could not be started.
  bool start(const QStringList& args);
  // Writes one test-control line ("nav status", "nav exit", "toolbar", "screenshot <path>").
  void command(const std::string& line);

  // Everything logged so far (standard output and error).
  std::string output();
  std::vector<std::string> lines();
  // Waits until a logged line contains the text; its index, or no value when the wait ran out.
  std::optional<std::size_t> wait_for_line(const std::string& text, std::chrono::milliseconds timeout,
                                           std::size_t from = 0);
  // Index of the first line containing the text, from `from` on.
  std::optional<std::size_t> find_line(const std::string& text, std::size_t from = 0);
  std::size_t count_lines(const std::string& text);

  // Waits for the process to end; its exit code, or no value when it did not end in time (it is
  // then killed).
  std::optional<int> wait_for_exit(std::chrono::milliseconds timeout);

  // Ends the program at once with SIGKILL, as a crash or a power cut would: no handler, no shutdown.
  // Returns once the process is gone.
  void kill_hard();
  // Asks the program to end with SIGTERM, as a service manager or `kill` does; returns at once.
  void terminate();

  const QString& home() const { return home_path_; }
  // The running program's process id (0 when it does not run).
  qint64 pid() const { return process_.processId(); }

 private:
  void drain();

  QTemporaryDir home_;
  QString home_path_;
  QProcess process_;
  QString program_;
  std::string output_;
  std::vector<std::pair<QString, std::optional<QString>>> env_changes_;
  std::optional<std::pair<unsigned, unsigned>> run_as_;
};

// The built program installed (`cmake --install`) into a temporary prefix that every user may reach, for a
// program run as another user (AppProcess::run_as) and for what only an installed tree shows. Removed when
// it goes.
class InstalledTree {
 public:
  InstalledTree();
  // Empty when the tree is in place; else what went wrong (the test fails on it).
  const std::string& error() const { return error_; }
  std::filesystem::path prefix() const { return prefix_; }
  QString program() const;

 private:
  QTemporaryDir place_;
  std::filesystem::path prefix_;
  std::string error_;
};

}  // namespace velquist::test
