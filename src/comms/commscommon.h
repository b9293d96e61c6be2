#pragma once
// What every transport to the logger shares: the exceptions it raises, its timing constants and the
// contract the protocol client talks to, so the client can hold any transport.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/report_limiter.h"

namespace velquist {

// An exception that may carry the error (or text) that caused it. Its message is empty without a
// cause, else "caused by " and the cause's printable form (a text cause in single quotes).
class ChainableException : public std::exception {
 public:
  struct Cause {
    std::string text;          // the text cause, or the causing error's message
    std::exception_ptr error;  // set when the cause is an error
  };

  ChainableException() = default;
  explicit ChainableException(std::string text_cause);
  explicit ChainableException(std::exception_ptr error_cause);

  const char* what() const noexcept override { return message_.c_str(); }
  const std::optional<Cause>& get_cause() const { return cause_; }

 private:
  std::optional<Cause> cause_;
  std::string message_;
};

// The transport is not open (read or write on a closed transport).
class PortNotOpenException : public ChainableException {
 public:
  using ChainableException::ChainableException;
};

// A write or buffer flush failed; the cause is the port's own error.
class CommsErrorException : public ChainableException {
 public:
  using ChainableException::ChainableException;
};

// The text the serial and Wi-Fi transports give as cause of PortNotOpenException.
inline constexpr const char* PORT_CLOSED = "Port Closed";

// Whether a received line is a sample message (its first key is "s"): the lines a full receive queue drops.
bool is_sample_line(std::string_view line);

// The most a connection holds of received lines the client has not taken yet, in bytes (each line costs its
// length and RX_LINE_OVERHEAD): minutes of samples at the logger's fastest rate, so a client held up for a
// while (a busy listener, a link that stalls and then delivers seconds of lines at once) loses nothing, and a
// logger that floods cannot grow memory without bound.
inline constexpr std::size_t RX_QUEUE_BYTES = std::size_t{4} << 20;
// Room beyond RX_QUEUE_BYTES for lines that are not samples (a command's reply, status, metadata), so that no
// reply is dropped while samples fill the queue; only a logger that floods other lines fills this too.
inline constexpr std::size_t RX_QUEUE_RESERVE_BYTES = std::size_t{4} << 20;
// What one queued line costs beyond its bytes: its string and the queue's bookkeeping.
inline constexpr std::size_t RX_LINE_OVERHEAD = 64;
// The shortest time between two warnings about dropped lines, in seconds.
inline constexpr double RX_DROP_REPORT_INTERVAL = 1.0;

// Received lines of one kind that a connection's reader counts and tells in one warning with their count: the
// first at once, then at most one per RX_DROP_REPORT_INTERVAL (a flood is one warning a second), and what is
// left when the reader ends. Its connection's one reader thread calls it.
class RxLineWarning {
 public:
  // The warning's text for a count of lines.
  using Say = std::function<std::string(std::size_t lines)>;
  explicit RxLineWarning(Say say, ReportLimiter::Now now = ReportLimiter::Clock::now);
  // One more line, told by the next report_due.
  void count() { limiter_.count(); }
  // Tells the lines counted and not told yet, once a warning is due (the reader calls it while it waits too,
  // so the last of a burst are told).
  void report_due();
  // Tells the lines counted and not told yet, whenever the last warning was (the reader ends).
  void report_rest();

 private:
  const Say say_;
  ReportLimiter limiter_;
};

// The warning about received lines longer than a connection's bound (`bound` bytes), which it dropped.
std::string long_lines_text(const std::string& tag, std::size_t bound, std::size_t lines);

// The received lines of one connection that were not UTF-8 (a logger that keeps its names in Latin-1, noise on
// a cable): each is taken with its invalid bytes as U+FFFD (to_valid_utf8), so it costs only those bytes, and
// they are told in one warning with their count at most once per RX_DROP_REPORT_INTERVAL. Its connection's one
// reader thread calls it.
class NotUtf8Lines {
 public:
  explicit NotUtf8Lines(std::string tag, ReportLimiter::Now now = ReportLimiter::Clock::now);
  // The line as UTF-8; one that was not is counted, and told when a warning is due.
  std::string decode(std::string line);
  // Tells the lines counted and not told yet, once a warning is due (the reader calls it while it waits, so
  // the last of a burst are told too).
  void report_due() { warning_.report_due(); }
  // Tells the lines counted and not told yet (the reader ends).
  void report_rest() { warning_.report_rest(); }

 private:
  RxLineWarning warning_;
};

// The bounds of a receive queue, in bytes; tests make them small.
struct ReceiveQueueBounds {
  std::size_t bytes = RX_QUEUE_BYTES;
  std::size_t reserve_bytes = RX_QUEUE_RESERVE_BYTES;
};

// The receive queue of one connection of the serial or Wi-Fi transport. Its reader never waits on it: a
// sample line that finds the queue at RX_QUEUE_BYTES is dropped, and any other line only when the reserve
// beyond that is full too. Drops are logged as a warning with their count, at most once per
// RX_DROP_REPORT_INTERVAL however many lines go, and each is counted (dropped(), and the transport's total).
// offer() is called by one reader thread, get() by the client, close() by whoever stops the connection.
class ReceiveQueue {
 public:
  using Now = std::function<std::chrono::steady_clock::time_point()>;
  using Bounds = ReceiveQueueBounds;

  // `dropped_total`, when given, counts this queue's drops too (a transport's count over its connections).
  explicit ReceiveQueue(std::string tag, std::shared_ptr<std::atomic<std::size_t>> dropped_total = nullptr,
                        Bounds bounds = {}, Now now = std::chrono::steady_clock::now);
  ~ReceiveQueue();
  ReceiveQueue(const ReceiveQueue&) = delete;
  ReceiveQueue& operator=(const ReceiveQueue&) = delete;

  // Queues the line, or drops it when the queue is full or closed; returns whether it was queued.
  bool offer(std::string line);
  // The oldest line, waiting at most timeout seconds; no value when none came. A closed queue gives what it
  // holds without waiting.
  std::optional<std::string> get(double timeout_seconds);
  // Ends every wait at once; later lines are refused. Drops not reported yet are reported now.
  void close();
  // Lines dropped so far because the queue was full.
  std::size_t dropped() const;
  // The bytes the queued lines cost, and how many they are.
  std::size_t queued_bytes() const;
  std::size_t queued_lines() const;

 private:
  // The warning about drops not reported yet, when one is due (under mutex_).
  std::optional<std::string> due_report_locked(bool force);

  const std::string tag_;  // the transport's name, for its log lines
  const std::shared_ptr<std::atomic<std::size_t>> dropped_total_;
  const Bounds bounds_;
  mutable std::mutex mutex_;
  std::condition_variable not_empty_;
  std::deque<std::string> lines_;
  std::size_t bytes_ = 0;
  bool closed_ = false;
  std::size_t dropped_ = 0;
  ReportLimiter drops_;  // the drops since the last warning, and when the next may come
};

// Timing constants (seconds) that the protocol client reads from its transport.
struct CommsTimings {
  double CONNECT_TIMEOUT = 1.0;             // reply wait while a device search is requested
  double DEFAULT_TIMEOUT = 1.0;             // how long read_message waits for a line
  double POST_OPEN_DELAY = 0.0;             // pause after open before the search sends "getVer"
  double INITIAL_CONNECTION_TIMEOUT = 2.0;  // how long the search waits for one device's version
};

// The transport contract. Nothing is opened at construction; open and close may alternate freely.
// isOpen, read_message and write_message may be called from any thread; open and close from one
// thread at a time.
class Comms {
 public:
  explicit Comms(std::optional<std::string> device = std::nullopt, CommsTimings timings = {})
      : device_(std::move(device)), timings_(timings) {}
  virtual ~Comms() = default;
  Comms(const Comms&) = delete;
  Comms& operator=(const Comms&) = delete;

  // Device texts that could be tried, in the order to try them.
  virtual std::vector<std::string> get_available_devices() = 0;
  virtual bool isOpen() const = 0;
  // Opens device(); a failure leaves the transport closed without raising.
  virtual void open() = 0;
  // Why the last open() left the transport closed, in words a user can act on ("... is in use by another
  // program"); empty after an open that worked, or when the transport cannot tell.
  virtual std::string open_failure() const { return {}; }
  // Ends the link; harmless when already closed.
  virtual void close() = 0;
  // Called periodically on the GUI thread while the client runs.
  virtual void keep_alive() {}
  // One received line without its terminator, or no value when nothing came within the read wait.
  virtual std::optional<std::string> read_message() = 0;
  // Sends one already framed command line (or the single-space poke).
  virtual void write_message(const std::string& text) = 0;
  virtual bool is_wireless() const = 0;
  // Whether the logger streams samples by itself on this link.
  virtual bool supports_auto_streaming() const { return false; }

  // Whether a device search may open a device this transport does not list (the last known device): true
  // where listing can miss a logger that is there (a beacon not heard), false where the list is all there is.
  virtual bool opens_unlisted_devices() const { return true; }
  // Received lines the transport dropped because its client fell too far behind, over all its connections.
  std::size_t dropped_lines() const { return dropped_lines_->load(); }
  // Received lines waiting for the client (read_message) now.
  virtual std::size_t lines_waiting() const { return 0; }

  std::optional<std::string> device() const {
    std::lock_guard lock(device_mutex_);
    return device_;
  }
  void set_device(std::optional<std::string> device) {
    std::lock_guard lock(device_mutex_);
    device_ = std::move(device);
  }
  const CommsTimings& timings() const { return timings_; }

 protected:
  // What the transport's receive queues count their drops into.
  const std::shared_ptr<std::atomic<std::size_t>>& dropped_lines_counter() const { return dropped_lines_; }

 private:
  mutable std::mutex device_mutex_;
  std::optional<std::string> device_;
  CommsTimings timings_;
  std::shared_ptr<std::atomic<std::size_t>> dropped_lines_ = std::make_shared<std::atomic<std::size_t>>(0);
};

}  // namespace velquist
