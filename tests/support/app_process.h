#pragma once
// Runs the real velquist program for end-to-end tests: offscreen, in a fresh home folder, with the test
// control on its standard input, collecting everything it logs.
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <optional>
#include <string>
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

 private:
  void drain();

  QTemporaryDir home_;
  QString home_path_;
  QProcess process_;
  QString program_;
  std::string output_;
};

}  // namespace velquist::test
