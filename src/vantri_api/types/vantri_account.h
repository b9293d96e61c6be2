#pragma once
// The logged-in user's account.
#include "util/json.h"

#include <string>

namespace velquist::vantri {

struct VantriAccount {
  Json account_id;  // as the service sends it
  std::string username;
  std::string email;
  std::string account_type;
  std::string devices_uri;
  std::string exports_uri;
  std::string streams_uri;
  std::string user_uri;  // the account's user record, loaded by init_connection
  std::string events_uri;
};

// Every key is required; other keys are ignored. Throws VantriConversionError.
VantriAccount get_account_from_json(const Json& obj);

}  // namespace velquist::vantri
