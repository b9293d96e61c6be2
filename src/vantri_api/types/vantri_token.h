#pragma once
// The OAuth2 access token of a logged-in user.
#include "util/json.h"

#include <cstdint>
#include <string>

namespace velquist::vantri {

struct VantriToken {
  std::string token;       // the access token; never logged
  std::string token_type;  // as the service gives it
  std::int64_t created = 0;  // creation time stamp, as the service gives it

  VantriToken() = default;
  VantriToken(std::string token_, std::string token_type_, std::int64_t created_)
      : token(std::move(token_)), token_type(std::move(token_type_)), created(created_) {}
  bool operator==(const VantriToken&) const = default;
};

// From the login reply's "access_token", "token_type" and "created_at", all required.
// Throws VantriConversionError.
VantriToken get_token_from_json(const Json& reply);

}  // namespace velquist::vantri
