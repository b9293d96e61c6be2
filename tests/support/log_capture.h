#pragma once
// Captures the lines logged through spdlog's default logger while it lives, at the given level and
// above, without changing what the console shows. It may be made and ended while other threads log.
#include <spdlog/spdlog.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velquist::test {

// Joins the captures' sink to the default logger; the test runner calls it before any test runs.
void install_log_capture();

struct LogLine {
  spdlog::level::level_enum level;
  std::string text;
};

class LogCapture {
 public:
  explicit LogCapture(spdlog::level::level_enum level = spdlog::level::debug);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogLine> lines() const;
  // Texts of the lines at exactly this level, in order.
  std::vector<std::string> texts(spdlog::level::level_enum level) const;
  // Texts of every line that starts with the prefix, in order.
  std::vector<std::string> starting_with(const std::string& prefix) const;
  int count(const std::string& text) const;  // lines equal to the text
  bool contains(const std::string& text) const { return count(text) > 0; }
  // Lines that contain the text anywhere.
  std::size_t count_containing(const std::string& text) const;
  bool contains_text(const std::string& text) const { return count_containing(text) > 0; }
  void clear();

 private:
  class Sink;
  std::shared_ptr<Sink> sink_;
  spdlog::level::level_enum saved_level_;
  std::vector<std::pair<spdlog::sink_ptr, spdlog::level::level_enum>> saved_sink_levels_;
};

}  // namespace velquist::test
