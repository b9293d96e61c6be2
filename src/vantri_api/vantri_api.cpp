#include "vantri_api/vantri_api.h"

#include "util/log.h"

namespace velquist::vantri {

namespace {

FormFields item_params(std::optional<bool> expand, const std::optional<std::string>& quiet) {
  FormFields params;
  if (expand) params.emplace_back("expand", expand_text(*expand));
  if (quiet) params.emplace_back("quiet", *quiet);
  return params;
}

}  // namespace

RequestHandle make_account_get(const VantriToken& token, std::optional<bool> expand, const std::optional<std::string>& quiet,
                               AccountCallback success_callback, RequestCallbacks callbacks) {
  HttpHeaders header = get_json_header_token(token);
  std::string endpoint = vantri_base_url() + "/api/v1/account";
  ResultHandler on_success;
  if (success_callback) {
    FailureCallback failure = callbacks.failure_callback;
    on_success = [success_callback, failure](const RequestHandle&, const VantriResult& results, RequestContext& data) {
      const Json* reply = std::get_if<Json>(&results);
      if (reply && reply->is_object()) {
        auto it = reply->find("account");
        if (it == reply->end() || it->is_null()) {
          if (failure) failure("None", results, data);
          return;
        }
      }
      auto account = try_convert([](const Json& r) { return get_account_from_json(r.at("account")); }, failure, results, data);
      if (account) success_callback(*account);
    };
  }
  return make_request_custom_success(endpoint, std::move(on_success), "GET", std::move(callbacks), Json::object(),
                                     std::nullopt, header, item_params(expand, quiet));
}

RequestHandle make_user_get(const VantriToken& token, const std::string& uri, std::optional<bool> expand,
                            const std::optional<std::string>& quiet, UserCallback success_callback,
                            RequestCallbacks callbacks) {
  HttpHeaders header = get_json_header_token(token);
  ResultHandler on_success;
  if (success_callback) {
    FailureCallback failure = callbacks.failure_callback;
    on_success = [success_callback, failure](const RequestHandle&, const VantriResult& results, RequestContext& data) {
      auto user = try_convert([](const Json& r) { return get_user_from_json(r.at("user")); }, failure, results, data);
      if (user) success_callback(*user);
    };
  }
  return make_request_custom_success(uri, std::move(on_success), "GET", std::move(callbacks), Json::object(),
                                     std::nullopt, header, item_params(expand, quiet));
}

VantriAPI::VantriAPI(VantriToken token) : account(token), users(token), token_(std::move(token)) {}

void VantriAPI::init_connection(SuccessCallback success_callback, FailureCallback failure_callback) {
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
    vlog::info("VantriAPI: Loaded Account {}", account.username);
    self->vantri_account_ = account;
    auto on_user = [self, success_callback](const VantriUser& user) {
      vlog::info("VantriAPI: Loaded User {}", user.username);
      self->vantri_user_ = user;
      if (success_callback) success_callback(*self->vantri_account_, user);
    };
    try {
      self->users.get(account.user_uri, false, std::nullopt, on_user, {on_user_failure, {}, {}});
    } catch (const std::exception& e) {
      // Only a registration withdrawn between the two steps gets here; report it like any failure.
      on_user_failure("error", TransportError{TransportError::Kind::Other, 0, e.what()}, Json::object());
    }
  };
  account.get(false, std::nullopt, on_account, {on_account_failure, {}, {}});
}

}  // namespace velquist::vantri
