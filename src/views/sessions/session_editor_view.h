#pragma once
// The content of the "Edit Session" dialog (drawn by SessionEditorView.qml): a stored session's name,
// notes and its two camera videos with their time offsets (minutes, as the time editor shows them).
// SAVE first transcodes every video whose file the user changed; the analysis screen then writes name,
// notes and video links to the store. The editor never writes to the store. GUI thread only, except the
// transcoding worker, which reports on the frame clock.
#include "datastore/datastore.h"
#include "util/gui_thread.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velquist {

class SystemSettings;
namespace video {
struct TranscodeJob;
}

class SessionEditorView : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the analysis screen")
  Q_PROPERTY(QString name READ name WRITE set_name NOTIFY name_changed)
  Q_PROPERTY(QString notes READ notes WRITE set_notes NOTIFY notes_changed)
  Q_PROPERTY(bool valid_session_update READ valid_session_update NOTIFY name_changed)
  // Per camera (0, 1): the file name of its video (empty for none or a missing file), its offset.
  Q_PROPERTY(QVariantList video_labels READ video_labels NOTIFY video_data_changed)
  Q_PROPERTY(QVariantList video_offsets READ video_offsets NOTIFY video_data_changed)
  Q_PROPERTY(bool transcoding READ transcoding NOTIFY transcoding_changed)
  Q_PROPERTY(int progress READ progress NOTIFY progress_changed)
  Q_PROPERTY(bool show_cameras READ show_cameras CONSTANT)

 public:
  static inline const std::string NO_VIDEO = "No video selected";
  static inline const QString NAME_REQUIRED = QStringLiteral("Session name is required");

  SessionEditorView(SystemSettings* settings, const QString& name, const QString& notes, VideoLinks video_data,
                    std::int64_t session_id, bool mobile = false, QObject* parent = nullptr);
  ~SessionEditorView() override;

  QString name() const { return name_; }
  void set_name(const QString& name);
  QString notes() const { return notes_; }
  void set_notes(const QString& notes);
  bool valid_session_update() const { return !name_.isEmpty(); }
  std::int64_t session_id() const { return session_id_; }
  const VideoLinks& video_data() const { return video_data_; }
  // The current URL of a camera, "No video selected" when it has none.
  std::string url(int camera) const;
  double offset(int camera) const;
  QVariantList video_labels() const;
  QVariantList video_offsets() const;
  bool transcoding() const { return transcoding_; }
  int progress() const { return progress_; }
  bool show_cameras() const { return !mobile_; }

  // One camera's entry: an offset (minutes) and/or a new video path.
  void update_video_data(int camera, std::optional<double> time_offset, std::optional<std::string> url);
  Q_INVOKABLE void set_time_offset(int camera, double minutes);
  // "Select" of a camera: the file chooser; its answer is on_video_selected.
  Q_INVOKABLE void select_video(int camera);
  void on_video_selected(int camera, const QString& path);

  // The videos whose file changed since the editor opened, as transcoding jobs.
  std::vector<video::TranscodeJob> changed_videos() const;
  // Transcodes the changed videos on a worker, then calls save_cb on the GUI thread; at once without any.
  // Nothing while a transcoding runs. A failed transcoding calls transcode_failed instead.
  void check_transcode_videos(std::function<void()> save_cb);

 signals:
  void name_changed();
  void notes_changed();
  void video_data_changed();
  void transcoding_changed();
  void progress_changed();
  // The transcoding failed: nothing was saved, the dialog gives its buttons back.
  void transcode_failed(const QString& message);

 private:
  void set_progress(int percent);

  SystemSettings* settings_;
  QString name_;
  QString notes_;
  VideoLinks video_data_;
  std::int64_t session_id_;
  bool mobile_;
  std::array<std::string, 2> initial_urls_;
  bool transcoding_ = false;
  int progress_ = 0;
  Lifeline life_;
};

}  // namespace velquist
