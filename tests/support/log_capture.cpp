#include "support/log_capture.h"

#include "util/log.h"

#include <spdlog/sinks/base_sink.h>

#include <mutex>

namespace velquist::test {

namespace {

class CaptureSink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<std::string> snapshot() {
    std::lock_guard lock(this->mutex_);
    return lines_;
  }
  void reset() {
    std::lock_guard lock(this->mutex_);
    lines_.clear();
  }
  void set_enabled(bool on) {
    std::lock_guard lock(this->mutex_);
    enabled_ = on;
    lines_.clear();
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    if (enabled_) lines_.emplace_back(msg.payload.data(), msg.payload.size());
  }
  void flush_() override {}

 private:
  bool enabled_ = false;
  std::vector<std::string> lines_;
};

struct State {
  std::shared_ptr<CaptureSink> sink;
  spdlog::level::level_enum saved_level = spdlog::level::warn;
  std::vector<spdlog::level::level_enum> saved_sink_levels;
};

// Installed once and kept: the logger's sink list must not change while other threads log.
State& state() {
  static State s = [] {
    State st;
    vlog::init(spdlog::get_level());
    st.sink = std::make_shared<CaptureSink>();
    st.sink->set_level(spdlog::level::trace);
    spdlog::default_logger()->sinks().push_back(st.sink);
    return st;
  }();
  return s;
}

}  // namespace

LogCapture::LogCapture() {
  State& s = state();
  s.saved_level = spdlog::default_logger()->level();
  s.saved_sink_levels.clear();
  for (auto& sink : spdlog::default_logger()->sinks()) {
    s.saved_sink_levels.push_back(sink->level());
    if (sink != s.sink && sink->level() < s.saved_level) sink->set_level(s.saved_level);
  }
  s.sink->set_enabled(true);
  spdlog::default_logger()->set_level(spdlog::level::trace);
}

LogCapture::~LogCapture() {
  State& s = state();
  spdlog::default_logger()->set_level(s.saved_level);
  auto& sinks = spdlog::default_logger()->sinks();
  for (std::size_t i = 0; i < sinks.size() && i < s.saved_sink_levels.size(); ++i) {
    sinks[i]->set_level(s.saved_sink_levels[i]);
  }
  s.sink->set_enabled(false);
}

std::vector<std::string> LogCapture::lines() const { return state().sink->snapshot(); }

std::size_t LogCapture::count(std::string_view text) const {
  std::size_t n = 0;
  for (const auto& line : lines()) {
    if (line.find(text) != std::string::npos) ++n;
  }
  return n;
}

void LogCapture::clear() { state().sink->reset(); }

}  // namespace velquist::test
