// The serial port wrapper's raw side, used by the bootloader protocols, on a pseudo-terminal.
#include "comms/serial/serial_connection.h"
#include "comms/commscommon.h"

#include "support/fake_logger.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace serial_connection_raw_test {

using velquist::SerialConnection;
using velquist::SerialPortError;
using velquist::test::FakeLogger;
using velquist::test::FakeLoggerPty;
using velquist::test::wait_until;

// Reads until `n` bytes came or the named wait runs out.
std::string read_n(SerialConnection& port, std::size_t n) {
  std::string got;
  wait_until(
      [&] {
        got += port.read_bytes(n - got.size(), 0.01);
        return got.size() >= n;
      },
      3s, "raw bytes");
  return got;
}

TEST(SerialConnectionRaw, EveryByteValueArrivesUnchangedAndWritesGoOutRaw) {
  FakeLoggerPty fake{FakeLogger()};
  SerialConnection port(velquist::SerialPortLister{}, 0.02);
  port.open(fake.path());
  port.set_baud_rate(115200);
  EXPECT_EQ(port.read_bytes(16, 0), "");  // nothing has arrived

  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  fake.send_raw(all);
  EXPECT_EQ(read_n(port, all.size()), all);

  const std::string out("\x00\x06\r\n\xC0\xFF", 6);
  port.write(out);
  EXPECT_TRUE(wait_until([&] { return fake.logger().received_bytes() == out; }, 3s, "bytes at the fake"));
}

// What another open of `path` gets: "opened", or why it could not. A held port refuses every other open,
// from this process or another, but one with the administrator's privilege: the open runs on a thread of
// its own that drops that privilege (capabilities belong to a thread), with no fork beside the fake
// logger's running thread.
std::string another_open(const std::string& path) {
  std::string said;
  std::thread other_program([&] {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[2] = {};
    if (::syscall(SYS_capget, &header, caps) == 0) {
      caps[CAP_SYS_ADMIN / 32].effective &= ~(1u << (CAP_SYS_ADMIN % 32));
      if (::syscall(SYS_capset, &header, caps) != 0) said = "could not drop the privilege: ";
    }
    try {
      SerialConnection other(velquist::SerialPortLister{}, 0.02);
      other.open(path);
      said += "opened";
    } catch (const velquist::PortNotOpenException& e) {
      said += e.get_cause() ? e.get_cause()->text : e.what();
    }
  });
  other_program.join();
  return said;
}

TEST(SerialConnectionRaw, ThePortIsHeldForThisProgramAloneUntilItCloses) {
  FakeLoggerPty fake{FakeLogger()};
  SerialConnection port(velquist::SerialPortLister{}, 0.02);
  port.open(fake.path());
  const std::string refused = another_open(fake.path());
  EXPECT_NE(refused.find("another program holds it"), std::string::npos) << refused;
  EXPECT_NE(refused.find(std::strerror(EBUSY)), std::string::npos) << refused;
  port.close();
  EXPECT_EQ(another_open(fake.path()), "opened");
}

TEST(SerialConnectionRaw, LineReadsAndRawReadsShareWhatArrived) {
  FakeLoggerPty fake{FakeLogger()};
  SerialConnection port(velquist::SerialPortLister{}, 1.0);
  port.open(fake.path());
  fake.send_raw("first\nrest");
  EXPECT_EQ(port.read_line(), "first");
  EXPECT_EQ(read_n(port, 4), "rest");
}

TEST(SerialConnectionRaw, RefusesUnknownSpeedsAndModemLinesAPseudoTerminalLacks) {
  FakeLoggerPty fake{FakeLogger()};
  SerialConnection port(velquist::SerialPortLister{}, 0.02);
  EXPECT_THROW(port.read_bytes(1, 0), velquist::PortNotOpenException);
  port.open(fake.path());
  EXPECT_THROW(port.set_baud_rate(12345), SerialPortError);
  EXPECT_NO_THROW(port.set_baud_rate(921600));
  EXPECT_THROW(port.set_dtr(true), SerialPortError);
  EXPECT_THROW(port.set_rts(false), SerialPortError);
}

}  // namespace serial_connection_raw_test
