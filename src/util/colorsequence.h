#pragma once
// One colour per channel or lap for the whole run: every ColorSequence shares one key-to-colour map, so a
// key keeps the colour it first got in every gauge of the dashboard and the analysis screen. The palette
// position of the next new key belongs to each instance and starts at the first colour; a host that knows
// its keys assigns them in a fixed order first, so they get the same colours in every run.
// Keys are texts: a channel name, a lap's source reference as text, channel names joined.
#include "util/color.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velquist {

// Grey, purple, blue, amber, green, light red, pink ("RRGGBB", any letter case).
extern const std::vector<std::string> DEFAULT_COLOR_SEQUENCE;

class ColorSequence {
 public:
  // Throws std::invalid_argument for an empty palette or an entry that is not six hexadecimal digits.
  explicit ColorSequence(const std::vector<std::string>& colors = DEFAULT_COLOR_SEQUENCE);

  // The key's colour from the shared map; a new key takes this instance's next palette colour.
  Rgba get_color(std::string_view key);

  // Gives each key that has no colour yet this instance's next palette colour, in the order given: a
  // host that knows its keys (the dashboard its channels) colours them before any gauge asks, so the
  // colours follow the keys rather than the order gauges happen to ask in.
  void assign_in_order(const std::vector<std::string>& keys);

  const std::vector<Rgba>& colors() const { return colors_; }
  // Forgets every key's colour, as a new run of the program starts without any (for tests that stand
  // for several runs).
  static void forget_all_keys();
  std::size_t color_index() const { return color_index_; }

 private:
  std::vector<Rgba> colors_;
  std::size_t color_index_ = 0;
};

}  // namespace velquist
