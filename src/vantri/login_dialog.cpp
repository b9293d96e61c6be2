#include "vantri/login_dialog.h"

#include "util/log.h"
#include "vantri_api/login.h"

namespace velquist {

LoginDialog::LoginDialog(LoginHandler on_login, CancelHandler on_cancel)
    : on_login_(std::move(on_login)), on_cancel_(std::move(on_cancel)) {}

LoginDialog::~LoginDialog() = default;

void LoginDialog::show_login() { vlog::info("LoginScreen: login requested; no login form is available"); }

void LoginDialog::set_status(std::string status) {
  status_ = std::move(status);
  on_status_changed();
}

void LoginDialog::login(const std::string& email, const std::string& password) {
  set_status("");
  std::weak_ptr<bool> alive = alive_;
  auto on_success = [this, alive](const vantri::VantriToken& token) {
    if (alive.expired()) return;
    if (on_login_) on_login_(token.token, token.token_type, std::to_string(token.created));
    close();
  };
  auto on_failure = [this, alive](const std::string& type, const vantri::VantriResult& results, const vantri::RequestContext& data) {
    vlog::warning("LoginScreen: Login failed {} {} {}", type, vantri::describe(results), data.dump());
    if (alive.expired()) return;
    set_status("Login Failed " + type);
  };
  try {
    vantri::make_login_post(email, password, on_success, on_failure);
  } catch (const std::exception& e) {
    vlog::warning("LoginScreen: Login failed {}", e.what());
    set_status("Login Failed error");
  }
}

void LoginDialog::cancel() {
  close();
  if (on_cancel_) on_cancel_();
}

}  // namespace velquist
