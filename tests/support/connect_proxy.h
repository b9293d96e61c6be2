#pragma once
// A small HTTP proxy on 127.0.0.1 (ephemeral port) for tests, to loopback addresses only (127.0.0.1,
// localhost and names under .localhost): it opens the tunnel a CONNECT asks for, and passes a plain
// request for an "http://" address on to its server (one request a connection: it closes once the server
// does); either way it relays the bytes both ways until either side closes. It records the address of
// every tunnel and the head of every request it passed on, as the client sent it.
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
  // The request line and headers of each plain request passed on, in order.
  std::vector<std::string> forwarded() const;

 private:
  void accept_loop();
  void serve(int client);

  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  int wake_[2] = {-1, -1};
  mutable std::mutex mutex_;
  bool stopping_ = false;
  std::vector<std::string> tunnels_;
  std::vector<std::string> forwarded_;
  std::vector<std::thread> threads_;
  std::thread accept_thread_;
};

}  // namespace velquist::test
