/*
 * Parses hex colours and scales their brightness, keeping components within 0 to 1.
 */
#include "util/color.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace velquist {

namespace {
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

Rgba get_color_from_hex(std::string_view hex) {
  while (!hex.empty() && hex.front() == '#') hex.remove_prefix(1);
  if (hex.size() != 6 && hex.size() != 8) throw std::invalid_argument("bad colour: " + std::string(hex));
  Rgba out{0, 0, 0, 1};
  // Two digits make one component: "80" is 8 * 16 + 0 = 128, about 0.502. With six digits the loop
  // ends before alpha, which stays 1.
  for (std::size_t i = 0; i < hex.size() / 2; ++i) {
    int hi = hex_digit(hex[2 * i]), lo = hex_digit(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) throw std::invalid_argument("bad colour: " + std::string(hex));
    out[i] = (hi * 16 + lo) / 255.0;
  }
  return out;
}

Rgba adjust_brightness(const Rgba& color, double percentage) {
  // 20 percent turns 0.5 into 0.6; -100 or less gives black.
  const double factor = 1.0 + percentage / 100.0;
  Rgba out{0, 0, 0, 1.0};
  for (int i = 0; i < 3; ++i) out[i] = std::clamp(color[i] * factor, 0.0, 1.0);
  return out;
}

}  // namespace velquist
