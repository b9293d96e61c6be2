#pragma once
// The Android transports: thin adapters that give each platform support class the transport
// contract, so the client treats classic Bluetooth, Bluetooth LE and USB OTG like any other link.
// Open, closed and buffering belong to the support class; the transport keeps only its device and
// the one connection object made at construction (reused by every later open).
#include "comms/android/android_connection_bridge.h"
#include "comms/commscommon.h"

#include <memory>
#include <stdexcept>

namespace velquist {

// The support class refused a write over classic Bluetooth or Bluetooth LE.
class AndroidCommsException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class AndroidBridgeComms : public Comms {
 public:
  std::vector<std::string> get_available_devices() override;
  bool isOpen() const override;
  void open() override;
  void close() override;
  void keep_alive() override {}
  // A closed link simply yields no lines; this never raises PortNotOpenException.
  std::optional<std::string> read_message() override;
  void write_message(const std::string& text) override;
  bool is_wireless() const override { return true; }

  const std::string& tag() const { return tag_; }

 protected:
  AndroidBridgeComms(std::string tag, AndroidSupportClass cls, std::optional<std::string> device,
                     const AndroidBridgeFactory& factory, CommsTimings timings);
  // Raised when the support class refuses a write.
  virtual void write_failed() = 0;

 private:
  std::string tag_;
  std::unique_ptr<AndroidConnectionBridge> bridge_;
};

// Classic Bluetooth: the logger streams samples by itself on this link.
class AndroidComms : public AndroidBridgeComms {
 public:
  static constexpr double CONNECT_TIMEOUT = 10.0;
  static constexpr double DEFAULT_TIMEOUT = 1.0;
  static constexpr double POST_OPEN_DELAY = 0.0;
  static constexpr double INITIAL_CONNECTION_TIMEOUT = 2.0;
  static CommsTimings default_timings() { return {CONNECT_TIMEOUT, DEFAULT_TIMEOUT, POST_OPEN_DELAY, INITIAL_CONNECTION_TIMEOUT}; }

  explicit AndroidComms(std::optional<std::string> device = std::nullopt,
                        const AndroidBridgeFactory& factory = create_android_bridge,
                        CommsTimings timings = default_timings());
  bool supports_auto_streaming() const override { return true; }

 protected:
  void write_failed() override;
};

// Bluetooth LE: slower to settle after opening and to answer the first command.
class AndroidBLEComms : public AndroidBridgeComms {
 public:
  static constexpr double CONNECT_TIMEOUT = 10.0;
  static constexpr double DEFAULT_TIMEOUT = 10.0;
  static constexpr double POST_OPEN_DELAY = 1.5;
  static constexpr double INITIAL_CONNECTION_TIMEOUT = 5.0;
  static CommsTimings default_timings() { return {CONNECT_TIMEOUT, DEFAULT_TIMEOUT, POST_OPEN_DELAY, INITIAL_CONNECTION_TIMEOUT}; }

  explicit AndroidBLEComms(std::optional<std::string> device = std::nullopt,
                           const AndroidBridgeFactory& factory = create_android_bridge,
                           CommsTimings timings = default_timings());

 protected:
  void write_failed() override;
};

// USB OTG: reports itself wireless, so firmware updates are refused over it.
class USBOTGComms : public AndroidBridgeComms {
 public:
  static constexpr double CONNECT_TIMEOUT = 10.0;
  static constexpr double DEFAULT_TIMEOUT = 1.0;
  static constexpr double POST_OPEN_DELAY = 0.0;
  static constexpr double INITIAL_CONNECTION_TIMEOUT = 2.0;
  static CommsTimings default_timings() { return {CONNECT_TIMEOUT, DEFAULT_TIMEOUT, POST_OPEN_DELAY, INITIAL_CONNECTION_TIMEOUT}; }

  explicit USBOTGComms(std::optional<std::string> device = std::nullopt,
                       const AndroidBridgeFactory& factory = create_android_bridge,
                       CommsTimings timings = default_timings());

 protected:
  void write_failed() override;
};

}  // namespace velquist
