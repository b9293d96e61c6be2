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

// Whether a serial number tells its logger apart: it holds a character that shown_outside_text shows. Firmware
// that fills a fixed-width field with blanks or NULs when no serial number was set gives every such logger that
// "serial number", so one with nothing visible in it is none. A visible one is compared as sent. The one test
// of every comparison and every text that says whether a logger has a serial number.
bool serial_known(const std::string& serial);

// A logger as the link met it: what it said it is, and the connection it was met on.
struct LoggerIdentity {
  VersionConfig version;
  // The connection it answered on (LgxApi counts them from 1, anew at every detection); 0: none.
  std::uint64_t link = 0;

  // Whether its serial number tells it apart from every other logger.
  bool known() const { return serial_known(version.serial); }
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
// Two loggers that are not the same, named side by side for the user.
struct LoggersNamed {
  enum class Likeness {
    named_apart,  // their names as shown differ
    read_alike,   // two loggers (other serial numbers, another model) whose names read alike as shown
    unknown,      // one model, neither gives a serial number: nothing tells whether they are one
  };
  Likeness likeness = Likeness::named_apart;
  // logger_display_name's, with the model beside the serial number ("Velquist/Pro R4 (model LGX_R4B, serial
  // 0004401)") when the names read alike and the models read apart.
  std::string now;
  std::string was;
  // With read_alike and no models named: what tells them apart, as a clause ("their serial numbers differ in
  // characters not shown here").
  std::string apart;
};
LoggersNamed loggers_named(const VersionConfig& now, const VersionConfig& was);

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
  // The logger the file opened last was saved from, as the file's "ver" names it (a file carries no serial
  // number; an empty model: the file does not say); none before a file is opened, and after a read. A write
  // of its sections to a logger of another model asks first.
  std::optional<VersionConfig> file_logger;

  // The revision (LgxConfig::revision) at which the sections of a write its logger may not have saved were
  // marked to be written again, as the read that found the logger took its configuration: while the
  // configuration is still at it, what is stale is what the logger may run with unsaved, not the user's changes.
  std::optional<std::uint64_t> unsaved_marked_at;

  SectionSource of(const std::string& key) const {
    const auto it = sections.find(key);
    return it == sections.end() ? SectionSource::none : it->second;
  }
  // Whether the configuration is of that logger (always false without one).
  bool is_of(const LoggerIdentity& other) const { return logger && same_logger(*logger, other); }
  // Whether it is another logger's than the one connected: it has a logger, one is connected, and the two are
  // not the same. What WRITE, the notice of another logger and the setup wizard's write ask.
  bool of_another_logger(const std::optional<LoggerIdentity>& connected) const {
    return logger && connected && !same_logger(*logger, *connected);
  }
};

}  // namespace velquist
