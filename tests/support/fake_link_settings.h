#pragma once
// The link's preferences held in memory, as the system settings will hold them in the preferences
// store. Thread-safe: the device search stores the last known device from its own thread.
#include "api/link_settings.h"

#include <mutex>
#include <stdexcept>
#include <vector>

namespace velquist::test {

class FakeLinkSettings : public LinkSettings {
 public:
  std::string last_known_device() const override {
    std::lock_guard lock(mutex_);
    if (fail_reads_) throw std::runtime_error("preferences not readable");
    return last_known_device_;
  }
  void set_last_known_device(const std::string& device) override {
    std::lock_guard lock(mutex_);
    last_known_device_ = device;
    stored_devices_.push_back(device);
  }
  std::optional<std::string> conn_type() const override {
    std::lock_guard lock(mutex_);
    return conn_type_;
  }
  void set_conn_type(const std::string& conn_type) override {
    std::lock_guard lock(mutex_);
    conn_type_ = conn_type;
  }

  // Every value the link stored, in order.
  std::vector<std::string> stored_devices() const {
    std::lock_guard lock(mutex_);
    return stored_devices_;
  }
  // Makes reading the preferences fail, as a broken store would.
  void set_fail_reads(bool fail) {
    std::lock_guard lock(mutex_);
    fail_reads_ = fail;
  }

 private:
  mutable std::mutex mutex_;
  std::string last_known_device_;
  std::optional<std::string> conn_type_;
  std::vector<std::string> stored_devices_;
  bool fail_reads_ = false;
};

}  // namespace velquist::test
