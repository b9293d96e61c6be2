/*
 * Runs one cloud login at a time and reports how it ended. An attempt raises busy_, holds the
 * password and hands three callbacks to the request; each way it can end lowers the flag and
 * releases the password, as long as the dialog still exists. Success passes the token to the login
 * handler and closes the dialog, while failure becomes a status sentence for the user and a more
 * guarded log line.
 */
#include "vantri/login_dialog.h"

#include "util/log.h"
#include "vantri_api/login.h"
#include "vantri_api/registration.h"

#include <string>
#include <variant>

namespace velquist {

LoginDialog::LoginDialog(LoginHandler on_login, CancelHandler on_cancel)
    : on_login_(std::move(on_login)), on_cancel_(std::move(on_cancel)) {}

LoginDialog::~LoginDialog() = default;

void LoginDialog::show_login() { vlog::info("LoginScreen: login requested; no login form is available"); }

void LoginDialog::set_status(std::string status) {
  // Stored before the notification, so on_status_changed can already read the new text.
  status_ = std::move(status);
  on_status_changed();
}

std::string login_failure_cause(const std::string& type, const vantri::VantriResult& results) {
  using vantri::TransportError;
  if (type == "failure") {
    // An OAuth refusal names its reason; anything else is the service's own trouble.
    const Json* body = std::get_if<Json>(&results);
    // Stays null when the body is not a JSON object or has no "error" member; null equals neither
    // name below, so the general refusal is returned.
    const Json& error = body && body->is_object() && body->contains("error") ? (*body)["error"] : Json();
    if (error == "invalid_grant") return "wrong e-mail or password";
    if (error == "invalid_client") return "this application is not accepted by the cloud service";
    return "the cloud service refused the login; try again later";
  }
  if (const auto* err = std::get_if<TransportError>(&results)) {
    switch (err->kind) {
      case TransportError::Kind::ConnectionRefused:
        return "the cloud service cannot be reached; check the connection";
      case TransportError::Kind::HostNotFound:
        return "the cloud service's address is not found; check the connection";
      case TransportError::Kind::Timeout:
        return "the cloud service did not answer; try again";
      case TransportError::Kind::Cancelled:
        return "the login was cancelled";
      case TransportError::Kind::Refused:
        return "the cloud address is not a secure (https) address of the service; check the cloud address";
      case TransportError::Kind::Other:
        // Has no fixed wording, so the error's own message is shown in the sentence after the
        // switch.
        break;
    }
    return "the cloud service cannot be reached (" + err->message + ")";
  }
  // Reached when the type is not "failure" and the result is no transport error, such as a reply
  // that did not read as a token.
  return "the cloud service gave an answer that could not be read";
}

namespace {

// What a failed login's log line shows of the reply. An error status's JSON reply is masked; any other body
// (a form or an HTML page that echoes what was typed) is never shown, only its size; nor is a success reply
// that did not read as a token, which may carry the tokens under names no mask knows.
std::string login_failure_text(const std::string& type, const vantri::VantriResult& results) {
  if (const auto* raw = std::get_if<vantri::RawBytes>(&results)) {
    return "(a reply of " + std::to_string(raw->bytes.size()) + " bytes that is not JSON, not shown)";
  }
  if (const auto* j = std::get_if<Json>(&results); j && type != "failure") {
    // The replace handler matters: by default dump throws on a string that is not valid UTF-8,
    // here in the middle of reporting a failure. The size is that of the compact text written
    // again, not of the bytes received.
    return "(a success reply of " + std::to_string(j->dump(-1, ' ', false, Json::error_handler_t::replace).size()) +
           " bytes that is no token, not shown)";
  }
  return vantri::describe(results);
}

}  // namespace

void LoginDialog::login(const std::string& email, const std::string& password) {
  // Checked before anything is changed, so a second LOGIN leaves the status and the held password
  // of the first one alone.
  if (busy_) {
    vlog::info("LoginScreen: a login is already out; ignoring LOGIN");
    return;
  }
  set_status("");
  const auto app = vantri::registered_vantri_application();
  // Only a registered application with an empty address stops here. With none registered the call
  // goes on, and the exception caught below gives the same status text.
  if (app && app->vantri_url.empty()) {
    vlog::warning("LoginScreen: Login failed: no cloud address is set");
    set_status(std::string("Login Failed: ") + NO_CLOUD_ADDRESS_TEXT);
    return;
  }
  // The callbacks hold only this weak pointer, so they do not keep alive_ in existence. Once it
  // has expired, `this` may no longer be used, so each callback tests it before touching a member.
  std::weak_ptr<bool> alive = alive_;
  auto on_success = [this, alive](const vantri::VantriToken& token) {
    if (alive.expired()) return;
    busy_ = false;
    password_held_.release();
    if (on_login_) on_login_(token.token, token.token_type, std::to_string(token.created));
    close();
  };
  auto on_failure = [this, alive](const std::string& type, const vantri::VantriResult& results, const vantri::RequestContext& data) {
    // Logged before the test for the dialog because it uses only the arguments; the failure is
    // recorded even when the dialog is gone.
    vlog::warning("LoginScreen: Login failed {} {} {}", type, login_failure_text(type, results), data.dump());
    if (alive.expired()) return;
    busy_ = false;
    password_held_.release();
    set_status("Login Failed: " + login_failure_cause(type, results));
  };
  // A redirect shows nothing, but the next LOGIN is taken again.
  auto on_redirect = [this, alive](const vantri::RequestHandle&, const vantri::HttpHeaders&, const vantri::RequestContext&) {
    vlog::warning("LoginScreen: the login was answered with a redirect");
    if (alive.expired()) return;
    busy_ = false;
    password_held_.release();
  };
  try {
    // Raised before the request is made: a callback that ran inside the call would lower it, and
    // setting it afterwards would block every later LOGIN.
    busy_ = true;
    password_held_.hold(password);
    vantri::make_login_post(email, password, on_success, on_failure, {}, on_redirect);
  } catch (const vantri::VantriApplicationNotRegistered& e) {
    busy_ = false;
    password_held_.release();
    vlog::warning("LoginScreen: Login failed {}", e.what());
    set_status(std::string("Login Failed: ") + NO_CLOUD_ADDRESS_TEXT);
  } catch (const std::exception& e) {
    // Any other exception ends the attempt the same way, but its own text is shown to the user.
    busy_ = false;
    password_held_.release();
    vlog::warning("LoginScreen: Login failed {}", e.what());
    set_status(std::string("Login Failed: ") + e.what());
  }
}

void LoginDialog::cancel() {
  close();
  // The handler is optional; without one, cancelling only closes the dialog.
  if (on_cancel_) on_cancel_();
}

}  // namespace velquist
