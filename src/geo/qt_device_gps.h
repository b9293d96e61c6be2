#pragma once
// The device receiver over Qt Positioning's default position source.
#include "geo/device_gps.h"

#include <QGeoPositionInfo>
#include <QObject>

#include <memory>

class QGeoPositionInfoSource;

namespace velquist {

class QtDeviceGps : public DeviceGps {
 public:
  static constexpr int UPDATE_INTERVAL_MS = 500;

  // Takes ownership of the source; a null source can be neither configured nor started.
  explicit QtDeviceGps(QGeoPositionInfoSource* source);
  ~QtDeviceGps() override;

  bool configure() override;
  bool start() override;
  void stop() override;
  std::optional<DeviceLocation> getCurrentLocation() override;

 private:
  std::unique_ptr<QGeoPositionInfoSource> source_;
  QGeoPositionInfo last_;
  QMetaObject::Connection updates_;
  bool started_ = false;
};

}  // namespace velquist
