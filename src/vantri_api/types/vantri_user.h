#pragma once
// A user record of the cloud service.
#include "util/json.h"

#include <optional>
#include <string>

namespace velquist::vantri {

struct VantriUser {
  Json user_id;  // integer id, as sent
  std::string uri;
  std::string username;
  std::string name;
  std::string description;
  std::string avatar_url;
  std::string profile_image_url;
  std::string permalink;
  Json links = Json::array();
  std::string friendships_uri;
  std::string followers_uri;
  std::optional<std::string> friendship_uri;  // only when the logged-in user has a friendship with this one
  std::string events_uri;
  std::string venues_uri;
};

// Every key is required except "friendship_uri". Throws VantriConversionError.
VantriUser get_user_from_json(const Json& obj);

}  // namespace velquist::vantri
