#include "comms/socket/socket_connection.h"

#include "util/json.h"
#include "util/log.h"
#include "util/system_text.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velquist {

namespace {

std::string socket_errno_text(int err) { return system_error_text(err); }

timeval to_timeval(double seconds) {
  timeval tv{};
  seconds = std::max(seconds, 0.001);
  tv.tv_sec = static_cast<time_t>(seconds);
  tv.tv_usec = static_cast<suseconds_t>(std::lround((seconds - std::floor(seconds)) * 1e6));
  if (tv.tv_usec >= 1000000) {
    tv.tv_sec += 1;
    tv.tv_usec -= 1000000;
  }
  return tv;
}

void set_timeouts(int fd, double seconds, bool send_too) {
  timeval tv = to_timeval(seconds);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  if (send_too) ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

sockaddr_in ipv4_endpoint(const std::string& address, int port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
  return sa;
}

// Closes a descriptor when it goes out of scope.
struct FdGuard {
  int fd;
  ~FdGuard() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

// One TCP socket. Threads that use it hold a reference, so the descriptor is released only after the
// last of them returned: closing never pulls a descriptor from under a blocked receive or send, and a
// number reused by a later socket can never be written to by an old thread.
class SocketConnection::Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() { ::close(fd_); }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }
  // Wakes every thread blocked on the socket; their calls return at once.
  void shutdown() { ::shutdown(fd_, SHUT_RDWR); }

 private:
  int fd_;
};

std::string printable_datagram(std::string_view data) {
  constexpr std::size_t kMax = 200;
  constexpr std::string_view kCut = "...";
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  std::size_t cut_at = 0;  // the longest whole-piece prefix that leaves room for the cut mark
  // Masked whole before it is cut, so no credential's value is shown, however the datagram ends.
  for (const char ch : vlog::mask_credentials(data)) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c >= 0x7f) {
      out += std::string("\\x") + kHex[c >> 4] + kHex[c & 0xf];
    } else {
      out += ch;
    }
    if (out.size() > kMax) {
      out.resize(cut_at);
      out += kCut;
      return out;
    }
    if (out.size() <= kMax - kCut.size()) cut_at = out.size();
  }
  return out;
}

bool is_ipv4_address(const std::string& text) {
  in_addr addr{};
  return ::inet_pton(AF_INET, text.c_str(), &addr) == 1;
}

std::vector<std::string> parse_beacon(std::string_view datagram) {
  Json data = json::parse_lenient(datagram);  // a datagram is one JSON object
  if (!data.is_object()) throw std::invalid_argument("datagram is not a JSON object");
  auto beacon = data.find("beacon");
  if (beacon == data.end() || !beacon->is_object()) throw std::invalid_argument("no \"beacon\" in datagram");
  auto ip = beacon->find("ip");
  if (ip == beacon->end() || !ip->is_array() || ip->empty()) throw std::invalid_argument("no \"ip\" list in beacon");
  std::vector<std::string> addresses;
  for (const auto& entry : *ip) {
    // Every address must be well-formed: the list decides where the application connects.
    if (!entry.is_string() || !is_ipv4_address(entry.get<std::string>())) {
      throw std::invalid_argument("beacon names an address that is not IPv4: " + entry.dump());
    }
    addresses.push_back(entry.get<std::string>());
  }
  return addresses;
}

SocketConnection::SocketConnection(SocketConnectionOptions options) : options_(options) {}

SocketConnection::~SocketConnection() { close(); }

std::shared_ptr<SocketConnection::Socket> SocketConnection::current() const {
  std::lock_guard lock(mutex_);
  return socket_;
}

bool SocketConnection::isOpen() const { return current() != nullptr; }

std::vector<std::string> SocketConnection::get_available_devices() {
  vlog::info("SocketConnection: listening for VQ wifi...");
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw SocketError("could not create UDP socket: " + socket_errno_text(errno), errno);
  FdGuard guard{fd};
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = htons(static_cast<uint16_t>(options_.beacon_port));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    const int err = errno;
    throw SocketError("could not bind UDP port " + std::to_string(options_.beacon_port) + ": " + socket_errno_text(err), err);
  }
  // A beacon counts only when it comes from one of the addresses it names: any other host could
  // otherwise send the application, and the configuration it writes, elsewhere.
  const auto deadline = std::chrono::steady_clock::now() + to_duration(options_.SCAN_TIMEOUT);
  for (;;) {
    const double left = Seconds(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      vlog::info("SocketConnection: found no VQ wifi (timeout listening for UDP beacon)");
      return {};
    }
    set_timeouts(fd, left, false);
    std::string data(BEACON_RECEIVE_BUFFER_SIZE, '\0');
    sockaddr_in sender{};
    socklen_t sender_len = sizeof sender;
    ssize_t n;
    do {
      n = ::recvfrom(fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&sender), &sender_len);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      const int err = errno;
      if (err == EAGAIN || err == EWOULDBLOCK) {
        vlog::info("SocketConnection: found no VQ wifi (timeout listening for UDP beacon)");
      } else {
        vlog::error("SocketConnection: error getting available devices: {}", socket_errno_text(err));
      }
      return {};
    }
    data.resize(static_cast<std::size_t>(n));
    char sender_text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &sender.sin_addr, sender_text, sizeof sender_text);
    const std::string shown = printable_datagram(data);
    vlog::info("SocketConnection: got UDP data {}", shown);
    vlog::info("SocketConnection: datagram from {}:{}", sender_text, ntohs(sender.sin_port));
    std::vector<std::string> addresses;
    try {
      addresses = parse_beacon(data);
    } catch (const Json::exception& e) {
      vlog::warning("SocketConnection: JSONDecodeError: {} | {}", shown, json::parse_failure(e));
      return {};
    } catch (const std::exception& e) {
      vlog::error("SocketConnection: error getting available devices: {}", printable_datagram(e.what()));
      return {};
    }
    if (std::find(addresses.begin(), addresses.end(), sender_text) != addresses.end()) return addresses;
    vlog::warning("SocketConnection: ignoring a beacon from {} that does not name its sender", sender_text);
  }
}

void SocketConnection::open(const std::string& address) {
  if (!is_ipv4_address(address)) throw InvalidAddressException(address + " is not a valid IP address");
  close();
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) throw SocketError("could not create socket: " + socket_errno_text(errno), errno);
  auto socket = std::make_shared<Socket>(fd);

  // Connect without blocking, so the connect time-out is READ_TIMEOUT like every other wait.
  sockaddr_in remote = ipv4_endpoint(address, options_.port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
    if (errno != EINPROGRESS) {
      const int err = errno;
      throw SocketError(socket_errno_text(err), err);
    }
    pollfd pfd{fd, POLLOUT, 0};
    const int timeout_ms = static_cast<int>(std::ceil(options_.READ_TIMEOUT * 1000));
    int r;
    do {
      r = ::poll(&pfd, 1, timeout_ms);
    } while (r < 0 && errno == EINTR);
    if (r == 0) throw SocketTimeoutError("timed out");
    if (r < 0) {
      const int err = errno;
      throw SocketError(socket_errno_text(err), err);
    }
    int err = 0;
    socklen_t len = sizeof err;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
    if (err != 0) throw SocketError(socket_errno_text(err), err);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  set_timeouts(fd, options_.READ_TIMEOUT, true);

  std::lock_guard lock(mutex_);
  socket_ = std::move(socket);
  clear_rx();
}

void SocketConnection::close() {
  std::shared_ptr<Socket> socket;
  {
    std::lock_guard lock(mutex_);
    socket = std::exchange(socket_, nullptr);
    clear_rx();
  }
  if (socket) socket->shutdown();
}

void SocketConnection::clear_rx() {
  rx_buffer_.clear();
  rx_scanned_ = 0;
  rx_dropping_ = false;
}

std::optional<std::string> SocketConnection::take_line() {
  while (true) {
    // Only the bytes not searched yet (and the last one, which may be the CR of a CR LF), so a long line
    // costs one pass, not one per receive.
    const std::size_t from = rx_scanned_ > 0 ? rx_scanned_ - 1 : 0;
    if (rx_dropping_) {
      // The rest of a line that was too long goes up to its line feed.
      const auto lf = rx_buffer_.find('\n', from);
      if (lf == std::string::npos) {
        rx_buffer_.clear();
        rx_scanned_ = 0;
        return std::nullopt;
      }
      rx_buffer_.erase(0, lf + 1);
      rx_scanned_ = 0;
      rx_dropping_ = false;
      continue;
    }
    const auto pos = rx_buffer_.find("\r\n", from);
    if (pos != std::string::npos) {
      if (pos > MAX_LINE) {
        // Whole in the buffer but too long: dropped like one that is still arriving.
        long_lines_.count();
        rx_buffer_.erase(0, pos + 2);
        rx_scanned_ = 0;
        continue;
      }
      std::string line = rx_buffer_.substr(0, pos);
      rx_buffer_.erase(0, pos + 2);
      rx_scanned_ = 0;
      return line;
    }
    rx_scanned_ = rx_buffer_.size();
    // No CR LF yet: the bytes so far are one line, over the limit once it cannot end within it (a last CR
    // may still be the start of its terminator).
    const bool pending_cr = !rx_buffer_.empty() && rx_buffer_.back() == '\r';
    if (rx_buffer_.size() - (pending_cr ? 1 : 0) <= MAX_LINE) return std::nullopt;
    long_lines_.count();
    rx_dropping_ = true;
    rx_scanned_ = 0;
    rx_buffer_.clear();
    return std::nullopt;
  }
}

void SocketConnection::report_rest() {
  not_utf8_.report_rest();
  long_lines_.report_rest();
}

std::optional<std::string> SocketConnection::read_line(const ThreadEvent& keep_reading) {
  int timeouts = 0;
  while (keep_reading.is_set()) {
    // The last lines of a burst that was not UTF-8 are told while the reader waits for more.
    not_utf8_.report_due();
    std::shared_ptr<Socket> socket;
    std::optional<std::string> line;
    {
      std::lock_guard lock(mutex_);
      socket = socket_;
      line = take_line();
    }
    long_lines_.report_due();
    if (line) {
      // A byte that is not UTF-8 (a name kept in Latin-1) costs only itself.
      line = not_utf8_.decode(std::move(*line));
      // By its length only: the client's own Rx line shows it masked once it has read it as JSON, and a line
      // that is no JSON (the tail of one cut short) may hold a password whose name it lost.
      vlog::debug("SocketConnection: returning data ({} bytes)", line->size());
      return line;
    }
    if (!socket) throw PortNotOpenException(std::string(PORT_CLOSED));

    char buf[MSG_RECEIVE_BUFFER_SIZE];
    const ssize_t n = ::recv(socket->fd(), buf, sizeof buf, 0);
    const int err = errno;
    if (!keep_reading.is_set()) return std::nullopt;  // the connection is being closed
    if (n > 0) {
      std::lock_guard lock(mutex_);
      if (socket_ == socket) rx_buffer_.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (current() != socket) throw PortNotOpenException(std::string(PORT_CLOSED));  // closed meanwhile
    if (n == 0) {
      close();
      throw ConnectionResetError("connection closed by the logger", 0);
    }
    if (err == EINTR) continue;
    if (err == EAGAIN || err == EWOULDBLOCK) {
      vlog::error("SocketConnection: timeout");
      if (++timeouts > 3) {
        vlog::error("SocketConnection: max timeouts when reading, closing");
        close();
        throw SocketTimeoutError("timed out");
      }
      continue;
    }
    if (err == ECONNRESET || err == ECONNABORTED || err == EPIPE || err == ENOTCONN || err == ETIMEDOUT ||
        err == EHOSTUNREACH || err == ENETUNREACH || err == ENETDOWN) {
      // The connection is gone; receiving again would only repeat the error.
      vlog::error("SocketConnection: connection reset: {}", socket_errno_text(err));
      close();
      throw ConnectionResetError(socket_errno_text(err), err);
    }
    vlog::error("SocketConnection: error: {}", socket_errno_text(err));
  }
  return std::nullopt;
}

void SocketConnection::write(std::string_view data) {
  auto socket = current();
  if (!socket) throw PortNotOpenException(std::string(PORT_CLOSED));
  std::size_t sent = 0;
  while (sent < data.size()) {
    const ssize_t n = ::send(socket->fd(), data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n >= 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    const int err = errno;
    if (err == EINTR) continue;
    if (err == EAGAIN || err == EWOULDBLOCK) throw SocketTimeoutError("timed out sending");
    throw SocketError(socket_errno_text(err), err);
  }
}

}  // namespace velquist
