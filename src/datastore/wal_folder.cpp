/*
 * A background thread turns bursts of commits into single checkpoints: each wrote() pushes the due
 * time forward, and run() calls fold() once that time has passed. mutex_ guards the flags and
 * times shared with callers, while fold_mutex_ keeps an idle fold and fold_now() from overlapping.
 * The connection and failing_ are used by the thread alone and need no lock.
 */
#include "datastore/wal_folder.h"

#include "sqlite/sqlite_db.h"
#include "util/log.h"
#include "util/threadutil.h"

namespace velquist {

WalFolder::WalFolder(std::string path, double idle_seconds)
    : path_(std::move(path)),
      idle_(std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(idle_seconds))),
      thread_([this] { run(); }) {}

WalFolder::~WalFolder() {
  {
    std::lock_guard l(mutex_);
    stop_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void WalFolder::wrote() {
  {
    std::lock_guard l(mutex_);
    pending_ = true;
    last_write_ = std::chrono::steady_clock::now();
  }
  cv_.notify_all();
}

void WalFolder::fold_now(const std::function<bool()>& fold) {
  std::lock_guard f(fold_mutex_);
  // A commit after this point sets pending again.
  {
    std::lock_guard l(mutex_);
    pending_ = false;
  }
  // An incomplete fold counts as a fresh write, so the thread tries again after an idle spell.
  if (!fold()) wrote();
}

std::uint64_t WalFolder::idle_folds() const {
  std::lock_guard l(mutex_);
  return idle_folds_;
}

void WalFolder::run() {
  std::unique_lock l(mutex_);
  while (!stop_) {
    if (!pending_) {
      cv_.wait(l, [this] { return stop_ || pending_; });
      continue;
    }
    // Later writes do not end the wait below; the loop recomputes instead. With 3 s idle, writes
    // at 0 s and 2 s wake it at 3 s, then at 5 s.
    const auto due = last_write_ + idle_;
    if (std::chrono::steady_clock::now() < due) {
      cv_.wait_until(l, due, [this] { return stop_; });
      continue;
    }
    pending_ = false;
    // fold_now() takes fold_mutex_ before mutex_, so holding mutex_ here while waiting for
    // fold_mutex_ could deadlock.
    l.unlock();
    bool complete = false;
    {
      std::lock_guard f(fold_mutex_);
      complete = fold();
    }
    l.lock();
    if (complete) {
      ++idle_folds_;
    } else if (!pending_) {
      // A reader elsewhere still needs part of the log: another try after the next idle spell.
      pending_ = true;
      last_write_ = std::chrono::steady_clock::now();
    }
  }
  l.unlock();
  db_.reset();
  safe_thread_exit();
}

bool WalFolder::fold() {
  try {
    if (!db_) {
      db_ = SqliteDb::open(path_);
      // A connection takes up the log with its first read; a checkpoint before it would find none.
      db_->exec("SELECT count(*) FROM sqlite_master");
    }
    const SqliteDb::Checkpoint done = db_->checkpoint(SqliteDb::CheckpointMode::passive);
    if (failing_) vlog::info("DataStore: the write-ahead log is folded into the store file again");
    failing_ = false;
    return done.complete;
  } catch (const std::exception& e) {
    if (!failing_) vlog::warning("DataStore: could not fold the write-ahead log into the store file: {}", e.what());
    failing_ = true;
    // The next attempt opens a new connection.
    db_.reset();
    return false;
  }
}

}  // namespace velquist
