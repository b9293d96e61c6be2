#include "config/write_plan.h"

#include "channel/channel_names.h"
#include "config/config_sections.h"
#include "config/lgxconfig.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velquist {

namespace {

// The channels of an input section a write considers: its count, within the channels it lists.
template <typename Section>
std::size_t written_channels(const Section& section) {
  return std::min(static_cast<std::size_t>(std::max(section.channelCount, 0)), section.channels.size());
}

// Whether a channel the write considers beyond the first `limit` is stale (would be sent).
template <typename Section>
bool stale_beyond(const Section& section, int limit) {
  for (std::size_t i = static_cast<std::size_t>(std::max(limit, 0)); i < written_channels(section); ++i) {
    if (section.channels[i].stale) return true;
  }
  return false;
}

// "CAN Mapping holds 75 channels; this logger takes at most 50."
std::string overrun_text(const std::string& section, std::size_t held, const std::string& what, const std::string& verb,
                         int limit) {
  return section + " holds " + std::to_string(held) + " " + what + "; this logger " + verb + " at most " +
         std::to_string(std::max(limit, 0)) + ".";
}

// "Analog input 9", "Analog inputs 9 and 10", "Analog inputs 9 to 12" (first to last, from 1).
std::string numbered_span(const char* one, const char* many, std::size_t first, std::size_t last) {
  if (first == last) return std::string(one) + " " + std::to_string(first);
  return std::string(many) + " " + std::to_string(first) + (last == first + 1 ? " and " : " to ") + std::to_string(last);
}

}  // namespace

std::string joined_with_and(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += i + 1 == parts.size() ? " and " : ", ";
    out += parts[i];
  }
  return out;
}

std::vector<WriteOverrun> LgxConfig::write_limit_overruns(const Capabilities& holds) const {
  std::vector<WriteOverrun> out;
  const ChannelCapabilities& has = holds.channels;
  // No tab removes an input the logger does not have: a write cut to the logger leaves it out instead.
  const auto inputs = [&out](const std::string& name, const auto& section, int limit, const char* one, const char* many) {
    if (!stale_beyond(section, limit)) return;
    const std::size_t held = written_channels(section);
    out.push_back({overrun_text(name, held, "channels", "takes", limit),
                   numbered_span(one, many, static_cast<std::size_t>(std::max(limit, 0)) + 1, held)});
  };
  inputs("Analog Sensors", analogConfig, has.analog, "Analog input", "Analog inputs");
  inputs("Pulse/RPM Sensors", timerConfig, has.timer, "Pulse input", "Pulse inputs");
  inputs("Digital In/Out", gpioConfig, has.gpio, "Digital input/output", "Digital inputs/outputs");
  inputs("Pulse/Analog Out", pwmConfig, has.pwm, "Pulse/analog output", "Pulse/analog outputs");
  // Lists the user shortens on their tabs: the refusal says where, and by how much.
  const auto list = [&out](bool stale, const std::string& name, std::size_t held, const std::string& what,
                           const std::string& verb, int limit, const std::string& remedy) {
    const std::size_t room = static_cast<std::size_t>(std::max(limit, 0));
    if (!stale || held <= room) return;
    out.push_back({overrun_text(name, held, what, verb, limit) + " " + remedy, {}});
  };
  const auto remove = [](const std::string& tab, std::size_t held, int limit) {
    return "Remove " + std::to_string(held - static_cast<std::size_t>(std::max(limit, 0))) + " on the " + tab + " tab.";
  };
  list(obd2Config.stale(), "OBDII", obd2Config.pids.size(), "channels", "takes", OBD2_CONFIG_MAX_PIDS,
       remove("OBDII", obd2Config.pids.size(), OBD2_CONFIG_MAX_PIDS));
  // A section the logger has no room for at all is no tab's to shorten either: it stays out, named when the
  // logger this configuration comes from held it (else it holds nothing of the user's for this logger).
  for (const ConfigSection& section : config_sections()) {
    if (!section.lacked || !section.stale(*this)) continue;
    if (!logger_holds(holds, section.key)) {
      if (logger_holds(capabilities, section.key)) {
        out.push_back({std::string("This logger lacks ") + section.lacked + ".", section.lacked});
      }
      continue;
    }
    const std::string key = section.key;
    if (key == "canChanCfg") {
      list(true, "CAN Mapping", can_channels.channels.size(), "channels", "takes", has.can_channel,
           remove("CAN Mapping", can_channels.channels.size(), has.can_channel));
    } else if (key == "scriptCfg") {
      // The store holds the script's bytes as written.
      list(true, "Scripting", scriptConfig.script.size(), "bytes of script", "stores", holds.storage.script,
           "Shorten the script on the Scripting tab.");
    } else if (key == "trackDb") {
      // The tab lists the database only while automatic detection is on: the remedy says how to get there.
      std::string remedy = remove("Race Tracks", trackDb.tracks.size(), holds.storage.tracks);
      if (trackConfig.autoDetect == 0) {
        remedy.pop_back();
        remedy += ", whose list shows with \"Automatic race track detection\" on.";
      }
      list(true, "Race Tracks", trackDb.tracks.size(), "tracks", "stores", holds.storage.tracks, remedy);
    }
  }
  return out;
}

namespace {

// The names of the channels a write to a logger of these capabilities keeps, and of those it leaves out:
// inputs past the logger's own, and the channels of sections it does not hold.
struct ChannelsKept {
  std::set<std::string> kept;
  std::set<std::string> out;
};

ChannelsKept channels_kept(const LgxConfig& c, const Capabilities& logger) {
  ChannelsKept names;
  const std::size_t all = static_cast<std::size_t>(-1);
  const auto place = [&](const BaseConfig& section, bool held, std::size_t first_out) {
    const auto channels = section.base_channels();
    for (std::size_t i = 0; i < channels.size(); ++i) {
      (held && i < first_out ? names.kept : names.out).insert(channels[i]->name);
    }
  };
  const auto count = [](int n) { return static_cast<std::size_t>(std::max(n, 0)); };
  place(c.analogConfig, true, count(logger.channels.analog));
  place(c.imuConfig, logger.has_imu(), all);
  place(c.gpsConfig, logger.has_gps(), all);
  place(c.lapConfig, true, all);
  place(c.timerConfig, true, count(logger.channels.timer));
  place(c.gpioConfig, true, count(logger.channels.gpio));
  place(c.pwmConfig, true, count(logger.channels.pwm));
  place(c.can_channels, logger.has_can_channel(), all);
  place(c.obd2Config, true, static_cast<std::size_t>(OBD2_CONFIG_MAX_PIDS));
  place(c.driver_id_config, logger.has_driverid(), all);
  place(c.tpms_config, logger.has_tpms(), all);
  return names;
}

// Cuts an input section to the logger's count when channels past it were to be written: the write leaves them
// out. True when it cut.
template <typename Section>
bool cut_written_inputs(Section& section, int limit) {
  if (!stale_beyond(section, limit)) return false;
  const std::size_t keep = static_cast<std::size_t>(std::max(limit, 0));
  section.channels.resize(std::min(section.channels.size(), keep));
  section.channelCount = static_cast<int>(keep);
  return true;
}

// A channel section as a write took it: channels cut by it go here too, unless the section changed shape
// meanwhile; each channel unchanged since the write was decided is settled when it was to be written.
template <typename Section>
void take_written_channels(Section& now, const Section& judged, const Section& written) {
  const auto cut_unchanged = [&] {
    if (now.channels.size() != judged.channels.size()) return false;
    for (std::size_t i = written.channels.size(); i < judged.channels.size(); ++i) {
      if (now.channels[i].toJson() != judged.channels[i].toJson()) return false;
    }
    return true;
  };
  if (written.channels.size() < judged.channels.size() && cut_unchanged()) {
    now.channels.resize(written.channels.size());
    now.channelCount = written.channelCount;
  }
  const std::size_t n = std::min({now.channels.size(), judged.channels.size(), written.channels.size()});
  for (std::size_t i = 0; i < n; ++i) {
    if (judged.channels[i].stale && now.channels[i].toJson() == judged.channels[i].toJson()) now.channels[i].stale = false;
  }
}

// "a, b and c"; once an entry is a list of its own, "a, b and c; d; and e", so each reads whole.
std::string contents_listed(const std::vector<std::string>& parts) {
  const bool nested = std::any_of(parts.begin(), parts.end(), [](const std::string& part) {
    return part.find(',') != std::string::npos || part.find(" and ") != std::string::npos;
  });
  if (!nested) return joined_with_and(parts);
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += i + 1 == parts.size() ? "; and " : "; ";
    out += parts[i];
  }
  return out;
}

}  // namespace

WritePlan LgxConfig::plan_write(const Capabilities& logger, const std::optional<LoggerIdentity>& to) const {
  WritePlan plan;
  plan.written = *this;
  LgxConfig& w = plan.written;
  if (to) w.source.logger = to;
  for (const WriteOverrun& overrun : write_limit_overruns(logger)) {
    plan.sentences.push_back(overrun.text);
    if (overrun.left_out.empty()) {
      plan.refused = true;
    } else {
      plan.left_out.push_back(overrun.left_out);
    }
  }
  cut_written_inputs(w.analogConfig, logger.channels.analog);
  cut_written_inputs(w.timerConfig, logger.channels.timer);
  cut_written_inputs(w.gpioConfig, logger.channels.gpio);
  cut_written_inputs(w.pwmConfig, logger.channels.pwm);
  // What the logger does not hold is not sent, named in the offer or not.
  for (const std::string& key : section_keys()) {
    if (!logger_holds(logger, key)) w.set_section_stale(key, false);
  }

  // A rule written that starts on a channel the logger will not have would never start: it is switched off.
  const ChannelsKept names = channels_kept(*this, logger);
  const auto rule = [&](const AutoControlConfig& judged, AutoControlConfig& written, const std::string& key,
                        const std::string& what) {
    if (!judged.stale || !logger_holds(logger, key) || !judged.is_enabled()) return;
    if (names.kept.count(judged.channel) != 0 || names.out.count(judged.channel) == 0) return;
    written.enabled = judged.enabled.is_number() ? Json(0) : Json(false);
    plan.switched_off.push_back(what + " starts on " + judged.channel + ", which stays out: it is switched off.");
    plan.sentences.push_back(what + " starts on " + judged.channel + ", which this logger lacks.");
  };
  rule(sd_logging_control_config, w.sd_logging_control_config, "sdLogCtrlCfg", "Automatic logging");
  rule(camera_control_config, w.camera_control_config, "camCtrlCfg", "Camera control");

  // Written, the configuration is the logger's: its capabilities, with the inputs the lists hold of its own
  // (a list shorter than its inputs knows nothing of the rest).
  const auto inputs = [](int has, const auto& section) {
    return std::max(0, std::min({has, section.channelCount, static_cast<int>(section.channels.size())}));
  };
  w.capabilities = logger;
  w.capabilities.channels.analog = inputs(logger.channels.analog, w.analogConfig);
  w.capabilities.channels.timer = inputs(logger.channels.timer, w.timerConfig);
  w.capabilities.channels.gpio = inputs(logger.channels.gpio, w.gpioConfig);
  w.capabilities.channels.pwm = inputs(logger.channels.pwm, w.pwmConfig);
  plan.twins = channel_name_twins(logger);
  return plan;
}

void LgxConfig::take_written(const LgxConfig& judged, const LgxConfig& written) {
  // What the write sent is that logger's now: the sections it sent, by their keys.
  std::set<std::string> sent;
  for (const std::string& key : section_keys()) {
    if (written.section_stale(key)) sent.insert(key);
  }
  for (const ConfigSection& section : config_sections()) {
    if (section.channels) continue;
    const Json was = section.json(judged);
    // Changed while the write ran: not what was written, so it stays to be written.
    if (section.json(*this) != was) continue;
    const bool still = section.stale(*this) && !section.stale(judged);
    if (section.json(written) != was) section.take(*this, written);
    section.set_stale(*this, still);
  }
  take_written_channels(analogConfig, judged.analogConfig, written.analogConfig);
  take_written_channels(imuConfig, judged.imuConfig, written.imuConfig);
  take_written_channels(timerConfig, judged.timerConfig, written.timerConfig);
  take_written_channels(gpioConfig, judged.gpioConfig, written.gpioConfig);
  take_written_channels(pwmConfig, judged.pwmConfig, written.pwmConfig);
  if (capabilities.to_json_dict() == judged.capabilities.to_json_dict()) capabilities = written.capabilities;

  if (!written.source.logger) return;
  const LoggerIdentity& to = *written.source.logger;
  // Another logger than the one read: what it was told holds its settings, what it was not told holds
  // nothing of its own (the settings shown there are another logger's).
  if (!judged.source.is_of(to)) {
    for (auto it = source.sections.begin(); it != source.sections.end();) {
      it = it->second == SectionSource::logger && sent.count(it->first) == 0 ? source.sections.erase(it) : std::next(it);
    }
  }
  // Its version too, also when a file opened meanwhile gave the configuration another's: what is saved next
  // names the logger whose settings it holds.
  versionConfig = to.version;
  for (const std::string& key : sent) source.sections[key] = SectionSource::logger;
  source.logger = to;
}

std::string LgxConfig::unsaved_write_text(const std::vector<std::string>& keys) {
  std::vector<std::string> took;
  for (const std::string& key : keys) {
    const ConfigSection* section = config_section(key);
    if (section && std::find(took.begin(), took.end(), section->contents) == took.end()) took.emplace_back(section->contents);
  }
  if (took.empty()) return {};
  return "Before that, the logger took the settings of " + contents_listed(took) +
         ", but has not saved them: they are lost when it restarts.";
}

std::string LgxConfig::contents_text(const std::vector<std::string>& keys) {
  std::vector<std::string> named;
  for (const std::string& key : keys) {
    const ConfigSection* section = config_section(key);
    if (section && std::find(named.begin(), named.end(), section->contents) == named.end()) {
      named.emplace_back(section->contents);
    }
  }
  return contents_listed(named);
}

std::string WritePlan::offer_text() const {
  std::string text;
  if (!left_out.empty()) text = "This logger lacks " + joined_with_and(left_out) + ". ";
  for (const std::string& sentence : switched_off) text += sentence + " ";
  for (const std::string& sentence : twins) text += sentence + " ";
  if (!left_out.empty()) return text + "Write what it holds and leave those out?";
  if (!switched_off.empty()) return text + "Write it so?";
  return text + "Write them as they are?";
}

std::string WritePlan::refusal_text() const {
  std::string text;
  for (const std::string& sentence : sentences) text += sentence + "\n";
  return text + "Nothing was written.";
}

std::string WritePlan::nothing_fits_text() const {
  return "This logger lacks " + joined_with_and(left_out) + (left_out.size() == 1 ? ", which holds" : ", which hold") +
         " every change to write.\nNothing was written.";
}

// ------------------------------------------------------------------------------------------ channels of one name

namespace {

// A channel as the twin check sees it: its name, where the user finds it (a tab, and the channel's number on
// it where the tab lists channels), and whether a write of the configuration sends it.
struct PlacedChannel {
  std::string name;
  std::string tab;
  std::size_t number = 0;  // from 1; 0: the tab's channels have fixed names
  bool sent = false;
};

// How a section's channels are listed and sent: by index, each as it is stale (the inputs, the axes); as a
// list sent whole (CAN mappings, OBD-II PIDs); or fixed channels of a section sent whole (their names are
// the section's own).
enum class Listing { Indexed, List, Fixed };

// Every channel of the configuration, placed; with `holds`, only the enabled ones a logger of those
// capabilities records (its inputs, its sections, the OBD-II PIDs written, lists switched on).
std::vector<PlacedChannel> placed_channels(const LgxConfig& c, const Capabilities* holds) {
  std::vector<PlacedChannel> out;
  const std::size_t all = static_cast<std::size_t>(-1);
  const auto add = [&](const std::string& tab, const BaseConfig& section, std::size_t limit, Listing listing) {
    const auto channels = section.base_channels();
    const bool section_sent = listing != Listing::Indexed && section.stale();
    for (std::size_t i = 0; i < channels.size() && i < limit; ++i) {
      if (holds && !channels[i]->enabled()) continue;
      out.push_back({channels[i]->name, tab, listing == Listing::Fixed ? 0 : i + 1,
                     listing == Listing::Indexed ? channels[i]->stale : section_sent});
    }
  };
  const auto inputs = [&](int has, const auto& section) {
    const std::size_t written = written_channels(section);
    return holds ? std::min(written, static_cast<std::size_t>(std::max(has, 0))) : section.channels.size();
  };
  const bool every = holds == nullptr;
  add("Analog Sensors", c.analogConfig, inputs(every ? 0 : holds->channels.analog, c.analogConfig), Listing::Indexed);
  if (every || holds->has_imu()) add("Accel/Gyro", c.imuConfig, all, Listing::Indexed);
  if (every || holds->has_gps()) add("GPS", c.gpsConfig, all, Listing::Fixed);
  add("Race Timing", c.lapConfig, all, Listing::Fixed);
  add("Pulse/RPM Sensors", c.timerConfig, inputs(every ? 0 : holds->channels.timer, c.timerConfig), Listing::Indexed);
  add("Digital In/Out", c.gpioConfig, inputs(every ? 0 : holds->channels.gpio, c.gpioConfig), Listing::Indexed);
  add("Pulse/Analog Out", c.pwmConfig, inputs(every ? 0 : holds->channels.pwm, c.pwmConfig), Listing::Indexed);
  if (every || (holds->has_can_channel() && c.can_channels.enabled)) add("CAN Mapping", c.can_channels, all, Listing::List);
  if (every || c.obd2Config.enabled) {
    add("OBDII", c.obd2Config, every ? all : static_cast<std::size_t>(OBD2_CONFIG_MAX_PIDS), Listing::List);
  }
  if (every || holds->has_driverid()) add("Driver ID", c.driver_id_config, all, Listing::Fixed);
  if (every || holds->has_tpms()) add("TPMS", c.tpms_config, all, Listing::Fixed);
  return out;
}

// "1", "1 and 2", "1 to 10", "1 to 3 and 7": numbers in order, runs of three or more as a span.
std::string numbers_text(const std::vector<std::size_t>& numbers) {
  std::vector<std::string> parts;
  for (std::size_t i = 0; i < numbers.size();) {
    std::size_t j = i;
    while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
    if (j - i >= 2) {
      parts.push_back(std::to_string(numbers[i]) + " to " + std::to_string(numbers[j]));
    } else {
      for (std::size_t k = i; k <= j; ++k) parts.push_back(std::to_string(numbers[k]));
    }
    i = j + 1;
  }
  return joined_with_and(parts);
}

// "OBDII channels 1 to 10, GPS": each tab once, in the order met, with its channels' numbers.
std::string places_text(const std::vector<const PlacedChannel*>& channels) {
  std::vector<std::string> tabs;
  std::vector<std::vector<std::size_t>> numbers;
  for (const PlacedChannel* c : channels) {
    const auto it = std::find(tabs.begin(), tabs.end(), c->tab);
    const std::size_t at = static_cast<std::size_t>(it - tabs.begin());
    if (it == tabs.end()) {
      tabs.push_back(c->tab);
      numbers.emplace_back();
    }
    if (c->number > 0) numbers[at].push_back(c->number);
  }
  std::string out;
  for (std::size_t t = 0; t < tabs.size(); ++t) {
    if (t > 0) out += ", ";
    out += tabs[t];
    if (!numbers[t].empty()) out += (numbers[t].size() == 1 ? " channel " : " channels ") + numbers_text(numbers[t]);
  }
  return out;
}

// The names later twins go by, each quoted: "RPM 2"; "Speed 2" and " Speed 3"; a run of four or more of one
// stem numbered one after another as its first and last ("Unknown 2" to "Unknown 10").
std::string twin_names_text(const std::vector<std::string>& given) {
  std::vector<std::string> quoted;
  for (const std::string& name : given) quoted.push_back("\"" + name + "\"");
  if (given.size() < 4) return joined_with_and(quoted);
  const auto numbered = [](const std::string& name, std::string& stem) -> long {
    const std::size_t blank = name.rfind(' ');
    if (blank == std::string::npos || blank + 1 == name.size()) return -1;
    const std::string digits = name.substr(blank + 1);
    if (digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return -1;
    }
    stem = name.substr(0, blank);
    return std::stol(digits);
  };
  std::string first_stem;
  const long first = numbered(given.front(), first_stem);
  for (std::size_t i = 0; first >= 0 && i < given.size(); ++i) {
    std::string stem;
    if (numbered(given[i], stem) != first + static_cast<long>(i) || stem != first_stem) return joined_with_and(quoted);
  }
  return first >= 0 ? quoted.front() + " to " + quoted.back() : joined_with_and(quoted);
}

}  // namespace

std::vector<std::string> LgxConfig::channel_name_twins(const Capabilities& holds) const {
  const std::vector<PlacedChannel> channels = placed_channels(*this, &holds);
  // The names the logger's channel list goes by in the program: a later channel of one name takes its own.
  std::vector<std::string> sent_names;
  for (const PlacedChannel& c : channels) sent_names.push_back(c.name);
  const std::vector<std::string> given = names_apart(sent_names);
  std::map<std::string, std::size_t> group_of;  // key -> its group, the groups in the order first met
  std::vector<std::vector<std::size_t>> groups;  // indexes into channels
  for (std::size_t i = 0; i < channels.size(); ++i) {
    const auto [it, added] = group_of.emplace(channel_name_key(channels[i].name), groups.size());
    if (added) groups.emplace_back();
    groups[it->second].push_back(i);
  }
  std::vector<std::string> out;
  for (const auto& group : groups) {
    // Twins the logger holds already, none of them written now, are not this write's to tell.
    if (group.size() < 2 || std::none_of(group.begin(), group.end(), [&](std::size_t i) { return channels[i].sent; })) {
      continue;
    }
    std::vector<std::string> names;
    std::vector<const PlacedChannel*> placed;
    std::vector<std::string> later;
    for (const std::size_t i : group) {
      const std::string quoted = "\"" + channels[i].name + "\"";
      if (std::find(names.begin(), names.end(), quoted) == names.end()) names.push_back(quoted);
      placed.push_back(&channels[i]);
      if (i != group.front()) later.push_back(given[i]);
    }
    const bool two = group.size() == 2;
    out.push_back("The " + std::to_string(group.size()) + " channels named " + joined_with_and(names) + " (" +
                  places_text(placed) + ") are " + (two ? "both" : "all") + " recorded, the later " +
                  (two ? "as " : "ones as ") + twin_names_text(later) + ".");
  }
  return out;
}

}  // namespace velquist
