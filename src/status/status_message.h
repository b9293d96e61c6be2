#pragma once
// The logger's status message {"status": {...}}: the sections the logger's hardware has, in the order the
// logger sent them, with typed views of the known keys. Codes are kept as the logger sent them, also when
// they fall outside the known ranges: each reader decides what to show for those.
#include "util/json.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquist {

// Section names as the logger sends them.
namespace status_section {
inline constexpr const char* SYSTEM = "system";
inline constexpr const char* GPS = "GPS";
inline constexpr const char* CELL = "cell";
inline constexpr const char* BT = "bt";
inline constexpr const char* WIFI = "wifi";
inline constexpr const char* IMU = "imu";
inline constexpr const char* LOGGING = "logging";
inline constexpr const char* TELEMETRY = "telemetry";
inline constexpr const char* TRACK = "track";
}  // namespace status_section

// The logger's codes. Values outside these lists are passed on unchanged.
namespace status_code {
// GPS.init and bt.init
inline constexpr int INIT_NOT_INITIALIZED = 0;
inline constexpr int INIT_INITIALIZED = 1;
inline constexpr int INIT_ERROR = 2;
// GPS.qual
inline constexpr int GPS_QUAL_NO_FIX = 0;
inline constexpr int GPS_QUAL_2D = 1;
inline constexpr int GPS_QUAL_3D = 2;
inline constexpr int GPS_QUAL_3D_DGNSS = 3;
// cell.init
inline constexpr int CELL_NOT_INITIALIZED = 0;
inline constexpr int CELL_INITIALIZED = 1;
inline constexpr int CELL_SEARCHING = 2;
inline constexpr int CELL_DENIED = 3;
inline constexpr int CELL_REGISTERED = 4;
// cell.sig_str runs from 0 to this value
inline constexpr int CELL_SIGNAL_MAX = 30;
// logging.status
inline constexpr int LOGGING_NOT_LOGGING = 0;
inline constexpr int LOGGING_LOGGING = 1;
inline constexpr int LOGGING_ERROR = 2;
inline constexpr int LOGGING_SD_NOT_PRESENT = 3;
inline constexpr int LOGGING_OVERFLOW = 4;
// telemetry.status
inline constexpr int TELEMETRY_IDLE = 0;
inline constexpr int TELEMETRY_CONNECTED = 1;
inline constexpr int TELEMETRY_TERMINATED = 2;
inline constexpr int TELEMETRY_KEY_REJECTED = 3;
inline constexpr int TELEMETRY_NO_DATA_PLAN = 4;
inline constexpr int TELEMETRY_SERVER_FAILED = 5;
inline constexpr int TELEMETRY_APN_FAILED = 6;
inline constexpr int TELEMETRY_NETWORK_FAILED = 7;
// track.status
inline constexpr int TRACK_SEARCHING = 0;
inline constexpr int TRACK_FIXED_START_FINISH = 1;
inline constexpr int TRACK_DETECTED = 2;
inline constexpr int TRACK_MANUALLY_SET = 3;
}  // namespace status_code

struct SystemStatus {
  std::optional<long long> ver_major, ver_minor, ver_bugfix;
  std::optional<std::string> git_info;
  std::optional<std::string> serial;  // a number is kept as its decimal text
  std::optional<long long> uptime;    // ms
  // git_info when present, else the version numbers joined by points ("" when none is known).
  std::string version_text() const;
};

struct GpsStatus {
  std::optional<long long> init;
  std::optional<long long> qual;
  std::optional<double> lat, lon;
  std::optional<long long> sats;
  std::optional<double> DOP;
};

struct CellStatus {
  std::optional<long long> init;
  std::optional<std::string> IMEI;
  std::optional<long long> sig_str;
  std::optional<std::string> number;
  std::optional<long long> buff;
  std::optional<std::string> state;
};

struct BtStatus {
  std::optional<long long> init;
};

struct WifiStatus {
  std::optional<bool> initialized;  // true/false or 1/0
  std::optional<bool> ap_active;
  std::optional<bool> client_active;
  std::optional<bool> client_connected;
};

struct ImuStatus {
  std::optional<bool> init;
};

struct LoggingStatus {
  std::optional<long long> status;
  std::optional<long long> dur;  // ms
};

struct TelemetryStatus {
  std::optional<long long> status;
  std::optional<long long> dur;  // ms
};

struct TrackStatus {
  std::optional<long long> status;
  std::optional<long long> trackId;
  std::optional<long long> inLap;
  std::optional<long long> armed;
};

// The logger's track codes: searching, fixed start/finish (the user's own line), detected, manually set.
namespace track_code {
constexpr long long SEARCHING = 0;
constexpr long long FIXED_START_FINISH = 1;
constexpr long long DETECTED = 2;
constexpr long long MANUALLY_SET = 3;
}  // namespace track_code

// What the logger's track section says about the track it times, as one state that every place showing it
// words alike: a track the logger holds (detected or set) whose id the track catalogue lacks is an unknown
// track, never "no track".
enum class TrackDetection { Searching, UserDefined, Known, Unknown, None };
// `known`: whether the catalogue has the track of `track_id` (ignored for id 0).
TrackDetection track_detection(long long status, long long track_id, bool known);

class StatusMessage {
 public:
  // The message as the status pump hands it over; no value when it has no "status" object.
  static std::optional<StatusMessage> from_json(const Json& message);
  // One received line; no value when it is not JSON or not a status message.
  static std::optional<StatusMessage> parse(std::string_view line);

  const Json& message() const { return message_; }
  // The object of sections, keys in the logger's order.
  const Json& sections() const { return message_.at("status"); }
  // Section names in the logger's order.
  std::vector<std::string> section_names() const;
  // The section when present as a non-empty object; nullptr otherwise (readers then show nothing for it).
  const Json* section(std::string_view name) const;
  bool has_section(std::string_view name) const { return section(name) != nullptr; }

  std::optional<SystemStatus> system() const;
  std::optional<GpsStatus> gps() const;
  std::optional<CellStatus> cell() const;
  std::optional<BtStatus> bt() const;
  std::optional<WifiStatus> wifi() const;
  std::optional<ImuStatus> imu() const;
  std::optional<LoggingStatus> logging() const;
  std::optional<TelemetryStatus> telemetry() const;
  std::optional<TrackStatus> track() const;

  // A whole-number code of a section; no value when the section or key is missing or not a number.
  std::optional<long long> code(std::string_view section, const char* key) const;

 private:
  explicit StatusMessage(Json message) : message_(std::move(message)) {}
  Json message_;
};

}  // namespace velquist
