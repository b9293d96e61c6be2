/*
 * Implements the exceptions with causes, the bounded queue between a connection's reader thread
 * and the client, and the rate-limited warnings about received lines. The reader offers lines and
 * the client takes them; one mutex guards the queue's contents, byte count and drop counts.
 * Closing the queue wakes waiting clients and refuses new lines, but those already queued can
 * still be taken.
 */
#include "comms/commscommon.h"

#include "util/log.h"
#include "util/sync.h"
#include "util/utf8.h"

namespace velquist {

ChainableException::ChainableException(std::string text_cause)
    : cause_(Cause{text_cause, nullptr}), message_("caused by '" + text_cause + "'") {}

ChainableException::ChainableException(std::exception_ptr error_cause) {
  // A null pointer leaves the exception as if built without a cause; rethrowing it would be
  // undefined.
  if (!error_cause) return;
  std::string text;
  try {
    // An exception_ptr can only be read by rethrowing it, so it is thrown and caught here just to
    // get its message.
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
  // The closing quote is part of the match, so {"s":1} passes and {"status":1} does not. When
  // fewer than three characters remain, substr returns a shorter piece that cannot match.
  if (line.substr(i, 3) != "\"s\"") return false;
  i += 3;
  skip_space();
  return i < line.size() && line[i] == ':';
}

ReceiveQueue::ReceiveQueue(std::string tag, std::shared_ptr<std::atomic<std::size_t>> dropped_total, Bounds bounds,
                           Now now)
    : tag_(std::move(tag)), dropped_total_(std::move(dropped_total)), bounds_(bounds),
      drops_(RX_DROP_REPORT_INTERVAL, std::move(now)) {}

ReceiveQueue::~ReceiveQueue() { close(); }

bool ReceiveQueue::offer(std::string line) {
  // Taken before the line is moved into the queue. A 36-byte line costs 100.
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
      drops_.count();
      if (dropped_total_) ++*dropped_total_;
    }
    // Asked for after accepted lines too, so drops counted earlier are told even when no further
    // line is dropped.
    report = due_report_locked(false);
  }
  // Waking the client and logging happen after the lock is released, so neither side waits on the
  // log.
  if (queued) not_empty_.notify_one();
  if (report) vlog::warning("{}", *report);
  return queued;
}

std::optional<std::string> ReceiveQueue::get(double timeout_seconds) {
  std::unique_lock lock(mutex_);
  // The wait can also succeed because the queue was closed, so emptiness is tested again before
  // front() is used.
  if (!not_empty_.wait_for(lock, to_duration(timeout_seconds), [this] { return closed_ || !lines_.empty(); }) ||
      lines_.empty()) {
    return std::nullopt;
  }
  std::string line = std::move(lines_.front());
  lines_.pop_front();
  // The moved-out line has its original length, so this gives back exactly what offer() charged.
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
  // A forced report takes whatever is counted; otherwise the limiter decides whether one is due.
  const std::optional<std::size_t> n = force ? drops_.take() : drops_.due();
  if (!n) return std::nullopt;
  // The shift rounds down to whole KiB: 5000 bytes show as 4.
  return tag_ + ": Rx Queue overflow: " + std::to_string(*n) + " received line" + (*n == 1 ? "" : "s") +
         " dropped; " + std::to_string(bytes_ >> 10) + " KiB of lines wait for the client";
}

RxLineWarning::RxLineWarning(Say say, ReportLimiter::Now now)
    : say_(std::move(say)), limiter_(RX_DROP_REPORT_INTERVAL, std::move(now)) {}

void RxLineWarning::report_due() {
  // The text is built only when the limiter hands over a count.
  if (const auto n = limiter_.due()) vlog::warning("{}", say_(*n));
}

void RxLineWarning::report_rest() {
  if (const auto n = limiter_.take()) vlog::warning("{}", say_(*n));
}

std::string long_lines_text(const std::string& tag, std::size_t bound, std::size_t lines) {
  // One line reads "1 received line longer than ... its line feed"; two read "2 received lines ...
  // each one's line feed".
  return tag + ": " + std::to_string(lines) + " received line" + (lines == 1 ? "" : "s") + " longer than " +
         std::to_string(bound) + " bytes dropped; reading goes on after " +
         (lines == 1 ? "its line feed" : "each one's line feed");
}

NotUtf8Lines::NotUtf8Lines(std::string tag, ReportLimiter::Now now)
    : warning_(
          [tag = std::move(tag)](std::size_t n) {
            return tag + ": " + std::to_string(n) + " received line" + (n == 1 ? " was" : "s were") +
                   " not UTF-8; " + (n == 1 ? "its" : "their") + " invalid bytes read as U+FFFD";
          },
          std::move(now)) {}

std::string NotUtf8Lines::decode(std::string line) {
  std::size_t replaced = 0;
  std::string text = to_valid_utf8(line, &replaced);
  if (replaced > 0) warning_.count();
  // Runs for valid lines too, so an earlier count is told once its interval has passed.
  report_due();
  return replaced > 0 ? text : line;
}

}  // namespace velquist
