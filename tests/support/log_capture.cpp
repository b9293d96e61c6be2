#include "support/log_capture.h"

#include <spdlog/sinks/base_sink.h>

#include <algorithm>
#include <mutex>

namespace velquist::test {

class LogCapture::Sink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<LogLine> snapshot() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  void reset() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    lines_.push_back({msg.level, std::string(msg.payload.data(), msg.payload.size())});
  }
  void flush_() override {}

 private:
  std::vector<LogLine> lines_;
};

LogCapture::LogCapture(spdlog::level::level_enum level) : sink_(std::make_shared<Sink>()) {
  auto logger = spdlog::default_logger();
  saved_level_ = logger->level();
  // The existing sinks keep showing what they showed before; only the capture sees more.
  for (auto& s : logger->sinks()) {
    saved_sink_levels_.push_back(s->level());
    s->set_level(std::max(s->level(), saved_level_));
  }
  sink_->set_level(level);
  logger->sinks().push_back(sink_);
  logger->set_level(std::min(saved_level_, level));
}

LogCapture::~LogCapture() {
  auto logger = spdlog::default_logger();
  auto& sinks = logger->sinks();
  sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
  for (std::size_t i = 0; i < sinks.size() && i < saved_sink_levels_.size(); ++i) sinks[i]->set_level(saved_sink_levels_[i]);
  logger->set_level(saved_level_);
}

std::vector<LogLine> LogCapture::lines() const { return sink_->snapshot(); }

std::vector<std::string> LogCapture::texts(spdlog::level::level_enum level) const {
  std::vector<std::string> out;
  for (auto& l : sink_->snapshot()) {
    if (l.level == level) out.push_back(l.text);
  }
  return out;
}

std::vector<std::string> LogCapture::starting_with(const std::string& prefix) const {
  std::vector<std::string> out;
  for (auto& l : sink_->snapshot()) {
    if (l.text.rfind(prefix, 0) == 0) out.push_back(l.text);
  }
  return out;
}

int LogCapture::count(const std::string& text) const {
  auto lines = sink_->snapshot();
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const LogLine& l) { return l.text == text; }));
}

void LogCapture::clear() { sink_->reset(); }

std::size_t LogCapture::count_containing(const std::string& text) const {
  std::size_t n = 0;
  for (const auto& l : lines()) {
    if (l.text.find(text) != std::string::npos) ++n;
  }
  return n;
}

}  // namespace velquist::test
