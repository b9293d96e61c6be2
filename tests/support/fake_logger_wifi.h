#pragma once
// The fake logger's Wi-Fi mode: a UDP beacon sent to the loopback address naming 127.0.0.1, and a TCP
// server on 127.0.0.1 (or another loopback address) speaking the same line protocol as on the
// pseudo-terminal. Both ports are
// injectable, so tests can use an ephemeral TCP port and a beacon port of their choosing; the
// defaults are the logger's own (7223).
#include "support/due_queue.h"
#include "support/fake_logger.h"

#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace velquist::test {

struct FakeWifiOptions {
  std::string address = "127.0.0.1";  // a loopback address: the TCP server's, and where beacons come from
  int tcp_port = 7223;           // 0: an ephemeral port, see FakeLoggerWifi::tcp_port()
  int beacon_port = 7223;        // beacons go to 127.0.0.1 on this port
  double beacon_interval = 1.0;  // seconds between beacons
  bool beacon = true;            // whether beacons are sent at all
  bool listening = true;         // false: the port is held but connections are refused
};

class FakeLoggerWifi {
 public:
  explicit FakeLoggerWifi(FakeLogger logger = FakeLogger(), FakeWifiOptions options = {});
  ~FakeLoggerWifi();
  FakeLoggerWifi(const FakeLoggerWifi&) = delete;
  FakeLoggerWifi& operator=(const FakeLoggerWifi&) = delete;

  static std::string default_beacon();  // {"beacon":{"ip":["127.0.0.1"]}}

  int tcp_port() const { return tcp_port_; }
  FakeLogger& logger() { return logger_; }

  // The datagram sent as beacon: any bytes (JSON or not).
  void set_beacon(std::string datagram);
  void set_beacon_enabled(bool enabled);
  // Accept connections, or refuse them. Start refusing through FakeWifiOptions::listening for a
  // port that must stay reserved: an ephemeral port given up here may be taken by another program.
  void set_listening(bool listening);

  // To the connected application: the text followed by CR LF, or the bytes exactly, each written on
  // its own once due (so parts sent with a delay between arrive in separate segments).
  void send_line(const std::string& text, double delay = 0);
  void send_raw(std::string bytes, double delay = 0);
  // Closes the current connection, as a logger that goes away.
  void drop_client();

  int connections() const;     // connections accepted so far
  bool client_connected() const;

 private:
  void enqueue(std::vector<FakeOutput> outputs);
  void bind_listener(bool listen_now);  // once, at construction
  void run();

  FakeLogger logger_;
  FakeWifiOptions options_;
  int tcp_port_ = 0;
  mutable std::mutex mutex_;
  int listen_fd_ = -1;
  bool listening_ = false;
  int client_fd_ = -1;
  int udp_fd_ = -1;
  int connections_ = 0;
  std::string beacon_;
  bool beacon_enabled_ = true;
  DueQueue pending_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace velquist::test
