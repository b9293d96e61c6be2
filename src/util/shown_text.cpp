#include "util/shown_text.h"

#include "util/held_secrets.h"
#include "util/utf8.h"

#include <string>

namespace velquist {

std::string shown_outside_text(const std::string& raw, std::size_t limit) {
  // The values the program holds are masked in the whole text, before it is cut: a value cut short is found by
  // nothing after, and its start would show (a Wi-Fi password also written as the logger's name).
  const std::string text = to_valid_utf8(vlog::without_held_secrets(raw));
  std::string out;
  std::size_t characters = 0;
  bool blank = false;  // a blank is owed before the next character shown
  bool cut = false;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t from = at;
    const char32_t c = next_utf8_character(text, at);
    if (turns_direction(c)) continue;
    if (c == ' ' || breaks_text(c)) {
      blank = characters > 0;
      continue;
    }
    // Room for the character (and the blank before it), with one left for the ellipsis should more follow.
    if (characters + (blank ? 1 : 0) + 1 > limit) {
      cut = true;
      break;
    }
    if (blank) {
      out += ' ';
      ++characters;
      blank = false;
    }
    out.append(text, from, at - from);
    ++characters;
  }
  if (!cut) return out;
  // The ellipsis takes the place of the last characters that leave it no room.
  while (!out.empty() && (characters + 1 > limit || out.back() == ' ')) {
    while ((static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
    out.pop_back();
    --characters;
  }
  return limit == 0 ? out : out + "\u2026";
}

}  // namespace velquist
