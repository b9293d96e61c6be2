#include "channel/channel_names.h"

#include <limits>
#include <map>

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

std::string unused_channel_name(std::string_view base, const std::set<std::string>& taken, std::size_t limit,
                                int* next_number) {
  std::string candidate(name_first_characters(base, limit));
  int n = next_number ? *next_number : 2;
  for (; taken.count(channel_name_key(candidate)) != 0; ++n) {
    const std::string suffix = " " + std::to_string(n);
    const std::size_t room = limit > suffix.size() ? limit - suffix.size() : 0;
    std::string stem(name_first_characters(base, room));
    // A stem cut at a blank would leave two blanks before the number.
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    candidate = stem + suffix;
  }
  if (next_number) *next_number = n;
  return candidate;
}

std::vector<std::string> names_apart(const std::vector<std::string>& names) {
  std::set<std::string> taken;
  for (const std::string& name : names) taken.insert(channel_name_key(name));
  std::set<std::string> met;
  // The number the next twin tries first, per key of the numbered names it would take ("<stem> <n>" has the
  // key of "<stem> 0" with n for 0, the stem being the name without trailing blanks, as unused_channel_name
  // makes them): the numbers below are taken, so a list of one name many times over, in whatever spellings,
  // costs a step per channel rather than a search from 2 for each.
  std::map<std::string, int> next_numbers;
  std::vector<std::string> out;
  out.reserve(names.size());
  for (const std::string& name : names) {
    // A channel with no name (none sent, or only quotes) is no sensor the store can keep: it is left as sent,
    // not numbered into one.
    if (channel_name_key(name).empty()) {
      out.push_back(name);
      continue;
    }
    if (met.insert(channel_name_key(name)).second) {
      out.push_back(name);
      continue;
    }
    std::string_view stem(name);
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    auto next = next_numbers.emplace(channel_name_key(std::string(stem) + " 0"), 2).first;
    out.push_back(unused_channel_name(name, taken, std::numeric_limits<std::size_t>::max(), &next->second));
    taken.insert(channel_name_key(out.back()));
  }
  return out;
}

}  // namespace velquist
