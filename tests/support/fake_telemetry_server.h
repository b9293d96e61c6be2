#pragma once
// A fake of the cloud service's live-telemetry endpoint on 127.0.0.1 (an ephemeral port), on a thread of
// its own. It takes one client at a time, records every line the client sends (with the number of the
// connection it came on), answers the authentication line as scripted (or stays silent), and lets a test
// send heartbeats or any other bytes, close the client, or refuse new connections.
#include "util/json.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velquist::test {

class FakeTelemetryServer {
 public:
  struct Line {
    int connection = 0;  // 1 for the first accepted client
    std::string text;    // without the line feed
  };

  FakeTelemetryServer();
  ~FakeTelemetryServer();
  FakeTelemetryServer(const FakeTelemetryServer&) = delete;
  FakeTelemetryServer& operator=(const FakeTelemetryServer&) = delete;

  std::uint16_t port() const { return port_; }

  // The answer to an authentication line ({"cmd": {"auth": ...}}); none: no answer. Default {"status": "ok"}.
  void set_auth_reply(std::optional<Json> reply);
  // Bytes to the current client as they are; false without a client.
  bool send(const std::string& bytes);
  bool send_line(const Json& message) { return send(message.dump() + "\n"); }
  void close_client();
  // Stops listening: new connections are refused. serve() listens again on the same port.
  void refuse();
  // Stops answering: the port listens with a full queue of connections nobody takes, so a new connection
  // request gets no answer at all (the system drops it) until serve().
  void stall();
  void serve();

  std::vector<Line> lines() const;
  // Lines of one connection.
  std::vector<std::string> lines_of(int connection) const;
  int connections() const;
  bool client_connected() const;
  // Waits until pred holds over the lines seen so far, running the GUI thread's events meanwhile; false
  // (and a test failure) when the time ran out.
  bool wait_for(const std::function<bool(const std::vector<Line>&)>& pred, std::chrono::milliseconds timeout) const;

 private:
  void run();
  void listen_socket();

  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  std::uint16_t port_ = 0;
  int listen_fd_ = -1;
  int stalled_fd_ = -1;  // the listener of stall(), never accepted from
  int filler_fd_ = -1;   // the connection that fills its queue
  int client_fd_ = -1;
  std::vector<int> retired_fds_;  // given up by the test; the server thread closes them
  int wake_pipe_[2] = {-1, -1};
  bool stopping_ = false;
  int connections_ = 0;
  std::optional<Json> auth_reply_ = Json{{"status", "ok"}};
  std::vector<Line> lines_;
  std::string partial_;
  std::thread thread_;
};

}  // namespace velquist::test
