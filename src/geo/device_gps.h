#pragma once
// The device's own location receiver, as the location provider uses it: configure, start, stop and
// read the last known location. A platform with a location service supplies one; elsewhere there is
// none.
#include <cstdint>
#include <memory>
#include <optional>

namespace velquist {

struct DeviceLocation {
  std::int64_t time = 0;  // changes with every new fix
  double latitude = 0;    // degrees
  double longitude = 0;
};

class DeviceGps {
 public:
  virtual ~DeviceGps() = default;
  // Whether the receiver can be used.
  virtual bool configure() = 0;
  // Whether it started.
  virtual bool start() = 0;
  virtual void stop() = 0;
  // The last known location, or none.
  virtual std::optional<DeviceLocation> getCurrentLocation() = 0;
};

// The platform's receiver (over the toolkit's positioning service), or none when the platform offers
// no location source. Create and use it on the GUI thread.
std::unique_ptr<DeviceGps> create_platform_device_gps();

}  // namespace velquist
