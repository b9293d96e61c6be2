/*
 * Carries out the configuration screen's requests for popups, toasts, progress, file choosing and
 * help bubbles with the kit's widgets. Each dialog call first gets the QML engine from the screen
 * item; without one, messages and questions are dropped, while progress falls back to a silent
 * handle. Answers come back through callbacks, so these calls do not return the user's choice.
 * Message texts are escaped before a dialog shows them, because the kit would otherwise read them
 * as markup.
 */
#include "views/configuration/lgx/config_view_ui.h"

#include "uix/markup.h"
#include "uix/toast.h"
#include "uix/util/widget_query.h"
#include "util/log.h"
#include "uix/dialog/alert_view.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

namespace velquist {

namespace {

QQmlEngine* engine_of(QQuickItem* item) { return item ? qmlEngine(item) : nullptr; }

class SilentUiProgress : public UiProgress {
 public:
  void set_progress(double) override {}
};

// The kit's progress dialog, released with its handle. It stays below 100, where the dialog would offer its
// CLOSE button: the work that ends closes it.
class QmlUiProgress : public UiProgress {
 public:
  // The QPointer turns null if the dialog is destroyed before this handle, so no dangling pointer
  // is left here.
  explicit QmlUiProgress(QPointer<QObject> dialog) : dialog_(std::move(dialog)) {}
  ~QmlUiProgress() override { release_when_closed(dialog_); }
  // A report of 100 is shown as 99, and one of -5 as 0.
  void set_progress(double percent) override { Dialogs::update_progress(dialog_, std::clamp(percent, 0.0, 99.0)); }

 private:
  QPointer<QObject> dialog_;
};

}  // namespace

// The fallback gives a real object, so a caller can report progress without testing for null.
std::unique_ptr<UiProgress> ConfigViewUi::progress_popup(const QString&, const QString&) {
  return std::make_unique<SilentUiProgress>();
}

QmlConfigViewUi::QmlConfigViewUi(QQuickItem* screen) : screen_(screen) {}

void QmlConfigViewUi::ok_popup(const QString& title, const QString& message) {
  vlog::info("ConfigView: popup {}: {}", title.toStdString(), message.toStdString());
  if (QQmlEngine* engine = engine_of(screen_)) Dialogs(*engine).ok_popup(title, escape_markup(message));
}

void QmlConfigViewUi::confirm_popup(const QString& title, const QString& message, std::function<void(bool)> answer) {
  confirm_popup(title, message, QStringLiteral("CANCEL"), QStringLiteral("OK"), std::move(answer));
}

void QmlConfigViewUi::confirm_popup(const QString& title, const QString& message, const QString& cancel_text,
                                    const QString& confirm_text, std::function<void(bool)> answer) {
  vlog::info("ConfigView: confirm {}: {}", title.toStdString(), message.toStdString());
  QQmlEngine* engine = engine_of(screen_);
  // The answer is not called on this path: a caller must not count on it to finish or clean up.
  if (!engine) return;
  // The callback has to be made before confirm_popup returns the dialog it closes. Both therefore
  // share this slot, which is filled by the assignment; capturing a plain pointer would copy it
  // while still null.
  auto dialog = std::make_shared<QPointer<QObject>>();
  *dialog = Dialogs(*engine).confirm_popup(
      title, escape_markup(message),
      [dialog, answer](bool ok) {
        // Dismissed before the answer runs, so a popup that the answer opens does not meet this
        // one still open.
        if (*dialog) QMetaObject::invokeMethod(dialog->data(), "dismiss");
        if (answer) answer(ok);
      },
      true, cancel_text, confirm_text);
}

void QmlConfigViewUi::toast(const QString& text) { velquist::toast(text); }

std::unique_ptr<UiProgress> QmlConfigViewUi::progress_popup(const QString& title, const QString& message) {
  QQmlEngine* engine = engine_of(screen_);
  if (!engine) return ConfigViewUi::progress_popup(title, message);
  return std::make_unique<QmlUiProgress>(Dialogs(*engine).progress_popup(title, escape_markup(message)));
}

void QmlConfigViewUi::file_name_popup(const QString& title, const QString& text,
                                      std::function<void(bool, const QString&)> answer) {
  if (QQmlEngine* engine = engine_of(screen_)) {
    Dialogs(*engine).text_input_popup(title, text, std::move(answer), QStringLiteral("alphanumeric"));
  }
}

void QmlConfigViewUi::open_file_browser(const QString& title, const QString& path, const FileFilters& filters,
                                        FileChooserMode mode, FileSelectionCallback on_selection) {
  velquist::open_file_browser(title, false, path, filters, std::move(on_selection), mode);
}

void QmlConfigViewUi::help_popup(const QString& key, const QString& target, const QString& arrow_pos, double delay,
                                 HelpInfo::Placement placement) {
  if (!screen_) return;
  // Looked up when due: a tab asks for its help as it is built, before its view is drawn; the bubble goes
  // with that view, never with the whole screen. The screen's dialogs (mapping editors) lie over it.
  QPointer<QQuickItem> screen(screen_);
  // The search goes from narrow to wide: the screen itself, then its items, then the whole window,
  // so an item of the screen wins over one of the same name elsewhere. Null means the target was
  // not found or the screen is gone.
  auto find = [screen, target]() -> QQuickItem* {
    if (!screen) return nullptr;
    if (target == QStringLiteral("screen")) return screen;
    if (QQuickItem* found = widgetFind(screen, "objectName", target)) return found;
    QQuickItem* everything = screen->window() ? screen->window()->contentItem() : nullptr;
    return everything ? widgetFind(everything, "objectName", target) : nullptr;
  };
  help_.help_popup(key, std::move(find), arrow_pos, delay, placement);
}

}  // namespace velquist
