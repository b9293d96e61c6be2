/*
 * Accepts clients on one thread and gives each its own, which reads a request head, connects
 * upstream and relays bytes. Each wait for input also polls the read end of wake_, so a single
 * byte from the destructor ends them all. mutex_ guards the two record lists and the thread list
 * that the accept loop fills. The destructor joins the accept thread first, because only then can
 * threads_ no longer grow.
 */
#include "support/connect_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace velquist::test {

namespace {

// Checked before each read, so a head that passes this size in its last read is still accepted if
// its blank line came with it.
constexpr std::size_t kProxyMaxHead = 16 * 1024;

// send() may take only part of the data, so the loop goes on from where it stopped. MSG_NOSIGNAL
// turns a closed peer into an error return instead of a SIGPIPE that could end the test process.
bool proxy_send_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// A socket connected to 127.0.0.1:port, or -1.
int proxy_connect_loopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The names the proxy reaches: this machine only.
bool proxy_loopback_host(const std::string& host) {
  const std::string tail = ".localhost";
  return host == "127.0.0.1" || host == "localhost" ||
         (host.size() > tail.size() && host.compare(host.size() - tail.size(), tail.size(), tail) == 0);
}

}  // namespace

ConnectProxy::ConnectProxy() {
  if (::pipe(wake_) != 0) throw std::runtime_error("ConnectProxy: pipe failed");
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 16) != 0) {
    throw std::runtime_error("ConnectProxy: cannot listen on 127.0.0.1");
  }
  // The zeroed addr asked for port 0, so the kernel chose a free one; getsockname() tells which.
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  accept_thread_ = std::thread([this] { accept_loop(); });
}

ConnectProxy::~ConnectProxy() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // Every thread polls the pipe's read end, so one write wakes them all.
  const char stop = 's';
  // No thread reads the byte out, so the pipe stays readable for those that poll it later.
  [[maybe_unused]] const auto written = ::write(wake_[1], &stop, 1);
  accept_thread_.join();
  for (auto& t : threads_) t.join();
  ::close(listen_fd_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

std::string ConnectProxy::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> ConnectProxy::tunnels() const {
  std::lock_guard lock(mutex_);
  return tunnels_;
}

std::vector<std::string> ConnectProxy::forwarded() const {
  std::lock_guard lock(mutex_);
  return forwarded_;
}

void ConnectProxy::accept_loop() {
  for (;;) {
    pollfd p[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(p, 2, -1) < 0 || p[1].revents) return;
    const int client = ::accept(listen_fd_, nullptr, nullptr);
    if (client < 0) continue;
    std::lock_guard lock(mutex_);
    threads_.emplace_back([this, client] { serve(client); });
  }
}

void ConnectProxy::serve(int client) {
  // "CONNECT 127.0.0.1:443 HTTP/1.1\r\n...\r\n\r\n"
  std::string head;
  char buf[16 * 1024];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < kProxyMaxHead) {
    pollfd p[2] = {{client, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(p, 2, -1) <= 0 || p[1].revents) return (void)::close(client);
    const ssize_t n = ::recv(client, buf, sizeof buf, 0);
    if (n <= 0) return (void)::close(client);
    head.append(buf, static_cast<std::size_t>(n));
  }
  // A head that filled the limit without its blank line is refused, not read past its end.
  const std::size_t head_end = head.find("\r\n\r\n");
  if (head_end == std::string::npos) {
    const std::string refused = "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    proxy_send_all(client, refused.data(), refused.size());
    ::close(client);
    return;
  }
  const std::size_t sp1 = head.find(' ');
  const std::size_t sp2 = head.find(' ', sp1 + 1);
  const std::string method = head.substr(0, sp1);
  const std::string target = sp1 == std::string::npos ? "" : head.substr(sp1 + 1, sp2 - sp1 - 1);
  // CONNECT names "host:port"; a plain request "http://host[:port]/path".
  const bool tunnel = method == "CONNECT";
  const std::string scheme = "http://";
  const bool plain = !tunnel && target.compare(0, scheme.size(), scheme) == 0;
  const std::size_t authority_end = plain ? std::min(target.find('/', scheme.size()), target.size()) : target.size();
  const std::string authority = plain ? target.substr(scheme.size(), authority_end - scheme.size()) : target;
  const std::size_t colon = authority.rfind(':');
  const std::string host = authority.substr(0, colon);
  // A plain request without a port means 80; a CONNECT without one gets -1 and is refused with 403
  // below.
  const int port = colon == std::string::npos ? (plain ? 80 : -1) : std::atoi(authority.c_str() + colon + 1);
  int upstream = -1;
  if ((tunnel || plain) && port > 0 && proxy_loopback_host(host)) upstream = proxy_connect_loopback(port);
  if (upstream < 0) {
    const std::string refused = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    proxy_send_all(client, refused.data(), refused.size());
    ::close(client);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    if (tunnel) {
      tunnels_.push_back(target);
    } else {
      forwarded_.push_back(head.substr(0, head_end));
    }
  }
  // For a tunnel, bytes the client sent after its head belong to it; a plain request goes on with its
  // address as a path.
  const std::string reply = tunnel ? "HTTP/1.1 200 Connection established\r\n\r\n" : "";
  const std::string path = authority_end < target.size() ? target.substr(authority_end) : "/";
  const std::string early =
      tunnel ? head.substr(head_end + 4) : method + " " + path + head.substr(sp2 == std::string::npos ? head.size() : sp2);
  if (proxy_send_all(client, reply.data(), reply.size()) && proxy_send_all(upstream, early.data(), early.size())) {
    for (;;) {
      pollfd p[3] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (::poll(p, 3, -1) <= 0 || p[2].revents) break;
      // A hang-up also sets revents: once the remaining data is read, recv() returns 0 and the
      // relay ends for both directions.
      const int from = p[0].revents ? client : upstream;
      const int to = from == client ? upstream : client;
      const ssize_t n = ::recv(from, buf, sizeof buf, 0);
      if (n <= 0 || !proxy_send_all(to, buf, static_cast<std::size_t>(n))) break;
    }
  }
  ::close(upstream);
  ::close(client);
}

}  // namespace velquist::test
