#pragma once
// The session store: every recorded and imported session in one SQLite file. One sample row and one
// datapoint row per sample; the datapoint table has one REAL column per channel name the stored sessions
// bring (a column no session uses any more goes when a session is deleted). Beside them: per-session channel descriptions, the lap cache, per-lap statistics and video
// links. The schema comes from the numbered scripts of resource/datastore/migrations.
//
// Threads: one connection serves every thread. Every operation holds the one re-entrant store lock for
// its whole run, commit or rollback included; longer units (a recorder batch, an import) hold it across
// several operations through lock(). No code holds it while waiting for another thread. The write-ahead
// log is folded into the file by the unit of work that ends (fold_log) and, after a few seconds without a
// commit, by a thread of its own that takes no store lock (WalFolder).
#include "channel/aggregate.h"
#include "channel/channel_meta.h"
#include "databus/channel_values.h"
#include "sqlite/sqlite_db.h"
#include "util/listeners.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velquist {

class DataBus;
class SystemSettings;
class WalFolder;

namespace datastore_detail {
struct LogImport;
}

// A store failure with a message for the user.
class DatastoreException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An aggregate asked for a channel the store doesn't know.
class InvalidChannelException : public std::runtime_error {
 public:
  InvalidChannelException() : std::runtime_error("") {}
};

// One channel description.
struct DatalogChannel {
  std::string name;
  std::string units;
  double min = 0;
  double max = 0;
  int sample_rate = 0;
  int precision = 0;

  DatalogChannel() = default;
  // The smoothing value is accepted and dropped.
  DatalogChannel(std::string name, std::string units = "", double min = 0, double max = 0, int sample_rate = 0,
                 int smoothing = 0, int precision = 0)
      : name(std::move(name)), units(std::move(units)), min(min), max(max), sample_rate(sample_rate),
        precision(precision) {
    (void)smoothing;
  }
  const std::string& to_string() const { return name; }
  bool operator==(const DatalogChannel&) const = default;
};

struct Session {
  std::int64_t session_id = 0;
  std::string name;
  std::int64_t lap_count = 0;
  std::string notes;
  double date = 0;  // local wall-clock seconds since 1970 as if UTC
};

struct Lap {
  long long lap = 0;
  std::int64_t session_id = 0;
  std::optional<double> lap_time;  // minutes
  // The recording began after the lap's line: its time covers more than its samples.
  bool partial = false;
  bool operator==(const Lap&) const = default;
};

struct LapAggregate {
  long long lap = 0;
  std::optional<double> min_value;
  std::optional<double> max_value;
  std::optional<double> avg_value;
};

// One camera's video link.
struct VideoLink {
  std::string url;
  double time_offset = 0;  // minutes, the video against the log
  bool operator==(const VideoLink&) const = default;
};
// Camera index -> link.
using VideoLinks = std::map<int, VideoLink>;

// Lap number -> lap, ascending.
using LapMap = std::map<long long, Lap>;

// A cell of a query result: a value, or none for NULL.
using DataValue = std::optional<double>;

// A condition over datapoint columns. Column names go through the store's one quoting function.
class Filter {
 public:
  Filter& eq(const std::string& channel, double value) { return term(channel, "=", value); }
  Filter& neq(const std::string& channel, double value) { return term(channel, "!=", value); }
  Filter& lt(const std::string& channel, double value) { return term(channel, "<", value); }
  Filter& gt(const std::string& channel, double value) { return term(channel, ">", value); }
  Filter& lteq(const std::string& channel, double value) { return term(channel, "<=", value); }
  Filter& gteq(const std::string& channel, double value) { return term(channel, ">=", value); }
  Filter& and_() {
    joiner_ = "AND ";
    return *this;
  }
  Filter& or_() {
    joiner_ = "OR ";
    return *this;
  }
  // Appends the other filter's text in parentheses, and its parameters.
  Filter& group(const Filter& other);

  std::vector<std::string> channels() const { return channels_; }
  const std::vector<double>& params() const { return params_; }
  const std::string& text() const { return text_; }
  const std::string& to_string() const { return text_; }

 private:
  Filter& term(const std::string& channel, const char* op, double value);

  std::string text_;
  std::string joiner_ = "AND ";
  std::vector<std::string> channels_;
  std::vector<double> params_;
};

// The open result of one query. Fetches consume the remaining rows and hold the store lock while they read.
class DataSet {
 public:
  DataSet(Statement statement, std::shared_ptr<std::recursive_mutex> lock);
  // The result column names: session_id, then the channels.
  const std::vector<std::string>& channels() const { return channels_; }
  // Column name -> values in row order.
  OrderedMap<std::string, std::vector<DataValue>> fetch_columns();
  // The rows, values in column order.
  std::vector<std::vector<DataValue>> fetch_records();
  // Hands each remaining row to fn as the statement positioned on it (large reads without copies).
  void for_each_row(const std::function<void(const Statement&)>& fn);

 private:
  Statement statement_;
  std::shared_ptr<std::recursive_mutex> lock_;
  std::vector<std::string> channels_;
  bool done_ = false;
};

class DataStore {
 public:
  static constexpr int MAX_SAMPLE_RATE = 1000;
  // Rows an export reads at once (its memory is bounded by one batch, whatever the session's length).
  static constexpr std::size_t EXPORT_BATCH_ROWS = 4096;
  static constexpr int DEFAULT_PRECISION = 2;
  static inline const std::vector<std::string> SYSTEM_CHANNELS{"Interval", "Utc"};
  static inline const std::vector<std::string> EXTRA_INDEX_CHANNELS{"CurrentLap"};
  static inline const std::vector<std::string> REQUIRED_DATAPOINT_COLUMNS{
      "ElapsedTime", "Distance", "LapTime", "CurrentLap", "LapCount", "Sector", "SectorTime", "SessionTime"};
  // The datapoint table's own columns: its row id and the sample the row belongs to. No channel's column
  // is one of them, in any letter case (SQLite compares column names without it).
  static inline const std::vector<std::string> DATAPOINT_KEY_COLUMNS{"id", "sample_id"};
  // Put in front of the column name of a channel named like a key column ("Id" is a motor's d-axis
  // current), and of one named like such a column already (so no two channels share a column).
  static inline const std::string CHANNEL_COLUMN_PREFIX = "channel:";
  // Datapoint columns an import leaves free, so that no log, however wide, takes the room the recording
  // of a logger's own channels needs. A logger sends its system channels (the channel registry's 70
  // names: GPS, lap timing, IMU, tyres, brakes), its analog, timer, GPIO and PWM inputs, its CAN mappings
  // and at most 20 OBD-II PIDs: some 200 channels with a large CAN set, 256 with room to spare.
  static constexpr std::size_t LOGGER_CHANNEL_RESERVE = 256;
  // The application's settings, set once at start-up (not owned).
  static inline SystemSettings* settings = nullptr;

  using ImportProgress = std::function<void(double percent)>;
  // Receives whole percentages; answering true asks the export to stop.
  using ExportProgress = std::function<bool(int percent)>;

  explicit DataStore(std::string base_dir, DataBus* databus = nullptr);
  virtual ~DataStore();
  DataStore(const DataStore&) = delete;
  DataStore& operator=(const DataStore&) = delete;

  // ---- opening ----
  // Brings the schema up to date, opens the connection, rebuilds the channel list, ensures the required
  // columns and builds missing lap caches. Passes any failure on; the store then stays closed. A store
  // whose file or folder may not be written opens for reading only (read_only()) when it needs nothing
  // written to be read by this version; else the failure says why and what to do.
  void open_db(const std::string& path);
  void close();
  bool is_open() const { return is_open_.load(); }
  // The last open_db failed (the store stays closed until an open succeeds).
  bool open_failed() const { return open_failed_.load(); }
  // Why the last open_db failed; empty after a successful one.
  std::string open_error() const;
  // How many times open_db succeeded: a change says the store was opened again.
  std::uint64_t open_count() const { return open_count_.load(); }
  // Empty when idle or open; while opening OPENING_STATUS, or UPGRADING_STATUS for a store an earlier
  // version wrote, followed by ": session <k> of <n>" while the sessions' laps are rebuilt; "Error
  // initializing datastore" after a failed open.
  std::string current_status_message() const;
  static inline const std::string OPENING_STATUS = "Opening the session store";
  static inline const std::string UPGRADING_STATUS = "Upgrading the session store";
  // Each change of the status message, told on the thread that makes it (the opening worker while the
  // store opens, holding the store lock): a listener neither uses the store nor waits for a thread that may.
  ListenerList<const std::string&> on_status_message{"DataStore: on_status_message"};
  const std::string& base_dir() const { return base_dir_; }

  // ---- reading only ----
  // Open for reading only: sessions are read; whatever would change the store is refused with a
  // DatastoreException "the session store is read-only: <read_only_reason()>".
  bool read_only() const { return read_only_.load(); }
  // Why, and what the user can do about it.
  std::string read_only_reason() const;

  // ---- the write-ahead log ----
  // Folds the write-ahead log into the file now, so that a copy of the file alone holds every commit
  // (the recorder at a recording's end; an import and a delete do it themselves). Waits briefly for other
  // programs reading the store; what it cannot fold then, the idle fold folds later. Never throws.
  void fold_log();
  // Folds of the idle thread that left the whole log in the file, since the open.
  std::uint64_t idle_folds() const;

  // ---- names and units as stored ----
  // A channel name as the store keeps it: valid UTF-8 (to_valid_utf8 of util/utf8.h, the link's rule: each
  // byte that is no part of a well-formed sequence, and each encoded surrogate, becomes one U+FFFD, so every
  // reader of the file can decode it) and trimmed. Control characters are the
  // channel's to answer for (has_unkept_character).
  static std::string stored_name(std::string_view name);
  // Units as the store keeps them: valid UTF-8 as names, and without control characters, which are
  // dropped (a line feed would end an export's header line).
  static std::string stored_units(std::string_view units);

  // ---- channels ----
  std::vector<DatalogChannel> channel_list() const;
  bool channel_exists(const std::string& name) const;
  // The channel rows of one session, or of all: Interval, Utc first, then by name.
  std::vector<DatalogChannel> get_channel_list(std::optional<std::int64_t> session_id = std::nullopt);
  // Throws DatastoreException "Unknown channel: <name>".
  DatalogChannel get_channel(const std::string& name) const;

  // ---- sessions ----
  std::int64_t create_session(const std::string& name, const std::string& notes = "");
  std::int64_t init_session(const std::string& name, const std::optional<ChannelMetaMap>& channel_metas,
                            const std::string& notes = "");
  void update_session(const Session& session);
  // A recording whose logger changed a channel's rate, range or precision: the session's row of each channel
  // named (stored names) comes to describe the whole session, the highest rate, the widest range and the
  // finest precision of the row and the one given; uncommitted. The merged channel list follows.
  void widen_session_channels_nocommit(std::int64_t session_id, const std::vector<DatalogChannel>& channels);
  // Removes the session's rows, then the datapoint columns no session uses any more (their failure is
  // logged: the session is gone either way).
  virtual void delete_session(std::int64_t session_id);
  // Newest date first.
  std::vector<Session> get_sessions();
  // The sessions a list shows: as get_sessions, without those that hold no sample (a recording that stored
  // nothing, as stores of earlier versions may keep).
  std::vector<Session> get_listed_sessions();
  // The name of every session, listed or not.
  std::vector<std::string> get_session_names();
  std::optional<Session> get_session_by_id(std::int64_t session_id, const std::vector<Session>& sessions = {});
  std::int64_t _get_session_record_count(std::int64_t session_id);

  // ---- samples ----
  // One sample row and its datapoint row; the transaction stays open. Rolls back and passes a failure on.
  // The sample is stored under the lap its CurrentLap names until the lap cache is rebuilt.
  void insert_sample_nocommit(const ChannelValueMap& sample, std::int64_t session_id);
  // The same, stored under the lap given (the recorder's LapSplitter); returns the sample's id.
  std::int64_t insert_lap_sample_nocommit(const ChannelValueMap& sample, std::int64_t session_id,
                                          std::optional<long long> lap);
  // The session's samples first_id..last_id belong to the lap; uncommitted.
  void relabel_samples_nocommit(std::int64_t session_id, std::int64_t first_id, std::int64_t last_id, long long lap);
  void commit();
  // Each row: the channels' values in order, then the datapoint id. The transaction stays open.
  void update_datapoint(const std::vector<std::string>& channels, const std::vector<std::vector<DataValue>>& rows);

  // ---- reading ----
  // Channels empty or containing "*": every channel of the merged list.
  DataSet query(const std::vector<std::int64_t>& sessions, const std::vector<std::string>& channels,
                const std::optional<Filter>& data_filter = std::nullopt);
  // As query(), with each row's datapoint id (the key update_datapoint takes) after the session id:
  // columns session_id, datapoint_id, then the channels.
  DataSet query_with_datapoint_ids(const std::vector<std::int64_t>& sessions, const std::vector<std::string>& channels);
  // The rows of one lap of one session (the lap each sample is stored under), in sample order; columns as
  // query()'s. Read through the index on (session, lap), so the cost follows the lap, not the session or
  // the store.
  DataSet query_lap(std::int64_t session_id, double lap, const std::vector<std::string>& channels);
  // The smallest non-zero value of the channel (first), then the extra channels of that row.
  std::vector<DataValue> get_channel_min(const std::string& channel, const std::optional<std::vector<double>>& laps,
                                         const std::vector<std::int64_t>& sessions,
                                         const std::vector<std::string>& extra_channels = {});

  // ---- laps ----
  // Splits the session's rows into laps (LapSplitter), stores every sample's lap and rebuilds the lap
  // cache; commits.
  LapMap update_laps(std::int64_t session_id);
  // Replaces the lap's row of the lap cache (a lap below 0 is none); uncommitted.
  void store_lap_nocommit(std::int64_t session_id, const Lap& lap);
  // How long the session's slowest lap channel may show a crossing after the fastest (LapSplitter).
  double lap_window(std::int64_t session_id);
  static double lap_window_for(const std::vector<DatalogChannel>& channels);
  // The lap channels whose rates set the lap window.
  static inline const std::vector<std::string> LAP_CHANNELS{"CurrentLap", "LapCount", "LapTime", "ElapsedTime"};
  LapMap get_laps(std::int64_t session_id);
  bool session_has_laps(std::int64_t session_id);
  // The lap of the lap table with the shortest time other than zero (the earliest of equal ones); none when
  // no lap has such a time.
  std::optional<long long> get_fastest_lap(std::int64_t session_id);
  // Rebuilds the lap cache of every session without one (a store migration empties it) and of every session
  // whose samples name a lap later than its cache's last (a recording cut short, the program killed, before
  // it stored its last laps).
  void update_laps_all_sessions();
  // One row per channel of the aggregates, uncommitted.
  void add_lap_aggregates(std::int64_t session_id, std::optional<double> lap, const SampleAggregates& aggregates);
  std::vector<LapAggregate> get_lap_aggregates(std::int64_t session_id, const std::string& channel);

  // ---- video links, keyed by camera ----
  void insert_video_data(std::int64_t session_id, const VideoLinks& links);
  // Updates the camera's row, or adds it when the camera has none.
  void update_video_data(std::int64_t session_id, const VideoLinks& links);
  VideoLinks get_video_data(std::int64_t session_id);
  // <user data folder>/videos, created with its parents when missing: the transcoded session videos.
  // Throws DatastoreException when no settings are set or the folder can't be made.
  static std::string get_session_videos_dir();

  // ---- log files ----
  virtual std::int64_t import_datalog(const std::string& path, const std::string& name, const std::string& notes = "",
                                      const VideoLinks& video_links = {}, const ImportProgress& progress = {});
  // Writes the session as a log file; returns the number of stored samples processed.
  std::int64_t export_session(std::int64_t session_id, std::ostream& out, const ExportProgress& progress = {});

  // ---- rewriting a session's lap channels (the lap recalculation) ----
  // Adds channel rows for the given channels the session has no row of; uncommitted.
  void add_missing_session_channels(std::int64_t session_id, const std::vector<DatalogChannel>& channels);
  // Replaces the session's per-lap statistics with ones computed from its stored rows (a set per run of
  // equal CurrentLap values, as the import writes them); uncommitted.
  void rebuild_lap_aggregates(std::int64_t session_id);
  // A session's stored samples were rewritten: stores that cache channel data drop that session's.
  virtual void drop_cached_session_data(std::int64_t session_id) { (void)session_id; }

  // ---- shared with the recorder and the lap recalculation ----
  // Holds the store lock (re-entrant) for a unit of several operations.
  std::unique_lock<std::recursive_mutex> lock() const { return std::unique_lock(*lock_); }

  // ---- schema helpers ----
  // Surrounding white space trimmed, every double quote (and NUL byte) removed, the rest in double quotes:
  // whatever the name holds, the identifier ends where it should.
  static std::string _scrub_sql_value(const std::string& name);
  // Whether a channel name holds a NUL byte or a line feed: such a channel is left out (a column name and a
  // log file's header line could not carry it as it is).
  static bool has_unkept_character(const std::string& name);
  // Whether a channel name can be stored: something is left of it once quoted, and it holds no character
  // has_unkept_character refuses.
  static bool is_usable_channel_name(const std::string& name);
  // The datapoint column of a channel as an SQL identifier: the name quoted by _scrub_sql_value, with
  // CHANNEL_COLUMN_PREFIX in front when, in any letter case and behind any number of those prefixes, it
  // is a key column's. Every channel name that reaches a datapoint column goes through here.
  static std::string channel_column(const std::string& name);
  // For each channel name of one session, in order: empty when it gets a column of its own, else why it
  // does not (nothing left of the name once quoted, or a column an earlier name of the list already has:
  // names that differ only in letter case share one). The callers leave those channels out.
  static std::vector<std::string> column_refusals(const std::vector<std::string>& names);
  // Adds the missing columns inside the caller's transaction when one is open (committing only one it
  // opened itself).
  void _extend_datalog_channels(const std::vector<DatalogChannel>& channels);
  // Throws DatastoreException ("too many channels: ...") when the channels would need more datapoint
  // columns than the store can have with keep_free columns left over, before anything changes.
  void check_column_room(const std::vector<DatalogChannel>& channels, std::size_t keep_free = 0);
  // Drops the datapoint columns that no session's channel rows name and that hold no value (the keys and
  // the required columns stay), in one transaction of its own; returns how many went. With `among`, only
  // those columns (lower-case, quoted as `_scrub_sql_value` quotes) are looked at, so that a delete does not
  // read every row for the columns other sessions fill without naming them.
  std::size_t drop_unused_columns(const std::optional<std::set<std::string>>& among = std::nullopt);
  // One channel row per record, in the transaction the caller holds.
  void _insert_channels(std::int64_t session_id, const std::vector<DatalogChannel>& channels);
  void _populate_channel_list();
  std::int64_t _get_last_table_id(const std::string& table);

  // The current local wall-clock time as seconds since 1970 as if it were UTC.
  static double unix_time();
  // A real as its shortest text that reads back as the same double, with at least one digit after the
  // point, in exponent form below 1e-4 or from 1e16 on.
  static std::string format_real(double value);
  // format_real's text appended to out.
  static void append_real(std::string& out, double value);

 protected:
  SqliteDb& db() const;
  // Throws the read-only refusal when the store is open for reading only.
  void check_writable() const;
  void set_status_message(const std::string& message);
  // Statements kept prepared for the life of the connection (the recorder's inserts).
  Statement& cached_statement(const std::string& sql);

 private:
  // The steps of open_db for a store that can be written, and for one opened for reading only (`why`:
  // what refused the writing).
  void open_for_writing(const std::string& path, const std::string& migrations);
  void open_for_reading(const std::string& path, const std::string& migrations, const std::string& why);
  // Ends the idle fold (its thread joined) and the commits' notice of it.
  void stop_folding();
  void ensure_required_columns();
  // Adds the columns the stored channel rows name and the datapoint table lacks: a store written before
  // channels named like a key column had columns of their own. Such a channel named id had its values in
  // the row id; they are copied into its new column. A channel named like a key column behind the prefix
  // ("channel:id") had its values in its plain column, whose name is now another channel's: that column
  // is renamed to the channel's own first.
  void ensure_channel_columns();
  // The renames of such plain columns (quoted names, from and to), in the order to run them; `columns`
  // (lower-case, quoted) is updated as if they had run.
  static std::vector<std::pair<std::string, std::string>> moved_channel_columns(const std::vector<std::string>& names,
                                                                                std::set<std::string>& columns);
  // At opening: the channel names an earlier version stored as the logger sent them, in a form other than
  // UTF-8 (channel and lap statistics rows, datapoint columns), take the names stored_name gives them, and
  // names that come out alike (or like a name stored already) take names of their own as the live channel
  // list gives them ("<name> 2"). Columns are renamed, so every value stays. A failure is logged and leaves
  // the names as they were.
  void repair_stored_names();
  // A name an earlier version stored in a form other than UTF-8, and what it is repaired to.
  struct StoredNameRepair {
    std::string column_key;             // the lower-case quoted column the names share
    std::vector<std::string> names;     // the channel rows' names of that column, as stored
    std::optional<std::string> column;  // the column itself, as the table names it
    std::string repaired;
  };
  // The repairs the stored names need, in the order met (none for a store this version wrote).
  std::vector<StoredNameRepair> plan_name_repairs();
  // Open for reading only, the names stay as stored in the file: the repairs are made in memory instead, so
  // the channel lists show each one's repaired name, and each leads to its own stored column and rows.
  void show_unrepaired_names();
  // The datapoint column that holds a channel's values: channel_column, or the column of a name left
  // unrepaired in a store open for reading only.
  std::string column_of(const std::string& name) const;
  // The names its channel rows and lap statistics keep for a channel: the name, or the names left unrepaired.
  std::vector<std::string> stored_names_of(const std::string& name) const;
  // At opening: drops the unused columns of a store that has no room left for a logger's channels.
  void give_back_room();
  // The datapoint columns, quoted and in lower case.
  std::set<std::string> datapoint_columns();
  void add_datalog_columns(const std::vector<DatalogChannel>& channels);
  // A session row (and, with insert_video_rows, its video links) in the open transaction, or a new one;
  // uncommitted.
  std::int64_t insert_session_row(const std::string& name, const std::string& notes);
  void insert_video_rows(std::int64_t session_id, const VideoLinks& links);
  // The import's session, columns, channel rows, data and lap statistics, committed together (the lap cache
  // after them); a failure leaves none of it.
  std::int64_t store_log_session(datastore_detail::LogImport& log, const std::string& name, const std::string& notes,
                                 const VideoLinks& video_links, const ImportProgress& progress);
  // The log's rows and their lap statistics, in the open transaction.
  void insert_log_rows(datastore_detail::LogImport& log, std::int64_t session_id, const ImportProgress& progress);
  std::vector<DatalogChannel> read_channel_rows(std::optional<std::int64_t> session_id);
  std::vector<Session> read_sessions(bool holding_samples);
  std::string session_condition(std::size_t count) const;
  // "SELECT sample.session_id AS session_id, [datapoint.id AS datapoint_id,] datapoint.<column> AS
  // <channel>, ..." (no channel or "*": every channel of the merged list).
  std::string select_columns(const std::vector<std::string>& channels, bool with_datapoint_ids = false);
  DataSet run_query(const std::vector<std::int64_t>& sessions, const std::vector<std::string>& channels,
                    const std::optional<Filter>& data_filter, bool with_datapoint_ids);

  std::string base_dir_;
  DataBus* databus_ = nullptr;
  std::shared_ptr<std::recursive_mutex> lock_ = std::make_shared<std::recursive_mutex>();
  std::shared_ptr<SqliteDb> db_;
  std::atomic<bool> is_open_{false};
  std::atomic<bool> open_failed_{false};
  std::atomic<std::uint64_t> open_count_{0};
  std::atomic<bool> read_only_{false};
  std::unordered_map<std::string, Statement> statement_cache_;
  // Names left unrepaired in a store open for reading only (under the store lock; empty otherwise): each as
  // stored to the name shown, and each name shown to what it stands for in the file.
  std::unordered_map<std::string, std::string> shown_names_;
  std::unordered_map<std::string, StoredNameRepair> unrepaired_names_;
  // Folds the log once the store is idle; none while closed or read-only.
  std::unique_ptr<WalFolder> folder_;

  // While opening (under the store lock): OPENING_STATUS or UPGRADING_STATUS.
  std::string opening_stage_ = OPENING_STATUS;

  mutable std::mutex status_mutex_;  // the status message, the open error and the read-only reason
  std::string status_message_;
  std::string open_error_;
  std::string read_only_reason_;

  mutable std::mutex channels_mutex_;  // the merged list, read without the store lock
  std::vector<DatalogChannel> channel_list_;
};

}  // namespace velquist
