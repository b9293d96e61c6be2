#pragma once
// The session store the application builds: a DataStore that is also the analysis pages' data source.
// It keeps what it has read: each lap's channel data (keyed by the lap's text form "3_12") and a table of
// every session's laps, so that switching pages or gauges doesn't query again. Requests are read on the
// store's reader thread, never on the GUI thread (an import may hold the store lock for long), and the
// answer arrives on a later frame of the GUI thread. The caches are guarded by the store lock.
#include "channel/analysis_data_source.h"
#include "datastore/datastore.h"
#include "util/gui_thread.h"
#include "util/ordered_worker.h"

#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace velquist {

class CachingAnalysisDatastore : public DataStore, public AnalysisDataSource {
 public:
  explicit CachingAnalysisDatastore(std::string base_dir, DataBus* databus = nullptr);
  ~CachingAnalysisDatastore() override;

  // ---- AnalysisDataSource ----
  bool is_open() const override { return DataStore::is_open(); }
  std::vector<ChannelMeta> get_channel_list(std::optional<long long> session_id = std::nullopt) override;
  // Every requested channel of the lap is read once per process; the channels missing from the cache are
  // read together in one query of the lap's rows (all of the session's rows when it has no laps). A
  // channel the session lacks is left out without a word: a stored lap holds what was recorded.
  void get_channel_data(const SourceRef& source_ref, const std::vector<std::string>& channels,
                        ChannelResultsCallback callback, const std::vector<std::string>& optional) override;

  // The session's fastest lap of the lap table (DataStore::get_fastest_lap; none for a session without
  // laps), read on the reader thread; callback runs on a later frame of the GUI thread.
  using DataStore::get_fastest_lap;
  void get_fastest_lap(std::int64_t session_id, std::function<void(std::optional<long long>)> callback);

  // ---- the session-laps table ----
  // The table, filled first when it is empty.
  std::map<std::int64_t, LapMap> session_info_cache();
  // Rebuilds the table from the laps of every session.
  void refresh_session_data();
  // The session's laps; refreshes the table once when the session isn't in it.
  std::optional<LapMap> get_cached_session_laps(std::int64_t session_id);
  std::optional<Lap> get_cached_lap_info(const SourceRef& source_ref);

  // Forgets the session's channel data (its laps changed, it was renamed or it is gone) and takes its laps
  // afresh.
  void session_data_changed(std::int64_t session_id);
  // A lap recalculation rewrote the session's lap channels: its cached series go.
  void drop_cached_session_data(std::int64_t session_id) override { session_data_changed(session_id); }

  void delete_session(std::int64_t session_id) override;
  std::int64_t import_datalog(const std::string& path, const std::string& name, const std::string& notes = "",
                              const VideoLinks& video_links = {}, const ImportProgress& progress = {}) override;

  // Waits until the requests made so far were read (tests and benchmarks); false when time ran out.
  bool wait_reader_idle(double timeout_seconds) { return reader_.wait_idle(timeout_seconds); }

  // The answer for a lap, read on the calling thread (the reader's task; benchmarks).
  ChannelResults read_channel_data(const SourceRef& source_ref, const std::vector<std::string>& channels);

 private:
  struct LapEntry {
    std::optional<long long> session_id;
    std::map<std::string, std::shared_ptr<ChannelData>> channels;
  };

  std::unordered_map<std::string, LapEntry> channel_cache_;
  std::map<std::int64_t, LapMap> session_laps_;
  // Each session's channel names, in the store's order: a cached request runs no query at all.
  std::map<std::int64_t, std::vector<std::string>> session_channels_;
  // Per lap ("3_12"), the channels asked for and not read yet: the next read of the lap reads them too.
  std::mutex pending_mutex_;
  std::unordered_map<std::string, std::vector<std::string>> pending_channels_;
  Lifeline lifeline_;
  // Last member: its destructor finishes the reads still queued while the caches exist.
  OrderedWorker reader_{"session store reader"};
};

}  // namespace velquist
