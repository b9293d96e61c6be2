#pragma once
// What every transport to the logger shares: the exceptions it raises, its timing constants and the
// contract the protocol client talks to, so the client can hold any transport.
#include "util/sync.h"

#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Whether the bytes are well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The most received lines a connection keeps for the client.
inline constexpr std::size_t RX_QUEUE_LINES = 5;

// The receive queue of one connection of the serial or Wi-Fi transport. Its reader never waits on it: a
// line that finds RX_QUEUE_LINES lines waiting is dropped, so a client that falls behind (or a logger that
// floods) loses the newest lines rather than stalling the link or growing memory without bound. Each
// overflow (from the first dropped line until a line is queued again) is logged as one warning, however
// many lines it drops, and its count at debug level when it ends. offer() is called by one reader thread.
class ReceiveQueue {
 public:
  explicit ReceiveQueue(std::string tag) : tag_(std::move(tag)) {}

  // Queues the line, or drops it when the queue is full or closed; returns whether it was queued.
  bool offer(std::string line);
  // The oldest line, waiting at most timeout seconds; no value when none came.
  std::optional<std::string> get(double timeout_seconds) { return lines_.get(timeout_seconds); }
  // Ends every wait at once; later lines are refused.
  void close() { lines_.close(); }
  // Lines dropped so far because the queue was full.
  std::size_t dropped() const { return dropped_.load(); }

 private:
  BlockingQueue<std::string> lines_{RX_QUEUE_LINES};
  std::string tag_;                        // the transport's name, for its log lines
  std::atomic<std::size_t> dropped_{0};
  std::size_t overflow_dropped_ = 0;       // lines dropped by the current overflow; the reader's only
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

  std::optional<std::string> device() const {
    std::lock_guard lock(device_mutex_);
    return device_;
  }
  void set_device(std::optional<std::string> device) {
    std::lock_guard lock(device_mutex_);
    device_ = std::move(device);
  }
  const CommsTimings& timings() const { return timings_; }

 private:
  mutable std::mutex device_mutex_;
  std::optional<std::string> device_;
  CommsTimings timings_;
};

}  // namespace velquist
