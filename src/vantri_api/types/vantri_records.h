#pragma once
// The records the cloud service's replies are turned into, one plain value per kind of object, each with
// its converter from one JSON object. Identifiers are kept as the JSON value the service sent (integers),
// addresses and times as text. A required key that is absent makes the converter throw
// VantriConversionError; an optional key that is absent or null gives no value.
#include "util/json.h"

#include <optional>
#include <string>

namespace velquist::vantri {

using OptText = std::optional<std::string>;

struct VantriEvent {
  Json event_id;  // required
  std::string uri;  // required ("URI")
  OptText devices_uri;
  OptText title;
  OptText start_time;  // "%Y-%m-%dT%H:%M:%SZ", the wall-clock time the user entered, kept as text
  OptText end_time;
  OptText venue_uri;
  Json venue_id;  // null when absent
  std::optional<bool> is_private;  // "private"; true and 1 mean the same
  OptText user_uri;
  OptText user_avatar_url;
};
VantriEvent get_event_from_json(const Json& obj);

// One device entered in an event.
struct VantriEventDevice {
  Json eventdevice_id;  // required
  std::string uri;      // required
  Json channels = Json::array();  // empty when absent
  OptText name;
  OptText comp_number;
  OptText device_uri;
  OptText laps_uri;
  OptText user_uri;
  OptText event_uri;
  OptText avatar_url;
  OptText user_avatar_url;
  OptText event_title;
  Json device_id;
  Json event_id;
};
VantriEventDevice get_eventdevice_from_json(const Json& obj);

// A logger the user registered with the service.
struct VantriDevice {
  Json device_id;   // required
  std::string uri;  // required
  OptText serial;
  OptText name;
  bool is_private = false;  // "private": its truth value, false when absent or null
  OptText avatar_url;
};
VantriDevice get_device_from_json(const Json& obj);

// An uploaded or announced log file; as the answer to a new log file it is the upload slot.
struct VantriLogfile {
  static constexpr int STATUS_NOT_QUEUED = -1;
  static constexpr int STATUS_ERROR = 0;
  static constexpr int STATUS_QUEUED = 1;
  static constexpr int STATUS_PROCESSING = 2;
  static constexpr int STATUS_COMPLETED = 3;

  std::string file_key;  // required
  Json eventdevice_id;   // required
  long long status = STATUS_NOT_QUEUED;  // required
  Json id;
  OptText URI;
  OptText upload_url;  // the pre-signed address the file's bytes are PUT to
  Json event_id;
  OptText event_url;
  OptText event_title;
  Json device_id;
  OptText device_url;
  OptText device_name;
  OptText created;
};
VantriLogfile get_logfile_from_json(const Json& obj);

// A preset shared through the service.
struct VantriPreset {
  // Mapping types: what a preset configures. Case-sensitive, sent as they are.
  static constexpr const char* MAPPING_TYPE_ANALOG = "analog";
  static constexpr const char* MAPPING_TYPE_CAN = "can";
  static constexpr const char* MAPPING_TYPE_OBDII = "obd2";
  static constexpr const char* MAPPING_TYPE_VANTRI_DASH = "vantri_dash";
  static constexpr const char* MAPPING_TYPE_VANTRI_CONNECT = "VLK";
  static constexpr const char* MAPPING_TYPE_VELQUIST_ANALYSIS = "vq_analysis";
  static constexpr const char* MAPPING_TYPE_VELQUIST_PRO = "LGX";
  static constexpr const char* MAPPING_TYPE_VELQUIST_TRACK = "LGT";
  static constexpr const char* MAPPING_TYPE_VELQUIST_DASH = "vq_dash";
  static constexpr const char* MAPPING_TYPE_SCRIPTING = "Script";
  static constexpr const char* MAPPING_TYPE_ANALOG_GAUGE = "analog_gauge";
  static constexpr const char* MAPPING_TYPE_DIGITAL_GAUGE = "digital_gauge";
  static constexpr const char* MAPPING_TYPE_LINEAR_GAUGE = "linear_gauge";

  Json preset_id;   // required
  std::string uri;  // required
  OptText name;
  OptText notes;
  // The preset's content. The service sends it as an object or as JSON text; both arrive here parsed
  // (text that does not parse is kept as the text). Null when absent.
  Json preset_data;
  // The content as the service sent it, when it came as JSON text: an update sends it back unchanged.
  OptText preset_data_text;
  OptText type;
  std::optional<bool> is_private;  // "private"; true and 1 mean the same
  Json rating;
  Json rating_count;
  OptText user_uri;
  OptText preview_image_url;
  OptText updated;
  OptText created;
};
VantriPreset get_preset_from_json(const Json& obj);

// A rating value; ratings are created through a redirect, never returned.
struct VantriRating {
  Json rating;
};

struct VantriFriendship {
  Json friendship_id;
  Json user_id;
  std::string user_uri;
  Json friend_id;
  std::string friend_uri;
};
VantriFriendship get_friendship_from_json(const Json& obj);

struct VantriLap {
  std::string uri;
  std::string raw_data_uri;
  Json lap_number;
  Json end_time;
  Json aggregates;  // null when absent
  Json lap_time;    // minutes
};
VantriLap get_lap_from_json(const Json& obj);

// A venue as the service sends it; the track catalogue has its own record.
struct VantriVenue {
  Json venue_id;
  std::string uri;
  std::string events_uri;
  std::string updated;
  std::string created;
  OptText name;
  Json centerpoint;
  OptText country_code;
  Json configuration;
  Json track_map_array;
  Json start_finish;
  Json finish;
  Json sector_points;
  Json length;
};
VantriVenue get_venue_from_json(const Json& obj);

// A message from the pits to an event entry.
struct VantriAlertMessage {
  Json alertmessage_id;
  std::string uri;
  Json send_time;
  Json ack_time;
  std::string message;
  Json priority;
  Json sender_id;
  std::string eventdevice_uri;
  std::string device_uri;
  std::string user_uri;
};
VantriAlertMessage get_alertmessage_from_json(const Json& obj);

}  // namespace velquist::vantri
