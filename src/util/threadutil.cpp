/*
 * Runs background work on threads that, on Android, detach from the Java VM as their last step,
 * and joins them together.
 */
#include "util/threadutil.h"

#ifdef __ANDROID__
#include <QJniEnvironment>
#include <jni.h>
#endif

namespace velquist {

void safe_thread_exit() {
#ifdef __ANDROID__
  if (JavaVM* vm = QJniEnvironment::javaVM()) vm->DetachCurrentThread();
#endif
}

void WorkerThreads::start(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  threads_.emplace_back([work = std::move(work)] {
    work();
    safe_thread_exit();
  });
}

void WorkerThreads::join_all() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    // Joining happens outside the lock, so a worker still running can call start() without a
    // deadlock; its thread goes into the emptied list, not into this round.
    threads.swap(threads_);
  }
  for (auto& t : threads) {
    if (t.joinable()) t.join();
  }
}

}  // namespace velquist
