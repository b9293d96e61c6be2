#pragma once
// Helpers shared by the store's source files.
#include <chrono>
#include <string>
#include <string_view>

namespace velquist::datastore_detail {

// Logs "Datastore: <name> function took <ms> ms" when the scope ends normally.
class TimingLog {
 public:
  explicit TimingLog(const char* name);
  ~TimingLog();
  TimingLog(const TimingLog&) = delete;
  TimingLog& operator=(const TimingLog&) = delete;

 private:
  const char* name_;
  std::chrono::steady_clock::time_point start_;
  int exceptions_;
};

std::string ascii_lower(std::string s);
// A name as an SQL identifier exactly as it is (every double quote doubled; a NUL byte, which would end
// the statement's text, dropped), unlike the channel quoting, which trims and drops double quotes: for
// the names the database itself reports, and for result columns named after their channels.
std::string quote_identifier(std::string_view name);
std::string trim(std::string_view s);
// A name as stored, each byte beyond ASCII written as \xNN, for a log line.
std::string stored_bytes_text(const std::string& name);

}  // namespace velquist::datastore_detail
