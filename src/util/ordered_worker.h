#pragma once
// One worker thread that runs posted tasks in the order they were posted: the place for work that may
// block for seconds (joining threads, closing a transport) and must not run on the GUI thread. Each
// task has a name, so a shutdown that waits can say what it waits for. A task that throws is logged
// and the next one runs.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace velquist {

class OrderedWorker {
 public:
  explicit OrderedWorker(std::string name);
  // Runs the tasks posted so far, then ends the thread.
  ~OrderedWorker();
  OrderedWorker(const OrderedWorker&) = delete;
  OrderedWorker& operator=(const OrderedWorker&) = delete;

  // Any thread; returns at once.
  void post(std::string what, std::function<void()> task);
  // Waits until every task posted so far has run; false when the time ran out first.
  bool wait_idle(double timeout_seconds);
  bool idle() const;
  // The names of the running task and of those still waiting, in order and joined by ", "; empty when
  // idle.
  std::string busy_with() const;

 private:
  struct Task {
    std::string what;
    std::function<void()> run;
  };
  void run();

  std::string name_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Task> tasks_;
  std::optional<std::string> current_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace velquist
