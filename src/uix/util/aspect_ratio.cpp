/*
 * Turns an aspect ratio into its text, its two numbers or a display name, and a text back into a
 * member, all from one table indexed by the enumerator.
 */
#include "uix/util/aspect_ratio.h"

#include <stdexcept>

namespace velquist {

namespace {

struct Entry {
  const char* text;
  int width;
  int height;
};

// The rows stand in the order of the Member enumerators, since string() and tuple() index them
// with member_.
constexpr Entry kEntries[] = {
    {"unconstrained", 0, 0}, {"16:9", 16, 9}, {"4:3", 4, 3}, {"9:16", 9, 16}, {"3:4", 3, 4},
};

}  // namespace

const std::array<AspectRatio, 5>& AspectRatio::members() {
  static const std::array<AspectRatio, 5> all{UNCONSTRAINED, LANDSCAPE_16_9, LANDSCAPE_4_3, PORTRAIT_9_16, PORTRAIT_3_4};
  return all;
}

AspectRatio AspectRatio::from_string(std::string_view text) {
  for (const auto& m : members()) {
    if (m.string() == text) return m;
  }
  throw std::invalid_argument("No AspectRatio matches the value: '" + std::string(text) + "'");
}

std::string AspectRatio::string() const { return kEntries[member_].text; }

std::optional<std::pair<int, int>> AspectRatio::tuple() const {
  if (member_ == UNCONSTRAINED) return std::nullopt;
  return std::make_pair(kEntries[member_].width, kEntries[member_].height);
}

std::string AspectRatio::display_name() const {
  auto t = tuple();
  if (!t) return string();
  // 4:3 has 4 > 3 and reads "4:3 (horizontal)"; equal sides would count as vertical.
  return string() + (t->first > t->second ? " (horizontal)" : " (vertical)");
}

}  // namespace velquist
