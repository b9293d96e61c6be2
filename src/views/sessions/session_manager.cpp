/*
 * Lists, opens, edits, exports and deletes stored sessions, and imports a new log with its camera
 * videos. SessionImportView keeps the list last read from the store and looks an action's id up in
 * it, so an unlisted id emits nothing. Deleting and importing run on detached threads that work on
 * copies and a raw store pointer, so the store must outlive them. Their results return through the
 * frame clock to callbacks tied to life_. AddStreamView owns both halves, forwards their signals
 * and turns a failed import into a message followed by the id -1.
 */
#include "views/sessions/session_manager.h"

#include "datastore/caching_analysis_datastore.h"
#include "settings/system_settings.h"
#include "uix/toast.h"
#include "util/field_filters.h"
#include "util/file_chooser.h"
#include "util/frame_clock.h"
#include "util/log.h"
#include "util/system_text.h"
#include "util/timeutil.h"
#include "video/video_transcoder.h"

#include <QDateTime>
#include <QTimeZone>
#include <QVariantMap>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <thread>

namespace velquist {

namespace fs = std::filesystem;

// ---- preferences and files ----

void set_import_file_path(SystemSettings* settings, const std::string& kind, const std::string& path) {
  if (!settings) return;
  // One key per kind: "video" is kept as import_video_dir and "datalog" as import_datalog_dir.
  // get_import_file_path must build the same key to find it again.
  settings->userPrefs().set_pref("preferences", "import_" + kind + "_dir", path);
}

std::string get_import_file_path(SystemSettings* settings, const std::string& kind) {
  if (!settings) return {};
  return settings->userPrefs().get_pref("preferences", "import_" + kind + "_dir", "");
}

bool is_session_video_file(const std::string& file_name, std::int64_t session_id) {
  const auto name = video::match_transcoded_video_name(file_name);
  // The whole number is compared as text, so session 12 does not claim the videos of session 123.
  return name && name->session == std::to_string(session_id);
}

int delete_session_videos(const std::string& videos_dir, std::int64_t session_id) {
  int deleted = 0;
  std::error_code ec;
  // A missing or unreadable folder sets ec and ends the loop at once, giving 0. An error from
  // looking at one entry is overwritten by the increment that follows, so it skips just that
  // entry.
  for (fs::directory_iterator it(videos_dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    if (!is_session_video_file(it->path().filename().string(), session_id)) continue;
    std::error_code rm;
    // A file that cannot be removed is logged and not counted, and the walk goes on with the next
    // one.
    if (fs::remove(it->path(), rm)) {
      ++deleted;
    } else {
      vlog::warning("SessionImportView: could not delete {}: {}", it->path().string(), system_error_text(rm));
    }
  }
  return deleted;
}

std::string file_extension(const std::string& path) {
  const auto dot = path.rfind('.');
  if (dot == std::string::npos) return {};
  std::string ext = path.substr(dot + 1);
  // Lower case lets callers compare with "mp4" or "log" directly. The unsigned char matters
  // because tolower is undefined for negative values, which bytes of non-ASCII names can be.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

namespace session_manager {

std::string file_name(const std::string& path) { return fs::path(path).filename().string(); }
std::string folder_of(const std::string& path) { return fs::path(path).parent_path().string(); }

// The stored date is a wall-clock time written as if it were UTC: read it back as local time.
QDateTime wall_clock(double date) {
  // Seconds are rounded to whole milliseconds, then the date and clock digits are reused as local
  // time. A stored 14:30 stays 14:30 in a zone two hours ahead of UTC, where a normal conversion
  // would give 16:30.
  const QDateTime as_utc = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(date * 1000.0)), QTimeZone::utc());
  return QDateTime(as_utc.date(), as_utc.time());
}

}  // namespace session_manager

// ---- "Sessions" ----

SessionImportView::SessionImportView(SystemSettings* settings, CachingAnalysisDatastore* datastore, QObject* parent)
    : QObject(parent), settings_(settings), datastore_(datastore) {
  if (datastore_) reload_view();
}

SessionImportView::~SessionImportView() { life_.cut(); }

void SessionImportView::reload_view() {
  // The read waits for the next frame, so a caller gets control back before rows_ changes and must
  // wait for rows_changed.
  frame_clock().next_frame(life_.guard([this](double) { rebuild(); }));
}

void SessionImportView::rebuild() {
  // Cleared first, so a closed store or a failed read ends in an empty list with the NO_SESSIONS
  // message rather than in stale rows.
  sessions_.clear();
  if (datastore_ && datastore_->is_open()) {
    try {
      sessions_ = datastore_->get_listed_sessions();
    } catch (const std::exception& e) {
      vlog::error("SessionImportView: could not read the sessions: {}", e.what());
    }
  }
  QVariantList rows;
  for (const auto& s : sessions_) {
    rows.push_back(QVariantMap{
        {"session_id", QVariant::fromValue<qint64>(s.session_id)},
        {"name", QString::fromStdString(s.name)},
        {"laps", QStringLiteral("%1 laps").arg(s.lap_count)},
        {"date", QString::fromStdString(friendly_format_time_ago(session_manager::wall_clock(s.date)))},
        {"notes", QString::fromStdString(s.notes)},
    });
  }
  rows_ = std::move(rows);
  message_ = sessions_.empty() ? NO_SESSIONS : QString();
  emit rows_changed();
}

// Returns a copy, which stays valid even if a slot reached by the caller's signal leads to a
// rebuild of sessions_.
std::optional<Session> SessionImportView::find(qint64 session_id) const {
  for (const auto& s : sessions_) {
    if (s.session_id == session_id) return s;
  }
  return std::nullopt;
}

void SessionImportView::select_for_analysis(qint64 session_id) {
  const auto s = find(session_id);
  if (!s) return;
  // The session is handed over before on_close, so receivers have it when the dialog is told to
  // go.
  emit on_add(*s);
  toast(QStringLiteral("Session %1 loaded").arg(QString::fromStdString(s->name)));
  emit on_close();
}

void SessionImportView::edit(qint64 session_id) {
  if (const auto s = find(session_id)) emit on_edit(*s);
}

void SessionImportView::export_session(qint64 session_id) {
  // Only asks for the chooser; on_export itself comes from export_local.
  if (find(session_id)) emit export_chooser_requested(session_id);
}

void SessionImportView::export_local(qint64 session_id) {
  if (const auto s = find(session_id)) emit on_export(*s);
}

void SessionImportView::recalculate_laps(qint64 session_id) {
  const auto s = find(session_id);
  if (!s) return;
  emit on_recalculate_laps(*s);
  emit on_close();
}

QString SessionImportView::delete_question(qint64 session_id) const {
  const auto s = find(session_id);
  return QStringLiteral("Delete %1?").arg(s ? QString::fromStdString(s->name) : QString());
}

void SessionImportView::delete_session(qint64 session_id) {
  const auto s = find(session_id);
  // One deletion at a time: a further request is dropped until the running one has reported back.
  if (!s || deleting_) return;
  // Sent before the thread starts, so receivers can let go of the session while the store still
  // holds it.
  emit on_delete(*s);
  deleting_ = true;
  CachingAnalysisDatastore* store = datastore_;
  auto done = life_.guard([this](bool success, const std::string& error) {
    // Reset before delete_finished, so a slot may start the next deletion straight away.
    deleting_ = false;
    emit delete_finished(success);
    // A failure says so and shows what the store holds now.
    toast(success ? QStringLiteral("Session deleted") : QStringLiteral("Could not delete the session: %1").arg(QString::fromStdString(error)));
    reload_view();
  });
  std::thread([store, session_id, done] {
    bool success = true;
    std::string error;
    try {
      // Thrown inside the try so that a missing store takes the same path as a failed deletion and
      // reaches the user as its error text.
      if (!store) throw std::runtime_error("no session store");
      store->delete_session(session_id);
      // The videos go only after the store has dropped the session: if that throws, they are kept.
      // A video that cannot be removed does not turn the deletion into a failure.
      delete_session_videos(DataStore::get_session_videos_dir(), session_id);
    } catch (const std::exception& e) {
      success = false;
      error = e.what();
      vlog::error("SessionImportView: deleting session {} failed: {}", session_id, error);
    }
    frame_clock().next_frame([done, success, error](double) { done(success, error); });
  }).detach();
}

// ---- "Import Logs" ----

LogImportWidget::LogImportWidget(SystemSettings* settings, CachingAnalysisDatastore* datastore, bool mobile,
                                 QObject* parent)
    : QObject(parent), settings_(settings), datastore_(datastore), mobile_(mobile) {}

LogImportWidget::~LogImportWidget() { life_.cut(); }

void LogImportWidget::set_session_name(const QString& name) {
  const QString cut = fields::first_chars(name, 100);
  if (cut == session_name_) return;
  session_name_ = cut;
  emit form_changed();
}

void LogImportWidget::set_notes(const QString& notes) {
  const QString cut = fields::first_chars(notes, 1024);
  if (cut == notes_) return;
  notes_ = cut;
  emit form_changed();
}

QVariantList LogImportWidget::video_labels() const {
  QVariantList out;
  for (int camera : {0, 1}) {
    // at() throws for a missing camera, so video_data_ must hold entries for 0 and 1 from the
    // start.
    const auto& url = video_data_.at(camera).url;
    out << (url.empty() ? NO_VIDEO : QString::fromStdString(session_manager::file_name(url)));
  }
  return out;
}

QVariantList LogImportWidget::video_offsets() const {
  return {video_data_.at(0).time_offset, video_data_.at(1).time_offset};
}

void LogImportWidget::select_log() {
  if (busy_) return;
  open_file_browser(QStringLiteral("Select Log"), false, QString::fromStdString(get_import_file_path(settings_, "datalog")),
                    {FileFilter::make_group(QStringLiteral("log files"), {QStringLiteral("*.log"), QStringLiteral("*.LOG")})},
                    life_.guard([this](const QStringList& paths, bool) {
                      if (!paths.isEmpty()) on_log_selected(paths.front());
                    }));
}

void LogImportWidget::on_log_selected(const QString& path) {
  if (path.isEmpty()) return;
  const std::string p = path.toStdString();
  // Checked on the lower-case extension, so run.LOG passes; a refused file leaves the earlier
  // choice and its labels as they were.
  if (file_extension(p) != "log") {
    toast(SELECT_LOG_TOAST);
    return;
  }
  log_path_ = p;
  const QString name = QString::fromStdString(session_manager::file_name(p));
  // A newly chosen log replaces the session name, even one the user typed. The name is cut to the
  // length set_session_name allows, while the label keeps the full file name.
  session_name_ = fields::first_chars(name, 100);
  log_label_ = name;
  set_import_file_path(settings_, "datalog", session_manager::folder_of(p));
  emit form_changed();
}

void LogImportWidget::select_video(int camera) {
  if (busy_ || (camera != 0 && camera != 1)) return;
  open_file_browser(QStringLiteral("Select Video"), false, QString::fromStdString(get_import_file_path(settings_, "video")),
                    {FileFilter::make_group(QStringLiteral("video"), {QStringLiteral("*.mp4")})},
                    life_.guard([this, camera](const QStringList& paths, bool) {
                      if (!paths.isEmpty()) on_video_selected(camera, paths.front());
                    }));
}

void LogImportWidget::on_video_selected(int camera, const QString& path) {
  // The camera is checked because the map access below would add an entry for an unknown number
  // such as 2.
  if (path.isEmpty() || (camera != 0 && camera != 1)) return;
  const std::string p = path.toStdString();
  if (file_extension(p) != "mp4") {
    toast(SELECT_MP4_TOAST);
    return;
  }
  video_data_[camera].url = p;
  set_import_file_path(settings_, "video", session_manager::folder_of(p));
  emit form_changed();
}

void LogImportWidget::set_time_offset(int camera, double minutes) {
  // NaN has to be stopped here: it never equals itself, so the comparison below would let it
  // through and emit on each call.
  if ((camera != 0 && camera != 1) || !std::isfinite(minutes)) return;
  if (video_data_[camera].time_offset == minutes) return;
  video_data_[camera].time_offset = minutes;
  emit form_changed();
}

void LogImportWidget::set_progress(double percent, const std::string& text) {
  // Reading the log reports with an empty text, which stands for this phase; the video phase
  // brings its own text.
  status_text_ = text.empty() ? QStringLiteral("Loading log records") : QString::fromStdString(text);
  // The fraction is cut off, not rounded: 99.7 shows as 99.
  progress_ = static_cast<int>(percent);
  emit progress_changed();
}

void LogImportWidget::start_import() {
  if (busy_) return;
  const QString name = session_name_.trimmed();
  const QString notes = notes_.trimmed();
  if (!log_path_) {
    toast(SELECT_LOG_TOAST);
    return;
  }
  std::error_code ec;
  // The file may have vanished since it was chosen. Checking before the thread starts gives a
  // toast instead of a failed import, and ec keeps the check from throwing.
  if (!fs::is_regular_file(*log_path_, ec)) {
    toast(MISSING_LOG_TOAST);
    return;
  }
  vlog::info("LogImportWidget: loading log: {}", log_label_.toStdString());
  std::string session_name = name.toStdString();
  // A name of blanks only is empty after trimming and falls back to the log's file name, which the
  // form then shows too.
  if (session_name.empty()) {
    session_name = session_manager::file_name(*log_path_);
    session_name_ = QString::fromStdString(session_name);
    emit form_changed();
  }
  status_text_ = QStringLiteral("Initializing Datastore");
  // Set only after the checks above have passed, so a refused start leaves the form usable.
  busy_ = true;
  emit progress_changed();

  // Both cameras' links and offsets are stored; on a mobile platform there are none.
  VideoLinks videos = mobile_ ? VideoLinks{} : video_data_;
  const auto progress = life_.guard([this](double percent, const std::string& text) { set_progress(percent, text); });
  // Called on the worker, it only posts: the members behind progress are touched on the frame
  // clock's thread.
  auto report = [progress](double percent, const std::string& text) {
    frame_clock().next_frame([progress, percent, text](double) { progress(percent, text); });
  };
  auto start = life_.guard([this] { emit on_import_start(); });
  auto complete = life_.guard([this](std::optional<std::int64_t> id, bool success, const std::string& message) {
    // The signal carries a plain number, so -1 stands for an import that never got an id.
    emit on_import_complete(id ? *id : -1, success, QString::fromStdString(message));
  });
  CachingAnalysisDatastore* store = datastore_;
  // Path, name, notes and links are captured by value, so later edits in the form do not reach a
  // running import.
  std::thread([store, path = *log_path_, session_name, notes = notes.toStdString(), videos, report, start, complete] {
    // Posted from the worker ahead of its first progress report.
    frame_clock().next_frame([start](double) { start(); });
    std::optional<std::int64_t> id;
    bool success = true;
    std::string message;
    try {
      if (!store) throw std::runtime_error("no session store");
      // The import comes first because a transcoding job needs the new session's id. If
      // transcoding throws afterwards, id is already set while success turns false.
      id = store->import_datalog(path, session_name, notes, videos, [report](double pct) { report(pct, ""); });
      std::vector<video::TranscodeJob> jobs;
      for (const auto& [camera, link] : videos) {
        if (!link.url.empty()) jobs.push_back({link.url, camera, *id});
      }
      // Begins the second phase: the bar, which has followed the log reading, is set to 5 with the
      // transcoder's text, even when no video was chosen.
      report(5, video::VideoTranscoder::PROGRESS_TEXT);
      if (!jobs.empty()) {
        video::VideoTranscoder(jobs, DataStore::get_session_videos_dir(),
                               [report](int pct, const std::string& text) { report(pct, text); })
            .transcode();
      }
    } catch (const std::exception& e) {
      // A log that does not read is the user's file, not a fault of the program: logged, shown, not reported.
      success = false;
      message = e.what();
      vlog::error("LogImportWidget: importing {} failed: {}", path, message);
    }
    // Posted on success and on failure, so an import that started also reports its end.
    frame_clock().next_frame([complete, id, success, message](double) { complete(id, success, message); });
  }).detach();
}

// ---- the manager ----

AddStreamView::AddStreamView(SystemSettings* settings, CachingAnalysisDatastore* datastore, const QString& action,
                             bool mobile, QObject* parent)
    : QObject(parent),
      action_(action),
      sessions_(new SessionImportView(settings, datastore, this)),
      import_(new LogImportWidget(settings, datastore, mobile, this)) {
  connect(sessions_, &SessionImportView::on_add, this, &AddStreamView::on_add_session);
  connect(sessions_, &SessionImportView::on_delete, this, &AddStreamView::on_delete_session);
  connect(sessions_, &SessionImportView::on_edit, this, &AddStreamView::on_edit_session);
  connect(sessions_, &SessionImportView::on_export, this, &AddStreamView::on_export_session);
  connect(sessions_, &SessionImportView::on_recalculate_laps, this, &AddStreamView::on_recalculate_laps);
  connect(sessions_, &SessionImportView::on_close, this, &AddStreamView::on_close);
  connect(import_, &LogImportWidget::on_import_start, this, &AddStreamView::on_connect_stream_start);
  connect(import_, &LogImportWidget::on_import_complete, this,
          [this](qint64 session_id, bool success, const QString& message) {
            if (success) {
              emit on_connect_stream_complete(session_id);
              return;
            }
            // The details go out first, then the completion with -1, so a receiver waiting for the
            // end gets one after a failure too. The -1 is sent even when the import had already
            // obtained an id.
            emit import_failed(IMPORT_FAILED_TITLE, import_failed_text(message));
            emit on_connect_stream_complete(-1);
          });
}

QString AddStreamView::import_failed_text(const QString& message) {
  return QStringLiteral("There was a problem importing the datalog. Details:\n\n") + message;
}

void AddStreamView::update_session(const Session& session) {
  (void)session;
  // The passed session is not used: the list is read again from the store on the next frame, so
  // the store must hold the change by then.
  sessions_->reload_view();
}

}  // namespace velquist
