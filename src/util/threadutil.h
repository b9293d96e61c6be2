#pragma once
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velquist {

// The last call of every long-lived worker thread. On Android it detaches the thread from the
// platform runtime; elsewhere it does nothing.
void safe_thread_exit();

// Threads started for background work of one owner, all joined by `join_all` (and at destruction), so no
// worker outlives the object whose members it uses.
class WorkerThreads {
 public:
  WorkerThreads() = default;
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;
  ~WorkerThreads() { join_all(); }

  void start(std::function<void()> work);
  void join_all();

 private:
  std::mutex mutex_;
  std::vector<std::thread> threads_;
};

}  // namespace velquist
