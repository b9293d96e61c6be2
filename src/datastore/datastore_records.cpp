// Sessions, samples, queries, the lap cache, per-lap statistics and video links of the session store.
#include "datastore/datastore.h"
#include "datastore/datastore_internal.h"
#include "datastore/lap_splitter.h"
#include "settings/system_settings.h"
#include "util/whole_number.h"
#include "util/log.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <set>
#include <unordered_map>

namespace velquist {

namespace {

// Rolls the connection back when a write fails, then passes the failure on.
template <typename Fn>
auto rollback_on_failure(SqliteDb& db, Fn&& fn) {
  // Success commits nothing here: the body calls commit itself, or leaves the transaction open for
  // its caller. These calls nest, for example update_laps around store_lap_nocommit, so one
  // exception can pass several handlers and call rollback in each.
  try {
    return fn();
  } catch (...) {
    db.rollback();
    throw;
  }
}

// Builds text for the debug log only; the statement gets its values through binding. Session ids 3
// and 4 come out as [3, 4], and an empty value as None.
std::string join_params(const std::vector<SqlValue>& params) {
  std::string out = "[";
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (i) out += ", ";
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::monostate>) {
            out += "None";
          } else if constexpr (std::is_same_v<T, std::string>) {
            out += "'" + v + "'";
          } else if constexpr (std::is_same_v<T, double>) {
            // std::to_string would write a double with six fixed decimals, so 0.0000001 would show
            // as 0.000000 in the log.
            out += DataStore::format_real(v);
          } else {
            out += std::to_string(v);
          }
        },
        params[i]);
  }
  return out + "]";
}

}  // namespace

// ------------------------------------------------------------------------------------------ Filter

Filter& Filter::term(const std::string& channel, const char* op, double value) {
  // The value never enters the text: it becomes a ? and joins params_, so the order of params_
  // must stay the order of the marks. The op goes in as given and has to be an SQL operator. The
  // trailing space lets a joiner or another term follow directly.
  if (!text_.empty()) text_ += joiner_;
  text_ += "datapoint." + DataStore::channel_column(channel) + " " + op + " ? ";
  channels_.push_back(channel);
  params_.push_back(value);
  return *this;
}

// The parentheses keep the other filter's joiner to itself: an OR group added to an AND filter
// stays one condition. Its values go behind those already held, just as its text does, so marks
// and values still pair up.
Filter& Filter::group(const Filter& other) {
  if (!text_.empty()) text_ += joiner_;
  text_ += "(" + datastore_detail::trim(other.text_) + ") ";
  params_.insert(params_.end(), other.params_.begin(), other.params_.end());
  for (const auto& c : other.channels_) channels_.push_back(c);
  return *this;
}

// ------------------------------------------------------------------------------------------ DataSet

DataSet::DataSet(Statement statement, std::shared_ptr<std::recursive_mutex> lock)
    : statement_(std::move(statement)), lock_(std::move(lock)) {
  // The names come from the prepared statement, not from the caller's list, so they include the
  // leading session_id and, where it was asked for, datapoint_id.
  for (int i = 0; i < statement_.column_count(); ++i) channels_.push_back(statement_.column_name(i));
}

// Reads the statement to its end, once: a second call returns the same names with empty lists. The
// mutex is the one the store handed over in run_query or query_lap, so rows are stepped under the
// store's own lock.
OrderedMap<std::string, std::vector<DataValue>> DataSet::fetch_columns() {
  std::lock_guard l(*lock_);
  OrderedMap<std::string, std::vector<DataValue>> out;
  // Each name gets its entry before a row is read, so a result without rows still shows its
  // columns, and nothing is added to the map once pointers into it are taken below.
  for (const auto& c : channels_) out[c];
  if (done_) return out;
  // A name given twice (a channel named session_id beside the session id) keeps the later column's values:
  // the earlier one's go nowhere, never into the same list.
  std::vector<DataValue> unkept;
  // Each column starts out pointing at the discard list, and only the last position of a name is
  // redirected to the map. For session_id, Speed, session_id, last holds 2 for session_id and 1
  // for Speed, so column 0 stays on the discard list.
  std::vector<std::vector<DataValue>*> columns(channels_.size(), &unkept);
  std::unordered_map<std::string, std::size_t> last;
  for (std::size_t i = 0; i < channels_.size(); ++i) last[channels_[i]] = i;
  for (const auto& [name, index] : last) columns[index] = &out.at(name);
  while (statement_.step()) {
    for (std::size_t i = 0; i < columns.size(); ++i) columns[i]->push_back(statement_.column_optional_double(static_cast<int>(i)));
  }
  // Stepping a statement again after a reset would run the query from the start; the flag stops
  // that. The reset ends the read, so the finished query no longer holds it open while this object
  // lives.
  done_ = true;
  statement_.reset();
  return out;
}

// Values stand in the order of channels_, and a name given twice keeps both its values here,
// unlike in fetch_columns. It shares the done_ flag with the other two readers, so whichever
// finishes first leaves nothing for the rest.
std::vector<std::vector<DataValue>> DataSet::fetch_records() {
  std::lock_guard l(*lock_);
  std::vector<std::vector<DataValue>> out;
  if (done_) return out;
  const int n = static_cast<int>(channels_.size());
  while (statement_.step()) {
    std::vector<DataValue> row;
    row.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) row.push_back(statement_.column_optional_double(i));
    out.push_back(std::move(row));
  }
  done_ = true;
  statement_.reset();
  return out;
}

// Hands over the statement standing on the current row, so nothing is gathered in memory and fn
// must read its columns before it returns. The lock is held while fn runs; being recursive, it can
// be taken again on the same thread.
void DataSet::for_each_row(const std::function<void(const Statement&)>& fn) {
  std::lock_guard l(*lock_);
  if (done_) return;
  while (statement_.step()) fn(statement_);
  done_ = true;
  statement_.reset();
}

// ------------------------------------------------------------------------------------------ sessions

std::int64_t DataStore::insert_session_row(const std::string& name, const std::string& notes) {
  // Leaves the transaction open: create_session commits straight afterwards, while init_session
  // first adds columns and channel rows. Callers hold the lock and have checked that the store is
  // writable.
  SqliteDb& d = db();
  d.begin_if_needed();
  Statement st = d.prepare("INSERT INTO session (name, notes, date) VALUES (?, ?, ?)");
  st.bind(1, std::string_view(name));
  st.bind(2, std::string_view(notes));
  st.bind(3, unix_time());
  st.run();
  return _get_last_table_id("session");
}

std::int64_t DataStore::create_session(const std::string& name, const std::string& notes) {
  auto guard = lock();
  check_writable();
  SqliteDb& d = db();
  return rollback_on_failure(d, [&] {
    const std::int64_t id = insert_session_row(name, notes);
    d.commit();
    vlog::info("DataStore: Created session with ID: {}", id);
    return id;
  });
}

std::int64_t DataStore::init_session(const std::string& name, const std::optional<ChannelMetaMap>& channel_metas,
                                     const std::string& notes) {
  auto guard = lock();
  // A missing map and an empty one differ: without a map only the session row is written, while an
  // empty map takes the full path below with no channels.
  if (!channel_metas) return create_session(name, notes);
  check_writable();
  std::vector<DatalogChannel> channels;
  std::vector<DatalogChannel> added;
  std::vector<std::string> names;
  // refusals is read by position, so names must be filled in the same map order as the second loop
  // uses. An empty refusal means the channel is accepted.
  for (const auto& [key, meta] : *channel_metas) names.push_back(stored_name(meta.name));
  const std::vector<std::string> refusals = column_refusals(names);
  std::size_t i = 0;
  for (const auto& [key, meta] : *channel_metas) {
    (void)key;
    // The index moves on inside the condition, so a skipped channel cannot shift the later ones.
    // That is why the name is names[i - 1] below: for the first channel refusals[0] is read, i
    // becomes 1 and names[0] is taken.
    if (const std::string& refusal = refusals[i++]; !refusal.empty()) {
      vlog::warning("DataStore: channel '{}' left out: {}", vlog::escape_controls(meta.name), vlog::escape_controls(refusal));
      continue;
    }
    DatalogChannel channel(names[i - 1], stored_units(meta.units), meta.min_value(), meta.max_value(), meta.sampleRate, 1,
                           meta.precision);
    // Two lists with different uses: added holds only channels the store does not know yet and
    // leads to new columns, while channels holds each accepted one and leads to this session's
    // channel rows.
    if (!channel_exists(channel.name)) added.push_back(channel);
    channels.push_back(std::move(channel));
  }
  // The session, its new columns and its channel rows commit together: a store that refuses any of them
  // keeps none (no empty session, no stray columns).
  check_column_room(channels);
  SqliteDb& d = db();
  const std::int64_t session_id = rollback_on_failure(d, [&] {
    d.begin_if_needed();
    const std::int64_t id = insert_session_row(name, notes);
    _extend_datalog_channels(added);
    _insert_channels(id, channels);
    d.commit();
    return id;
  });
  vlog::info("DataStore: Created session with ID: {}", session_id);
  // Reached only after the commit: a failure throws past this line, so the list is not read again
  // for a session that was not kept.
  _populate_channel_list();
  return session_id;
}

void DataStore::update_session(const Session& session) {
  auto guard = lock();
  check_writable();
  // An id that matches no session changes no row and raises no error.
  SqliteDb& d = db();
  rollback_on_failure(d, [&] {
    d.begin_if_needed();
    // The date stays when the session was recorded: an edit renames, it does not re-date (nor reorder
    // the lists sorted by date).
    Statement st = d.prepare("UPDATE session SET name = ?, notes = ? WHERE id = ?");
    st.bind(1, std::string_view(session.name));
    st.bind(2, std::string_view(session.notes));
    st.bind(3, session.session_id);
    st.run();
    d.commit();
  });
}

void DataStore::widen_session_channels_nocommit(std::int64_t session_id, const std::vector<DatalogChannel>& channels) {
  // Nothing to widen returns before the writable check, so an empty list is accepted on a
  // read-only store too.
  if (channels.empty()) return;
  auto guard = lock();
  check_writable();
  SqliteDb& d = db();
  rollback_on_failure(d, [&] {
    d.begin_if_needed();
    // With two arguments, SQLite's MIN and MAX compare values within the row, so ranges only ever
    // grow: a stored 0 to 100 met by 20 to 150 becomes 0 to 150, and rates of 10 and 25 become 25.
    // A name the session lacks matches no row. The transaction stays open for the caller to
    // commit.
    Statement st = d.prepare(
        "UPDATE channel SET min_value = MIN(min_value, ?), max_value = MAX(max_value, ?), "
        "sample_rate = MAX(sample_rate, ?), precision = MAX(precision, ?) WHERE session_id = ? AND name = ?");
    for (const DatalogChannel& c : channels) {
      st.bind(1, c.min);
      st.bind(2, c.max);
      st.bind(3, c.sample_rate);
      st.bind(4, c.precision);
      st.bind(5, session_id);
      st.bind(6, std::string_view(c.name));
      st.run();
    }
  });
  _populate_channel_list();
}

void DataStore::delete_session(std::int64_t session_id) {
  auto guard = lock();
  check_writable();
  SqliteDb& d = db();
  // Only the deleted session's channels can have become unused.
  std::set<std::string> its_channels;
  {
    // Read before the deletes, which remove these very rows, and in a block of its own so that the
    // statement is gone before writing starts. Names are folded to lower case because SQLite
    // compares column names without regard to ASCII case.
    Statement names = d.prepare("SELECT DISTINCT name FROM channel WHERE session_id = ?");
    names.bind(1, session_id);
    while (names.step()) its_channels.insert(datastore_detail::ascii_lower(channel_column(names.column_text(0))));
  }
  rollback_on_failure(d, [&] {
    d.begin_if_needed();
    // Datapoints must go first: they carry no session id here and are found through the session's
    // sample rows. With the samples deleted before them, the subquery would find nothing and the
    // datapoints would stay behind.
    for (const char* sql : {"DELETE FROM datapoint WHERE sample_id IN (SELECT id FROM sample WHERE session_id = ?)",
                            "DELETE FROM sample WHERE session_id = ?", "DELETE FROM session WHERE id = ?",
                            "DELETE FROM channel WHERE session_id = ?", "DELETE FROM lap WHERE session_id = ?",
                            "DELETE FROM lap_aggregate WHERE session_id = ?",
                            "DELETE FROM video_data WHERE session_id = ?"}) {
      Statement st = d.prepare(sql);
      st.bind(1, session_id);
      st.run();
    }
    d.commit();
  });
  try {
    // Runs after the commit and in a try of its own, so a column that cannot be dropped is only
    // logged and the session stays deleted.
    drop_unused_columns(its_channels);
  } catch (const std::exception& e) {
    vlog::error("DataStore: could not drop the datapoint columns no session uses: {}", e.what());
  }
  _populate_channel_list();
  // What is gone is gone from a copy of the file too.
  fold_log();
}

std::vector<Session> DataStore::get_sessions() { return read_sessions(false); }

std::vector<Session> DataStore::get_listed_sessions() { return read_sessions(true); }

// Newest session first. The lap count is the number of stored lap rows, so a session whose laps
// have not been worked out yet reports 0. With holding_samples, sessions that have no sample row
// are left out.
std::vector<Session> DataStore::read_sessions(bool holding_samples) {
  auto guard = lock();
  Statement st = db().prepare(
      std::string("SELECT s.id, s.name, s.notes, s.date, (SELECT count(*) FROM lap WHERE lap.session_id = s.id) "
                  "FROM session s ") +
      (holding_samples ? "WHERE EXISTS (SELECT 1 FROM sample WHERE sample.session_id = s.id) " : "") +
      "ORDER BY s.date DESC");
  std::vector<Session> out;
  while (st.step()) {
    Session s;
    s.session_id = st.column_int(0);
    s.name = st.column_text(1);
    s.notes = st.column_text(2);
    s.date = st.column_double(3);
    s.lap_count = st.column_int(4);
    out.push_back(std::move(s));
  }
  return out;
}

std::vector<std::string> DataStore::get_session_names() {
  auto guard = lock();
  // No order is asked for, and a name used by two sessions appears twice.
  Statement st = db().prepare("SELECT name FROM session");
  std::vector<std::string> out;
  while (st.step()) out.push_back(st.column_text(0));
  return out;
}

std::optional<Session> DataStore::get_session_by_id(std::int64_t session_id, const std::vector<Session>& sessions) {
  // An empty list means that the store is read, not that there is nothing to search. A list with
  // entries is searched alone, even if the store holds the id.
  const std::vector<Session> all = sessions.empty() ? get_sessions() : sessions;
  for (const Session& s : all) {
    if (s.session_id == session_id) return s;
  }
  return std::nullopt;
}

std::int64_t DataStore::_get_session_record_count(std::int64_t session_id) {
  auto guard = lock();
  Statement st = db().prepare("SELECT count(*) FROM sample WHERE session_id = ?");
  st.bind(1, session_id);
  return st.step() ? st.column_int(0) : 0;
}

// ------------------------------------------------------------------------------------------ samples

void DataStore::insert_sample_nocommit(const ChannelValueMap& sample, std::int64_t session_id) {
  // The lap comes from the sample's own CurrentLap value. A sample without that channel, or with a
  // number that gives no whole lap, is stored with a NULL lap, which update_laps can fill in
  // later.
  const double* lap = sample.find("CurrentLap");
  insert_lap_sample_nocommit(sample, session_id, lap ? json::whole_toward_zero(*lap) : std::nullopt);
}

// Writes one sample row and one datapoint row tied to it by the sample id, and returns that id,
// the same kind that relabel_samples_nocommit takes as its range ends. Both rows belong to the
// open transaction, which the caller has to commit.
std::int64_t DataStore::insert_lap_sample_nocommit(const ChannelValueMap& sample, std::int64_t session_id,
                                                   std::optional<long long> lap) {
  auto guard = lock();
  SqliteDb& d = db();
  return rollback_on_failure(d, [&] {
    d.begin_if_needed();
    Statement& sample_insert = cached_statement("INSERT INTO sample (session_id, lap) VALUES (?, ?)");
    sample_insert.bind(1, session_id);
    if (lap) {
      sample_insert.bind(2, static_cast<std::int64_t>(*lap));
    } else {
      // NULL is bound explicitly because SQLite keeps a statement's bindings across a reset, and
      // in a reused statement the previous sample's lap could otherwise carry over.
      sample_insert.bind(2, std::nullopt);
    }
    sample_insert.run();
    // Has to be read before the datapoint insert, which sets the connection's last row id to its
    // own.
    const std::int64_t sample_id = d.last_insert_rowid();

    // The text names just the channels this sample carries: two channels give three columns and
    // three marks, sample_id included. Samples with the same channels in the same order yield the
    // same text and so ask for the same cached statement.
    std::string sql = "INSERT INTO datapoint (sample_id";
    std::string marks = "?";
    for (const auto& [channel, value] : sample) {
      (void)value;
      sql += ", " + channel_column(channel);
      marks += ", ?";
    }
    sql += ") VALUES (" + marks + ")";
    Statement& insert = cached_statement(sql);
    insert.bind(1, sample_id);
    // Mark 1 is the sample id, so channel values start at 2. This loop walks the same map as the
    // one that built the column list, which keeps each value on its own column.
    int i = 2;
    for (const auto& [channel, value] : sample) {
      (void)channel;
      insert.bind(i++, value);
    }
    insert.run();
    return sample_id;
  });
}

void DataStore::relabel_samples_nocommit(std::int64_t session_id, std::int64_t first_id, std::int64_t last_id,
                                         long long lap) {
  auto guard = lock();
  SqliteDb& d = db();
  rollback_on_failure(d, [&] {
    d.begin_if_needed();
    // IS NOT also matches rows whose lap is NULL, which != would skip. Rows already under the
    // right lap are not rewritten. Both range ends are included, and the session condition
    // protects other sessions whose sample ids fall between them. The numbered ?1 lets one binding
    // serve both uses of the lap.
    Statement& st = cached_statement(
        "UPDATE sample SET lap = ?1 WHERE session_id = ?2 AND id BETWEEN ?3 AND ?4 AND lap IS NOT ?1");
    st.bind(1, static_cast<std::int64_t>(lap));
    st.bind(2, session_id);
    st.bind(3, first_id);
    st.bind(4, last_id);
    st.run();
  });
}

void DataStore::commit() {
  auto guard = lock();
  SqliteDb& d = db();
  // Ends the transaction that the nocommit methods leave open. If the commit fails, everything
  // written since that transaction began is rolled back, not just the last call's work.
  rollback_on_failure(d, [&] { d.commit(); });
}

void DataStore::update_datapoint(const std::vector<std::string>& channels,
                                 const std::vector<std::vector<DataValue>>& rows) {
  datastore_detail::TimingLog timing("update_datapoint");
  auto guard = lock();
  check_writable();
  SqliteDb& d = db();
  // Each row holds one value per channel, in the order of channels, then the datapoint id: two
  // channels make rows of three. The ids are those query_with_datapoint_ids returns. The statement
  // is prepared once for all rows, and the caller commits.
  std::string sql = "UPDATE datapoint SET ";
  for (std::size_t i = 0; i < channels.size(); ++i) {
    if (i) sql += ", ";
    sql += channel_column(channels[i]) + " = ?";
  }
  sql += " WHERE id = ?";
  rollback_on_failure(d, [&] {
    d.begin_if_needed();
    Statement st = d.prepare(sql);
    for (const auto& row : rows) {
      // Rows are checked as they are reached, so a bad one may come after good ones were written.
      // The throw rolls those back too, along with earlier uncommitted work in the same
      // transaction.
      if (row.size() != channels.size() + 1) {
        throw DatastoreException("DataStore: update_datapoint: a row holds " + std::to_string(row.size()) +
                                 " values, expected " + std::to_string(channels.size() + 1));
      }
      for (std::size_t i = 0; i < channels.size(); ++i) st.bind(static_cast<int>(i + 1), row[i]);
      if (!row.back()) throw DatastoreException("DataStore: update_datapoint: a row without a datapoint id");
      // The id travels as a double like the other values; a double holds whole numbers exactly up
      // to 2^53.
      st.bind(static_cast<int>(channels.size() + 1), static_cast<std::int64_t>(*row.back()));
      st.run();
    }
  });
}

// ------------------------------------------------------------------------------------------ reading

std::string DataStore::session_condition(std::size_t count) const {
  // A count of 2 gives (sample.session_id = ? OR sample.session_id = ?). The parentheses matter
  // because callers join further conditions with AND, which binds tighter than OR. A count of 0
  // would give an empty pair of parentheses, so run_query and get_channel_min refuse an empty
  // session list first.
  std::string out = "(";
  for (std::size_t i = 0; i < count; ++i) {
    if (i) out += " OR ";
    out += "sample.session_id = ?";
  }
  return out + ")";
}

std::string DataStore::select_columns(const std::vector<std::string>& channels, bool with_datapoint_ids) {
  std::vector<std::string> names = channels;
  // An empty list or a "*" anywhere in it selects each channel of the store; names standing beside
  // the "*" are dropped with the clear and come back through the channel list.
  if (names.empty() || std::find(names.begin(), names.end(), "*") != names.end()) {
    names.clear();
    for (const auto& c : channel_list()) names.push_back(c.name);
  }
  // The session id is always column 0 and the datapoint id, if asked for, column 1. Code that
  // reads by position, such as rebuild_lap_aggregates, counts on this.
  std::string sql = "SELECT sample.session_id AS session_id";
  if (with_datapoint_ids) sql += ", datapoint.id AS datapoint_id";
  // Each channel's column under the channel's own name, exactly as asked.
  for (const std::string& name : names) {
    sql += ", datapoint." + column_of(name) + " AS " + datastore_detail::quote_identifier(name);
  }
  return sql;
}

DataSet DataStore::query(const std::vector<std::int64_t>& sessions, const std::vector<std::string>& channels,
                         const std::optional<Filter>& data_filter) {
  return run_query(sessions, channels, data_filter, false);
}

DataSet DataStore::query_with_datapoint_ids(const std::vector<std::int64_t>& sessions,
                                            const std::vector<std::string>& channels) {
  return run_query(sessions, channels, std::nullopt, true);
}

DataSet DataStore::run_query(const std::vector<std::int64_t>& sessions, const std::vector<std::string>& channels,
                             const std::optional<Filter>& data_filter, bool with_datapoint_ids) {
  if (sessions.empty()) throw DatastoreException("Must provide a list of sessions to query!");
  auto guard = lock();
  std::string sql = select_columns(channels, with_datapoint_ids);
  sql += " FROM sample JOIN datapoint ON datapoint.sample_id = sample.id WHERE ";
  // Values are gathered in the order of the marks in the text: first the filter's, then the
  // sessions'. A filter value of 5000 with sessions 3 and 4 gives 5000, 3, 4; swapping the two
  // steps would bind session ids to the filter.
  std::vector<SqlValue> params;
  // The filter in parentheses, so an OR inside it never reaches other sessions' rows.
  if (data_filter && !datastore_detail::trim(data_filter->text()).empty()) {
    sql += "(" + datastore_detail::trim(data_filter->text()) + ") AND ";
    for (double p : data_filter->params()) params.emplace_back(p);
  }
  sql += session_condition(sessions.size());
  for (std::int64_t id : sessions) params.emplace_back(id);
  // Rows come in storage order, which rebuild_lap_aggregates needs in order to meet each lap as a
  // run of neighbouring rows.
  sql += " ORDER BY sample.id";
  vlog::debug("[datastore] Query execute: {} params {}", sql, join_params(params));
  Statement st = db().prepare(sql);
  st.bind_all(params);
  // No row has been read yet. The guard taken here ends with the return, so the DataSet carries
  // the shared mutex along and locks it again when its rows are fetched.
  return DataSet(std::move(st), lock_);
}

DataSet DataStore::query_lap(std::int64_t session_id, double lap, const std::vector<std::string>& channels) {
  auto guard = lock();
  // The lap's own rows, found in the index on (session, lap), which holds them in sample order; each row's
  // datapoint through its sample id.
  std::string sql = select_columns(channels);
  // INDEXED BY is a demand, not a hint: SQLite refuses to prepare the statement if that index is
  // missing or cannot be used. Lap is ?1 and session ?2, matching the binds below rather than the
  // order in the text.
  sql += " FROM sample INDEXED BY sample_session_lap_index JOIN datapoint ON datapoint.sample_id = sample.id "
         "WHERE sample.session_id = ?2 AND sample.lap = ?1 ORDER BY sample.id";
  vlog::debug("[datastore] Query execute: {} params [{}, {}]", sql, lap, session_id);
  Statement st = db().prepare(sql);
  st.bind(1, lap);
  st.bind(2, session_id);
  return DataSet(std::move(st), lock_);
}

std::vector<DataValue> DataStore::get_channel_min(const std::string& channel,
                                                  const std::optional<std::vector<double>>& laps,
                                                  const std::vector<std::int64_t>& sessions,
                                                  const std::vector<std::string>& extra_channels) {
  if (!channel_exists(channel)) throw InvalidChannelException();
  if (sessions.empty()) throw DatastoreException("Must provide a list of sessions to query!");
  auto guard = lock();
  const std::string column = "datapoint." + column_of(channel);
  // In SQLite, plain columns beside a single MIN take their values from the row that holds the
  // minimum, so the extra channels describe the moment it was reached. The result lists the
  // minimum first, then the extras in the order given.
  std::string sql = "SELECT MIN(" + column + ")";
  for (const auto& extra : extra_channels) sql += ", datapoint." + column_of(extra);
  sql += " FROM sample JOIN datapoint ON datapoint.sample_id = sample.id WHERE " + session_condition(sessions.size());
  std::vector<SqlValue> params;
  for (std::int64_t id : sessions) params.emplace_back(id);
  // No list means all laps, while an empty list becomes IN (), which SQLite accepts and which
  // matches nothing. The test uses the CurrentLap value recorded in the datapoint, not the label
  // in sample.lap that update_laps can change.
  if (laps) {
    sql += " AND datapoint.\"CurrentLap\" IN (";
    for (std::size_t i = 0; i < laps->size(); ++i) {
      sql += i ? ", ?" : "?";
      params.emplace_back((*laps)[i]);
    }
    sql += ")";
  }
  // Zeros do not count: of 0, 12 and 7 the minimum is 7. NULL values drop out as well, since
  // comparing them with 0 is not true. If no row is left, the aggregate still returns one row of
  // NULLs and each entry of the result is empty.
  sql += " AND " + column + " != 0";
  Statement st = db().prepare(sql);
  st.bind_all(params);
  std::vector<DataValue> out(1 + extra_channels.size());
  if (st.step()) {
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = st.column_optional_double(static_cast<int>(i));
  }
  return out;
}

// ------------------------------------------------------------------------------------------ laps

LapMap DataStore::update_laps(std::int64_t session_id) {
  datastore_detail::TimingLog timing("update_laps");
  auto guard = lock();
  SqliteDb& d = db();
  return rollback_on_failure(d, [&] {
    // One walk of the session's rows in storage order.
    const bool has_interval = datapoint_columns().count("\"interval\"") > 0;
    // NULL stands in for a missing Interval column, so the positions read below stay the same in
    // either case.
    Statement rows = d.prepare(std::string("SELECT sample.id, ") +
                               (has_interval ? "datapoint.\"Interval\"" : "NULL") +
                               ", datapoint.\"CurrentLap\", datapoint.\"LapCount\", datapoint.\"LapTime\", "
                               "datapoint.\"ElapsedTime\" FROM sample JOIN datapoint ON datapoint.sample_id = "
                               "sample.id WHERE sample.session_id = ? ORDER BY sample.id");
    rows.bind(1, session_id);
    LapSplitter splitter(lap_window(session_id));
    // Serves twice after the walk: as the end of the last lap and, while still 0, as the sign that
    // the session has no samples.
    std::int64_t last_id = 0;
    while (rows.step()) {
      LapRow row;
      row.sample_id = rows.column_int(0);
      row.interval = rows.column_optional_double(1);
      row.current_lap = rows.column_optional_double(2);
      row.lap_count = rows.column_optional_double(3);
      row.lap_time = rows.column_optional_double(4);
      row.elapsed_time = rows.column_optional_double(5);
      splitter.feed(row);
      last_id = row.sample_id;
    }
    // Ends the read of the sample table before the same table is updated below.
    rows.reset();
    splitter.finish();
    const std::vector<SplitLap> split = splitter.take_laps();
    std::vector<Lap> laps;
    for (const SplitLap& s : split) {
      // A negative number gets no lap row, but its entry stays in split: its samples are still
      // relabelled below, and its first id still marks where the lap before it ends.
      if (s.lap < 0) continue;
      laps.push_back(Lap{s.lap, session_id, s.lap_time, s.partial});
    }
    // A session without lap numbers has one lap of all its samples (one without samples has none).
    if (split.empty() && last_id != 0) laps.push_back(Lap{1, session_id, std::nullopt, false});
    LapMap out;
    // Should a number occur twice, the later lap wins, and store_lap_nocommit replaces the earlier
    // row in the same way, so the answer and the table agree.
    for (const Lap& lap : laps) out[lap.lap] = lap;
    // A store open for reading only answers the laps without keeping them.
    if (read_only_) return out;

    d.begin_if_needed();
    // Every sample under its lap: the rows of each lap run from its first sample to the next lap's.
    for (std::size_t i = 0; i < split.size(); ++i) {
      // With first ids 1, 40 and 95 and a last id of 130, the ranges are 1 to 39, 40 to 94 and 95
      // to 130. The id before the next lap's first may belong to another session, which the
      // update's session condition leaves alone.
      const std::int64_t last = i + 1 < split.size() ? split[i + 1].first_id - 1 : last_id;
      relabel_samples_nocommit(session_id, split[i].first_id, last, split[i].lap);
    }
    // Clearing all of the session's rows also removes laps the new split no longer has. It shares
    // a transaction with the inserts, so a failure brings the old laps back.
    Statement clear = d.prepare("DELETE FROM lap WHERE session_id = ?");
    clear.bind(1, session_id);
    clear.run();
    for (const Lap& lap : laps) store_lap_nocommit(session_id, lap);
    // begin_if_needed can join a transaction that is already open, so this commit also keeps
    // whatever the caller had written but not yet committed.
    d.commit();
    vlog::info("Datastore: detected/cached {} laps for session_id {}", laps.size(), session_id);
    return out;
  });
}

void DataStore::store_lap_nocommit(std::int64_t session_id, const Lap& lap) {
  if (lap.lap < 0) return;
  auto guard = lock();
  SqliteDb& d = db();
  rollback_on_failure(d, [&] {
    d.begin_if_needed();
    // Delete and insert together replace the lap, so storing the same lap again leaves one row.
    // The caller commits.
    Statement& clear = cached_statement("DELETE FROM lap WHERE session_id = ? AND current_lap = ?");
    clear.bind(1, session_id);
    clear.bind(2, static_cast<std::int64_t>(lap.lap));
    clear.run();
    Statement& insert =
        cached_statement("INSERT INTO lap (session_id, current_lap, lap_time, partial) VALUES (?, ?, ?, ?)");
    insert.bind(1, session_id);
    insert.bind(2, static_cast<std::int64_t>(lap.lap));
    insert.bind(3, lap.lap_time);
    insert.bind(4, lap.partial ? 1 : 0);
    insert.run();
  });
}

double DataStore::lap_window_for(const std::vector<DatalogChannel>& channels) {
  std::vector<int> rates;
  for (const DatalogChannel& c : channels) {
    // Only the rates of the channels in LAP_CHANNELS shape the window; a fast sensor outside that
    // list has no effect. Names must match exactly.
    if (std::find(LAP_CHANNELS.begin(), LAP_CHANNELS.end(), c.name) != LAP_CHANNELS.end()) rates.push_back(c.sample_rate);
  }
  return LapSplitter::window_for_rates(rates);
}

double DataStore::lap_window(std::int64_t session_id) { return lap_window_for(read_channel_rows(session_id)); }

LapMap DataStore::get_laps(std::int64_t session_id) {
  auto guard = lock();
  Statement st =
      db().prepare("SELECT current_lap, lap_time, partial FROM lap WHERE session_id = ? ORDER BY current_lap ASC");
  st.bind(1, session_id);
  LapMap out;
  while (st.step()) {
    const long long number = st.column_int(0);
    out[number] = Lap{number, session_id, st.column_optional_double(1), st.column_int(2) != 0};
  }
  // Laps are worked out on first request, so this read can write and commit. A read-only store
  // keeps nothing and a session without samples has nothing to keep, so both go through the
  // calculation on each call.
  if (out.empty()) return update_laps(session_id);
  return out;
}

bool DataStore::session_has_laps(std::int64_t session_id) {
  datastore_detail::TimingLog timing("session_has_laps");
  if (!channel_exists("CurrentLap") || !channel_exists("LapCount")) return false;
  auto guard = lock();
  // A lap has to have a time to count. The single lap that update_laps stores for a session
  // without lap numbers has none, so such a session answers false.
  Statement st = db().prepare(
      "SELECT 1 FROM lap WHERE session_id = ? AND current_lap IS NOT NULL AND lap_time IS NOT NULL LIMIT 1");
  st.bind(1, session_id);
  return st.step();
}

std::optional<long long> DataStore::get_fastest_lap(std::int64_t session_id) {
  auto guard = lock();
  // Laps without a time or with a time of 0 are no candidates, and a tie goes to the lower number:
  // with times 0, 1.52, 1.48 and 1.48 for laps 1 to 4 the answer is 3.
  Statement st = db().prepare(
      "SELECT current_lap FROM lap WHERE session_id = ? AND lap_time IS NOT NULL AND lap_time != 0 "
      "ORDER BY lap_time ASC, current_lap ASC LIMIT 1");
  st.bind(1, session_id);
  if (!st.step()) return std::nullopt;
  return st.column_int(0);
}

void DataStore::update_laps_all_sessions() {
  datastore_detail::TimingLog timing("update_laps_all_sessions");
  auto guard = lock();
  // The ids are collected first because update_laps rewrites the tables this query reads. Picked
  // are sessions without lap rows and those whose samples reach past the last stored lap, such as
  // samples in lap 7 with laps stored up to 6. A NULL maximum makes the comparison not true, so it
  // picks nothing.
  std::vector<std::int64_t> ids;
  {
    // Each check is an index search (the session's highest sample lap is the last entry of its span of the
    // (session, lap) index), so an open stays quick whatever the store's size.
    Statement st = db().prepare(
        "SELECT s.id FROM session s WHERE NOT EXISTS (SELECT 1 FROM lap WHERE lap.session_id = s.id) OR "
        "(SELECT MAX(lap) FROM sample WHERE sample.session_id = s.id) > "
        "(SELECT MAX(current_lap) FROM lap WHERE lap.session_id = s.id)");
    while (st.step()) ids.push_back(st.column_int(0));
  }
  // The open's progress, where the screens waiting for the store show it.
  for (std::size_t k = 0; k < ids.size(); ++k) {
    if (!is_open_) {
      set_status_message(opening_stage_ + ": session " + std::to_string(k + 1) + " of " + std::to_string(ids.size()));
    }
    update_laps(ids[k]);
  }
}

void DataStore::add_lap_aggregates(std::int64_t session_id, std::optional<double> lap,
                                   const SampleAggregates& aggregates) {
  auto guard = lock();
  SqliteDb& d = db();
  rollback_on_failure(d, [&] {
    d.begin_if_needed();
    // Only adds rows, one per channel, and never looks for older ones; rebuild_lap_aggregates
    // therefore clears the session first. The caller commits.
    Statement& st = cached_statement(
        "INSERT INTO lap_aggregate (session_id, current_lap, name, min_value, max_value, avg_value) "
        "VALUES (?, ?, ?, ?, ?, ?)");
    for (const auto& [name, agg] : aggregates.samples) {
      st.bind(1, session_id);
      st.bind(2, lap);
      st.bind(3, std::string_view(name));
      st.bind(4, agg.min_val);
      st.bind(5, agg.max_val);
      st.bind(6, agg.avg_val);
      st.run();
    }
  });
}

std::vector<LapAggregate> DataStore::get_lap_aggregates(std::int64_t session_id, const std::string& channel) {
  datastore_detail::TimingLog timing("get_lap_aggregates");
  if (!channel_exists(channel)) throw InvalidChannelException();
  auto guard = lock();
  const std::vector<std::string> names = stored_names_of(channel);
  // The text already holds the first mark and the loop adds the rest, so names must have at least
  // one entry. Two names give IN (?, ?), bound at 2 and 3 behind the session id.
  std::string sql = "SELECT current_lap, min_value, max_value, avg_value FROM lap_aggregate WHERE session_id = ? AND name IN (?";
  for (std::size_t i = 1; i < names.size(); ++i) sql += ", ?";
  Statement st = db().prepare(sql + ") ORDER BY current_lap ASC");
  st.bind(1, session_id);
  for (std::size_t i = 0; i < names.size(); ++i) st.bind(static_cast<int>(i + 2), std::string_view(names[i]));
  std::vector<LapAggregate> out;
  while (st.step()) {
    const std::optional<long long> lap = json::whole_toward_zero(st.column_double(0));
    if (!lap) continue;  // no lap a long long holds
    out.push_back(LapAggregate{*lap, st.column_optional_double(1), st.column_optional_double(2), st.column_optional_double(3)});
  }
  return out;
}

void DataStore::add_missing_session_channels(std::int64_t session_id, const std::vector<DatalogChannel>& channels) {
  auto guard = lock();
  check_writable();
  SqliteDb& d = db();
  rollback_on_failure(d, [&] {
    std::vector<DatalogChannel> missing;
    const std::vector<DatalogChannel> present = read_channel_rows(session_id);
    for (const DatalogChannel& c : channels) {
      // Names are compared exactly, and a channel the session already has keeps its row as it is,
      // range and rate included; widening those is the work of widen_session_channels_nocommit.
      const bool has = std::any_of(present.begin(), present.end(), [&](const DatalogChannel& p) { return p.name == c.name; });
      if (!has) missing.push_back(c);
    }
    // Leaves before begin_if_needed, so a call with nothing to add does not open a transaction
    // that someone would have to commit.
    if (missing.empty()) return;
    d.begin_if_needed();
    _insert_channels(session_id, missing);
  });
  _populate_channel_list();
}

void DataStore::rebuild_lap_aggregates(std::int64_t session_id) {
  datastore_detail::TimingLog timing("rebuild_lap_aggregates");
  auto guard = lock();
  SqliteDb& d = db();
  rollback_on_failure(d, [&] {
    std::vector<std::string> names;
    for (const DatalogChannel& c : read_channel_rows(session_id)) names.push_back(c.name);
    d.begin_if_needed();
    Statement clear = d.prepare("DELETE FROM lap_aggregate WHERE session_id = ?");
    clear.bind(1, session_id);
    clear.run();
    // Needed because query reads an empty list as every channel of the store. It comes after the
    // delete, so old statistics are gone even for a session without channels. As elsewhere without
    // a commit here, the caller ends the transaction.
    if (names.empty()) return;
    const auto lap_it = std::find(names.begin(), names.end(), "CurrentLap");
    const std::optional<std::size_t> lap_column =
        lap_it == names.end() ? std::nullopt : std::optional<std::size_t>(lap_it - names.begin());

    // Without a CurrentLap channel this value never changes, and all the session's rows are summed
    // up as lap 0.
    std::optional<double> current_lap = 0.0;
    std::vector<ChannelAggregate> stats(names.size());
    bool collected = false;
    auto write_stats = [&] {
      // Guards the first lap change: for laps 1, 1, 2 the first row differs from the starting 0,
      // but nothing has been collected, so no lap 0 is written. The step to 2 then writes lap 1.
      if (!collected) return;
      SampleAggregates aggregates;
      for (std::size_t i = 0; i < names.size(); ++i) aggregates.samples[names[i]] = stats[i];
      // Inserts while the query is still being stepped; that works because it touches
      // lap_aggregate, which the query does not read.
      add_lap_aggregates(session_id, current_lap, aggregates);
      std::fill(stats.begin(), stats.end(), ChannelAggregate{});
      collected = false;
    };
    // The query's first column is the session id.
    query({session_id}, names).for_each_row([&](const Statement& row) {
      if (lap_column) {
        const DataValue lap = row.column_optional_double(static_cast<int>(*lap_column + 1));
        // A row without a lap (no position, so the recalculation left it alone) belongs to no lap: it
        // neither ends the lap around it nor gets statistics of its own.
        if (!lap) return;
        // A change in either direction ends the run, so statistics must be written under the old
        // number before current_lap takes the new one.
        if (lap != current_lap) {
          write_stats();
          current_lap = lap;
        }
      }
      for (std::size_t i = 0; i < names.size(); ++i) stats[i].update(row.column_optional_double(static_cast<int>(i + 1)));
      collected = true;
    });
    // The last lap has no later row to trigger its write, so it is written here.
    write_stats();
  });
}

// ------------------------------------------------------------------------------------------ video links

void DataStore::insert_video_rows(std::int64_t session_id, const VideoLinks& links) {
  // Takes no lock and does not commit; insert_video_data does both around it. Rows are added
  // without looking for existing ones, so replacing a link is left to update_video_data.
  SqliteDb& d = db();
  d.begin_if_needed();
  Statement st =
      d.prepare("INSERT INTO video_data (session_id, video_id, video_url, video_time_offset) VALUES (?, ?, ?, ?)");
  for (const auto& [camera, link] : links) {
    st.bind(1, session_id);
    st.bind(2, camera);
    st.bind(3, std::string_view(link.url));
    st.bind(4, link.time_offset);
    st.run();
  }
}

void DataStore::insert_video_data(std::int64_t session_id, const VideoLinks& links) {
  datastore_detail::TimingLog timing("insert_video_data");
  auto guard = lock();
  check_writable();
  SqliteDb& d = db();
  rollback_on_failure(d, [&] {
    insert_video_rows(session_id, links);
    d.commit();
  });
}

void DataStore::update_video_data(std::int64_t session_id, const VideoLinks& links) {
  auto guard = lock();
  check_writable();
  SqliteDb& d = db();
  rollback_on_failure(d, [&] {
    d.begin_if_needed();
    // Cameras of the session that links does not mention keep their rows: this method changes or
    // adds, but never deletes.
    Statement update =
        d.prepare("UPDATE video_data SET video_url = ?, video_time_offset = ? WHERE session_id = ? AND video_id = ?");
    Statement insert =
        d.prepare("INSERT INTO video_data (session_id, video_id, video_url, video_time_offset) VALUES (?, ?, ?, ?)");
    for (const auto& [camera, link] : links) {
      update.bind(1, std::string_view(link.url));
      update.bind(2, link.time_offset);
      update.bind(3, session_id);
      update.bind(4, camera);
      update.run();
      // SQLite counts the rows an UPDATE matched, even where the values stay the same, so saving
      // an unchanged link does not fall through to the insert and create a second row.
      if (d.changes() > 0) continue;
      // A camera without a row gets one, so a second camera's link is never lost.
      insert.bind(1, session_id);
      insert.bind(2, camera);
      insert.bind(3, std::string_view(link.url));
      insert.bind(4, link.time_offset);
      insert.run();
    }
    d.commit();
  });
}

VideoLinks DataStore::get_video_data(std::int64_t session_id) {
  auto guard = lock();
  Statement st = db().prepare(
      "SELECT video_id, video_url, video_time_offset FROM video_data WHERE session_id = ? ORDER BY video_id ASC");
  st.bind(1, session_id);
  VideoLinks out;
  while (st.step()) {
    // The result is keyed by camera, so if two rows share a video_id, the one read last is
    // returned.
    out[static_cast<int>(st.column_int(0))] = VideoLink{st.column_text(1), st.column_double(2)};
  }
  return out;
}

std::string DataStore::get_session_videos_dir() {
  if (!settings) throw DatastoreException("No settings: the videos folder is unknown");
  const std::filesystem::path dir = std::filesystem::path(settings->get_default_data_dir()) / "videos";
  std::error_code ec;
  // A folder that already exists is no error, and missing parents are created too. The error_code
  // form reports a failure without throwing, so it can be turned into the store's own exception
  // with the path in it.
  std::filesystem::create_directories(dir, ec);
  if (ec) throw DatastoreException("Could not create the videos folder " + dir.string() + ": " + ec.message());
  return dir.string();
}

void DataStore::_insert_channels(std::int64_t session_id, const std::vector<DatalogChannel>& channels) {
  // Smoothing is the fixed 1 in the text, so precision is the eighth column but the seventh mark.
  // No transaction is started here: init_session and add_missing_session_channels begin one first,
  // which keeps the rows together; outside one, SQLite would commit each insert by itself.
  Statement st = db().prepare(
      "INSERT INTO channel (session_id, name, units, min_value, max_value, sample_rate, smoothing, precision) "
      "VALUES (?, ?, ?, ?, ?, ?, 1, ?)");
  for (const DatalogChannel& c : channels) {
    st.bind(1, session_id);
    st.bind(2, std::string_view(c.name));
    st.bind(3, std::string_view(c.units));
    st.bind(4, c.min);
    st.bind(5, c.max);
    st.bind(6, c.sample_rate);
    st.bind(7, c.precision);
    st.run();
  }
}

}  // namespace velquist
