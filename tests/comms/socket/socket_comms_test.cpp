// The Wi-Fi transport against the fake logger's Wi-Fi mode on loopback, with ephemeral ports and every
// time-out shortened.
#include "api/lgxapi.h"
#include "comms/socket/socket_comms.h"
#include "comms/socket/socket_connection.h"

#include "support/fake_link_settings.h"
#include "support/fake_logger.h"
#include "support/fake_logger_wifi.h"
#include "support/link_timings.h"
#include "support/log_capture.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>

namespace velquist::test {
namespace {

using namespace std::chrono_literals;

// A UDP port that is free on this machine right now, for discovery to listen on.
int free_udp_port() {
  // bind is called with sin_port still 0 from the value initialisation, so the kernel picks an
  // unused port; getsockname then reads back which one. The socket is closed before returning
  // because discovery has to bind the same port itself.
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  // getsockname reads this as the size of the buffer and overwrites it with the size of the
  // address, so it must be set before the call.
  socklen_t len = sizeof sa;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  ::close(fd);
  return ntohs(sa.sin_port);
}

// Replies over loopback TCP get a little longer than over the pseudo-terminal.
LgxApiTimings wifi_api_timings() {
  LgxApiTimings t = quick_link_timings();
  t.DEFAULT_MSG_RX_TIMEOUT = 0.2;
  return t;
}

// A fake logger on an ephemeral TCP port that beacons to a free UDP port, and a Wi-Fi transport
// pointed at both.
class WifiFixture : public ::testing::Test {
 protected:
  // The order matters: the fake logger is built first because its TCP port is 0, meaning "pick
  // one", and only the running fake can tell which port it got. The beacon port is chosen up front
  // instead, since the sender and the listener must both be given the same number.
  explicit WifiFixture(double read_timeout = 2.0, bool listening = true) {
    FakeWifiOptions o;
    o.tcp_port = 0;
    o.beacon_port = free_udp_port();
    // Far shorter than the scan time of 2.0 set below: about 100 beacons fit into one scan, so a
    // scan that starts between two beacons still hears one.
    o.beacon_interval = 0.02;
    o.listening = listening;
    fake = std::make_unique<FakeLoggerWifi>(FakeLogger::with_default_script(), o);
    SocketConnectionOptions c;
    c.port = fake->tcp_port();
    c.beacon_port = o.beacon_port;
    c.READ_TIMEOUT = read_timeout;
    c.SCAN_TIMEOUT = 2.0;
    connection = std::make_shared<SocketConnection>(c);
    comms = std::make_shared<SocketComm>(connection, std::nullopt, fast_socket_timings());
  }

  // The fixture lets go of the transport first, while the connection, the fake logger and the log
  // capture it may still use are alive.
  ~WifiFixture() override { comms.reset(); }

  // Returns once the fake has accepted the connection, so a test may call send_raw or drop_client
  // straight away. A failed ASSERT here leaves only this helper; the calling test goes on to its
  // next statement.
  void open_to(const std::string& address) {
    comms->set_device(address);
    comms->open();
    ASSERT_TRUE(wait_until([&] { return fake->client_connected(); }, 10s, "connection accepted"));
  }

  // Reads until a line comes or the wait ends.
  std::optional<std::string> next_line() {
    // An empty result means that no line came within 3 s. Comparing it with a string then simply
    // fails the expectation, while tests that dereference it assert on it first.
    std::optional<std::string> line;
    wait_until(
        [&] {
          line = comms->read_message();
          return line.has_value();
        },
        3s, "a line from the logger");
    return line;
  }

  // Declared first, so it is built before the other members and destroyed after them: lines logged
  // while they start up or shut down are captured too.
  LogCapture log{spdlog::level::debug};
  std::unique_ptr<FakeLoggerWifi> fake;
  std::shared_ptr<SocketConnection> connection;
  std::shared_ptr<SocketComm> comms;
};

// A receive timeout of 0.05 makes the four timeouts that end a silent link add up to about 0.2,
// well inside the 3 s the test waits.
class SilentPeerFixture : public WifiFixture {
 protected:
  SilentPeerFixture() : WifiFixture(0.05) {}
};

// The fake does not accept TCP connections at first, but its beacon options are unchanged, so a
// logger can be announced and still refuse. A test can open it up later with set_listening(true).
class RefusingWifiFixture : public WifiFixture {
 protected:
  RefusingWifiFixture() : WifiFixture(2.0, false) {}
};

// ---------------------------------------------------------------- discovery

TEST_F(WifiFixture, DiscoveryTakesTheAddressesOfTheFirstDatagramOnlyWhenTheyAreWellFormed) {
  struct Case {
    std::string datagram;
    std::vector<std::string> devices;
    std::string logged;  // the start of the line that explains an empty result
  };
  const std::vector<Case> cases = {
      {R"({"beacon":{"name":"LGX_R3","ip":["127.0.0.1"]},"x":1})", {"127.0.0.1"}, ""},
      {R"({"beacon":{"ip":["127.0.0.1","127.0.0.2"]}})", {"127.0.0.1", "127.0.0.2"}, ""},
      {"not json at all", {}, "SocketConnection: JSONDecodeError: not json at all | "},
      {R"({"status":{"up":1}})", {}, "SocketConnection: error getting available devices: "},
      {R"({"beacon":{"ip":[]}})", {}, "SocketConnection: error getting available devices: "},
      {R"({"beacon":{"ip":["127.0.0.1","logger.local"]}})", {}, "SocketConnection: error getting available devices: "},
      {R"({"beacon":{"ip":["127.1"]}})", {}, "SocketConnection: error getting available devices: "},
      {R"({"beacon":{"ip":["127.0.0.1;reboot"]}})", {}, "SocketConnection: error getting available devices: "},
      {R"({"beacon":{"ip":[2130706433]}})", {}, "SocketConnection: error getting available devices: "},
  };
  for (const auto& c : cases) {
    // Cleared for each row, so that the checks below cannot be met by lines an earlier datagram
    // left behind.
    log.clear();
    fake->set_beacon(c.datagram);
    EXPECT_EQ(comms->get_available_devices(), c.devices) << c.datagram;
    EXPECT_TRUE(log.contains("SocketConnection: got UDP data " + c.datagram)) << c.datagram;
    EXPECT_TRUE(log.contains("SocketConnection: listening for VQ wifi..."));
    EXPECT_FALSE(log.starting_with("SocketConnection: datagram from 127.0.0.1:").empty()) << "the sender is logged";
    if (!c.logged.empty()) {
      // Exactly one explaining line, although the beacon repeats every 0.02: the scan ends with
      // the first datagram, even a malformed one, and does not wait for a better one.
      EXPECT_EQ(log.starting_with(c.logged).size(), 1u) << c.datagram;
    }
  }
}

TEST_F(WifiFixture, DiscoveryWithoutABeaconEndsEmptyAfterTheScanTime) {
  fake->set_beacon_enabled(false);
  // A copy of the options, so the second connection listens on the same beacon port and differs
  // only in its shorter scan. The fixture's own connection is not scanning at this point and does
  // not compete for the port.
  SocketConnectionOptions o = connection->options();
  o.SCAN_TIMEOUT = 0.1;
  SocketConnection quick(o);
  EXPECT_TRUE(quick.get_available_devices().empty());
  EXPECT_TRUE(log.contains("SocketConnection: found no VQ wifi (timeout listening for UDP beacon)"));
}

TEST_F(WifiFixture, DiscoveryOnAPortInUseRaises) {
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(connection->options().beacon_port));
  // Bound to all local addresses, so discovery's own bind conflicts whichever local address it
  // uses. The error reaches the caller as a SocketError, unlike a scan that hears nothing, which
  // returns an empty list.
  sa.sin_addr.s_addr = htonl(INADDR_ANY);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  EXPECT_THROW(comms->get_available_devices(), SocketError);
  ::close(fd);
}

TEST(BeaconLog, DatagramsAreLoggedMaskedEscapedAndCut) {
  const std::string long_text(300, 'a');
  // The limit of 200 characters applies to the text after escaping, and the three dots count
  // towards it. 300 letters become 197 plus "...", while exactly 200 stay uncut. Escapes are never
  // split: after 150 letters 47 places remain before the dots, enough for eleven four-character
  // escapes (44), so the result is 197 long. The string with a NUL inside is given its length of
  // 12, or it would end at the NUL.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"beacon":{"ip":["127.0.0.1"]}})", R"({"beacon":{"ip":["127.0.0.1"]}})"},
      {R"({"beacon":{"ip":["127.0.0.1"]},"wifiCfg":{"password":"TOPSECRET3"}})",
       R"({"beacon":{"ip":["127.0.0.1"]},"wifiCfg":{"password":"****"}})"},
      {"line\r\nnext\ttab", R"(line\r\nnext\ttab)"},
      {std::string("\x1b[2Jgone\0end", 12), R"(\x1b[2Jgone\x00end)"},
      {"back\\slash \xc3\xa9", R"(back\\slash \xc3\xa9)"},
      {long_text, std::string(197, 'a') + "..."},
      {std::string(200, 'b'), std::string(200, 'b')},
      {std::string(150, 'c') + std::string(50, '\x01'), std::string(150, 'c') + "\\x01\\x01\\x01\\x01\\x01\\x01\\x01\\x01\\x01\\x01\\x01..."},
  };
  for (const auto& [datagram, shown] : cases) {
    EXPECT_EQ(printable_datagram(datagram), shown);
    EXPECT_LE(printable_datagram(datagram).size(), 200u);
  }
}

TEST_F(WifiFixture, ABeaconThatDoesNotNameItsSenderIsIgnored) {
  fake->set_beacon(R"({"beacon":{"ip":["127.0.0.2"]}})");
  SocketConnectionOptions o = connection->options();
  o.SCAN_TIMEOUT = 0.3;
  SocketConnection quick(o);
  EXPECT_TRUE(quick.get_available_devices().empty());
  // At least one rather than exactly one, because the beacon repeats and several copies can arrive
  // within the 0.3 scan.
  EXPECT_GE(log.count("SocketConnection: ignoring a beacon from 127.0.0.1 that does not name its sender"), 1);
  EXPECT_TRUE(log.contains("SocketConnection: found no VQ wifi (timeout listening for UDP beacon)"));
}

// ---------------------------------------------------------------- connection

TEST_F(WifiFixture, ANameInsteadOfAnAddressEndsTheConnectionWithALogLine) {
  // The name is not looked up. open() itself does not throw; the failure shows up in the log and
  // in isOpen() turning false, which is why the test waits before it checks anything else.
  comms->set_device("logger.local");
  comms->open();
  ASSERT_TRUE(wait_until([&] { return !comms->isOpen(); }, 10s, "manager ended"));
  EXPECT_TRUE(log.contains(
      "SocketComm: Exception setting up connection thread: InvalidAddressException logger.local is not a valid IP address"));
  EXPECT_THROW(comms->read_message(), PortNotOpenException);
  // Caught by hand instead of with EXPECT_THROW because the text of the exception is checked too.
  // FAIL covers the case where the write returns normally.
  try {
    comms->write_message("{}\r");
    FAIL() << "write on a closed transport";
  } catch (const PortNotOpenException& e) {
    EXPECT_STREQ(e.what(), "caused by 'Port Closed'");
  }
}

TEST_F(RefusingWifiFixture, ARefusedConnectionLeavesTheTransportClosed) {
  comms->set_device("127.0.0.1");
  comms->open();
  ASSERT_TRUE(wait_until([&] { return !comms->isOpen(); }, 10s, "manager ended"));
  EXPECT_TRUE(log.contains("SocketComm: got exception connecting to 127.0.0.1"));
  // One error line stands for one attempt: the transport does not retry by itself. Trying again is
  // left to the search, as the tests with the protocol client show.
  EXPECT_EQ(log.starting_with("SocketComm: socket error setting up connection thread: SocketError ").size(), 1u);
  EXPECT_EQ(fake->connections(), 0);
}

TEST_F(WifiFixture, LinesFlowBothWaysAndTwoLinesInOneSegmentAreTwoReads) {
  open_to("127.0.0.1");
  comms->write_message("{\"getVer\":null}\r");
  auto reply = next_line();
  ASSERT_TRUE(reply);
  EXPECT_EQ(Json::parse(*reply).begin().key(), "ver");

  // Both lines go out in a single send. The transport has to split them at the line feed, strip
  // the carriage return as well, and keep the second line for the next read.
  fake->send_raw("{\"a\":1}\r\n{\"b\":2}\r\n");
  EXPECT_EQ(next_line(), "{\"a\":1}");
  EXPECT_EQ(comms->read_message(), "{\"b\":2}");  // already there: no wait for more data
  EXPECT_TRUE(log.contains("SocketComm: Connected to 127.0.0.1"));
}

// The transport tells each line it hands on by its length: the tail of a reply cut short holds a password
// without the name a mask would find it by.
TEST_F(WifiFixture, AReceivedLineIsLoggedByItsLengthOnly) {
  open_to("127.0.0.1");
  const std::string tail = R"(rd":"TOPSECRET9"}}})";
  fake->send_raw(tail + "\r\n");
  EXPECT_EQ(next_line(), tail);
  // The length is that of the line as handed on, without its CR and LF: 19 bytes for this tail.
  EXPECT_TRUE(log.contains("SocketConnection: returning data (" + std::to_string(tail.size()) + " bytes)"));
  // The capture starts at debug level, so this also covers the detailed lines and not just the one
  // that reports the length.
  for (const auto& l : log.lines()) EXPECT_EQ(l.text.find("TOPSECRET9"), std::string::npos) << l.text;
}

TEST_F(WifiFixture, ACharacterSplitAcrossReceivesArrivesIntact) {
  open_to("127.0.0.1");
  // Receives take 32 bytes at most: the euro sign (3 bytes) straddles the first boundary, and the
  // second half of the line comes in a later segment, splitting the "ü" too.
  const std::string head = R"({"msg":"abcdefghijklmnopqrstu€)";  // 28 ASCII bytes, then € at 29..31
  const std::string line = head + R"(x Grüße"})";
  ASSERT_GT(line.size(), 32u);
  // find gives the offset of the first of the two bytes, here 36, so the cut falls at 37: the
  // first segment ends with one half of the letter and the second begins with the other half.
  const std::size_t cut = line.find("ü") + 1;  // inside the 2-byte ü
  fake->send_raw(line.substr(0, cut));
  fake->send_raw(line.substr(cut) + "\r\n", 0.05);
  auto got = next_line();
  ASSERT_TRUE(got);
  // Compared byte for byte before parsing, so a damaged character shows up here as a plain
  // difference rather than as a parse error.
  EXPECT_EQ(*got, line);
  EXPECT_EQ(Json::parse(*got)["msg"], "abcdefghijklmnopqrstu€x Grüße");
  EXPECT_TRUE(comms->isOpen());
}

TEST_F(WifiFixture, ALineOverTheLimitIsDroppedWithOneWarningAndReadingGoesOnAtTheNextLineFeed) {
  open_to("127.0.0.1");
  // There is no line feed in this block, so the limit is passed while the line is still
  // unfinished. The next send starts with the rest of the same line, which must be thrown away
  // too; only what follows its line feed counts as a new line.
  fake->send_raw(std::string(SocketConnection::MAX_LINE + 4096, 'x'));
  fake->send_raw("still the long line\r\n{\"n\":1}\r\n");
  EXPECT_EQ(next_line(), R"({"n":1})");
  // One warning for the whole line, although it is received in many small pieces.
  EXPECT_EQ(log.count("SocketConnection: 1 received line longer than 1048576 bytes dropped; reading goes on after its line feed"),
            1);
  EXPECT_TRUE(comms->isOpen());
}

TEST_F(SilentPeerFixture, APeerThatGoesSilentIsDroppedAfterTheFourthReceiveTimeoutDespiteKeepAlives) {
  open_to("127.0.0.1");
  ASSERT_TRUE(wait_until(
      [&] {
        comms->keep_alive();  // never reaches the logger, so it cannot keep a dead link alive
        return !comms->isOpen();
      },
      3s, "silent connection dropped"));
  // The fourth timeout is still logged like the others and then closes the link, which gives four
  // timeout lines and one closing line.
  EXPECT_EQ(log.count("SocketConnection: timeout"), 4);
  EXPECT_EQ(log.count("SocketConnection: max timeouts when reading, closing"), 1);
  EXPECT_TRUE(log.contains("SocketComm: Exception in connection_process_message_reader"));
  // Shows that keep_alive() put nothing on the wire: the fake received no byte during the whole
  // test.
  EXPECT_TRUE(fake->logger().received_bytes().empty());
  EXPECT_THROW(comms->read_message(), PortNotOpenException);
}

TEST_F(WifiFixture, ALoggerThatClosesTheConnectionClosesTheTransport) {
  open_to("127.0.0.1");
  fake->drop_client();
  // The test makes no read or write of its own after the drop; the transport notices the end of
  // the connection from its own reading side.
  ASSERT_TRUE(wait_until([&] { return !comms->isOpen(); }, 10s, "transport closed"));
  EXPECT_TRUE(log.contains("SocketComm: connection worker exited"));
}

TEST_F(WifiFixture, CloseEndsAllThreadsAndTheLoggerSeesTheSocketClosed) {
  open_to("127.0.0.1");
  comms->close();
  ASSERT_TRUE(wait_until([&] { return !comms->isOpen(); }, 10s, "manager ended"));
  EXPECT_TRUE(log.contains("SocketComm: connection thread: got close command"));
  EXPECT_TRUE(log.contains("SocketComm: connection process message reader exited"));
  EXPECT_TRUE(log.contains("SocketComm: connection thread message writer exited"));
  ASSERT_TRUE(wait_until([&] { return !fake->client_connected(); }, 10s, "logger sees the close"));
  // A close that was asked for must not be reported as a failed read, which is how the silent
  // peer's link ends.
  EXPECT_FALSE(log.contains("SocketComm: Exception in connection_process_message_reader"));
  comms->close();  // harmless when closed
}

TEST_F(WifiFixture, OpeningAgainEndsTheOldConnectionBeforeTheNewSocketExists) {
  open_to("127.0.0.1");
  comms->open();  // without close: the running connection ends first
  // Both conditions are needed. The count tells the second connection from the first, which might
  // still look connected for a moment; client_connected() tells that the second one is still up.
  ASSERT_TRUE(wait_until([&] { return fake->connections() == 2 && fake->client_connected(); }, 10s, "second connection"));
  ASSERT_TRUE(comms->isOpen());
  // The old manager has ended and cannot close the new socket: the new link carries lines.
  comms->write_message("{\"getVer\":null}\r");
  auto reply = next_line();
  ASSERT_TRUE(reply);
  EXPECT_EQ(Json::parse(*reply).begin().key(), "ver");
  // The old connection's manager had ended before the new one started.
  std::vector<std::string> order;
  // Only the start and exit lines of the connection worker are kept, in the order they were
  // logged. Two overlapping workers would give start, start, exit instead of start, exit, start.
  for (const auto& l : log.lines()) {
    if (l.text == "SocketComm: connection worker exited" || l.text == "SocketComm: connection process starting") {
      order.push_back(l.text);
    }
  }
  EXPECT_EQ(order, (std::vector<std::string>{"SocketComm: connection process starting", "SocketComm: connection worker exited",
                                             "SocketComm: connection process starting"}));
}

TEST_F(WifiFixture, WrittenLinesAreLoggedWithCredentialsMasked) {
  open_to("127.0.0.1");
  // An empty list of outputs makes the fake take the command without answering, so nothing but the
  // written line is in play.
  fake->logger().reply_with("setWifiCfg", [](const Json&) { return std::vector<FakeOutput>{}; });
  const std::string line = R"({"setWifiCfg":{"client":{"ssid":"pit","password":"hunter2"}}})";
  comms->write_message(line + "\r");
  ASSERT_TRUE(wait_until([&] { return fake->logger().count("setWifiCfg") == 1; }, 10s, "line received"));
  // The mask is for the log only: the logger must get the real password and the closing carriage
  // return unchanged.
  EXPECT_EQ(fake->logger().received_lines(), std::vector<std::string>{line + "\r"});
  EXPECT_TRUE(log.contains(R"(SocketComm: writing message {"setWifiCfg":{"client":{"ssid":"pit","password":"****"}}})" "\r"));
  for (const auto& l : log.lines()) EXPECT_EQ(l.text.find("hunter2"), std::string::npos) << l.text;
}

// ---------------------------------------------------------------- with the protocol client

class WifiLinkFixture : public WifiFixture {
 protected:
  // The client gets plain pointers to the settings, the dispatcher and the clock, so these are
  // declared before it and outlive it. The callbacks are set before init_api hands over the
  // transport, so no result can come before there is someone to count it.
  explicit WifiLinkFixture(bool listening = true) : WifiFixture(2.0, listening) {
    LgxApiOptions options;
    options.timings = wifi_api_timings();
    options.dispatcher = &dispatcher;
    options.clock = &replies;  // an answer is never late, however slow the machine
    api = std::make_unique<LgxApi>(&settings, nullptr, nullptr, options);
    api->set_detect_win_callback([this](const VersionConfig&) { ++wins; });
    api->set_detect_fail_callback([this] {
      ++fails;
      if (on_fail) on_fail();
    });
    api->init_api(comms);
  }
  // The client goes first. Events still queued in Qt are then delivered here, while the dispatcher
  // and the settings exist, and not in the middle of a later test.
  ~WifiLinkFixture() override {
    api.reset();
    QCoreApplication::sendPostedEvents();
  }

  FakeLinkSettings settings;
  ApiDispatcher dispatcher;
  ManualFrameClock replies;  // outlives the client
  std::unique_ptr<LgxApi> api;
  std::atomic<int> wins{0};
  std::atomic<int> fails{0};
  // May stay empty; the fail callback checks before calling it. The failure is counted first, so
  // the handler and the waiting test already see the new number.
  std::function<void()> on_fail;  // set before the first search
};

TEST_F(WifiLinkFixture, TheSearchConnectsByBeaconAndTheLinkCarriesJobs) {
  api->run_auto_detect();
  ASSERT_TRUE(wait_until([&] { return settings.last_known_device() == "127.0.0.1"; }, 10s, "logger found by beacon"));
  EXPECT_TRUE(api->connected());
  EXPECT_TRUE(api->is_wireless_connection());
  EXPECT_FALSE(api->is_firmware_update_supported());

  Json result;
  bool done = false;
  // Both callbacks set done, so a failed job ends the wait at once and shows up as a mismatch in
  // the result instead of as a 10 s timeout. They hold references to result and done, which live
  // until the test ends.
  api->get_capabilities([&](const Json& r) {
        result = r;
        done = true;
      }, [&](const std::string&) { done = true; });
  ASSERT_TRUE(wait_until([&] { return done; }, 10s, "capabilities job"));
  EXPECT_EQ(result["capabilities"], FakeLogger::default_capabilities());
  EXPECT_EQ(fake->connections(), 1);
}

class RefusingWifiLinkFixture : public WifiLinkFixture {
 protected:
  RefusingWifiLinkFixture() : WifiLinkFixture(false) {}
};

TEST_F(RefusingWifiLinkFixture, ARefusedConnectionIsGivenUpAndTheNextSearchConnects) {
  settings.set_last_known_device("127.0.0.1");
  // As the application does after a failed search; by then the logger accepts connections.
  on_fail = [this] {
    fake->set_listening(true);
    api->run_auto_detect();
  };
  api->run_auto_detect();
  // The refused attempt's wait for a version runs out; the second search's is answered.
  ASSERT_TRUE(wait_until(
      [&] {
        // The clock is moved by hand, just far enough for the next pending wait to run out, and
        // only until the first failure. Moving it further could also time out the second search,
        // whose answer is on its way.
        if (fails == 0) {
          if (auto left = replies.time_to_next()) replies.advance(*left);
        }
        return api->connected();
      },
      10s, "found on the second search"));
  EXPECT_EQ(fails, 1);
  EXPECT_EQ(wins, 1);
  // The beacon names 127.0.0.1, the last known device: it alone is tried, once per search.
  EXPECT_EQ(log.count("LGXAPI: Trying 127.0.0.1"), 2);
  EXPECT_EQ(log.count("SocketComm: got exception connecting to 127.0.0.1"), 1);
}

TEST_F(WifiLinkFixture, ALoggerThatGoesAwayIsSearchedForAgain) {
  api->run_auto_detect();
  ASSERT_TRUE(wait_until([&] { return api->connected(); }, 10s, "first find"));
  fake->drop_client();
  ASSERT_TRUE(wait_until([&] { return !comms->isOpen(); }, 10s, "transport closed"));
  api->sendGetVersion();  // the next write fails and starts recovery
  // connected() alone could still be true from the first link. The first find counts as one win,
  // so two wins prove that a new search succeeded.
  ASSERT_TRUE(wait_until([&] { return wins == 2 && api->connected(); }, 10s, "found again"));
  EXPECT_EQ(fake->connections(), 2);
}

// A logger at 127.0.0.1 whose beacon names 127.0.0.2, where another logger listens on the same port:
// the search must not go there.
class SpoofedBeaconFixture : public WifiLinkFixture {
 protected:
  // The base class has built the first fake by now, so its TCP port is known and can be reused on
  // the other address. The second logger sends no beacon; a search that followed the spoofed one
  // would reach it and raise its connection count.
  SpoofedBeaconFixture() {
    FakeWifiOptions o;
    o.address = "127.0.0.2";
    o.tcp_port = fake->tcp_port();
    o.beacon = false;
    other = std::make_unique<FakeLoggerWifi>(FakeLogger::with_default_script(), o);
  }
  // The base destructor would reset the client too, but only after this class's second logger is
  // gone. Doing it here ends the client while both loggers still exist.
  ~SpoofedBeaconFixture() override { api.reset(); }

  std::unique_ptr<FakeLoggerWifi> other;
};

TEST_F(SpoofedBeaconFixture, ABeaconNamingAnotherHostIsIgnoredByTheSearch) {
  fake->set_beacon(R"({"beacon":{"ip":["127.0.0.2"]}})");
  api->run_auto_detect();
  // With its only beacon ignored and no last known device set, the search has no address to try
  // and reports one failure.
  ASSERT_TRUE(wait_until([&] { return fails == 1; }, 8s, "search over"));
  EXPECT_GE(log.count("SocketConnection: ignoring a beacon from 127.0.0.1 that does not name its sender"), 1);
  // The logger's own beacon is taken: the next search connects to it, the other host never sees one.
  fake->set_beacon(FakeLoggerWifi::default_beacon());
  api->run_auto_detect();
  ASSERT_TRUE(wait_until([&] { return api->connected(); }, 8s, "found by its own beacon"));
  EXPECT_EQ(fake->connections(), 1);
  EXPECT_EQ(other->connections(), 0);
  EXPECT_EQ(log.count("LGXAPI: Trying 127.0.0.2"), 0);
}

}  // namespace
}  // namespace velquist::test
