/*
 * Turns a status message, received as a JSON line or an already parsed value, into typed records,
 * one for each section. A message is accepted only when it holds a "status" object; after that,
 * each accessor looks its section up through section() and reads the fields with the small helpers
 * at the top. Nothing here throws for an absent section or field: an absent section gives no
 * record, an absent field an empty optional inside the record. track_detection stands apart and
 * sorts track codes into one display state.
 */
#include "status/status_message.h"

namespace velquist {

namespace {

std::optional<long long> whole(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end()) return std::nullopt;
  // Booleans are handled before as_whole, so a field sent as true reads as 1 and false as 0.
  if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
  return json::as_whole(*it);
}

std::optional<double> status_number(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end()) return std::nullopt;
  return json::as_double(*it);
}

std::optional<std::string> text(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end()) return std::nullopt;
  // A string is taken as it is; a number sent in its place is turned into text instead of being
  // dropped, whole values first, so that they are written as plain digits.
  if (it->is_string()) return it->get<std::string>();
  if (auto w = json::as_whole(*it)) return std::to_string(*w);
  if (it->is_number()) return it->dump();
  return std::nullopt;
}

// A flag the logger sends as true/false or 1/0.
std::optional<bool> flag(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end()) return std::nullopt;
  if (it->is_boolean()) return it->get<bool>();
  // Any nonzero number counts as true, so 2 gives the same as 1. Other kinds of value leave the
  // flag unknown, not false.
  if (auto w = json::as_whole(*it)) return *w != 0;
  return std::nullopt;
}

const Json* child_object(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_object()) return nullptr;
  return &*it;
}

}  // namespace

std::string SystemStatus::version_text() const {
  // Git information wins over the numbers whenever the field was present.
  if (git_info) return *git_info;
  if (!ver_major && !ver_minor && !ver_bugfix) return {};
  // A missing part counts as 0 once at least one is known: major 2 and bugfix 5 without a minor
  // give "2.0.5". With none known the text is empty, not "0.0.0".
  auto part = [](const std::optional<long long>& v) { return v ? std::to_string(*v) : std::string("0"); };
  return part(ver_major) + "." + part(ver_minor) + "." + part(ver_bugfix);
}

std::optional<StatusMessage> StatusMessage::from_json(const Json& message) {
  if (!message.is_object()) return std::nullopt;
  auto it = message.find("status");
  // A "status" that is a plain value, as in {"status": 3}, belongs to some other kind of message
  // and is turned down.
  if (it == message.end() || !it->is_object()) return std::nullopt;
  return StatusMessage(message);
}

// A line that does not parse and one that parses to something else give the same empty result.
std::optional<StatusMessage> StatusMessage::parse(std::string_view line) {
  auto parsed = json::try_parse_lenient(line);
  if (!parsed) return std::nullopt;
  return from_json(*parsed);
}

// Lists every key, including those whose value is empty or no object, so section() may still
// return null for a name from this list.
std::vector<std::string> StatusMessage::section_names() const {
  std::vector<std::string> names;
  for (const auto& [key, value] : sections().items()) names.push_back(key);
  return names;
}

const Json* StatusMessage::section(std::string_view name) const {
  const Json& s = sections();
  auto it = s.find(std::string(name));
  // An empty object counts as absent, so the accessors below give no record for it. The pointer
  // returned leads into the message's JSON, not to a copy.
  if (it == s.end() || !it->is_object() || it->empty()) return nullptr;
  return &*it;
}

// An empty result means that the section is absent or that the key is missing or not whole; the
// two cannot be told apart here.
std::optional<long long> StatusMessage::code(std::string_view name, const char* key) const {
  const Json* s = section(name);
  if (!s) return std::nullopt;
  return whole(*s, key);
}

std::optional<SystemStatus> StatusMessage::system() const {
  const Json* s = section(status_section::SYSTEM);
  if (!s) return std::nullopt;
  SystemStatus r;
  r.ver_major = whole(*s, "ver_major");
  r.ver_minor = whole(*s, "ver_minor");
  r.ver_bugfix = whole(*s, "ver_bugfix");
  r.git_info = text(*s, "git_info");
  r.serial = text(*s, "serial");
  r.uptime = whole(*s, "uptime");
  return r;
}

std::optional<GpsStatus> StatusMessage::gps() const {
  const Json* s = section(status_section::GPS);
  if (!s) return std::nullopt;
  GpsStatus r;
  r.init = whole(*s, "init");
  r.qual = whole(*s, "qual");
  r.lat = status_number(*s, "lat");
  r.lon = status_number(*s, "lon");
  r.sats = whole(*s, "sats");
  r.DOP = status_number(*s, "DOP");
  return r;
}

std::optional<CellStatus> StatusMessage::cell() const {
  const Json* s = section(status_section::CELL);
  if (!s) return std::nullopt;
  CellStatus r;
  r.init = whole(*s, "init");
  r.IMEI = text(*s, "IMEI");
  r.sig_str = whole(*s, "sig_str");
  r.number = text(*s, "number");
  r.buff = whole(*s, "buff");
  r.state = text(*s, "state");
  return r;
}

std::optional<BtStatus> StatusMessage::bt() const {
  const Json* s = section(status_section::BT);
  if (!s) return std::nullopt;
  return BtStatus{whole(*s, "init")};
}

std::optional<WifiStatus> StatusMessage::wifi() const {
  const Json* s = section(status_section::WIFI);
  if (!s) return std::nullopt;
  WifiStatus r;
  r.initialized = flag(*s, "initialized");
  // A missing "ap" or "client" object leaves its flags unset, which differs from a reported false.
  if (const Json* ap = child_object(*s, "ap")) r.ap_active = flag(*ap, "active");
  if (const Json* client = child_object(*s, "client")) {
    r.client_active = flag(*client, "active");
    r.client_connected = flag(*client, "connected");
  }
  return r;
}

std::optional<ImuStatus> StatusMessage::imu() const {
  const Json* s = section(status_section::IMU);
  if (!s) return std::nullopt;
  // Read as a flag, unlike the "init" of the GPS, cell and Bluetooth sections, which keep their
  // number.
  return ImuStatus{flag(*s, "init")};
}

std::optional<LoggingStatus> StatusMessage::logging() const {
  const Json* s = section(status_section::LOGGING);
  if (!s) return std::nullopt;
  // The values are matched to the record's fields by position, so their order must follow the
  // struct; the same holds for the telemetry and track records below.
  return LoggingStatus{whole(*s, "status"), whole(*s, "dur")};
}

std::optional<TelemetryStatus> StatusMessage::telemetry() const {
  const Json* s = section(status_section::TELEMETRY);
  if (!s) return std::nullopt;
  return TelemetryStatus{whole(*s, "status"), whole(*s, "dur")};
}

std::optional<TrackStatus> StatusMessage::track() const {
  const Json* s = section(status_section::TRACK);
  if (!s) return std::nullopt;
  return TrackStatus{whole(*s, "status"), whole(*s, "trackId"), whole(*s, "inLap"), whole(*s, "armed")};
}

// The order of the tests decides. Searching wins even when an id is given. With id 7 and a fixed
// start/finish, a known track gives Known and an unknown one UserDefined. Id 0 is no track, so
// known is ignored for it, yet a detected or manually set status still gives Unknown.
TrackDetection track_detection(long long status, long long track_id, bool known) {
  if (status == track_code::SEARCHING) return TrackDetection::Searching;
  if (track_id != 0 && known) return TrackDetection::Known;
  if (status == track_code::FIXED_START_FINISH) return TrackDetection::UserDefined;
  if (track_id != 0 || status == track_code::DETECTED || status == track_code::MANUALLY_SET) return TrackDetection::Unknown;
  return TrackDetection::None;
}

}  // namespace velquist
