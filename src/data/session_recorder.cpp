#include "data/session_recorder.h"

#include "api/lgxapi.h"
#include "databus/databus.h"
#include "datastore/lap_splitter.h"
#include "sentry/sentry_handler.h"
#include "settings/system_settings.h"
#include "status/status_pump.h"
#include "util/gui_thread.h"
#include "util/log.h"
#include "util/threadutil.h"
#include "util/timeutil.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <limits>
#include <optional>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace velquist {

namespace {
constexpr const char* kPrefsSection = "preferences";
constexpr const char* kRecordSession = "record_session";
}  // namespace

SessionRecorder::SessionRecorder(DataStore& datastore, DataBus& databus, LgxApi& vq_api, SystemSettings& settings,
                                 StatusPump& status_pump, std::size_t queue_capacity)
    : datastore_(datastore),
      databus_(databus),
      vq_api_(vq_api),
      settings_(settings),
      status_pump_(status_pump),
      queue_capacity_(queue_capacity) {
  connected_ = vq_api_.connected();
  status_listener_ = status_pump_.add_listener([this](const Json& message) { status_updated(message); });
  connect_listener_ = vq_api_.add_connect_listener([this] { on_connect(); });
  disconnect_listener_ = vq_api_.add_disconnect_listener([this] { on_disconnect(); });
  meta_listener_ = databus_.addMetaListener([this](const ChannelMetaMap& metas) { on_meta(metas); });
  sample_listener_ = databus_.addSampleListener([this](const ChannelValueMap& values) { on_sample(values); });
  const ChannelMetaMap current = databus_.getMeta();
  if (!current.empty()) on_meta(current);
}

SessionRecorder::~SessionRecorder() {
  *life_ = nullptr;
  try {
    status_pump_.remove_listener(status_listener_);
  } catch (const std::exception&) {
  }
  try {
    vq_api_.remove_connect_listener(connect_listener_);
    vq_api_.remove_disconnect_listener(disconnect_listener_);
  } catch (const std::exception&) {
  }
  databus_.remove_meta_listener(meta_listener_);
  databus_.remove_sample_listener(sample_listener_);
  stop();
  std::lock_guard l(start_stop_mutex_);
  // One that ended on a failure; the finisher joins it as it goes.
  finish_writer();
}

void SessionRecorder::set_nearby_venue_lookup(NearbyVenueLookup lookup) {
  std::lock_guard l(state_mutex_);
  venue_lookup_ = std::move(lookup);
}

std::optional<std::int64_t> SessionRecorder::session_id() const {
  std::lock_guard l(start_stop_mutex_);
  return session_id_;
}

GpsSample SessionRecorder::gps_fix() const {
  std::lock_guard l(state_mutex_);
  return gps_fix_;
}

// ------------------------------------------------------------------------------------------ status

bool SessionRecorder::recording_allowed() const {
  if (settings_.userPrefs().get_pref(kPrefsSection, kRecordSession, "1") == "0") return false;
  if (!connected_) return false;
  std::lock_guard l(state_mutex_);
  return channel_metas_ && !channel_metas_->empty();
}

void SessionRecorder::status_updated(const Json& message) {
  try {
    const Json& status = message.at("status");
    // The logging rule first, so a session started here is named from the fix of earlier messages.
    if (const auto it = status.find("logging"); it != status.end() && it->is_object()) {
      if (const auto st = it->find("status"); st != it->end()) {
        if (!st->is_number()) throw std::invalid_argument("logging status is no number: " + st->dump());
        if (st->get<double>() != 0) {
          if (!recording_ && recording_allowed() && !held_off()) start_from_status();
        } else {
          // A new logging run may record again.
          release_hold();
          stop();
        }
      }
    }
    if (const auto it = status.find("GPS"); it != status.end() && it->is_object()) {
      GpsSample fix;
      // The range first: a quality no int holds would make the conversion undefined.
      const double qual = std::trunc(it->at("qual").get<double>());
      if (!(qual >= std::numeric_limits<int>::min() && qual <= std::numeric_limits<int>::max())) {
        throw std::invalid_argument("GPS quality out of range: " + it->at("qual").dump());
      }
      fix.gps_qual = static_cast<int>(qual);
      fix.latitude = it->at("lat").get<double>();
      fix.longitude = it->at("lon").get<double>();
      std::lock_guard l(state_mutex_);
      gps_fix_ = fix;
    }
  } catch (const std::exception& e) {
    vlog::error("SessionRecorder: error updating status: {}", e.what());
  }
}

// ------------------------------------------------------------------------------------------ failures

std::optional<std::string> SessionRecorder::failure() const {
  std::lock_guard l(state_mutex_);
  return failure_;
}

bool SessionRecorder::held_off() {
  std::lock_guard l(state_mutex_);
  if (!failure_) return false;
  if (datastore_.open_count() == failure_open_count_) return true;
  // The store was opened again: it may take sessions now.
  failure_.reset();
  return false;
}

void SessionRecorder::hold_off(const std::string& reason) {
  std::lock_guard l(state_mutex_);
  failure_ = reason;
  failure_open_count_ = datastore_.open_count();
}

void SessionRecorder::release_hold() {
  std::lock_guard l(state_mutex_);
  failure_.reset();
}

void SessionRecorder::start_from_status() {
  std::string reason;
  if (!datastore_.is_open()) {
    // While the store is still opening the next status tries again; one that failed to open is reported.
    if (!datastore_.open_failed()) return;
    reason = "the session store could not be opened: " + datastore_.open_error();
  } else {
    try {
      start();
      return;
    } catch (const std::exception& e) {
      reason = e.what();
    }
  }
  // Told once; no new attempt every second until the logging run or the store changes.
  vlog::error("SessionRecorder: sessions cannot be recorded: {}", reason);
  hold_off(reason);
  failure_listeners_.notify("Sessions cannot be recorded: " + reason);
}

// ------------------------------------------------------------------------------------------ start, stop

std::string SessionRecorder::next_session_name() {
  NearbyVenueLookup lookup;
  GpsSample fix;
  {
    std::lock_guard l(state_mutex_);
    lookup = venue_lookup_;
    fix = gps_fix_;
  }
  std::string prefix;
  if (lookup) {
    if (auto venue = lookup(fix.geopoint()); venue && !venue->empty()) prefix = *venue;
  }
  if (prefix.empty()) prefix = format_date();
  // After the highest number of the prefix: a number a rename freed would make a newer session look older.
  const std::string lead = prefix + " - ";
  long long highest = 0;
  for (const std::string& name : datastore_.get_session_names()) {
    if (name.size() <= lead.size() || name.size() > lead.size() + 15 || name.compare(0, lead.size(), lead) != 0) continue;
    const std::string number = name.substr(lead.size());
    if (!std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    highest = std::max(highest, std::stoll(number));
  }
  return lead + std::to_string(highest + 1);
}

std::size_t SessionRecorder::queued() const {
  std::lock_guard l(state_mutex_);
  return queue_ ? queue_->size() : 0;
}

void SessionRecorder::finish_writer() {
  if (!writer_.joinable()) return;
  auto thread = std::make_shared<std::thread>(std::move(writer_));
  if (thread->get_id() == std::this_thread::get_id()) {
    thread->detach();  // the writer stopping itself ends on its own
    return;
  }
  finisher_.post("session writer", [thread] { thread->join(); });
}

void SessionRecorder::start() {
  start_locked();
  announce();
}

void SessionRecorder::start_locked() {
  std::lock_guard l(start_stop_mutex_);
  if (recording_) return;
  finish_writer();  // one that ended on a failure
  queue_full_ = false;
  auto queue = std::make_shared<SampleQueue>(queue_capacity_);
  std::optional<ChannelMetaMap> metas;
  {
    std::lock_guard s(state_mutex_);
    accumulator_.clear();
    metas = channel_metas_;
    if (metas) {
      for (const auto& name : unusable_channels_) {
        vlog::warning("SessionRecorder: channel '{}' can not be stored", vlog::escape_controls(name));
        metas->erase(name);
      }
    }
    queue_ = queue;
  }
  recording_ = true;
  lines_dropped_at_start_ = vq_api_.lines_dropped();
  vlog::info("SessionRecorder: starting new session");
  std::int64_t id = 0;
  try {
    id = datastore_.init_session(next_session_name(), metas);
  } catch (...) {
    // Without a session nothing records; the next logging status tries again.
    recording_ = false;
    std::lock_guard s(state_mutex_);
    queue_.reset();
    throw;
  }
  std::vector<DatalogChannel> lap_channels;
  if (metas) {
    for (const auto& [name, meta] : *metas) lap_channels.emplace_back(DataStore::stored_name(name), "", 0, 0, meta.sampleRate);
  }
  const double lap_window = DataStore::lap_window_for(lap_channels);
  session_id_ = id;
  writer_ = std::thread([this, id, queue, lap_window] { writer(id, queue, lap_window); });
  queue_announcement(true);
}

void SessionRecorder::stop() {
  {
    std::lock_guard l(start_stop_mutex_);
    if (!recording_.exchange(false)) return;
    vlog::info("SessionRecorder: stopping session");
    // What the session lacks because the link dropped lines while it recorded.
    lines_lost_ = vq_api_.lines_dropped() - lines_dropped_at_start_;
    if (lines_lost_ > 0) {
      vlog::warning("SessionRecorder: the link dropped {} lines from the logger while the session recorded",
                    lines_lost_.load());
    }
    {
      // The writer stores what the queue holds and ends at once: it waits for no further sample.
      std::lock_guard s(state_mutex_);
      if (queue_) queue_->close();
      queue_.reset();
    }
    finish_writer();
    session_id_.reset();
    queue_announcement(false);
  }
  announce();
}

void SessionRecorder::queue_announcement(bool is_recording) {
  std::lock_guard a(announce_mutex_);
  announcements_.push_back(is_recording);
}

void SessionRecorder::announce() {
  // The listeners run with no lock of the recorder held: they send to the logger, and a send that fails
  // ends in the link's disconnect listeners, which stop this recorder. One thread announces at a time,
  // every change in the order made; a change made meanwhile (on this thread or another) is announced by
  // the thread already announcing.
  std::unique_lock a(announce_mutex_);
  if (announcing_) return;
  announcing_ = true;
  while (!announcements_.empty()) {
    const bool is_recording = announcements_.front();
    announcements_.pop_front();
    a.unlock();
    on_recording(is_recording);
    a.lock();
  }
  announcing_ = false;
}

// ------------------------------------------------------------------------------------------ listeners

namespace {

// The first change of what a kept channel stands for, in words ("units \"°F\", were \"°C\""); none when the two
// records are one channel: the same name as sent, place in the list, units, rate and range. Precision and kind
// only change how it is shown.
std::optional<std::string> recorder_channel_change(const ChannelMeta& was, std::size_t was_at, const std::string& was_sent,
                                                   const ChannelMeta& now, std::size_t now_at, const std::string& now_sent) {
  const auto quoted = [](const std::string& text) { return "\"" + vlog::outside_text(text) + "\""; };
  if (now_sent != was_sent) return "sent as " + quoted(now_sent) + ", was " + quoted(was_sent);
  if (now_at != was_at) {
    return "channel " + std::to_string(now_at + 1) + " of the list, was " + std::to_string(was_at + 1);
  }
  if (now.units != was.units) return "units " + quoted(now.units) + ", were " + quoted(was.units);
  if (now.sampleRate != was.sampleRate) {
    return "sample rate " + std::to_string(now.sampleRate) + ", was " + std::to_string(was.sampleRate);
  }
  if (now.min != was.min || now.max != was.max) {
    return "range " + now.min.dump() + " to " + now.max.dump() + ", was " + was.min.dump() + " to " + was.max.dump();
  }
  return std::nullopt;
}

}  // namespace

void SessionRecorder::on_meta(const ChannelMetaMap& metas) {
  // The names the logger sent the channels as, where the bus goes by others (twins named apart).
  std::map<std::string, std::string> sent_names;
  for (const ChannelRename& r : databus_.renamed()) sent_names[r.given] = r.sent;
  const auto sent_as = [](const std::map<std::string, std::string>& sent, const std::string& name) -> const std::string& {
    const auto it = sent.find(name);
    return it == sent.end() ? name : it->second;
  };
  bool changed = false;
  std::string which;  // the kept channels that stand for another record now
  {
    std::lock_guard l(state_mutex_);
    if (!channel_metas_ || channel_metas_->size() != metas.size()) {
      changed = true;
    } else {
      std::unordered_map<std::string, std::size_t> was_at;
      for (const auto& [name, meta] : *channel_metas_) was_at.emplace(name, was_at.size());
      // A column is one sensor in one unit for a whole session: a kept name standing for another channel (twins
      // exchanged, units changed by a reconfiguration) ends the session as a changed set of names does.
      std::size_t now_at = 0;
      std::size_t others = 0;
      for (const auto& [name, meta] : metas) {
        const auto it = was_at.find(name);
        if (it == was_at.end()) {
          changed = true;
          which.clear();
          break;
        }
        const auto change = recorder_channel_change(channel_metas_->at(name), it->second, sent_as(channel_sent_names_, name),
                                                    meta, now_at++, sent_as(sent_names, name));
        if (!change) continue;
        changed = true;
        if (which.empty()) {
          which = "channel \"" + vlog::outside_text(name) + "\" now stands for another channel (" + *change + ")";
        } else {
          ++others;
        }
      }
      if (others > 0) which += " and " + std::to_string(others) + " more";
    }
  }
  if (changed) {
    if (which.empty()) {
      vlog::info("SessionRecorder: ChannelMeta changed - stop recording");
    } else {
      vlog::info("SessionRecorder: ChannelMeta changed - stop recording: {}", which);
    }
    stop();
  }
  std::lock_guard l(state_mutex_);
  channel_metas_ = metas;
  channel_sent_names_ = std::move(sent_names);
  unusable_channels_.clear();
  stored_names_.clear();
  // Samples go to the names the store keeps (valid UTF-8, trimmed), as the session's channel rows do.
  std::vector<std::string> names;
  for (const auto& [name, meta] : metas) {
    names.push_back(DataStore::stored_name(name));
    if (names.back() != name) stored_names_[name] = names.back();
  }
  // A name with no column of its own: nothing left once quoted, or the column of an earlier channel.
  const std::vector<std::string> refusals = DataStore::column_refusals(names);
  std::size_t i = 0;
  for (const auto& [name, meta] : metas) {
    if (!refusals[i++].empty()) unusable_channels_.insert(name);
  }
}

void SessionRecorder::on_sample(const ChannelValueMap& values) {
  if (!recording_) return;
  ChannelValueMap copy;
  std::shared_ptr<SampleQueue> queue;
  {
    std::lock_guard l(state_mutex_);
    queue = queue_;
    if (!queue) return;
    for (const auto& [name, value] : values) {
      if (!unusable_channels_.empty() && unusable_channels_.count(name)) continue;
      // Only the session's channels: the bus also carries values without metadata (the best-lap and
      // lap-delta filters write theirs for a logger without LapTime), which have no column to go to.
      if (channel_metas_ && !channel_metas_->contains(name)) continue;
      if (!stored_names_.empty()) {
        if (const auto stored = stored_names_.find(name); stored != stored_names_.end()) {
          accumulator_[stored->second] = value;
          continue;
        }
      }
      accumulator_[name] = value;
    }
    copy = accumulator_;
  }
  if (queue->put(std::move(copy), 0)) {
    queue_full_ = false;
  } else if (!queue->closed() && !queue_full_.exchange(true)) {
    vlog::warning("SessionRecorder: dropping sample; queue full");
  }
}

void SessionRecorder::on_connect() { connected_ = true; }

void SessionRecorder::on_disconnect() {
  connected_ = false;
  release_hold();
  stop();
}

// ------------------------------------------------------------------------------------------ writer

namespace {

LapRow recorder_lap_row(std::int64_t sample_id, const ChannelValueMap& sample) {
  auto value = [&](const char* name) {
    const double* v = sample.find(name);
    return v ? std::optional<double>(*v) : std::nullopt;
  };
  return LapRow{sample_id, value("Interval"), value("CurrentLap"), value("LapCount"), value("LapTime"),
                value("ElapsedTime")};
}

std::optional<double> sample_lap(const ChannelValueMap& sample) {
  const double* value = sample.find("CurrentLap");
  return value ? std::optional<double>(*value) : std::nullopt;
}

// One recording's store work, step by step: wait for a batch, store it, and at the end store the last lap
// and fold the store's log. The store lock is held only while a batch is stored, from its first insert to
// its commit, never while the writer waits.
class SessionWriter {
 public:
  using Queue = BlockingQueue<ChannelValueMap>;

  SessionWriter(DataStore& store, std::int64_t session_id, Queue& queue, double lap_window,
                const std::atomic<bool>& queue_full)
      : store_(store), session_id_(session_id), queue_(queue), laps_(lap_window), queue_full_(queue_full) {}

  // Waits until a batch falls due: the commit window has passed since the last commit with samples
  // queued, a queued sample begins another lap (a lap's end commits at once), the batch is full, or the
  // recording stopped (a closed queue ends every wait). False once the queue is closed and empty.
  bool wait_for_batch();
  // Stores the samples of one batch and commits them.
  void store_batch();
  // The end of the recording: the last lap stored and the log folded into the store's file; false when
  // the session held no sample and was removed.
  bool finish();
  // Samples stored for good.
  long long committed() const { return committed_; }

 private:
  static constexpr std::size_t BATCH_LIMIT = SessionRecorder::SAMPLE_QUEUE_UNCOMMITTED_INSERT_LIMIT;

  // One sample's rows, its place in the laps and in the lap's statistics; uncommitted.
  void store_sample(const ChannelValueMap& sample);
  // The laps the splitter has settled: their samples relabelled and their lap rows; uncommitted.
  void store_settled_laps();
  // The writer's own account of the queue. `waiting`: samples queued behind the one just stored; `room`:
  // how many of them the batch could still take.
  void log_queue(std::size_t waiting, std::size_t room, int uncommitted) const;

  DataStore& store_;
  const std::int64_t session_id_;
  Queue& queue_;
  // The lap cache as the recording goes: each lap is stored once its crossing's LapTime is known, so the
  // end has only the last lap to store, however long the recording.
  LapSplitter laps_;
  const std::atomic<bool>& queue_full_;
  std::optional<double> current_lap_;  // the lap whose statistics are collected
  SampleAggregates stats_;
  long long count_ = 0;      // samples stored
  long long committed_ = 0;  // samples committed
  std::chrono::steady_clock::time_point last_commit_ = std::chrono::steady_clock::now();
  std::vector<ChannelValueMap> batch_;
};

bool SessionWriter::wait_for_batch() {
  while (!queue_.wait_until([](const std::deque<ChannelValueMap>& items) { return !items.empty(); },
                            SessionRecorder::SAMPLE_QUEUE_GET_TIMEOUT)) {
    if (queue_.closed()) return false;
  }
  const auto due_at = last_commit_ + to_duration(SessionRecorder::SAMPLE_QUEUE_COMMIT_WINDOW);
  if (const auto now = std::chrono::steady_clock::now(); now < due_at) {
    queue_.wait_until(
        [this](const std::deque<ChannelValueMap>& items) {
          return items.size() >= BATCH_LIMIT || (!items.empty() && sample_lap(items.back()) != current_lap_);
        },
        std::chrono::duration<double>(due_at - now).count());
  }
  return true;
}

void SessionWriter::store_batch() {
  // The first sample is taken before the store lock; those queued behind it join the batch one by one, up
  // to its limit, and it commits once the queue is empty or the batch full.
  batch_.clear();
  batch_.reserve(BATCH_LIMIT);
  if (std::optional<ChannelValueMap> first = queue_.try_get()) batch_.push_back(std::move(*first));
  std::unique_lock<std::recursive_mutex> held = store_.lock();
  int uncommitted = 0;
  for (std::size_t i = 0; i < batch_.size(); ++i) {
    store_sample(batch_[i]);
    ++uncommitted;
    ++count_;
    const std::size_t waiting = queue_.size();
    const std::size_t room = BATCH_LIMIT - batch_.size();
    const bool last = i + 1 == batch_.size();
    if (last && waiting > 0 && room > 0) {
      if (std::optional<ChannelValueMap> more = queue_.try_get()) batch_.push_back(std::move(*more));
    }
    if (i + 1 == batch_.size()) {
      store_.commit();
      committed_ += uncommitted;
      uncommitted = 0;
      held.unlock();
      last_commit_ = std::chrono::steady_clock::now();
    }
    log_queue(waiting, room, uncommitted);
  }
}

void SessionWriter::store_sample(const ChannelValueMap& sample) {
  const std::int64_t sample_id = store_.insert_lap_sample_nocommit(sample, session_id_, laps_.current_lap());
  laps_.feed(recorder_lap_row(sample_id, sample));
  store_settled_laps();
  // A lap's statistics are written as the next lap begins (the lap in progress at the end is not).
  const std::optional<double> lap = sample_lap(sample);
  if (lap != current_lap_) {
    if (current_lap_) {
      vlog::info("SessionRecorder: update aggregates for lap {}", *current_lap_);
      store_.add_lap_aggregates(session_id_, current_lap_, stats_);
    }
    stats_.reset();
    current_lap_ = lap;
  }
  stats_.update_all(sample);
}

void SessionWriter::store_settled_laps() {
  for (const LapRelabel& r : laps_.take_relabels()) {
    store_.relabel_samples_nocommit(session_id_, r.first_id, r.last_id, r.lap);
  }
  for (const SplitLap& l : laps_.take_laps()) {
    store_.store_lap_nocommit(session_id_, Lap{l.lap, session_id_, l.lap_time, l.partial});
  }
}

void SessionWriter::log_queue(std::size_t waiting, std::size_t room, int uncommitted) const {
  if (count_ % SessionRecorder::SAMPLE_QUEUE_BACKLOG_LOG_INTERVAL == 1) {
    vlog::info("SessionRecorder: queue backlog: {}; full: {}; commit backlog: {}", waiting, queue_full_ ? "True" : "False",
               uncommitted);
  }
  // A batch is uncommitted as a matter of course while the samples queued for it join it: a backlog is
  // one only while more wait than the batch can take.
  if (waiting > room &&
      uncommitted > SessionRecorder::SAMPLE_QUEUE_UNCOMMITTED_INSERT_LIMIT * SessionRecorder::SAMPLE_QUEUE_BACKLOG_LOG_THRESHOLD) {
    vlog::info("SessionRecorder: commit backlog: {}", uncommitted);
  }
  if (waiting > SessionRecorder::SAMPLE_QUEUE_MAX_SIZE * SessionRecorder::SAMPLE_QUEUE_BACKLOG_LOG_THRESHOLD) {
    vlog::debug("SessionRecorder: queue backlog: {}", waiting);
  }
}

bool SessionWriter::finish() {
  std::unique_lock<std::recursive_mutex> held = store_.lock();
  if (committed_ == 0) {
    // A recording that stored no sample (a restart right after it began) is no session to list.
    store_.commit();
    held.unlock();
    store_.delete_session(session_id_);
    vlog::info("SessionRecorder: removed session {}, which holds no sample", session_id_);
    return false;
  }
  // The last lap: the lap in progress, and the one before it when its crossing's time came late.
  laps_.finish();
  store_settled_laps();
  if (!laps_.has_laps()) store_.store_lap_nocommit(session_id_, Lap{1, session_id_, std::nullopt, false});
  store_.commit();
  // The session is in the store's file itself, not only in its log: a copy of the file holds it.
  store_.fold_log();
  held.unlock();
  // The analysis screen may have read the session while it was recorded.
  store_.drop_cached_session_data(session_id_);
  const LapMap stored = store_.get_laps(session_id_);
  vlog::info("Completed session recording; {} laps logged", stored.size());
  return true;
}

}  // namespace

void SessionRecorder::writer(std::int64_t session_id, std::shared_ptr<SampleQueue> queue, double lap_window) {
  vlog::info("SessionRecorder: session recorder worker starting");
  SessionWriter session(datastore_, session_id, *queue, lap_window, queue_full_);
  try {
    while (session.wait_for_batch()) session.store_batch();
    writer_stored(session.finish() ? std::optional<std::int64_t>(session_id) : std::nullopt);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    vlog::log_exception(spdlog::level::critical, "SessionRecorder: Exception in session recorder worker ");
    sentry_handle_exception("SessionRecorder: Exception in session recorder worker", error);
    std::string reason = "unknown error";
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      reason = e.what();
    } catch (...) {
    }
    writer_failed(session_id, session.committed(), reason, *queue);
  }
  safe_thread_exit();
  vlog::info("SessionRecorder: session recorder worker ending");
}

void SessionRecorder::writer_stored(std::optional<std::int64_t> session_id) {
  if (stored_listeners_.size() == 0) return;
  std::weak_ptr<SessionRecorder*> life = life_;
  post_to_gui([life, session_id] {
    auto l = life.lock();
    if (!l || !*l) return;
    (*l)->stored_listeners_.notify(session_id);
  });
}

void SessionRecorder::writer_failed(std::int64_t session_id, long long committed, const std::string& reason,
                                    SampleQueue& queue) {
  // A session that holds nothing is no session: it goes (a store that refuses even that keeps it).
  if (committed == 0) {
    try {
      datastore_.delete_session(session_id);
      vlog::info("SessionRecorder: removed session {}, which holds no sample", session_id);
    } catch (const std::exception& e) {
      vlog::error("SessionRecorder: could not remove the empty session {}: {}", session_id, e.what());
    }
  }
  // Nothing is stored any more: say so, once, instead of showing a recording that records nothing, and
  // start no other session in this logging run. A stop under way says so itself.
  const bool was_recording = recording_.exchange(false);
  if (was_recording) {
    hold_off(reason);
    queue.close();
    queue.clear();
  }
  std::weak_ptr<SessionRecorder*> life = life_;
  post_to_gui([life, was_recording, message = "Session recording stopped: " + reason] {
    auto l = life.lock();
    if (!l || !*l) return;
    if (was_recording) (*l)->on_recording(false);
    (*l)->failure_listeners_.notify(message);
  });
}

}  // namespace velquist
