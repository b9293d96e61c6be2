#include "config/config_source.h"

#include "util/shown_text.h"

#include <string>

namespace velquist {

bool same_logger(const LoggerIdentity& a, const LoggerIdentity& b) {
  if (a.link != 0 && a.link == b.link) return true;
  // Two empty serial numbers are equal, and say nothing: any two loggers of a model may give none.
  return a.known() && b.known() && a.version.name == b.version.name && a.version.serial == b.version.serial;
}

std::string logger_display_name(const VersionConfig& logger) {
  std::string name = shown_outside_text(logger.friendlyName, LOGGER_NAME_CHARACTERS);
  if (name.empty()) name = shown_outside_text(logger.name, LOGGER_NAME_CHARACTERS);
  if (name.empty()) name = "a logger";
  const std::string serial = shown_outside_text(logger.serial, LOGGER_SERIAL_CHARACTERS);
  return serial.empty() ? name : name + " (serial " + serial + ")";
}

}  // namespace velquist
