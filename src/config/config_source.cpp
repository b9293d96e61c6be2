/*
 * Tells whether two identities mean one logger, and turns what a logger says of itself into names
 * for the user. Identity is judged on the texts as sent, but display goes through
 * shown_outside_text, so two different loggers can end up with the same shown name. loggers_named
 * handles that case: it starts from the short names and adds detail only when they come out equal.
 */
#include "config/config_source.h"

#include "util/shown_text.h"

#include <string>

namespace velquist {

bool same_logger(const LoggerIdentity& a, const LoggerIdentity& b) {
  // Link 0 means no connection, so two zeros prove nothing and the serial numbers must decide.
  if (a.link != 0 && a.link == b.link) return true;
  // Two empty serial numbers are equal, and say nothing: any two loggers of a model may give none.
  return a.known() && b.known() && a.version.name == b.version.name && a.version.serial == b.version.serial;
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
  // Models are compared as shown, because naming two that look the same would not help the user
  // tell them apart.
  if (shown_outside_text(now.name, LOGGER_NAME_CHARACTERS) != shown_outside_text(was.name, LOGGER_NAME_CHARACTERS)) {
    named.now = source_logger_name(now, true);
    named.was = source_logger_name(was, true);
  } else {
    // Here the models read the same, so the names as sent decide which clause explains the
    // difference.
    named.apart = now.name != was.name ? "their model names differ in characters not shown here"
                                       : "their serial numbers differ in characters not shown here";
  }
  return named;
}

}  // namespace velquist
