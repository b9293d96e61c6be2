#pragma once
// Folds the store's write-ahead log into the store's file once no commit has come for a few seconds, so
// that a copy of the file alone (a backup, the file taken to another machine while the program runs)
// holds every session. The store folds the log itself where a unit of work ends (a recording, an import,
// a delete); this catches every other change (an edited session, video links, recalculated laps).
//
// Threads: its own. It folds through a connection of its own in SQLite's passive mode: it takes no store
// lock and never waits for a reader or writer, so it cannot hold up the recorder's writer (a commit goes
// on into the log while a fold copies what was committed before).
#include <condition_variable>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace velquist {

class SqliteDb;

class WalFolder {
 public:
  // Seconds without a commit after which the log is folded.
  static constexpr double IDLE_SECONDS = 3.0;

  explicit WalFolder(std::string path, double idle_seconds = IDLE_SECONDS);
  // Ends the thread (an idle fold under way runs to its end) and closes its connection.
  ~WalFolder();
  WalFolder(const WalFolder&) = delete;
  WalFolder& operator=(const WalFolder&) = delete;

  // A commit added to the log (any thread; returns at once): folded once idle_seconds pass without
  // another.
  void wrote();
  // Runs a fold of the caller's (`fold` answers whether the file now holds the whole log) with no idle
  // fold under way; a complete one leaves nothing for the idle fold to do.
  void fold_now(const std::function<bool()>& fold);
  // Idle folds that completed (the file held the whole log after them).
  std::uint64_t idle_folds() const;

 private:
  void run();
  // One passive fold; whether the file holds the whole log after it.
  bool fold();

  const std::string path_;
  const std::chrono::steady_clock::duration idle_;
  std::shared_ptr<SqliteDb> db_;  // the fold's own connection, opened at its first fold
  bool failing_ = false;          // the last fold failed (told once, not on every attempt)

  std::mutex fold_mutex_;  // one fold at a time, the store's or this one's
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool pending_ = false;  // a commit not known to be folded
  std::chrono::steady_clock::time_point last_write_;
  std::uint64_t idle_folds_ = 0;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace velquist
