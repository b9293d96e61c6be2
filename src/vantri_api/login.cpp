/*
 * Builds the password login request and hands the converted token to the caller.
 */
#include "vantri_api/login.h"

#include "vantri_api/registration.h"

namespace velquist::vantri {

RequestHandle make_login_post(const std::string& username, const std::string& password, TokenCallback success_callback,
                              FailureCallback failure_callback, ProgressCallback progress_callback,
                              RedirectCallback redirect_callback) {
  // Throws when no application is registered, before anything is sent.
  HttpHeaders header = get_json_header();
  std::string endpoint = vantri_base_url() + "/oauth/token";
  FormFields body{{"grant_type", "password"}, {"username", username}, {"password", password}};
  ResultHandler on_success;
  // Without a success callback the handler stays empty and no token is converted.
  if (success_callback) {
    on_success = [success_callback, failure_callback](const RequestHandle&, const VantriResult& results, RequestContext& data) {
      if (auto token = try_convert(get_token_from_json, failure_callback, results, data)) success_callback(*token);
    };
  }
  // The failure callback can be moved here because the handler above captured its own copy.
  return make_request_custom_success(endpoint, std::move(on_success), "POST",
                                     {std::move(failure_callback), std::move(progress_callback), std::move(redirect_callback)},
                                     Json::object(), body, header);
}

}  // namespace velquist::vantri
