#pragma once
// Bytes a fake peer sends later, ordered by the time they fall due; bytes due at the same time keep the
// order they were added in. The owner guards the queue with its own lock.
#include <algorithm>
#include <chrono>
#include <deque>
#include <string>

namespace velquist::test {

struct DueBytes {
  std::chrono::steady_clock::time_point due;
  std::string bytes;
};

class DueQueue : public std::deque<DueBytes> {
 public:
  // Adds bytes due `delay` seconds from now.
  void schedule(std::string bytes, double delay) {
    const auto due = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(delay));
    auto it = std::upper_bound(begin(), end(), due, [](const auto& t, const DueBytes& p) { return t < p.due; });
    insert(it, DueBytes{due, std::move(bytes)});
  }
};

}  // namespace velquist::test
