#pragma once
// Text from outside (a logger's name, a serial number, a file's title) as a screen shows it in a line of its
// own words: one line, reading in the direction of the words around it, and no longer than its place.
#include <cstddef>
#include <string>

namespace velquist {

// The text with the values the program holds masked (held_secrets.h), without control characters (C0, DEL,
// C1, line and paragraph separators) and the characters that change the direction of what follows
// (embeddings, overrides, isolates, marks), each blank run as one blank, trimmed, cut to `limit` characters
// with an ellipsis as the last when longer. Not UTF-8 bytes read as U+FFFD.
std::string shown_outside_text(const std::string& text, std::size_t limit);

}  // namespace velquist
