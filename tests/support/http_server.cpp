/*
 * Runs a loopback HTTP server: one thread accepts connections and starts a further thread for
 * each, which parses requests, runs the handler, records the request and answers, over and over
 * until the connection ends. One mutex guards the stop flag, handler, recorded requests, open
 * sockets and connection threads. Waits for input are short polls, so that a stop is noticed
 * between them. Stopping joins the accepting thread before the others, because it is the one that
 * adds to their list.
 */
#include "support/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace velquist::test {

namespace {

// Milliseconds a waiting thread may sleep before it looks at the stop flag again.
constexpr int kPollMs = 50;
// find() gives up once more than this is buffered without the marker.
constexpr std::size_t kMaxRequestBytes = 16 * 1024 * 1024;

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // tolower is undefined for negative values, which a plain char may hold, hence the
           // casts.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return std::string(s);
}

// Reads from fd into buf until pred(buf) gives a position; no value on close, error or stop.
class Reader {
 public:
  // Keeps references to the server's flag and mutex, so it must not outlive the server; stop()
  // joins the threads that own readers.
  Reader(int fd, const bool& stopping, std::mutex& m) : fd_(fd), stopping_(stopping), mutex_(m) {}

  // Makes sure at least n bytes are buffered.
  bool fill(std::size_t n) {
    while (buf_.size() < n) {
      if (!read_some()) return false;
    }
    return true;
  }
  // Position just past the next "\r\n" (or "\r\n\r\n" when block), reading as needed.
  std::optional<std::size_t> find(std::string_view marker) {
    std::size_t from = 0;
    for (;;) {
      auto pos = buf_.find(marker, from);
      if (pos != std::string::npos) return pos + marker.size();
      // Resumes early enough to catch a marker split over two reads: with 100 bytes buffered and a
      // marker of 4, at 97.
      from = buf_.size() >= marker.size() ? buf_.size() - marker.size() + 1 : 0;
      if (buf_.size() > kMaxRequestBytes || !read_some()) return std::nullopt;
    }
  }
  std::string take(std::size_t n) {
    std::string out = buf_.substr(0, n);
    // Bytes past n stay buffered, as they may already belong to the next chunk or request.
    buf_.erase(0, n);
    return out;
  }

 private:
  bool read_some() {
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        // The lock is released before the poll, so an idle connection does not hold up the others.
        if (stopping_) return false;
      }
      pollfd p{fd_, POLLIN, 0};
      int r = ::poll(&p, 1, kPollMs);
      if (r < 0) return false;
      if (r == 0) continue;
      char chunk[8192];
      ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      // 0 means the peer closed or stop() shut the socket down.
      if (n <= 0) return false;
      buf_.append(chunk, static_cast<std::size_t>(n));
      return true;
    }
  }

  int fd_;
  const bool& stopping_;
  std::mutex& mutex_;
  std::string buf_;
};

bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a vanished peer into an error instead of a SIGPIPE that would end the
    // process. A send may take only part of the data, hence the loop.
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::string HttpRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (iequals(k, name)) return v;
  }
  return "";
}

HttpServer::HttpServer(Handler handler) : handler_(std::move(handler)) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listen_fd_ < 0) throw std::runtime_error("HttpServer: socket failed");
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port, which getsockname reports below.
  addr.sin_port = 0;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 16) != 0) {
    ::close(listen_fd_);
    throw std::runtime_error("HttpServer: cannot listen on 127.0.0.1");
  }
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  accept_thread_ = std::thread([this] { accept_loop(); });
}

HttpServer::~HttpServer() { stop(); }

std::string HttpServer::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void HttpServer::set_handler(Handler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

std::vector<HttpRequest> HttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t HttpServer::request_count() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

bool HttpServer::wait_for_requests(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The condition is tested before waiting, so requests recorded before the call count too.
  return cv_.wait_for(lock, timeout, [&] { return requests_.size() >= n; });
}

void HttpServer::stop() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    // Lets the destructor run after an explicit stop().
    if (stopping_) return;
    stopping_ = true;
    // Only wakes the connection threads; serve() does the closing, so a descriptor is not closed
    // twice.
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
  }
  if (accept_thread_.joinable()) accept_thread_.join();
  {
    std::lock_guard lock(mutex_);
    // Taken out under the lock but joined without it: serve() needs the mutex to finish, so
    // joining while holding it would deadlock.
    threads.swap(connection_threads_);
  }
  for (auto& t : threads) t.join();
  ::close(listen_fd_);
}

void HttpServer::accept_loop() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    pollfd p{listen_fd_, POLLIN, 0};
    if (::poll(&p, 1, kPollMs) <= 0) continue;
    int fd = ::accept(listen_fd_, nullptr, nullptr);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    // The stop may have come since the check above, and this connection would have missed its
    // shutdown pass.
    if (stopping_) {
      ::close(fd);
      return;
    }
    open_fds_.push_back(fd);
    connection_threads_.emplace_back([this, fd] { serve(fd); });
  }
}

void HttpServer::serve(int fd) {
  try {
    // std::stoul throws on a length that is not a number, and a handler may throw; an exception
    // leaving the thread's function would terminate the process.
    serve_requests(fd);
  } catch (const std::exception&) {
    // A malformed request ends its connection.
  }
  std::lock_guard lock(mutex_);
  // Unlisted and closed under one lock, so stop() cannot shut down a number that has been closed
  // and given to another socket.
  open_fds_.erase(std::remove(open_fds_.begin(), open_fds_.end(), fd), open_fds_.end());
  ::close(fd);
}

void HttpServer::serve_requests(int fd) {
  Reader reader(fd, stopping_, mutex_);
  for (;;) {
    auto head_end = reader.find("\r\n\r\n");
    if (!head_end) break;
    std::string head = reader.take(*head_end);
    HttpRequest req;
    std::size_t line_end = head.find("\r\n");
    std::string request_line = head.substr(0, line_end);
    auto sp1 = request_line.find(' ');
    // Without a first space sp1 + 1 wraps to 0, which does no harm as the next line rejects that
    // case.
    auto sp2 = request_line.find(' ', sp1 + 1);
    if (sp1 == std::string::npos || sp2 == std::string::npos) break;
    req.method = request_line.substr(0, sp1);
    // In "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, which gives the 6 characters "/a?b=1".
    req.target = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
    for (std::size_t pos = line_end + 2; pos < head.size();) {
      std::size_t end = head.find("\r\n", pos);
      if (end == std::string::npos || end == pos) break;
      std::string line = head.substr(pos, end - pos);
      auto colon = line.find(':');
      if (colon != std::string::npos) req.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
      pos = end + 2;
    }
    if (iequals(req.header("Transfer-Encoding"), "chunked")) {
      bool ok = true;
      for (;;) {
        auto size_end = reader.find("\r\n");
        if (!size_end) {
          ok = false;
          break;
        }
        // The size is hexadecimal, so "1a" means 26 bytes; stoul stops at the line end or at a ";"
        // extension.
        std::size_t size = std::stoul(reader.take(*size_end), nullptr, 16);
        // The 2 extra bytes are the line end that closes a chunk, dropped below.
        if (!reader.fill(size + 2)) {
          ok = false;
          break;
        }
        req.body += reader.take(size);
        reader.take(2);
        if (size == 0) break;
      }
      if (!ok) break;
    } else if (std::string cl = req.header("Content-Length"); !cl.empty()) {
      std::size_t n = std::stoul(cl);
      if (!reader.fill(n)) break;
      req.body = reader.take(n);
    }

    Handler handler;
    {
      std::lock_guard lock(mutex_);
      // Copied so that it runs without the lock and may itself call requests() or set_handler().
      handler = handler_;
    }
    HttpResponse resp = handler ? handler(req) : HttpResponse{};
    // Must be read before req is moved away below.
    const bool close_after = iequals(req.header("Connection"), "close");
    {
      std::lock_guard lock(mutex_);
      // Recorded before the answer is sent, so a client that has its response finds the request
      // already counted.
      requests_.push_back(std::move(req));
    }
    cv_.notify_all();

    std::string out = "HTTP/1.1 " + std::to_string(resp.status) + " " + resp.reason + "\r\n";
    for (const auto& [k, v] : resp.headers) out += k + ": " + v + "\r\n";
    // Computed from the body, so that the client can tell where this response ends on a connection
    // that stays open.
    out += "Content-Length: " + std::to_string(resp.body.size()) + "\r\n";
    if (close_after) out += "Connection: close\r\n";
    out += "\r\n" + resp.body;
    if (!send_all(fd, out) || close_after) break;
  }
}

}  // namespace velquist::test
