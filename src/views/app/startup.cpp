#include "views/app/startup.h"

#include "util/log.h"
#include "util/system_text.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QStandardPaths>
#include <QString>
#include <QtGlobal>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <unistd.h>

namespace velquist {

namespace {

std::string start_lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}

// The window systems the toolkit will try, in order: -platform on the command line, else QT_QPA_PLATFORM
// (a list separated by ';'); empty: the desktop's own.
std::vector<std::string> chosen_window_systems(const QStringList& args, const EnvLookup& env) {
  std::string chosen;
  for (int i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == "-platform" || args[i] == "--platform") chosen = args[i + 1].toStdString();
  }
  if (chosen.empty()) chosen = env("QT_QPA_PLATFORM").value_or("");
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= chosen.size()) {
    const std::size_t end = std::min(chosen.find(';', start), chosen.size());
    // "xcb:option=value": the name before its options.
    std::string name = chosen.substr(start, end - start);
    name = start_lower(name.substr(0, name.find(':')));
    if (!name.empty()) out.push_back(name);
    start = end + 1;
  }
  return out;
}

bool wayland_reachable(const EnvLookup& env) {
  if (env("WAYLAND_DISPLAY")) return true;
  // The Wayland client library's default socket.
  const auto runtime = env("XDG_RUNTIME_DIR");
  std::error_code ec;
  return runtime && std::filesystem::exists(std::filesystem::path(*runtime) / "wayland-0", ec);
}

constexpr const char* kStartFromDesktop = "Start it from a desktop session, or set DISPLAY (X11) or WAYLAND_DISPLAY "
                                          "(Wayland) to a display that runs";

// ---- the toolkit's messages while its window system starts ----

struct HeldMessage {
  QtMsgType type;
  // The context's texts are the toolkit's static names (file, function, category), which live on.
  const char* file;
  int line;
  const char* function;
  const char* category;
  QString text;
};

std::mutex& held_mutex() {
  static std::mutex m;
  return m;
}
std::vector<HeldMessage>& held_messages() {
  static std::vector<HeldMessage> held;
  return held;
}
QtMessageHandler& previous_handler() {
  static QtMessageHandler previous = nullptr;
  return previous;
}

void window_start_handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type != QtFatalMsg) {
    std::lock_guard lock(held_mutex());
    held_messages().push_back({type, context.file, context.line, context.function, context.category, text});
    return;
  }
  // The toolkit is about to abort: its first complaint says best what went wrong.
  std::string complaint;
  {
    std::lock_guard lock(held_mutex());
    for (const auto& m : held_messages()) {
      // The window system's own lines ("qt.qpa.xcb: could not connect to display :9").
      if (m.type != QtDebugMsg && m.type != QtInfoMsg && m.category && std::string_view(m.category).starts_with("qt.qpa")) {
        complaint = m.text.toStdString();
        break;
      }
    }
  }
  if (complaint.empty()) complaint = text.section('\n', 0, 0).toStdString();
  const std::string line = WindowSystemStart::failure_text(complaint) + "\n";
  spdlog::default_logger()->flush();
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace

std::optional<std::string> process_environment(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> display_problem(const QStringList& args, const EnvLookup& env) {
  const std::vector<std::string> systems = chosen_window_systems(args, env);
  if (systems.empty()) {
    if (env("DISPLAY") || wayland_reachable(env)) return std::nullopt;
    return std::string("velquist: there is no display to open the window on: neither DISPLAY nor WAYLAND_DISPLAY "
                       "is set. ") +
           kStartFromDesktop;
  }
  std::vector<std::string> missing;
  for (const auto& system : systems) {
    if (system == "xcb") {
      if (env("DISPLAY")) return std::nullopt;
      missing.push_back("DISPLAY (for " + system + ")");
    } else if (system.starts_with("wayland")) {
      if (wayland_reachable(env)) return std::nullopt;
      missing.push_back("WAYLAND_DISPLAY (for " + system + ")");
    } else {
      return std::nullopt;  // offscreen, a frame buffer, a VNC server: nothing to judge here
    }
  }
  std::string names;
  for (const auto& m : missing) names += (names.empty() ? "" : " or ") + m;
  return "velquist: there is no display to open the window on: " + names + " is not set. " + kStartFromDesktop;
}

bool windows_reach_a_user(const QStringList& args, const EnvLookup& env) {
  const std::vector<std::string> systems = chosen_window_systems(args, env);
  // The toolkit starts the first it is given.
  return systems.empty() || (systems.front() != "offscreen" && !systems.front().starts_with("minimal"));
}

WindowSystemStart::WindowSystemStart() {
  std::lock_guard lock(held_mutex());
  held_messages().clear();
  previous_handler() = qInstallMessageHandler(window_start_handler);
}

WindowSystemStart::~WindowSystemStart() {
  qInstallMessageHandler(previous_handler());
  std::vector<HeldMessage> held;
  {
    std::lock_guard lock(held_mutex());
    held.swap(held_messages());
  }
  for (const auto& m : held) qt_message_output(m.type, QMessageLogContext(m.file, m.line, m.function, m.category), m.text);
}

std::string WindowSystemStart::failure_text(const std::string& complaint, const EnvLookup& env) {
  std::string given;
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    if (auto value = env(name)) given += std::string(given.empty() ? "" : ", ") + name + "=" + *value;
  }
  const std::string what = "velquist: the window cannot be opened: " + complaint + (given.empty() ? "" : " (" + given + ")") + ". ";
  // The toolkit's Wayland plugins ("wayland", "wayland-egl", ...) come in a package of their own, which a
  // system set up for X11 lacks.
  if (complaint.find("Could not find the Qt platform plugin \"wayland") != std::string::npos) {
    return what + "Install the package " + WAYLAND_PACKAGE +
           " (the window system's plugin for Wayland desktops), or start it with QT_QPA_PLATFORM=xcb to open the "
           "window through X11";
  }
  return what + kStartFromDesktop;
}

std::string default_data_folder() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString();
}

std::string user_runtime_folder() {
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  return runtime.isEmpty() ? std::filesystem::temp_directory_path().string() : runtime.toStdString();
}

std::string runtime_file_stem(const std::string& data_dir) {
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::weakly_canonical(data_dir, ec);
  if (ec) folder = data_dir;
  const QByteArray digest =
      QCryptographicHash::hash(QByteArray::fromStdString(folder.string()), QCryptographicHash::Sha256).toHex().left(16);
  return "velquist-" + std::to_string(::geteuid()) + "-" + digest.toStdString();
}

std::filesystem::path runtime_lock(const std::string& dir) {
  return std::filesystem::path(user_runtime_folder()) / (runtime_file_stem(dir) + ".lock");
}

namespace {

// Whether this user may read the data folder but not write its lock: a folder made read-only (its store
// then opens for reading), or a lock file left read-only in it.
bool data_folder_lock_read_only(const std::string& dir) {
  const std::string file = (std::filesystem::path(dir) / DATA_FOLDER_LOCK).string();
  if (::access(dir.c_str(), R_OK | X_OK) != 0) return false;
  const char* what = ::access(file.c_str(), F_OK) == 0 ? file.c_str() : dir.c_str();
  return ::access(what, W_OK) != 0 && (errno == EACCES || errno == EPERM || errno == EROFS);
}

}  // namespace

std::unique_ptr<FolderLock> hold_data_folder(const std::string& dir, const std::string& note) {
  namespace fs = std::filesystem;
  constexpr const char* kElsewhere = " or set XDG_DATA_HOME to a folder you may write in";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir)) {
    const std::string why = ec ? system_error_text(ec) : "it is not a folder";
    throw StartupError("velquist: the data folder " + dir + " cannot be made: " + why +
                       ". Make its parent folder one you may write in," + kElsewhere);
  }
  auto lock = std::make_unique<FolderLock>(dir, DATA_FOLDER_LOCK, note);
  if (lock->state() == FolderLock::State::Failed && data_folder_lock_read_only(dir)) {
    // The program still runs on it, its store read only; one program at a time still holds it, through a
    // lock where this user may write.
    const fs::path elsewhere = runtime_lock(dir);
    auto there = std::make_unique<FolderLock>(elsewhere.parent_path(), elsewhere.filename().string(), note);
    if (there->state() == FolderLock::State::Failed) {
      throw StartupError("velquist: the data folder " + dir + " cannot be written (" + lock->error() +
                         ") and its lock cannot be held in the runtime folder " + elsewhere.parent_path().string() +
                         " either: " + there->error() + ". Make the data folder one you may write in," + kElsewhere);
    }
    if (there->state() == FolderLock::State::Held) {
      vlog::info("VelquistApp: this user may only read the data folder {}; it is held through {}", dir,
                 elsewhere.string());
    }
    lock = std::move(there);
  }
  switch (lock->state()) {
    case FolderLock::State::Held:
      return lock;
    case FolderLock::State::HeldElsewhere: {
      const std::string who = lock->holder() ? " (process " + std::to_string(*lock->holder()) + ")" : "";
      throw DataFolderInUse("velquist: the program is already running with the data folder " + dir + who +
                                ". Use its window, or end it before starting it again",
                            lock->path(), FolderLock::Holder{lock->holder(), lock->holder_note()});
    }
    case FolderLock::State::Unlocked:
      // A file system without advisory locks: the program runs, unguarded.
      vlog::warning("VelquistApp: the data folder {} cannot be locked ({}); a second start would not be stopped",
                    dir, lock->error());
      return lock;
    case FolderLock::State::Failed:
      break;
  }
  throw StartupError("velquist: the data folder " + dir + " cannot be written: " + lock->error() +
                     ". Make it a folder you may write in," + kElsewhere);
}

}  // namespace velquist
