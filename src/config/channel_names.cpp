/*
 * Builds the form under which channel names are compared and finds a free name when one is already
 * in use. unused_channel_name tests each candidate through channel_name_key, so the taken set must
 * hold keys made by that function, not names as typed.
 */
#include "config/channel_names.h"

namespace velquist {

namespace {

// The first `count` characters of UTF-8 text (never half a character).
std::string_view name_first_characters(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (seen++ == count) return text.substr(0, i);
  }
  return text;
}

}  // namespace

std::string channel_name_key(std::string_view name) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!name.empty() && blank(name.front())) name.remove_prefix(1);
  while (!name.empty() && blank(name.back())) name.remove_suffix(1);
  std::string key;
  key.reserve(name.size());
  for (const char c : name) {
    if (c == '"' || c == '\0') continue;
    key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return key;
}

// The limit counts characters, and the number is fitted inside it by shortening the base. With
// base "Analog", limit 7 and "analog" taken, " 2" leaves room for 5 characters and gives "Analo
// 2".
std::string unused_channel_name(std::string_view base, const std::set<std::string>& taken, std::size_t limit) {
  std::string candidate(name_first_characters(base, limit));
  for (int n = 2; taken.count(channel_name_key(candidate)) != 0; ++n) {
    const std::string suffix = " " + std::to_string(n);
    const std::size_t room = limit > suffix.size() ? limit - suffix.size() : 0;
    std::string stem(name_first_characters(base, room));
    // A stem cut at a blank would leave two blanks before the number.
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    candidate = stem + suffix;
  }
  return candidate;
}

}  // namespace velquist
