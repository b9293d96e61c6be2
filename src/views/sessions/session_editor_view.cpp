/*
 * Holds an editable copy of a session's name, notes and two camera links, and turns a save into a
 * transcoding run followed by a callback. Setters cut or check their input and emit only when the
 * stored value changed. A chosen file goes through on_video_selected into update_video_data, which
 * alone alters the links after construction. check_transcode_videos compares the links with the
 * URLs noted at construction and hands the differing ones to a detached thread. Progress and
 * outcome come back through the frame clock, in callbacks tied to life_.
 */
#include "views/sessions/session_editor_view.h"

#include "uix/toast.h"
#include "util/field_filters.h"
#include "util/file_chooser.h"
#include "util/frame_clock.h"
#include "util/log.h"
#include "video/video_transcoder.h"
#include "views/sessions/session_manager.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <thread>

namespace velquist {

namespace fs = std::filesystem;

SessionEditorView::SessionEditorView(SystemSettings* settings, const QString& name, const QString& notes,
                                     VideoLinks video_data, std::int64_t session_id, bool mobile, QObject* parent)
    : QObject(parent),
      settings_(settings),
      name_(fields::first_chars(name, 100)),
      notes_(fields::first_chars(notes, 1024)),
      video_data_(std::move(video_data)),
      session_id_(session_id),
      mobile_(mobile) {
  // Noted in the form url() returns, so a camera with no entry or an empty URL is stored as
  // NO_VIDEO and compares equal later as long as it still has no video.
  initial_urls_ = {url(0), url(1)};
}

// The guarded callbacks hold this, so the lifeline is cut before any member goes away.
SessionEditorView::~SessionEditorView() { life_.cut(); }

void SessionEditorView::set_name(const QString& name) {
  // Cut before comparing: text that differs from the current name only beyond the limit changes
  // nothing and emits nothing.
  const QString cut = fields::first_chars(name, 100);
  if (cut == name_) return;
  name_ = cut;
  emit name_changed();
}

void SessionEditorView::set_notes(const QString& notes) {
  const QString cut = fields::first_chars(notes, 1024);
  if (cut == notes_) return;
  notes_ = cut;
  emit notes_changed();
}

std::string SessionEditorView::url(int camera) const {
  const auto it = video_data_.find(camera);
  return it == video_data_.end() || it->second.url.empty() ? NO_VIDEO : it->second.url;
}

double SessionEditorView::offset(int camera) const {
  const auto it = video_data_.find(camera);
  return it == video_data_.end() ? 0.0 : it->second.time_offset;
}

QVariantList SessionEditorView::video_labels() const {
  QVariantList out;
  for (int camera : {0, 1}) {
    const std::string u = url(camera);
    std::error_code ec;
    // The error_code overload reports an unreadable path as missing instead of throwing while QML
    // reads the property.
    const bool shown = u != NO_VIDEO && fs::exists(u, ec);
    out << (shown ? QString::fromStdString(fs::path(u).filename().string()) : QString());
  }
  return out;
}

QVariantList SessionEditorView::video_offsets() const { return {offset(0), offset(1)}; }

void SessionEditorView::update_video_data(int camera, std::optional<double> time_offset, std::optional<std::string> url) {
  if (camera != 0 && camera != 1) return;
  VideoLinks copy = video_data_;
  // Starts from entries for both cameras, so setting camera 1 first does not leave camera 0
  // without one. The change is made on a copy so that the comparison below can suppress a signal
  // for equal values.
  if (copy.empty()) copy = {{0, {}}, {1, {}}};
  // A NaN or infinite offset is dropped, while a URL given in the same call is still taken.
  if (time_offset && std::isfinite(*time_offset)) copy[camera].time_offset = *time_offset;
  if (url) copy[camera].url = *url;
  if (copy == video_data_) return;
  video_data_ = std::move(copy);
  emit video_data_changed();
}

void SessionEditorView::set_time_offset(int camera, double minutes) { update_video_data(camera, minutes, std::nullopt); }

void SessionEditorView::select_video(int camera) {
  if (camera != 0 && camera != 1) return;
  open_file_browser(QStringLiteral("Select Video"), false, QString::fromStdString(get_import_file_path(settings_, "video")),
                    {FileFilter::make_group(QStringLiteral("video"), {QStringLiteral("*.mp4")})},
                    life_.guard([this, camera](const QStringList& paths, bool) {
                      if (!paths.isEmpty()) on_video_selected(camera, paths.front());
                    }));
}

void SessionEditorView::on_video_selected(int camera, const QString& path) {
  if (path.isEmpty()) return;
  const std::string p = path.toStdString();
  // The extension arrives in lower case, so RACE.MP4 passes as well.
  if (file_extension(p) != "mp4") {
    toast(QStringLiteral("Please select a mp4 file"));
    return;
  }
  update_video_data(camera, std::nullopt, p);
  // Remembered only for an accepted file, under the same key the import form uses, so both
  // choosers start in the folder last used.
  set_import_file_path(settings_, "video", fs::path(p).parent_path().string());
}

std::vector<video::TranscodeJob> SessionEditorView::changed_videos() const {
  std::vector<video::TranscodeJob> jobs;
  for (int camera : {0, 1}) {
    const std::string now = url(camera);
    // Going from a.mp4 to b.mp4 and back to a.mp4 gives no job, and a changed offset alone gives
    // none either.
    if (now != initial_urls_[static_cast<std::size_t>(camera)]) jobs.push_back({now, camera, session_id_});
  }
  return jobs;
}

void SessionEditorView::set_progress(int percent) {
  if (percent == progress_) return;
  progress_ = percent;
  emit progress_changed();
}

void SessionEditorView::check_transcode_videos(std::function<void()> save_cb) {
  if (transcoding_) return;
  std::vector<video::TranscodeJob> jobs = changed_videos();
  if (jobs.empty()) {
    if (save_cb) save_cb();
    return;
  }
  transcoding_ = true;
  emit transcoding_changed();
  // Both callbacks are made here and copied into the worker, which never touches the view itself.
  auto progress = life_.guard([this](int percent) { set_progress(percent); });
  auto done = life_.guard([this, save_cb = std::move(save_cb)](const std::string& error) {
    // Cleared before save_cb or a failure signal runs, so their receivers already find the editor
    // idle and may start another save.
    transcoding_ = false;
    emit transcoding_changed();
    if (!error.empty()) {
      // What was typed stays; the user may choose another file or save without it.
      set_progress(0);
      toast(QString::fromStdString(error));
      emit transcode_failed(QString::fromStdString(error));
      return;
    }
    if (save_cb) save_cb();
  });
  std::thread([jobs = std::move(jobs), progress, done] {
    // The transcoder reports a failed copy as 0 % with its error text and goes on with the others.
    auto error = std::make_shared<std::string>();
    try {
      video::VideoTranscoder(jobs, DataStore::get_session_videos_dir(), [progress, error](int pct, const std::string& text) {
        // Both tests are needed, as 0 % with another text is ordinary progress. The text is kept,
        // so if the first copy fails and the second reaches 100 %, the run still ends as failed.
        if (pct == 0 && text == video::VideoTranscoder::ERROR_TEXT) *error = text;
        frame_clock().next_frame([progress, pct](double) { progress(pct); });
      }).transcode();
    } catch (const std::exception& e) {
      *error = e.what();
    }
    if (!error->empty()) vlog::error("SessionEditorView: transcoding failed: {}", *error);
    // Posted after success and failure alike; without it transcoding_ would stay set and later
    // saves would be ignored.
    frame_clock().next_frame([done, error](double) { done(*error); });
  }).detach();
}

}  // namespace velquist
