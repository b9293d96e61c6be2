#pragma once
// Listener lists with handles, so a listener can be removed by the handle its registration returned.
// A failing listener is logged and never stops the others.
#include "util/log.h"

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace velquist {

using ListenerHandle = std::size_t;

template <typename... Args>
class ListenerList {
 public:
  using Fn = std::function<void(Args...)>;

  explicit ListenerList(std::string tag = "Listener") : tag_(std::move(tag)) {}

  ListenerHandle add(Fn fn) {
    std::lock_guard lock(mutex_);
    ListenerHandle h = ++next_;
    items_.emplace_back(h, std::move(fn));
    return h;
  }

  // Returns whether the handle was registered.
  bool remove(ListenerHandle h) {
    std::lock_guard lock(mutex_);
    for (auto it = items_.begin(); it != items_.end(); ++it) {
      if (it->first == h) {
        items_.erase(it);
        return true;
      }
    }
    return false;
  }

  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return items_.size();
  }

  // Calls every listener in registration order, from a copy so listeners may add or remove.
  void notify(Args... args) const {
    std::vector<std::pair<ListenerHandle, Fn>> copy;
    {
      std::lock_guard lock(mutex_);
      copy = items_;
    }
    for (auto& [h, fn] : copy) {
      try {
        fn(args...);
      } catch (...) {
        vlog::log_exception(spdlog::level::err, tag_ + ": listener failed: ");
      }
    }
  }

 private:
  std::string tag_;
  mutable std::mutex mutex_;
  ListenerHandle next_ = 0;
  std::vector<std::pair<ListenerHandle, Fn>> items_;
};

}  // namespace velquist
