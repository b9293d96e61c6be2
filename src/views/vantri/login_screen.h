#pragma once
// The cloud login form: e-mail and password fields, the outcome of a failed login, and the buttons
// CANCEL, REGISTER and LOGIN in a dialog (LoginScreen.qml draws the form). The logic is LoginDialog's;
// this class opens the form and shows its status. Built per login attempt sequence by the factory the
// cloud session is given (make_login_dialog_factory). GUI thread only.
#include "vantri/login_dialog.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QQuickItem;

namespace velquist {

class LoginForm : public QObject, public LoginDialog {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the cloud session's login request")
  Q_PROPERTY(QString status READ status_text NOTIFY status_changed)

 public:
  LoginForm(QQmlEngine& engine, LoginHandler on_login, CancelHandler on_cancel, QObject* parent = nullptr);
  ~LoginForm() override;

  QString status_text() const { return QString::fromStdString(status()); }
  // The dialog's size: 500 x 250 dp beside each other in a window wider than tall, else 400 x 400 dp.
  static std::pair<double, double> dialog_size_dp(double window_width, double window_height);

  // Opens the form in a dialog; the e-mail field takes the focus on the next frame.
  void show_login() override;
  Q_INVOKABLE void submit(const QString& email, const QString& password) {
    login(email.toStdString(), password.toStdString());
  }
  // "REGISTER": a toast on iOS, else the sign-up page in the system's browser; the dialog stays open.
  // Without a cloud address the status says that sign-up is not available.
  Q_INVOKABLE void register_account();
  Q_INVOKABLE void cancel_pressed() { cancel(); }
  // The form item and its dialog while open (tests).
  QQuickItem* form() const { return form_; }
  QObject* dialog() const { return dialog_; }

 signals:
  void status_changed();
  // The e-mail field takes the focus (after a failure).
  void focus_email();

 protected:
  void close() override;
  void on_status_changed() override;

 private:
  QQmlEngine& engine_;
  QPointer<QQuickItem> form_;
  QPointer<QObject> dialog_;
};

// The factory for VantriSessionConfig::login_dialog_factory: a new form on the engine per request.
LoginDialogFactory make_login_dialog_factory(QQmlEngine& engine);

}  // namespace velquist
