#pragma once
// Collects the log lines written while it lives (all levels), so a test can look for a line or make
// sure a secret never appears. The collecting sink joins the default logger once per process and stays:
// changing a logger's sinks while other threads log is not safe.
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velquist::test {

class CaptureSink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<std::string> since(std::size_t start) {
    std::lock_guard lock(mutex_);
    if (start >= lines_.size()) return {};
    return {lines_.begin() + static_cast<std::ptrdiff_t>(start), lines_.end()};
  }
  std::size_t size() {
    std::lock_guard lock(mutex_);
    return lines_.size();
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    lines_.push_back("[" + std::string(spdlog::level::to_string_view(msg.level).data()) + "] " +
                     std::string(msg.payload.data(), msg.payload.size()));
  }
  void flush_() override {}

 private:
  std::vector<std::string> lines_;
};

class LogCapture {
 public:
  LogCapture() : level_(spdlog::get_level()) {
    start_ = sink().size();
    spdlog::set_level(spdlog::level::trace);
  }
  ~LogCapture() { spdlog::set_level(level_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const { return sink().since(start_); }
  bool contains(const std::string& text) const { return count(text) > 0; }
  std::size_t count(const std::string& text) const {
    auto all = lines();
    return static_cast<std::size_t>(
        std::count_if(all.begin(), all.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
  }

 private:
  static CaptureSink& sink() {
    static std::shared_ptr<CaptureSink> s = [] {
      auto created = std::make_shared<CaptureSink>();
      spdlog::default_logger()->sinks().push_back(created);
      return created;
    }();
    return *s;
  }

  spdlog::level::level_enum level_;
  std::size_t start_ = 0;
};

}  // namespace velquist::test
