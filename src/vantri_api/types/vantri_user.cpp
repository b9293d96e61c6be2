/*
 * Turns one user object into a VantriUser, and also serves as the converter for the elements of a
 * "users" page.
 */
#include "vantri_api/types/vantri_user.h"

#include "vantri_api/types/conversion.h"

namespace velquist::vantri {

VantriUser get_user_from_json(const Json& value) {
  const char* rec = "VantriUser";
  const Json& obj = conv::object(value, rec);
  VantriUser u;
  u.user_id = conv::required(obj, "id", rec);
  u.uri = conv::required_text(obj, "URI", rec);
  u.username = conv::required_text(obj, "username", rec);
  u.name = conv::required_text(obj, "name", rec);
  u.description = conv::required_text(obj, "description", rec);
  u.avatar_url = conv::required_text(obj, "avatar_url", rec);
  u.profile_image_url = conv::required_text(obj, "profile_image_url", rec);
  u.permalink = conv::required_text(obj, "permalink", rec);
  // Copied as sent, whatever its type, so a null here replaces the field's default empty list.
  u.links = conv::required(obj, "links", rec);
  u.friendships_uri = conv::required_text(obj, "friendships_uri", rec);
  u.followers_uri = conv::required_text(obj, "followers_uri", rec);
  // The one key that may be missing; requiring it would reject users who have no friendship with
  // the logged-in one.
  u.friendship_uri = conv::optional_text(obj, "friendship_uri");
  u.events_uri = conv::required_text(obj, "events_uri", rec);
  u.venues_uri = conv::required_text(obj, "venues_uri", rec);
  return u;
}

}  // namespace velquist::vantri
