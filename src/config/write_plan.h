#pragma once
// A write of the configuration to one logger, decided before anything is sent (LgxConfig::plan_write): what
// the logger refuses, what stays out, the configuration as sent, and every word the write says about it. The
// decision is made, the channels of one name told (LgxConfig::channel_name_twins) and the configuration taken
// back after the write (LgxConfig::take_written) in write_plan.cpp, so the configuration's own file needs
// nothing of the plan.
#include "config/lgxconfig.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace velquist {

// A stale section beyond what the logger holds.
struct WriteOverrun {
  // "CAN Mapping holds 52 channels; this logger takes at most 51. Remove 1 on the CAN Mapping tab."
  std::string text;
  // For inputs or outputs the logger does not have (analog, pulse, digital, outputs), or a section it has no
  // room for at all, which no tab can remove: what a write cut to the logger leaves out, "Analog inputs 9 to
  // 12", "a track store". Empty for a section the user shortens on its tab.
  std::string left_out;
};

// A write of the stale sections to one logger, decided before anything is sent (LgxConfig::plan_write).
struct WritePlan {
  // Each stale section beyond the logger, in order, as a sentence: the refused ones with what to remove on
  // which tab, the inputs and sections left out with what the logger holds ("Analog Sensors holds 10
  // channels; this logger takes at most 8.").
  std::vector<std::string> sentences;
  // A section the logger has room for, but less than it holds, is among them: nothing may be written.
  bool refused = false;
  // What the write leaves out because the logger lacks it: inputs and outputs past its own ("Analog inputs 9
  // and 10") and stale sections it has no room for at all ("driver identification", "a track store").
  std::vector<std::string> left_out;
  // Each rule written that starts on a channel staying out, switched off in what is written ("Automatic
  // logging starts on Analog10, which stays out: it is switched off.").
  std::vector<std::string> switched_off;
  // Enabled channels of one name, recorded apart under names of their own (LgxConfig::channel_name_twins).
  std::vector<std::string> twins;
  // The configuration as sent: when something stays out, cut to the logger (its capabilities, the inputs past
  // its own gone, the rules above switched off). Exactly what it sends is marked stale.
  LgxConfig written;

  // Whether the write differs from the configuration: something stays out or is switched off.
  bool cuts() const { return !left_out.empty() || !switched_off.empty(); }
  // The question put to the user before a write that cuts, or that holds channels of one name:
  // every word of it comes from here.
  std::string offer_text() const;
  // Why a refused write, or one that cuts with no one to ask, sends nothing: every sentence, then "Nothing was
  // written.".
  std::string refusal_text() const;
  // Why a write that would leave out every change it has (only the commit would go) sends nothing.
  std::string nothing_fits_text() const;
};

// "a", "a and b", "a, b and c": the lists of the write's texts and of the channels of one name.
std::string joined_with_and(const std::vector<std::string>& parts);

}  // namespace velquist
