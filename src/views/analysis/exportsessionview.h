#pragma once
// Saving a stored session as a log file on this device: the save chooser (on mobiles a name in the
// platform's folder), the overwrite question, and the export on a worker with its progress dialog.
// LocalSessionExport is the dialogs' state; ExportSessionChooser.qml draws them. GUI thread; the worker
// reports through the GUI thread.
#include "datastore/datastore.h"
#include "util/gui_thread.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <string>

namespace velquist {

class SystemSettings;

// The session's name without surrounding blanks, with ".log", made safe for a file name as a chosen name is
// (export_target_path): the name offered is the name written when the user takes it.
std::string suggested_export_name(const std::string& session_name);
// A chosen path: ".log" appended unless present, then the file's base name made safe (its folder kept).
std::string export_target_path(const std::string& chosen);

class LocalSessionExport : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the export chooser")
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString message READ message NOTIFY changed)
  Q_PROPERTY(double progress READ progress NOTIFY changed)

 public:
  static constexpr double CLOSE_DELAY = 0.5;

  using QObject::QObject;
  ~LocalSessionExport() override;

  QString title() const { return title_; }
  QString message() const { return message_; }
  double progress() const { return progress_; }

  // Starts an export of the session: the chooser, then the questions, then the worker.
  void start(const Session& session, DataStore* datastore, SystemSettings* settings);
  // The chooser's answer (GUI thread).
  void on_selection(const QStringList& paths, bool confirm_overwrite_displayed);
  // The mobile name dialog's SAVE.
  Q_INVOKABLE void name_entered(const QString& name);
  // OK of "File Exists - overwrite?".
  Q_INVOKABLE void overwrite_confirmed();
  // Runs the export into the path (the worker) and opens the progress dialog.
  void run(const std::string& path);

 signals:
  void error_requested(const QString& title, const QString& text);
  void overwrite_requested(const QString& path);
  void name_requested(const QString& suggested);
  void progress_open_requested();
  // The export ended (for tests and the log).
  void finished(bool ok);
  void changed();

 private:
  void continue_with(const std::string& path, bool confirmed);

  Session session_;
  DataStore* datastore_ = nullptr;
  SystemSettings* settings_ = nullptr;
  std::string suggested_;
  std::string pending_path_;
  QString title_, message_;
  double progress_ = 0;
  Lifeline life_;
};

}  // namespace velquist
