/*
 * Converts one JSON object from the service into one record, with a separate function per kind.
 * Each function checks that it has an object, then fills a fresh record key by key, so a thrown
 * VantriConversionError leaves the caller with no half-filled result. Values whose type is not
 * pinned down, such as ids and ratings, are copied as JSON; text fields go through the conversion
 * helpers. The functions share no state and may be called in any order.
 */
#include "vantri_api/types/vantri_records.h"

#include "vantri_api/types/conversion.h"

namespace velquist::vantri {

using conv::optional_text;
using conv::optional_value;

VantriEvent get_event_from_json(const Json& value) {
  const char* rec = "VantriEvent";
  const Json& obj = conv::object(value, rec);
  VantriEvent e;
  e.event_id = conv::required(obj, "id", rec);
  e.uri = conv::required_text(obj, "URI", rec);
  e.devices_uri = optional_text(obj, "devices_uri");
  e.title = optional_text(obj, "title");
  e.start_time = optional_text(obj, "start_time");
  e.end_time = optional_text(obj, "end_time");
  e.venue_uri = optional_text(obj, "venue_uri");
  e.venue_id = optional_value(obj, "venue_id");
  // Three outcomes stay apart here: 1 or true gives true, 0 or false gives false, and absent or
  // null gives no value.
  e.is_private = conv::optional_flag(obj, "private");
  e.user_uri = optional_text(obj, "user_uri");
  e.user_avatar_url = optional_text(obj, "user_avatar_url");
  return e;
}

VantriEventDevice get_eventdevice_from_json(const Json& value) {
  const char* rec = "VantriEventDevice";
  const Json& obj = conv::object(value, rec);
  VantriEventDevice d;
  d.eventdevice_id = conv::required(obj, "id", rec);
  d.uri = conv::required_text(obj, "URI", rec);
  Json channels = optional_value(obj, "channels");
  // Absent, null and any non-list value all become an empty list, so readers can loop over
  // channels without checking its type.
  d.channels = channels.is_array() ? channels : Json::array();
  d.name = optional_text(obj, "name");
  d.comp_number = optional_text(obj, "comp_number");
  d.device_uri = optional_text(obj, "device_uri");
  d.laps_uri = optional_text(obj, "laps_uri");
  d.user_uri = optional_text(obj, "user_uri");
  d.event_uri = optional_text(obj, "event_uri");
  d.avatar_url = optional_text(obj, "avatar_url");
  d.user_avatar_url = optional_text(obj, "user_avatar_url");
  d.event_title = optional_text(obj, "event_title");
  d.device_id = optional_value(obj, "device_id");
  d.event_id = optional_value(obj, "event_id");
  return d;
}

VantriDevice get_device_from_json(const Json& value) {
  const char* rec = "VantriDevice";
  const Json& obj = conv::object(value, rec);
  VantriDevice d;
  d.device_id = conv::required(obj, "id", rec);
  d.uri = conv::required_text(obj, "URI", rec);
  d.serial = optional_text(obj, "serial");
  d.name = optional_text(obj, "name");
  // Collapses the no-value case to false, unlike events and presets, which keep it apart.
  d.is_private = conv::optional_flag(obj, "private").value_or(false);
  d.avatar_url = optional_text(obj, "avatar_url");
  return d;
}

VantriLogfile get_logfile_from_json(const Json& value) {
  const char* rec = "VantriLogfile";
  const Json& obj = conv::object(value, rec);
  VantriLogfile f;
  f.file_key = conv::required_text(obj, "file_key", rec);
  f.eventdevice_id = conv::required(obj, "eventdevice_id", rec);
  // Converted to an integer so it can be compared with the STATUS_ constants; the range is not
  // checked, so a value outside them is stored as it is.
  f.status = conv::required_whole(obj, "status", rec);
  // The log file's own id may be absent, whereas the eventdevice_id above must be present.
  f.id = optional_value(obj, "id");
  f.URI = optional_text(obj, "URI");
  f.upload_url = optional_text(obj, "upload_url");
  f.event_id = optional_value(obj, "event_id");
  f.event_url = optional_text(obj, "event_url");
  f.event_title = optional_text(obj, "event_title");
  f.device_id = optional_value(obj, "device_id");
  f.device_url = optional_text(obj, "device_url");
  f.device_name = optional_text(obj, "device_name");
  f.created = optional_text(obj, "created");
  return f;
}

VantriPreset get_preset_from_json(const Json& value) {
  const char* rec = "VantriPreset";
  const Json& obj = conv::object(value, rec);
  VantriPreset p;
  p.preset_id = conv::required(obj, "id", rec);
  p.uri = conv::required_text(obj, "URI", rec);
  p.name = optional_text(obj, "name");
  p.notes = optional_text(obj, "notes");
  p.preset_data = optional_value(obj, "preset_data");
  // Text such as {"rpm":1} fills both fields: preset_data_text keeps the exact characters and
  // preset_data becomes the parsed object. The copy has to come first, because the parse result
  // overwrites preset_data. Content sent as an object skips this block and leaves preset_data_text
  // without a value.
  if (p.preset_data.is_string()) {
    // Some replies carry the content as JSON text.
    p.preset_data_text = p.preset_data.get<std::string>();
    // Readers of preset_data must still expect a string, since a failed parse leaves it untouched.
    if (auto parsed = json::try_parse_lenient(p.preset_data.get<std::string>())) p.preset_data = std::move(*parsed);
  }
  p.type = optional_text(obj, "type");
  p.is_private = conv::optional_flag(obj, "private");
  p.rating = optional_value(obj, "rating");
  p.rating_count = optional_value(obj, "rating_count");
  p.user_uri = optional_text(obj, "user_uri");
  p.preview_image_url = optional_text(obj, "preview_image_url");
  p.updated = optional_text(obj, "updated");
  p.created = optional_text(obj, "created");
  return p;
}

VantriFriendship get_friendship_from_json(const Json& value) {
  const char* rec = "VantriFriendship";
  const Json& obj = conv::object(value, rec);
  VantriFriendship f;
  f.friendship_id = conv::required(obj, "id", rec);
  // Both sides of the friendship are needed, each with id and address; one absent key rejects the
  // whole record.
  f.user_id = conv::required(obj, "user_id", rec);
  f.user_uri = conv::required_text(obj, "user_uri", rec);
  f.friend_id = conv::required(obj, "friend_id", rec);
  f.friend_uri = conv::required_text(obj, "friend_uri", rec);
  return f;
}

VantriLap get_lap_from_json(const Json& value) {
  const char* rec = "VantriLap";
  const Json& obj = conv::object(value, rec);
  VantriLap l;
  l.uri = conv::required_text(obj, "URI", rec);
  l.raw_data_uri = conv::required_text(obj, "raw_data_uri", rec);
  // The number and the times are copied as JSON without a type check, so whoever reads them must
  // test for a number before converting.
  l.lap_number = conv::required(obj, "lap_number", rec);
  l.end_time = conv::required(obj, "end_time", rec);
  l.aggregates = optional_value(obj, "aggregates");
  l.lap_time = conv::required(obj, "lap_time", rec);
  return l;
}

VantriVenue get_venue_from_json(const Json& value) {
  const char* rec = "VantriVenue";
  const Json& obj = conv::object(value, rec);
  VantriVenue v;
  v.venue_id = conv::required(obj, "id", rec);
  v.uri = conv::required_text(obj, "URI", rec);
  v.events_uri = conv::required_text(obj, "events_uri", rec);
  v.updated = conv::required_text(obj, "updated", rec);
  v.created = conv::required_text(obj, "created", rec);
  // From here on the keys are optional. Text fields hold no value when absent, JSON fields hold
  // null, and a key sent as null looks the same as one left out.
  v.name = optional_text(obj, "name");
  v.centerpoint = optional_value(obj, "centerpoint");
  v.country_code = optional_text(obj, "country_code");
  v.configuration = optional_value(obj, "configuration");
  v.track_map_array = optional_value(obj, "track_map_array");
  v.start_finish = optional_value(obj, "start_finish");
  v.finish = optional_value(obj, "finish");
  v.sector_points = optional_value(obj, "sector_points");
  v.length = optional_value(obj, "length");
  return v;
}

VantriAlertMessage get_alertmessage_from_json(const Json& value) {
  const char* rec = "VantriAlertMessage";
  const Json& obj = conv::object(value, rec);
  VantriAlertMessage m;
  m.alertmessage_id = conv::required(obj, "id", rec);
  m.uri = conv::required_text(obj, "URI", rec);
  m.send_time = conv::required(obj, "send_time", rec);
  // The key must be there but may hold null, which is stored as JSON null; a null message below
  // becomes an empty string instead.
  m.ack_time = conv::required(obj, "ack_time", rec);
  m.message = conv::required_text(obj, "message", rec);
  m.priority = conv::required(obj, "priority", rec);
  m.sender_id = conv::required(obj, "sender_id", rec);
  m.eventdevice_uri = conv::required_text(obj, "eventdevice_uri", rec);
  m.device_uri = conv::required_text(obj, "device_uri", rec);
  m.user_uri = conv::required_text(obj, "user_uri", rec);
  return m;
}

}  // namespace velquist::vantri
