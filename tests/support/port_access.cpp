/*
 * Makes a port or folder inaccessible for a while through advisory locks, file modes and thread
 * capabilities, and undoes it when the guard objects go. File modes alone do not stop a privileged
 * thread, so a refused port is paired with the capability guard where the test has that privilege.
 * The folder guard combines both steps itself. Failures are kept as text for the caller instead of
 * being thrown.
 */
#include "support/port_access.h"

#include <linux/capability.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace velquist::test {

namespace port_access {

constexpr int kFileCaps[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH};

// Clears (or raises again) the file capabilities in the calling thread's effective set.
bool set_file_caps(bool on, std::string& error) {
  // Process id 0 means the calling thread. Version 3 spreads the 64 capability bits over two
  // 32-bit words, hence the array of two.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct caps[2] = {};
  if (::syscall(SYS_capget, &header, caps) != 0) {
    error = std::string("capget: ") + std::strerror(errno);
    return false;
  }
  for (int cap : kFileCaps) {
    const unsigned bit = 1u << (cap % 32);
    if (on) {
      // Clearing leaves the permitted set alone, which is what makes raising possible later.
      // Masking with it avoids asking for a capability the thread may not have, which would make
      // capset fail.
      caps[cap / 32].effective |= caps[cap / 32].permitted & bit;
    } else {
      caps[cap / 32].effective &= ~bit;
    }
  }
  if (::syscall(SYS_capset, &header, caps) != 0) {
    error = std::string("capset: ") + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace port_access

PortLock::PortLock(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) error_ = "open " + path + ": " + std::strerror(errno);
}

PortLock::~PortLock() {
  if (fd_ >= 0) ::close(fd_);
}

bool PortLock::lock() {
  if (fd_ < 0) return false;
  // flock locks belong to the open file description, so this one conflicts with a separate open of
  // the port even within the same process.
  if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
  error_ = std::string("flock: ") + std::strerror(errno);
  return false;
}

void PortLock::unlock() {
  if (fd_ >= 0) ::flock(fd_, LOCK_UN);
}

RefusedPort::RefusedPort(const std::string& path) : path_(path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    cannot_ = "stat " + path + ": " + std::strerror(errno);
    return;
  }
  mode_ = st.st_mode & 07777;
  gid_ = static_cast<long>(st.st_gid);
  gid_t gid = st.st_gid;
  if (gid == 0) {
    const ::group* serial = ::getgrnam("dialout");
    if (!serial || ::chown(path.c_str(), static_cast<uid_t>(-1), serial->gr_gid) != 0) {
      cannot_ = "the port belongs to the group root and cannot be given another";
      return;
    }
    regrouped_ = true;
    gid = serial->gr_gid;
  }
  // Mode 0060 gives read and write to the group alone. The owner's bits are checked first, so the
  // owner is refused even as a member of that group.
  if (::chmod(path.c_str(), 0060) != 0) {
    cannot_ = "chmod " + path + ": " + std::strerror(errno);
    return;
  }
  refused_ = true;
  const ::group* owner = ::getgrgid(gid);
  group_ = owner ? owner->gr_name : std::to_string(gid);
}

void RefusedPort::allow() {
  if (refused_) ::chmod(path_.c_str(), mode_);
  refused_ = false;
}

RefusedPort::~RefusedPort() {
  allow();
  if (regrouped_ && ::chown(path_.c_str(), static_cast<uid_t>(-1), static_cast<gid_t>(gid_)) != 0) {
    // The pseudo-terminal goes with the test's fake logger; nothing else uses its group.
  }
}

WithoutFilePrivilege::WithoutFilePrivilege() {
  dropped_ = port_access::set_file_caps(false, cannot_);
}

// Has to run on the thread that made the guard, since capabilities are changed for the calling
// thread.
WithoutFilePrivilege::~WithoutFilePrivilege() {
  std::string ignored;
  if (dropped_) port_access::set_file_caps(true, ignored);
}

void ReadOnlyFolder::lock(const std::string& folder) {
  folder_ = folder;
  ::chmod((folder + "/datastore.sq3").c_str(), 0444);
  ::chmod(folder.c_str(), 0555);
  unprivileged_.emplace();
}

void ReadOnlyFolder::release() {
  // An empty folder name means nothing is locked, so a second release, such as the destructor's,
  // does nothing.
  if (folder_.empty()) return;
  unprivileged_.reset();
  ::chmod(folder_.c_str(), 0755);
  folder_.clear();
}

}  // namespace velquist::test
