/*
 * Takes a session from a chosen destination to a written .log file through steps that wait on the
 * user. The destination comes from the save chooser or, on Android and iOS, from the documents
 * folder plus a name that is asked for; it is then normalised, checked against existing files and
 * written on a detached thread. Between questions pending_path_ carries the path, and the answer
 * arrives as a call that picks it up. The worker touches no member and posts progress and outcome
 * to the GUI thread as guarded callbacks.
 */
#include "views/analysis/exportsessionview.h"

#include "settings/system_settings.h"
#include "util/file_chooser.h"
#include "util/json.h"
#include "util/log.h"
#include "util/platform_storage.h"
#include "util/utils.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <filesystem>
#include <ostream>
#include <thread>

namespace velquist {

namespace exportsessionview {
constexpr const char* EXT = ".log";
constexpr const char* PREF_SECTION = "preferences";
constexpr const char* PREF_DIR = "export_file_dir";
constexpr const char* SHARED_SUB_FOLDER = "sessions";

// The match is case-sensitive, so "run.LOG" does not count and gets a second ending; the size test
// keeps the subtraction from wrapping on names shorter than four characters.
bool ends_with_log(const std::string& s) { return s.size() >= 4 && s.compare(s.size() - 4, 4, EXT) == 0; }

bool is_mobile() {
  const auto p = current_chooser_platform();
  return p == ChooserPlatform::Android || p == ChooserPlatform::IOS;
}

std::string trim(const std::string& s) { return QString::fromStdString(s).trimmed().toStdString(); }

// ".log" unless there, then every character of the base name a file name may not hold made safe.
std::string safe_log_file_name(std::string name) {
  if (!ends_with_log(name)) name += EXT;
  return sanitize_filename(name);
}
}  // namespace exportsessionview

std::string suggested_export_name(const std::string& session_name) {
  // A session's name is no file name: its dots and slashes are part of the name, not an extension or
  // folders.
  return exportsessionview::safe_log_file_name(exportsessionview::trim(session_name));
}

std::string export_target_path(const std::string& chosen) {
  std::filesystem::path p(chosen);
  return (p.parent_path() / exportsessionview::safe_log_file_name(p.filename().string())).string();
}

// The chooser and the detached worker can outlive this object; cutting the lifeline keeps their
// guarded callbacks from reaching freed members.
LocalSessionExport::~LocalSessionExport() { life_.cut(); }

void LocalSessionExport::start(const Session& session, DataStore* datastore, SystemSettings* settings) {
  using namespace exportsessionview;
  session_ = session;
  datastore_ = datastore;
  settings_ = settings;
  suggested_ = suggested_export_name(session.name);
  if (is_mobile()) {
    // No chooser opens here: the documents folder stands in for its answer, and a missing folder
    // becomes an empty list, which on_selection reports as an error.
    const auto docs = get_user_documents_dir();
    on_selection(docs ? QStringList{*docs} : QStringList{}, false);
    return;
  }
  std::string dir = settings_ ? settings_->userPrefs().get_pref(PREF_SECTION, PREF_DIR, "") : std::string();
  if (dir.empty()) dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
  const QString start_path = QString::fromStdString((std::filesystem::path(dir) / suggested_).string());
  open_file_browser(QStringLiteral("Export Session"), false, start_path, {FileFilter::pattern(QStringLiteral("*.log"))},
                    life_.guard([this](const QStringList& paths, bool confirmed) { on_selection(paths, confirmed); }),
                    FileChooserMode::Save);
}

void LocalSessionExport::on_selection(const QStringList& paths, bool confirm_overwrite_displayed) {
  using namespace exportsessionview;
  if (paths.isEmpty() || paths.first().isEmpty()) {
    emit error_requested(QStringLiteral("Error"), QStringLiteral("Error exporting session, please select a different location"));
    return;
  }
  // The path is only a folder at this point, so it waits in pending_path_ until name_entered
  // combines it with the typed name.
  if (is_mobile()) {
    pending_path_ = paths.first().toStdString();
    emit name_requested(QString::fromStdString(suggested_));
    return;
  }
  continue_with(paths.first().toStdString(), confirm_overwrite_displayed);
}

void LocalSessionExport::name_entered(const QString& name) {
  const QString path = update_selection_for_platform(QString::fromStdString(pending_path_), name);
  continue_with(path.toStdString(), false);
}

void LocalSessionExport::continue_with(const std::string& chosen, bool confirmed) {
  using namespace exportsessionview;
  // Choosing "/d/run" yields "/d/run.log", which differs from the chosen path, so a confirmation
  // given for "/d/run" does not count and an existing "/d/run.log" is asked about.
  const std::string path = export_target_path(chosen);
  // The chooser's own question covers only the very path it showed.
  const bool already_asked = confirmed && path == chosen;
  const QString visible =
      get_selection_path_for_platform(QString::fromStdString(path), QString::fromLatin1(SHARED_SUB_FOLDER));
  if (QFileInfo::exists(visible) && !already_asked) {
    // The normalised path is kept, not the visible one: run writes to it and does the platform
    // step itself afterwards.
    pending_path_ = path;
    emit overwrite_requested(visible);
    return;
  }
  run(path);
}

void LocalSessionExport::overwrite_confirmed() { run(pending_path_); }

void LocalSessionExport::run(const std::string& path) {
  using namespace exportsessionview;
  title_ = QStringLiteral("Exporting session");
  message_ = QStringLiteral("Exporting Session");
  progress_ = 0;
  emit changed();
  emit progress_open_requested();
  // Copied to locals so that the thread captures no this, which may be gone before it ends. The
  // store is held by bare pointer and has to outlive the export.
  DataStore* store = datastore_;
  const std::int64_t session_id = session_.session_id;
  auto progress = life_.guard([this](int pct) {
    progress_ = pct;
    emit changed();
  });
  auto done = life_.guard([this](std::int64_t rows, const QString& file) {
    title_ = QStringLiteral("Export complete");
    message_ = QString::number(rows) + QStringLiteral(" samples exported to\n\n[b]") + QFileInfo(file).fileName() +
               QStringLiteral("[/b]");
    progress_ = 100;
    // Stored only on success, so a destination that failed does not become the next starting
    // folder.
    if (settings_) settings_->userPrefs().set_pref(PREF_SECTION, PREF_DIR, QFileInfo(file).absolutePath().toStdString());
    emit changed();
    emit finished(true);
  });
  auto failed = life_.guard([this](const QString& error) {
    title_ = QStringLiteral("Error Exporting");
    message_ = QStringLiteral("There was an error exporting the session. Please check the destination and file name\n\n") + error;
    progress_ = 100;
    emit changed();
    emit finished(false);
  });
  std::thread([store, session_id, path, progress, done, failed] {
    try {
      if (!store) throw std::runtime_error("No session store");
      std::int64_t rows = 0;
      // Written beside the chosen file and renamed over it: a failed export leaves an existing file whole.
      json::write_file_atomic(path, [&](std::ostream& out) {
        // The write callback fills rows, which is read only after write_file_atomic has returned.
        rows = store->export_session(session_id, out, [progress](int pct) {
          post_to_gui([progress, pct] { progress(pct); });
          return false;
        });
      });
      const QString shown = post_process_file_for_platform(QString::fromStdString(path), QString::fromLatin1(SHARED_SUB_FOLDER));
      post_to_gui([done, rows, shown] { done(rows, shown); });
    } catch (const std::exception& e) {
      // An exception leaving a std::thread function ends the process, so standard exceptions, the
      // one for a null store included, become a log entry and the failed callback.
      vlog::error("ExportSession: exporting session {} to {} failed: {}", session_id, path, e.what());
      post_to_gui([failed, msg = QString::fromUtf8(e.what())] { failed(msg); });
    }
  }).detach();
}

}  // namespace velquist
