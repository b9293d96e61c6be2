#pragma once
// The whole configuration of one logger: its version, its capabilities and nineteen sections, read
// from and written to the document {"lgxCfg": {section key: section object, ...}}. That document is
// what the configuration read gathers from the logger and what configuration files and presets hold.
// The configuration has no lock: it is read and changed on the GUI thread only.
#include "config/autocontrol_config.h"
#include "config/base_channel.h"
#include "config/can_config.h"
#include "config/capabilities.h"
#include "config/config_source.h"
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

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velquist {

// A write of the stale sections, decided before anything is sent, and each stale section beyond the logger
// (config/write_plan.h).
struct WritePlan;
struct WriteOverrun;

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
  // Whose it is and what each section holds. A document read (fromJson) leaves it as it is: its caller says
  // where the document came from (opened_from_file, take_read); a write updates it (take_written).
  ConfigSource source;

  // Reads the document. Nothing happens for an absent or empty document or "lgxCfg" object; absent
  // sections stay as they are. All or nothing: the document is read into a copy first, so a section
  // that fails raises ConfigLoadError and leaves this configuration (and `loaded`) exactly as it was.
  // A document read moves the revision on.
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
  // Sets the flag of every section (of every channel, for the channel sections); setting it moves the
  // revision on.
  void set_stale(bool value);
  // The document keys of the nineteen sections, in the order a write sends them.
  static const std::vector<std::string>& section_keys();
  // Sets the flag of the section of that document key, as set_stale does; false (nothing set) for a key
  // that names no section ("ver", "capabilities" or one this version does not know).
  bool set_section_stale(const std::string& key, bool value);

  // Counts the changes made here other than by a read of the logger: a document read (a file opened, a
  // preset applied), flags set stale, edits noted. A read of the logger applies only while the configuration
  // is still at the revision it started at (take_read).
  std::uint64_t revision() const { return revision_; }
  // An edit made in place (a tab's): the revision moves on.
  void note_change() { ++revision_; }
  // Takes the document a read of the logger brought, when this configuration is still at the revision the
  // read started at: the configuration becomes the logger's alone, as a new one reading the document would be
  // (it raises as fromJson does): a section the logger lacks, a channel or a key it does not send is left at
  // its default, not as it was. The revision stays where it was and nothing is stale after. False, and
  // nothing changes, when the configuration changed meanwhile.
  // Taken, it is `from`'s configuration (the logger of its "ver" when not given): each section that logger
  // holds is its, the others hold nothing.
  bool take_read(const Json& lgxJson, std::uint64_t started_at, const std::optional<LoggerIdentity>& from = {});
  // The document of a configuration file was read (fromJson): each section it carries holds the file's and is
  // to be written (stale); the others stay as they were. The logger its version names is the file's
  // (source.file_logger). The caller gives only the sections that are the file's own (a file names them).
  void opened_from_file(const Json& lgxJson);
  // The document keys of the sections an opened file holds that are still to be written, in the order a write
  // sends them.
  std::vector<std::string> opened_file_sections() const;

  // Whether the section of that document key holds something the user saw: its logger's settings, a file's,
  // or an edit (a stale section). One that holds nothing is never written to another logger.
  bool holds(const std::string& key) const;
  // The document keys of the sections it holds, in the order a write sends them.
  std::vector<std::string> held_sections() const;
  // Whether it holds every section a logger of these capabilities has, with every one of its inputs and
  // outputs: else some of that logger's settings are unknown here.
  bool holds_all_of(const Capabilities& logger) const;
  // Whether the section of that document key is stale (for a channel section: any channel); false for a key
  // that names no section.
  bool section_stale(const std::string& key) const;

  // Whether a logger of these capabilities holds the section of that document key ("ver" and "capabilities"
  // too): the configuration read asks for it, and a write sends it. Every logger holds the lap, track, CAN bus,
  // OBD-II and connectivity sections.
  static bool logger_holds(const Capabilities& logger, const std::string& key);
  // Decides, once, a write of the stale sections to a logger of these capabilities: what it refuses, what it
  // leaves out, and the configuration it sends (see WritePlan).
  // The configuration as sent then carries the capabilities of that logger (its inputs as the lists hold
  // them) and, when given, `to` as its logger.
  WritePlan plan_write(const Capabilities& logger, const std::optional<LoggerIdentity>& to = {}) const;
  // Takes what a write sent: `judged` is this configuration as the write was decided, `written` the
  // configuration it sent (WritePlan::written). Each section and channel unchanged since is as written: its
  // flag is cleared when the write settled it (sent it, or left it out as the user agreed), and a write cut to
  // the logger leaves it cut so (its inputs, rules and capabilities). One changed meanwhile stays as it is,
  // still stale. The revision stays where it was. With a logger written to (WritePlan::written's), it becomes the
  // configuration's, with its capabilities: each section settled holds that logger's settings, and written to
  // another logger than the configuration's, the configuration takes its version and a section not sent no
  // longer holds anything of its own.
  void take_written(const LgxConfig& judged, const LgxConfig& written);
  // What a write that stopped part-way tells, from the document keys of the sections the logger took before
  // it stopped, each named by what it holds (not by its tab, which may hold another section the logger did not
  // take): "Before that, the logger took the settings of GPS and lap timing, but has not saved them: they are
  // lost when it restarts." Empty for none.
  static std::string unsaved_write_text(const std::vector<std::string>& keys);
  // The sections of those document keys named by what they hold, as unsaved_write_text names them: "GPS, lap
  // timing and analog inputs" ("Bluetooth, cellular and telemetry; GPS; and lap timing" once a name is a list).
  static std::string contents_text(const std::vector<std::string>& keys);

  // What a write of the stale sections would send beyond what the logger written to holds (`holds`, its
  // capabilities: a configuration opened from a file carries those of the logger it came from): channels past
  // its inputs and outputs, CAN mappings past its slots, tracks and script past its stores, and OBD-II PIDs
  // past the most any logger takes; and the sections it has no room for at all, which stay out (named when
  // the configuration's own logger held them). One entry per section; empty when the write may go. The six
  // accelerometer and gyro axes are always there and bound by nothing here.
  std::vector<WriteOverrun> write_limit_overruns(const Capabilities& holds) const;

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

  std::uint64_t revision_ = 0;
};

}  // namespace velquist
