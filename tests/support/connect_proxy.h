#pragma once
// A small HTTP CONNECT proxy on 127.0.0.1 (ephemeral port) for tests: it opens the tunnel a client asks
// for, to loopback addresses only, relays the bytes both ways until either side closes, and records the
// address of every tunnel it opened.
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velquist::test {

class ConnectProxy {
 public:
  ConnectProxy();
  ~ConnectProxy();
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>", as the proxy variables of the environment name it.
  std::string url() const;
  // "host:port" of each tunnel opened, in order.
  std::vector<std::string> tunnels() const;

 private:
  void accept_loop();
  void serve(int client);

  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  int wake_[2] = {-1, -1};
  mutable std::mutex mutex_;
  bool stopping_ = false;
  std::vector<std::string> tunnels_;
  std::vector<std::thread> threads_;
  std::thread accept_thread_;
};

}  // namespace velquist::test
