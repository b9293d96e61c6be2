/*
 * Keeps the newest position the Qt source signals, so that a caller can poll for it instead of
 * handling signals. A null source is tolerated throughout: configuring and starting then return
 * false.
 */
#include "geo/qt_device_gps.h"

#include "util/log.h"

#include <QGeoCoordinate>
#include <QGeoPositionInfoSource>

namespace velquist {

std::unique_ptr<DeviceGps> create_platform_device_gps() {
  if (QGeoPositionInfoSource::availableSources().isEmpty()) return nullptr;
  // The default source can still be null although sources are listed; the object is then returned,
  // but refuses to start.
  return std::make_unique<QtDeviceGps>(QGeoPositionInfoSource::createDefaultSource(nullptr));
}

QtDeviceGps::QtDeviceGps(QGeoPositionInfoSource* source) : source_(source) {
  if (source_) {
    updates_ = QObject::connect(source_.get(), &QGeoPositionInfoSource::positionUpdated,
                                [this](const QGeoPositionInfo& info) { last_ = info; });
  }
}

QtDeviceGps::~QtDeviceGps() {
  // The handler captures this, so it is cut off before the members it writes go.
  QObject::disconnect(updates_);
  stop();
}

bool QtDeviceGps::configure() {
  if (!source_) return false;
  if (source_->supportedPositioningMethods() == QGeoPositionInfoSource::NoPositioningMethods) return false;
  source_->setUpdateInterval(UPDATE_INTERVAL_MS);
  return source_->error() == QGeoPositionInfoSource::NoError;
}

bool QtDeviceGps::start() {
  if (!source_) return false;
  source_->startUpdates();
  started_ = source_->error() == QGeoPositionInfoSource::NoError;
  return started_;
}

void QtDeviceGps::stop() {
  if (source_ && started_) source_->stopUpdates();
  started_ = false;
}

std::optional<DeviceLocation> QtDeviceGps::getCurrentLocation() {
  // Before the first valid update, the source's last known position is used, which may be old.
  // Polls between updates repeat the same fix and time, even after stop().
  QGeoPositionInfo info = last_.isValid() ? last_ : (source_ ? source_->lastKnownPosition() : QGeoPositionInfo());
  if (!info.isValid() || !info.coordinate().isValid()) return std::nullopt;
  DeviceLocation loc;
  loc.time = info.timestamp().toMSecsSinceEpoch();
  loc.latitude = info.coordinate().latitude();
  loc.longitude = info.coordinate().longitude();
  return loc;
}

}  // namespace velquist
