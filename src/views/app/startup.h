#pragma once
// What the program checks before it builds anything, and how a start that cannot go on ends: one line on
// standard error that says what is wrong and what to do, and exit status 1, never an abort. Checked in
// order: a display to open the window on, then the per-user data folder, which one process at a time
// uses (a second program on it would take the first one's port and record into the same store). A data
// folder this user may only read is held through a lock in the user's runtime folder instead, named after
// the folder, and the program runs on it with a session store it reads only.
#include "util/folder_lock.h"

#include <QStringList>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace velquist {

// A start that cannot go on; its text is the line the user reads: what is wrong and what to do.
class StartupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The data folder is held by another program (a second start).
class DataFolderInUse : public StartupError {
 public:
  DataFolderInUse(const std::string& what, std::filesystem::path lock_file, FolderLock::Holder holder)
      : StartupError(what), lock_file_(std::move(lock_file)), holder_(std::move(holder)) {}
  // The lock file the holder holds, which names it.
  const std::filesystem::path& lock_file() const { return lock_file_; }
  // The holder's process id and what it wrote into the lock: where it can be reached (none from a program
  // of an earlier version, nor from one that has only just taken the lock).
  const FolderLock::Holder& holder() const { return holder_; }
  const std::optional<std::string>& holder_note() const { return holder_.note; }

 private:
  std::filesystem::path lock_file_;
  FolderLock::Holder holder_;
};

// An environment variable's value; no value when it is not set (or empty).
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
std::optional<std::string> process_environment(const char* name);

// Why no window can be opened, judged before the toolkit starts (which would abort): the window systems
// it will try (-platform, else QT_QPA_PLATFORM, else the desktop's: X11 or Wayland) against the display
// variables they need. No value when one of them may open a window, or for a window system that needs
// no display variable.
std::optional<std::string> display_problem(const QStringList& args, const EnvLookup& env = process_environment);

// Whether the window system the toolkit will start shows its windows to someone: not offscreen or minimal.
bool windows_reach_a_user(const QStringList& args, const EnvLookup& env = process_environment);

// The Debian package of the toolkit's Wayland plugins, which the window needs on a Wayland desktop (and a
// second start's raise with the desktop's activation token).
inline constexpr const char* WAYLAND_PACKAGE = "qt6-wayland";

// While it lives (around the toolkit's start), a window system that cannot start ends the process with
// one line and status 1 instead of the toolkit's abort; the toolkit's own lines are held back meanwhile
// and passed on when it lives through.
class WindowSystemStart {
 public:
  WindowSystemStart();
  ~WindowSystemStart();
  WindowSystemStart(const WindowSystemStart&) = delete;
  WindowSystemStart& operator=(const WindowSystemStart&) = delete;

  // The line for a window system that failed, with the toolkit's first complaint ("could not connect to
  // display :9") and what it was given; a Wayland plugin the toolkit cannot find names the package that
  // brings it.
  static std::string failure_text(const std::string& complaint, const EnvLookup& env = process_environment);
};

// The toolkit's per-user data folder of the application (QStandardPaths), as the program uses it.
std::string default_data_folder();

// The data folder made where missing and held for this process while the result lives, with `note` (where
// this program can be reached) in the lock for a second start to read. The lock is in the data folder, or,
// where this user may not write it there (a folder the user may only read), in the runtime folder, named
// after the data folder (`runtime_lock`). StartupError when it cannot be made or held in either;
// DataFolderInUse when another program holds it (naming its process).
std::unique_ptr<FolderLock> hold_data_folder(const std::string& dir, const std::string& note = {});

// The user's own runtime folder (XDG_RUNTIME_DIR, else a private folder the toolkit makes for the user, else
// the temporary folder).
std::string user_runtime_folder();

// The name (without extension) of what the program keeps in the runtime folder for this user and the data
// folder (canonical when it exists): "velquist-<user id>-<16 hex digits of the folder>". The lock of a data
// folder this user may only read and the raise socket are both named so.
std::string runtime_file_stem(const std::string& data_dir);

// The name of the lock file in the data folder.
inline constexpr const char* DATA_FOLDER_LOCK = "velquist.lock";

// The lock of a data folder this user may only read: in the user's runtime folder, named after the user and
// the data folder, so that two data folders never share one.
std::filesystem::path runtime_lock(const std::string& dir);

}  // namespace velquist
