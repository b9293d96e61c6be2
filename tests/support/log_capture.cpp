#include "support/log_capture.h"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/dist_sink.h>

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

namespace {

// The one sink of the default logger that captures hang on. Its list is guarded, so a capture may come
// and go while other threads log (a preferences save, a link's reader), which the logger's own sink list
// does not allow.
const std::shared_ptr<spdlog::sinks::dist_sink_mt>& captures() {
  static const auto sink = std::make_shared<spdlog::sinks::dist_sink_mt>();
  return sink;
}

}  // namespace

void install_log_capture() {
  auto logger = spdlog::default_logger();
  auto& sinks = logger->sinks();
  if (std::find(sinks.begin(), sinks.end(), captures()) == sinks.end()) sinks.push_back(captures());
}

LogCapture::LogCapture(spdlog::level::level_enum level) : sink_(std::make_shared<Sink>()) {
  install_log_capture();  // a logger set after start-up (a fuzz replay's) gets it here
  auto logger = spdlog::default_logger();
  saved_level_ = logger->level();
  // The existing sinks keep showing what they showed before; only the capture sees more.
  for (auto& s : logger->sinks()) {
    if (s == captures()) continue;
    saved_sink_levels_.emplace_back(s, s->level());
    s->set_level(std::max(s->level(), saved_level_));
  }
  sink_->set_level(level);
  captures()->add_sink(sink_);
  logger->set_level(std::min(saved_level_, level));
}

LogCapture::~LogCapture() {
  captures()->remove_sink(sink_);
  for (const auto& [s, level] : saved_sink_levels_) s->set_level(level);
  spdlog::default_logger()->set_level(saved_level_);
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
