#pragma once
// The serial port wrapper under the USB serial transport. On POSIX systems the port is a file
// descriptor with poll() time-outs, so the transport's reader and writer threads can block on it
// directly without an event loop.
#include "comms/commscommon.h"

#include <atomic>
#include <cstddef>
#include <stdexcept>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velquist {

// An error of the serial port itself (open, read, write or flush).
class SerialPortError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Lists the serial ports of the system by device name (unfiltered, unsorted).
using SerialPortLister = std::function<std::vector<std::string>()>;

// The ports the serial-port library lists.
std::vector<std::string> system_serial_ports();

// One listed port with what the system says about it.
struct SerialPortEntry {
  std::string device;  // the device path (the port name on Windows)
  std::string description;
  std::string name;
};
std::vector<SerialPortEntry> system_serial_port_entries();

// The candidate devices among the listed port names: sorted ascending as text, without the built-in
// ports and the Bluetooth incoming port of the desktop systems.
std::vector<std::string> filter_serial_devices(std::vector<std::string> ports);

// Why the port could not be opened, in words a user can act on, what to do first after the port's name
// (a status line shows only the start): another program holds it (EBUSY); a refused permission names the
// group that owns the device, which the user may join; else the system's reason.
std::string port_open_failure_text(const std::string& device, int error);

class SerialConnection {
 public:
  static constexpr double DEFAULT_READ_TIMEOUT = 1;
  static constexpr double DEFAULT_WRITE_TIMEOUT = 3;
  // The longest line read_line passes on, in bytes without its terminator (LF or CR LF); a longer one is
  // dropped up to its line feed, and no more than this is kept of it meanwhile. Such lines are told in one
  // warning with their count at most once a second.
  static constexpr std::size_t MAX_LINE = 1 << 20;

  explicit SerialConnection(SerialPortLister lister = system_serial_ports,
                            double read_timeout = DEFAULT_READ_TIMEOUT,
                            double write_timeout = DEFAULT_WRITE_TIMEOUT);
  ~SerialConnection();
  SerialConnection(const SerialConnection&) = delete;
  SerialConnection& operator=(const SerialConnection&) = delete;

  std::vector<std::string> get_available_devices();
  bool isOpen() const { return fd_.load() >= 0; }
  // Opens the port in raw mode for this program alone (exclusive mode and an advisory lock: no other
  // program may open it until it is closed), leaving baud rate and framing as they are. Throws
  // PortNotOpenException, whose cause's text is port_open_failure_text, when the port cannot be opened; a
  // port another program holds (its advisory lock or exclusive mode) is closed again untouched. Exclusive
  // mode that a program which has ended left behind (the lock free, no other process with the port open)
  // holds nothing: the port is taken.
  void open(const std::string& device);
  void close();
  // One line up to a newline, stripped of surrounding white space, or "" when no whole line came
  // within the read time-out (a partial line stays buffered for the next call, so a character split
  // across two reads arrives intact). A line longer than MAX_LINE is dropped and counted; bytes that are
  // not UTF-8 (a name kept in Latin-1, noise on the cable) read as U+FFFD (NotUtf8Lines). Throws PortNotOpenException when closed, SerialPortError on a
  // port error.
  std::string read_line();
  // Tells the lines too long or not UTF-8 that read_line counted and did not tell yet: its reader calls it as
  // it ends, so no count is lost with the connection.
  void report_rest();
  // Writes all bytes within the write time-out; a port error or time-out becomes CommsErrorException.
  void write(std::string_view data);
  void flushInput();
  void flushOutput();
  // Wakes a line read, a raw read or a write waiting on the port at once, from any thread; until the
  // port is opened again every such wait ends at once (reads give "", a write throws
  // PortNotOpenException). Lets a transport stop its threads without sitting out their time-outs.
  void interrupt();

  // ---- raw bytes, for the bootloader protocols ----
  // Up to max_bytes received bytes, waiting at most timeout seconds for the first of them (0: only what
  // has already arrived); "" when nothing came. Bytes a line read left buffered come first. Throws
  // PortNotOpenException when closed and SerialPortError on a port error.
  std::string read_bytes(std::size_t max_bytes, double timeout);
  // Sets the speed, with 8 data bits, no parity and one stop bit. Throws SerialPortError for a speed
  // the system does not know or a port that refuses it.
  void set_baud_rate(int baud);
  // Drives a modem control line (true asserts it). Throws SerialPortError when the port has no such
  // line, as a pseudo-terminal has none.
  void set_dtr(bool on);
  void set_rts(bool on);

  double read_timeout() const { return read_timeout_; }

 private:
  SerialPortLister lister_;
  double read_timeout_;
  double write_timeout_;
  std::atomic<int> fd_{-1};
  // A pipe in every poll of the port: interrupt() makes its read end readable, open() drains it.
  int wake_read_ = -1;
  int wake_write_ = -1;
  std::atomic<bool> interrupted_{false};
  // Touched only by the one reading thread.
  std::string rx_buffer_;
  std::size_t rx_scanned_ = 0;  // bytes at the start of rx_buffer_ known to hold no line feed
  bool rx_dropping_ = false;    // inside a line longer than MAX_LINE: bytes go up to its line feed
  NotUtf8Lines not_utf8_{"SerialConnection"};
  RxLineWarning long_lines_{[](std::size_t n) { return long_lines_text("SerialConnection", MAX_LINE, n); }};

  void set_modem_line(int line, bool on, const char* name);
  // Counts a line longer than MAX_LINE, told when a warning is due.
  void drop_long_line();
  // poll() of the port for `events` together with the wake pipe: poll's result for the port alone (0 on a
  // time-out or an interrupt), its revents in `revents`.
  int poll_port(int fd, short events, int wait_ms, short& revents);
};

}  // namespace velquist
