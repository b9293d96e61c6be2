#include "support/fake_telemetry_server.h"

#include "support/wait.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace velquist::test {

namespace {

constexpr int FAKE_TELEMETRY_POLL_MS = 20;

int open_listener(std::uint16_t port, std::uint16_t* bound, int backlog = 8) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("fake telemetry: socket failed");
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, backlog) != 0) {
    ::close(fd);
    throw std::runtime_error("fake telemetry: cannot listen on 127.0.0.1");
  }
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  if (bound) *bound = ntohs(addr.sin_port);
  return fd;
}

bool is_auth(const std::string& line) {
  try {
    Json j = Json::parse(line);
    return j.is_object() && j.contains("cmd") && j["cmd"].is_object() && j["cmd"].contains("auth");
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

FakeTelemetryServer::FakeTelemetryServer() {
  listen_fd_ = open_listener(0, &port_);
  if (::pipe(wake_pipe_) != 0) throw std::runtime_error("fake telemetry: pipe failed");
  thread_ = std::thread([this] { run(); });
}

FakeTelemetryServer::~FakeTelemetryServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  char c = 0;
  (void)::write(wake_pipe_[1], &c, 1);
  thread_.join();
  for (int fd : retired_fds_) ::close(fd);
  if (client_fd_ >= 0) ::close(client_fd_);
  if (listen_fd_ >= 0) ::close(listen_fd_);
  if (filler_fd_ >= 0) ::close(filler_fd_);
  if (stalled_fd_ >= 0) ::close(stalled_fd_);
  ::close(wake_pipe_[0]);
  ::close(wake_pipe_[1]);
}

void FakeTelemetryServer::run() {
  for (;;) {
    pollfd fds[3];
    int n = 0;
    int listen_fd, client_fd;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      // Sockets the test let go are closed here, between polls, so none is closed (and its number given
      // to another socket) while this thread still waits on it or reads from it.
      if (!retired_fds_.empty()) {
        for (int fd : retired_fds_) ::close(fd);
        retired_fds_.clear();
        cv_.notify_all();
      }
      listen_fd = listen_fd_;
      client_fd = client_fd_;
    }
    fds[n++] = pollfd{wake_pipe_[0], POLLIN, 0};
    if (listen_fd >= 0) fds[n++] = pollfd{listen_fd, POLLIN, 0};
    if (client_fd >= 0) fds[n++] = pollfd{client_fd, POLLIN, 0};
    if (::poll(fds, static_cast<nfds_t>(n), FAKE_TELEMETRY_POLL_MS) <= 0) continue;
    for (int i = 0; i < n; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      if (fds[i].fd == wake_pipe_[0]) {
        char buf[16];
        (void)::read(wake_pipe_[0], buf, sizeof buf);
      } else if (fds[i].fd == listen_fd) {
        int fd = ::accept(listen_fd, nullptr, nullptr);
        if (fd < 0) continue;
        std::lock_guard lock(mutex_);
        if (client_fd_ >= 0) ::close(client_fd_);  // one client at a time: the newest wins
        client_fd_ = fd;
        ++connections_;
        partial_.clear();
        cv_.notify_all();
      } else if (fds[i].fd == client_fd) {
        char chunk[8192];
        ssize_t got = ::recv(client_fd, chunk, sizeof chunk, 0);
        std::unique_lock lock(mutex_);
        if (client_fd_ != client_fd) continue;
        if (got <= 0) {
          ::close(client_fd_);
          client_fd_ = -1;
          cv_.notify_all();
          continue;
        }
        partial_.append(chunk, static_cast<std::size_t>(got));
        for (auto lf = partial_.find('\n'); lf != std::string::npos; lf = partial_.find('\n')) {
          std::string line = partial_.substr(0, lf);
          partial_.erase(0, lf + 1);
          lines_.push_back(Line{connections_, line});
          if (is_auth(line) && auth_reply_) {
            std::string reply = auth_reply_->dump() + "\n";
            (void)::send(client_fd_, reply.data(), reply.size(), MSG_NOSIGNAL);
          }
        }
        cv_.notify_all();
      }
    }
  }
}

void FakeTelemetryServer::set_auth_reply(std::optional<Json> reply) {
  std::lock_guard lock(mutex_);
  auth_reply_ = std::move(reply);
}

bool FakeTelemetryServer::send(const std::string& bytes) {
  std::lock_guard lock(mutex_);
  if (client_fd_ < 0) return false;
  return ::send(client_fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

void FakeTelemetryServer::close_client() {
  std::lock_guard lock(mutex_);
  if (client_fd_ >= 0) {
    ::shutdown(client_fd_, SHUT_RDWR);
    retired_fds_.push_back(client_fd_);
    client_fd_ = -1;
  }
  cv_.notify_all();
  char c = 0;
  (void)::write(wake_pipe_[1], &c, 1);
}

void FakeTelemetryServer::refuse() {
  std::unique_lock lock(mutex_);
  if (listen_fd_ >= 0) {
    // Shutting the socket down stops the listening at once; the server thread, which may be polling it
    // right now, closes it between polls.
    ::shutdown(listen_fd_, SHUT_RDWR);
    retired_fds_.push_back(listen_fd_);
    listen_fd_ = -1;
  }
  char c = 0;
  (void)::write(wake_pipe_[1], &c, 1);
  // Until the server thread has let go of the old listener its number stays taken, so no socket opened
  // after this (the stalled listener) can get that number and be accepted from in its place.
  cv_.wait(lock, [this] { return retired_fds_.empty() || stopping_; });
}

void FakeTelemetryServer::stall() {
  refuse();
  std::lock_guard lock(mutex_);
  if (stalled_fd_ >= 0) return;
  // A listener with a backlog of 0 queues one finished connection; while that one waits to be taken, the
  // system drops every further request unanswered and the requester keeps repeating it.
  stalled_fd_ = open_listener(port_, nullptr, 0);
  filler_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port_);
  if (filler_fd_ < 0 || ::connect(filler_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    throw std::runtime_error("fake telemetry: cannot fill the stalled listener");
  }
  // The queue is full once the listener reports the waiting connection.
  pollfd queued{stalled_fd_, POLLIN, 0};
  if (::poll(&queued, 1, static_cast<int>(5000 * wait_scale())) != 1) {
    throw std::runtime_error("fake telemetry: the stalled listener's queue did not fill");
  }
}

void FakeTelemetryServer::serve() {
  std::lock_guard lock(mutex_);
  if (filler_fd_ >= 0) ::close(filler_fd_);
  if (stalled_fd_ >= 0) ::close(stalled_fd_);
  filler_fd_ = stalled_fd_ = -1;
  if (listen_fd_ < 0) listen_fd_ = open_listener(port_, nullptr);
  char c = 0;
  (void)::write(wake_pipe_[1], &c, 1);
}

std::vector<FakeTelemetryServer::Line> FakeTelemetryServer::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::vector<std::string> FakeTelemetryServer::lines_of(int connection) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& l : lines_) {
    if (l.connection == connection) out.push_back(l.text);
  }
  return out;
}

int FakeTelemetryServer::connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

bool FakeTelemetryServer::client_connected() const {
  std::lock_guard lock(mutex_);
  return client_fd_ >= 0;
}

bool FakeTelemetryServer::wait_for(const std::function<bool(const std::vector<Line>&)>& pred,
                                   std::chrono::milliseconds timeout) const {
  // The client writes on the GUI thread's event loop: keep it running while waiting.
  return wait_until(
      [&] {
        std::lock_guard lock(mutex_);
        return pred(lines_);
      },
      timeout, "lines at the fake telemetry endpoint");
}

}  // namespace velquist::test
