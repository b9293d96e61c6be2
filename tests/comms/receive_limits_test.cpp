// What a logger can make the serial and Wi-Fi transports hold: lines up to the line bound, and at most
// RX_QUEUE_LINES lines the client has not read. Both transports, against the fake logger on a
// pseudo-terminal and on loopback.
#include "comms/serial/serial_comms.h"
#include "comms/socket/socket_comms.h"
#include "comms/socket/socket_connection.h"

#include "support/fake_logger.h"
#include "support/fake_logger_wifi.h"
#include "support/link_timings.h"
#include "support/log_capture.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace receive_limits_test {

using namespace std::chrono_literals;
using namespace velquist;
using test::wait_until;

// One open transport with the fake logger at its other end.
class Route {
 public:
  virtual ~Route() = default;
  virtual Comms& comms() = 0;
  // Bytes exactly as the logger writes them.
  virtual void send_raw(std::string bytes) = 0;
  virtual std::size_t dropped_lines() const = 0;
  // The transport's name in its log lines, and its warning for a line over the bound.
  virtual std::string tag() const = 0;
  virtual std::string long_line_warning() const = 0;

  // The next line, waiting for it.
  std::optional<std::string> next_line() {
    std::optional<std::string> line;
    wait_until([&] { return (line = comms().read_message()).has_value(); }, 10s, "a line from the logger");
    return line;
  }
};

class SerialRoute : public Route {
 public:
  SerialRoute() { link_.open(); }
  Comms& comms() override { return link_; }
  void send_raw(std::string bytes) override { fake_.send_raw(std::move(bytes)); }
  std::size_t dropped_lines() const override { return link_.dropped_lines(); }
  std::string tag() const override { return "SerialComms"; }
  std::string long_line_warning() const override {
    return "SerialConnection: dropping a line longer than 1048576 bytes; reading on from the next line feed";
  }

 private:
  test::FakeLoggerPty fake_;
  SerialComms link_{fake_.path(), std::make_shared<SerialConnection>(SerialPortLister{}, 0.02, 0.5),
                    test::fast_serial_timings()};
};

class WifiRoute : public Route {
 public:
  WifiRoute() {
    link_.open();
    wait_until([&] { return fake_.client_connected() && link_.isOpen(); }, 10s, "the Wi-Fi connection");
  }
  Comms& comms() override { return link_; }
  void send_raw(std::string bytes) override { fake_.send_raw(std::move(bytes)); }
  std::size_t dropped_lines() const override { return link_.dropped_lines(); }
  std::string tag() const override { return "SocketComm"; }
  std::string long_line_warning() const override {
    return "SocketConnection: dropping a line longer than 1048576 bytes; reading on from the next line feed";
  }

 private:
  static test::FakeWifiOptions fake_options() {
    test::FakeWifiOptions o;
    o.tcp_port = 0;
    o.beacon = false;
    return o;
  }
  static SocketCommTimings timings() {
    SocketCommTimings t;
    t.DEFAULT_TIMEOUT = 0.02;
    t.QUEUE_FULL_TIMEOUT = 0.2;
    t.KEEP_ALIVE_TIMEOUT_S = 0.2;
    t.WRITER_WAIT = 0.02;
    t.WORKER_ERROR_PAUSE = 0.01;
    return t;
  }
  std::shared_ptr<SocketConnection> connection() {
    SocketConnectionOptions c;
    c.port = fake_.tcp_port();
    return std::make_shared<SocketConnection>(c);
  }

  test::FakeLoggerWifi fake_{test::FakeLogger::with_default_script(), fake_options()};
  SocketComm link_{connection(), std::string("127.0.0.1"), timings()};
};

struct RouteKind {
  const char* name;
  std::function<std::unique_ptr<Route>()> make;
};

const RouteKind kRoutes[] = {
    {"serial", [] { return std::unique_ptr<Route>(std::make_unique<SerialRoute>()); }},
    {"Wi-Fi", [] { return std::unique_ptr<Route>(std::make_unique<WifiRoute>()); }},
};

std::string numbered_lines(int from, int to) {
  std::string out;
  for (int i = from; i <= to; ++i) out += "{\"n\":" + std::to_string(i) + "}\r\n";
  return out;
}

// A logger that floods while the client reads nothing: the queue keeps the oldest lines, drops the rest and
// says so once per overflow (not once per line), and the link stays up. Reading makes room, and the next
// flood is a new overflow.
TEST(ReceiveQueue, AFloodWhileTheClientReadsNothingIsDroppedWithOneWarningPerOverflow) {
  constexpr int kFlood = 300;
  const std::size_t per_flood = kFlood - RX_QUEUE_LINES;
  for (const auto& kind : kRoutes) {
    SCOPED_TRACE(kind.name);
    test::LogCapture log{spdlog::level::debug};
    auto route = kind.make();
    ASSERT_TRUE(route->comms().isOpen());
    for (std::size_t flood = 1; flood <= 2; ++flood) {
      route->send_raw(numbered_lines(1, kFlood));
      // Every line of the flood is queued or dropped once the count is reached.
      ASSERT_TRUE(wait_until([&] { return route->dropped_lines() == flood * per_flood; }, 10s, "the flood"));
      EXPECT_EQ(log.count(route->tag() + ": Rx Queue overflow"), static_cast<int>(flood));
      for (std::size_t i = 1; i <= RX_QUEUE_LINES; ++i) EXPECT_EQ(route->next_line(), "{\"n\":" + std::to_string(i) + "}");
      EXPECT_EQ(route->comms().read_message(), std::nullopt) << "the queue held the oldest lines only";
      EXPECT_TRUE(route->comms().isOpen());
    }
    EXPECT_TRUE(log.contains(route->tag() + ": the receive queue has room again; " + std::to_string(per_flood) +
                             " lines were dropped"));
  }
}

// A line of exactly the bound (not counting its terminator) is passed on whole; one byte more is dropped with
// one warning, however the bytes are cut into reads, and reading goes on with the next line.
TEST(LineBound, ALineOfTheBoundIsTakenAndOneByteMoreIsDropped) {
  static_assert(SerialConnection::MAX_LINE == SocketConnection::MAX_LINE);
  constexpr std::size_t kBound = SerialConnection::MAX_LINE;
  struct Case {
    std::size_t length;
    const char* terminator;
    bool taken;
  };
  const Case cases[] = {
      {kBound, "\r\n", true},
      {kBound + 1, "\r\n", false},
      {kBound - 1, "\r\n", true},
      {kBound, "\n", true},  // the serial port's bare line feed
      {kBound + 1, "\n", false},
  };
  for (const auto& kind : kRoutes) {
    test::LogCapture log{spdlog::level::info};
    auto route = kind.make();
    int marker = 0;
    for (const auto& c : cases) {
      // The Wi-Fi link ends lines at CR LF only.
      if (std::string(c.terminator) == "\n" && std::string(kind.name) == "Wi-Fi") continue;
      SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(c.length) + (c.taken ? " taken" : " dropped"));
      const int warnings = log.count(route->long_line_warning());
      ++marker;
      route->send_raw(std::string(c.length, 'x') + c.terminator + "{\"n\":" + std::to_string(marker) + "}\r\n");
      if (c.taken) {
        const auto line = route->next_line();
        ASSERT_TRUE(line);
        EXPECT_EQ(line->size(), c.length);
        EXPECT_EQ(line->find_first_not_of('x'), std::string::npos);
      }
      EXPECT_EQ(route->next_line(), "{\"n\":" + std::to_string(marker) + "}");
      EXPECT_EQ(log.count(route->long_line_warning()), warnings + (c.taken ? 0 : 1));
      EXPECT_TRUE(route->comms().isOpen());
    }
  }
}

}  // namespace receive_limits_test
