#pragma once
// The request layer's own records: the answer to a creation (where the new resource lives) and one page
// of a list reply.
#include "util/json.h"
#include "vantri_api/http.h"
#include "vantri_api/types/vantri_records.h"
#include "vantri_api/types/vantri_user.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velquist::vantri {

struct VantriRedirect {
  std::string location;     // the URI of the resource just created
  std::string object_type;  // "event", "device", "eventdevice", "friendship", "alertmessage", "preset", "rating", "logfile"
};

// "location" when the reply has that header, else "Location". Throws VantriConversionError when neither.
VantriRedirect get_redirect_from_json(const HttpHeaders& headers, const std::string& object_type);

// The records of one page, of the kind its payload name selects.
using VantriRecordList =
    std::variant<std::vector<VantriEvent>, std::vector<VantriFriendship>, std::vector<VantriUser>,
                 std::vector<VantriEventDevice>, std::vector<VantriDevice>, std::vector<VantriLap>,
                 std::vector<VantriVenue>, std::vector<VantriAlertMessage>, std::vector<VantriPreset>,
                 std::vector<VantriLogfile>>;

struct VantriPagedResponse {
  VantriRecordList payload;
  std::int64_t total = 0;  // how many items the whole list holds on the service
  std::optional<std::string> next_uri;
  std::optional<std::string> prev_uri;
  std::optional<std::string> payload_name;

  // The payload under its name (a page of events answers as "events"); any other name throws
  // std::out_of_range.
  const VantriRecordList& member(std::string_view name) const;
  // The records, when they are of kind T; throws std::bad_variant_access otherwise.
  template <typename T>
  const std::vector<T>& items() const {
    return std::get<std::vector<T>>(payload);
  }
  std::size_t size() const;
};

// Converts reply[payload_name] element by element with the converter the name selects ("events",
// "friendships", "users", "eventdevices", "devices", "laps", "venues", "alertmessages", "presets",
// "logfiles"); the list and "total" are required, "nextURI" and "prevURI" optional. Throws
// VantriConversionError.
VantriPagedResponse get_paged_response_from_json(const Json& reply, const std::string& payload_name);

}  // namespace velquist::vantri
