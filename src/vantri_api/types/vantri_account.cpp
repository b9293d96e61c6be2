/*
 * Turns the account reply into a VantriAccount, stopping at the first absent key.
 */
#include "vantri_api/types/vantri_account.h"

#include "vantri_api/types/conversion.h"

namespace velquist::vantri {

VantriAccount get_account_from_json(const Json& value) {
  const char* rec = "VantriAccount";
  const Json& obj = conv::object(value, rec);
  VantriAccount a;
  // The id stays JSON, while the fields below pass through text(), so a key sent as null yields an
  // empty string rather than an error.
  a.account_id = conv::required(obj, "id", rec);
  a.username = conv::required_text(obj, "username", rec);
  a.email = conv::required_text(obj, "email", rec);
  a.account_type = conv::required_text(obj, "account_type", rec);
  a.devices_uri = conv::required_text(obj, "devices_uri", rec);
  a.exports_uri = conv::required_text(obj, "exports_uri", rec);
  a.streams_uri = conv::required_text(obj, "streams_uri", rec);
  a.user_uri = conv::required_text(obj, "user_uri", rec);
  a.events_uri = conv::required_text(obj, "events_uri", rec);
  return a;
}

}  // namespace velquist::vantri
