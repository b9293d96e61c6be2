// The serial port wrapper's raw side, used by the bootloader protocols, on a pseudo-terminal.
#include "comms/serial/serial_connection.h"
#include "comms/commscommon.h"
#include "comms/serial/serial_comms.h"

#include "support/fake_logger.h"
#include "support/german_messages.h"
#include "support/port_access.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <memory>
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

// What another open of `path` gets: "opened", or why it could not. It runs on a thread of its own, with no
// fork beside the fake logger's running thread; that thread drops the administrator's privilege to pass a
// port's exclusive mode (CAP_SYS_ADMIN; capabilities belong to a thread) when asked to, and its privilege
// to pass file permissions when a RefusedPort is to refuse it.
std::string another_open(const std::string& path, bool drop_admin = true, bool drop_file_privilege = false) {
  std::string said;
  std::thread other_program([&] {
    if (drop_admin) {
      __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
      __user_cap_data_struct caps[2] = {};
      if (::syscall(SYS_capget, &header, caps) == 0) {
        caps[CAP_SYS_ADMIN / 32].effective &= ~(1u << (CAP_SYS_ADMIN % 32));
        if (::syscall(SYS_capset, &header, caps) != 0) said = "could not drop the privilege: ";
      }
    }
    std::optional<velquist::test::WithoutFilePrivilege> plain_user;
    if (drop_file_privilege) plain_user.emplace();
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
  const std::string in_use = "Another program holds " + fake.path();
  // Refused by the exclusive mode, and by the advisory lock to whoever passes that mode (the administrator).
  EXPECT_NE(another_open(fake.path()).find(in_use), std::string::npos);
  EXPECT_NE(another_open(fake.path(), false).find(in_use), std::string::npos) << "with every privilege";
  port.close();
  EXPECT_EQ(another_open(fake.path()), "opened");
}

// A port that another program holds with the advisory lock that terminal programs take is left as it was
// found: not opened, nothing sent, its settings unchanged.
TEST(SerialConnectionRaw, APortAnotherProgramLocksIsLeftAsItWas) {
  FakeLoggerPty fake{FakeLogger()};
  velquist::test::PortLock other_program(fake.path());
  ASSERT_TRUE(other_program.lock()) << other_program.error();
  termios before{};
  ASSERT_EQ(::tcgetattr(other_program.fd(), &before), 0);

  velquist::SerialComms comms(fake.path(), std::make_shared<SerialConnection>(velquist::SerialPortLister{}, 0.02));
  comms.open();
  EXPECT_FALSE(comms.isOpen());
  EXPECT_EQ(comms.open_failure(), "Another program holds " + fake.path() + ": close it there to connect here");
  termios after{};
  ASSERT_EQ(::tcgetattr(other_program.fd(), &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag) << "the holder's line settings are untouched";
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);

  other_program.unlock();
  comms.open();
  EXPECT_TRUE(comms.isOpen());
  EXPECT_EQ(comms.open_failure(), "");
  comms.close();
  EXPECT_EQ(fake.logger().received_bytes(), "") << "nothing reached the port";
}

// Another process that opens the port and sets its exclusive mode alone, without the advisory lock (as
// some serial programs do). It holds the port until it goes, or ends at once without clearing the mode, as a
// program that is killed does.
class ExclusiveHolder {
 public:
  ExclusiveHolder(const std::string& path, bool stays) {
    int ready[2] = {-1, -1};
    int done[2] = {-1, -1};
    if (::pipe(ready) != 0 || ::pipe(done) != 0) return;
    const char* port = path.c_str();
    pid_ = ::fork();
    if (pid_ == 0) {
      // Between fork and exit only calls that are safe there; none of this process's descriptors stay, the
      // fake logger's terminal among them.
      for (int fd = 3; fd < 1024; ++fd) {
        if (fd != ready[1] && fd != done[0]) ::close(fd);
      }
      const int fd = ::open(port, O_RDWR | O_NOCTTY | O_NONBLOCK);
      const char ok = fd >= 0 && ::ioctl(fd, TIOCEXCL) == 0 ? '1' : '0';
      (void)!::write(ready[1], &ok, 1);
      char end = 0;
      if (stays) (void)!::read(done[0], &end, 1);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(done[0]);
    char ok = 0;
    holds_ = pid_ > 0 && ::read(ready[0], &ok, 1) == 1 && ok == '1';
    ::close(ready[0]);
    release_ = done[1];
    if (!stays) end();
  }
  ~ExclusiveHolder() { end(); }
  bool held() const { return holds_; }

 private:
  void end() {
    if (release_ >= 0) ::close(release_);
    release_ = -1;
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  pid_t pid_ = -1;
  int release_ = -1;
  bool holds_ = false;
};

// Whether the port is in exclusive mode, as the system reports it.
bool exclusive(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  int on = 0;
  if (fd >= 0) ::ioctl(fd, TIOCGEXCL, &on);
  if (fd >= 0) ::close(fd);
  return on != 0;
}

// Exclusive mode belongs to the terminal, and a pseudo-terminal whose other side stays open keeps it after
// the descriptor that set it is gone. It keeps the port from this program only while a program holds the
// port: left behind by one that ended without clearing it, the port is taken (and its mode cleared as it is
// given up); while another process holds it so, the port is left as it was found.
TEST(SerialConnectionRaw, ExclusiveModeRefusesThePortOnlyWhileAProgramHoldsIt) {
  for (const bool holder_lives : {false, true}) {
    SCOPED_TRACE(holder_lives ? "held by a process that runs" : "left by a process that ended");
    FakeLoggerPty fake{FakeLogger()};
    ExclusiveHolder holder(fake.path(), holder_lives);
    ASSERT_TRUE(holder.held());
    ASSERT_TRUE(exclusive(fake.path()));

    velquist::SerialComms comms(fake.path(), std::make_shared<SerialConnection>(velquist::SerialPortLister{}, 0.02));
    comms.open();
    if (holder_lives) {
      EXPECT_FALSE(comms.isOpen());
      EXPECT_EQ(comms.open_failure(), "Another program holds " + fake.path() + ": close it there to connect here");
      EXPECT_TRUE(exclusive(fake.path())) << "the holder's mode stays";
    } else {
      EXPECT_TRUE(comms.isOpen());
      EXPECT_EQ(comms.open_failure(), "");
      comms.close();
      EXPECT_FALSE(exclusive(fake.path())) << "given up with the port";
    }
    EXPECT_EQ(fake.logger().received_bytes(), "") << "nothing sent";
  }
}

// A user outside the group that may use the port reads the system's reason and the group to join, named
// as the system names it.
TEST(SerialConnectionRaw, APortTheUserMayNotOpenNamesTheGroupThatOwnsIt) {
  FakeLoggerPty fake{FakeLogger()};
  velquist::test::RefusedPort refused(fake.path());
  if (!refused.cannot().empty()) GTEST_SKIP() << refused.cannot();
  const std::string said = another_open(fake.path(), false, true);
  // What to do first, right after the port: a status line shows only the start.
  EXPECT_TRUE(said.starts_with("No permission for " + fake.path() + ": join the group " + refused.group() +
                               ", which owns the port (sudo usermod -aG " + refused.group() + " "))
      << said;
  EXPECT_TRUE(said.ends_with("), then log in again")) << said;
}

// The program's sentences are English, and so is the system's reason they quote, under a German desktop
// too (the C library's messages follow the desktop's language).
TEST(SerialConnectionRaw, APortThatIsGoneIsSaidInEnglishUnderAGermanDesktop) {
  velquist::test::ScopedGermanMessages german;
  if (!german.active()) GTEST_SKIP() << german.why_not();
  const std::string gone = "/dev/ttyACM-unplugged";
  velquist::SerialComms comms(gone, std::make_shared<SerialConnection>(velquist::SerialPortLister{}, 0.02));
  comms.open();
  EXPECT_FALSE(comms.isOpen());
  EXPECT_EQ(comms.open_failure(), "Cannot open " + gone + ": No such file or directory");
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
