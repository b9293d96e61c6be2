#include "comms/serial/serial_connection.h"

#include "comms/commscommon.h"
#include "util/log.h"
#include "util/sync.h"
#include "util/system_text.h"

#include <QSerialPortInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace velquist {

namespace {

using Clock = std::chrono::steady_clock;

int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return static_cast<int>(std::min<long long>(left, 1000 * 60 * 60));
}

std::string serial_errno_text(const std::string& what) { return what + ": " + system_error_text(errno); }

// Gives the port up: the exclusive mode this program took goes with it. Exclusive mode belongs to the
// terminal, not to the descriptor: a pseudo-terminal whose other side stays open keeps it after a close
// that did not clear it, and refuses every later open.
void release_port(int fd) {
  ::ioctl(fd, TIOCNXCL);
  ::close(fd);
}

#ifdef __linux__
// The number of the pseudo-terminal whose slave `port` is, or -1 for any other device.
long pty_index(dev_t port) {
  constexpr unsigned FIRST_SLAVE_MAJOR = 136, SLAVE_MAJORS = 8;  // the system's UNIX98 pseudo-terminal slaves
  const unsigned maj = major(port);
  if (maj < FIRST_SLAVE_MAJOR || maj >= FIRST_SLAVE_MAJOR + SLAVE_MAJORS) return -1;
  return static_cast<long>((maj - FIRST_SLAVE_MAJOR) * 256 + minor(port));
}

// Whether the descriptor `fd` of process `pid` is the master of pseudo-terminal number `index`.
bool is_pty_master(const std::string& pid, const char* fd, long index) {
  std::string path = "/proc/" + pid + "/fdinfo/" + fd;
  const int info = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (info < 0) return false;
  char text[1024];
  const ssize_t n = ::read(info, text, sizeof text - 1);
  ::close(info);
  if (n <= 0) return false;
  text[n] = '\0';
  const char* line = std::strstr(text, "tty-index:");
  return line && std::strtol(line + std::strlen("tty-index:"), nullptr, 10) == index;
}

// Whether a process other than this one has the port open, leaving out the process that serves a
// pseudo-terminal as its device (it holds the master, and may hold the slave so that the master never sees
// the port vanish). A process whose descriptors cannot be read counts as one that has it open.
bool open_in_another_process(dev_t port) {
  const std::string self = std::to_string(::getpid());
  const long index = pty_index(port);
  DIR* proc = ::opendir("/proc");
  if (!proc) return true;
  bool found = false;
  while (!found) {
    const dirent* process = ::readdir(proc);
    if (!process) break;
    const std::string pid = process->d_name;
    if (pid.find_first_not_of("0123456789") != std::string::npos || pid == self) continue;
    DIR* fds = ::opendir(("/proc/" + pid + "/fd").c_str());
    if (!fds) {
      found = errno != ENOENT;  // gone meanwhile, or not ours to read
      continue;
    }
    bool has_port = false, serves_it = false;
    while (const dirent* fd = ::readdir(fds)) {
      struct stat st {};
      if (fd->d_name[0] == '.' || ::fstatat(::dirfd(fds), fd->d_name, &st, 0) != 0 || !S_ISCHR(st.st_mode)) continue;
      if (st.st_rdev == port) has_port = true;
      if (index >= 0 && st.st_rdev == ::makedev(5, 2) && is_pty_master(pid, fd->d_name, index)) serves_it = true;
    }
    ::closedir(fds);
    found = has_port && !serves_it;
  }
  ::closedir(proc);
  return found;
}
#endif

std::string strip(std::string_view s) {
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  std::size_t b = 0, e = s.size();
  while (b < e && is_space(s[b])) ++b;
  while (e > b && is_space(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

}  // namespace

std::string port_open_failure_text(const std::string& device, int error) {
  // What to do comes right after the port: a status line shows only the start of the text.
  if (error == EBUSY) return "Another program holds " + device + ": close it there to connect here";
  if (error != EACCES && error != EPERM) return "Cannot open " + device + ": " + system_error_text(error);
  const std::string denied = "No permission for " + device + ": ";
  // Serial ports belong to a group whose members may use them; a user outside it needs to join it.
  struct stat st {};
  if (::stat(device.c_str(), &st) != 0) return denied + "ask the administrator for read and write access";
  const bool group_may_use = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
  if (!group_may_use || st.st_gid == 0) return denied + "ask the administrator for read and write access";
  // The _r forms: the device search and a test may ask from two threads at once.
  std::vector<char> buffer(16384);
  std::string group_name = std::to_string(st.st_gid);
  struct group gr {};
  struct group* found_group = nullptr;
  if (::getgrgid_r(st.st_gid, &gr, buffer.data(), buffer.size(), &found_group) == 0 && found_group) {
    group_name = found_group->gr_name;
  }
  std::string login = "$USER";
  struct passwd pw {};
  struct passwd* found_user = nullptr;
  if (::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &found_user) == 0 && found_user) {
    login = found_user->pw_name;
  }
  return denied + "join the group " + group_name + ", which owns the port (sudo usermod -aG " + group_name + " " +
         login + "), then log in again";
}

std::vector<std::string> system_serial_ports() {
  std::vector<std::string> out;
  for (const auto& info : QSerialPortInfo::availablePorts()) {
#ifdef _WIN32
    out.push_back(info.portName().toStdString());
#else
    out.push_back(info.systemLocation().toStdString());
#endif
  }
  return out;
}

std::vector<SerialPortEntry> system_serial_port_entries() {
  std::vector<SerialPortEntry> out;
  for (const auto& info : QSerialPortInfo::availablePorts()) {
#ifdef _WIN32
    std::string device = info.portName().toStdString();
#else
    std::string device = info.systemLocation().toStdString();
#endif
    out.push_back({std::move(device), info.description().toStdString(), info.portName().toStdString()});
  }
  return out;
}

std::vector<std::string> filter_serial_devices(std::vector<std::string> ports) {
  static const char* const excluded[] = {"/dev/ttyS", "/dev/cu.Bluetooth-Incoming-Port", "/dev/ttyAMA0"};
  std::erase_if(ports, [](const std::string& p) {
    return std::any_of(std::begin(excluded), std::end(excluded),
                       [&](const char* prefix) { return p.rfind(prefix, 0) == 0; });
  });
  std::sort(ports.begin(), ports.end());
  return ports;
}

SerialConnection::SerialConnection(SerialPortLister lister, double read_timeout, double write_timeout)
    : lister_(std::move(lister)), read_timeout_(read_timeout), write_timeout_(write_timeout) {
  int fds[2];
  if (::pipe(fds) == 0) {
    for (int fd : fds) {
      ::fcntl(fd, F_SETFD, FD_CLOEXEC);
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    wake_read_ = fds[0];
    wake_write_ = fds[1];
  } else {
    // Without it a stop waits out the time-outs, as it always did.
    vlog::warning("SerialConnection: {}", serial_errno_text("no wake pipe"));
  }
}

SerialConnection::~SerialConnection() {
  close();
  if (wake_read_ >= 0) ::close(wake_read_);
  if (wake_write_ >= 0) ::close(wake_write_);
}

void SerialConnection::interrupt() {
  interrupted_ = true;
  // One byte is enough: the pipe stays readable until the next open drains it.
  const char byte = 1;
  if (wake_write_ >= 0 && ::write(wake_write_, &byte, 1) < 0 && errno != EAGAIN) {
    vlog::warning("SerialConnection: {}", serial_errno_text("could not wake the port's waits"));
  }
}

int SerialConnection::poll_port(int fd, short events, int wait_ms, short& revents) {
  if (interrupted_) {
    revents = 0;
    return 0;
  }
  pollfd pfds[2] = {{fd, events, 0}, {wake_read_, POLLIN, 0}};
  const int r = ::poll(pfds, wake_read_ >= 0 ? 2 : 1, wait_ms);
  revents = pfds[0].revents;
  if (r <= 0) return r;
  return revents ? 1 : 0;
}

std::vector<std::string> SerialConnection::get_available_devices() {
  vlog::debug("SerialConnection: getting available devices");
  return filter_serial_devices(lister_ ? lister_() : std::vector<std::string>{});
}

void SerialConnection::open(const std::string& device) {
  close();
  int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    throw PortNotOpenException(std::make_exception_ptr(SerialPortError(port_open_failure_text(device, err))));
  }
  // Leaves a port that another program holds as it found it: nothing sent, no setting changed. The
  // advisory lock is the one terminal programs and other tools take and binds the administrator too, who
  // passes the exclusive mode's check at open.
  auto refuse_busy = [&] {
    ::close(fd);
    throw PortNotOpenException(std::make_exception_ptr(SerialPortError(port_open_failure_text(device, EBUSY))));
  };
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) refuse_busy();
    // A file system without advisory locks: the exclusive mode below still holds the port.
    vlog::debug("SerialConnection: no advisory lock on {}: {}", device, system_error_text(errno));
  }
#ifdef TIOCGEXCL
  int held_exclusively = 0;
  if (::ioctl(fd, TIOCGEXCL, &held_exclusively) == 0 && held_exclusively) {
#ifdef __linux__
    // Exclusive mode outlives a program that ended without clearing it (killed, or crashed) wherever the
    // terminal stays: a pseudo-terminal's other side keeps it. With the lock free and no other process
    // having the port open, nobody holds it, and nobody is to be told to close a program that is not there.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || open_in_another_process(st.st_rdev)) refuse_busy();
    vlog::info("SerialConnection: {} was left in exclusive mode by a program that has ended; taking it",
               vlog::escape_controls(device));
#else
    refuse_busy();
#endif
  }
#endif
  auto give_up = [&](const char* what, const char* after) {
    const std::string reason = system_error_text(errno);
    release_port(fd);
    throw PortNotOpenException(std::make_exception_ptr(SerialPortError(what + device + after + ": " + reason)));
  };
  // The port is ours alone: a second program opening it would interleave its bytes with the link's.
  if (::ioctl(fd, TIOCEXCL) != 0) give_up("could not hold port ", " for this program");
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) give_up("could not configure port ", "");
  // Raw bytes both ways: no echo, no line editing, no CR/LF translation. Speed and framing are left
  // as the port has them.
  ::cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) give_up("could not configure port ", "");
  rx_buffer_.clear();
  rx_scanned_ = 0;
  rx_dropping_ = false;
  if (wake_read_ >= 0) {
    char drain[64];
    while (::read(wake_read_, drain, sizeof drain) > 0) {
    }
  }
  interrupted_ = false;
  fd_ = fd;
}

void SerialConnection::close() {
  int fd = fd_.exchange(-1);
  if (fd >= 0) release_port(fd);
}

std::string SerialConnection::read_line() {
  const int fd = fd_.load();
  if (fd < 0) throw PortNotOpenException(std::string(PORT_CLOSED));
  not_utf8_.report_due();
  long_lines_.report_due();
  const auto deadline = Clock::now() + to_duration(read_timeout_);
  char chunk[512];
  for (;;) {
    // Only the bytes not searched yet: a long line costs one pass, not one per read.
    const auto nl = rx_buffer_.find('\n', rx_scanned_);
    if (nl != std::string::npos) {
      rx_scanned_ = 0;
      const bool was_dropping = rx_dropping_;
      rx_dropping_ = false;
      // The line's length without its terminator (LF, or the logger's CR LF).
      const std::size_t length = nl > 0 && rx_buffer_[nl - 1] == '\r' ? nl - 1 : nl;
      if (was_dropping || length > MAX_LINE) {
        // The end of a line that was too long: the next line starts after it.
        if (!was_dropping) drop_long_line();
        rx_buffer_.erase(0, nl + 1);
        continue;
      }
      std::string raw = rx_buffer_.substr(0, nl + 1);
      rx_buffer_.erase(0, nl + 1);
      // A byte that is not UTF-8 (a name kept in Latin-1, noise on the cable) costs only itself.
      return strip(not_utf8_.decode(std::move(raw)));
    }
    rx_scanned_ = rx_buffer_.size();
    // No line feed yet: the bytes so far are one line, over the limit once it cannot end within it (a last
    // CR may still be the start of its terminator).
    const bool pending_cr = !rx_buffer_.empty() && rx_buffer_.back() == '\r';
    if (!rx_dropping_ && rx_buffer_.size() - (pending_cr ? 1 : 0) > MAX_LINE) {
      drop_long_line();
      rx_dropping_ = true;
    }
    if (rx_dropping_) {
      rx_buffer_.clear();
      rx_scanned_ = 0;
    }
    int wait_ms = remaining_ms(deadline);
    if (wait_ms == 0) return "";
    short revents = 0;
    int r = poll_port(fd, POLLIN, wait_ms, revents);
    if (r < 0) {
      if (errno == EINTR) continue;
      throw SerialPortError(serial_errno_text("read failed"));
    }
    if (r == 0) return "";  // the time-out, or a stop
    if (revents & POLLNVAL) throw SerialPortError("read failed: port closed");
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      throw SerialPortError(serial_errno_text("read failed"));
    }
    if (n == 0) {
      // The device reports readiness but gives no data: nothing to read this time. Wait out the
      // read time-out (or a stop) so a port in this state does not spin the reader.
      poll_port(-1, 0, remaining_ms(deadline), revents);
      return "";
    }
    rx_buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

void SerialConnection::drop_long_line() {
  long_lines_.count();
  long_lines_.report_due();
}

void SerialConnection::report_rest() {
  not_utf8_.report_rest();
  long_lines_.report_rest();
}

void SerialConnection::write(std::string_view data) {
  const int fd = fd_.load();
  if (fd < 0) throw PortNotOpenException(std::string(PORT_CLOSED));
  const auto deadline = Clock::now() + to_duration(write_timeout_);
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n > 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      throw CommsErrorException(std::make_exception_ptr(SerialPortError(serial_errno_text("write failed"))));
    }
    int wait_ms = remaining_ms(deadline);
    if (wait_ms == 0) throw CommsErrorException(std::make_exception_ptr(SerialPortError("Write timeout")));
    short revents = 0;
    if (poll_port(fd, POLLOUT, wait_ms, revents) < 0 && errno != EINTR) {
      throw CommsErrorException(std::make_exception_ptr(SerialPortError(serial_errno_text("write failed"))));
    }
    if (interrupted_) throw PortNotOpenException(std::string(PORT_CLOSED));
  }
}

std::string SerialConnection::read_bytes(std::size_t max_bytes, double timeout) {
  const int fd = fd_.load();
  if (fd < 0) throw PortNotOpenException(std::string(PORT_CLOSED));
  if (max_bytes == 0) return {};
  if (!rx_buffer_.empty()) {
    std::string out = rx_buffer_.substr(0, max_bytes);
    rx_buffer_.erase(0, out.size());
    rx_scanned_ = 0;
    return out;
  }
  const auto deadline = Clock::now() + to_duration(timeout);
  std::string out(std::min<std::size_t>(max_bytes, 4096), '\0');
  for (;;) {
    ssize_t n = ::read(fd, out.data(), out.size());
    if (n > 0) {
      out.resize(static_cast<std::size_t>(n));
      return out;
    }
    short revents = 0;
    if (n == 0) {
      // The device reports readiness but gives no data; wait out the time-out (or a stop) so that a
      // caller reading in a loop does not spin on a port in this state.
      poll_port(-1, 0, remaining_ms(deadline), revents);
      return {};
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) throw SerialPortError(serial_errno_text("read failed"));
    int wait_ms = remaining_ms(deadline);
    if (wait_ms == 0) return {};
    int r = poll_port(fd, POLLIN, wait_ms, revents);
    if (r < 0) {
      if (errno == EINTR) continue;
      throw SerialPortError(serial_errno_text("read failed"));
    }
    if (r == 0) return {};
    if (revents & POLLNVAL) throw SerialPortError("read failed: port closed");
    if ((revents & (POLLHUP | POLLERR)) && !(revents & POLLIN)) throw SerialPortError("read failed: port hung up");
  }
}

namespace {

speed_t speed_constant(int baud) {
  switch (baud) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
#ifdef B460800
    case 460800: return B460800;
#endif
#ifdef B921600
    case 921600: return B921600;
#endif
    default: throw SerialPortError("unsupported baud rate " + std::to_string(baud));
  }
}

}  // namespace

void SerialConnection::set_baud_rate(int baud) {
  const int fd = fd_.load();
  if (fd < 0) throw PortNotOpenException(std::string(PORT_CLOSED));
  const speed_t speed = speed_constant(baud);
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) throw SerialPortError(serial_errno_text("could not configure port"));
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
  tio.c_cflag |= CS8;
  if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0 || ::tcsetattr(fd, TCSANOW, &tio) != 0) {
    throw SerialPortError(serial_errno_text("could not set baud rate " + std::to_string(baud)));
  }
}

void SerialConnection::set_modem_line(int line, bool on, const char* name) {
  const int fd = fd_.load();
  if (fd < 0) throw PortNotOpenException(std::string(PORT_CLOSED));
  int bits = line;
  if (::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits) != 0) throw SerialPortError(serial_errno_text(std::string("could not set ") + name));
}

void SerialConnection::set_dtr(bool on) { set_modem_line(TIOCM_DTR, on, "DTR"); }

void SerialConnection::set_rts(bool on) { set_modem_line(TIOCM_RTS, on, "RTS"); }

void SerialConnection::flushInput() {
  const int fd = fd_.load();
  if (fd < 0) throw PortNotOpenException(std::string(PORT_CLOSED));
  rx_buffer_.clear();
  rx_scanned_ = 0;
  rx_dropping_ = false;
  if (::tcflush(fd, TCIFLUSH) != 0) {
    throw CommsErrorException(std::make_exception_ptr(SerialPortError(serial_errno_text("flush failed"))));
  }
}

void SerialConnection::flushOutput() {
  const int fd = fd_.load();
  if (fd < 0) throw PortNotOpenException(std::string(PORT_CLOSED));
  if (::tcflush(fd, TCOFLUSH) != 0) {
    throw CommsErrorException(std::make_exception_ptr(SerialPortError(serial_errno_text("flush failed"))));
  }
}

}  // namespace velquist
