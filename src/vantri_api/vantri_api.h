#pragma once
// The cloud facade of one logged-in user: built from the user's token, it loads the account and the
// account's user with init_connection and carries the token for every operation.
#include "vantri_api/asyncreq.h"
#include "vantri_api/registration.h"
#include "vantri_api/types/vantri_account.h"
#include "vantri_api/types/vantri_token.h"
#include "vantri_api/types/vantri_user.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velquist::vantri {

using AccountCallback = std::function<void(const VantriAccount&)>;
using UserCallback = std::function<void(const VantriUser&)>;

// GET base + "/api/v1/account"; expand is always sent ("False" by default), quiet when given. An account
// reply whose "account" is null reaches the failure callback as "None".
RequestHandle make_account_get(const VantriToken& token, std::optional<bool> expand = false,
                               const std::optional<std::string>& quiet = std::nullopt,
                               AccountCallback success_callback = {}, RequestCallbacks callbacks = {});

// GET the given user URI; expand "False" by default, quiet when given.
RequestHandle make_user_get(const VantriToken& token, const std::string& uri, std::optional<bool> expand = false,
                            const std::optional<std::string>& quiet = std::nullopt, UserCallback success_callback = {},
                            RequestCallbacks callbacks = {});

class VantriAccountAPI {
 public:
  explicit VantriAccountAPI(VantriToken token) : token_(std::move(token)) {}
  void get(std::optional<bool> expand = false, const std::optional<std::string>& quiet = std::nullopt,
           AccountCallback success_callback = {}, RequestCallbacks callbacks = {}) const {
    make_account_get(token_, expand, quiet, std::move(success_callback), std::move(callbacks));
  }

 private:
  VantriToken token_;
};

class VantriUsersAPI {
 public:
  explicit VantriUsersAPI(VantriToken token) : token_(std::move(token)) {}
  void get(const std::string& uri, std::optional<bool> expand = false, const std::optional<std::string>& quiet = std::nullopt,
           UserCallback success_callback = {}, RequestCallbacks callbacks = {}) const {
    make_user_get(token_, uri, expand, quiet, std::move(success_callback), std::move(callbacks));
  }

 private:
  VantriToken token_;
};

// Build it with std::make_shared: init_connection keeps the facade alive until its callbacks have run.
class VantriAPI : public std::enable_shared_from_this<VantriAPI> {
 public:
  using SuccessCallback = std::function<void(const VantriAccount&, const VantriUser&)>;

  explicit VantriAPI(VantriToken token);

  const VantriToken& token() const { return token_; }
  // Loaded by init_connection; written and read on the GUI thread.
  const std::optional<VantriAccount>& vantri_account() const { return vantri_account_; }
  const std::optional<VantriUser>& vantri_user() const { return vantri_user_; }

  // Loads the account, then its user. Callable from any thread; the callbacks run on the GUI thread:
  // success_callback(account, user), or failure_callback(error_type, results, data) on the first failure
  // (a failed account step never asks for the user). Throws VantriApplicationNotRegistered.
  void init_connection(SuccessCallback success_callback, FailureCallback failure_callback);

  const VantriAccountAPI account;
  const VantriUsersAPI users;

 private:
  VantriToken token_;
  std::optional<VantriAccount> vantri_account_;
  std::optional<VantriUser> vantri_user_;
};

}  // namespace velquist::vantri
