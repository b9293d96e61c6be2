#pragma once
// The session manager the analysis screen opens (AddStreamView, drawn by AddStreamView.qml): the tab
// "Sessions" lists every stored session with its actions (SessionImportView) and the tab "Import Logs"
// imports a log file as a new session with up to two camera videos (LogImportWidget). The manager acts on
// little itself: it raises the requests as signals and the analysis screen opens the editor, the
// recalculation, the export and updates its session list. Imports and deletions run on a worker of their
// own and come back on the frame clock. GUI thread only otherwise.
#include "datastore/datastore.h"
#include "util/gui_thread.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>
#include <string>

namespace velquist {

class CachingAnalysisDatastore;
class SystemSettings;

// preferences/import_<kind>_dir: the folder of the last chosen file of a kind ("datalog", "video").
void set_import_file_path(SystemSettings* settings, const std::string& kind, const std::string& path);
std::string get_import_file_path(SystemSettings* settings, const std::string& kind);

// Whether a file name is one of the session's transcoded copies (video_<camera>_<session>_<height>p.mp4).
bool is_session_video_file(const std::string& file_name, std::int64_t session_id);
// Deletes the session's transcoded copies in the folder, nothing else; returns how many went.
int delete_session_videos(const std::string& videos_dir, std::int64_t session_id);

// The lower-case text after the last "." of a path ("" without one).
std::string file_extension(const std::string& path);

// The tab "Sessions".
class SessionImportView : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the session manager")
  // [{session_id, name, laps, date, notes}], newest first.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY rows_changed)
  Q_PROPERTY(QString message READ message NOTIFY rows_changed)

 public:
  static inline const QString LOADING = QStringLiteral("Loading...");
  static inline const QString NO_SESSIONS = QStringLiteral("No saved sessions");

  SessionImportView(SystemSettings* settings, CachingAnalysisDatastore* datastore, QObject* parent = nullptr);
  ~SessionImportView() override;

  QVariantList rows() const { return rows_; }
  QString message() const { return message_; }
  const std::vector<Session>& sessions() const { return sessions_; }

  // Rebuilds the list from the store on the next frame.
  Q_INVOKABLE void reload_view();

  // The row buttons, by session id.
  Q_INVOKABLE void select_for_analysis(qint64 session_id);
  Q_INVOKABLE void edit(qint64 session_id);
  Q_INVOKABLE void export_session(qint64 session_id);
  Q_INVOKABLE void recalculate_laps(qint64 session_id);
  // "Delete {name}?" for the confirmation.
  Q_INVOKABLE QString delete_question(qint64 session_id) const;
  // DELETE was pressed: raises on_delete at once, then deletes the session and its videos on a worker;
  // delete_finished follows on the GUI thread, then the toast and the reload.
  Q_INVOKABLE void delete_session(qint64 session_id);
  bool deleting() const { return deleting_; }

 signals:
  void rows_changed();
  void on_add(const velquist::Session& session);
  void on_edit(const velquist::Session& session);
  void on_export(const velquist::Session& session);
  void on_delete(const velquist::Session& session);
  void on_recalculate_laps(const velquist::Session& session);
  void on_close();
  // The export chooser opens for the session (the view shows it; its local choice calls export_local).
  void export_chooser_requested(qint64 session_id);
  // The deletion ended (the "Deleting..." dialog closes).
  void delete_finished(bool success);

 public:
  // The export chooser's "save to this device": raises on_export.
  Q_INVOKABLE void export_local(qint64 session_id);

 private:
  std::optional<Session> find(qint64 session_id) const;
  void rebuild();

  SystemSettings* settings_;
  CachingAnalysisDatastore* datastore_;
  std::vector<Session> sessions_;
  QVariantList rows_;
  QString message_ = LOADING;
  bool deleting_ = false;
  Lifeline life_;
};

// The form of the tab "Import Logs".
class LogImportWidget : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the session manager")
  Q_PROPERTY(QString session_name READ session_name WRITE set_session_name NOTIFY form_changed)
  Q_PROPERTY(QString notes READ notes WRITE set_notes NOTIFY form_changed)
  Q_PROPERTY(QString log_label READ log_label NOTIFY form_changed)
  // Per camera (0, 1): the chosen video's file name or "No video selected", and the offset in minutes.
  Q_PROPERTY(QVariantList video_labels READ video_labels NOTIFY form_changed)
  Q_PROPERTY(QVariantList video_offsets READ video_offsets NOTIFY form_changed)
  Q_PROPERTY(QString status_text READ status_text NOTIFY progress_changed)
  Q_PROPERTY(int progress READ progress NOTIFY progress_changed)
  // The form is disabled while importing (and stays so once done).
  Q_PROPERTY(bool busy READ busy NOTIFY progress_changed)
  Q_PROPERTY(bool show_cameras READ show_cameras CONSTANT)

 public:
  static inline const QString NO_LOG = QStringLiteral("No datalog selected");
  static inline const QString NO_VIDEO = QStringLiteral("No video selected");
  static inline const QString SELECT_LOG_TOAST = QStringLiteral("Please select a log file");
  static inline const QString SELECT_MP4_TOAST = QStringLiteral("Please select a mp4 file");
  static inline const QString MISSING_LOG_TOAST =
      QStringLiteral("Unable to load the selected logfile - ensure it exists");

  LogImportWidget(SystemSettings* settings, CachingAnalysisDatastore* datastore, bool mobile,
                  QObject* parent = nullptr);
  ~LogImportWidget() override;

  QString session_name() const { return session_name_; }
  void set_session_name(const QString& name);
  QString notes() const { return notes_; }
  void set_notes(const QString& notes);
  QString log_label() const { return log_label_; }
  QVariantList video_labels() const;
  QVariantList video_offsets() const;
  QString status_text() const { return status_text_; }
  int progress() const { return progress_; }
  bool busy() const { return busy_; }
  bool show_cameras() const { return !mobile_; }
  const std::optional<std::string>& log_path() const { return log_path_; }
  // Camera -> {url, time offset in minutes}.
  const VideoLinks& video_data() const { return video_data_; }

  // "Select" of the log file and of a camera's video: the file chooser, answered on the GUI thread.
  Q_INVOKABLE void select_log();
  Q_INVOKABLE void select_video(int camera);
  // The chooser's answers (also what tests call).
  void on_log_selected(const QString& path);
  void on_video_selected(int camera, const QString& path);
  // A camera's time editor changed (minutes).
  Q_INVOKABLE void set_time_offset(int camera, double minutes);
  // "Import".
  Q_INVOKABLE void start_import();

 signals:
  void form_changed();
  void progress_changed();
  void on_import_start();
  // session_id -1: no session was made.
  void on_import_complete(qint64 session_id, bool success, const QString& message);

 private:
  void set_progress(double percent, const std::string& text);

  SystemSettings* settings_;
  CachingAnalysisDatastore* datastore_;
  bool mobile_;
  QString session_name_;
  QString notes_;
  QString log_label_ = NO_LOG;
  std::optional<std::string> log_path_;
  VideoLinks video_data_{{0, {}}, {1, {}}};
  QString status_text_;
  int progress_ = 0;
  bool busy_ = false;
  Lifeline life_;
};

// The dialog content: both tabs and the relay of their events to the analysis screen.
class AddStreamView : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the analysis screen")
  Q_PROPERTY(QString action READ action CONSTANT)
  // 0 "Sessions", 1 "Import Logs".
  Q_PROPERTY(int initial_tab READ initial_tab CONSTANT)
  Q_PROPERTY(velquist::SessionImportView* sessions READ sessions CONSTANT)
  Q_PROPERTY(velquist::LogImportWidget* import_form READ import_form CONSTANT)

 public:
  static inline const QString IMPORT_FAILED_TITLE = QStringLiteral("Import Failed");

  AddStreamView(SystemSettings* settings, CachingAnalysisDatastore* datastore, const QString& action,
                bool mobile = false, QObject* parent = nullptr);

  QString action() const { return action_; }
  int initial_tab() const { return action_ == QLatin1String("import") ? 1 : 0; }
  SessionImportView* sessions() const { return sessions_; }
  LogImportWidget* import_form() const { return import_; }

  // After an edit was saved: the list is read again.
  void update_session(const Session& session);

  // The failure dialog's text for an import failure.
  static QString import_failed_text(const QString& message);

 signals:
  void on_add_session(const velquist::Session& session);
  void on_delete_session(const velquist::Session& session);
  void on_edit_session(const velquist::Session& session);
  void on_export_session(const velquist::Session& session);
  void on_recalculate_laps(const velquist::Session& session);
  void on_connect_stream_start();
  // -1: none.
  void on_connect_stream_complete(qint64 session_id);
  void on_close();
  // The view shows the "Import Failed" dialog with the text.
  void import_failed(const QString& title, const QString& text);

 private:
  QString action_;
  SessionImportView* sessions_;
  LogImportWidget* import_;
};

}  // namespace velquist
