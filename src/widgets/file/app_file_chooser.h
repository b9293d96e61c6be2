#pragma once
// The application's one file chooser service: the platform's chooser (QtQuick.Dialogs' FileDialog,
// shown over the application's window) with the program's own file browser behind it, registered as the
// service that open_file_browser() and QML's FileChooser use for as long as it lives. GUI thread.
#include "util/file_chooser.h"
#include "widgets/file/builtin_file_browser.h"

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QQmlComponent;
class QQmlEngine;

namespace velquist {

namespace detail {
// The local path of a URL a file dialog answers with; empty when it names no local file. Qt's own
// dialog hands a name typed in save mode back as a bare absolute path, which is taken as it is.
QString dialog_local_path(const QUrl& url);

// Qt's own dialog (shown where the platform has none) takes a name typed in save mode only once Enter
// is pressed: until then its accept button stays disabled and the name is not the selection. This
// makes every edit of the name field count at once, gives the field the keyboard with its name selected
// when the dialog has opened, and makes Enter in it save, as the accept button does. A child of the field.
class TypedNameFollower : public QObject {
  Q_OBJECT

 public:
  // Follows the name field of Qt's own dialog (its implementation object), when it has one.
  static void follow(QObject* dialog);

 public slots:
  void on_edited();
  void on_opened();
  void on_entered();

 private:
  TypedNameFollower(QObject* field, QObject* dialog) : QObject(field), dialog_(dialog) {}
  QPointer<QObject> dialog_;
};

// Turns one file dialog's accepted or rejected signal into one answer; a child of the dialog.
// asked_to_overwrite: whether the dialog asks itself before an existing file is chosen for saving.
class FileDialogAnswer : public QObject {
  Q_OBJECT

 public:
  FileDialogAnswer(QObject* dialog, NativeFileChooser::SaveAnswer answer, bool asked_to_overwrite)
      : QObject(dialog), dialog_(dialog), answer_(std::move(answer)), asked_to_overwrite_(asked_to_overwrite) {}
  // A dialog that goes without an answer (its window closed) counts as cancelled.
  ~FileDialogAnswer() override {
    if (answer_) answer_({}, false);
  }

 public slots:
  void on_accepted();
  void on_rejected() { finish({}); }

 private:
  void finish(const QStringList& paths);
  QObject* dialog_;
  NativeFileChooser::SaveAnswer answer_;
  bool asked_to_overwrite_;
};
}  // namespace detail

// The platform's chooser through QtQuick.Dialogs. Its calls may come from any thread: the dialog is
// made on the GUI thread. Throws when QtQuick.Dialogs could not be loaded, so the service falls back to
// the built-in browser.
class QmlNativeFileChooser : public NativeFileChooser {
 public:
  QmlNativeFileChooser(QQmlEngine* engine, QQuickWindow* window);
  ~QmlNativeFileChooser() override;

  void open_files(const QString& title, bool multiple, const QString& path, const FileFilters& filters,
                  std::function<void(QStringList)> answer) override;
  // Qt's own dialog, shown where the platform has none, never asks before replacing a file: its
  // answer says so, and the caller asks.
  void save_file(const QString& title, const QString& path, const FileFilters& filters, SaveAnswer answer) override;

  // The dialog's name filters: a group as "description (patterns)", a plain pattern as "pattern (pattern)".
  static QStringList name_filters(const FileFilters& filters);
  // The dialog shown last, or null once it answered (for tests).
  QObject* last_dialog() const { return last_dialog_; }

 private:
  void open(const QString& title, int file_mode, const QString& path, const FileFilters& filters,
            SaveAnswer answer);
  QQmlEngine* engine_;
  QPointer<QQuickWindow> window_;
  std::unique_ptr<QQmlComponent> component_;
  bool available_ = false;
  QPointer<QObject> last_dialog_;
  // Calls posted from other threads do nothing once this is gone.
  std::shared_ptr<QmlNativeFileChooser*> life_;
};

class AppFileChooser {
 public:
  AppFileChooser(QQmlEngine& engine, QQuickWindow* window);
  ~AppFileChooser();
  AppFileChooser(const AppFileChooser&) = delete;
  AppFileChooser& operator=(const AppFileChooser&) = delete;

  FileChooserService& service() { return *service_; }
  QmlNativeFileChooser& native() { return *native_; }
  QmlFileBrowserOpener& builtin() { return *builtin_; }

 private:
  std::unique_ptr<QmlNativeFileChooser> native_;
  std::unique_ptr<QmlFileBrowserOpener> builtin_;
  std::unique_ptr<FileChooserService> service_;
};

// QML: FileChooser.open_file_browser(title, multiple, path, filters, callback, mode). filters: a list of
// patterns ("*.png") and groups (["Images", "*.png", "*.jpg"]); mode "open" (default) or "save";
// callback(paths, confirm_overwrite_displayed) on the GUI thread, paths empty when cancelled.
class FileChooser : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(bool available READ available CONSTANT)

 public:
  using QObject::QObject;
  // Whether the application's service is there.
  static bool available() { return file_chooser_service() != nullptr; }
  Q_INVOKABLE void open_file_browser(const QString& title, bool multiple, const QString& path,
                                     const QVariantList& filters, const QJSValue& callback,
                                     const QString& mode = QStringLiteral("open"));
  static FileFilters filters_from_qml(const QVariantList& filters);
};

}  // namespace velquist
