#include "util/log.h"

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <exception>
#include <mutex>
#include <regex>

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

std::string mask_credentials(std::string_view text) {
  // A string value under one of the credential keys; escaped quotes inside the value are skipped.
  static const std::regex pattern(R"re(("(?:pass|apnPass|password|deviceId)"\s*:\s*")((?:[^"\\]|\\.)*)")re");
  std::string s(text);
  if (s.find("ass") == std::string::npos && s.find("deviceId") == std::string::npos) return s;
  return std::regex_replace(s, pattern, "$1****\"");
}

std::string mask_form_credentials(std::string_view text) {
  static const std::regex pattern(R"re(((?:^|[&?;\s])[^&=\s]*(?:pass|deviceid)[^&=\s]*=)[^&\s"]*)re",
                                  std::regex::ECMAScript | std::regex::icase);
  std::string s(text);
  if (s.find('=') == std::string::npos) return s;
  return std::regex_replace(s, pattern, "$1****");
}

std::string without_userinfo(std::string_view text) {
  // A scheme, "//", then an authority whose last "@" ends the user-info (a password may hold "@").
  static const std::regex pattern(R"re(([A-Za-z][A-Za-z0-9+.-]*://)[^/?#\s]*@)re");
  std::string s(text);
  if (s.find('@') == std::string::npos) return s;
  return std::regex_replace(s, pattern, "$1");
}

void log_exception(spdlog::level::level_enum level, std::string_view prefix) {
  try {
    throw;
  } catch (const std::exception& e) {
    spdlog::log(level, "{}{}", prefix, e.what());
  } catch (...) {
    spdlog::log(level, "{}unknown exception", prefix);
  }
}

}  // namespace velquist::vlog
