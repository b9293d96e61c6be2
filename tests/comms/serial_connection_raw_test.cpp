// The serial port wrapper's raw side, used by the bootloader protocols, on a pseudo-terminal.
#include "comms/serial/serial_connection.h"
#include "comms/commscommon.h"

#include "support/fake_logger.h"
#include "support/wait.h"

#include <gtest/gtest.h>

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
