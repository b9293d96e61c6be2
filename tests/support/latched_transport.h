#pragma once
// A transport with no logger behind it (a search lists nothing and finds nothing) whose close() can be
// made to hang until the test releases it, as a link that takes seconds to let go (a Wi-Fi beacon scan,
// a manager thread joining its reader).
#include "comms/commscommon.h"
#include "util/sync.h"

#include <atomic>

namespace velquist::test {

class LatchedTransport : public Comms {
 public:
  static constexpr double kLongest = 30.0;  // s a held close() waits at most

  LatchedTransport() : Comms(std::nullopt, CommsTimings{0.05, 0.01, 0.0, 0.05}) {}

  // From now on close() waits until release().
  void hold() { held_ = true; }
  void release() {
    held_ = false;
    released_.set();
  }
  // A close() is waiting for release().
  bool hanging() const { return hanging_; }
  int closes() const { return closes_; }

  std::vector<std::string> get_available_devices() override { return {}; }
  bool isOpen() const override { return false; }
  void open() override {}
  void close() override {
    if (held_) {
      hanging_ = true;
      released_.wait(kLongest);
      hanging_ = false;
    }
    ++closes_;
  }
  std::optional<std::string> read_message() override { return std::nullopt; }
  void write_message(const std::string&) override {}
  bool is_wireless() const override { return false; }

 private:
  std::atomic<bool> held_{false};
  std::atomic<bool> hanging_{false};
  std::atomic<int> closes_{0};
  ThreadEvent released_;
};

}  // namespace velquist::test
