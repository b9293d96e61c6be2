// The USB serial transport against the fake logger on a pseudo-terminal.
#include "comms/serial/serial_comms.h"

#include "support/fake_logger.h"
#include "support/link_timings.h"
#include "support/log_capture.h"
#include "support/test_paths.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <atomic>
#include <thread>

#include <pty.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;
using velquist::CommsErrorException;
using velquist::PortNotOpenException;
using velquist::SerialComms;
using velquist::SerialCommsTimings;
using velquist::SerialConnection;
using velquist::test::FakeLogger;
using velquist::test::FakeLoggerPty;
using velquist::test::LogCapture;
using velquist::test::wait_until;

namespace {

std::shared_ptr<SerialConnection> fast_connection(velquist::SerialPortLister lister = {}) {
  return std::make_shared<SerialConnection>(std::move(lister), 0.02, 0.5);
}

// Reads until a line comes or the named wait runs out.
std::optional<std::string> read_line(SerialComms& comms, const std::string& what) {
  std::optional<std::string> line;
  wait_until([&] { return (line = comms.read_message()).has_value(); }, 10s, what);
  return line;
}

class SerialCommsTest : public ::testing::Test {
 protected:
  LogCapture log{spdlog::level::debug};
  FakeLoggerPty fake;
  SerialComms comms{fake.path(), fast_connection(), velquist::test::fast_serial_timings()};
};

}  // namespace

TEST(SerialPortListing, FiltersBuiltInPortsAndSortsAsText) {
  struct Case {
    std::vector<std::string> listed;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {{"/dev/ttyACM0", "/dev/ttyS0", "/dev/ttyAMA0", "/dev/ttyUSB1", "/dev/cu.Bluetooth-Incoming-Port"},
       {"/dev/ttyACM0", "/dev/ttyUSB1"}},
      {{"COM3", "COM10", "COM1"}, {"COM1", "COM10", "COM3"}},
      {{"/dev/ttyS12", "/dev/ttyAMA0"}, {}},
      {{"/dev/cu.usbmodem1421", "/dev/ttyAMA1"}, {"/dev/cu.usbmodem1421", "/dev/ttyAMA1"}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(velquist::filter_serial_devices(c.listed), c.expected);
    SerialComms comms(std::nullopt, fast_connection([&] { return c.listed; }), velquist::test::fast_serial_timings());
    EXPECT_EQ(comms.get_available_devices(), c.expected);
  }
}

TEST(SerialComms, ClosedTransportRaisesPortNotOpenWithPortClosedCause) {
  SerialComms comms(std::string("/dev/velquist-no-such-port"), fast_connection(), velquist::test::fast_serial_timings());
  comms.open();  // a missing port leaves the transport closed without an error
  EXPECT_FALSE(comms.isOpen());
  for (auto op : {std::function<void()>([&] { comms.read_message(); }),
                  std::function<void()>([&] { comms.write_message("{}\r"); })}) {
    try {
      op();
      ADD_FAILURE() << "no PortNotOpenException";
    } catch (const PortNotOpenException& e) {
      EXPECT_STREQ(e.what(), "caused by 'Port Closed'");
      ASSERT_TRUE(e.get_cause().has_value());
      EXPECT_EQ(e.get_cause()->text, "Port Closed");
    }
  }
  comms.close();  // harmless when closed
}

TEST(ChainableException, MessageShowsTheCause) {
  EXPECT_STREQ(velquist::ChainableException().what(), "");
  EXPECT_FALSE(velquist::ChainableException().get_cause().has_value());
  CommsErrorException err(std::make_exception_ptr(std::runtime_error("Write timeout")));
  EXPECT_STREQ(err.what(), "caused by Write timeout");
  ASSERT_TRUE(err.get_cause() && err.get_cause()->error);
  EXPECT_THROW(std::rethrow_exception(err.get_cause()->error), std::runtime_error);
}

TEST_F(SerialCommsTest, MovesWholeLinesBothWays) {
  comms.open();
  ASSERT_TRUE(comms.isOpen());
  comms.write_message("{\"getVer\":null}\r");
  wait_until([&] { return fake.logger().received_lines().size() == 1; }, 10s, "command at the logger");
  EXPECT_EQ(fake.logger().received_lines(), std::vector<std::string>{"{\"getVer\":null}\r"});

  fake.send_line(R"({"ver":{"major":2}})");
  EXPECT_EQ(read_line(comms, "reply line"), R"({"ver":{"major":2}})");  // CR LF stripped
}

TEST_F(SerialCommsTest, LineSplitAcrossReadsArrivesWholeEvenInsideACharacter) {
  comms.open();
  const std::string line = "{\"nm\":\"\xC3\xB6l \xE2\x82\xAC\"}";  // "öl €"
  // Cut inside the three-byte euro sign; the rest comes well after the reader's first read.
  fake.send_raw(line.substr(0, 12));
  fake.send_raw(line.substr(12) + "\r\n", 0.08);
  EXPECT_EQ(read_line(comms, "reassembled line"), line);
}

TEST_F(SerialCommsTest, ALineOverTheLimitIsDroppedWithOneWarningAndReadingGoesOnAtTheNextLineFeed) {
  comms.open();
  fake.send_raw(std::string(SerialConnection::MAX_LINE + 4096, 'x'));
  fake.send_raw("still the long line\r\n{\"n\":1}\r\n");
  EXPECT_EQ(read_line(comms, "the line after the long one"), R"({"n":1})");
  EXPECT_EQ(log.count("SerialConnection: 1 received line longer than 1048576 bytes dropped; reading goes on after its line feed"),
            1);
  EXPECT_TRUE(comms.isOpen());
}

TEST_F(SerialCommsTest, ReopensAtOnceAfterClose) {
  for (int round = 0; round < 3; ++round) {
    comms.open();
    ASSERT_TRUE(comms.isOpen()) << round;
    comms.write_message("{\"getStatus\":null}\r");
    wait_until([&] { return fake.logger().count("getStatus") == round + 1; }, 10s, "command after reopen");
    fake.send_line("{\"round\":" + std::to_string(round) + "}");
    EXPECT_EQ(read_line(comms, "line after reopen"), "{\"round\":" + std::to_string(round) + "}");
    comms.close();
    EXPECT_FALSE(comms.isOpen());
    EXPECT_THROW(comms.read_message(), PortNotOpenException);
  }
}

// A stop does not sit out the waits of a running link: with the port's read time-out, the writer's wait
// for a line and a caller's wait for one all an hour long, close() still returns, wakes the caller, and the
// transport opens again.
TEST(SerialCommsStop, CloseWakesTheReaderTheWriterAndAWaitingCallerAtOnce) {
  FakeLoggerPty fake;
  SerialCommsTimings hour = velquist::test::fast_serial_timings();
  hour.DEFAULT_TIMEOUT = 3600;
  hour.WRITER_WAIT = 3600;
  SerialComms comms{fake.path(), std::make_shared<SerialConnection>(velquist::SerialPortLister{}, 3600, 3600), hour};
  for (int round = 0; round < 2; ++round) {
    comms.open();
    ASSERT_TRUE(comms.isOpen());
    comms.write_message("{\"getVer\":null}\r");
    ASSERT_TRUE(wait_until([&] { return fake.logger().count("getVer") == round + 1; }, 10s, "the written line"));

    std::atomic<int> lines{0};
    std::atomic<bool> reads_ended{false};
    std::thread caller([&] {
      try {
        while (comms.read_message()) ++lines;
      } catch (const PortNotOpenException&) {
      }
      reads_ended = true;
    });
    fake.send_line("{\"a\":1}");
    ASSERT_TRUE(wait_until([&] { return lines == 1; }, 10s, "the line read")) << round;

    std::atomic<bool> closed{false};
    std::thread closer([&] {
      comms.close();
      closed = true;
    });
    EXPECT_TRUE(wait_until([&] { return closed && reads_ended; }, 10s, "close and the waiting read")) << round;
    closer.join();
    caller.join();
    EXPECT_FALSE(comms.isOpen());
  }
}

TEST_F(SerialCommsTest, HungUpPortClosesTheTransportAtTheNextWrite) {
  comms.open();
  fake.hang_up();
  comms.write_message("{\"getVer\":null}\r");
  wait_until([&] { return !comms.isOpen(); }, 10s, "writer failure after hang-up");
  EXPECT_FALSE(log.starting_with("SerialComms: Exception in connection_process_message_writer").empty());
  EXPECT_THROW(comms.write_message("{}\r"), PortNotOpenException);
  // The failed connection's threads are joined and its port closed.
  comms.close();
  EXPECT_TRUE(log.contains("SerialComms: connection process joined"));
}

// A fake logger killed before it could remove its port's link leaves the link behind, while the system gives
// the terminal's number to the next pseudo-terminal at once. The link must lead nowhere: a program still
// reopening it would otherwise hold another test's port, and that test would be told another program holds it.
TEST(FakeLoggerPort, ALinkThatOutlivesItsFakeLeadsToNoOtherTerminal) {
  QProcess program;
  program.start(QString::fromUtf8(VELQUIST_BUILD_DIR) + "/velquist-fake-logger", {});
  ASSERT_TRUE(program.waitForStarted(30000));
  ASSERT_TRUE(program.waitForReadyRead(30000));
  const std::string link = program.readLine().trimmed().toStdString();
  struct stat its {};
  ASSERT_EQ(::stat(link.c_str(), &its), 0) << link;
  program.kill();
  ASSERT_TRUE(program.waitForFinished(30000));

  // Terminals of this test's own until one has the number the fake's had (the system gives the lowest free).
  std::vector<int> terminals;
  bool same_number = false;
  for (int i = 0; i < 64 && !same_number; ++i) {
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) break;
    terminals.insert(terminals.end(), {master, slave});
    struct stat st {};
    same_number = ::fstat(slave, &st) == 0 && st.st_rdev == its.st_rdev;
  }
  const int reached = same_number ? ::open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
  const int error = errno;
  if (reached >= 0) ::close(reached);
  for (int fd : terminals) ::close(fd);
  ::unlink(link.c_str());
  ::rmdir(link.substr(0, link.rfind('/')).c_str());
  if (!same_number) GTEST_SKIP() << "another process took the terminal's number first";
  EXPECT_LT(reached, 0) << "the link leads to this test's terminal";
  if (reached < 0) {
    EXPECT_EQ(error, ENOENT) << "the link names nothing";
  }
}
