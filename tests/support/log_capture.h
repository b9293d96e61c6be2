#pragma once
// Records the log lines (message text only) written while a LogCapture is alive, at every level.
// The console keeps its earlier level, so captured debug lines do not flood the test output.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velquist::test {

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const;
  // Lines that contain the text.
  std::size_t count(std::string_view text) const;
  bool contains(std::string_view text) const { return count(text) > 0; }
  void clear();
};

}  // namespace velquist::test
