/*
 * Plays a logger on the network: one background thread accepts a TCP client, feeds what it sends
 * to the scripted logger, writes the answers back and sends UDP beacons. Replies, streamed samples
 * and text from send_line() or send_raw() all pass through one queue, pending_, which the thread
 * drains as entries fall due. The public methods only change state under mutex_; the thread
 * notices on its next pass, after a poll of at most 2 ms, so nothing has to wake it.
 */
#include "support/fake_logger_wifi.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velquist::test {

namespace {

// Takes numeric IPv4 text only, so a host name such as "localhost" throws. Port 0 leaves the
// choice of port to bind.
sockaddr_in loopback(int port, const std::string& address = "127.0.0.1") {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  if (::inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1) throw std::invalid_argument("not IPv4: " + address);
  return sa;
}

std::runtime_error sys_error(const std::string& what) { return std::runtime_error(what + ": " + std::strerror(errno)); }

}  // namespace

std::string FakeLoggerWifi::default_beacon() { return R"({"beacon":{"ip":["127.0.0.1"]}})"; }

FakeLoggerWifi::FakeLoggerWifi(FakeLogger logger, FakeWifiOptions options)
    : logger_(logger), options_(options), beacon_(default_beacon()), beacon_enabled_(options.beacon) {
  tcp_port_ = options_.tcp_port;
  bind_listener(options_.listening);
  udp_fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (udp_fd_ < 0) throw sys_error("fake logger: UDP socket");
  // Beacons leave from the logger's own address.
  sockaddr_in from = loopback(0, options_.address);
  if (::bind(udp_fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
    throw sys_error("fake logger: bind UDP " + options_.address);
  }
  // Started last, because run() uses both sockets from its first pass; a failure above throws
  // before there is a thread to join.
  thread_ = std::thread([this] { run(); });
}

FakeLoggerWifi::~FakeLoggerWifi() {
  {
    // The lock must be released before the join: run() takes the same mutex to see stop_, so
    // holding it here would deadlock. The descriptors are closed only after the thread has ended.
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  if (thread_.joinable()) thread_.join();
  for (int fd : {listen_fd_, client_fd_, udp_fd_}) {
    if (fd >= 0) ::close(fd);
  }
}

// Binds the TCP port on the logger's address and listens when asked. A bound socket that does not listen refuses
// connections, and the port stays ours.
void FakeLoggerWifi::bind_listener(bool listen_now) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listen_fd_ < 0) throw sys_error("fake logger: TCP socket");
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa = loopback(tcp_port_, options_.address);
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    throw sys_error("fake logger: bind " + options_.address + ":" + std::to_string(tcp_port_));
  }
  // Reads back the port actually bound: a requested 0 becomes the number the system picked, which
  // tcp_port() then reports.
  socklen_t len = sizeof sa;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&sa), &len);
  tcp_port_ = ntohs(sa.sin_port);
  if (listen_now && ::listen(listen_fd_, 4) != 0) throw sys_error("fake logger: listen");
  listening_ = listen_now;
}

void FakeLoggerWifi::set_beacon(std::string datagram) {
  std::lock_guard lock(mutex_);
  beacon_ = std::move(datagram);
}

void FakeLoggerWifi::set_beacon_enabled(bool enabled) {
  std::lock_guard lock(mutex_);
  beacon_enabled_ = enabled;
}

void FakeLoggerWifi::set_listening(bool listening) {
  std::lock_guard lock(mutex_);
  if (listening == listening_) return;
  if (listening) {
    if (::listen(listen_fd_, 4) != 0) throw sys_error("fake logger: listen");
  } else {
    // Stops listening on the same socket (no new bind that another program could race for).
    ::shutdown(listen_fd_, SHUT_RDWR);
  }
  listening_ = listening;
}

void FakeLoggerWifi::send_line(const std::string& text, double delay) { send_raw(text + "\r\n", delay); }

void FakeLoggerWifi::send_raw(std::string bytes, double delay) { enqueue({FakeOutput{std::move(bytes), delay}}); }

void FakeLoggerWifi::enqueue(std::vector<FakeOutput> outputs) {
  std::lock_guard lock(mutex_);
  for (auto& o : outputs) pending_.schedule(std::move(o.bytes), o.delay);
}

void FakeLoggerWifi::drop_client() {
  std::lock_guard lock(mutex_);
  if (client_fd_ >= 0) ::close(client_fd_);
  client_fd_ = -1;
  // Output queued for the old connection must not reach the next client.
  pending_.clear();
}

int FakeLoggerWifi::connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

bool FakeLoggerWifi::client_connected() const {
  std::lock_guard lock(mutex_);
  return client_fd_ >= 0;
}

void FakeLoggerWifi::run() {
  using Clock = std::chrono::steady_clock;
  // Due at once, so an enabled beacon goes out on the first pass rather than after a full
  // interval.
  auto next_beacon = Clock::now();
  char buf[1024];
  for (;;) {
    pollfd fds[2];
    int nfds = 0;
    {
      // The descriptors are copied under the lock, but the poll runs without it, so callers are
      // not held up meanwhile.
      std::lock_guard lock(mutex_);
      if (stop_) return;
      if (listening_) fds[nfds++] = pollfd{listen_fd_, POLLIN, 0};
      if (client_fd_ >= 0) fds[nfds++] = pollfd{client_fd_, POLLIN, 0};
    }
    ::poll(fds, static_cast<nfds_t>(nfds), 2);

    std::string received;
    {
      std::lock_guard lock(mutex_);
      if (listening_) {
        int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
          // One connection at a time, as on the logger: a new one replaces the old.
          if (client_fd_ >= 0) ::close(client_fd_);
          client_fd_ = fd;
          pending_.clear();
          ++connections_;
        }
      }
      if (client_fd_ >= 0) {
        // The socket does not block, so it is tried on each pass whatever poll reported. A result
        // of 0 means the peer closed; EAGAIN only means there is nothing to read yet.
        ssize_t n = ::recv(client_fd_, buf, sizeof buf, 0);
        if (n > 0) {
          received.assign(buf, static_cast<std::size_t>(n));
        } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
          ::close(client_fd_);  // the application closed the connection
          client_fd_ = -1;
          pending_.clear();
        }
      }
    }
    // Must stay outside the locked block above, since enqueue() takes mutex_ itself and the mutex
    // is not recursive.
    if (!received.empty()) enqueue(logger_.feed(received));
    // Samples streamed as after setTelemetry, to the connected application only.
    if (client_connected()) enqueue(logger_.due(Clock::now()));

    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    if (beacon_enabled_ && now >= next_beacon) {
      sockaddr_in to = loopback(options_.beacon_port);
      ::sendto(udp_fd_, beacon_.data(), beacon_.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
      // Counted from the actual sending time, so a late pass causes no burst: with an interval of
      // 1.0, a beacon sent at 5.3 s puts the next at 6.3 s.
      next_beacon = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options_.beacon_interval));
    }
    // Write what is due, in order, one output per pass so that parts sent apart arrive apart.
    if (client_fd_ >= 0 && !pending_.empty() && pending_.front().due <= now) {
      auto& p = pending_.front();
      ssize_t w = ::send(client_fd_, p.bytes.data(), p.bytes.size(), MSG_NOSIGNAL);
      // After a partial write the rest stays at the front: if 10 of 25 bytes go out, the other 15
      // follow on a later pass, before any later entry. A failed send removes nothing.
      if (w > 0) p.bytes.erase(0, static_cast<std::size_t>(w));
      if (p.bytes.empty()) pending_.pop_front();
    }
  }
}

}  // namespace velquist::test
