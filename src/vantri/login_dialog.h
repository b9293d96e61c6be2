#pragma once
// The cloud login dialog's logic: send the password login with what the user typed and hand the token's
// values to the opener. The form itself (fields, buttons, layout) belongs to a UI subclass that overrides
// show_login() and close(); this base works without a display.
#include "util/held_secrets.h"
#include "vantri_api/asyncreq.h"
#include "vantri_api/registration.h"

#include <functional>
#include <memory>
#include <string>

namespace velquist {

class LoginDialog {
 public:
  // The access token, its type and its creation time stamp in decimal.
  using LoginHandler = std::function<void(const std::string& token, const std::string& token_type,
                                          const std::string& token_created)>;
  using CancelHandler = std::function<void()>;

  LoginDialog(LoginHandler on_login = {}, CancelHandler on_cancel = {});
  virtual ~LoginDialog();
  LoginDialog(const LoginDialog&) = delete;
  LoginDialog& operator=(const LoginDialog&) = delete;

  // Opens the form. Without a form this only logs that a login is wanted.
  virtual void show_login();

  // "LOGIN": clears the status and sends the password login with the texts as they are (an empty field
  // is sent empty). Success raises on_login and closes; failure leaves the dialog open with the status
  // "Login Failed: " and the cause in words the user can act on (login_failure_cause). Without a cloud
  // address nothing is sent and the status says so. Ignored while a login is out (a double press logs in
  // once). GUI thread.
  void login(const std::string& email, const std::string& password);
  // A login request is out.
  bool busy() const { return busy_; }
  // "CANCEL": closes, then raises on_cancel.
  void cancel();

  const std::string& status() const { return status_; }

 protected:
  virtual void close() {}
  void set_status(std::string status);
  // The status text changed (a form shows it; the e-mail field takes the focus after a failure).
  virtual void on_status_changed() {}

 private:
  LoginHandler on_login_;
  CancelHandler on_cancel_;
  std::string status_;
  bool busy_ = false;
  // The password typed, masked in every log line while its login is out.
  vlog::HeldSecret password_held_;
  // Replies that arrive after the dialog is gone are dropped.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The cause of a failed login as the user is shown it: "failure" (the service refused) or "error" (it
// was not reached) with what came back. The service's own error text is not shown; the log keeps it.
std::string login_failure_cause(const std::string& type, const vantri::VantriResult& results);

// The status shown when no cloud address is set: nothing can be sent.
using vantri::NO_CLOUD_ADDRESS_TEXT;

// Builds a new dialog for one login attempt sequence.
using LoginDialogFactory =
    std::function<std::shared_ptr<LoginDialog>(LoginDialog::LoginHandler on_login, LoginDialog::CancelHandler on_cancel)>;

}  // namespace velquist
