#include "util/folder_lock.h"

#include "util/system_text.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace velquist {

namespace {

// What a holder writes: its process id and a line break, then its note and a line break.
constexpr std::size_t FOLDER_LOCK_MAX_BYTES = 4096;

// The holder's process id and note, as far as the file holds them (a holder that has just taken the lock
// may not have written them yet).
void read_folder_lock_holder(int fd, std::optional<long>& pid, std::optional<std::string>& note) {
  std::string text(FOLDER_LOCK_MAX_BYTES, '\0');
  const ssize_t n = ::pread(fd, text.data(), text.size(), 0);
  if (n <= 0) return;
  text.resize(std::size_t(n));
  const std::size_t pid_end = text.find('\n');
  if (pid_end == std::string::npos) return;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (end != text.c_str() + pid_end || value <= 0) return;
  pid = value;
  const std::size_t note_end = text.find('\n', pid_end + 1);
  if (note_end != std::string::npos && note_end > pid_end + 1) note = text.substr(pid_end + 1, note_end - pid_end - 1);
}

}  // namespace

FolderLock::Holder FolderLock::read_holder(const std::filesystem::path& file) {
  Holder holder;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return holder;
  read_folder_lock_holder(fd, holder.pid, holder.note);
  ::close(fd);
  return holder;
}

FolderLock::FolderLock(const std::filesystem::path& folder, const std::string& name, const std::string& note)
    : path_(folder / name) {
  fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    error_ = system_error_text(errno);
    return;
  }
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) {
      state_ = State::HeldElsewhere;
      read_folder_lock_holder(fd_, holder_, holder_note_);
    } else {
      state_ = State::Unlocked;
      error_ = system_error_text(errno);
    }
    ::close(fd_);
    fd_ = -1;
    return;
  }
  state_ = State::Held;
  // Who holds it, for a second process to name and reach; the lock, not the text, is what holds the folder.
  std::string text = std::to_string(static_cast<long>(::getpid())) + "\n";
  if (!note.empty() && note.find('\n') == std::string::npos && text.size() + note.size() + 1 <= FOLDER_LOCK_MAX_BYTES) {
    text += note + "\n";
  }
  if (::ftruncate(fd_, 0) != 0 || ::pwrite(fd_, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
    error_ = system_error_text(errno);
  }
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);  // closing lets go of the lock
}

}  // namespace velquist
