/*
 * Ties the facade of one user together. The constructor hands the token to every resource object,
 * and init_connection then chains two requests: the account reply supplies the address for the
 * user request, and both results are stored before the success callback runs. A failure at either
 * step is logged and passed on to the failure callback. extract_api_error turns such results into
 * text for display.
 */
#include "vantri_api/vantri_api.h"

#include "util/log.h"
#include "util/utf8.h"

namespace velquist::vantri {

// Members are built in declaration order, so the resource objects copy token before token_ takes
// it by move. The held secret must read token_.token, since token is already moved from, and
// token_ must stay declared before token_held_.
VantriAPI::VantriAPI(VantriToken token)
    : account(token),
      events(token),
      devices(token),
      friendships(token),
      users(token),
      eventdevices(token),
      laps(token),
      alertmessages(token),
      presets(token),
      ratings(token),
      logfiles(token),
      token_(std::move(token)),
      token_held_(token_.token) {}

namespace {

// Bytes that are not UTF-8 are replaced in the dump; the default handling would throw while an
// error is being reported.
std::string value_text(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

std::string VantriAPI::extract_api_error(const VantriResult& results) {
  if (const auto* err = std::get_if<TransportError>(&results)) {
    if (err->kind == TransportError::Kind::ConnectionRefused) return "Connection Refused";
    return "Unknown error";
  }
  if (const auto* raw = std::get_if<RawBytes>(&results)) return to_valid_utf8(raw->bytes);
  const Json& reply = std::get<Json>(results);
  std::string text;
  if (reply.is_object()) {
    auto errors = reply.find("errors");
    if (errors != reply.end() && errors->is_object()) {
      for (const auto& [name, value] : errors->items()) {
        if (!text.empty()) text += "; ";
        // For {"errors":{"name":["too short","taken"]}} this gives "name: too short". An empty
        // list has no front and is written as "[]".
        text += name + ": " + (value.is_array() && !value.empty() ? value_text(value.front()) : value_text(value));
      }
    }
  }
  return text.empty() ? "Unknown error" : text;
}

void VantriAPI::init_connection(SuccessCallback success_callback, FailureCallback failure_callback) {
  // Throws std::bad_weak_ptr when no shared_ptr owns the facade.
  auto self = shared_from_this();
  auto on_user_failure = [failure_callback](const std::string& type, const VantriResult& results, const RequestContext& data) {
    vlog::warning("VantriAPI: Failed to load user: {} {}", type, describe(results));
    if (failure_callback) failure_callback(type, results, data);
  };
  auto on_account_failure = [failure_callback](const std::string& type, const VantriResult& results, const RequestContext& data) {
    vlog::warning("VantriAPI: Failed to load account: {} {}", type, describe(results));
    if (failure_callback) failure_callback(type, results, data);
  };
  auto on_account = [self, success_callback, on_user_failure, on_account_failure](const VantriAccount& account) {
    vlog::info("VantriAPI: Loaded Account {}", vlog::escape_controls(account.username));
    // Stored before the user is requested, because on_user reads it back; if the user step fails,
    // the account stays set.
    self->vantri_account_ = account;
    auto on_user = [self, success_callback](const VantriUser& user) {
      vlog::info("VantriAPI: Loaded User {}", vlog::escape_controls(user.username));
      self->vantri_user_ = user;
      if (success_callback) success_callback(*self->vantri_account_, user);
    };
    try {
      self->users.get(account.user_uri, false, std::nullopt, on_user, RequestCallbacks{on_user_failure, {}, {}});
    } catch (const std::exception& e) {
      // Only a registration withdrawn between the two steps gets here; report it like any failure.
      on_user_failure("error", TransportError{TransportError::Kind::Other, 0, e.what()}, Json::object());
    }
  };
  account.get(false, std::nullopt, on_account, RequestCallbacks{on_account_failure, {}, {}});
}

}  // namespace velquist::vantri
