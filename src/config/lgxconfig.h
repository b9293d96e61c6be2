#pragma once
// The whole configuration of one logger: its version, its capabilities and nineteen sections, read
// from and written to the document {"lgxCfg": {section key: section object, ...}}. That document is
// what the configuration read gathers from the logger and what configuration files and presets hold.
// The configuration has no lock: it is read and changed on the GUI thread only.
#include "config/autocontrol_config.h"
#include "config/base_channel.h"
#include "config/can_config.h"
#include "config/capabilities.h"
#include "config/driver_tpms_config.h"
#include "config/gps_config.h"
#include "config/lap_config.h"
#include "config/lgxconfig_channels.h"
#include "config/script_config.h"
#include "config/connectivity_config.h"
#include "config/track_config.h"
#include "config/version_config.h"
#include "config/wifi_config.h"
#include "util/json.h"

#include <string>
#include <vector>

namespace velquist {

// A stale section beyond what the logger holds.
struct WriteOverrun {
  // "CAN Mapping holds 52 channels; this logger takes at most 51. Remove 1 on the CAN Mapping tab."
  std::string text;
  // For inputs or outputs the logger does not have (analog, pulse, digital, outputs), which no tab can
  // remove: what a write cut to the logger leaves out, "Analog inputs 9 to 12". Empty for a section the
  // user shortens on its tab.
  std::string left_out;
};

class LgxConfig {
 public:
  static inline const std::string ROOT_KEY = "lgxCfg";

  bool loaded = false;  // a document with a non-empty "lgxCfg" object has been read
  VersionConfig versionConfig;
  Capabilities capabilities;
  AnalogConfig analogConfig;
  ImuConfig imuConfig;
  GpsConfig gpsConfig;
  LapConfig lapConfig;
  TimerConfig timerConfig;
  GpioConfig gpioConfig;
  PwmConfig pwmConfig;
  TrackConfig trackConfig;
  ConnectivityConfig connectivityConfig;
  WifiConfig wifi_config;
  CanConfig canConfig;
  CANChannels can_channels;
  Obd2Config obd2Config;
  DriverIdConfig driver_id_config;
  TpmsConfig tpms_config;
  CameraControlConfig camera_control_config;
  SDLoggingControlConfig sd_logging_control_config;
  LuaScript scriptConfig;
  TracksDb trackDb;

  // Reads the document. Nothing happens for an absent or empty document or "lgxCfg" object; absent
  // sections stay as they are. All or nothing: the document is read into a copy first, so a section
  // that fails raises ConfigLoadError and leaves this configuration (and `loaded`) exactly as it was.
  void fromJson(const Json& lgxJson);
  // Parses the text, then fromJson. Text that is not JSON raises ConfigLoadError before anything changes.
  void fromJsonString(const std::string& text);
  // The document with all 21 section keys, whatever the logger's capabilities.
  Json toJson() const;
  // The file form of toJson(): keys sorted, two-space indent, non-ASCII as \u escapes. The argument is
  // kept for callers that pass it; the text is always indented.
  std::string toJsonString(bool pretty = true) const;

  // True when any of the nineteen sections is stale (a channel section when any channel is).
  bool stale() const;
  // Sets the flag of every section (of every channel, for the channel sections).
  void set_stale(bool value);
  // The document keys of the nineteen sections, in the order of `stale`.
  static const std::vector<std::string>& section_keys();
  // Sets the flag of the section of that document key, as set_stale does; false (nothing set) for a key
  // that names no section ("ver", "capabilities" or one this version does not know).
  bool set_section_stale(const std::string& key, bool value);

  // What a write of the stale sections would send beyond what the logger written to holds (`holds`, its
  // capabilities: a configuration opened from a file carries those of the logger it came from): channels past
  // its inputs and outputs, CAN mappings past its slots, tracks and script past its stores, and OBD-II PIDs
  // past the most any logger takes. One entry per section; empty when the write may go. The six
  // accelerometer and gyro axes are always there and bound by nothing here.
  std::vector<WriteOverrun> write_limit_overruns(const Capabilities& holds) const;
  // Leaves out the analog, pulse, digital and output channels past the logger's counts (`has`), and takes
  // those counts as the configuration's: what a write cut to that logger sent. Fewer channels are not added to.
  void cut_inputs_to(const ChannelCapabilities& has);

  // Enabled channels of one name (names alike as channel_name_key has them), among the sections and inputs
  // the logger holds (`holds`), one of them at least written by a write of the stale sections: one sentence
  // per name, saying where the channels are and the names the later ones go by in the program, whose
  // channel list gives them names of their own (names_apart, in the order of the tabs) ("The 2 channels named
  // "RPM" (Pulse/RPM Sensors channel 1, OBDII channel 1) are both recorded, the later as "RPM 2"."). Such a
  // write is sound: the logger takes them, and the names are the user's to change.
  std::vector<std::string> channel_name_twins(const Capabilities& holds) const;
  // A name for a new channel that no channel of any section has: `base`, else "base 2", "base 3", ...
  std::string unused_channel_name(const std::string& base) const;

  // Every enabled channel by name, gathered from analog, IMU, GPS, lap statistics, timer, GPIO, PWM,
  // CAN channels, OBD-II, driver identification and tyre pressure; a repeated name takes the later
  // metadata at the earlier position.
  ChannelMetaMap get_channel_metas() const;

 private:
  void read_sections(const Json& sections);
  void take_sections(const LgxConfig& other);
};

}  // namespace velquist
