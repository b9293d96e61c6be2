// What a logger can make the serial and Wi-Fi transports hold: lines up to the line bound, UTF-8 only, and
// the lines the client has not read up to the receive queue's memory bound, samples dropped first. The queue
// itself with its bounds made small and a clock of the test's; then both transports, against the fake logger
// on a pseudo-terminal and on loopback.
#include "comms/serial/serial_comms.h"
#include "comms/socket/socket_comms.h"
#include "comms/socket/socket_connection.h"

#include "support/fake_logger.h"
#include "support/fake_logger_wifi.h"
#include "support/link_timings.h"
#include "support/log_capture.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
  // The transport's name in its log lines, and its connection's, which tells of lines over the bound.
  virtual std::string tag() const = 0;
  virtual std::string connection_tag() const = 0;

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
  std::string connection_tag() const override { return "SerialConnection"; }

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
  std::string connection_tag() const override { return "SocketConnection"; }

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

TEST(ReceiveQueue, SamplesAreTheLinesItDrops) {
  const std::pair<const char*, bool> cases[] = {
      {R"({"s":{"t":1,"d":[1,2]}})", true},
      {R"( { "s" :0})", true},
      {R"({"status":{"logging":{"status":1}}})", false},
      {R"({"meta":[],"s":{"t":1}})", false},  // its first key is what dispatch takes
      {R"({"sx":1})", false},
      {R"("s")", false},
      {R"(["s"])", false},
      {"", false},
  };
  for (const auto& [line, sample] : cases) EXPECT_EQ(is_sample_line(line), sample) << line;
}

// Over its memory bound the queue drops samples, but a reply still finds room in the reserve beyond it; only
// a reserve full of such lines drops them too. What is dropped is counted (by the queue and the transport's
// total) and told at most once a second with the count since the last warning; a close tells the rest.
TEST(ReceiveQueue, OverItsBoundItDropsSamplesKeepsRepliesAndTellsTheCountOnceASecond) {
  using Clock = std::chrono::steady_clock;
  test::LogCapture log{spdlog::level::warn};
  Clock::time_point now{};
  auto total = std::make_shared<std::atomic<std::size_t>>(0);
  const std::string sample = R"({"s":{"t":1,"d":[)" + std::string(80, '1') + "]}}";
  const std::string reply = R"({"setGpsCfg":)" + std::string(86, '1') + "}";
  ASSERT_EQ(sample.size(), reply.size());
  const std::size_t cost = sample.size() + RX_LINE_OVERHEAD;
  // Room for five samples, and two lines more in the reserve.
  ReceiveQueue queue("Test", total, ReceiveQueueBounds{5 * cost, 2 * cost}, [&] { return now; });
  auto warnings = [&] { return log.texts(spdlog::level::warn); };

  for (int i = 0; i < 5; ++i) ASSERT_TRUE(queue.offer(sample));
  EXPECT_FALSE(queue.offer(sample));
  EXPECT_EQ(warnings(), std::vector<std::string>{"Test: Rx Queue overflow: 1 received line dropped; 0 KiB of lines wait for the client"});
  EXPECT_TRUE(queue.offer(reply)) << "a reply is never crowded out by samples";
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(queue.offer(sample));
  EXPECT_TRUE(queue.offer(reply));
  EXPECT_FALSE(queue.offer(reply)) << "a full reserve drops replies too";
  EXPECT_EQ(warnings().size(), 1u) << "one warning a second, not one a line";

  now += std::chrono::milliseconds(999);
  EXPECT_FALSE(queue.offer(sample));
  EXPECT_EQ(warnings().size(), 1u);
  now += std::chrono::milliseconds(1);
  EXPECT_FALSE(queue.offer(sample));
  ASSERT_EQ(warnings().size(), 2u);
  EXPECT_EQ(warnings()[1], "Test: Rx Queue overflow: 6 received lines dropped; 1 KiB of lines wait for the client");
  EXPECT_EQ(queue.dropped(), 7u);
  EXPECT_EQ(total->load(), 7u);

  // The client takes lines in order, which makes room for samples again.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(queue.get(0), sample);
  EXPECT_EQ(queue.get(0), reply);
  EXPECT_TRUE(queue.offer(sample));
  EXPECT_EQ(queue.queued_lines(), 2u);
  EXPECT_EQ(queue.queued_bytes(), 2 * cost);

  EXPECT_FALSE(queue.offer(std::string(7 * cost, 'x'))) << "nothing over bound and reserve together";
  queue.close();
  ASSERT_EQ(warnings().size(), 3u) << "a close tells what was not told yet";
  EXPECT_EQ(warnings()[2], "Test: Rx Queue overflow: 1 received line dropped; 0 KiB of lines wait for the client");
  EXPECT_EQ(queue.get(0), reply) << "a closed queue still gives what it holds";
  EXPECT_EQ(queue.get(0), sample);
  EXPECT_EQ(queue.get(0), std::nullopt);
  EXPECT_FALSE(queue.offer(sample));
  EXPECT_EQ(queue.dropped(), 8u) << "a line refused by a closed queue is no drop";
}

// A logger that hands over a minute of 50 Hz samples at once (a link that stalled) while the client reads
// nothing: every line is kept, in order, and the link stays up.
TEST(ReceiveQueue, AMinuteOfSamplesArrivingAtOnceIsKeptWhole) {
  constexpr int kLines = 3000;
  auto sample = [](int i) {
    return R"({"s":{"t":)" + std::to_string(i) + R"(,"d":[1000,1717171717000,47.2195,14.7641,2,88.5,4200,1,0,0,1023]}})";
  };
  for (const auto& kind : kRoutes) {
    SCOPED_TRACE(kind.name);
    auto route = kind.make();
    std::string burst;
    for (int i = 1; i <= kLines; ++i) burst += sample(i) + "\r\n";
    route->send_raw(std::move(burst));
    ASSERT_TRUE(wait_until([&] { return route->comms().lines_waiting() == kLines; }, 30s, "the whole burst queued"));
    EXPECT_EQ(route->dropped_lines(), 0u);
    for (int i = 1; i <= kLines; ++i) ASSERT_EQ(route->next_line(), sample(i));
    EXPECT_TRUE(route->comms().isOpen());
  }
}

// The lines the connection's warnings "<connection>: N received line(s) ... <what>" count, added up.
std::size_t lines_told(const test::LogCapture& log, const std::string& connection, const std::string& what) {
  std::size_t total = 0;
  for (const auto& text : log.texts(spdlog::level::warn)) {
    const std::string lead = connection + ": ";
    if (!text.starts_with(lead) || text.find(what) == std::string::npos) continue;
    total += std::stoul(text.substr(lead.size()));
  }
  return total;
}

std::size_t lines_told_not_utf8(const test::LogCapture& log, const std::string& connection) {
  return lines_told(log, connection, "not UTF-8");
}

// The warning about lines over the bound, for its connection's tag.
const std::string LONG_LINES_TOLD = "longer than 1048576 bytes dropped";

// A line that is not UTF-8 (a name kept in Latin-1, noise on a serial cable) is taken with each byte that is
// not UTF-8 read as U+FFFD (an encoded surrogate as one); the link stays up and reads on. The lines are told
// in one warning at once and the rest with their count at most once a second, not one warning each.
TEST(ReceiveQueue, ALineThatIsNotUtf8IsTakenWithItsBadBytesAsReplacementCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  const std::pair<std::string, std::string> cases[] = {
      {"{\"nm\":\"\xD6ltemp\"}", "{\"nm\":\"" + fffd + "ltemp\"}"},               // a byte of Latin-1
      {"{\"a\":\"\xFF\xFE\"}", "{\"a\":\"" + fffd + fffd + "\"}"},                 // bytes no character starts with
      {"{\"a\":\"\xC3\"}", "{\"a\":\"" + fffd + "\"}"},                             // a character cut short
      {"{\"a\":\"\xE2\x82x\"}", "{\"a\":\"" + fffd + fffd + "x\"}"},                // cut short inside a line
      {"{\"a\":\"\xC0\xAF\"}", "{\"a\":\"" + fffd + fffd + "\"}"},                 // an overlong form
      {"{\"a\":\"\xED\xA0\x80\"}", "{\"a\":\"" + fffd + "\"}"},                   // a surrogate
      {"{\"a\":\"\xF4\x90\x80\x80\"}", "{\"a\":\"" + fffd + fffd + fffd + fffd + "\"}"},  // beyond U+10FFFF
      {"\x80\x80\x80", fffd + fffd + fffd},                                          // noise without a brace
  };
  for (const auto& kind : kRoutes) {
    SCOPED_TRACE(kind.name);
    test::LogCapture log{spdlog::level::warn};
    auto route = kind.make();
    const std::string connection = std::string(kind.name) == "serial" ? "SerialConnection" : "SocketConnection";
    std::string burst;
    for (const auto& [sent, taken] : cases) burst += sent + "\r\n";
    route->send_raw(burst + "{\"n\":1}\r\n");
    for (const auto& [sent, taken] : cases) EXPECT_EQ(route->next_line(), taken);
    EXPECT_EQ(route->next_line(), "{\"n\":1}");
    EXPECT_TRUE(log.contains(connection + ": 1 received line was not UTF-8; its invalid bytes read as U+FFFD"));
    ASSERT_TRUE(wait_until([&] { return lines_told_not_utf8(log, connection) == std::size(cases); }, 10s,
                           "every line told"));
    EXPECT_LE(log.count_containing("not UTF-8"), 3u);
    EXPECT_TRUE(route->comms().isOpen());
    EXPECT_EQ(route->dropped_lines(), 0u);
    EXPECT_EQ(log.count_containing("Exception in connection_process_message_reader"), 0u);
  }
}

// A line of exactly the bound (not counting its terminator) is passed on whole; one byte more is dropped and
// told, however the bytes are cut into reads, and reading goes on with the next line.
TEST(LineBound, ALineOfTheBoundIsTakenAndOneByteMoreIsDropped) {
  static_assert(SerialConnection::MAX_LINE == SocketConnection::MAX_LINE);
  constexpr std::size_t LINE_BOUND = SerialConnection::MAX_LINE;
  struct Case {
    std::size_t length;
    const char* terminator;
    bool taken;
  };
  const Case cases[] = {
      {LINE_BOUND, "\r\n", true},
      {LINE_BOUND + 1, "\r\n", false},
      {LINE_BOUND - 1, "\r\n", true},
      {LINE_BOUND, "\n", true},  // the serial port's bare line feed
      {LINE_BOUND + 1, "\n", false},
  };
  for (const auto& kind : kRoutes) {
    test::LogCapture log{spdlog::level::info};
    auto route = kind.make();
    int marker = 0;
    for (const auto& c : cases) {
      // The Wi-Fi link ends lines at CR LF only.
      if (std::string(c.terminator) == "\n" && std::string(kind.name) == "Wi-Fi") continue;
      SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(c.length) + (c.taken ? " taken" : " dropped"));
      const std::size_t told = lines_told(log, route->connection_tag(), LONG_LINES_TOLD);
      ++marker;
      route->send_raw(std::string(c.length, 'x') + c.terminator + "{\"n\":" + std::to_string(marker) + "}\r\n");
      if (c.taken) {
        const auto line = route->next_line();
        ASSERT_TRUE(line);
        EXPECT_EQ(line->size(), c.length);
        EXPECT_EQ(line->find_first_not_of('x'), std::string::npos);
      }
      EXPECT_EQ(route->next_line(), "{\"n\":" + std::to_string(marker) + "}");
      if (!c.taken) {
        EXPECT_TRUE(wait_until([&] { return lines_told(log, route->connection_tag(), LONG_LINES_TOLD) == told + 1; }, 10s,
                               "the line told"));
      }
      EXPECT_EQ(lines_told(log, route->connection_tag(), LONG_LINES_TOLD), told + (c.taken ? 0 : 1));
      EXPECT_TRUE(route->comms().isOpen());
    }
  }
}

// Lines over the bound are told as they come, one warning a second at most with the count since the one
// before (the first at once), and the rest when the connection's reader ends: a logger that floods long
// lines fills no log, and no line goes untold.
TEST(LineBound, LinesOverTheBoundAreToldWithTheirCountAtMostOnceASecond) {
  using Clock = std::chrono::steady_clock;
  test::LogCapture log{spdlog::level::warn};
  Clock::time_point now{};
  RxLineWarning lines([](std::size_t n) { return long_lines_text("Test", 1 << 20, n); }, [&] { return now; });
  for (int i = 0; i < 3; ++i) {
    lines.count();
    lines.report_due();
  }
  now += std::chrono::milliseconds(999);
  lines.report_due();
  EXPECT_EQ(log.texts(spdlog::level::warn),
            std::vector<std::string>{"Test: 1 received line longer than 1048576 bytes dropped; reading goes on after "
                                     "its line feed"});
  now += std::chrono::milliseconds(1);
  lines.report_due();
  lines.count();
  lines.report_rest();
  EXPECT_EQ(log.texts(spdlog::level::warn),
            (std::vector<std::string>{
                "Test: 1 received line longer than 1048576 bytes dropped; reading goes on after its line feed",
                "Test: 2 received lines longer than 1048576 bytes dropped; reading goes on after each one's line feed",
                "Test: 1 received line longer than 1048576 bytes dropped; reading goes on after its line feed"}));

  // Both transports: three such lines in a row are all told, by the time the reader has ended.
  constexpr std::size_t LINE_BOUND = SerialConnection::MAX_LINE;
  for (const auto& kind : kRoutes) {
    SCOPED_TRACE(kind.name);
    log.clear();
    auto route = kind.make();
    std::string flood;
    for (int i = 0; i < 3; ++i) flood += std::string(LINE_BOUND + 1, 'x') + "\r\n";
    route->send_raw(flood + "{\"n\":1}\r\n");
    EXPECT_EQ(route->next_line(), "{\"n\":1}");
    EXPECT_TRUE(route->comms().isOpen());
    route->comms().close();
    EXPECT_TRUE(wait_until([&] { return lines_told(log, route->connection_tag(), LONG_LINES_TOLD) == 3; }, 10s,
                           "every line told"));
  }
}

}  // namespace receive_limits_test
