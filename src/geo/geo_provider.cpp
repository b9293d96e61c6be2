/*
 * Merges two position sources, the logger's samples and the device's own receiver, into one stream
 * of location signals. Logger samples arrive on the receive thread and are posted to the GUI
 * thread, while the receiver is polled by the frame clock. The logger's connection and last
 * reported fix quality decide whether a polled position is used. Deferred callbacks hold only a
 * weak pointer to life_, so one that runs after destruction does nothing.
 */
#include "geo/geo_provider.h"

#include "config/gps_config.h"
#include "util/gui_thread.h"
#include "util/log.h"

namespace velquist {

namespace {

std::optional<double> value_of(const ChannelValueMap& values, const std::string& name) {
  if (const double* v = values.find(name)) return *v;
  return std::nullopt;
}

}  // namespace

GeoProvider::GeoProvider(LgxApi& vq_api, DataBus& databus, DeviceGpsFactory device_gps, QObject* parent)
    : QObject(parent), vq_api_(vq_api), databus_(databus) {
  std::weak_ptr<GeoProvider*> life = life_;
  sample_listener_ = databus_.addSampleListener([life](const ChannelValueMap& values) {
    // Receive thread: copy what is needed, decide on the GUI thread.
    auto quality = value_of(values, "GPSQual");
    auto latitude = value_of(values, "Latitude");
    auto longitude = value_of(values, "Longitude");
    post_to_gui([life, quality, latitude, longitude] {
      if (auto alive = life.lock()) (*alive)->on_logger_sample(quality, latitude, longitude);
    });
  });
  listening_ = true;
  if (device_gps) start_internal_gps(device_gps);
}

GeoProvider::~GeoProvider() {
  // The listener and clock events go first; resetting life_ then disarms the callbacks already
  // queued.
  shutdown();
  life_.reset();
}

bool GeoProvider::vq_connection_active() const { return vq_api_.connected(); }

bool GeoProvider::_should_use_internal_source() const {
  // No quality yet, or a sample without one, counts as no fix, so the device's receiver is used.
  const double quality = _vq_gps_quality.value_or(GpsConfig::GPS_QUALITY_NO_FIX);
  return !vq_connection_active() || quality < GpsConfig::GPS_QUALITY_2D;
}

bool GeoProvider::location_source_internal() const { return _internal_gps_active && _should_use_internal_source(); }

void GeoProvider::_update_current_location(const GeoPoint& point, int source) {
  // The position goes out on every call, the source only on a change; at a switch, receivers get
  // the new position before the new source.
  emit on_location(point);
  if (source != _current_gps_source) {
    _current_gps_source = source;
    emit on_gps_source(source);
  }
}

void GeoProvider::on_logger_sample(std::optional<double> quality, std::optional<double> latitude,
                                   std::optional<double> longitude) {
  if (shut_down_) return;
  // A position needs both coordinates; a sample without them still reports the fix quality.
  if (quality && *quality >= GpsConfig::GPS_QUALITY_2D && latitude && longitude) {
    _update_current_location(GeoPoint(*latitude, *longitude), GPS_SOURCE_VELQUIST);
  }
  _vq_gps_quality = quality;
}

// ---------------------------------------------------------------- the device's receiver

void GeoProvider::start_internal_gps(DeviceGpsFactory& factory) {
  device_gps_ = factory();
  if (!device_gps_) return;  // the platform has no location source
  bool result = false;
  try {
    // start() runs only after a successful configure(). An exception leaves result false, which is
    // still announced below.
    result = device_gps_->configure() && device_gps_->start();
  } catch (const std::exception& e) {
    vlog::error("GeoProvider: could not start internal GPS: {}", e.what());
  }
  vlog::info("GeoProvider: internal GPS started: {}", result);
  std::weak_ptr<GeoProvider*> life = life_;
  // This runs inside the constructor, when nothing can be connected to the signal yet, so the
  // result is announced on the next frame.
  availability_event_ = frame_clock().next_frame([life, result](double) {
    if (auto alive = life.lock()) emit (*alive)->on_internal_gps_available(result);
  });
  if (result) {
    read_event_ = frame_clock().schedule_interval(
        [life](double) {
          if (auto alive = life.lock()) (*alive)->read_internal_gps();
        },
        INTERNAL_GPS_UPDATE_INTERVAL_SEC);
  }
}

void GeoProvider::read_internal_gps() {
  if (shut_down_ || !device_gps_) return;
  std::optional<DeviceLocation> location;
  try {
    location = device_gps_->getCurrentLocation();
  } catch (const std::exception& e) {
    vlog::warning("GeoProvider: reading internal GPS failed: {}", e.what());
    return;
  }
  if (!location) return;
  // An unchanged time means the same fix, which is not sent again on each poll.
  if (location->time == last_internal_time_) return;
  // Set even while the logger's position is preferred, so location_source_internal() turns true as
  // soon as the logger loses its fix.
  _internal_gps_active = true;
  if (_should_use_internal_source()) {
    _update_current_location(GeoPoint(location->latitude, location->longitude), GPS_SOURCE_INTERNAL);
  }
  // Recorded whether or not the fix was sent: one read while the logger had priority is not sent
  // later, and the receiver takes over with its next new fix.
  last_internal_time_ = location->time;
}

void GeoProvider::stop_internal_gps() {
  if (!device_gps_) return;
  vlog::info("GeoProvider: stopping internal GPS");
  try {
    device_gps_->stop();
  } catch (const std::exception& e) {
    vlog::warning("GeoProvider: stopping internal GPS failed: {}", e.what());
  }
  _internal_gps_active = false;
}

void GeoProvider::shutdown() {
  if (shut_down_) return;
  // Set first, so samples already posted are ignored and a second call, such as the destructor's,
  // returns at once. The polling is cancelled before the receiver stops.
  shut_down_ = true;
  if (read_event_) read_event_->cancel();
  if (availability_event_) availability_event_->cancel();
  stop_internal_gps();
  if (listening_) databus_.remove_sample_listener(sample_listener_);
  listening_ = false;
}

}  // namespace velquist
