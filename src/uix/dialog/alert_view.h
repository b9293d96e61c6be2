#pragma once
// The common dialogs (ok, confirm, choice, editor, progress, number editor, text input) for QML and C++.
// QML: the singleton AlertView, e.g. AlertView.ok_popup("Error", "Could not open the file", cb).
// C++: the Dialogs facade below. Both build a ResponsiveDialog (AlertViewImpl.qml), open it (confirm and
// editor only while auto_show) and return it; the answer comes through the callback on the GUI thread.
// Every button closes its dialog before the answer is given (the content is still there to be read).
// Text from outside (logger names, file names, cloud errors) goes into a message through
// escape_markup (uix/markup.h) so that it is shown as written.
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QQmlEngine;
class QQuickWindow;

namespace velquist {

namespace detail {
// Carries a C++ callback into JS; owned by the JS function that calls it.
class CallbackHolder : public QObject {
  Q_OBJECT

 public:
  explicit CallbackHolder(std::function<void(const QVariantList&)> fn) : fn_(std::move(fn)) {}
  Q_INVOKABLE void call(const QVariantList& args) {
    if (fn_) fn_(args);
  }

 private:
  std::function<void(const QVariantList&)> fn_;
};
}  // namespace detail

class AlertView : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  // The item dialogs are placed in; by default the content item of the window that has the focus, or
  // else of the first visible window of this engine's application.
  Q_PROPERTY(QQuickItem* host READ host WRITE set_host NOTIFY host_changed)

 public:
  explicit AlertView(QObject* parent = nullptr);

  // The singleton of an engine (created on first use).
  static AlertView* of(QQmlEngine& engine);

  QQuickItem* host() const;
  void set_host(QQuickItem* item);

  Q_INVOKABLE QObject* choice_popup(const QString& title, const QString& msg, const QVariantList& choices,
                                    const QJSValue& answer_callback);
  Q_INVOKABLE QObject* confirm_popup(const QString& title, const QString& msg, const QJSValue& answer_callback,
                                     bool auto_show = true, const QString& cancel_text = QStringLiteral("CANCEL"),
                                     const QString& confirm_text = QStringLiteral("OK"));
  // options: size ([w, h] pixels), hide_ok, auto_dismiss_time, cancel_label, ok_label, auto_show, ok_enabled,
  // note, note_name, note_width (AlertViewImpl.qml says what each does).
  // A content without an object parent goes with the dialog once that has closed (a caller that shows
  // it again later gives it an owner first).
  Q_INVOKABLE QObject* editor_popup(const QString& title, QQuickItem* content, const QJSValue& answer_callback,
                                    const QVariantMap& options = {});
  Q_INVOKABLE QObject* ok_popup(const QString& title, const QString& msg,
                                const QJSValue& answer_callback = QJSValue());
  // A dialog with the content and the buttons [[text, callback(dialog)], ...]; options: size ([w, h]).
  // The content goes with the dialog as for editor_popup.
  Q_INVOKABLE QObject* dialog_popup(const QString& title, QQuickItem* content, const QJSValue& buttons,
                                    const QVariantMap& options = {});
  Q_INVOKABLE QObject* progress_popup(const QString& title, const QString& msg,
                                      const QJSValue& answer_callback = QJSValue());
  Q_INVOKABLE QObject* number_editor_popup(const QString& title, const QString& msg, double value,
                                           const QVariant& min_value, const QVariant& max_value, int precision,
                                           const QString& input_filter, const QJSValue& answer_callback);
  Q_INVOKABLE QObject* text_input_popup(const QString& title, const QString& input, const QJSValue& answer_callback,
                                        const QString& input_filter_type = QString());

  // Wraps a C++ callback as a JS function for the calls above.
  QJSValue wrap(std::function<void(const QVariantList&)> fn);

 signals:
  void host_changed();

 private slots:
  void release_closed();

 private:
  QObject* impl();
  QObject* call(const char* name, const QJSValueList& args);
  QPointer<QQuickItem> host_;
  QPointer<QObject> impl_;
  QJSValue wrapper_factory_;
};

// Dismisses a dialog (any dialog of the kit) and deletes it once its closing animation has ended; at
// once when it is not shown. A dialog is never deleted while it animates.
void release_when_closed(QObject* dialog);

// C++ callers: the same dialogs with std::function callbacks. The returned pointer becomes null when
// the dialog is released.
class Dialogs {
 public:
  explicit Dialogs(QQmlEngine& engine) : view_(AlertView::of(engine)) {}

  QPointer<QObject> choice_popup(const QString& title, const QString& msg, const QStringList& choices,
                                 std::function<void(const QString&)> answer_callback);
  QPointer<QObject> confirm_popup(const QString& title, const QString& msg, std::function<void(bool)> answer_callback,
                                  bool auto_show = true, const QString& cancel_text = QStringLiteral("CANCEL"),
                                  const QString& confirm_text = QStringLiteral("OK"));
  QPointer<QObject> editor_popup(const QString& title, QQuickItem* content, std::function<void(bool)> answer_callback,
                                 const QVariantMap& options = {});
  QPointer<QObject> ok_popup(const QString& title, const QString& msg, std::function<void()> answer_callback = {});
  QPointer<QObject> progress_popup(const QString& title, const QString& msg,
                                   std::function<void()> answer_callback = {});
  QPointer<QObject> number_editor_popup(const QString& title, const QString& msg, double value,
                                        std::optional<double> min_value, std::optional<double> max_value,
                                        int precision, const QString& input_filter,
                                        std::function<void(bool)> answer_callback);
  QPointer<QObject> text_input_popup(const QString& title, const QString& input,
                                     std::function<void(bool, const QString&)> answer_callback,
                                     const QString& input_filter_type = QString());

  // Shows progress (0 to 100) in a progress dialog; call on the GUI thread.
  static void update_progress(QObject* progress_dialog, double value);

  AlertView* view() const { return view_; }

 private:
  AlertView* view_;
};

}  // namespace velquist
