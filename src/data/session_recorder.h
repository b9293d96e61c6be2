#pragma once
// Records the live data of a connected logger as stored sessions. While the logger reports that it logs
// (and the user hasn't switched recording off), a session named after the nearby venue or the date is
// created, and every sample the data bus delivers is stored with per-lap statistics, until the logger
// stops logging, the link drops or the channel set changes, whatever screen is shown meanwhile.
//
// Threads: status_updated and start run on the GUI thread; the sample and metadata listeners on the link's
// receive thread with the bus lock held, so the sample listener only merges and queues; connect and
// disconnect on the link's threads; the store work on the writer thread, which holds the store lock batch
// by batch and keeps the session's laps as they pass (LapSplitter). stop closes the session's queue and
// hands the writer to the finisher, an OrderedWorker that joins it once it stored what was queued: no
// caller, the GUI thread least, waits for the writer. The on_recording listeners are called with no lock
// of the recorder held (they may send to the logger, and a failed send stops the recorder).
#include "config/gps_config.h"
#include "channel/aggregate.h"
#include "databus/recording_state.h"
#include "databus/channel_values.h"
#include "datastore/datastore.h"
#include "racecalc/geo/geo_point.h"
#include "util/json.h"
#include "util/listeners.h"
#include "util/ordered_worker.h"
#include "util/sync.h"

#include <atomic>
#include <deque>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

namespace velquist {

class DataBus;
class LgxApi;
class StatusPump;
class SystemSettings;

class SessionRecorder : public RecordingStateSource {
 public:
  static constexpr double SAMPLE_QUEUE_GET_TIMEOUT = 0.5;
  static constexpr std::size_t SAMPLE_QUEUE_MAX_SIZE = 100000;
  static constexpr int SAMPLE_QUEUE_UNCOMMITTED_INSERT_LIMIT = 37;
  // The shortest time between two commits of a recording that keeps up (each commit syncs the file):
  // samples wait in the queue for it, so a program killed loses at most this much. A lap's end, a full
  // batch and the end of the recording commit at once.
  static constexpr double SAMPLE_QUEUE_COMMIT_WINDOW = 0.5;
  static constexpr double SAMPLE_QUEUE_BACKLOG_LOG_THRESHOLD = 0.5;
  static constexpr int SAMPLE_QUEUE_BACKLOG_LOG_INTERVAL = 1000;

  // The name of the venue near a position, when one is known. Until the track catalogue exists the
  // application may set none; sessions are then named after the date.
  using NearbyVenueLookup = std::function<std::optional<std::string>(const GeoPoint& point)>;

  // Registers the status, link and bus listeners; takes the bus's current metadata at once.
  // The queue capacity is a parameter for tests; the application uses SAMPLE_QUEUE_MAX_SIZE.
  SessionRecorder(DataStore& datastore, DataBus& databus, LgxApi& vq_api, SystemSettings& settings,
                  StatusPump& status_pump, std::size_t queue_capacity = SAMPLE_QUEUE_MAX_SIZE);
  ~SessionRecorder() override;

  void set_nearby_venue_lookup(NearbyVenueLookup lookup);

  // What to tell the user when the store refuses a recording: "Sessions cannot be recorded: <reason>" when
  // a session could not be started, "Session recording stopped: <reason>" when the writer failed. Called
  // once per failure, on the GUI thread. After a failure no session is started again until the logger
  // stops logging, the link drops or the store is opened again.
  using FailureListener = std::function<void(const std::string& message)>;
  ListenerHandle bind_on_recording_failed(FailureListener listener) { return failure_listeners_.add(std::move(listener)); }
  bool unbind_on_recording_failed(ListenerHandle handle) { return failure_listeners_.remove(handle); }
  // The reason recording is held off after a failure, while it is.
  std::optional<std::string> failure() const;

  // Told on the GUI thread once the writer of a stopped recording has stored what was queued and the last
  // lap and folded the store's write-ahead log: from then on the store's file itself holds the session
  // (none: it held no sample and was removed). A writer that failed tells on_recording_failed instead.
  using StoredListener = std::function<void(std::optional<std::int64_t> session_id)>;
  ListenerHandle bind_on_recording_stored(StoredListener listener) { return stored_listeners_.add(std::move(listener)); }
  bool unbind_on_recording_stored(ListenerHandle handle) { return stored_listeners_.remove(handle); }

  // The status pump's listener: the start and stop rules and the latest GPS fix.
  void status_updated(const Json& message);
  // Starts a session when none records; a failure to create it passes on and leaves the recorder idle.
  void start();
  // Ends the current session when one records; returns at once. The writer stores what was queued, the
  // last lap and commits on its own (on_recording_stored); wait_finished waits for that.
  void stop();
  // Waits until every writer of a stopped session has ended; false when the time ran out first.
  bool wait_finished(double timeout_seconds) { return finisher_.wait_idle(timeout_seconds); }
  bool recording() const { return recording_.load(); }
  // Lines the link dropped (its client too far behind) while the last session recorded, counted at its stop;
  // 0 before the first stop.
  std::size_t lines_lost() const { return lines_lost_.load(); }
  std::optional<std::int64_t> session_id() const;
  GpsSample gps_fix() const;
  // Samples waiting for the writer.
  std::size_t queued() const;

  // The name the next session would get: the prefix (venue or date) and one more than the highest number
  // any session of that prefix was given, so a newer session never takes a number freed by a rename.
  std::string next_session_name();

  // Listeners (public for tests that feed the recorder directly).
  void on_meta(const ChannelMetaMap& metas);
  void on_sample(const ChannelValueMap& values);
  void on_connect();
  void on_disconnect();

 private:
  bool recording_allowed() const;
  void start_locked();
  // A change of the recording state, queued under start_stop_mutex_ and told by announce() afterwards.
  void queue_announcement(bool is_recording);
  void announce();
  // Whether a failure holds recording off (a store opened again since ends it).
  bool held_off();
  // Starts a session from a logging status; a store that refuses it holds recording off and is reported.
  void start_from_status();
  void hold_off(const std::string& reason);
  void release_hold();
  using SampleQueue = BlockingQueue<ChannelValueMap>;
  void writer(std::int64_t session_id, std::shared_ptr<SampleQueue> queue, double lap_window);
  void writer_stored(std::optional<std::int64_t> session_id);
  void writer_failed(std::int64_t session_id, long long committed, const std::string& reason, SampleQueue& queue);
  // Hands a writer to the finisher, which joins it (never on the caller's thread).
  void finish_writer();

  DataStore& datastore_;
  DataBus& databus_;
  LgxApi& vq_api_;
  SystemSettings& settings_;
  StatusPump& status_pump_;

  const std::size_t queue_capacity_;
  // The recording session's queue (guarded by state_mutex_): closed when it stops, so its writer stores
  // what is left and ends without waiting for a sample that will not come.
  std::shared_ptr<SampleQueue> queue_;
  std::atomic<bool> queue_full_{false};
  std::atomic<bool> recording_{false};
  std::atomic<bool> connected_{false};

  mutable std::mutex start_stop_mutex_;  // start and stop, the writer thread and the session id
  std::thread writer_;
  std::optional<std::int64_t> session_id_;
  std::size_t lines_dropped_at_start_ = 0;  // the link's count when the session started
  std::atomic<std::size_t> lines_lost_{0};

  std::mutex announce_mutex_;  // the changes not yet told to the on_recording listeners
  std::deque<bool> announcements_;
  bool announcing_ = false;

  mutable std::mutex state_mutex_;  // accumulator, metadata, GPS fix, venue lookup, failure
  ChannelValueMap accumulator_;
  std::optional<ChannelMetaMap> channel_metas_;
  // The names the logger sent channel_metas_'s channels as, where the bus goes by others.
  std::map<std::string, std::string> channel_sent_names_;
  std::set<std::string> unusable_channels_;  // names that get no column of their own
  // The bus's names that the store keeps otherwise (DataStore::stored_name), to the stored ones; empty
  // for the names of every logger that sends trimmed UTF-8.
  std::map<std::string, std::string> stored_names_;
  GpsSample gps_fix_;
  NearbyVenueLookup venue_lookup_;
  std::optional<std::string> failure_;   // why recording is held off
  std::uint64_t failure_open_count_ = 0;  // the store's open count when it failed

  ListenerList<std::string> failure_listeners_{"SessionRecorder: on_recording_failed"};
  ListenerList<std::optional<std::int64_t>> stored_listeners_{"SessionRecorder: on_recording_stored"};

  ListenerHandle status_listener_ = 0;
  ListenerHandle connect_listener_ = 0;
  ListenerHandle disconnect_listener_ = 0;
  ListenerHandle meta_listener_ = 0;
  ListenerHandle sample_listener_ = 0;

  // Calls posted to the GUI thread hold this weakly and do nothing once the recorder is gone.
  std::shared_ptr<SessionRecorder*> life_ = std::make_shared<SessionRecorder*>(this);
  // Last member: its destructor joins the writers still ending while the rest of the recorder exists.
  OrderedWorker finisher_{"session recorder finisher"};
};

}  // namespace velquist
