#pragma once
// Logging over spdlog. Lines read "TAG: message"; the tag is part of the message text, so callers
// write vlog::info("LGXAPI: Tx: {}", line). Levels: trace (below debug), debug, info, warning, error,
// critical. A ring buffer keeps the latest lines for the in-app log view. The text rules of log_text.h come
// with it: a line that shows text from outside is made with them.
#include "util/log_text.h"

#include <spdlog/spdlog.h>

#include <string>
#include <string_view>
#include <vector>

namespace velquist::vlog {

// Sets up the default logger once: console sink plus the ring buffer. Every line it logs has the secrets the
// program holds masked (held_secrets.h) before any sink sees it. Safe to call again.
void init(spdlog::level::level_enum level = spdlog::level::info);

// The latest formatted lines, oldest first (at most `limit`, 0 for all kept).
std::vector<std::string> recent_lines(std::size_t limit = 0);

// Text from outside as a log line shows it: credential values masked in the three forms of log_text.h, user-info
// left out of addresses, control characters escaped. The whole text is masked, however long: a text cut first
// could end inside a value and leave it unmasked. Every log line that shows outside text shows it through
// this. Only its first MAX_OUTSIDE_TEXT characters are shown, and the length of the whole: a peer that
// floods long lines must not fill the in-app log's ring of lines with megabytes each.
constexpr std::size_t MAX_OUTSIDE_TEXT = 4096;
std::string outside_text(std::string_view text);

// Logs the current exception's text (control characters escaped, as it may carry outside text) and, at
// debug level, where it came from. Use inside catch blocks.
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
