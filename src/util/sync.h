#pragma once
// Thread primitives shared by the link, the pumps and the stores: a settable event and a blocking FIFO
// (bounded or not) whose waits always carry a time-out and end at once when it is closed.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace velquist {

using Seconds = std::chrono::duration<double>;

inline std::chrono::steady_clock::duration to_duration(double seconds) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(Seconds(seconds));
}

class ThreadEvent {
 public:
  void set() {
    {
      std::lock_guard lock(mutex_);
      flag_ = true;
    }
    cv_.notify_all();
  }
  void clear() {
    std::lock_guard lock(mutex_);
    flag_ = false;
  }
  bool is_set() const {
    std::lock_guard lock(mutex_);
    return flag_;
  }
  // Waits until set or until the time-out; returns whether it is set.
  bool wait(double timeout_seconds) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, to_duration(timeout_seconds), [this] { return flag_; });
  }
  // Waits like wait() and clears the flag in the same step, so a set() is never lost between the two.
  bool wait_and_clear(double timeout_seconds) {
    std::unique_lock lock(mutex_);
    const bool was_set = cv_.wait_for(lock, to_duration(timeout_seconds), [this] { return flag_; });
    flag_ = false;
    return was_set;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool flag_ = false;
};

template <typename T>
class BlockingQueue {
 public:
  // capacity 0: unbounded.
  explicit BlockingQueue(std::size_t capacity = 0) : capacity_(capacity) {}

  // Puts the item, waiting at most timeout for room; returns false when the queue stayed full or is
  // closed.
  bool put(T item, double timeout_seconds = 0) {
    std::unique_lock lock(mutex_);
    if (closed_) return false;
    if (capacity_ && items_.size() >= capacity_) {
      if (timeout_seconds <= 0 ||
          !not_full_.wait_for(lock, to_duration(timeout_seconds), [this] { return closed_ || items_.size() < capacity_; }) ||
          closed_) {
        return false;
      }
    }
    items_.push_back(std::move(item));
    lock.unlock();
    not_empty_.notify_one();
    return true;
  }

  // Takes the next item, waiting at most timeout; no value when none came. A closed queue gives what it
  // holds without waiting.
  std::optional<T> get(double timeout_seconds) {
    std::unique_lock lock(mutex_);
    if (!not_empty_.wait_for(lock, to_duration(timeout_seconds), [this] { return closed_ || !items_.empty(); }) ||
        items_.empty()) {
      return std::nullopt;
    }
    T item = std::move(items_.front());
    items_.pop_front();
    lock.unlock();
    not_full_.notify_one();
    return item;
  }

  std::optional<T> try_get() { return get(0); }

  // Waits at most timeout until pred(items) holds, items being what the queue holds, first to last; a
  // closed queue ends the wait at once. Returns whether pred holds. For a consumer that leaves the items
  // queued until enough of them, or the right one, arrived. pred runs with the queue locked: keep it short.
  template <typename Pred>
  bool wait_until(Pred pred, double timeout_seconds) {
    std::unique_lock lock(mutex_);
    const std::deque<T>& items = items_;
    not_empty_.wait_for(lock, to_duration(timeout_seconds), [&] { return closed_ || pred(items); });
    return pred(items);
  }

  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return items_.size();
  }

  bool is_closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
  }

  void clear() {
    std::lock_guard lock(mutex_);
    items_.clear();
    not_full_.notify_all();
  }

  bool closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
  }

  // Ends every wait at once, now and later: put refuses, get gives what is left and then nothing.
  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    not_empty_.notify_all();
    not_full_.notify_all();
  }

 private:
  bool closed_ = false;
  std::size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable not_empty_;
  std::condition_variable not_full_;
  std::deque<T> items_;
};

}  // namespace velquist
