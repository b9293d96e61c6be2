#pragma once
// One stream of positions from the best source at hand: the connected logger's GPS, taken from the
// live samples on the data bus, or the device's own receiver, used while no logger is connected or
// while the logger has no fix. The track builder creates one while the user walks or drives a new
// track, connects to its signals right after creating it, and shuts it down when done.
//
// The bus calls the sample listener on the logger link's receive thread; the provider copies the
// three values there and does everything else (the periodic read, every signal) on the GUI thread.
// The link and the bus must outlive the provider.
#include "api/lgxapi.h"
#include "databus/databus.h"
#include "geo/device_gps.h"
#include "racecalc/geo/geo_point.h"
#include "util/frame_clock.h"

#include <QMetaType>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace velquist {

class GeoProvider : public QObject {
  Q_OBJECT

 public:
  static constexpr int GPS_SOURCE_NONE = 0;
  static constexpr int GPS_SOURCE_VELQUIST = 1;
  static constexpr int GPS_SOURCE_INTERNAL = 2;
  static constexpr double INTERNAL_GPS_UPDATE_INTERVAL_SEC = 0.5;

  using DeviceGpsFactory = std::function<std::unique_ptr<DeviceGps>()>;

  // Starts the device's receiver when the factory gives one (by default the platform's, when the
  // platform has a location source). Create it on the GUI thread.
  GeoProvider(LgxApi& vq_api, DataBus& databus, DeviceGpsFactory device_gps = create_platform_device_gps,
              QObject* parent = nullptr);
  ~GeoProvider() override;

  // True when the device's receiver has delivered a position and is currently preferred.
  bool location_source_internal() const;
  // The logger link's connected state.
  bool vq_connection_active() const;
  int current_gps_source() const { return _current_gps_source; }

  // Stops the device's receiver, removes the bus listener and cancels the periodic read. Idempotent.
  void shutdown();

 signals:
  void on_location(const velquist::GeoPoint& point);
  // The source of delivered positions changed.
  void on_gps_source(int source);
  // Whether the device's receiver could be started; raised on the frame after construction, so
  // listeners connected right after creating the provider receive it.
  void on_internal_gps_available(bool available);

 private:
  void start_internal_gps(DeviceGpsFactory& factory);
  void stop_internal_gps();
  void read_internal_gps();
  void on_logger_sample(std::optional<double> quality, std::optional<double> latitude,
                        std::optional<double> longitude);
  bool _should_use_internal_source() const;
  void _update_current_location(const GeoPoint& point, int source);

  LgxApi& vq_api_;
  DataBus& databus_;
  ListenerHandle sample_listener_ = 0;
  bool listening_ = false;

  std::unique_ptr<DeviceGps> device_gps_;
  ClockEventPtr read_event_;
  ClockEventPtr availability_event_;
  bool _internal_gps_active = false;
  std::optional<double> _vq_gps_quality;
  std::int64_t last_internal_time_ = 0;  // time stamp of the last device position read
  int _current_gps_source = GPS_SOURCE_NONE;
  bool shut_down_ = false;

  // Calls posted to the GUI thread hold it weakly, so they do nothing once the provider is gone.
  std::shared_ptr<GeoProvider*> life_ = std::make_shared<GeoProvider*>(this);
};

}  // namespace velquist

Q_DECLARE_METATYPE(velquist::GeoPoint)
