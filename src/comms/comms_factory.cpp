/*
 * Chooses and constructs the transport for a connection type, or for the platform when no type is
 * given. The Android transports get the bridge factory from the environment, while the serial and
 * socket ones each get a new connection object.
 */
#include "comms/comms_factory.h"

#include "comms/android/android_comms.h"
#include "comms/serial/serial_comms.h"
#include "comms/socket/socket_comms.h"

#include <algorithm>
#include <cctype>

#if defined(__APPLE__)
#include <TargetConditionals.h>
#endif

namespace velquist {

Platform comms_platform() {
#if defined(__ANDROID__)
  return Platform::Android;
#elif defined(__APPLE__) && (defined(TARGET_OS_IPHONE) && TARGET_OS_IPHONE)
  return Platform::Ios;
#else
  return Platform::Desktop;
#endif
}

std::shared_ptr<Comms> comms_factory(std::optional<std::string> device, std::optional<std::string> conn_type,
                                     const CommsFactoryEnv& env) {
  // These lambdas only capture by reference; nothing is constructed until one is called, so a
  // single transport is made per call.
  auto serial = [&] { return std::make_shared<SerialComms>(device, std::make_shared<SerialConnection>()); };
  auto wifi = [&] { return std::make_shared<SocketComm>(std::make_shared<SocketConnection>(), device); };
  auto bluetooth = [&] { return std::make_shared<AndroidComms>(device, env.android_bridge); };

  if (!conn_type) {
    // Each Platform value must return from this switch, because the code after it dereferences
    // conn_type.
    switch (env.platform) {
      case Platform::Android:
        return bluetooth();
      case Platform::Ios:
        return wifi();
      case Platform::Desktop:
        return serial();
    }
  }
  std::string type = *conn_type;
  // The unsigned char parameter matters: tolower is undefined for negative values, which a plain
  // char can hold for non-ASCII bytes.
  std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
  if (type == "btle") return std::make_shared<AndroidBLEComms>(device, env.android_bridge);
  if (type == "bluetooth" || type == "bt") return bluetooth();
  if (type == "wifi") return wifi();
  if (type == "usb" || type == "serial") return serial();
  if (type == "usb otg") return std::make_shared<USBOTGComms>(device, env.android_bridge);
  // Quotes the caller's own spelling, not the lower-case copy.
  throw UnsupportedConnectionTypeError("Unsupported connection type " + *conn_type);
}

}  // namespace velquist
