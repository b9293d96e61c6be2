/*
 * Reads, writes and lists the lap channels through one table, LAP_CHANNELS, which ties each JSON
 * key to its member and to its fixed name, units and precision. LapConfig::fromJson fills the
 * channels from the logger's section, puts assumed ones in for bestLap and lapDelta, then has
 * sanitize overwrite what the table fixes. The JSON writers hand key lists to section_of, which
 * finds the members through spec. A rate change by set_primary_stats marks the section as a whole
 * stale, and a completed read clears that mark.
 */
#include "config/lap_config.h"

#include "config/config_read.h"

#include <algorithm>
#include <cctype>

namespace velquist {

namespace {

// The member pointer lets one row serve any LapConfig, const or not. The JSON key can differ from
// both member and name: `distance` is "dist" in JSON and "Distance" as a name.
struct LapChannelSpec {
  LapConfigChannel LapConfig::*field;
  const char* key;
  const char* name;
  const char* units;
  int precision;
};

// Table order: the order of the section's channel list.
const LapChannelSpec LAP_CHANNELS[] = {
    {&LapConfig::lapCount, "lapCount", "LapCount", "", 0},
    {&LapConfig::lapTime, "lapTime", "LapTime", "Min", 4},
    {&LapConfig::predTime, "predTime", "PredTime", "Min", 4},
    {&LapConfig::sector, "sector", "Sector", "", 0},
    {&LapConfig::sectorTime, "sectorTime", "SectorTime", "Min", 4},
    {&LapConfig::elapsedTime, "elapsedTime", "ElapsedTime", "Min", 4},
    {&LapConfig::session_time, "sessionTime", "SessionTime", "Min", 4},
    {&LapConfig::best_lap_time, "bestLap", "BestLap", "Min", 4},
    {&LapConfig::currentLap, "currentLap", "CurrentLap", "", 0},
    {&LapConfig::distance, "dist", "Distance", "km", 2},
    {&LapConfig::lap_delta, "lapDelta", "LapDelta", "s", 2},
};

const LapChannelSpec& spec(const char* key) {
  for (const auto& s : LAP_CHANNELS) {
    // The string_view makes this compare text; two const char* would compare addresses.
    if (std::string_view(s.key) == key) return s;
  }
  // A key without a row gives the lapCount row and no error, so a key added to a list below needs
  // its row first.
  return LAP_CHANNELS[0];
}

// What a logger that does not know a channel is taken to have sent.
Json assumed_channel(const char* name, const char* units, int max, int precision) {
  // Not all of this outlasts the read: sanitize sets the range back to 0, so the 100 given for
  // lapDelta ends as 0, while the rate of 10 is left alone.
  Json c = Json::object();
  c["nm"] = name;
  c["ut"] = units;
  c["min"] = 0;
  c["max"] = max;
  c["prec"] = precision;
  c["sr"] = 10;
  return c;
}

Json section_of(const LapConfig& cfg, std::initializer_list<const char*> keys) {
  Json inner = Json::object();
  for (const char* key : keys) inner[key] = (cfg.*spec(key).field).toJson();
  Json out = Json::object();
  out["lapCfg"] = std::move(inner);
  return out;
}

}  // namespace

Json LapConfigChannel::toJson() const {
  Json out = Json::object();
  appendJson(out);
  return out;
}

std::vector<LapConfigChannel*> LapConfig::channels() {
  std::vector<LapConfigChannel*> out;
  for (const auto& s : LAP_CHANNELS) out.push_back(&(this->*s.field));
  return out;
}

std::vector<const LapConfigChannel*> LapConfig::channels() const {
  std::vector<const LapConfigChannel*> out;
  for (const auto& s : LAP_CHANNELS) out.push_back(&(this->*s.field));
  return out;
}

std::vector<const BaseChannel*> LapConfig::base_channels() const {
  // A vector of derived pointers does not convert to one of base pointers, so the range
  // constructor converts them one by one. They point into this object and are good only while it
  // lives.
  auto chans = channels();
  return {chans.begin(), chans.end()};
}

std::vector<BaseChannel*> LapConfig::base_channels() {
  auto chans = channels();
  return {chans.begin(), chans.end()};
}

void LapConfig::fromJson(const Json& jsonCfg) {
  if (jsonCfg.is_null() || (jsonCfg.is_object() && jsonCfg.empty())) return;
  const SectionReader reader("lapCfg", SectionReader::got);
  if (!jsonCfg.is_object()) reader.fail("", "expected an object");
  for (const char* key : {"lapCount", "lapTime", "predTime", "sector", "sectorTime", "elapsedTime", "sessionTime",
                          "currentLap", "dist"}) {
    if (const Json* c = reader.object(jsonCfg, key)) (this->*spec(key).field).fromJson(*c);
  }
  const Json* best = reader.object(jsonCfg, "bestLap");
  best_lap_time.fromJson(best ? *best : assumed_channel("BestLap", "Min", 0, 4));
  const Json* delta = reader.object(jsonCfg, "lapDelta");
  lap_delta.fromJson(delta ? *delta : assumed_channel("LapDelta", "s", 100, 2));
  sanitize();
  // Reached only when nothing raised, so a failed read leaves the flag as it was.
  stale_ = false;
}

void LapConfig::sanitize() {
  for (const auto& s : LAP_CHANNELS) {
    LapConfigChannel& c = this->*s.field;
    // Saved before the table's units go in, because the distance channel still needs what the
    // logger sent.
    const std::string logger_units = c.units;
    c.name = s.name;
    c.units = s.units;
    c.precision = s.precision;
    c.min = 0;
    c.max = 0;
    if (s.field == &LapConfig::distance) {
      std::string lower = logger_units;
      // Taking the character as unsigned char matters: std::tolower is undefined for negative
      // values other than EOF.
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
      // "MI" is kept as "mi"; "miles" or an empty text becomes "km".
      c.units = lower == "mi" || lower == "km" ? lower : "km";
    }
  }
}

Json LapConfig::toJson() const {
  return section_of(*this, {"lapCount", "lapTime", "predTime", "sector", "sectorTime", "elapsedTime", "bestLap",
                            "lapDelta", "currentLap", "dist", "sessionTime"});
}

Json LapConfig::base_channels_to_json() const {
  return section_of(*this, {"lapCount", "lapTime", "predTime", "sector", "sectorTime", "elapsedTime", "currentLap",
                            "dist", "sessionTime"});
}

Json LapConfig::extended_channels_to_json() const { return section_of(*this, {"bestLap", "lapDelta"}); }

bool LapConfig::primary_stats_enabled() const {
  for (const auto* c : channels()) {
    // Compares addresses, so predicted time is left out whatever its name: with predTime alone at
    // 5 Hz the answer is false.
    if (c != &predTime && c->sampleRate > 0) return true;
  }
  return false;
}

void LapConfig::set_primary_stats(int rate) {
  for (auto* c : channels()) {
    if (c != &predTime) c->sampleRate = rate;
  }
  stale_ = true;
}

}  // namespace velquist
