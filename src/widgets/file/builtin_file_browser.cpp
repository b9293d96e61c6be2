/*
 * Shows the built-in file browser as a QML dialog over a given item and brings its answer back to
 * C++. The opener wraps the caller's callback in a request object, which the dialog receives as a
 * property and answers through.
 */
#include "widgets/file/builtin_file_browser.h"

#include "util/log.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

namespace velquist {

void FileBrowserRequest::answer(const QStringList& paths) {
  if (!on_selection_) return;
  // Cleared before the call, so a repeated answer, even from inside the callback, does nothing.
  // The false says that no overwrite question was shown.
  auto cb = std::move(on_selection_);
  on_selection_ = nullptr;
  cb(paths, false);
}

QmlFileBrowserOpener::QmlFileBrowserOpener(QQmlEngine* engine, QQuickItem* parent_item)
    : engine_(engine), parent_item_(parent_item) {}

void QmlFileBrowserOpener::open_builtin_file_browser(const QString& title, const QString& path,
                                                     const QString& filename_hint, const QStringList& filters,
                                                     FileSelectionCallback on_selection, FileChooserMode mode) {
  if (!parent_item_) {
    vlog::error("FileBrowser: no window to show the file browser in");
    return;
  }
  QQmlComponent component(engine_, QUrl("qrc:/qt/qml/Velquist/src/widgets/file/FileBrowserDialog.qml"));
  // The request must exist before the dialog, being one of its initial properties. It has no
  // parent until the dialog takes it over below, so the failure path deletes it by hand.
  auto* request = new FileBrowserRequest(std::move(on_selection));
  QObject* dialog = component.createWithInitialProperties(
      {{"parent", QVariant::fromValue(parent_item_.data())},
       {"title", title},
       {"folder", path},
       {"filenameHint", filename_hint},
       {"filters", filters},
       {"mode", mode == FileChooserMode::Save ? "save" : "open"},
       {"request", QVariant::fromValue(request)}});
  if (!dialog) {
    vlog::error("FileBrowser: cannot create the dialog: {}", component.errorString().toStdString());
    delete request;
    return;
  }
  request->setParent(dialog);
  // The dialog lives until it is closed, by CANCEL, by SELECT/SAVE or by Escape.
  QObject::connect(dialog, SIGNAL(closed()), dialog, SLOT(deleteLater()));
  last_dialog_ = dialog;
}

}  // namespace velquist
