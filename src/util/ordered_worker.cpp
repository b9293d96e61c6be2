/*
 * Runs queued tasks on a thread that lives as long as the object. One mutex guards the queue, the
 * running task's name and the stop flag; one condition variable serves both the worker and callers
 * waiting for idleness. Destruction sets the flag and joins, and the loop ends only once the queue
 * is empty.
 */
#include "util/ordered_worker.h"

#include "util/log.h"
#include "util/sync.h"
#include "util/threadutil.h"

namespace velquist {

OrderedWorker::OrderedWorker(std::string name) : name_(std::move(name)) {
  thread_ = std::thread([this] { run(); });
}

OrderedWorker::~OrderedWorker() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void OrderedWorker::post(std::string what, std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(Task{std::move(what), std::move(task)});
  }
  // Waiters for idleness share this variable, so waking just one could miss the worker.
  cv_.notify_all();
}

bool OrderedWorker::wait_idle(double timeout_seconds) {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, to_duration(timeout_seconds), [this] { return tasks_.empty() && !current_; });
}

bool OrderedWorker::idle() const {
  std::lock_guard lock(mutex_);
  return tasks_.empty() && !current_;
}

std::string OrderedWorker::busy_with() const {
  std::lock_guard lock(mutex_);
  std::string out = current_.value_or("");
  for (const auto& t : tasks_) out += (out.empty() ? "" : ", ") + t.what;
  return out;
}

void OrderedWorker::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    cv_.wait(lock, [this] { return stop_ || !tasks_.empty(); });
    if (tasks_.empty()) break;  // stopped, and nothing left to run
    {
      Task task = std::move(tasks_.front());
      tasks_.pop_front();
      // Set under the same lock as the pop, so no caller sees an empty queue and no current task
      // before this one has run.
      current_ = task.what;
      lock.unlock();
      try {
        task.run();
      } catch (...) {
        vlog::log_exception(spdlog::level::err, name_ + ": " + task.what + " failed: ");
      }
      // What the task held is released here, outside the lock: it may take time (a transport's threads).
    }
    lock.lock();
    // Cleared only after the task object is destroyed, so idle also means its captures are
    // released.
    current_.reset();
    cv_.notify_all();
  }
  lock.unlock();
  safe_thread_exit();
}

}  // namespace velquist
