#pragma once
// Re-times a stored session against a track chosen after the fact: the session's GPS samples are replayed
// through the lap timer that times laps live, every replayed sample's lap channels are overwritten with
// what the timer computes, and the session's lap cache and per-lap statistics are rebuilt.
//
// Threads: get_points and recalculate_laps return at once and read (and write) the store on a worker of
// their own; every callback reaches the GUI thread through the frame clock's next frame and is dropped once
// this object is gone. cancel() may be called from the GUI thread at any time; the destructor cancels and
// joins the workers (a running rewrite finishes first: it is one unit with the lap-cache rebuild).
#include "racecalc/geo/geo_point.h"
#include "racecalc/track/track_map.h"
#include "util/gui_thread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace velquist {

class DataStore;
class FrameClock;

class DatastoreLapTimer {
 public:
  static constexpr double NOTIFY_INTERVAL = 0.02;  // seconds of wall-clock time between progress reports
  static constexpr double GEO_CIRCLE_RADIUS = 10;  // metres
  // Read per stored sample, in this order, after its datapoint id.
  static inline const std::vector<std::string> READ_CHANNELS{"Interval", "Speed", "Latitude", "Longitude", "GPSQual"};
  // Written per replayed sample, in this order (followed by the datapoint id).
  static inline const std::vector<std::string> WRITE_CHANNELS{"ElapsedTime", "Distance",   "LapTime",    "CurrentLap",
                                                              "LapCount",    "Sector",     "SectorTime", "SessionTime"};

  using Points = std::vector<std::pair<double, double>>;  // (latitude, longitude)
  using PointsCallback = std::function<void(const Points&)>;
  using ProgressCallback =
      std::function<void(const std::string& message, std::optional<int> value, std::optional<GeoPoint> point)>;
  using CompleteCallback = std::function<void(bool success)>;

  // The clock defaults to the application's frame clock.
  DatastoreLapTimer(std::int64_t session_id, DataStore& store, FrameClock* clock = nullptr);
  ~DatastoreLapTimer();
  DatastoreLapTimer(const DatastoreLapTimer&) = delete;
  DatastoreLapTimer& operator=(const DatastoreLapTimer&) = delete;

  std::int64_t session_id() const { return session_id_; }

  // Throws DatastoreException "Missing <channel> channel" at once when the session lacks Latitude or
  // Longitude; else reads every sample's position (zeros included) in storage order on a worker.
  // A read that fails is logged and calls nothing.
  void get_points(PointsCallback callback);
  // Starts the replay against the track on a worker and returns at once.
  void recalculate_laps(std::int64_t session_id, const TrackMap& track, ProgressCallback progress,
                        CompleteCallback complete);
  // A running replay stops before its next sample, writes nothing and reports nothing more.
  void cancel() { cancel_.store(true); }

 private:
  void run_recalculation(std::int64_t session_id, TrackMap track, ProgressCallback progress,
                         CompleteCallback complete);
  void post(std::function<void()> fn);
  void start_worker(std::function<void()> fn);

  const std::int64_t session_id_;
  DataStore& store_;
  FrameClock* clock_;
  std::atomic<bool> cancel_{false};
  std::mutex workers_mutex_;
  std::vector<std::thread> workers_;
  Lifeline life_;
};

}  // namespace velquist
