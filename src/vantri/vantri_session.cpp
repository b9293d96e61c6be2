/*
 * Keeps the user's cloud login and publishes it as a facade and an account. The stored login is
 * read on a detached thread, tried against the service, and the answer ends in on_check_success(),
 * on_check_failed() or on_no_stored_login(). A login typed into the dialog is not published
 * directly: on_login() writes it to the key store and sends it through the same check. Each login
 * or log-out raises a generation count, and answers that carry an older count are dropped. Delayed
 * retries and dialogs are clock events that cancel_pending() withdraws.
 */
#include "vantri/vantri_session.h"

#include "util/gui_thread.h"
#include "util/log.h"

#include <QPointer>
#include <QVariantMap>

#include <charconv>
#include <thread>

namespace velquist {

using vantri::VantriAccount;
using vantri::VantriAPI;
using vantri::VantriResult;
using vantri::VantriToken;

namespace {

// from_chars skips no leading blank, takes no plus sign and reports a value beyond 64 bits as an
// error; the pointer test refuses trailing text. So "1700" gives 1700, while "", " 17", "17.5" and
// "17s" give nothing.
std::optional<std::int64_t> session_parse_whole(const std::string& text) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

QVariantMap account_map(const VantriAccount& a) {
  QVariantMap m;
  // The id is a JSON value. A string is taken without its quotes, which dump() would keep;
  // anything else becomes its JSON text, so 42 turns into "42".
  m["account_id"] = QString::fromStdString(a.account_id.is_string() ? a.account_id.get<std::string>() : a.account_id.dump());
  m["username"] = QString::fromStdString(a.username);
  m["email"] = QString::fromStdString(a.email);
  m["account_type"] = QString::fromStdString(a.account_type);
  m["user_uri"] = QString::fromStdString(a.user_uri);
  m["events_uri"] = QString::fromStdString(a.events_uri);
  return m;
}

}  // namespace

std::string make_app_key(const std::string& app_class_name) { return "tavrin." + app_class_name; }

std::optional<VantriToken> load_stored_login(KeyStore& key_store, const std::string& app_key) {
  std::optional<std::string> token, token_type, created;
  try {
    token = key_store.get(app_key, VANTRI_KEY_TOKEN);
    token_type = key_store.get(app_key, VANTRI_KEY_TOKEN_TYPE);
    created = key_store.get(app_key, VANTRI_KEY_TOKEN_CREATED);
  } catch (const std::exception& e) {
    // Where no secret service runs, every read fails, and nobody can have stored a login there: the
    // store answered nothing usable, which counts as no stored login (the start-up check says so). A
    // login that cannot be kept shows when it is stored.
    vlog::debug("VelquistApp: the key store could not be read, no stored login: {}", e.what());
    return std::nullopt;
  }
  // After a log-out the token and its type are stored empty and the creation time is "0". That "0"
  // would parse as a number, so it is the empty tests that make a logged-out store count as no
  // login.
  if (!token || !token_type || !created || token->empty() || token_type->empty() || created->empty()) return std::nullopt;
  auto created_at = session_parse_whole(*created);
  if (!created_at) return std::nullopt;
  return VantriToken(*token, *token_type, *created_at);
}

VantriSession::VantriSession(VantriSessionConfig config, QObject* parent) : QObject(parent), config_(std::move(config)) {
  // Later code dereferences the key store without testing it, so a session cannot exist without
  // one. The test reads config_ because the parameter has been moved from.
  if (!config_.key_store) throw std::invalid_argument("VantriSession needs a key store");
}

// Withdraws a retry or dialog still waiting on the clock. A running check is not waited for: its
// thread has its own share of the key store and its own copy of the app key.
VantriSession::~VantriSession() { cancel_pending(); }

FrameClock& VantriSession::clock() const { return config_.clock ? *config_.clock : frame_clock(); }

void VantriSession::toast(const std::string& text) {
  if (config_.toast) {
    config_.toast(text);
  } else {
    vlog::info("VelquistApp: {}", text);
  }
}

void VantriSession::register_application() {
  const auto& p = config_.connection_params;
  vantri::register_vantri_application(p.app_id, p.app_secret,
                                      p.api_uri.empty() ? std::nullopt : std::optional<std::string>(p.api_uri));
}

QVariant VantriSession::vantri_account_variant() const {
  return vantri_account_ ? QVariant(account_map(*vantri_account_)) : QVariant();
}

void VantriSession::set_vantri(std::shared_ptr<VantriAPI> api) {
  // Compares facades, not users: a check builds a new facade, so a successful one signals a change
  // even for the same user, while clearing an empty session signals nothing.
  if (api == vantri_) return;
  vantri_ = std::move(api);
  emit vantri_changed();
}

void VantriSession::set_vantri_account(std::optional<VantriAccount> account) {
  // Only going from none to none is silent. Accounts are not compared, so setting an equal one
  // again still emits.
  if (!account && !vantri_account_) return;
  vantri_account_ = std::move(account);
  emit vantri_account_changed();
}

// Must run before a new event is scheduled, as in _vantri_logout(), or it would withdraw that one
// too. With nothing pending it does nothing.
void VantriSession::cancel_pending() {
  if (pending_retry_) pending_retry_->cancel();
  if (pending_dialog_) pending_dialog_->cancel();
  pending_retry_.reset();
  pending_dialog_.reset();
}

// A check started under count 3 whose answer arrives after a log-out has made it 4 is stale,
// whatever the answer says.
bool VantriSession::is_stale(std::uint64_t generation) const {
  if (generation == generation_.load()) return false;
  vlog::debug("VelquistApp: ignoring a login check that began before the latest login or logout");
  return true;
}

std::optional<VantriToken> VantriSession::_vantri_load_token() {
  return load_stored_login(*config_.key_store, config_.app_key);
}

void VantriSession::_vantri_check_login(bool passive) {
  // Read before the thread starts, so a login or log-out made while the key store is still
  // answering already outdates this check.
  const std::uint64_t generation = generation_.load();
  QPointer<VantriSession> self(this);
  auto key_store = config_.key_store;
  auto app_key = config_.app_key;
  // A daemon: the key store or the service may take long to answer, and nothing waits for the check.
  std::thread([self, generation, passive, key_store, app_key] {
    auto token = load_stored_login(*key_store, app_key);
    if (!token) {
      post_to_gui([self, generation, passive] {
        if (self) self->on_no_stored_login(generation, passive);
      });
      return;
    }
    auto api = std::make_shared<VantriAPI>(*token);
    try {
      // The success handler holds the facade, which keeps it alive after this thread ends, until
      // set_vantri() can publish it.
      api->init_connection(
          [self, generation, api](const VantriAccount& account, const vantri::VantriUser&) {
            if (self) self->on_check_success(generation, api, account);
          },
          [self, generation, passive](const std::string& type, const VantriResult& results, const vantri::RequestContext&) {
            if (self) self->on_check_failed(generation, passive, type, results);
          });
    } catch (const std::exception& e) {
      // The exception is dressed as a transport error so that on_check_failed() handles it like a
      // failed request. Left uncaught, it would end the whole program, as it would leave a
      // thread's function.
      VantriResult results = vantri::TransportError{vantri::TransportError::Kind::Other, 0, e.what()};
      post_to_gui([self, generation, passive, results] {
        if (self) self->on_check_failed(generation, passive, "error", results);
      });
    }
  }).detach();
}

void VantriSession::on_no_stored_login(std::uint64_t generation, bool passive) {
  if (is_stale(generation)) return;
  if (passive) {
    vlog::info("VelquistApp: No previously logged in user, user can authenticate later");
  } else {
    _vantri_do_login();
  }
}

void VantriSession::on_check_success(std::uint64_t generation, std::shared_ptr<VantriAPI> api, VantriAccount account) {
  if (is_stale(generation)) return;
  vlog::info("VelquistApp: Authenticated to Vantri account");
  // The facade comes first, so slots of vantri_changed still see the previous account; those that
  // need both values should follow vantri_account_changed.
  set_vantri(std::move(api));
  set_vantri_account(std::move(account));
}

// Clears only the values in memory. The stored entries stay, so the next check tries the same
// token again.
void VantriSession::on_check_failed(std::uint64_t generation, bool passive, const std::string& error_type,
                                    const VantriResult& results) {
  if (is_stale(generation)) return;
  // A login that no longer checks out leaves no account behind either.
  set_vantri(nullptr);
  set_vantri_account(std::nullopt);
  vlog::error("VelquistApp: Failed to get account: {}: {}", error_type, vantri::describe(results));
  QPointer<VantriSession> self(this);
  if (vantri::is_network_failure(results)) {
    vlog::warning("VelquistApp: Vantri network connection error, retrying....");
    // One retry chain at a time, however many checks failed.
    if (pending_retry_) pending_retry_->cancel();
    // The retry is passive even after an explicit check. If it fails on the network too, it
    // schedules the next one, so attempts go on at this interval until the service answers or a
    // login or log-out intervenes.
    pending_retry_ = clock().schedule_once(
        [self](double) {
          if (self) self->_vantri_check_login(true);
        },
        config_.timings.account_retry_delay);
  } else if (!passive) {
    // Two refusals within the delay thus lead to one dialog.
    if (pending_dialog_) pending_dialog_->cancel();
    pending_dialog_ = clock().schedule_once(
        [self](double) {
          if (self) self->_vantri_do_login();
        },
        config_.timings.account_retry_delay);
  } else {
    vlog::info("VelquistApp: failed to log in, user can log in later");
  }
}

void VantriSession::_vantri_do_login() {
  QPointer<VantriSession> self(this);
  // The dialog is shared and may outlive the session; the QPointer then turns a late call into
  // nothing.
  LoginDialog::LoginHandler on_login = [self](const std::string& token, const std::string& token_type,
                                              const std::string& token_created) {
    if (self) self->on_login(token, token_type, token_created);
  };
  LoginDialog::CancelHandler on_cancel = [self] {
    if (self) self->on_cancel();
  };
  if (config_.login_dialog_factory) {
    login_dialog_ = config_.login_dialog_factory(std::move(on_login), std::move(on_cancel));
  } else {
    login_dialog_ = std::make_shared<LoginDialog>(std::move(on_login), std::move(on_cancel));
  }
  // A factory may return null, in which case no form opens.
  if (login_dialog_) login_dialog_->show_login();
}

void VantriSession::on_login(const std::string& token, const std::string& token_type, const std::string& token_created) {
  auto& store = *config_.key_store;
  try {
    store.set(config_.app_key, VANTRI_KEY_TOKEN, token);
    store.set(config_.app_key, VANTRI_KEY_TOKEN_TYPE, token_type);
    store.set(config_.app_key, VANTRI_KEY_TOKEN_CREATED, token_created);
  } catch (const std::exception& e) {
    // When a write fails the published values, the count and the pending events stay as they were,
    // and no check starts.
    toast(std::string("Error logging in ") + e.what());
    return;
  }
  // The count rises before the new check reads it: checks already out become stale and this one
  // does not. It is passive, so a refusal does not bring the dialog straight back.
  ++generation_;
  cancel_pending();
  _vantri_check_login(true);
}

void VantriSession::on_cancel() { toast("You can log in later under system status"); }

void VantriSession::_vantri_logout() {
  // Raised first, so that the answer to a check already out cannot bring the login back after the
  // values are cleared.
  ++generation_;
  cancel_pending();
  auto& store = *config_.key_store;
  try {
    store.set(config_.app_key, VANTRI_KEY_TOKEN, "");
    store.set(config_.app_key, VANTRI_KEY_TOKEN_TYPE, "");
    store.set(config_.app_key, VANTRI_KEY_TOKEN_CREATED, "0");
  } catch (const std::exception& e) {
    // A failing store does not stop the log-out: the published values are still cleared and the
    // dialog is still offered.
    vlog::error("VelquistApp: Could not clear the stored login: {}", e.what());
  }
  set_vantri(nullptr);
  set_vantri_account(std::nullopt);
  toast("Log out");
  QPointer<VantriSession> self(this);
  // Kept in pending_dialog_ so that a login completed within the delay withdraws it through
  // cancel_pending().
  pending_dialog_ = clock().schedule_once(
      [self](double) {
        if (self) self->_vantri_do_login();
      },
      config_.timings.account_logout_delay);
}

// An explicit check: without a stored login the dialog opens at once, after a refused one it
// follows the retry delay.
void VantriSession::_login_request() { _vantri_check_login(false); }

void VantriSession::_logout_request() { _vantri_logout(); }

}  // namespace velquist
