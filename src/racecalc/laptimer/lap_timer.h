#pragma once
// The GPS lap timer: turns a stream of GPS fixes on a known track into lap statistics (current lap,
// completed laps, last lap time, current sector and last sector time, elapsed lap time, session time,
// lap distance). Start/finish, a separate finish and sector lines are circles around target points,
// debounced by trip-wire circles of twice the radius; the first lap starts through launch control;
// fixes up to 2 s apart are filled with positions every 20 ms. A pure calculation object: no threads,
// files or GUI; one timer per replay, used by one thread.
//
// Units: times in milliseconds, speeds in km/h (the logger's Speed channel), lap distance in km, radii in
// metres; read-outs of times in minutes.
#include "racecalc/geo/geo_point.h"
#include "racecalc/track/track_map.h"

#include <optional>

namespace velquist::laptimer {

inline constexpr int GPS_QUALITY_NO_FIX = 0;
inline constexpr int GPS_QUALITY_2D = 1;
inline constexpr int GPS_QUALITY_3D = 2;
inline constexpr int GPS_QUALITY_3D_DGNSS = 3;

// Who set the track; stored and reported only.
inline constexpr int TRACK_STATUS_WAITING_TO_CONFIG = 0;
inline constexpr int TRACK_STATUS_FIXED_CONFIG = 1;
inline constexpr int TRACK_STATUS_AUTO_DETECTED = 2;
inline constexpr int TRACK_STATUS_EXTERNALLY_SET = 3;

inline double tiny_millis_to_minutes(double millis) { return millis / 60000.0; }

// One fix as the timer sees it (not the logger configuration's sample of the same name).
struct GpsSample {
  int quality = GPS_QUALITY_NO_FIX;
  GeoPoint point;
  double time = 0;  // the fix's logger uptime, ms
  double speed = 0;
  double altitude = 0;
  int satellites = 0;
  int fix_mode = 0;
  double DOP = 0;
};

// What the timer is given per fix; the driver keeps one snapshot for the whole run.
struct GpsSnapshot {
  GpsSample sample;
  double delta_first_fix = 0;  // ms since the run's first fix: the clock of lap and sector times
  GeoPoint previous_point;
  double previous_speed = 0;
  double delta_last_sample = 0;  // ms since the previous fix
};

// Start detection for a standing or rolling start: the first lap is timed from the last slow moment in
// the start area, or from the first entry when the car never was slow there.
class LaunchControl {
 public:
  static constexpr double LC_SPEED_THRESHOLD = 3.0;

  // Start time cleared, not launched; the circle stays.
  void reset() {
    start_time_ = -1;
    launched_ = false;
  }
  void set_circle(const GeoCircle& circle) { circle_ = circle; }
  const GeoCircle& circle() const { return circle_; }

  void update(const GpsSnapshot& snapshot);

  bool launched() const { return launched_; }
  bool is_armed() const { return start_time_ >= 0 && !launched_; }
  // The start time once launched, else -1.
  double launch_time() const { return launched_ ? start_time_ : -1; }
  double start_time() const { return start_time_; }

 private:
  double start_time_ = -1;
  GeoCircle circle_;
  bool launched_ = false;
};

class LapTimer {
 public:
  static constexpr double GEO_CIRCLE_RADIUS_MIN = 1;
  static constexpr double GEO_TRIGGER_RADIUS_MULTIPLIER = 2;
  static constexpr double MEASUREMENT_SPEED_MIN_KPH = 1;
  static constexpr double FINISH_TRIGGER_MINIMUM_DISTANCE_KM = 0.1;
  static constexpr double INTERPOLATION_THRESHOLD_MS = 20;

  // ---- set-up ----

  // Resets the lap statistics and the track, stores the status and becomes configured; then refuses
  // (false) a missing track or a radius under 1 m; the timer stays configured, so later fixes still
  // update the elapsed time, but no line is ever detected. A track without a valid start/finish point
  // is accepted but never times a lap.
  bool set_active_track(const TrackMap* track, double radius, int track_status = TRACK_STATUS_EXTERNALLY_SET);
  bool set_active_track(const TrackMap& track, double radius, int track_status = TRACK_STATUS_EXTERNALLY_SET) {
    return set_active_track(&track, radius, track_status);
  }
  void set_session_time(double millis) { session_time_ = millis; }
  void set_uptime(double millis) { uptime_ = millis; }
  void set_gps_data_is_cold(bool cold) { gps_data_cold_ = cold; }
  void reset_lapstats();
  void reset_track();
  void reset_elapsed_time() { elapsed_lap_time_ = 0; }
  void reset_lap_count() {
    lap_count_ = 0;
    lap_ = 0;
  }
  void set_distance(double km) { distance_ = km; }
  void lapstats_reset_distance() { distance_ = 0; }

  // ---- per fix ----

  // The current speed and the sample's uptime (ms).
  void process_incremental(double speed, double interval) {
    current_speed_ = speed;
    current_interval_ = interval;
  }
  // Integrates the lap distance from the mean of the last two speeds; nothing below 1 km/h.
  void update_distance();
  // Runs the line logic for the fix, interpolating every 20 ms from the previous one; a fix more than
  // 2000 ms after the previous one is ignored.
  void process_update(GpsSnapshot& snapshot);

  // ---- read-outs ----

  int get_current_lap() const { return lap_; }
  int get_lap_count() const { return lap_count_; }
  int get_sector() const { return sector_; }
  int get_last_sector() const { return last_sector_; }
  double get_last_lap_time() const { return last_lap_time_; }
  double get_last_lap_time_in_minutes() const { return tiny_millis_to_minutes(last_lap_time_); }
  double get_elapsed_time() const { return elapsed_lap_time_; }
  double get_elapsed_time_minutes() const { return tiny_millis_to_minutes(elapsed_lap_time_); }
  double get_last_sector_time() const { return last_sector_time_; }
  double get_last_sector_time_in_minutes() const { return tiny_millis_to_minutes(last_sector_time_); }
  double get_session_time_minutes() const { return tiny_millis_to_minutes(uptime_ - session_time_); }
  double get_lap_distance() const { return distance_; }
  double get_lap_distance_in_miles() const { return distance_ * 0.621371192; }
  bool is_track_valid() const { return start_finish_enabled_; }
  int get_track_status() const { return track_status_; }
  bool lap_in_progress() const { return lap_start_timestamp_ >= 0; }
  bool is_configured() const { return configured_; }
  bool sector_enabled() const { return sector_enabled_; }
  // Set by the (sub-)sample that crossed a line, cleared by the next one.
  bool at_startfinish() const { return at_startfinish_; }
  bool at_sector() const { return at_sector_; }
  double lap_start_timestamp() const { return lap_start_timestamp_; }
  const TrackMap& active_track() const { return active_track_; }
  const LaunchControl& launch_control() const { return launch_control_; }

 private:
  void location_updated(const GpsSnapshot& snapshot);
  void update_elapsed_time(const GpsSnapshot& snapshot);
  void sector_logic(const GpsSnapshot& snapshot);
  void finish_logic(const GpsSnapshot& snapshot);
  void start_logic(const GpsSnapshot& snapshot);
  void lap_start(double time, double distance_km);
  GeoPoint sector_point(int index) const { return active_track_.get_sector_point(index).value_or(GeoPoint()); }

  // Track.
  TrackMap active_track_;
  double geo_circle_radius_ = 0;
  int track_status_ = TRACK_STATUS_WAITING_TO_CONFIG;
  bool configured_ = false;
  bool start_finish_enabled_ = false;
  bool sector_enabled_ = false;

  // Areas.
  GeoCircle start_circle_;
  GeoCircle finish_circle_;
  GeoCircle sector_circle_;
  GeoTrigger start_trigger_;
  GeoTrigger finish_trigger_;

  // Lap.
  int lap_ = 0;
  int lap_count_ = 0;
  double lap_start_timestamp_ = -1;
  double last_lap_time_ = 0;
  double elapsed_lap_time_ = 0;
  bool at_startfinish_ = false;

  // Sector.
  int sector_ = -1;
  int last_sector_ = -1;
  double last_sector_timestamp_ = 0;
  double last_sector_time_ = 0;
  bool at_sector_ = false;

  // Distance.
  double distance_ = 0;
  double current_speed_ = 0;
  double last_speed_ = 0;
  double current_interval_ = 0;
  double last_distance_sample_at_ = 0;

  // Clocks.
  double session_time_ = 0;
  double uptime_ = 0;
  bool gps_data_cold_ = true;

  LaunchControl launch_control_;
};

// Drives a timer through recorded samples in the order the timer is built for: each sample with a
// position integrates the distance and sets the uptime; each sample with a fix also updates the
// snapshot and runs the line logic. Read the timer after each feed.
class LapTimerFeed {
 public:
  // set_active_track(track, radius), session time = the first sample's uptime, reset_lapstats().
  LapTimerFeed(const TrackMap* track, double radius);

  // One recorded sample: uptime (ms), speed (km/h), position and GPS quality. A sample without a
  // position (either coordinate 0) is skipped entirely.
  void feed(double uptime, double speed, const GeoPoint& point, int quality);

  LapTimer& timer() { return timer_; }
  const LapTimer& timer() const { return timer_; }
  const GpsSnapshot& snapshot() const { return snapshot_; }
  // Whether set_active_track accepted the track.
  bool track_accepted() const { return track_accepted_; }

 private:
  LapTimer timer_;
  GpsSnapshot snapshot_;
  bool track_accepted_ = false;
  bool session_time_set_ = false;
  std::optional<double> first_fix_time_;
};

}  // namespace velquist::laptimer
