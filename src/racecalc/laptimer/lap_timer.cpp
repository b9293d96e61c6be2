/*
 * Times laps and sectors from a stream of recorded positions. Each sample with a position enters
 * through feed, which integrates the distance and sets the uptime; given a fix, it then fills the
 * snapshot and hands it to process_update. That splits longer gaps between fixes into small steps
 * and runs the sector, finish and start checks on each. A lap is in progress while
 * lap_start_timestamp_ is not negative, and all three checks depend on that state.
 */
#include "racecalc/laptimer/lap_timer.h"

#include <algorithm>

namespace velquist::laptimer {

// Example: the car enters the circle at 1000 ms doing 20 km/h, is below 3 km/h until 9000 ms and
// leaves at 11000 ms. The start time is first 1000, then moves up to 9000 and stays there. Once
// launched, nothing changes until reset().
void LaunchControl::update(const GpsSnapshot& snapshot) {
  if (!circle_.is_valid_geo_circle() || launched_) return;
  if (circle_.is_point_in_geo_circle(snapshot.sample.point)) {
    // The start time follows the car while it is slow in the start area; set on first entry.
    if (start_time_ < 0 || snapshot.sample.speed < LC_SPEED_THRESHOLD) start_time_ = snapshot.delta_first_fix;
  } else {
    launched_ = start_time_ >= 0;
  }
}

bool LapTimer::set_active_track(const TrackMap* track, double radius, int track_status) {
  reset_lapstats();
  // reset_track clears the status and the configured flag, so both are set after it.
  reset_track();
  track_status_ = track_status;
  configured_ = true;
  if (!track || radius < GEO_CIRCLE_RADIUS_MIN) return false;

  active_track_ = *track;
  geo_circle_radius_ = radius;
  const GeoPoint start = track->get_start_finish_point().value_or(GeoPoint());
  const GeoPoint finish = track->get_finish_point().value_or(GeoPoint());
  start_finish_enabled_ = start.valid() && finish.valid();
  sector_enabled_ = !track->sector_points.empty();

  const double trigger_radius = radius * GEO_TRIGGER_RADIUS_MULTIPLIER;
  start_trigger_ = GeoTrigger(GeoCircle(start, trigger_radius));
  // start_logic does nothing until this trigger is tripped, so it is tripped by hand for the first
  // start.
  start_trigger_.geo_trigger_trip();
  finish_trigger_ = GeoTrigger(GeoCircle(finish, trigger_radius));

  start_circle_ = GeoCircle(start, radius);
  finish_circle_ = GeoCircle(finish, radius);
  sector_circle_ = GeoCircle(sector_point(0), radius);

  launch_control_.set_circle(GeoCircle(start, radius));
  launch_control_.reset();
  return true;
}

void LapTimer::reset_lapstats() {
  distance_ = 0;
  current_speed_ = 0;
  last_speed_ = 0;
  last_distance_sample_at_ = 0;
  at_sector_ = false;
  at_startfinish_ = false;
  lap_start_timestamp_ = -1;
  last_lap_time_ = 0;
  last_sector_ = -1;
  last_sector_time_ = 0;
  last_sector_timestamp_ = 0;
  sector_ = -1;
  lap_count_ = 0;
  lap_ = 0;
  elapsed_lap_time_ = 0;
  launch_control_.reset();
}

void LapTimer::reset_track() {
  configured_ = false;
  track_status_ = TRACK_STATUS_WAITING_TO_CONFIG;
  active_track_ = TrackMap();
  geo_circle_radius_ = 0;
  start_finish_enabled_ = false;
  sector_enabled_ = false;
}

void LapTimer::update_distance() {
  const double mean = (current_speed_ + last_speed_) / 2;
  if (mean < MEASUREMENT_SPEED_MIN_KPH) return;
  // km/h times ms, divided by the 3600000 ms of an hour, gives km: a mean of 72 km/h over 100 ms
  // adds 0.002 km.
  if (last_distance_sample_at_ > 0) distance_ += mean * (current_interval_ - last_distance_sample_at_) / 3600000.0;
  last_distance_sample_at_ = current_interval_;
  last_speed_ = current_speed_;
}

void LapTimer::update_elapsed_time(const GpsSnapshot& snapshot) {
  elapsed_lap_time_ = lap_in_progress() ? snapshot.delta_first_fix - lap_start_timestamp_ : uptime_;
}

void LapTimer::process_update(GpsSnapshot& snapshot) {
  if (gps_data_cold_) {
    update_elapsed_time(snapshot);
    return;
  }
  if (!configured_) return;
  const double gap = snapshot.delta_last_sample;
  if (gap > INTERPOLATION_THRESHOLD_MS * 100) return;
  // The cast truncates: a gap of 50 ms gives 2 steps of 25 ms, and one of 39 ms gives a single
  // step.
  const long steps = static_cast<long>(std::max(1.0, gap / INTERPOLATION_THRESHOLD_MS));
  if (steps == 1) {
    location_updated(snapshot);
    return;
  }
  // Sub-sample 0 is the previous fix itself; the last lies one step short of the new fix, which the
  // next fix's interpolation starts from.
  const GeoPoint from = snapshot.previous_point;
  const GeoPoint to = snapshot.sample.point;
  const double from_speed = snapshot.previous_speed;
  const double to_speed = snapshot.sample.speed;
  const double to_time = snapshot.sample.time;
  const double to_delta = snapshot.delta_first_fix;
  const double n = static_cast<double>(steps);
  // The loop leaves its last sub-sample in the caller's snapshot, and feed takes that as the
  // previous fix. With fixes at 0, 100 and 200 ms, the second runs positions at 0 to 80 ms; the
  // third then sees a gap of 120 ms and runs 80 to 180 ms.
  for (long k = 0; k < steps; ++k) {
    const double f = static_cast<double>(k) / n;
    snapshot.sample.point.latitude = from.latitude + f * (to.latitude - from.latitude);
    snapshot.sample.point.longitude = from.longitude + f * (to.longitude - from.longitude);
    snapshot.sample.speed = from_speed + f * (to_speed - from_speed);
    snapshot.sample.time = to_time - gap + static_cast<double>(k) * gap / n;
    snapshot.delta_first_fix = to_delta - gap + static_cast<double>(k) * gap / n;
    snapshot.delta_last_sample = gap / n;
    location_updated(snapshot);
    snapshot.previous_point = snapshot.sample.point;
    snapshot.previous_speed = snapshot.sample.speed;
  }
}

void LapTimer::location_updated(const GpsSnapshot& snapshot) {
  at_startfinish_ = false;
  at_sector_ = false;
  update_elapsed_time(snapshot);
  if (!start_finish_enabled_) return;
  const GeoPoint& position = snapshot.sample.point;
  start_trigger_.update_geo_trigger(position);
  finish_trigger_.update_geo_trigger(position);
  // The order matters. The sector check needs the lap still in progress to close the last sector
  // at the finish, and the start check must follow the finish check so that a circuit's next lap
  // can begin on the very position that ended the last one.
  sector_logic(snapshot);
  finish_logic(snapshot);
  start_logic(snapshot);
}

void LapTimer::sector_logic(const GpsSnapshot& snapshot) {
  if (!sector_enabled_ || !lap_in_progress()) return;
  if (!sector_circle_.is_point_in_geo_circle(snapshot.sample.point)) return;
  last_sector_time_ = snapshot.delta_first_fix - last_sector_timestamp_;
  last_sector_timestamp_ = snapshot.delta_first_fix;
  last_sector_ = sector_;
  at_sector_ = true;
  ++sector_;
  sector_circle_.point = sector_point(sector_);
}

void LapTimer::finish_logic(const GpsSnapshot& snapshot) {
  if (!lap_in_progress() || !finish_trigger_.is_geo_trigger_tripped()) return;
  if (!finish_circle_.is_point_in_geo_circle(snapshot.sample.point)) return;
  if (distance_ <= FINISH_TRIGGER_MINIMUM_DISTANCE_KM) return;
  ++lap_count_;
  last_lap_time_ = snapshot.delta_first_fix - lap_start_timestamp_;
  lap_start_timestamp_ = -1;
  at_startfinish_ = true;
  launch_control_.reset();
  // On a stage the start has to be tripped again before another run. On a circuit the trigger is
  // left alone, because start_logic needs it tripped for the next lap.
  if (active_track_.is_stage_track()) start_trigger_.reset_geo_trigger();
}

void LapTimer::start_logic(const GpsSnapshot& snapshot) {
  if (lap_in_progress() || !start_trigger_.is_geo_trigger_tripped()) return;
  if (active_track_.is_circuit_track() && lap_count_ > 0) {
    if (start_circle_.is_point_in_geo_circle(snapshot.sample.point)) lap_start(snapshot.delta_first_fix, 0);
    return;
  }
  launch_control_.update(snapshot);
  if (launch_control_.launched()) {
    const GeoPoint start = active_track_.get_start_finish_point().value_or(GeoPoint());
    // The car has already left the circle here, so the lap is backdated to the launch time and
    // begins with the straight-line distance covered: 18 m out gives 0.018 km.
    lap_start(launch_control_.launch_time(), start.dist_pythag(snapshot.sample.point) / 1000.0);
  }
}

void LapTimer::lap_start(double time, double distance_km) {
  ++lap_;
  at_startfinish_ = true;
  lap_start_timestamp_ = time;
  elapsed_lap_time_ = 0;
  last_sector_timestamp_ = time;
  sector_ = 0;
  sector_circle_.point = sector_point(0);
  distance_ = distance_km;
  finish_trigger_.reset_geo_trigger();
}

LapTimerFeed::LapTimerFeed(const TrackMap* track, double radius) {
  track_accepted_ = timer_.set_active_track(track, radius);
}

void LapTimerFeed::feed(double uptime, double speed, const GeoPoint& point, int quality) {
  if (!session_time_set_) {
    timer_.set_session_time(uptime);
    timer_.reset_lapstats();
    session_time_set_ = true;
  }
  if (!point.valid()) return;
  // update_distance reads the speed and time stored here, and it must run before process_update,
  // whose finish check reads the distance.
  timer_.process_incremental(speed, uptime);
  timer_.update_distance();
  timer_.set_uptime(uptime);
  if (quality == GPS_QUALITY_NO_FIX) return;

  snapshot_.previous_point = snapshot_.sample.point;
  snapshot_.previous_speed = snapshot_.sample.speed;
  const double previous_delta = snapshot_.delta_first_fix;
  snapshot_.sample = GpsSample{};
  snapshot_.sample.quality = quality;
  snapshot_.sample.point = point;
  snapshot_.sample.time = uptime;
  snapshot_.sample.speed = speed;
  // An uptime of 0 does not count as the first fix's time.
  if (!first_fix_time_ && uptime != 0) first_fix_time_ = uptime;
  timer_.set_gps_data_is_cold(!first_fix_time_);
  snapshot_.delta_first_fix = uptime - first_fix_time_.value_or(0);
  snapshot_.delta_last_sample = snapshot_.delta_first_fix - previous_delta;
  timer_.process_update(snapshot_);
}

}  // namespace velquist::laptimer
