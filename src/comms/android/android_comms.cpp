/*
 * Adapts the connection object of an Android support class to the Comms contract. The shared base
 * asks the factory for one bridge at construction, then forwards listing, opening, reading,
 * writing and closing to it, adding log lines under its tag. Each concrete transport chooses the
 * support class and tag in its constructor and the exception type in write_failed, which the base
 * calls when a write returns false.
 */
#include "comms/android/android_comms.h"

#include "util/log.h"

namespace velquist {

namespace {

std::string join_items(const std::vector<std::string>& items, const char* sep) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The separator goes before each item but the first, so "a" and "b" with "," give "a,b", with
    // nothing trailing.
    if (i) out += sep;
    out += items[i];
  }
  return out;
}

}  // namespace

AndroidBridgeComms::AndroidBridgeComms(std::string tag, AndroidSupportClass cls, std::optional<std::string> device,
                                       const AndroidBridgeFactory& factory, CommsTimings timings)
    : Comms(std::move(device), timings), tag_(std::move(tag)) {
  // Calling an empty std::function would throw bad_function_call; testing it first gives the same
  // error type as a factory that returns null.
  if (!factory) throw AndroidUnavailableError(std::string(android_support_class_name(cls)) + " has no factory");
  bridge_ = factory(cls);
  if (!bridge_) throw AndroidUnavailableError(std::string("could not create ") + android_support_class_name(cls));
}

std::vector<std::string> AndroidBridgeComms::get_available_devices() {
  auto devices = bridge_->getAvailableDevices();
  vlog::info("{}: detected ports: {}", tag_, join_items(devices, ","));
  return devices;
}

bool AndroidBridgeComms::isOpen() const { return bridge_->isOpen(); }

void AndroidBridgeComms::open() {
  // device() returns a copy taken under its mutex, so the log line and the open use the same text
  // even if set_device runs in between.
  const std::string dev = device().value_or("");
  vlog::info("{}: Opening connection {}", tag_, dev);
  bridge_->openConnection(dev);  // a failure reaches the device search, which tries the next device
  vlog::info("{}: after open", tag_);
}

void AndroidBridgeComms::close() {
  vlog::info("{}: close", tag_);
  bridge_->closeConnection();
}

std::optional<std::string> AndroidBridgeComms::read_message() { return bridge_->readLine(); }

void AndroidBridgeComms::write_message(const std::string& text) {
  // Only a false return is turned into the transport's own exception; one thrown by the bridge
  // passes through unchanged.
  if (!bridge_->write(text)) write_failed();
}

AndroidComms::AndroidComms(std::optional<std::string> device, const AndroidBridgeFactory& factory, CommsTimings timings)
    : AndroidBridgeComms("AndroidComms", AndroidSupportClass::BluetoothConnection, std::move(device), factory, timings) {}

void AndroidComms::write_failed() { throw AndroidCommsException("AndroidComms: write failed"); }

AndroidBLEComms::AndroidBLEComms(std::optional<std::string> device, const AndroidBridgeFactory& factory,
                                 CommsTimings timings)
    : AndroidBridgeComms("AndroidBLEComms", AndroidSupportClass::BLEConnection, std::move(device), factory, timings) {}

void AndroidBLEComms::write_failed() { throw AndroidCommsException("AndroidBLEComms: write failed"); }

USBOTGComms::USBOTGComms(std::optional<std::string> device, const AndroidBridgeFactory& factory, CommsTimings timings)
    : AndroidBridgeComms("USBOTGComms", AndroidSupportClass::USBCDCConnection, std::move(device), factory, timings) {
  vlog::info("USBOTGComms: Init");
}

// CommsErrorException takes the text as its cause, so what() reads "caused by 'USBOTGComms: write
// failed'".
void USBOTGComms::write_failed() { throw CommsErrorException(std::string("USBOTGComms: write failed")); }

}  // namespace velquist
