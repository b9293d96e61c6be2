/*
 * Answers requests for lap channel data, fastest laps and lap tables from memory, reading the base
 * store only for what is not held yet. Asynchronous requests become tasks of the reader; a channel
 * task fills the caches under the store lock, and the answer goes through the lifeline to a later
 * frame. Names still to be read sit under a mutex of their own, so making a request never waits
 * for the store lock. Whatever changes a session's data must drop that session's cache entries
 * under the store lock, or pages keep seeing the old series.
 */
#include "datastore/caching_analysis_datastore.h"

#include "util/frame_clock.h"
#include "util/log.h"

#include <algorithm>

namespace velquist {

namespace {

// Text for the log only: RPM and Speed give "['RPM', 'Speed']", an empty list gives "[]".
std::string join_names(const std::vector<std::string>& names) {
  std::string out = "[";
  for (std::size_t i = 0; i < names.size(); ++i) out += (i ? ", '" : "'") + names[i] + "'";
  return out + "]";
}

}  // namespace

CachingAnalysisDatastore::CachingAnalysisDatastore(std::string base_dir, DataBus* databus)
    : DataStore(std::move(base_dir), databus) {}

CachingAnalysisDatastore::~CachingAnalysisDatastore() {
  // Answers of reads still queued are dropped; the reader finishes them before the caches go.
  lifeline_.cut();
}

std::vector<ChannelMeta> CachingAnalysisDatastore::get_channel_list(std::optional<long long> session_id) {
  std::optional<std::int64_t> id;
  if (session_id) id = static_cast<std::int64_t>(*session_id);
  std::vector<ChannelMeta> out;
  for (const DatalogChannel& c : DataStore::get_channel_list(id)) {
    ChannelMeta m;
    m.name = c.name;
    m.units = c.units;
    m.min = c.min;
    m.max = c.max;
    m.precision = c.precision;
    m.sampleRate = c.sample_rate;
    out.push_back(std::move(m));
  }
  return out;
}

void CachingAnalysisDatastore::get_channel_data(const SourceRef& source_ref, const std::vector<std::string>& channels,
                                                ChannelResultsCallback callback, const std::vector<std::string>& optional) {
  (void)optional;
  // The empty request and the reader's task both answer through this, so the callback is put off
  // to a frame in either case and a caller need not expect it inside its own call.
  auto answer = [this, callback = std::move(callback)](ChannelResults results) {
    frame_clock().next_frame(lifeline_.guard([callback, results = std::move(results)](double) { callback(results); }));
  };
  if (channels.empty()) {
    answer({});
    return;
  }
  {
    // The channels every cell of a page asks for the lap are read together: the first read takes those
    // still waiting, so the lap's rows are searched once, not once per cell.
    std::lock_guard l(pending_mutex_);
    // The key must be the text form read_channel_data uses for its cache, since the read looks the
    // waiting names up by it. A "*" is noted as it stands; only the request that asked for it
    // expands it.
    auto& pending = pending_channels_[source_ref.to_string()];
    for (const auto& name : channels) {
      if (std::find(pending.begin(), pending.end(), name) == pending.end()) pending.push_back(name);
    }
  }
  // The task outlives the call, so it holds copies of the reference and the names. If one cell
  // asks for Speed of 3_12 and another for RPM before the first task runs, that task reads both
  // and the second finds RPM cached.
  reader_.post("channel data " + source_ref.to_string(), [this, source_ref, channels, answer] {
    ChannelResults results;
    try {
      results = read_channel_data(source_ref, channels);
    } catch (const std::exception& e) {
      // The page gets what could be read (nothing) rather than waiting for ever; the store is unchanged.
      vlog::error("CachingAnalysisDatastore: reading {} failed: {}", source_ref.to_string(), e.what());
    }
    answer(std::move(results));
  });
}

void CachingAnalysisDatastore::get_fastest_lap(std::int64_t session_id,
                                               std::function<void(std::optional<long long>)> callback) {
  reader_.post("fastest lap " + std::to_string(session_id), [this, session_id, callback = std::move(callback)] {
    std::optional<long long> lap;
    try {
      // A session without laps and a failed read both answer with no lap; the callback cannot tell
      // them apart.
      if (session_has_laps(session_id)) lap = DataStore::get_fastest_lap(session_id);
    } catch (const std::exception& e) {
      vlog::error("CachingAnalysisDatastore: reading the fastest lap of session {} failed: {}", session_id, e.what());
    }
    frame_clock().next_frame(lifeline_.guard([callback, lap](double) { callback(lap); }));
  });
}

ChannelResults CachingAnalysisDatastore::read_channel_data(const SourceRef& source_ref,
                                                           const std::vector<std::string>& channels) {
  ChannelResults results;
  const auto session_id = source_ref.session_id();
  if (!session_id) return results;
  // Held to the end: the references into session_channels_ and channel_cache_ used below stay
  // valid only while no other thread can erase their entries.
  auto guard = lock();
  auto known_it = session_channels_.find(*session_id);
  if (known_it == session_channels_.end()) {
    std::vector<std::string> names;
    for (const auto& c : DataStore::get_channel_list(*session_id)) names.push_back(c.name);
    known_it = session_channels_.emplace(*session_id, std::move(names)).first;
  }
  const std::vector<std::string>& session_channels = known_it->second;
  std::vector<std::string> wanted;
  // A "*" anywhere takes the session's whole list and the other names no longer matter. Otherwise
  // unknown names and repeats fall out: Speed, Speed, Foo becomes Speed when the session has no
  // Foo.
  if (std::find(channels.begin(), channels.end(), "*") != channels.end()) {
    wanted = session_channels;
  } else {
    for (const auto& name : channels) {
      const bool known = std::find(session_channels.begin(), session_channels.end(), name) != session_channels.end();
      if (known && std::find(wanted.begin(), wanted.end(), name) == wanted.end()) wanted.push_back(name);
    }
  }
  if (wanted.empty()) return results;

  const std::string key = source_ref.to_string();
  LapEntry& entry = channel_cache_[key];
  // Kept beside the text key so that all laps of a session can be found when its data change.
  entry.session_id = *session_id;
  std::vector<std::string> missing;
  for (const auto& name : wanted) {
    // Tests for the key, not the series: a null entry counts as cached too.
    if (!entry.channels.count(name)) missing.push_back(name);
  }
  // With the channels other requests for the lap wait for, known to the session and not cached yet.
  std::vector<std::string> waiting;
  {
    // Taken inside the store lock. The order cannot turn round, as get_channel_data lets go of
    // this mutex before it posts.
    std::lock_guard l(pending_mutex_);
    if (auto it = pending_channels_.find(key); it != pending_channels_.end()) {
      waiting = std::move(it->second);
      pending_channels_.erase(it);
    }
  }
  // With nothing missing no query is run for the others' sake; the names just taken are then read
  // by their own tasks.
  if (!missing.empty()) {
    for (const auto& name : waiting) {
      const bool known = std::find(session_channels.begin(), session_channels.end(), name) != session_channels.end();
      if (known && !entry.channels.count(name) && std::find(missing.begin(), missing.end(), name) == missing.end()) {
        missing.push_back(name);
      }
    }
  }
  if (!missing.empty()) {
    vlog::info("CachingAnalysisDatastore: querying {} {}", key, join_names(missing));
    std::vector<std::string> readable;
    for (const auto& name : missing) {
      if (channel_exists(name)) {
        readable.push_back(name);
      } else {
        vlog::debug("Skipping channel {} - not available in the datastore", name);
        // The null marks the channel as looked up, so later requests neither check nor log it
        // again until the session's entries are dropped.
        entry.channels[name] = nullptr;
      }
    }
    if (!readable.empty()) {
      const bool by_lap = session_has_laps(*session_id);
      const auto session = get_session_by_id(*session_id);
      const auto source = std::make_shared<SourceRef>(source_ref);
      std::vector<std::shared_ptr<ChannelData>> series;
      for (const auto& name : readable) {
        auto data = std::make_shared<ChannelData>();
        // Makes an empty list first, so a lap without rows yields a series with no values rather
        // than no list.
        data->values.emplace();
        data->channel = name;
        const DatalogChannel meta = get_channel(name);
        data->min = meta.min;
        data->max = meta.max;
        data->source = source;
        data->name = session ? session->name : "";
        series.push_back(std::move(data));
      }
      DataSet rows = by_lap ? query_lap(*session_id, static_cast<double>(source_ref.lap()), readable)
                            : query({*session_id}, readable);
      rows.for_each_row([&](const Statement& row) {
        // Column 0 is the session id; the channels follow in the order asked.
        for (std::size_t i = 0; i < series.size(); ++i) {
          const int column = static_cast<int>(i + 1);
          // A null cell is stored as an empty value, not skipped, so all series stay equally long
          // and one index means the same row in each.
          series[i]->values->push_back(row.is_null(column) ? std::nullopt
                                                                  : std::optional<double>(row.column_double(column)));
        }
      });
      // Cached only after the last row: a query that throws leaves no half-filled series, and the
      // next request reads again.
      for (std::size_t i = 0; i < readable.size(); ++i) entry.channels[readable[i]] = std::move(series[i]);
    }
  }
  for (const auto& name : wanted) results[name] = entry.channels[name];
  return results;
}

std::map<std::int64_t, LapMap> CachingAnalysisDatastore::session_info_cache() {
  auto guard = lock();
  // refresh_session_data takes the lock again on this thread, so the store lock has to be
  // re-entrant. The table is returned as a copy, usable without the lock.
  if (session_laps_.empty()) refresh_session_data();
  return session_laps_;
}

void CachingAnalysisDatastore::refresh_session_data() {
  auto guard = lock();
  session_laps_.clear();
  for (const Session& s : get_sessions()) session_laps_[s.session_id] = get_laps(s.session_id);
}

std::optional<LapMap> CachingAnalysisDatastore::get_cached_session_laps(std::int64_t session_id) {
  auto guard = lock();
  auto it = session_laps_.find(session_id);
  if (it == session_laps_.end()) {
    // An id the store does not have costs a full rebuild on each call.
    refresh_session_data();
    it = session_laps_.find(session_id);
    if (it == session_laps_.end()) return std::nullopt;
  }
  return it->second;
}

// Looks only at what the table holds and never refreshes it, so no query is run; a session or lap
// not in it gives none.
std::optional<Lap> CachingAnalysisDatastore::get_cached_lap_info(const SourceRef& source_ref) {
  const auto session_id = source_ref.session_id();
  if (!session_id) return std::nullopt;
  auto guard = lock();
  const auto laps = session_laps_.find(*session_id);
  if (laps == session_laps_.end()) return std::nullopt;
  const auto lap = laps->second.find(source_ref.lap());
  if (lap == laps->second.end()) return std::nullopt;
  return lap->second;
}

void CachingAnalysisDatastore::session_data_changed(std::int64_t session_id) {
  auto guard = lock();
  // The series carry the session's name as well as its values, so a rename makes them stale too.
  std::erase_if(channel_cache_, [&](const auto& item) { return item.second.session_id == session_id; });
  session_channels_.erase(session_id);
  session_laps_.erase(session_id);
  // A session that no longer exists simply stays out of the table.
  if (get_session_by_id(session_id)) session_laps_[session_id] = get_laps(session_id);
}

void CachingAnalysisDatastore::delete_session(std::int64_t session_id) {
  auto guard = lock();
  // The store goes first: if it throws, the caches still match it. The lock spans both steps, so
  // no read can cache the session again in between.
  DataStore::delete_session(session_id);
  // Pages must not show a deleted session's samples.
  std::erase_if(channel_cache_, [&](const auto& item) { return item.second.session_id == session_id; });
  session_channels_.erase(session_id);
  session_laps_.erase(session_id);
}

std::int64_t CachingAnalysisDatastore::import_datalog(const std::string& path, const std::string& name,
                                                      const std::string& notes, const VideoLinks& video_links,
                                                      const ImportProgress& progress) {
  const std::int64_t id = DataStore::import_datalog(path, name, notes, video_links, progress);
  // Reached only when the import succeeded; a failed one leaves the table as it was.
  refresh_session_data();
  return id;
}

}  // namespace velquist
