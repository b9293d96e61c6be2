#pragma once
// Logging over spdlog. Lines read "TAG: message"; the tag is part of the message text, so callers
// write vlog::info("LGXAPI: Tx: {}", line). Levels: trace (below debug), debug, info, warning, error,
// critical. A ring buffer keeps the latest lines for the in-app log view. The text rules of log_text.h come
// with it: a line that shows text from outside is made with them.
#include "util/held_secrets.h"
#include "util/log_text.h"

#include <spdlog/spdlog.h>

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace velquist::vlog {

// Sets up the default logger once: console sink plus the ring buffer. Safe to call again.
void init(spdlog::level::level_enum level = spdlog::level::info);

// The latest formatted lines, oldest first (at most `limit`, 0 for all kept).
std::vector<std::string> recent_lines(std::size_t limit = 0);

// Text from outside as a log line shows it: credential values masked in the three forms of log_text.h, user-info
// left out of addresses, the values the program holds masked (held_secrets.h), control and direction
// characters escaped (escape_controls). The whole text is masked, however long: a text cut first
// could end inside a value and leave it unmasked. Every log line that shows outside text shows it through
// this. Only its first MAX_OUTSIDE_TEXT characters are shown, and the length of the whole: a peer that
// floods long lines must not fill the in-app log's ring of lines with megabytes each.
constexpr std::size_t MAX_OUTSIDE_TEXT = 4096;
std::string outside_text(std::string_view text);

// Logs the current exception's text (control characters escaped, as it may carry outside text) and, at
// debug level, where it came from. Use inside catch blocks.
void log_exception(spdlog::level::level_enum level, std::string_view prefix);

namespace detail {

// A text put into a log line, as the line shows it: with the secrets the program holds masked
// (held_secrets.h). Copied only where one occurs.
class HeldMaskedText {
 public:
  explicit HeldMaskedText(std::string_view text) : text_(text), masked_(mask_held_secrets(text, copy_)) {}
  std::string_view shown() const { return masked_ ? std::string_view(copy_) : text_; }

 private:
  std::string_view text_;
  std::string copy_;
  bool masked_;
};

// A value put into a log line: a text as a HeldMaskedText, any other value (a number, a flag) as it is.
template <typename T>
decltype(auto) line_value(T&& value) {
  using Plain = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<Plain, std::string> || std::is_same_v<Plain, std::string_view>) {
    return HeldMaskedText(value);
  } else if constexpr (std::is_same_v<Plain, const char*> || std::is_same_v<Plain, char*> ||
                       (std::is_array_v<Plain> && std::is_same_v<std::remove_cv_t<std::remove_extent_t<Plain>>, char>)) {
    const char* text = value;
    return HeldMaskedText(text ? std::string_view(text) : std::string_view());
  } else {
    return std::forward<T>(value);
  }
}

}  // namespace detail

// Logs a line at the level. The line's own words (its format) are written as they stand, and every text put
// into it has the values the program holds masked (held_secrets.h): a peer may echo one back anywhere, but a
// password that is also a word of the program ("read", "test", "1234") never turns that word into a mask that
// gives the password away. While nothing is held a line is formatted as it is (one atomic read).
template <typename... Args>
void log(spdlog::level::level_enum level, spdlog::format_string_t<Args...> fmt, Args&&... args) {
  spdlog::logger* logger = spdlog::default_logger_raw();
  if (!logger->should_log(level)) return;
  if (!secrets_held()) {
    logger->log(level, fmt, std::forward<Args>(args)...);
    return;
  }
  // The texts change type (HeldMaskedText, formatted as a text is): the format, checked against the values as
  // given when this was compiled, is read again for them.
  logger->log(level, fmt::runtime(static_cast<fmt::string_view>(fmt)), detail::line_value(std::forward<Args>(args))...);
}

template <typename... Args>
void trace(spdlog::format_string_t<Args...> fmt, Args&&... args) {
  log(spdlog::level::trace, fmt, std::forward<Args>(args)...);
}
template <typename... Args>
void debug(spdlog::format_string_t<Args...> fmt, Args&&... args) {
  log(spdlog::level::debug, fmt, std::forward<Args>(args)...);
}
template <typename... Args>
void info(spdlog::format_string_t<Args...> fmt, Args&&... args) {
  log(spdlog::level::info, fmt, std::forward<Args>(args)...);
}
template <typename... Args>
void warning(spdlog::format_string_t<Args...> fmt, Args&&... args) {
  log(spdlog::level::warn, fmt, std::forward<Args>(args)...);
}
template <typename... Args>
void error(spdlog::format_string_t<Args...> fmt, Args&&... args) {
  log(spdlog::level::err, fmt, std::forward<Args>(args)...);
}
template <typename... Args>
void critical(spdlog::format_string_t<Args...> fmt, Args&&... args) {
  log(spdlog::level::critical, fmt, std::forward<Args>(args)...);
}

}  // namespace velquist::vlog

// Formats a text put into a log line as the text it shows, with a text's format specification.
template <>
struct fmt::formatter<velquist::vlog::detail::HeldMaskedText> : fmt::formatter<fmt::string_view> {
  template <typename FormatContext>
  auto format(const velquist::vlog::detail::HeldMaskedText& text, FormatContext& ctx) const {
    const std::string_view shown = text.shown();
    return fmt::formatter<fmt::string_view>::format(fmt::string_view(shown.data(), shown.size()), ctx);
  }
};
