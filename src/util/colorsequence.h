#pragma once
// One colour per channel or lap for the whole run: every ColorSequence shares one key-to-colour map, so a
// key keeps the colour it first got in every gauge of the dashboard and the analysis screen. The palette
// position of the next new key belongs to each instance and starts at the first colour.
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

  const std::vector<Rgba>& colors() const { return colors_; }
  std::size_t color_index() const { return color_index_; }

 private:
  std::vector<Rgba> colors_;
  std::size_t color_index_ = 0;
};

}  // namespace velquist
