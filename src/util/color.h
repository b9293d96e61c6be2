#pragma once
// Colours as RGBA lists of four numbers from 0 to 1.
#include <array>
#include <string_view>

namespace velquist {

using Rgba = std::array<double, 4>;

// "RRGGBB" or "RRGGBBAA", with or without leading '#'; six digits get alpha 1.
// Throws std::invalid_argument on malformed text.
Rgba get_color_from_hex(std::string_view hex);

// The colour with red, green and blue multiplied by (1 + percentage / 100), each clamped to 0..1;
// the alpha of the result is always 1.
Rgba adjust_brightness(const Rgba& color, double percentage);

}  // namespace velquist
