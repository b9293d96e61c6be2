#pragma once
// A device location receiver for tests: whether it configures and starts, and the fix it reports,
// are set by the test through a state object it shares with the receiver.
#include "geo/device_gps.h"

#include <memory>
#include <optional>

namespace velquist::test {

class FakeDeviceGps : public DeviceGps {
 public:
  struct State {
    bool configure_ok = true;
    bool start_ok = true;
    std::optional<DeviceLocation> location;  // what getCurrentLocation reports
    bool started = false;
    int reads = 0;
    int stops = 0;
  };

  explicit FakeDeviceGps(std::shared_ptr<State> state) : state_(std::move(state)) {}

  bool configure() override { return state_->configure_ok; }
  bool start() override {
    state_->started = state_->start_ok;
    return state_->start_ok;
  }
  void stop() override {
    state_->started = false;
    ++state_->stops;
  }
  std::optional<DeviceLocation> getCurrentLocation() override {
    ++state_->reads;
    return state_->location;
  }

 private:
  std::shared_ptr<State> state_;
};

}  // namespace velquist::test
