#pragma once
// Where a configuration comes from: the logger it was read from or last written to, and what each of its
// sections holds (that logger's settings, a file's, the user's edits, or nothing anyone has seen). Every
// writer asks it before a write and the write updates it, so the configuration, not its caller, knows whose
// it is. A logger's identity is shown through logger_display_name: names and serial numbers come from the
// logger and are taken as sent.
#include "config/version_config.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace velquist {

// A logger as the link met it: what it said it is, and the connection it was met on.
struct LoggerIdentity {
  VersionConfig version;
  // The connection it answered on (LgxApi counts them from 1, anew at every detection); 0: none.
  std::uint64_t link = 0;

  // Whether its serial number tells it apart from every other logger.
  bool known() const { return !version.serial.empty(); }
};

// One logger: met on one connection, or of one model with one serial number. A logger without a serial
// number is never taken for another one found later, whatever its name: it may be any logger of its model.
bool same_logger(const LoggerIdentity& a, const LoggerIdentity& b);

// "Velquist/Pro R3 (serial 0031442)", for the user's eyes: its friendly name (the model when it has none,
// "a logger" when neither) and serial number, each without control or direction characters, runs of blanks as
// one, and cut with an ellipsis past LOGGER_NAME_CHARACTERS or LOGGER_SERIAL_CHARACTERS characters. Plain text:
// a dialog escapes its markup as for any text from outside.
inline constexpr std::size_t LOGGER_NAME_CHARACTERS = 40;
inline constexpr std::size_t LOGGER_SERIAL_CHARACTERS = 20;
std::string logger_display_name(const VersionConfig& logger);

// What a section of the configuration holds.
enum class SectionSource {
  none,    // its defaults, or what a logger or file before left: nothing the configuration vouches for
  logger,  // its logger's settings: read from it, or written to it
  file,    // a configuration file's, opened since
};

struct ConfigSource {
  // The logger the configuration was last read from or written to; none before either.
  std::optional<LoggerIdentity> logger;
  // By document key; a key absent is `none`. A section edited is held whatever it says here (it is stale).
  std::map<std::string, SectionSource> sections;

  SectionSource of(const std::string& key) const {
    const auto it = sections.find(key);
    return it == sections.end() ? SectionSource::none : it->second;
  }
  // Whether the configuration is of that logger (always false without one).
  bool is_of(const LoggerIdentity& other) const { return logger && same_logger(*logger, other); }
};

}  // namespace velquist
