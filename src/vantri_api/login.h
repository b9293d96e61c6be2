#pragma once
// The password login: the one request that needs no token.
#include "vantri_api/asyncreq.h"
#include "vantri_api/types/vantri_token.h"

#include <functional>
#include <string>

namespace velquist::vantri {

using TokenCallback = std::function<void(const VantriToken&)>;

// POST base + "/oauth/token" with grant_type "password", the user name (the e-mail address) and the
// password, under the application's credentials. A 2xx reply reaches success_callback as a VantriToken.
// The password is never logged and never part of what the failure callback receives.
// Throws VantriApplicationNotRegistered before any request starts.
RequestHandle make_login_post(const std::string& username, const std::string& password, TokenCallback success_callback,
                              FailureCallback failure_callback = {}, ProgressCallback progress_callback = {},
                              RedirectCallback redirect_callback = {});

}  // namespace velquist::vantri
