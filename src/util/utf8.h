#pragma once
// UTF-8 checks and the lenient reading of text from outside that is not UTF-8 (a logger that keeps its names
// in Latin-1, noise on a cable): each byte that is not part of a character becomes U+FFFD, so the byte costs
// only itself, never the line around it.
#include <cstddef>
#include <string>
#include <string_view>

namespace velquist {

// The replacement character U+FFFD in UTF-8.
inline constexpr std::string_view UTF8_REPLACEMENT = "\xEF\xBF\xBD";

// Whether the bytes are well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8: every byte that does not belong to a well-formed character becomes U+FFFD, and so does
// each encoded surrogate (three bytes, half a character) as a whole. Text that is UTF-8 comes back unchanged.
// `replaced`, when given, receives how many replacement characters were put in.
std::string to_valid_utf8(std::string_view bytes, std::size_t* replaced = nullptr);

// The character that starts at byte `at`, which moves past it: U+FFFD, read as `to_valid_utf8` reads it, for
// bytes that are no well-formed character (one byte each, an encoded surrogate as a whole). `at` must be
// before the end.
char32_t next_utf8_character(std::string_view text, std::size_t& at);

// Characters that break a line or end a text where they stand: C0 controls, DEL, C1 controls, and the line
// and paragraph separators.
bool breaks_text(char32_t c);

// Characters that change the direction of the text after them (embeddings, overrides, isolates and their
// ends, the marks): shown as they are, they make a line read reversed.
bool turns_direction(char32_t c);

}  // namespace velquist
