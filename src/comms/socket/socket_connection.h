#pragma once
// The socket layer under the Wi-Fi transport: discovery of the logger by its UDP beacon, the TCP
// connection to it, and CR LF line reading and writing. POSIX sockets with time-outs, so the
// transport's reader and writer threads block on the socket directly (one receives, one sends).
#include "comms/commscommon.h"
#include "util/sync.h"

#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velquist {

namespace socketconnection {
inline constexpr double READ_TIMEOUT = 2;  // TCP connect and receive time-out (s)
inline constexpr double SCAN_TIMEOUT = 3;  // how long discovery listens for a beacon (s)
}  // namespace socketconnection

// An address that is not an IPv4 address in dotted form.
class InvalidAddressException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An error of the socket itself (bind, connect, receive, send); `code` is the system's error number.
class SocketError : public std::runtime_error {
 public:
  SocketError(const std::string& what, int code) : std::runtime_error(what), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// No answer within the socket's time-out (connect, or the last of the tolerated receive time-outs).
class SocketTimeoutError : public SocketError {
 public:
  explicit SocketTimeoutError(const std::string& what) : SocketError(what, 0) {}
};

// The logger reset or closed the connection.
class ConnectionResetError : public SocketError {
 public:
  using SocketError::SocketError;
};

// A received datagram as it may be logged: control characters, backslashes and bytes outside ASCII
// escaped (\n, \x1b, ...), at most 200 characters, ending in "..." when cut.
std::string printable_datagram(std::string_view data);

// Whether the text is an IPv4 address in strict dotted form ("127.0.0.1"; not "127.1", not a name).
bool is_ipv4_address(const std::string& text);

// The addresses a beacon datagram names under "beacon"/"ip". Throws std::invalid_argument when the
// datagram is JSON but no beacon (no "beacon", no non-empty "ip" list) or names anything that is not
// a well-formed IPv4 address; throws Json::parse_error when it is not JSON.
std::vector<std::string> parse_beacon(std::string_view datagram);

struct SocketConnectionOptions {
  int port = 7223;         // the logger's TCP port
  int beacon_port = 7223;  // the UDP port discovery listens on
  double READ_TIMEOUT = socketconnection::READ_TIMEOUT;
  double SCAN_TIMEOUT = socketconnection::SCAN_TIMEOUT;
};

class SocketConnection {
 public:
  static constexpr std::size_t MSG_RECEIVE_BUFFER_SIZE = 32;
  static constexpr std::size_t BEACON_RECEIVE_BUFFER_SIZE = 4096;
  static constexpr int PORT = 7223;
  // The longest line read_line passes on, in bytes without its CR LF; a longer one is dropped up to its line
  // feed, and no more than this is kept of it meanwhile. Such lines are told in one warning with their count
  // at most once a second.
  static constexpr std::size_t MAX_LINE = 1 << 20;

  explicit SocketConnection(SocketConnectionOptions options = {});
  ~SocketConnection();
  SocketConnection(const SocketConnection&) = delete;
  SocketConnection& operator=(const SocketConnection&) = delete;

  // Listens for a beacon datagram and returns the addresses it names, or an empty list (nothing within
  // SCAN_TIMEOUT, not JSON, not a beacon). A beacon whose sender is not among the addresses it names is
  // logged and ignored, and listening goes on until SCAN_TIMEOUT. A port that cannot be bound raises
  // SocketError.
  std::vector<std::string> get_available_devices();
  // Connects to (address, port) within READ_TIMEOUT. InvalidAddressException for an address that is
  // not IPv4; SocketTimeoutError or SocketError when the connection fails.
  void open(const std::string& address);
  bool isOpen() const;
  // Closes the socket if any and empties the receive buffer. Safe while another thread is blocked
  // on the socket: that call returns at once and the descriptor is released after it.
  void close();
  // The next line without its CR LF. Bytes are split into lines before they are decoded, so a
  // character split across two receives arrives whole. Returns no value once keep_reading is cleared.
  // Up to three receive time-outs are tolerated per call; the fourth closes the connection and raises
  // SocketTimeoutError. A reset or closed connection closes it and raises ConnectionResetError; bytes that
  // are not UTF-8 read as U+FFFD (NotUtf8Lines); a closed socket raises PortNotOpenException.
  std::optional<std::string> read_line(const ThreadEvent& keep_reading);
  // Tells the lines too long or not UTF-8 that read_line counted and did not tell yet: the reader calls it as
  // it ends, so no count is lost with the connection.
  void report_rest();
  // Sends all of the text as UTF-8; SocketError (or PortNotOpenException) when it cannot.
  void write(std::string_view data);
  void flushInput() {}
  void flushOutput() {}

  const SocketConnectionOptions& options() const { return options_; }

 private:
  class Socket;
  std::shared_ptr<Socket> current() const;

  SocketConnectionOptions options_;
  // A whole line from the receive buffer when one is there; drops a line longer than MAX_LINE and counts it
  // (long_lines_, told by read_line). Under mutex_.
  std::optional<std::string> take_line();
  void clear_rx();

  mutable std::mutex mutex_;  // socket_ and the receive buffer
  std::shared_ptr<Socket> socket_;
  std::string rx_buffer_;  // bytes received but not yet returned as a line
  std::size_t rx_scanned_ = 0;  // bytes at the start of rx_buffer_ known to hold no CR LF
  bool rx_dropping_ = false;    // inside a line longer than MAX_LINE: bytes go up to its line feed
  NotUtf8Lines not_utf8_{"SocketConnection"};  // the reader's only
  // Lines over MAX_LINE (take_line counts them): the reader's only.
  RxLineWarning long_lines_{[](std::size_t n) { return long_lines_text("SocketConnection", MAX_LINE, n); }};
};

}  // namespace velquist
