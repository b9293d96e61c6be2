#pragma once
// Holds a folder for one process: an advisory lock (flock) on a lock file in it, kept while the object
// lives and let go by the system when the process ends, however it ends. The holder's process id is in the
// file, so a second process can name who holds the folder, and after it one line the holder chooses (where
// it can be reached). Taking the lock writes nothing into a folder another process holds.
#include <filesystem>
#include <optional>
#include <string>

namespace velquist {

class FolderLock {
 public:
  enum class State {
    Held,          // this process holds the folder
    HeldElsewhere, // another process holds it
    Unlocked,      // the folder's file system takes no advisory locks: nothing holds it (see error())
    Failed,        // the lock file cannot be made or opened (see error())
  };

  // Takes the lock on folder/name; the folder must exist. `note` (one line, no line break) is written after
  // the process id once the lock is held.
  FolderLock(const std::filesystem::path& folder, const std::string& name, const std::string& note = {});
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  State state() const { return state_; }
  const std::filesystem::path& path() const { return path_; }
  // The process that holds the folder, when another one does and the file names it.
  std::optional<long> holder() const { return holder_; }
  // The holder's note, when another process holds the folder and wrote one.
  const std::optional<std::string>& holder_note() const { return holder_note_; }
  // The system's reason, for Unlocked and Failed.
  const std::string& error() const { return error_; }

  // What the holder of a lock file wrote, read again without taking the lock: a holder that has just taken
  // it writes its process id and note a moment later.
  struct Holder {
    std::optional<long> pid;
    std::optional<std::string> note;
  };
  static Holder read_holder(const std::filesystem::path& file);

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  State state_ = State::Failed;
  std::optional<long> holder_;
  std::optional<std::string> holder_note_;
  std::string error_;
};

}  // namespace velquist
