/*
 * Walks byte strings one UTF-8 character at a time through a single decoder, which the validity
 * check, the repair and the one-character reader share, so the three agree on where a character
 * ends. Each step reports a kind and a length of at least 1, so a loop that adds the length always
 * reaches the end. The two range tests on code points stand apart from that walk.
 */
#include "util/utf8.h"

namespace velquist {

namespace {

enum class Utf8Step { Character, Surrogate, Invalid };

// The length of the well-formed character at i (1 to 4), its kind and its code point; 1 and Invalid for a
// byte that starts none, Surrogate (3 bytes) for an encoded half of a UTF-16 pair.
Utf8Step utf8_step_at(std::string_view bytes, std::size_t i, std::size_t& length, char32_t* code = nullptr) {
  // Set before any check, so every early Invalid return is a one-byte step: E2 82 at the end of a
  // text gives two Invalid steps.
  length = 1;
  if (code) *code = static_cast<unsigned char>(bytes[i]);
  const auto c = static_cast<unsigned char>(bytes[i]);
  if (c < 0x80) return Utf8Step::Character;
  int extra;
  unsigned int cp;
  unsigned int min;
  if ((c & 0xE0) == 0xC0) {
    extra = 1;
    cp = c & 0x1F;
    min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    extra = 2;
    cp = c & 0x0F;
    min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    extra = 3;
    cp = c & 0x07;
    min = 0x10000;
  } else {
    return Utf8Step::Invalid;
  }
  if (i + static_cast<std::size_t>(extra) >= bytes.size()) return Utf8Step::Invalid;
  for (int k = 1; k <= extra; ++k) {
    const auto cc = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
    if ((cc & 0xC0) != 0x80) return Utf8Step::Invalid;
    cp = (cp << 6) | (cc & 0x3F);
  }
  // The lower bound rejects overlong forms: C0 80 decodes to 0, below 0x80, and is Invalid.
  if (cp < min || cp > 0x10FFFF) return Utf8Step::Invalid;
  length = static_cast<std::size_t>(extra) + 1;
  if (code) *code = cp;
  return cp >= 0xD800 && cp <= 0xDFFF ? Utf8Step::Surrogate : Utf8Step::Character;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t length;
    if (utf8_step_at(bytes, i, length) != Utf8Step::Character) return false;
    i += length;
  }
  return true;
}

std::string to_valid_utf8(std::string_view bytes, std::size_t* replaced) {
  std::string out;
  std::size_t count = 0;
  std::size_t copied = 0;  // bytes before this are in out
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t length;
    const Utf8Step step = utf8_step_at(bytes, i, length);
    if (step == Utf8Step::Character) {
      i += length;
      continue;
    }
    if (out.empty()) out.reserve(bytes.size() + 16);
    // Copies the good run since the last replacement in one go. For the bytes 61 FF 62 that is 61,
    // then U+FFFD; copied becomes 2 and the tail 62 follows after the loop.
    out.append(bytes.substr(copied, i - copied));
    out.append(UTF8_REPLACEMENT);
    ++count;
    i += length;
    copied = i;
  }
  if (replaced) *replaced = count;
  if (count == 0) return std::string(bytes);
  out.append(bytes.substr(copied));
  return out;
}

char32_t next_utf8_character(std::string_view text, std::size_t& at) {
  std::size_t length;
  char32_t c;
  const Utf8Step step = utf8_step_at(text, at, length, &c);
  at += length;
  // A U+FFFD really present in the text gives the same result as bad bytes.
  return step == Utf8Step::Character ? c : U'\uFFFD';
}

bool breaks_text(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029; }

bool turns_direction(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace velquist
