#pragma once
// Picks the transport for a connection type. The application never constructs a transport itself.
#include "comms/android/android_connection_bridge.h"
#include "comms/commscommon.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace velquist {

enum class Platform { Android, Ios, Desktop };

// The platform this program was built for, as the factory tells them apart.
Platform comms_platform();

// A connection type that names no transport.
class UnsupportedConnectionTypeError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// What the factory depends on; tests replace the platform and the Android support classes.
struct CommsFactoryEnv {
  Platform platform = comms_platform();
  AndroidBridgeFactory android_bridge = create_android_bridge;
};

// A new, closed transport for the device (no value: the device search lists candidates itself).
// conn_type is compared in lower case: "btle" Bluetooth LE; "bluetooth" (or the command line's "bt")
// classic Bluetooth; "wifi" Wi-Fi; "usb" or "serial" USB serial; "usb otg" USB OTG. No type: classic
// Bluetooth on Android, Wi-Fi on iOS, USB serial elsewhere. Any other text (the empty text included)
// raises UnsupportedConnectionTypeError; an Android transport asked for elsewhere raises
// AndroidUnavailableError when it is constructed.
std::shared_ptr<Comms> comms_factory(std::optional<std::string> device, std::optional<std::string> conn_type,
                                     const CommsFactoryEnv& env = {});

}  // namespace velquist
