#pragma once
// Records the live data of a connected logger as stored sessions. While the logger reports that it logs
// (and the user hasn't switched recording off), a session named after the nearby venue or the date is
// created, and every sample the data bus delivers is stored with per-lap statistics, until the logger
// stops logging or the link drops, whatever screen is shown meanwhile. A column is one sensor in one unit
// for a whole session: a channel list that changes what a column stands for (or the set of names) ends the
// session and the next one begins at once, with the sample that carries the new list; one that changes a
// channel's rate, range or precision alone goes on, the session's channel rows widened to describe it all.
// While a configuration write of ours runs, the lists it brings are decided once, when it has ended.
//
// Threads: status_updated and start run on the GUI thread; the sample and metadata listeners on the link's
// receive thread with the bus lock held, so they only merge and queue (a session begun there is created
// by its own writer); connect and disconnect on the link's threads; the store work on the writer thread,
// which holds the store lock batch by batch and keeps the session's laps as they pass (LapSplitter). stop
// closes the session's queue and hands the writer to the finisher, an OrderedWorker that joins it once it
// stored what was queued: no caller, the GUI thread least, waits for the writer. The on_recording
// listeners are called with no lock of the recorder held (they may send to the logger, and a failed send
// stops the recorder).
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
#include <chrono>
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
struct RecorderLiveSession;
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
  // (none: it held no sample and was removed). A writer that failed tells on_recording_failed instead. A
  // session that ended as the next began (the channel list changed) is not told: the recording goes on.
  using StoredListener = std::function<void(std::optional<std::int64_t> session_id)>;
  ListenerHandle bind_on_recording_stored(StoredListener listener) { return stored_listeners_.add(std::move(listener)); }
  bool unbind_on_recording_stored(ListenerHandle handle) { return stored_listeners_.remove(handle); }

  // What to tell the user of a recording that goes on, on the GUI thread: a session ended and the next began
  // because the channel list changed what a column stands for ("Session recording goes on in a new session:
  // <why>"), and, once a connection, a channel that keeps changing so ("The logger keeps changing channel
  // ..."), after which its changes are not told one by one.
  using NoticeListener = std::function<void(const std::string& message)>;
  ListenerHandle bind_on_recording_notice(NoticeListener listener) { return notice_listeners_.add(std::move(listener)); }
  bool unbind_on_recording_notice(ListenerHandle handle) { return notice_listeners_.remove(handle); }
  // A channel that ended this many sessions within this many seconds keeps changing.
  static constexpr std::size_t KEEPS_CHANGING_SESSIONS = 3;
  static constexpr double KEEPS_CHANGING_SECONDS = 60;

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
  // The session being recorded; none while a session begun at a change of the channel list is created.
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
  // What a channel list changes for the running session.
  struct ListChange {
    bool ends = false;        // a name added or gone, or a column that would stand for another channel
    std::string channel;      // the first channel that ends it
    std::string what;         // what changed of it, in words
    std::string reason;       // that channel and what changed, as the log and the user are told
    std::set<std::string> differing;  // the session's channels gone or standing for another channel now
  };
  // The running session's columns: the list it began with (what each column stands for) and the column each
  // usable channel's values go to.
  struct SessionColumns {
    ChannelMetaMap metas;
    std::map<std::string, std::string> sent_names;
    std::map<std::string, std::string> stored;
  };
  // What the list `now` (its channels' names as sent) changes for a session with these columns.
  static ListChange list_change(const SessionColumns& session, const ChannelMetaMap& now,
                                const std::map<std::string, std::string>& now_sent);

  bool recording_allowed() const;
  void start_locked();
  // The live state of a session about to begin (start_stop_mutex_ held): its queue, its columns from the
  // current list, and `metas`, the channels its rows are created with.
  std::shared_ptr<RecorderLiveSession> open_live_session_locked(std::optional<ChannelMetaMap>& metas);
  // Names and creates a session; serialised, so two sessions created at once get two numbers.
  std::int64_t create_session(const std::optional<ChannelMetaMap>& metas);
  // A change of the recording state, queued under start_stop_mutex_ and told by announce() afterwards.
  void queue_announcement(bool is_recording);
  void announce();
  // Whether a failure holds recording off (a store opened again since ends it).
  bool held_off();
  // Starts a session from a logging status; a store that refuses it holds recording off and is reported.
  void start_from_status();
  void hold_off(const std::string& reason);
  void release_hold();
  // The current channel list's rows for the running session's columns that keep their channel (state_mutex_
  // held): its rows widen, and the writer's lap window follows its lap channels' rates.
  void widen_locked(const ChannelMetaMap& metas, const std::set<std::string>& differing);
  // The session ends and the next one begins at once, with the current list; only the end when recording is
  // no longer allowed.
  void next_session(const ListChange& change, bool after_write);
  // A configuration write of ours that brought lists has ended: the current list is decided against the
  // session's.
  void settle_write();
  // The user hears of a session begun at a change of the list, or once of a channel that keeps changing.
  void tell_next_session(const ListChange& change, bool after_write);
  void notify_on_gui(const std::string& message);
  void writer(std::shared_ptr<RecorderLiveSession> live, std::optional<std::int64_t> session_id,
              std::optional<ChannelMetaMap> metas);
  // A session begun at a change of the list was created by its writer.
  void session_created(const std::shared_ptr<RecorderLiveSession>& live, std::int64_t session_id);
  void writer_stored(std::optional<std::int64_t> session_id);
  void writer_failed(const std::shared_ptr<RecorderLiveSession>& live, std::optional<std::int64_t> session_id,
                     long long committed, const std::string& reason);
  // Hands a writer to the finisher, which joins it (never on the caller's thread).
  void finish_writer();

  DataStore& datastore_;
  DataBus& databus_;
  LgxApi& vq_api_;
  SystemSettings& settings_;
  StatusPump& status_pump_;

  const std::size_t queue_capacity_;
  // The recording session's queue and rows (guarded by state_mutex_): its queue is closed when it ends, so
  // its writer stores what is left and ends without waiting for a sample that will not come.
  std::shared_ptr<RecorderLiveSession> live_;
  std::atomic<bool> queue_full_{false};
  std::atomic<bool> recording_{false};
  std::atomic<bool> connected_{false};

  mutable std::mutex start_stop_mutex_;  // start and stop, the writer thread and the session id
  std::thread writer_;
  std::optional<std::int64_t> session_id_;
  std::mutex create_mutex_;  // naming and creating a session
  std::size_t lines_dropped_at_start_ = 0;  // the link's count when the session started
  std::atomic<std::size_t> lines_lost_{0};

  std::mutex announce_mutex_;  // the changes not yet told to the on_recording listeners
  std::deque<bool> announcements_;
  bool announcing_ = false;

  mutable std::mutex state_mutex_;  // accumulator, metadata, columns, GPS fix, venue lookup, failure
  ChannelValueMap accumulator_;
  std::optional<ChannelMetaMap> channel_metas_;
  // The names the logger sent channel_metas_'s channels as, where the bus goes by others.
  std::map<std::string, std::string> channel_sent_names_;
  std::set<std::string> unusable_channels_;  // names that get no column of their own
  // The bus's names that the store keeps otherwise (DataStore::stored_name), to the stored ones; empty
  // for the names of every logger that sends trimmed UTF-8.
  std::map<std::string, std::string> stored_names_;
  std::optional<SessionColumns> columns_;  // while a session records
  // While a configuration write of ours runs: the session's channels that stand for another channel in the
  // current list (their values are left out until the write's end decides), and whether the write brought a
  // list that would end the session.
  std::set<std::string> masked_;
  std::atomic<bool> write_open_{false};
  // When each channel ended a session, within KEEPS_CHANGING_SECONDS, and the channels the user was told keep
  // changing; both for the connection.
  std::map<std::string, std::deque<std::chrono::steady_clock::time_point>> sessions_ended_;
  std::set<std::string> told_keeps_changing_;
  GpsSample gps_fix_;
  NearbyVenueLookup venue_lookup_;
  std::optional<std::string> failure_;   // why recording is held off
  std::uint64_t failure_open_count_ = 0;  // the store's open count when it failed

  ListenerList<std::string> failure_listeners_{"SessionRecorder: on_recording_failed"};
  ListenerList<std::optional<std::int64_t>> stored_listeners_{"SessionRecorder: on_recording_stored"};
  ListenerList<std::string> notice_listeners_{"SessionRecorder: on_recording_notice"};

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
