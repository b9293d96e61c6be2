#pragma once
// What another program or the system does to a serial port, for the tests of a port the application
// cannot have: another program holding it with the advisory lock terminal programs take, a port whose
// permissions leave this user out, and a thread without the administrator's privilege to pass them.
#include <optional>
#include <string>

namespace velquist::test {

// Another program's hold of the port: the port opened (at construction) and its advisory lock taken and
// released on demand. Released and closed when it goes.
class PortLock {
 public:
  explicit PortLock(const std::string& path);
  ~PortLock();
  PortLock(const PortLock&) = delete;
  PortLock& operator=(const PortLock&) = delete;

  bool opened() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  bool lock();    // false (with the reason in error()) when the lock could not be taken
  void unlock();
  const std::string& error() const { return error_; }

 private:
  int fd_ = -1;
  std::string error_;
};

// The port as a serial port is for a user outside its group: its owner (this user) may not use it, its
// group may. A port of the group root (pseudo-terminals in a container) is given the group "dialout"
// first where the system has one. Mode and group are put back when it goes.
class RefusedPort {
 public:
  explicit RefusedPort(const std::string& path);
  ~RefusedPort();
  RefusedPort(const RefusedPort&) = delete;
  RefusedPort& operator=(const RefusedPort&) = delete;

  // Empty when the port could be refused; else why not (a reason to skip the test).
  const std::string& cannot() const { return cannot_; }
  // The group that owns the port now, as the system names it.
  const std::string& group() const { return group_; }
  // Gives the port its mode back (its group stays until the end).
  void allow();

 private:
  std::string path_;
  std::string cannot_;
  std::string group_;
  unsigned mode_ = 0;
  long gid_ = -1;        // the group it had
  bool regrouped_ = false;
  bool refused_ = false;
};

// While it lives, the calling thread lacks the privilege to pass file permissions (CAP_DAC_OVERRIDE and
// CAP_DAC_READ_SEARCH leave its effective set; capabilities belong to a thread, and threads it starts
// meanwhile inherit the lack). Nothing changes for a user without them.
class WithoutFilePrivilege {
 public:
  WithoutFilePrivilege();
  ~WithoutFilePrivilege();
  WithoutFilePrivilege(const WithoutFilePrivilege&) = delete;
  WithoutFilePrivilege& operator=(const WithoutFilePrivilege&) = delete;

  // Empty when the thread now lacks the privilege; else why not.
  const std::string& cannot() const { return cannot_; }

 private:
  bool dropped_ = false;
  std::string cannot_;
};

// A data folder this user may only read, as a user meets one: the folder and the session store in it made
// read-only, and the privilege to pass that dropped (WithoutFilePrivilege) for the calling thread and the
// threads it starts afterwards. `release` puts both back: before the folder is to be removed, so a guard
// made after the application's fixture calls it.
class ReadOnlyFolder {
 public:
  ReadOnlyFolder() = default;
  ~ReadOnlyFolder() { release(); }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

  void lock(const std::string& folder);
  // Empty when the folder is read-only for this thread; else why not.
  std::string cannot() const { return unprivileged_ ? unprivileged_->cannot() : std::string(); }
  void release();

 private:
  std::string folder_;
  std::optional<WithoutFilePrivilege> unprivileged_;
};

}  // namespace velquist::test
