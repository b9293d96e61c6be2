/*
 * Builds the login form from QML, puts it into an alert dialog and ties the dialog's buttons to
 * the login logic of the base class. Both the form item and the dialog are held by QPointer, as
 * QML may destroy them first. The factory at the end makes one form per request for a given
 * engine.
 */
#include "views/vantri/login_screen.h"

#include "uix/toast.h"
#include "uix/web_browser.h"
#include "util/log.h"
#include "util/utils.h"
#include "vantri_api/registration.h"
#include "uix/dialog/alert_view.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>

namespace velquist {

LoginForm::LoginForm(QQmlEngine& engine, LoginHandler on_login, CancelHandler on_cancel, QObject* parent)
    : QObject(parent), LoginDialog(std::move(on_login), std::move(on_cancel)), engine_(engine) {}

LoginForm::~LoginForm() {
  if (dialog_) QMetaObject::invokeMethod(dialog_.data(), "dismiss");
  if (form_) form_->deleteLater();
}

std::pair<double, double> LoginForm::dialog_size_dp(double window_width, double window_height) {
  // A square window counts as tall: 600 x 600 gets 400 x 400, 1280 x 720 gets 500 x 250.
  if (window_width > window_height) return {500, 250};
  return {400, 400};
}

void LoginForm::show_login() {
  AlertView* alerts = AlertView::of(engine_);
  QQuickItem* host = alerts ? alerts->host() : nullptr;
  QQmlComponent component(&engine_);
  component.setData("import Velquist\nLoginScreen {}\n", QUrl(QStringLiteral("qrc:/velquist/LoginScreen.qml")));
  // The form property is set during creation, so the item's bindings find this object from their
  // first evaluation.
  QObject* made = component.createWithInitialProperties({{"form", QVariant::fromValue(this)}});
  form_ = qobject_cast<QQuickItem*>(made);
  if (!form_ || !alerts) {
    vlog::error("LoginScreen: the form could not be built: {}", component.errorString().toStdString());
    // Also reached when the item was made but there is no AlertView to show it. Deleting it clears
    // form_, and deleting a null pointer does nothing.
    delete made;
    return;
  }
  // Without a host item an 800 x 600 window is assumed, which selects the wide size of 500 x 250
  // dp.
  const double w = host ? host->width() : 800;
  const double h = host ? host->height() : 600;
  const auto [dw, dh] = dialog_size_dp(w, h);
  const double dp = form_->property("dp_unit").toDouble();
  // The button callbacks live in the script engine and may outlast this object, so each checks the
  // guarded pointer before use.
  QPointer<LoginForm> self(this);
  QJSValue buttons = engine_.newArray(3);
  auto entry = [&](const char* text, std::function<void()> fn) {
    QJSValue pair = engine_.newArray(2);
    pair.setProperty(0, QString::fromLatin1(text));
    pair.setProperty(1, alerts->wrap([fn = std::move(fn)](const QVariantList&) { fn(); }));
    return pair;
  };
  buttons.setProperty(0, entry("CANCEL", [self] {
                        if (self) self->cancel_pressed();
                      }));
  buttons.setProperty(1, entry("REGISTER", [self] {
                        if (self) self->register_account();
                      }));
  buttons.setProperty(2, entry("LOGIN", [self] {
                        if (self) QMetaObject::invokeMethod(self->form_.data(), "submit");
                      }));
  dialog_ = alerts->dialog_popup(QString(), form_, buttons, {{"size", QVariantList{dw * dp, dh * dp}}});
  QMetaObject::invokeMethod(form_.data(), "focus_email_later");
}

void LoginForm::register_account() {
  const QString url = QString::fromStdString(vantri::vantri_public_url());
  if (url.isEmpty()) {
    vlog::warning("LoginScreen: no cloud address is set; sign-up is not available");
    set_status(std::string(NO_CLOUD_ADDRESS_TEXT) + ": sign-up is not available");
    return;
  }
  if (is_ios()) {
    Toast::instance()->show("Visit " + QUrl(url).host() + " to sign up");
    return;
  }
  open_web_browser(url + "/users/sign_up");
}

void LoginForm::close() {
  if (dialog_) QMetaObject::invokeMethod(dialog_.data(), "dismiss");
  // Forgotten once dismissed, so the destructor does not dismiss the same dialog again.
  dialog_ = nullptr;
}

void LoginForm::on_status_changed() {
  emit status_changed();
  // An empty status is signalled, so that the old text goes, but it does not pull the focus to the
  // e-mail field.
  if (!status().empty()) emit focus_email();
}

LoginDialogFactory make_login_dialog_factory(QQmlEngine& engine) {
  QPointer<QQmlEngine> guarded(&engine);
  return [guarded](LoginDialog::LoginHandler on_login,
                   LoginDialog::CancelHandler on_cancel) -> std::shared_ptr<LoginDialog> {
    // With the engine gone no form can be built. The caller still gets a plain LoginDialog with
    // its handlers, not a null pointer.
    if (!guarded) return std::make_shared<LoginDialog>(std::move(on_login), std::move(on_cancel));
    // Deleted later: the dialog may be dropped from inside one of its own button callbacks.
    return std::shared_ptr<LoginForm>(new LoginForm(*guarded, std::move(on_login), std::move(on_cancel)),
                                      [](LoginForm* f) { f->deleteLater(); });
  };
}

}  // namespace velquist
