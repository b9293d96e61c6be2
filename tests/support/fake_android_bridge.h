#pragma once
// A stand-in for the Android support classes (Bluetooth, Bluetooth LE, USB CDC): a list of devices,
// an open flag, and a fake logger behind the link that answers every written command line.
#include "comms/android/android_connection_bridge.h"
#include "support/fake_logger.h"

#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace velquist::test {

// What every connection object made by one factory shares, so a test can script and inspect it.
struct FakeAndroidState {
  std::mutex mutex;
  std::vector<AndroidSupportClass> created;  // createInstance() calls, in order
  std::vector<std::string> devices;           // what getAvailableDevices() lists
  std::set<std::string> reachable;            // devices that open; others raise
  std::set<std::string> answering;            // devices whose logger answers (others stay silent)
  FakeLogger logger = FakeLogger::with_default_script();
  bool open = false;
  std::string opened;                 // the device of the current link
  std::vector<std::string> opens;     // every openConnection() argument
  int closes = 0;
  bool write_result = true;           // false: every write is refused
  std::vector<std::string> written;   // every text passed to write(), unchanged
  std::deque<std::string> lines;      // lines waiting for readLine()
};

class FakeAndroidBridge : public AndroidConnectionBridge {
 public:
  explicit FakeAndroidBridge(std::shared_ptr<FakeAndroidState> state) : state_(std::move(state)) {}

  std::vector<std::string> getAvailableDevices() override {
    std::lock_guard lock(state_->mutex);
    return state_->devices;
  }
  bool isOpen() override {
    std::lock_guard lock(state_->mutex);
    return state_->open;
  }
  void openConnection(const std::string& device) override {
    std::lock_guard lock(state_->mutex);
    state_->opens.push_back(device);
    if (!state_->reachable.count(device)) throw std::runtime_error("could not connect to " + device);
    state_->open = true;
    state_->opened = device;
  }
  void closeConnection() override {
    std::lock_guard lock(state_->mutex);
    ++state_->closes;
    state_->open = false;
    state_->lines.clear();
  }
  std::optional<std::string> readLine() override {
    std::lock_guard lock(state_->mutex);
    if (state_->lines.empty()) return std::nullopt;
    std::string line = std::move(state_->lines.front());
    state_->lines.pop_front();
    return line;
  }
  bool write(const std::string& message) override {
    std::vector<FakeOutput> outputs;
    {
      std::lock_guard lock(state_->mutex);
      state_->written.push_back(message);
      if (!state_->write_result) return false;
      if (!state_->open || !state_->answering.count(state_->opened)) return true;
    }
    outputs = state_->logger.feed(message);
    std::lock_guard lock(state_->mutex);
    for (const auto& o : outputs) {
      // The support class hands over whole lines without their CR LF.
      std::string bytes = o.bytes;
      std::size_t pos;
      while ((pos = bytes.find("\r\n")) != std::string::npos) {
        state_->lines.push_back(bytes.substr(0, pos));
        bytes.erase(0, pos + 2);
      }
    }
    return true;
  }

 private:
  std::shared_ptr<FakeAndroidState> state_;
};

// The factory a transport is given: records each createInstance() and hands out fakes on one state.
inline AndroidBridgeFactory fake_android_factory(std::shared_ptr<FakeAndroidState> state) {
  return [state](AndroidSupportClass cls) -> std::unique_ptr<AndroidConnectionBridge> {
    {
      std::lock_guard lock(state->mutex);
      state->created.push_back(cls);
    }
    return std::make_unique<FakeAndroidBridge>(state);
  };
}

}  // namespace velquist::test
