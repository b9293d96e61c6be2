/*
 * Opens the kit's dialogs by calling JavaScript functions of one lazily built AlertViewImpl
 * object. The AlertView popups convert their arguments to script values and go through call(),
 * which sets the host, runs the function and takes over the lifetime of the returned dialog.
 * Dialogs is a thin layer above: it turns each std::function into a JS function with wrap() and
 * then uses the same popups. A null result means that the engine, the implementation or the script
 * call failed, or that the script returned no object.
 */
#include "alert_view.h"

#include "util/log.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <cmath>

namespace velquist {

AlertView::AlertView(QObject* parent) : QObject(parent) {}

AlertView* AlertView::of(QQmlEngine& engine) {
  // The lookup works only once the Velquist module's types are registered. It yields the same
  // instance that QML sees, so a host set from either side applies to both.
  const int id = qmlTypeId("Velquist", 1, 0, "AlertView");
  return engine.singletonInstance<AlertView*>(id);
}

// An explicitly set host wins, then the focus window, then the first usable top-level window.
// host_ is a QPointer, so after its item is deleted the search falls back to the windows.
QQuickItem* AlertView::host() const {
  if (host_) return host_;
  auto* engine = qmlEngine(this);
  auto usable = [engine](QWindow* w) -> QQuickWindow* {
    auto* qw = qobject_cast<QQuickWindow*>(w);
    if (!qw || !qw->isVisible() || !qw->contentItem()) return nullptr;
    // Only windows whose QML comes from this engine.
    auto* root = qw->contentItem()->childItems().isEmpty() ? nullptr : qw->contentItem()->childItems().first();
    // Rejects a window only when its first child is known to belong to another engine; an empty
    // window, or a child without an engine, passes.
    if (engine && root && qmlEngine(root) && qmlEngine(root) != engine) return nullptr;
    return qw;
  };
  if (auto* w = usable(QGuiApplication::focusWindow())) return w->contentItem();
  for (QWindow* w : QGuiApplication::topLevelWindows()) {
    if (auto* qw = usable(w)) return qw->contentItem();
  }
  return nullptr;
}

// Setting null returns to the automatic choice of a window. The comparison is with the stored
// item, not with what host() would find.
void AlertView::set_host(QQuickItem* item) {
  if (item == host_) return;
  host_ = item;
  emit host_changed();
}

// Builds the implementation on first use and keeps it. A failed build is not remembered, so the
// next popup tries again.
QObject* AlertView::impl() {
  if (impl_) return impl_;
  auto* engine = qmlEngine(this);
  if (!engine) {
    vlog::error("AlertView: no QML engine");
    return nullptr;
  }
  QQmlComponent component(engine);
  // The URL is the base for resolving relative names in this inline source and the place named in
  // its error messages.
  component.setData("import Velquist\nAlertViewImpl {}\n", QUrl(QStringLiteral("qrc:/velquist/AlertView.qml")));
  impl_ = component.create();
  if (!impl_) {
    vlog::error("AlertView: cannot build the dialogs: {}", component.errorString().toStdString());
    return nullptr;
  }
  // create() leaves the object to its caller. The parent ties it to this singleton and also keeps
  // the JS engine from collecting it after call() has wrapped it.
  impl_->setParent(this);
  return impl_;
}

QObject* AlertView::call(const char* name, const QJSValueList& args) {
  QObject* i = impl();
  auto* engine = qmlEngine(this);
  if (!i || !engine) return nullptr;
  // Set again for every call, since the focus window may have changed since the last dialog.
  i->setProperty("host", QVariant::fromValue(host()));
  QJSValue self = engine->newQObject(i);
  QJSValue fn = self.property(QString::fromLatin1(name));
  QJSValue result = fn.callWithInstance(self, args);
  // A JS exception arrives as an error value rather than as a C++ exception; it is logged and the
  // caller gets null.
  if (result.isError()) {
    vlog::error("AlertView: {} failed: {}", name, result.toString().toStdString());
    return nullptr;
  }
  QObject* dialog = result.toQObject();
  if (dialog) {
    // Without this the garbage collector could delete the dialog as soon as no script refers to
    // it, even while it is open.
    QQmlEngine::setObjectOwnership(dialog, QQmlEngine::CppOwnership);
    // The mark on the dialog keeps the connection single if a function returns the same dialog
    // again.
    if (!dialog->property("_release_connected").toBool()) {
      dialog->setProperty("_release_connected", true);
      // String-based connect, because closed() is not known to C++ at compile time.
      QObject::connect(dialog, SIGNAL(closed()), this, SLOT(release_closed()));
    }
  }
  return dialog;
}

void AlertView::release_closed() {
  QObject* dialog = sender();
  // release_on_close is read at closing time, so it can still be changed while the dialog is open.
  // deleteLater() is needed because the dialog is still emitting its signal here.
  if (dialog && dialog->property("release_on_close").toBool()) dialog->deleteLater();
}

void release_when_closed(QObject* dialog) {
  if (!dialog) return;
  // A dialog deleted while its closing animation runs leaves the animation writing into freed memory.
  if (dialog->property("visible").toBool()) {
    // Connected before dismiss, so that closed() is not missed even if it comes at once.
    QObject::connect(dialog, SIGNAL(closed()), dialog, SLOT(deleteLater()));
    QMetaObject::invokeMethod(dialog, "dismiss");
  } else {
    dialog->deleteLater();
  }
}

// Returns a JS function that packs however many arguments it gets into one list for the holder: a
// call with (true, "abc") reaches fn as a list of two. The holder has no parent, so the engine
// owns it, and the closure keeps it alive as long as the JS function is referenced.
QJSValue AlertView::wrap(std::function<void(const QVariantList&)> fn) {
  auto* engine = qmlEngine(this);
  if (!engine) return {};
  // The factory is evaluated once and reused for all later callbacks.
  if (wrapper_factory_.isUndefined()) {
    wrapper_factory_ = engine->evaluate(QStringLiteral(
        "(function (h) { return function () { h.call(Array.prototype.slice.call(arguments)) } })"));
  }
  QJSValue holder = engine->newQObject(new detail::CallbackHolder(std::move(fn)));
  return wrapper_factory_.call({holder});
}

namespace {
QJSValue js(QQmlEngine* engine, const QVariant& v) { return engine->toScriptValue(v); }
}  // namespace

QObject* AlertView::choice_popup(const QString& title, const QString& msg, const QVariantList& choices,
                                 const QJSValue& answer_callback) {
  auto* e = qmlEngine(this);
  if (!e) return nullptr;
  return call("choice_popup", {title, msg, js(e, choices), answer_callback});
}

QObject* AlertView::confirm_popup(const QString& title, const QString& msg, const QJSValue& answer_callback,
                                  bool auto_show, const QString& cancel_text, const QString& confirm_text) {
  return call("confirm_popup", {title, msg, answer_callback, auto_show, cancel_text, confirm_text});
}

namespace {
// The JS side must never collect a dialog's content while it is shown. A content nobody owns (made for
// this dialog) goes with the dialog, after its closing, so none outlives its engine with animations or
// bindings still running. A caller that shows a content again later gives it an owner.
void adopt_dialog_content(QObject* dialog, QQuickItem* content) {
  if (!content) return;
  QQmlEngine::setObjectOwnership(content, QQmlEngine::CppOwnership);
  // parent() is the QObject parent, not the visual parentItem, so merely being placed inside a
  // dialog does not count as having an owner.
  if (dialog && !content->parent()) content->setParent(dialog);
}
}  // namespace

QObject* AlertView::editor_popup(const QString& title, QQuickItem* content, const QJSValue& answer_callback,
                                 const QVariantMap& options) {
  auto* e = qmlEngine(this);
  if (!e) return nullptr;
  // The first pass comes before newQObject() exposes the content to JS, when there is no dialog
  // yet; the second pass below can then set the parent. If the call fails, dialog is null and the
  // content stays with the caller.
  adopt_dialog_content(nullptr, content);
  QObject* dialog = call("editor_popup", {title, content ? e->newQObject(content) : QJSValue(QJSValue::NullValue),
                                          answer_callback, js(e, options)});
  adopt_dialog_content(dialog, content);
  return dialog;
}

QObject* AlertView::dialog_popup(const QString& title, QQuickItem* content, const QJSValue& buttons,
                                 const QVariantMap& options) {
  auto* e = qmlEngine(this);
  if (!e) return nullptr;
  // Same two passes as in editor_popup: ownership before the script sees the content, the parent
  // once the dialog exists.
  adopt_dialog_content(nullptr, content);
  QObject* dialog = call("dialog_popup", {title, content ? e->newQObject(content) : QJSValue(QJSValue::NullValue),
                                          buttons, js(e, options)});
  adopt_dialog_content(dialog, content);
  return dialog;
}

QObject* AlertView::ok_popup(const QString& title, const QString& msg, const QJSValue& answer_callback) {
  return call("ok_popup", {title, msg, answer_callback});
}

QObject* AlertView::progress_popup(const QString& title, const QString& msg, const QJSValue& answer_callback) {
  return call("progress_popup", {title, msg, answer_callback});
}

QObject* AlertView::number_editor_popup(const QString& title, const QString& msg, double value,
                                        const QVariant& min_value, const QVariant& max_value, int precision,
                                        const QString& input_filter, const QJSValue& answer_callback) {
  auto* e = qmlEngine(this);
  if (!e) return nullptr;
  // An invalid QVariant as a bound reaches the script as undefined.
  return call("number_editor_popup",
              {title, msg, value, js(e, min_value), js(e, max_value), precision, input_filter, answer_callback});
}

QObject* AlertView::text_input_popup(const QString& title, const QString& input, const QJSValue& answer_callback,
                                     const QString& input_filter_type) {
  return call("text_input_popup", {title, input, answer_callback, input_filter_type});
}

// ---- C++ facade ----

namespace {
// Keeps a missing bound distinct from a bound of 0.
QVariant optional_bound(std::optional<double> v) { return v ? QVariant(*v) : QVariant(); }
}  // namespace

QPointer<QObject> Dialogs::choice_popup(const QString& title, const QString& msg, const QStringList& choices,
                                        std::function<void(const QString&)> answer_callback) {
  QVariantList list;
  for (const auto& c : choices) list << c;
  // The lambda holds its own copy of the callback, which lives as long as the JS function.
  // value(0) gives an invalid QVariant for a missing argument, so the answer is then an empty
  // string.
  auto cb = view_->wrap([answer_callback](const QVariantList& args) {
    if (answer_callback) answer_callback(args.value(0).toString());
  });
  return view_->choice_popup(title, msg, list, cb);
}

QPointer<QObject> Dialogs::confirm_popup(const QString& title, const QString& msg,
                                         std::function<void(bool)> answer_callback, bool auto_show,
                                         const QString& cancel_text, const QString& confirm_text) {
  // An answer without an argument counts as false.
  auto cb = view_->wrap([answer_callback](const QVariantList& args) {
    if (answer_callback) answer_callback(args.value(0).toBool());
  });
  return view_->confirm_popup(title, msg, cb, auto_show, cancel_text, confirm_text);
}

QPointer<QObject> Dialogs::editor_popup(const QString& title, QQuickItem* content,
                                        std::function<void(bool)> answer_callback, const QVariantMap& options) {
  auto cb = view_->wrap([answer_callback](const QVariantList& args) {
    if (answer_callback) answer_callback(args.value(0).toBool());
  });
  return view_->editor_popup(title, content, cb, options);
}

QPointer<QObject> Dialogs::ok_popup(const QString& title, const QString& msg, std::function<void()> answer_callback) {
  QJSValue cb;
  // Without a callback the script receives undefined instead of a function that does nothing.
  if (answer_callback) cb = view_->wrap([answer_callback](const QVariantList&) { answer_callback(); });
  return view_->ok_popup(title, msg, cb);
}

QPointer<QObject> Dialogs::progress_popup(const QString& title, const QString& msg,
                                          std::function<void()> answer_callback) {
  QJSValue cb;
  if (answer_callback) cb = view_->wrap([answer_callback](const QVariantList&) { answer_callback(); });
  return view_->progress_popup(title, msg, cb);
}

QPointer<QObject> Dialogs::number_editor_popup(const QString& title, const QString& msg, double value,
                                               std::optional<double> min_value, std::optional<double> max_value,
                                               int precision, const QString& input_filter,
                                               std::function<void(bool)> answer_callback) {
  auto cb = view_->wrap([answer_callback](const QVariantList& args) {
    if (answer_callback) answer_callback(args.value(0).toBool());
  });
  return view_->number_editor_popup(title, msg, value, optional_bound(min_value), optional_bound(max_value), precision,
                                    input_filter, cb);
}

QPointer<QObject> Dialogs::text_input_popup(const QString& title, const QString& input,
                                            std::function<void(bool, const QString&)> answer_callback,
                                            const QString& input_filter_type) {
  auto cb = view_->wrap([answer_callback](const QVariantList& args) {
    // The script passes the flag first and the text second; a missing text becomes an empty
    // string.
    if (answer_callback) answer_callback(args.value(0).toBool(), args.value(1).toString());
  });
  return view_->text_input_popup(title, input, cb, input_filter_type);
}

void Dialogs::update_progress(QObject* progress_dialog, double value) {
  // A caller holding the QPointer of a dialog that has since been released passes null here, and
  // the late update is dropped.
  if (!progress_dialog) return;
  // The value goes to the dialog's content item, not to the dialog, and is not clamped here.
  auto* content = progress_dialog->property("content").value<QObject*>();
  if (content) content->setProperty("progress", value);
}

}  // namespace velquist
