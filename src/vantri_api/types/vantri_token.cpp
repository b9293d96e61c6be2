/*
 * Turns the login reply into a VantriToken; the time stamp must convert to a whole number and is
 * stored without a check against the clock.
 */
#include "vantri_api/types/vantri_token.h"

#include "vantri_api/types/conversion.h"

namespace velquist::vantri {

VantriToken get_token_from_json(const Json& reply) {
  const char* rec = "VantriToken";
  const Json& obj = conv::object(reply, rec);
  VantriToken t;
  t.token = conv::required_text(obj, "access_token", rec);
  t.token_type = conv::required_text(obj, "token_type", rec);
  auto created = json::as_whole(conv::required(obj, "created_at", rec));
  // An empty result means the value is present but unsuitable; absence has already thrown in
  // required().
  if (!created) throw VantriConversionError("VantriToken: \"created_at\" is not a whole number");
  t.created = *created;
  return t;
}

}  // namespace velquist::vantri
