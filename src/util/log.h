#pragma once
// Logging over spdlog. Lines read "TAG: message"; the tag is part of the message text, so callers
// write vlog::info("LGXAPI: Tx: {}", line). Levels: trace (below debug), debug, info, warning, error,
// critical. A ring buffer keeps the latest lines for the in-app log view.
#include <spdlog/spdlog.h>

#include <string>
#include <string_view>
#include <vector>

namespace velquist::vlog {

// Sets up the default logger once: console sink plus the ring buffer. Safe to call again.
void init(spdlog::level::level_enum level = spdlog::level::info);

// The latest formatted lines, oldest first (at most `limit`, 0 for all kept).
std::vector<std::string> recent_lines(std::size_t limit = 0);

// Masks the values of credential fields ("pass", "apnPass", "password", "deviceId") in a JSON text,
// whether or not the text parses. Every traffic log line goes through it.
std::string mask_credentials(std::string_view text);

// Masks the values of form fields (application/x-www-form-urlencoded, "a=1&user%5Bpassword%5D=x") whose
// name holds "pass" or "deviceId", in any letter case.
std::string mask_form_credentials(std::string_view text);

// The text with the user-info part ("user:password@") of every address in it left out: each log line
// that names an address (a camera, a service) names it through this. "rtsp://u:p@cam/live" gives
// "rtsp://cam/live".
std::string without_userinfo(std::string_view text);

// Logs the current exception's text and, at debug level, where it came from. Use inside catch blocks.
void log_exception(spdlog::level::level_enum level, std::string_view prefix);

template <typename... Args>
void trace(spdlog::format_string_t<Args...> fmt, Args&&... args) {
  spdlog::trace(fmt, std::forward<Args>(args)...);
}
template <typename... Args>
void debug(spdlog::format_string_t<Args...> fmt, Args&&... args) {
  spdlog::debug(fmt, std::forward<Args>(args)...);
}
template <typename... Args>
void info(spdlog::format_string_t<Args...> fmt, Args&&... args) {
  spdlog::info(fmt, std::forward<Args>(args)...);
}
template <typename... Args>
void warning(spdlog::format_string_t<Args...> fmt, Args&&... args) {
  spdlog::warn(fmt, std::forward<Args>(args)...);
}
template <typename... Args>
void error(spdlog::format_string_t<Args...> fmt, Args&&... args) {
  spdlog::error(fmt, std::forward<Args>(args)...);
}
template <typename... Args>
void critical(spdlog::format_string_t<Args...> fmt, Args&&... args) {
  spdlog::critical(fmt, std::forward<Args>(args)...);
}

}  // namespace velquist::vlog
