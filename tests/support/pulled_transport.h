#pragma once
// A transport whose logger can be pulled off and plugged back in: it passes everything to a real
// transport (the USB serial one on a fake logger's pseudo-terminal) until the first write of a chosen
// command, which fails as a write to an unplugged cable does. From then on every write fails, reads find
// the port closed and a device search opens nothing, until plug_in(). A write can also be held (a cable
// that stalls): it waits, whoever writes, until the test releases it. While pulled, an open fails as a
// serial port's does when its device has gone ("Cannot open …: No such file or directory").
#include "comms/commscommon.h"
#include "comms/serial/serial_connection.h"
#include "util/json.h"
#include "util/sync.h"

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velquist::test {

class PulledTransport : public Comms {
 public:
  static constexpr double kLongest = 30.0;  // s a held write waits at most

  // `devices`: what a device search lists (the fake logger's port).
  PulledTransport(std::shared_ptr<Comms> inner, std::vector<std::string> devices)
      : Comms(std::nullopt, inner->timings()), inner_(std::move(inner)), devices_(std::move(devices)) {}

  // The first write of this command (its first key) fails, and the logger is gone from then on.
  void pull_at(const std::string& command) {
    std::lock_guard lock(mutex_);
    pull_at_ = command;
  }
  // The logger is back: the next search finds it.
  void plug_in() {
    std::lock_guard lock(mutex_);
    pull_at_.reset();
    pulled_ = false;
  }
  bool pulled() const {
    std::lock_guard lock(mutex_);
    return pulled_;
  }
  // The next write of this command (its first key) waits until release(), kLongest at most.
  void hold_at(const std::string& command) {
    std::lock_guard lock(mutex_);
    hold_at_ = command;
    released_.clear();
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      hold_at_.reset();
    }
    released_.set();
  }
  // A write waits for release().
  bool holding() const { return holding_; }
  // Writes refused since the logger went.
  int failed_writes() const { return failed_writes_; }
  // Reads refused since the logger went: once there is one, whatever the link read before is handed on.
  int refused_reads() const { return refused_reads_; }

  std::vector<std::string> get_available_devices() override { return devices_; }
  bool isOpen() const override { return !pulled() && inner_->isOpen(); }
  std::string open_failure() const override {
    return pulled() ? port_open_failure_text(device().value_or(""), ENOENT) : inner_->open_failure();
  }
  void open() override {
    if (pulled()) return;  // nothing answers on an unplugged port
    inner_->set_device(device());
    inner_->open();
  }
  void close() override { inner_->close(); }
  void keep_alive() override { inner_->keep_alive(); }
  std::optional<std::string> read_message() override {
    if (pulled()) {
      ++refused_reads_;
      throw PortNotOpenException(std::string(PORT_CLOSED));
    }
    return inner_->read_message();
  }
  void write_message(const std::string& text) override {
    bool hold = false;
    {
      std::lock_guard lock(mutex_);
      if (hold_at_ && command_name(text) == *hold_at_) {
        hold_at_.reset();
        hold = true;
      }
    }
    if (hold) {
      holding_ = true;
      released_.wait(kLongest);
      holding_ = false;
    }
    {
      std::lock_guard lock(mutex_);
      if (!pulled_ && pull_at_ && command_name(text) == *pull_at_) {
        pulled_ = true;
        inner_->close();
      }
      if (pulled_) {
        ++failed_writes_;
        throw CommsErrorException(std::string("the logger was unplugged"));
      }
    }
    inner_->write_message(text);
  }
  bool is_wireless() const override { return inner_->is_wireless(); }

 private:
  static std::string command_name(const std::string& text) {
    if (const auto parsed = json::try_parse_lenient(text); parsed && parsed->is_object() && !parsed->empty()) {
      return parsed->begin().key();
    }
    return {};
  }

  std::shared_ptr<Comms> inner_;
  const std::vector<std::string> devices_;
  mutable std::mutex mutex_;
  std::optional<std::string> pull_at_;
  bool pulled_ = false;
  std::optional<std::string> hold_at_;
  std::atomic<bool> holding_{false};
  ThreadEvent released_;
  std::atomic<int> failed_writes_{0};
  std::atomic<int> refused_reads_{0};
};

}  // namespace velquist::test
