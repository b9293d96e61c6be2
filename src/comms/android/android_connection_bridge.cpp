/*
 * Maps each support class value to its Java class name and, in builds for other platforms,
 * supplies a factory that always throws.
 */
#include "comms/android/android_connection_bridge.h"

namespace velquist {

const char* android_support_class_name(AndroidSupportClass cls) {
  switch (cls) {
    case AndroidSupportClass::BluetoothConnection:
      return "com.tavrin.velquist.BluetoothConnection";
    case AndroidSupportClass::BLEConnection:
      return "com.tavrin.velquist.BLEConnection";
    case AndroidSupportClass::USBCDCConnection:
      return "com.tavrin.velquist.USBCDCConnection";
  }
  // Reached only by a value outside the enumerators, since each case returns.
  return "unknown support class";
}

#ifndef __ANDROID__
// Compiled out on Android, where the JNI bridge defines the same function.
std::unique_ptr<AndroidConnectionBridge> create_android_bridge(AndroidSupportClass cls) {
  throw AndroidUnavailableError(std::string(android_support_class_name(cls)) + " is only available on Android");
}
#endif

}  // namespace velquist
