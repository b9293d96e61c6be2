#include "comms/commscommon.h"

#include "util/log.h"
#include "util/sync.h"

namespace velquist {

ChainableException::ChainableException(std::string text_cause)
    : cause_(Cause{text_cause, nullptr}), message_("caused by '" + text_cause + "'") {}

ChainableException::ChainableException(std::exception_ptr error_cause) {
  if (!error_cause) return;
  std::string text;
  try {
    std::rethrow_exception(error_cause);
  } catch (const std::exception& e) {
    text = e.what();
  } catch (...) {
    text = "unknown error";
  }
  cause_ = Cause{text, error_cause};
  message_ = "caused by " + text;
}

bool is_sample_line(std::string_view line) {
  std::size_t i = 0;
  const auto skip_space = [&] {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r' || line[i] == '\n')) ++i;
  };
  skip_space();
  if (i >= line.size() || line[i] != '{') return false;
  ++i;
  skip_space();
  if (line.substr(i, 3) != "\"s\"") return false;
  i += 3;
  skip_space();
  return i < line.size() && line[i] == ':';
}

ReceiveQueue::ReceiveQueue(std::string tag, std::shared_ptr<std::atomic<std::size_t>> dropped_total, Bounds bounds,
                           Now now)
    : tag_(std::move(tag)), dropped_total_(std::move(dropped_total)), bounds_(bounds), now_(std::move(now)) {}

ReceiveQueue::~ReceiveQueue() { close(); }

bool ReceiveQueue::offer(std::string line) {
  const std::size_t cost = line.size() + RX_LINE_OVERHEAD;
  // A reply, status or metadata line may use the reserve: samples never crowd a reply out.
  const std::size_t bound = bounds_.bytes + (is_sample_line(line) ? 0 : bounds_.reserve_bytes);
  bool queued = false;
  std::optional<std::string> report;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;  // the connection is closing: nothing is lost that anyone awaits
    if (bytes_ + cost <= bound) {
      bytes_ += cost;
      lines_.push_back(std::move(line));
      queued = true;
    } else {
      ++dropped_;
      ++unreported_;
      if (dropped_total_) ++*dropped_total_;
    }
    report = due_report_locked(false);
  }
  if (queued) not_empty_.notify_one();
  if (report) vlog::warning("{}", *report);
  return queued;
}

std::optional<std::string> ReceiveQueue::get(double timeout_seconds) {
  std::unique_lock lock(mutex_);
  if (!not_empty_.wait_for(lock, to_duration(timeout_seconds), [this] { return closed_ || !lines_.empty(); }) ||
      lines_.empty()) {
    return std::nullopt;
  }
  std::string line = std::move(lines_.front());
  lines_.pop_front();
  bytes_ -= line.size() + RX_LINE_OVERHEAD;
  return line;
}

void ReceiveQueue::close() {
  std::optional<std::string> report;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    report = due_report_locked(true);
  }
  not_empty_.notify_all();
  if (report) vlog::warning("{}", *report);
}

std::size_t ReceiveQueue::dropped() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

std::size_t ReceiveQueue::queued_bytes() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

std::size_t ReceiveQueue::queued_lines() const {
  std::lock_guard lock(mutex_);
  return lines_.size();
}

std::optional<std::string> ReceiveQueue::due_report_locked(bool force) {
  if (unreported_ == 0) return std::nullopt;
  const auto now = now_();
  if (!force && last_report_ && now - *last_report_ < to_duration(RX_DROP_REPORT_INTERVAL)) return std::nullopt;
  std::string text = tag_ + ": Rx Queue overflow: " + std::to_string(unreported_) + " received line" +
                     (unreported_ == 1 ? "" : "s") + " dropped; " + std::to_string(bytes_ >> 10) +
                     " KiB of lines wait for the client";
  unreported_ = 0;
  last_report_ = now;
  return text;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    int extra;
    unsigned int cp;
    unsigned int min;
    if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
      min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
      min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
      min = 0x10000;
    } else {
      return false;
    }
    if (i + static_cast<std::size_t>(extra) >= n) return false;
    for (int k = 1; k <= extra; ++k) {
      auto cc = static_cast<unsigned char>(bytes[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

}  // namespace velquist
