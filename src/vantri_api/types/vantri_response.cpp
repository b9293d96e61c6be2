/*
 * Builds the two reply records of the request layer. A redirect is taken from the reply's headers;
 * a page is taken from its JSON body, where the payload name selects both the list to read and the
 * converter for its elements. That choice also fixes which vector the page's variant holds, and
 * the name is kept so that member() can check it later.
 */
#include "vantri_api/types/vantri_response.h"

#include "vantri_api/types/conversion.h"

#include <stdexcept>

namespace velquist::vantri {

namespace {

// T cannot be deduced and must be one of the variant's element types. An element that fails to
// convert throws out of the loop, so the whole page is given up.
template <typename T, typename Convert>
VantriRecordList convert_all(const Json& list, Convert convert) {
  std::vector<T> out;
  out.reserve(list.size());
  for (const auto& item : list) out.push_back(convert(item));
  return out;
}

// Names match exactly, case included. An empty "laps" list still yields a vector of VantriLap, so
// the page keeps its kind.
VantriRecordList convert_payload(const std::string& name, const Json& list) {
  if (name == "events") return convert_all<VantriEvent>(list, get_event_from_json);
  if (name == "friendships") return convert_all<VantriFriendship>(list, get_friendship_from_json);
  if (name == "users") return convert_all<VantriUser>(list, get_user_from_json);
  if (name == "eventdevices") return convert_all<VantriEventDevice>(list, get_eventdevice_from_json);
  if (name == "devices") return convert_all<VantriDevice>(list, get_device_from_json);
  if (name == "laps") return convert_all<VantriLap>(list, get_lap_from_json);
  if (name == "venues") return convert_all<VantriVenue>(list, get_venue_from_json);
  if (name == "alertmessages") return convert_all<VantriAlertMessage>(list, get_alertmessage_from_json);
  if (name == "presets") return convert_all<VantriPreset>(list, get_preset_from_json);
  if (name == "logfiles") return convert_all<VantriLogfile>(list, get_logfile_from_json);
  throw VantriConversionError("VantriPagedResponse: unknown payload \"" + name + "\"");
}

}  // namespace

VantriRedirect get_redirect_from_json(const HttpHeaders& headers, const std::string& object_type) {
  const std::string* location = nullptr;
  // The outer loop runs over the spellings, so "location" wins even when "Location" stands earlier
  // in the headers. Other spellings, such as "LOCATION", are not matched.
  for (const char* name : {"location", "Location"}) {
    for (const auto& [k, v] : headers) {
      if (k == name) {
        location = &v;
        break;
      }
    }
    // The inner break leaves only the header loop; without this one a later "Location" would
    // replace the match.
    if (location) break;
  }
  if (!location) throw VantriConversionError("VantriRedirect: no location header");
  return VantriRedirect{*location, object_type};
}

const VantriRecordList& VantriPagedResponse::member(std::string_view name) const {
  if (payload_name && *payload_name == name) return payload;
  throw std::out_of_range("VantriPagedResponse has no member " + std::string(name));
}

// Counts this page's records only: 25 records out of a total of 120 give 25.
std::size_t VantriPagedResponse::size() const {
  return std::visit([](const auto& list) { return list.size(); }, payload);
}

VantriPagedResponse get_paged_response_from_json(const Json& reply, const std::string& payload_name) {
  const char* rec = "VantriPagedResponse";
  const Json& obj = conv::object(reply, rec);
  const Json& list = conv::required(obj, payload_name.c_str(), rec);
  if (!list.is_array()) throw VantriConversionError("VantriPagedResponse: \"" + payload_name + "\" is not a list");
  VantriPagedResponse page;
  page.payload = convert_payload(payload_name, list);
  page.total = conv::required_whole(obj, "total", rec);
  page.next_uri = conv::optional_text(obj, "nextURI");
  page.prev_uri = conv::optional_text(obj, "prevURI");
  page.payload_name = payload_name;
  return page;
}

}  // namespace velquist::vantri
