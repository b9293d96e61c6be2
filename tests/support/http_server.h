#pragma once
// A small recording HTTP/1.1 server on 127.0.0.1 (ephemeral port) for tests: it answers every request
// through a handler (default: 200 with an empty JSON object) and keeps what it received. Request
// bodies sent with Content-Length or chunked are read whole; connections may be kept alive.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace velquist::test {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method;
  std::string target;  // path and query as sent
  HttpHeaders headers;
  std::string body;
  // The first header of that name (any letter case); "" when absent.
  std::string header(std::string_view name) const;
};

struct HttpResponse {
  int status = 200;
  std::string reason = "OK";
  HttpHeaders headers{{"Content-Type", "application/json"}};
  std::string body = "{}";
};

class HttpServer {
 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;

  explicit HttpServer(Handler handler = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>"
  std::string base_url() const;

  void set_handler(Handler handler);
  std::vector<HttpRequest> requests() const;
  std::size_t request_count() const;
  // Waits until at least n requests arrived; false when the time ran out.
  bool wait_for_requests(std::size_t n, std::chrono::milliseconds timeout) const;
  // Stops accepting, closes open connections and joins every thread. Idempotent.
  void stop();

 private:
  void accept_loop();
  void serve(int fd);
  void serve_requests(int fd);

  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::thread accept_thread_;
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  bool stopping_ = false;
  Handler handler_;
  std::vector<HttpRequest> requests_;
  std::vector<int> open_fds_;
  std::vector<std::thread> connection_threads_;
};

}  // namespace velquist::test
