#pragma once
// The program's own file browser in a dialog (FileBrowserDialog.qml): the built-in chooser of the file
// chooser service, created on the GUI thread over the application's window.
#include "util/file_chooser.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QQuickItem;

namespace velquist {

// Carries the caller's callback into the dialog, which answers through it once.
class FileBrowserRequest : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the file chooser")

 public:
  explicit FileBrowserRequest(FileSelectionCallback on_selection, QObject* parent = nullptr)
      : QObject(parent), on_selection_(std::move(on_selection)) {}
  Q_INVOKABLE void answer(const QStringList& paths);

 private:
  FileSelectionCallback on_selection_;
};

class QmlFileBrowserOpener : public BuiltinFileBrowser {
 public:
  // parent_item: the item the dialog is shown over (the window's content item).
  QmlFileBrowserOpener(QQmlEngine* engine, QQuickItem* parent_item);

  void open_builtin_file_browser(const QString& title, const QString& path, const QString& filename_hint,
                                 const QStringList& filters, FileSelectionCallback on_selection,
                                 FileChooserMode mode) override;
  // The dialog opened last (for tests), or null once it is closed.
  QObject* last_dialog() const { return last_dialog_; }

 private:
  QQmlEngine* engine_;
  QPointer<QQuickItem> parent_item_;
  QPointer<QObject> last_dialog_;
};

}  // namespace velquist
