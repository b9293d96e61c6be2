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
std::string trim(std::string_view s);

}  // namespace velquist::datastore_detail
