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

// One session's live state, shared by the recorder and the session's writer.
struct RecorderLiveSession {
  explicit RecorderLiveSession(std::size_t capacity) : queue(capacity) {}
  BlockingQueue<ChannelValueMap> queue;
  // Ended as the next session began: the recording goes on, so its end is told as no stop.
  std::atomic<bool> split_off{false};
  std::mutex rows_mutex;  // the two below
  std::vector<DatalogChannel> widened;  // channel rows to widen with the next batch
  double lap_window = 0;                // the widest lap window the session's lists called for
};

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
  return live_ ? live_->queue.size() : 0;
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

std::shared_ptr<RecorderLiveSession> SessionRecorder::open_live_session_locked(std::optional<ChannelMetaMap>& metas) {
  queue_full_ = false;
  auto live = std::make_shared<RecorderLiveSession>(queue_capacity_);
  std::lock_guard s(state_mutex_);
  accumulator_.clear();
  masked_.clear();
  write_open_ = false;
  metas = channel_metas_;
  SessionColumns columns;
  columns.sent_names = channel_sent_names_;
  if (metas) {
    // The whole list stands for the session's channels; those without a usable name get no column.
    columns.metas = *metas;
    for (const auto& name : unusable_channels_) {
      vlog::warning("SessionRecorder: channel '{}' can not be stored", vlog::escape_controls(name));
      metas->erase(name);
    }
    std::vector<DatalogChannel> lap_channels;
    for (const auto& [name, meta] : *metas) {
      const auto stored = stored_names_.find(name);
      columns.stored.emplace(name, stored == stored_names_.end() ? name : stored->second);
      lap_channels.emplace_back(DataStore::stored_name(name), "", 0, 0, meta.sampleRate);
    }
    live->lap_window = DataStore::lap_window_for(lap_channels);
  }
  columns_ = std::move(columns);
  live_ = live;
  return live;
}

std::int64_t SessionRecorder::create_session(const std::optional<ChannelMetaMap>& metas) {
  std::lock_guard c(create_mutex_);
  return datastore_.init_session(next_session_name(), metas);
}

void SessionRecorder::start_locked() {
  std::lock_guard l(start_stop_mutex_);
  if (recording_) return;
  finish_writer();  // one that ended on a failure
  std::optional<ChannelMetaMap> metas;
  std::shared_ptr<RecorderLiveSession> live = open_live_session_locked(metas);
  recording_ = true;
  lines_dropped_at_start_ = vq_api_.lines_dropped();
  vlog::info("SessionRecorder: starting new session");
  std::int64_t id = 0;
  try {
    id = create_session(metas);
  } catch (...) {
    // Without a session nothing records; the next logging status tries again.
    recording_ = false;
    std::lock_guard s(state_mutex_);
    live_.reset();
    columns_.reset();
    throw;
  }
  session_id_ = id;
  writer_ = std::thread([this, live, id] { writer(live, id, std::nullopt); });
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
      if (live_) live_->queue.close();
      live_.reset();
      columns_.reset();
      masked_.clear();
      write_open_ = false;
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

std::string recorder_quoted(const std::string& text) { return "\"" + vlog::outside_text(text) + "\""; }

// What makes a kept channel stand for another one, in words ("units \"°F\", were \"°C\""); none when the two
// records are one sensor in one unit: the same name as sent and the same units. A channel sent under a name
// another channel of the list shares (twins named apart) is told from its twin by nothing but its place and what
// the logger says of it, so for it a changed place, rate or range counts too. Otherwise rate, range, precision
// and kind only describe the channel: the session's row widens.
std::optional<std::string> recorder_channel_change(const ChannelMeta& was, std::size_t was_at, const std::string& was_sent,
                                                   const ChannelMeta& now, std::size_t now_at, const std::string& now_sent,
                                                   bool twin) {
  if (now_sent != was_sent) return "sent as " + recorder_quoted(now_sent) + ", was " + recorder_quoted(was_sent);
  if (now.units != was.units) return "units " + recorder_quoted(now.units) + ", were " + recorder_quoted(was.units);
  if (!twin) return std::nullopt;
  if (now_at != was_at) {
    return "channel " + std::to_string(now_at + 1) + " of the list, was " + std::to_string(was_at + 1);
  }
  if (now.sampleRate != was.sampleRate) {
    return "sample rate " + std::to_string(now.sampleRate) + ", was " + std::to_string(was.sampleRate);
  }
  if (now.min != was.min || now.max != was.max) {
    return "range " + now.min.dump() + " to " + now.max.dump() + ", was " + was.min.dump() + " to " + was.max.dump();
  }
  return std::nullopt;
}

const std::string& recorder_sent_as(const std::map<std::string, std::string>& sent, const std::string& name) {
  const auto it = sent.find(name);
  return it == sent.end() ? name : it->second;
}

// The channels of the list whose name as sent another channel of it shares.
void recorder_add_twins(const ChannelMetaMap& metas, const std::map<std::string, std::string>& sent,
                        std::set<std::string>& twins) {
  std::map<std::string, int> count;
  for (const auto& [name, meta] : metas) ++count[recorder_sent_as(sent, name)];
  for (const auto& [name, meta] : metas) {
    if (count[recorder_sent_as(sent, name)] > 1) twins.insert(name);
  }
}

}  // namespace

SessionRecorder::ListChange SessionRecorder::list_change(const SessionColumns& session, const ChannelMetaMap& now,
                                                         const std::map<std::string, std::string>& now_sent) {
  const ChannelMetaMap& was = session.metas;
  std::set<std::string> twins;
  recorder_add_twins(was, session.sent_names, twins);
  recorder_add_twins(now, now_sent, twins);
  std::unordered_map<std::string, std::size_t> was_at;
  for (const auto& [name, meta] : was) was_at.emplace(name, was_at.size());
  ListChange out;
  std::size_t others = 0;
  const auto note = [&](const std::string& name, const std::string& what, const std::string& reason) {
    out.ends = true;
    if (out.channel.empty()) {
      out.channel = name;
      out.what = what;
      out.reason = reason;
    } else {
      ++others;
    }
  };
  std::size_t now_at = 0;
  for (const auto& [name, meta] : now) {
    const std::size_t at = now_at++;
    const auto it = was_at.find(name);
    if (it == was_at.end()) {
      note(name, "new in the list", "channel " + recorder_quoted(name) + " is new in the list");
      continue;
    }
    const auto change = recorder_channel_change(was.at(name), it->second, recorder_sent_as(session.sent_names, name), meta,
                                                at, recorder_sent_as(now_sent, name), twins.count(name) > 0);
    if (!change) continue;
    out.differing.insert(name);
    note(name, *change, "channel " + recorder_quoted(name) + " now stands for another channel (" + *change + ")");
  }
  for (const auto& [name, meta] : was) {
    if (now.contains(name)) continue;
    out.differing.insert(name);
    note(name, "gone from the list", "channel " + recorder_quoted(name) + " is gone from the list");
  }
  if (others > 0) out.reason += " and " + std::to_string(others) + " more";
  return out;
}

void SessionRecorder::on_meta(const ChannelMetaMap& metas) {
  // The names the logger sent the channels as, where the bus goes by others (twins named apart).
  std::map<std::string, std::string> sent_names;
  for (const ChannelRename& r : databus_.renamed()) sent_names[r.given] = r.sent;
  std::optional<ListChange> next;
  bool after_write = false;
  {
    std::lock_guard l(state_mutex_);
    const bool changed = !channel_metas_ || !(*channel_metas_ == metas) || channel_sent_names_ != sent_names;
    if (columns_ && changed) {
      ListChange change = list_change(*columns_, metas, sent_names);
      // A write of ours brings a list per section it writes: what they change is decided once, at its end. A
      // list that comes after it ended is the one decided on.
      const bool writing = vq_api_.config_write_running();
      if (!writing && write_open_.exchange(false)) after_write = true;
      if (change.ends && writing) {
        if (!write_open_.exchange(true)) {
          vlog::info("SessionRecorder: ChannelMeta changed while a configuration is written - decided at its end: {}",
                     change.reason);
        }
        // Until then the channels that stand for another one are left out, not stored under their columns.
        masked_ = change.differing;
        for (const std::string& name : masked_) {
          if (const auto stored = columns_->stored.find(name); stored != columns_->stored.end()) {
            accumulator_.erase(stored->second);
          }
        }
        widen_locked(metas, change.differing);
      } else if (change.ends) {
        next = std::move(change);
      } else {
        masked_.clear();
        widen_locked(metas, {});
      }
    }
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
  if (next) next_session(*next, after_write);
}

void SessionRecorder::widen_locked(const ChannelMetaMap& metas, const std::set<std::string>& differing) {
  std::shared_ptr<RecorderLiveSession> live = live_;
  if (!live || !columns_) return;
  std::vector<DatalogChannel> rows;
  for (const auto& [name, column] : columns_->stored) {
    if (differing.count(name) || !metas.contains(name)) continue;
    const ChannelMeta& meta = metas.at(name);
    rows.emplace_back(column, DataStore::stored_units(meta.units), meta.min_value(), meta.max_value(), meta.sampleRate, 1,
                      meta.precision);
  }
  const double lap_window = DataStore::lap_window_for(rows);
  std::lock_guard r(live->rows_mutex);
  live->lap_window = std::max(live->lap_window, lap_window);
  live->widened.insert(live->widened.end(), rows.begin(), rows.end());
}

void SessionRecorder::settle_write() {
  std::optional<ListChange> next;
  {
    std::lock_guard l(state_mutex_);
    if (!write_open_.exchange(false) || !columns_ || !channel_metas_) return;
    ListChange change = list_change(*columns_, *channel_metas_, channel_sent_names_);
    if (change.ends) {
      next = std::move(change);
    } else {
      masked_.clear();
      vlog::info("SessionRecorder: the configuration written leaves every column's channel; the session goes on");
    }
  }
  if (next) next_session(*next, true);
}

void SessionRecorder::next_session(const ListChange& change, bool after_write) {
  if (!recording_allowed()) {
    vlog::info("SessionRecorder: ChannelMeta changed - stop recording: {}", change.reason);
    stop();
    return;
  }
  {
    std::lock_guard l(start_stop_mutex_);
    if (!recording_) return;
    vlog::info("SessionRecorder: ChannelMeta changed - next session: {}", change.reason);
    {
      // The session ends as a stop ends it; the recording goes on in the next, which takes the sample that
      // carries the new list and every one after it. Its writer creates it, not this (the receive) thread.
      std::lock_guard s(state_mutex_);
      if (live_) {
        live_->split_off = true;
        live_->queue.close();
      }
    }
    finish_writer();
    session_id_.reset();
    std::optional<ChannelMetaMap> metas;
    std::shared_ptr<RecorderLiveSession> live = open_live_session_locked(metas);
    writer_ = std::thread([this, live, metas] { writer(live, std::nullopt, metas); });
  }
  tell_next_session(change, after_write);
}

void SessionRecorder::tell_next_session(const ListChange& change, bool after_write) {
  std::string message;
  {
    std::lock_guard l(state_mutex_);
    const auto now = std::chrono::steady_clock::now();
    auto& ended = sessions_ended_[change.channel];
    ended.push_back(now);
    while (!ended.empty() && now - ended.front() > to_duration(KEEPS_CHANGING_SECONDS)) ended.pop_front();
    if (told_keeps_changing_.count(change.channel)) return;  // the user knows
    if (ended.size() >= KEEPS_CHANGING_SESSIONS) {
      told_keeps_changing_.insert(change.channel);
      message = "The logger keeps changing channel " + recorder_quoted(change.channel) + " (" + change.what +
                "): each change starts a new session. Check that channel's settings in the logger's configuration.";
      vlog::warning("SessionRecorder: {}", message);
    } else {
      message = std::string("Session recording goes on in a new session") +
                (after_write ? " after the configuration write" : "") + ": " + change.reason;
    }
  }
  notify_on_gui(message);
}

void SessionRecorder::notify_on_gui(const std::string& message) {
  if (notice_listeners_.size() == 0) return;
  std::weak_ptr<SessionRecorder*> life = life_;
  post_to_gui([life, message] {
    auto l = life.lock();
    if (!l || !*l) return;
    (*l)->notice_listeners_.notify(message);
  });
}

void SessionRecorder::on_sample(const ChannelValueMap& values) {
  if (!recording_) return;
  // The first sample after a write of ours that brought lists decides them.
  if (write_open_ && !vq_api_.config_write_running()) settle_write();
  ChannelValueMap copy;
  std::shared_ptr<RecorderLiveSession> live;
  {
    std::lock_guard l(state_mutex_);
    live = live_;
    if (!live || !columns_) return;
    // Only the session's columns: the bus also carries values without metadata (the best-lap and lap-delta
    // filters write theirs for a logger without LapTime), which have no column to go to.
    for (const auto& [name, value] : values) {
      const auto column = columns_->stored.find(name);
      if (column == columns_->stored.end()) continue;
      if (!masked_.empty() && masked_.count(name)) continue;
      accumulator_[column->second] = value;
    }
    copy = accumulator_;
  }
  if (live->queue.put(std::move(copy), 0)) {
    queue_full_ = false;
  } else if (!live->queue.closed() && !queue_full_.exchange(true)) {
    vlog::warning("SessionRecorder: dropping sample; queue full");
  }
}

void SessionRecorder::on_connect() { connected_ = true; }

void SessionRecorder::on_disconnect() {
  connected_ = false;
  release_hold();
  stop();
  std::lock_guard l(state_mutex_);
  sessions_ended_.clear();
  told_keeps_changing_.clear();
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

  SessionWriter(DataStore& store, std::int64_t session_id, RecorderLiveSession& live, const std::atomic<bool>& queue_full)
      : store_(store), session_id_(session_id), live_(live), queue_(live.queue), laps_(0), queue_full_(queue_full) {}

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
  // The channel rows the session's lists widened since the last batch (uncommitted; the store lock held), and
  // the lap window they call for.
  void take_channel_rows();
  // The writer's own account of the queue. `waiting`: samples queued behind the one just stored; `room`:
  // how many of them the batch could still take.
  void log_queue(std::size_t waiting, std::size_t room, int uncommitted) const;

  DataStore& store_;
  const std::int64_t session_id_;
  RecorderLiveSession& live_;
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
  if (!batch_.empty()) take_channel_rows();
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

void SessionWriter::take_channel_rows() {
  std::vector<DatalogChannel> rows;
  double window = 0;
  {
    std::lock_guard r(live_.rows_mutex);
    rows.swap(live_.widened);
    window = live_.lap_window;
  }
  laps_.widen_window(window);
  store_.widen_session_channels_nocommit(session_id_, rows);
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
  take_channel_rows();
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

void SessionRecorder::writer(std::shared_ptr<RecorderLiveSession> live, std::optional<std::int64_t> session_id,
                             std::optional<ChannelMetaMap> metas) {
  vlog::info("SessionRecorder: session recorder worker starting");
  std::optional<SessionWriter> session;
  try {
    if (!session_id) {
      // A session begun at a change of the channel list: its samples wait in its queue meanwhile.
      vlog::info("SessionRecorder: starting new session");
      session_id = create_session(metas);
      session_created(live, *session_id);
    }
    session.emplace(datastore_, *session_id, *live, queue_full_);
    while (session->wait_for_batch()) session->store_batch();
    const bool kept = session->finish();
    if (!live->split_off) writer_stored(kept ? session_id : std::nullopt);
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
    writer_failed(live, session_id, session ? session->committed() : 0, reason);
  }
  safe_thread_exit();
  vlog::info("SessionRecorder: session recorder worker ending");
}

void SessionRecorder::session_created(const std::shared_ptr<RecorderLiveSession>& live, std::int64_t session_id) {
  std::lock_guard l(start_stop_mutex_);
  std::lock_guard s(state_mutex_);
  if (live_ == live) session_id_ = session_id;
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

void SessionRecorder::writer_failed(const std::shared_ptr<RecorderLiveSession>& live, std::optional<std::int64_t> session_id,
                                    long long committed, const std::string& reason) {
  // A session that holds nothing is no session: it goes (a store that refuses even that keeps it).
  if (committed == 0 && session_id) {
    try {
      datastore_.delete_session(*session_id);
      vlog::info("SessionRecorder: removed session {}, which holds no sample", *session_id);
    } catch (const std::exception& e) {
      vlog::error("SessionRecorder: could not remove the empty session {}: {}", *session_id,
                  vlog::outside_text(e.what()));
    }
  }
  // Nothing is stored any more: say so, once, instead of showing a recording that records nothing, and
  // start no other session in this logging run. A session that ended as the next began fails for the store
  // that the next one writes to: the recording ends with it. A stop under way says so itself.
  bool was_recording = false;
  {
    std::lock_guard l(start_stop_mutex_);
    was_recording = recording_.exchange(false);
    live->queue.close();
    live->queue.clear();
    if (was_recording) {
      hold_off(reason);
      std::lock_guard s(state_mutex_);
      if (live_) {
        live_->queue.close();
        live_->queue.clear();
      }
      live_.reset();
      columns_.reset();
      masked_.clear();
      write_open_ = false;
    }
    if (was_recording) {
      session_id_.reset();
      finish_writer();
    }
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
