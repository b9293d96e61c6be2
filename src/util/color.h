#pragma once
// Colours as RGBA lists of four numbers from 0 to 1.
#include <array>
#include <string_view>

namespace velquist {

using Rgba = std::array<double, 4>;

// "RRGGBB" or "RRGGBBAA", with or without a leading '#'; six digits get alpha 1.
// Throws std::invalid_argument on malformed text.
Rgba get_color_from_hex(std::string_view hex);

}  // namespace velquist
