#include "config/config_source.h"

#include "util/utf8.h"

#include <string>
#include <string_view>

namespace velquist {

bool same_logger(const LoggerIdentity& a, const LoggerIdentity& b) {
  if (a.link != 0 && a.link == b.link) return true;
  // Two empty serial numbers are equal, and say nothing: any two loggers of a model may give none.
  return a.known() && b.known() && a.version.name == b.version.name && a.version.serial == b.version.serial;
}

namespace {

// The next character of well-formed UTF-8 at `at`, which moves past it.
char32_t source_next_character(std::string_view text, std::size_t& at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 1;
  char32_t c = lead;
  if (lead >= 0xF0) {
    length = 4;
    c = lead & 0x07;
  } else if (lead >= 0xE0) {
    length = 3;
    c = lead & 0x0F;
  } else if (lead >= 0xC0) {
    length = 2;
    c = lead & 0x1F;
  }
  for (std::size_t i = 1; i < length && at + i < text.size(); ++i) c = (c << 6) | (byte(at + i) & 0x3F);
  at += length;
  return c;
}

bool source_breaks_text(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

bool source_turns_direction(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string shown_outside_text(const std::string& raw, std::size_t limit) {
  const std::string text = to_valid_utf8(raw);
  std::string out;
  std::size_t characters = 0;
  bool blank = false;  // a blank is owed before the next character shown
  bool cut = false;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t from = at;
    const char32_t c = source_next_character(text, at);
    if (source_turns_direction(c)) continue;
    if (c == ' ' || source_breaks_text(c)) {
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

bool serial_known(const std::string& serial) { return !shown_outside_text(serial, LOGGER_SERIAL_CHARACTERS).empty(); }

namespace {

// logger_display_name, with the model named beside the serial number when `with_model`.
std::string source_logger_name(const VersionConfig& logger, bool with_model) {
  std::string name = shown_outside_text(logger.friendlyName, LOGGER_NAME_CHARACTERS);
  if (name.empty()) name = shown_outside_text(logger.name, LOGGER_NAME_CHARACTERS);
  if (name.empty()) name = "a logger";
  const std::string serial = shown_outside_text(logger.serial, LOGGER_SERIAL_CHARACTERS);
  std::string said;
  if (with_model) said = "model " + shown_outside_text(logger.name, LOGGER_NAME_CHARACTERS);
  if (!serial.empty()) said += (said.empty() ? "" : ", ") + std::string("serial ") + serial;
  return said.empty() ? name : name + " (" + said + ")";
}

}  // namespace

std::string logger_display_name(const VersionConfig& logger) { return source_logger_name(logger, false); }

LoggersNamed loggers_named(const VersionConfig& now, const VersionConfig& was) {
  LoggersNamed named{LoggersNamed::Likeness::named_apart, logger_display_name(now), logger_display_name(was), {}};
  if (named.now != named.was) return named;
  if (now.name == was.name && !serial_known(now.serial) && !serial_known(was.serial)) {
    named.likeness = LoggersNamed::Likeness::unknown;
    return named;
  }
  named.likeness = LoggersNamed::Likeness::read_alike;
  if (shown_outside_text(now.name, LOGGER_NAME_CHARACTERS) != shown_outside_text(was.name, LOGGER_NAME_CHARACTERS)) {
    named.now = source_logger_name(now, true);
    named.was = source_logger_name(was, true);
  } else {
    named.apart = now.name != was.name ? "their model names differ in characters not shown here"
                                       : "their serial numbers differ in characters not shown here";
  }
  return named;
}

}  // namespace velquist
