#include "data/session_recorder.h"

#include "api/lgxapi.h"
#include "databus/databus.h"
#include "sentry/sentry_handler.h"
#include "settings/system_settings.h"
#include "status/status_pump.h"
#include "util/gui_thread.h"
#include "util/log.h"
#include "util/threadutil.h"
#include "util/timeutil.h"

#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>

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
      queue_(queue_capacity) {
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
  join_writer();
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
  std::set<std::string> taken;
  for (const Session& s : datastore_.get_sessions()) taken.insert(s.name);
  for (long long n = 1;; ++n) {
    std::string name = prefix + " - " + std::to_string(n);
    if (!taken.count(name)) return name;
  }
}

void SessionRecorder::join_writer() {
  if (writer_.joinable() && writer_.get_id() != std::this_thread::get_id()) writer_.join();
}

void SessionRecorder::start() {
  start_locked();
  announce();
}

void SessionRecorder::start_locked() {
  std::lock_guard l(start_stop_mutex_);
  if (recording_) return;
  join_writer();  // one that ended on a failure
  queue_.clear();
  queue_full_ = false;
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
  }
  recording_ = true;
  vlog::info("SessionRecorder: starting new session");
  std::int64_t id = 0;
  try {
    id = datastore_.init_session(next_session_name(), metas);
  } catch (...) {
    // Without a session nothing records; the next logging status tries again.
    recording_ = false;
    throw;
  }
  session_id_ = id;
  writer_ = std::thread([this, id] { writer(id); });
  queue_announcement(true);
}

void SessionRecorder::stop() {
  {
    std::lock_guard l(start_stop_mutex_);
    if (!recording_.exchange(false)) return;
    vlog::info("SessionRecorder: stopping session");
    join_writer();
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

void SessionRecorder::on_meta(const ChannelMetaMap& metas) {
  bool changed = false;
  {
    std::lock_guard l(state_mutex_);
    if (!channel_metas_ || channel_metas_->size() != metas.size()) {
      changed = true;
    } else {
      for (const auto& [name, meta] : metas) {
        (void)meta;
        if (!channel_metas_->contains(name)) {
          changed = true;
          break;
        }
      }
    }
  }
  if (changed) {
    vlog::info("SessionRecorder: ChannelMeta changed - stop recording");
    stop();
  }
  std::lock_guard l(state_mutex_);
  channel_metas_ = metas;
  unusable_channels_.clear();
  // A name with no column of its own: nothing left once quoted, or the column of an earlier channel.
  std::vector<std::string> names;
  for (const auto& [name, meta] : metas) names.push_back(name);
  const std::vector<std::string> refusals = DataStore::column_refusals(names);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!refusals[i].empty()) unusable_channels_.insert(names[i]);
  }
}

void SessionRecorder::on_sample(const ChannelValueMap& values) {
  if (!recording_) return;
  ChannelValueMap copy;
  {
    std::lock_guard l(state_mutex_);
    for (const auto& [name, value] : values) {
      if (!unusable_channels_.empty() && unusable_channels_.count(name)) continue;
      accumulator_[name] = value;
    }
    copy = accumulator_;
  }
  if (queue_.put(std::move(copy), 0)) {
    queue_full_ = false;
  } else if (!queue_full_.exchange(true)) {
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

void SessionRecorder::writer(std::int64_t session_id) {
  vlog::info("SessionRecorder: session recorder worker starting");
  long long committed = 0;  // samples stored for good
  try {
    std::optional<double> current_lap;
    SampleAggregates stats;
    int uncommitted = 0;
    long long count = 0;
    std::unique_lock<std::recursive_mutex> batch;
    while (recording_ || queue_.size() > 0) {
      std::optional<ChannelValueMap> sample = queue_.get(SAMPLE_QUEUE_GET_TIMEOUT);
      if (!sample) continue;
      // The store lock spans the batch, from its first uncommitted insert to its commit.
      if (!batch.owns_lock()) batch = datastore_.lock();
      datastore_.insert_sample_nocommit(*sample, session_id);

      const double* lap_value = sample->find("CurrentLap");
      const std::optional<double> lap = lap_value ? std::optional<double>(*lap_value) : std::nullopt;
      if (lap != current_lap) {
        if (current_lap) {
          vlog::info("SessionRecorder: update aggregates for lap {}", *current_lap);
          datastore_.add_lap_aggregates(session_id, current_lap, stats);
        }
        stats.reset();
        current_lap = lap;
      }
      stats.update_all(*sample);

      ++uncommitted;
      ++count;
      const std::size_t backlog = queue_.size();
      if (backlog == 0 || uncommitted >= SAMPLE_QUEUE_UNCOMMITTED_INSERT_LIMIT) {
        datastore_.commit();
        committed += uncommitted;
        uncommitted = 0;
        batch.unlock();
      }
      if (count % SAMPLE_QUEUE_BACKLOG_LOG_INTERVAL == 1) {
        vlog::info("SessionRecorder: queue backlog: {}; full: {}; commit backlog: {}", backlog,
                   queue_full_ ? "True" : "False", uncommitted);
      }
      if (uncommitted > SAMPLE_QUEUE_UNCOMMITTED_INSERT_LIMIT * SAMPLE_QUEUE_BACKLOG_LOG_THRESHOLD) {
        vlog::info("SessionRecorder: commit backlog: {}", uncommitted);
      }
      if (backlog > SAMPLE_QUEUE_MAX_SIZE * SAMPLE_QUEUE_BACKLOG_LOG_THRESHOLD) {
        vlog::debug("SessionRecorder: queue backlog: {}", backlog);
      }
    }
    if (batch.owns_lock()) {
      datastore_.commit();
      committed += uncommitted;
      batch.unlock();
    }
    datastore_.update_laps(session_id);
    // The analysis screen may have read the session while it was recorded.
    datastore_.drop_cached_session_data(session_id);
    const LapMap laps = datastore_.get_laps(session_id);
    vlog::info("Completed session recording; {} laps logged", laps.size());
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
    writer_failed(session_id, committed, reason);
  }
  safe_thread_exit();
  vlog::info("SessionRecorder: session recorder worker ending");
}

void SessionRecorder::writer_failed(std::int64_t session_id, long long committed, const std::string& reason) {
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
    queue_.clear();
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
