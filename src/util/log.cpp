/*
 * Builds the default logger once and keeps its ring sink in a function-local static, from which
 * recent_lines reads back formatted lines. Until init has run there is no ring, and recent_lines
 * returns nothing. Outside text is masked, then escaped, then cut, and log_exception sends
 * exception messages through the same steps.
 */
#include "util/log.h"

#include "util/held_secrets.h"

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <exception>
#include <mutex>

namespace velquist::vlog {

namespace {

constexpr std::size_t kRingLines = 2000;

std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt>& ring() {
  static std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink;
  return sink;
}

std::once_flag& init_flag() {
  static std::once_flag flag;
  return flag;
}

}  // namespace

void init(spdlog::level::level_enum level) {
  // A repeated call keeps the logger and its ring, and only applies the new level.
  std::call_once(init_flag(), [] {
    auto console = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
    ring() = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(kRingLines);
    auto logger = std::make_shared<spdlog::logger>("velquist", spdlog::sinks_init_list{console, ring()});
    logger->set_pattern("[%H:%M:%S.%e] [%l] %v");
    spdlog::set_default_logger(logger);
  });
  spdlog::set_level(level);
  spdlog::default_logger()->flush_on(spdlog::level::warn);
}

std::vector<std::string> recent_lines(std::size_t limit) {
  if (!ring()) return {};
  return ring()->last_formatted(limit);
}

std::string outside_text(std::string_view text) {
  std::string shown = without_userinfo(mask_header_credentials(mask_form_credentials(mask_credentials(text))));
  // Held values masked in the whole text too, before the cut: a value cut short is found by nothing after it.
  if (std::string held; mask_held_secrets(shown, held)) shown = std::move(held);
  // Escaping follows masking because an unquoted header value is masked up to a real line break,
  // which is gone once written as \n.
  shown = escape_controls(shown);
  if (shown.size() <= MAX_OUTSIDE_TEXT) return shown;
  // Cut after masking, never before; and not inside a UTF-8 sequence.
  std::size_t cut = MAX_OUTSIDE_TEXT;
  while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) --cut;
  // Counted in bytes after masking and escaping, so it can differ from the length of the text
  // passed in.
  const std::size_t whole = shown.size();
  shown.resize(cut);
  shown += "\u2026 (" + std::to_string(whole) + " characters in all)";
  return shown;
}

void log_exception(spdlog::level::level_enum level, std::string_view prefix) {
  try {
    // Rethrows the exception being handled; with none active, this ends the program through
    // std::terminate.
    throw;
  } catch (const std::exception& e) {
    spdlog::log(level, "{}{}", prefix, outside_text(e.what()));
  } catch (...) {
    spdlog::log(level, "{}unknown exception", prefix);
  }
}

}  // namespace velquist::vlog
