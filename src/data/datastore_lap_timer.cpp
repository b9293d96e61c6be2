/*
 * Replays a session's stored samples through a lap timer on a worker thread and writes the
 * computed lap channels back under one store lock. The rows are first read into memory, pass one
 * by one through the feed, and leave as a rewrite list that reaches the store only after the whole
 * replay has run. Callbacks leave the worker through post, which ties them to life_, while cancel_
 * carries a stop request into the loop.
 */
#include "data/datastore_lap_timer.h"

#include "channel/system_channels.h"
#include "datastore/datastore.h"
#include "racecalc/laptimer/lap_timer.h"
#include "util/frame_clock.h"
#include "util/log.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace velquist {

namespace {

// Only the first absent name in the order asked for is reported: with both Latitude and Longitude
// gone, the message names Latitude.
void require_channels(DataStore& store, std::int64_t session_id, const std::vector<std::string>& names) {
  const std::vector<DatalogChannel> channels = store.get_channel_list(session_id);
  for (const std::string& name : names) {
    const bool present =
        std::any_of(channels.begin(), channels.end(), [&](const DatalogChannel& c) { return c.name == name; });
    if (!present) throw DatastoreException("Missing " + name + " channel");
  }
}

// The channel rows an imported session may lack: a log file without lap channels still gets them written.
std::vector<DatalogChannel> lap_channel_rows() {
  std::vector<DatalogChannel> out;
  const SystemChannels& system = SystemChannels::get_instance();
  for (const std::string& name : DatastoreLapTimer::WRITE_CHANNELS) {
    const ChannelMeta meta = system.find_channel_meta(name);
    out.emplace_back(name, meta.units, meta.min_value(), meta.max_value(), meta.sampleRate, 1, meta.precision);
  }
  return out;
}

}  // namespace

DatastoreLapTimer::DatastoreLapTimer(std::int64_t session_id, DataStore& store, FrameClock* clock)
    : session_id_(session_id), store_(store), clock_(clock) {}

DatastoreLapTimer::~DatastoreLapTimer() {
  life_.cut();
  cancel_.store(true);
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(workers_mutex_);
    // The threads are taken out under the mutex but joined after its release, so a long wait does
    // not hold it.
    workers.swap(workers_);
  }
  for (std::thread& t : workers) {
    if (t.joinable()) t.join();
  }
}

void DatastoreLapTimer::post(std::function<void()> fn) {
  FrameClock& clock = clock_ ? *clock_ : frame_clock();
  clock.next_frame(life_.guard([fn = std::move(fn)](double) { fn(); }));
}

void DatastoreLapTimer::start_worker(std::function<void()> fn) {
  std::lock_guard lock(workers_mutex_);
  workers_.emplace_back(std::move(fn));
}

void DatastoreLapTimer::get_points(PointsCallback callback) {
  // Checked on the caller's thread so that the exception reaches the caller; one thrown inside the
  // worker would only be logged.
  require_channels(store_, session_id_, {"Latitude", "Longitude"});
  start_worker([this, callback = std::move(callback)] {
    try {
      Points points;
      store_.query({session_id_}, {"Latitude", "Longitude"}).for_each_row([&](const Statement& row) {
        // A null coordinate becomes 0.0, so the list keeps one point per row the query returns.
        points.emplace_back(row.column_optional_double(1).value_or(0.0), row.column_optional_double(2).value_or(0.0));
      });
      post([callback, points = std::move(points)] { callback(points); });
    } catch (const std::exception& e) {
      vlog::error("DatastoreLapTimer: reading the GPS points failed: {}", e.what());
    }
  });
}

void DatastoreLapTimer::recalculate_laps(std::int64_t session_id, const TrackMap& track, ProgressCallback progress,
                                         CompleteCallback complete) {
  // Clears the flag an earlier cancel() left set; otherwise the new replay would stop before its
  // first sample.
  cancel_.store(false);
  start_worker([this, session_id, track, progress = std::move(progress), complete = std::move(complete)] {
    run_recalculation(session_id, track, progress, complete);
  });
}

void DatastoreLapTimer::run_recalculation(std::int64_t session_id, TrackMap track, ProgressCallback progress,
                                          CompleteCallback complete) {
  auto report = [&](std::string message, std::optional<int> value, std::optional<GeoPoint> point) {
    if (progress) post([progress, message = std::move(message), value, point] { progress(message, value, point); });
  };
  auto finish = [&](bool success) {
    if (complete) post([complete, success] { complete(success); });
  };
  try {
    report("Loading Session...", std::nullopt, std::nullopt);
    // Unlike in get_points, this check runs on the worker, so a missing channel is logged and ends
    // in complete(false) instead of an exception for the caller.
    require_channels(store_, session_id, {"Interval", "Speed", "Latitude", "Longitude", "GPSQual"});
    std::vector<std::vector<DataValue>> rows = store_.query_with_datapoint_ids({session_id}, READ_CHANNELS).fetch_records();
    vlog::info("DatastoreLapTimer: processing {} samples", rows.size());

    // The feed gets the address of this function's own copy of the track, so the caller's TrackMap
    // may go away while the worker runs.
    laptimer::LapTimerFeed feed(&track, GEO_CIRCLE_RADIUS);
    laptimer::LapTimer& timer = feed.timer();
    std::vector<std::vector<DataValue>> rewrites;
    rewrites.reserve(rows.size());
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> last_notify;

    // Columns: session_id, id, Interval, Speed, Latitude, Longitude, GPSQual.
    auto required = [](const DataValue& v, const char* name) {
      // A null here ends the whole replay with the store's samples unchanged, as writing starts
      // only after the loop.
      if (!v) throw DatastoreException(std::string("DatastoreLapTimer: a sample without ") + name);
      return *v;
    };
    for (const auto& row : rows) {
      if (cancel_.load()) {
        vlog::info("DatastoreLapTimer: Cancelling");
        return;
      }
      const double id = required(row[1], "id");
      const double interval = std::trunc(required(row[2], "Interval"));
      const double speed = required(row[3], "Speed");
      const int quality = static_cast<int>(required(row[6], "GPSQual"));
      const double latitude = row[4].value_or(0.0);
      const double longitude = row[5].value_or(0.0);
      // The feed sets the session start from the first row, also one without a position.
      feed.feed(interval, speed, GeoPoint(latitude, longitude), quality);
      // A coordinate of exactly 0, which is also what a null became above, means the row was fed
      // to the timer but keeps its stored lap channels.
      if (latitude == 0 || longitude == 0) continue;
      if (quality != laptimer::GPS_QUALITY_NO_FIX) {
        const auto now = Clock::now();
        // The first position is reported at once and later ones only after 0.02 s, so at most
        // about 50 a second are posted however fast the replay runs.
        if (!last_notify || std::chrono::duration<double>(now - *last_notify).count() >= NOTIFY_INTERVAL) {
          last_notify = now;
          report("Recalculating laps", timer.get_lap_count(), GeoPoint(latitude, longitude));
        }
      }
      // Read after the feed took this sample, so the values include it. They must follow the order
      // of WRITE_CHANNELS, eight values and then the id, or they would be stored under the wrong
      // channels.
      rewrites.push_back({timer.get_elapsed_time_minutes(), timer.get_lap_distance(),
                          timer.get_last_lap_time_in_minutes(), static_cast<double>(timer.get_current_lap()),
                          static_cast<double>(timer.get_lap_count()), static_cast<double>(timer.get_sector()),
                          timer.get_last_sector_time_in_minutes(), timer.get_session_time_minutes(), id});
    }
    // Catches a cancel that came during the last sample. Past this point the flag is not read
    // again; a cancelled run returns without calling complete.
    if (cancel_.load()) {
      vlog::info("DatastoreLapTimer: Cancelling");
      return;
    }

    {
      // The rewrite, the added channel rows, the statistics and the lap cache form one unit: the lap
      // cache's commit commits them all, and a failure anywhere rolls them all back.
      auto guard = store_.lock();
      try {
        report("Updating session...", std::nullopt, std::nullopt);
        store_.update_datapoint(WRITE_CHANNELS, rewrites);
        store_.add_missing_session_channels(session_id, lap_channel_rows());
        store_.rebuild_lap_aggregates(session_id);
        report("Synchronizing laps...", std::nullopt, std::nullopt);
        store_.update_laps(session_id);
      } catch (...) {
        store_._populate_channel_list();  // forget channel rows the rollback took back
        throw;
      }
    }
    store_.drop_cached_session_data(session_id);
    // Counts rewritten samples, not those read: 1000 rows of which 40 lack a position give 960.
    report("Complete: " + std::to_string(rewrites.size()) + " samples updated", std::nullopt, std::nullopt);
    finish(true);
  } catch (const std::exception& e) {
    vlog::error("DatastoreLapTimer: recalculation of session {} failed: {}", session_id, e.what());
    finish(false);
  }
}

}  // namespace velquist
