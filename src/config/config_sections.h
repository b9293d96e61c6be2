#pragma once
// The nineteen sections of the configuration, one row each, in the order a write sends them: what stands for a
// section (its document key, its flag, what it holds, which loggers have it) is written once here, and every
// list of the sections (the flags, a write's texts, what a logger holds, a write taken back) walks the rows.
// The document's reading and writing keep lists of their own: each section reads and writes a form of its own,
// and the read follows an order of its own.
#include "config/capabilities.h"
#include "util/json.h"

#include <string>
#include <vector>

namespace velquist {

class LgxConfig;

struct ConfigSection {
  // Its key in the document {"lgxCfg": {...}}.
  const char* key;
  // What it holds, as a write's texts name it: "GPS", "the stored race tracks". Not its tab: the Wireless tab
  // edits two sections (and the Race Tracks tab two).
  const char* contents;
  // What a logger lacking it lacks, as a write's offer says it ("a track store"); null for a section every
  // logger holds.
  const char* lacked;
  // Whether a logger of these capabilities holds it; null: every logger does.
  bool (*logger_has)(const Capabilities&);
  // The member of its document object that lists its entries, for a section that is a list ("chans", "sensors",
  // the script's "data"); null for one of settings.
  const char* list;
  // Written channel by channel, each channel with a flag of its own (the inputs, outputs and axes); the others
  // are written whole.
  bool channels;
  bool (*stale)(const LgxConfig&);
  void (*set_stale)(LgxConfig&, bool);
  // Its own JSON, as the logger is sent it: what tells whether it changed.
  Json (*json)(const LgxConfig&);
  // Copies it from another configuration; channels in place where their count is the same, so the channel
  // objects the editors hold stay the same.
  void (*take)(LgxConfig& to, const LgxConfig& from);
};

const std::vector<ConfigSection>& config_sections();
// The row of that document key, or null ("ver", "capabilities" and keys this version does not know).
const ConfigSection* config_section(const std::string& key);

// Whether a section's object in a document lists nothing: its list member is there and empty (no sensors, no
// channels, an empty script). False for a section of settings, and for one whose list member is missing.
bool section_lists_nothing(const ConfigSection& section, const Json& object);

}  // namespace velquist
