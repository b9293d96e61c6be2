#pragma once
// What the Android transports need of the platform support classes of the application package
// (com.tavrin.velquist.BluetoothConnection, BLEConnection and USBCDCConnection). On Android each is
// reached through JNI; elsewhere none exists, and asking for one fails with AndroidUnavailableError.
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velquist {

// The support classes, by the transport that drives each.
enum class AndroidSupportClass { BluetoothConnection, BLEConnection, USBCDCConnection };

// The fully qualified Java class name, e.g. "com.tavrin.velquist.BluetoothConnection".
const char* android_support_class_name(AndroidSupportClass cls);

// One connection object of a support class. Called from several threads at once (a read and a write
// may overlap); the support class buffers and assembles lines itself.
class AndroidConnectionBridge {
 public:
  virtual ~AndroidConnectionBridge() = default;
  // Device texts in the order to try them.
  virtual std::vector<std::string> getAvailableDevices() = 0;
  virtual bool isOpen() = 0;
  // Opens the link to a listed device; raises when the support class fails.
  virtual void openConnection(const std::string& device) = 0;
  // Ends the link; harmless when closed.
  virtual void closeConnection() = 0;
  // The next whole line without its terminator, or no value when none is waiting; returns within a
  // bounded time.
  virtual std::optional<std::string> readLine() = 0;
  // Sends the text unchanged; false when sending failed.
  virtual bool write(const std::string& message) = 0;
};

// The support class is not available on this platform (every platform but Android).
class AndroidUnavailableError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Makes a new, unopened connection object (the support class's createInstance()).
using AndroidBridgeFactory = std::function<std::unique_ptr<AndroidConnectionBridge>(AndroidSupportClass)>;

// The platform's factory: JNI on Android; elsewhere it raises AndroidUnavailableError.
std::unique_ptr<AndroidConnectionBridge> create_android_bridge(AndroidSupportClass cls);

}  // namespace velquist
