/*
 * Shows file dialogs and turns whatever the user does in them into a list of local paths for a
 * callback. A QML call converts its filters and goes to the registered service, which has a
 * platform chooser and a built-in one to work with. The platform chooser posts its work to the GUI
 * thread, creates a dialog there and ties a one-shot answer object to it, so accepting, rejecting
 * or destroying the dialog ends in a single reply. An empty path list means that nothing was
 * chosen, including when the dialog could not be shown.
 */
#include "widgets/file/app_file_chooser.h"

#include "util/gui_thread.h"
#include "util/log.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QFileInfo>
#include <QJSEngine>
#include <QJSValue>
#include <QQuickItem>
#include <QUrl>

#include <stdexcept>

namespace velquist {

namespace {
// QtQuick.Dialogs' FileDialog.fileMode values.
constexpr int kOpenFile = 0;
constexpr int kOpenFiles = 1;
constexpr int kSaveFile = 2;
}  // namespace

// ------------------------------------------------------------------------------------------ platform chooser

QString detail::dialog_local_path(const QUrl& url) {
  if (url.isLocalFile()) return url.toLocalFile();
  // Qt's own dialog hands a name typed in save mode back as a bare path, without the file scheme.
  if (url.scheme().isEmpty() && url.path().startsWith('/')) return QDir::cleanPath(url.path());
  // Callers leave out the empty result, so a remote URL such as an http one never reaches the
  // answer as a path.
  return {};
}

// The list is read first, and the single selectedFile counts only when no entry of the list gave a
// local path. If both give nothing, finish() gets an empty list, the same as a cancelled dialog.
void detail::FileDialogAnswer::on_accepted() {
  QStringList paths;
  for (const QVariant& url : dialog_->property("selectedFiles").toList()) {
    const QString path = dialog_local_path(url.toUrl());
    if (!path.isEmpty()) paths << path;
  }
  if (paths.isEmpty()) {
    const QString one = dialog_local_path(dialog_->property("selectedFile").toUrl());
    if (!one.isEmpty()) paths << one;
  }
  finish(paths);
}

void detail::FileDialogAnswer::finish(const QStringList& paths) {
  if (!answer_) return;
  // The callback is taken out and the member cleared before the call, since a moved-from
  // std::function need not be empty. A second signal, or the destructor, then finds nothing left
  // to call. The dialog goes by deleteLater() because this runs inside one of its own signals and
  // the dialog owns this object.
  auto answer = std::move(answer_);
  answer_ = nullptr;
  dialog_->deleteLater();
  answer(paths, asked_to_overwrite_);
}

void detail::TypedNameFollower::follow(QObject* dialog) {
  QObject* field = nullptr;
  for (QObject* o : dialog->findChildren<QObject*>(QStringLiteral("fileNameTextField"))) field = o;
  if (!field) {
    vlog::debug("FileChooser: the file dialog has no file-name field");
    return;
  }
  auto* follower = new TypedNameFollower(field, dialog);
  // The signals and slots are connected by name, as the field is known here only as a QObject. The
  // field owns the follower, so the connections end with it.
  QObject::connect(field, SIGNAL(textEdited()), follower, SLOT(on_edited()));
  QObject::connect(field, SIGNAL(accepted()), follower, SLOT(on_entered()));
  // Qt's own dialog may show at once, without an opening transition.
  if (dialog->property("opened").toBool()) {
    // Queued, so that focus and selection are set only after control is back in the event loop,
    // not in the middle of opening the dialog.
    QMetaObject::invokeMethod(follower, "on_opened", Qt::QueuedConnection);
  } else {
    QObject::connect(dialog, SIGNAL(opened()), follower, SLOT(on_opened()));
  }
}

void detail::TypedNameFollower::on_edited() {
  // The dialog takes the field's text as its selection when editing finishes.
  QMetaObject::invokeMethod(parent(), "editingFinished");
}

void detail::TypedNameFollower::on_opened() {
  if (auto* field = qobject_cast<QQuickItem*>(parent())) {
    field->forceActiveFocus(Qt::PopupFocusReason);
    // With the whole name selected, the first key typed replaces the suggested name.
    QMetaObject::invokeMethod(field, "selectAll");
  }
}

void detail::TypedNameFollower::on_entered() {
  // A name and Enter save, as the accept button does; an empty field saves nothing.
  if (!dialog_ || parent()->property("text").toString().trimmed().isEmpty()) return;
  // This must come before accept, so that the dialog's selection is the typed name by the time it
  // is accepted.
  QMetaObject::invokeMethod(parent(), "editingFinished");
  QMetaObject::invokeMethod(dialog_, "accept");
}

QmlNativeFileChooser::QmlNativeFileChooser(QQmlEngine* engine, QQuickWindow* window)
    : engine_(engine), window_(window), life_(std::make_shared<QmlNativeFileChooser*>(this)) {
  component_ = std::make_unique<QQmlComponent>(engine_);
  component_->setData("import QtQuick\nimport QtQuick.Dialogs\nFileDialog {}\n", QUrl());
  // Read once, right after the source is set. The result holds for the life of the chooser, and
  // open() throws on each call when it is false.
  available_ = component_->isReady();
  if (!available_) {
    vlog::warning("FileChooser: no platform file dialog: {}", component_->errorString().toStdString());
  }
}

QmlNativeFileChooser::~QmlNativeFileChooser() {
  *life_ = nullptr;
  // Deleting the dialog also deletes its FileDialogAnswer child, which answers with an empty list
  // if the user had not decided yet, so a waiting caller still hears back.
  if (last_dialog_) last_dialog_->deleteLater();
}

QStringList QmlNativeFileChooser::name_filters(const FileFilters& filters) {
  QStringList out;
  for (const auto& f : filters) {
    const QString patterns = f.patterns.join(' ');
    // A group "Images" with *.png and *.jpg gives "Images (*.png *.jpg)", and a plain *.png gives
    // "*.png (*.png)". The parentheses around the choice are needed because + binds tighter than
    // ?:.
    out << (f.group ? f.description : patterns) + " (" + patterns + ")";
  }
  return out;
}

void QmlNativeFileChooser::open_files(const QString& title, bool multiple, const QString& path,
                                      const FileFilters& filters, std::function<void(QStringList)> answer) {
  // Opening has no overwrite question, so the wrapper drops that flag and passes on the paths
  // alone.
  open(title, multiple ? kOpenFiles : kOpenFile, path, filters,
       [answer = std::move(answer)](QStringList paths, bool) { answer(std::move(paths)); });
}

void QmlNativeFileChooser::save_file(const QString& title, const QString& path, const FileFilters& filters,
                                     SaveAnswer answer) {
  open(title, kSaveFile, path, filters, std::move(answer));
}

void QmlNativeFileChooser::open(const QString& title, int file_mode, const QString& path,
                                const FileFilters& filters, SaveAnswer answer) {
  // Thrown on the caller's thread before anything is posted, so the answer has not been called.
  // Later failures, inside the posted call, come back as an empty answer instead.
  if (!available_) throw std::runtime_error("no platform file dialog");
  std::weak_ptr<QmlNativeFileChooser*> life = life_;
  // Everything is captured by value, because the caller's arguments may be gone when the GUI
  // thread gets to this.
  post_to_gui([life, title, file_mode, path, names = name_filters(filters), answer] {
    auto l = life.lock();
    // Two checks in one: the lock fails when the shared cell is gone, and the cell holds null once
    // the destructor has run. The window is tracked separately, as it can go before the chooser
    // does.
    QmlNativeFileChooser* self = l ? *l : nullptr;
    if (!self || !self->window_) {
      answer({}, false);
      return;
    }
    QVariantMap props{{"title", title}, {"fileMode", file_mode}, {"parentWindow", QVariant::fromValue(self->window_.data())}};
    // A save dialog says so on its accept button (Qt's own dialog reads "Open" in every mode).
    if (file_mode == kSaveFile) props.insert("acceptLabel", QStringLiteral("Save"));
    if (!names.isEmpty()) props.insert("nameFilters", names);
    const QFileInfo info(path);
    if (!path.isEmpty()) {
      // Saving to /home/a/x.txt, not a folder, starts in /home/a with x.txt selected. If the path
      // is an existing folder, the dialog just starts in it. Opening with a file's path starts in
      // the file's folder and selects nothing.
      if (file_mode == kSaveFile && !info.isDir()) {
        props.insert("currentFolder", QUrl::fromLocalFile(info.absolutePath()));
        props.insert("selectedFile", QUrl::fromLocalFile(info.absoluteFilePath()));
      } else {
        props.insert("currentFolder", QUrl::fromLocalFile(info.isDir() ? info.absoluteFilePath() : info.absolutePath()));
      }
    }
    QObject* dialog = self->component_->createWithInitialProperties(props);
    if (!dialog) {
      vlog::error("FileChooser: cannot create the file dialog: {}", self->component_->errorString().toStdString());
      answer({}, false);
      return;
    }
    // The window owns the dialog, so a destroyed window takes the dialog along and the answer
    // object reports a cancel.
    dialog->setParent(self->window_);
    self->last_dialog_ = dialog;
    QMetaObject::invokeMethod(dialog, "open");
    // Where the platform has no dialog of its own, Qt shows its own one in the window, made when it opens.
    QObject* own = nullptr;
    // This search has to follow the open call. Matching on visibility and title leaves out hidden
    // dialogs and those with another title in the same window.
    for (QObject* o : self->window_->findChildren<QObject*>()) {
      if (o->inherits("QQuickFileDialogImpl") && o->property("visible").toBool() && o->property("title") == title) own = o;
    }
    if (own && file_mode == kSaveFile) detail::TypedNameFollower::follow(own);
    // The last argument is true when no dialog of Qt's own was found in the window, which is taken
    // to mean that a platform dialog is up and asks about overwriting itself.
    auto* reply = new detail::FileDialogAnswer(dialog, answer, own == nullptr);
    QObject::connect(dialog, SIGNAL(accepted()), reply, SLOT(on_accepted()));
    QObject::connect(dialog, SIGNAL(rejected()), reply, SLOT(on_rejected()));
  });
}

// ------------------------------------------------------------------------------------------ the service

AppFileChooser::AppFileChooser(QQmlEngine& engine, QQuickWindow* window)
    : native_(std::make_unique<QmlNativeFileChooser>(&engine, window)),
      builtin_(std::make_unique<QmlFileBrowserOpener>(&engine, window ? window->contentItem() : nullptr)),
      service_(std::make_unique<FileChooserService>(native_.get(), builtin_.get())) {
  // Registered last, when both choosers and the service are complete.
  set_file_chooser_service(service_.get());
}

AppFileChooser::~AppFileChooser() {
  // Another service may have been registered since, and that one must stay.
  if (file_chooser_service() == service_.get()) set_file_chooser_service(nullptr);
  service_.reset();  // joins the chooser threads before the choosers go
}

// ------------------------------------------------------------------------------------------ QML

FileFilters FileChooser::filters_from_qml(const QVariantList& filters) {
  FileFilters out;
  for (const QVariant& f : filters) {
    // The type is checked because a plain string also converts to a one-item string list, so
    // "*.png" would pass for a group without patterns. A list ["Images", "*.png", "*.jpg"] becomes
    // the group Images with the two patterns.
    const bool list = f.userType() == QMetaType::QVariantList || f.userType() == QMetaType::QStringList;
    const QStringList parts = f.toStringList();
    if (list && !parts.isEmpty()) {
      out.push_back(FileFilter::make_group(parts.first(), parts.mid(1)));
    } else {
      out.push_back(FileFilter::pattern(f.toString()));
    }
  }
  return out;
}

void FileChooser::open_file_browser(const QString& title, bool multiple, const QString& path,
                                    const QVariantList& filters, const QJSValue& callback, const QString& mode) {
  QJSValue cb = callback;
  QPointer<FileChooser> self = this;
  // The answer may come long after this call, so the singleton and its engine are looked up again
  // when it does, and the answer is dropped if either is gone.
  auto on_selection = [self, cb](const QStringList& paths, bool confirm_overwrite_displayed) mutable {
    if (!self || !cb.isCallable()) return;
    QJSEngine* engine = qjsEngine(self);
    if (!engine) return;
    QJSValue list = engine->newArray(static_cast<quint32>(paths.size()));
    for (int i = 0; i < paths.size(); ++i) list.setProperty(static_cast<quint32>(i), paths[i]);
    cb.call({list, QJSValue(confirm_overwrite_displayed)});
  };
  if (!file_chooser_service()) {
    vlog::error("FileChooser: no file chooser service set");
    on_selection({}, false);
    return;
  }
  velquist::open_file_browser(title, multiple, path, filters_from_qml(filters), on_selection,
                              mode == QLatin1String("save") ? FileChooserMode::Save : FileChooserMode::Open);
}

}  // namespace velquist
