// The store's opening, schema, channel lists and name quoting (this file); sessions, samples, queries and
// the lap cache (datastore_records.cpp); log-file import and export (datalog_io.cpp).
#include "datastore/datastore.h"

#include "datastore/datastore_internal.h"
#include "datastore/wal_folder.h"
#include "channel/channel_names.h"
#include "kelvane/migration.h"
#include "util/log.h"
#include "util/utf8.h"

#include <spdlog/fmt/fmt.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <limits>
#include <set>
#include <string_view>
#include <unordered_map>

#include <fcntl.h>
#include <unistd.h>

namespace velquist {

namespace datastore_detail {

TimingLog::TimingLog(const char* name)
    : name_(name), start_(std::chrono::steady_clock::now()), exceptions_(std::uncaught_exceptions()) {}

TimingLog::~TimingLog() {
  if (std::uncaught_exceptions() != exceptions_) return;
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
  vlog::info("Datastore: {} function took {} ms", name_, ms);
}

std::string ascii_lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string quote_identifier(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '\0') continue;
    out += c;
    if (c == '"') out += '"';
  }
  return out + '"';
}

std::string trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n\f\v");
  return std::string(s.substr(first, last - first + 1));
}

// A name as stored, each byte beyond ASCII written as \xNN, so the log stays text.
std::string stored_bytes_text(const std::string& name) {
  std::string out;
  for (const char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      out += fmt::format("\\x{:02X}", b);
    }
  }
  return vlog::escape_controls(out);
}

}  // namespace datastore_detail

// ------------------------------------------------------------------------------------------ construction

DataStore::DataStore(std::string base_dir, DataBus* databus) : base_dir_(std::move(base_dir)), databus_(databus) {}

DataStore::~DataStore() { close(); }

std::string DataStore::current_status_message() const {
  std::lock_guard l(status_mutex_);
  return status_message_;
}

void DataStore::set_status_message(const std::string& message) {
  {
    std::lock_guard l(status_mutex_);
    if (status_message_ == message) return;
    status_message_ = message;
  }
  on_status_message.notify(message);
}

SqliteDb& DataStore::db() const {
  if (!db_) throw DatastoreException("Datastore is not open");
  return *db_;
}

Statement& DataStore::cached_statement(const std::string& sql) {
  auto it = statement_cache_.find(sql);
  if (it == statement_cache_.end()) it = statement_cache_.emplace(sql, db().prepare(sql)).first;
  return it->second;
}

// ------------------------------------------------------------------------------------------ opening

namespace {

// A newer version's schema is refused before anything is written to the store.
void refuse_unknown_migrations(kelvane::MigrationTool& tool) {
  const std::vector<std::string> unknown = tool.find_unknown_migrations();
  if (unknown.empty()) return;
  std::string names;
  for (const auto& name : unknown) names += (names.empty() ? "" : ", ") + name;
  throw DatastoreException("it was written by a newer version of the application (unknown schema migrations: " + names +
                           ")");
}

// A fold waits this long at most for another program reading the store, then leaves the rest of the log
// to the idle fold.
constexpr int STORE_FOLD_BUSY_WAIT_MS = 250;

// What keeps the store from being written, for the user: its folder, or else the file itself (checked
// with this thread's own rights, as SQLite met them).
std::string unwritable_part(const std::filesystem::path& path) {
  const std::filesystem::path folder = path.parent_path();
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) != 0) return folder.string();
  return path.string();
}

}  // namespace

void DataStore::open_db(const std::string& path) {
  auto guard = lock();
  if (db_) close();
  const std::string migrations =
      (std::filesystem::path(base_dir_) / "resource" / "datastore" / "migrations").string();
  try {
    try {
      open_for_writing(path, migrations);
    } catch (const SqliteError& e) {
      // (A path that names a folder or a device is no store whatever the rights.)
      std::error_code ec;
      const auto kind = std::filesystem::status(path, ec).type();
      if (!e.refuses_writing() || (kind != std::filesystem::file_type::regular && kind != std::filesystem::file_type::not_found)) {
        throw;
      }
      // A store the user may only read (a copy on a read-only medium, a folder of another user's) is
      // still read, as long as this version needs to write nothing to read it.
      vlog::warning("DataStore: {} cannot be written ({}); opening it for reading only", path, e.what());
      stop_folding();
      statement_cache_.clear();
      db_.reset();
      open_for_reading(path, migrations, e.what());
    }
  } catch (const std::exception& e) {
    set_status_message("Error initializing datastore");
    {
      std::lock_guard l(status_mutex_);
      open_error_ = e.what();
    }
    open_failed_ = true;
    vlog::error("DataStore: Error initializing datastore: {}", e.what());
    stop_folding();
    statement_cache_.clear();
    db_.reset();
    read_only_ = false;
    shown_names_.clear();
    unrepaired_names_.clear();
    throw;
  }
  {
    std::lock_guard l(status_mutex_);
    open_error_.clear();
  }
  is_open_ = true;
  open_failed_ = false;
  ++open_count_;
  set_status_message("");
}

void DataStore::open_for_writing(const std::string& path, const std::string& migrations) {
  {
    kelvane::MigrationTool tool(path, migrations);
    refuse_unknown_migrations(tool);
    tool.install();
    std::string names;
    const std::vector<kelvane::MigrationFile> pending = tool.find_migrations();
    for (const auto& m : pending) names += (names.empty() ? "" : ", ") + m.name();
    // A store an earlier version wrote is upgraded (its laps are rebuilt after the migrations), which
    // takes a while for a big one: the screens waiting for it say so.
    opening_stage_ = !pending.empty() && !tool.find_applied_migrations().empty() ? UPGRADING_STATUS : OPENING_STATUS;
    set_status_message(opening_stage_);
    vlog::info("DataStore: Applying db migrations: [{}]", names);
    tool.run_migrations();
    vlog::info("DataStore: db migrations complete");
    tool.close();
  }
  db_ = SqliteDb::open(path);
  // A file SQLite could open for reading only (its folder may be written, it may not).
  db_->require_writable();
  // A write-ahead log: a commit syncs that one file once, where a rollback journal syncs the journal, the
  // store and the folder (the recorder commits twice a second while it records). The file keeps the mode.
  db_->exec("PRAGMA journal_mode = WAL");
  // Every commit reaches the file's own pages once the store is idle for a moment.
  folder_ = std::make_unique<WalFolder>(path);
  db_->on_log_commit([folder = folder_.get()](int) { folder->wrote(); });
  repair_stored_names();
  _populate_channel_list();
  ensure_required_columns();
  ensure_channel_columns();
  give_back_room();
  update_laps_all_sessions();
}

void DataStore::open_for_reading(const std::string& path, const std::string& migrations, const std::string& why) {
  namespace fs = std::filesystem;
  const fs::path absolute = fs::absolute(path);
  const std::string folder = absolute.parent_path().string();
  const std::string what_to_do = "make " + folder + " and the files in it writable for this user, then start the program again";
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) throw DatastoreException("its folder " + folder + " does not exist (" + why + ")");
  if (!fs::exists(absolute, ec)) {
    throw DatastoreException("no session store can be made in " + folder + ", which this user may only read (" + why +
                             "): " + what_to_do);
  }
  try {
    db_ = SqliteDb::open_read_only(path);
  } catch (const SqliteError& e) {
    throw DatastoreException(std::string("it can be neither written nor read (") + e.what() + "): " + what_to_do);
  }
  const std::string needs_upgrade = "it must be upgraded for this version, which needs writing to it (" + why + "): " + what_to_do;
  {
    kelvane::MigrationTool tool(db_, migrations);
    refuse_unknown_migrations(tool);
    bool pending = true;
    try {
      pending = !tool.find_migrations().empty();
    } catch (const SqliteError&) {
      // No bookkeeping table: a store never set up.
    }
    if (pending) throw DatastoreException(needs_upgrade);
  }
  const std::set<std::string> columns = datapoint_columns();
  for (const std::string& name : REQUIRED_DATAPOINT_COLUMNS) {
    if (!columns.count(datastore_detail::ascii_lower(channel_column(name)))) throw DatastoreException(needs_upgrade);
  }
  show_unrepaired_names();
  _populate_channel_list();
  {
    std::lock_guard l(status_mutex_);
    read_only_reason_ = "this user may only read " + unwritable_part(absolute) + "; " + what_to_do;
  }
  read_only_ = true;
  vlog::warning("DataStore: the session store {} is open for reading only", path);
}

std::string DataStore::open_error() const {
  std::lock_guard l(status_mutex_);
  return open_error_;
}

std::string DataStore::read_only_reason() const {
  std::lock_guard l(status_mutex_);
  return read_only_reason_;
}

void DataStore::check_writable() const {
  if (read_only_) throw DatastoreException("the session store is read-only: " + read_only_reason());
}

void DataStore::close() {
  auto guard = lock();
  is_open_ = false;
  read_only_ = false;
  shown_names_.clear();
  unrepaired_names_.clear();
  stop_folding();
  statement_cache_.clear();
  if (db_) db_->rollback();
  db_.reset();
}

void DataStore::fold_log() {
  auto guard = lock();
  if (!db_ || !folder_) return;
  // Inside a transaction a fold would miss what it holds: the idle fold takes it later.
  if (!db_->autocommit()) return folder_->wrote();
  folder_->fold_now([this] {
    try {
      const SqliteDb::Checkpoint done = db_->checkpoint(SqliteDb::CheckpointMode::truncate, STORE_FOLD_BUSY_WAIT_MS);
      if (!done.complete) {
        vlog::info("DataStore: another program reading the store holds part of the write-ahead log; it is folded "
                   "into the store file later");
      }
      return done.complete;
    } catch (const std::exception& e) {
      vlog::warning("DataStore: could not fold the write-ahead log into the store file: {}", e.what());
      return false;
    }
  });
}

void DataStore::stop_folding() {
  if (db_) db_->on_log_commit(nullptr);
  folder_.reset();
}

std::uint64_t DataStore::idle_folds() const {
  auto guard = lock();
  return folder_ ? folder_->idle_folds() : 0;
}

void DataStore::ensure_required_columns() {
  for (const std::string& name : REQUIRED_DATAPOINT_COLUMNS) {
    try {
      db().exec("ALTER TABLE datapoint ADD " + name + " REAL;");
      vlog::info("Datastore: Added datapoint column name {}", name);
    } catch (const SqliteError& e) {
      vlog::debug("Datastore: Could not add datapoint column, it may already exist: {}", e.what());
    }
  }
}

std::vector<std::pair<std::string, std::string>> DataStore::moved_channel_columns(const std::vector<std::string>& names,
                                                                                  std::set<std::string>& columns) {
  using datastore_detail::ascii_lower;
  // The longest name first: "channel:channel:id" leaves its column before "channel:id" takes that name.
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
    return _scrub_sql_value(a).size() > _scrub_sql_value(b).size();
  });
  std::vector<std::pair<std::string, std::string>> moves;
  for (const std::string& name : sorted) {
    if (!is_usable_channel_name(name)) continue;
    const std::string plain = _scrub_sql_value(name);
    const std::string column = channel_column(name);
    if (column == plain) continue;  // the column it always had
    const std::string lower_plain = ascii_lower(plain);
    // A key column itself held no channel's values of its own (a channel named id wrote the row id).
    if (std::any_of(DATAPOINT_KEY_COLUMNS.begin(), DATAPOINT_KEY_COLUMNS.end(),
                    [&](const std::string& key) { return lower_plain == ascii_lower(_scrub_sql_value(key)); })) {
      continue;
    }
    // A store of this version has the column already; one of an earlier version has the plain one.
    if (columns.count(ascii_lower(column)) || !columns.count(lower_plain)) continue;
    columns.erase(lower_plain);
    columns.insert(ascii_lower(column));
    moves.emplace_back(plain, column);
  }
  return moves;
}

void DataStore::ensure_channel_columns() {
  SqliteDb& d = db();
  std::set<std::string> columns = datapoint_columns();
  std::vector<std::string> names;
  {
    Statement rows = d.prepare("SELECT DISTINCT name FROM channel");
    while (rows.step()) names.push_back(rows.column_text(0));
  }
  // A store written before channels named like a key column got their own: a channel named
  // "channel:id" has its values in the column "channel:id", which is now the column of a channel
  // named Id. Its values move to its own column before that column is made for Id.
  const std::vector<std::pair<std::string, std::string>> moves = moved_channel_columns(names, columns);
  std::vector<std::string> missing;
  for (const std::string& name : names) {
    if (is_usable_channel_name(name) && !columns.count(datastore_detail::ascii_lower(channel_column(name)))) {
      missing.push_back(name);
    }
  }
  if (missing.empty() && moves.empty()) return;
  const bool own_transaction = d.autocommit();
  try {
    d.begin_if_needed();
    for (const auto& [from, to] : moves) {
      d.exec("ALTER TABLE datapoint RENAME COLUMN " + from + " TO " + to);
      vlog::info("Datastore: Renamed datapoint column {} to {}, its channel's column now", vlog::escape_controls(from),
                 vlog::escape_controls(to));
    }
    for (const std::string& name : missing) {
      const std::string column = channel_column(name);
      if (columns.insert(datastore_detail::ascii_lower(column)).second) {
        d.exec("ALTER TABLE datapoint ADD " + column + " REAL");
        vlog::info("Datastore: Added datapoint column name {}", vlog::escape_controls(column));
      }
      // Before, a channel named id wrote into the row id itself.
      if (datastore_detail::ascii_lower(_scrub_sql_value(name)) != "\"id\"") continue;
      Statement copy = d.prepare("UPDATE datapoint SET " + column +
                                 " = id WHERE sample_id IN (SELECT sample.id FROM sample JOIN channel ON "
                                 "channel.session_id = sample.session_id WHERE channel.name = ?)");
      copy.bind(1, std::string_view(name));
      copy.run();
    }
    if (own_transaction) d.commit();
  } catch (...) {
    if (own_transaction) d.rollback();
    throw;
  }
}

std::vector<DataStore::StoredNameRepair> DataStore::plan_name_repairs() {
  using datastore_detail::ascii_lower;
  SqliteDb& d = db();
  // A name as stored, first met first: a channel row's, else a datapoint column's that no row names.
  std::vector<StoredNameRepair> repairs;
  std::set<std::string> taken;  // channel_name_key of every name that stays
  // The repair of the names and column that key to one column, made at the first.
  const auto repair_at = [&](const std::string& key) -> StoredNameRepair& {
    for (StoredNameRepair& r : repairs) {
      if (r.column_key == key) return r;
    }
    return repairs.emplace_back(StoredNameRepair{key, {}, std::nullopt, {}});
  };
  {
    Statement rows = d.prepare("SELECT name FROM channel WHERE name IS NOT NULL GROUP BY name ORDER BY min(rowid)");
    while (rows.step()) {
      std::string name = rows.column_text(0);
      if (is_valid_utf8(name)) {
        taken.insert(channel_name_key(name));
        continue;
      }
      repair_at(ascii_lower(channel_column(name))).names.push_back(std::move(name));
    }
  }
  {
    Statement info = d.prepare("PRAGMA table_info(datapoint)");
    while (info.step()) {
      std::string column = info.column_text(1);
      if (is_valid_utf8(column)) {
        taken.insert(channel_name_key(column));
        continue;
      }
      repair_at(ascii_lower(_scrub_sql_value(column))).column = std::move(column);
    }
  }
  // One rule with the live channel list's: the first keeps the repaired name, a later one that repairs alike
  // (or like a name that stays) takes "<name> 2".
  for (StoredNameRepair& r : repairs) {
    r.repaired = unused_channel_name(stored_name(r.names.empty() ? *r.column : r.names.front()), taken,
                                     std::numeric_limits<std::size_t>::max());
    taken.insert(channel_name_key(r.repaired));
  }
  return repairs;
}

void DataStore::show_unrepaired_names() {
  shown_names_.clear();
  unrepaired_names_.clear();
  for (StoredNameRepair& r : plan_name_repairs()) {
    for (const std::string& name : r.names) shown_names_.emplace(name, r.repaired);
    if (r.column) shown_names_.emplace(*r.column, r.repaired);
    vlog::info("DataStore: the channel name '{}', stored by an earlier version in a form other than UTF-8, is shown as "
               "'{}' while the store is open for reading only",
               datastore_detail::stored_bytes_text(r.names.empty() ? *r.column : r.names.front()),
               vlog::escape_controls(r.repaired));
    std::string repaired = r.repaired;
    unrepaired_names_.emplace(std::move(repaired), std::move(r));
  }
}

std::string DataStore::column_of(const std::string& name) const {
  if (!unrepaired_names_.empty()) {
    const auto it = unrepaired_names_.find(name);
    if (it != unrepaired_names_.end() && it->second.column) return datastore_detail::quote_identifier(*it->second.column);
  }
  return channel_column(name);
}

std::vector<std::string> DataStore::stored_names_of(const std::string& name) const {
  if (!unrepaired_names_.empty()) {
    const auto it = unrepaired_names_.find(name);
    if (it != unrepaired_names_.end() && !it->second.names.empty()) return it->second.names;
  }
  return {name};
}

void DataStore::repair_stored_names() {
  SqliteDb& d = db();
  using Repair = StoredNameRepair;
  const std::vector<Repair> repairs = plan_name_repairs();
  if (repairs.empty()) return;
  const bool own_transaction = d.autocommit();
  try {
    d.begin_if_needed();
    for (const Repair& r : repairs) {
      if (r.column) {
        d.exec("ALTER TABLE datapoint RENAME COLUMN " + datastore_detail::quote_identifier(*r.column) + " TO " +
               channel_column(r.repaired));
      }
      for (const std::string& name : r.names) {
        for (const char* table : {"channel", "lap_aggregate"}) {
          Statement rename = d.prepare(std::string("UPDATE ") + table + " SET name = ? WHERE name = ?");
          rename.bind(1, std::string_view(r.repaired));
          rename.bind(2, std::string_view(name));
          rename.run();
        }
      }
    }
    if (own_transaction) d.commit();
  } catch (const std::exception& e) {
    if (own_transaction) d.rollback();
    // The sessions stay readable as they were; the next open tries again. SQLite's reason may quote the
    // stored name, which came from the logger.
    vlog::error("DataStore: could not repair the channel names stored in a form other than UTF-8: {}",
                vlog::outside_text(e.what()));
    return;
  }
  statement_cache_.clear();
  for (const Repair& r : repairs) {
    for (const std::string& name : r.names.empty() ? std::vector<std::string>{*r.column} : r.names) {
      vlog::info("DataStore: the channel name '{}', stored by an earlier version in a form other than UTF-8, is now '{}'",
                 datastore_detail::stored_bytes_text(name), vlog::escape_controls(r.repaired));
    }
  }
}

void DataStore::give_back_room() {
  // A store whose sessions were deleted while columns stayed for good may have no room left for a
  // recording: its unused columns go once. The store opens whatever becomes of that.
  try {
    const std::size_t limit = static_cast<std::size_t>(db().column_limit());
    if (datapoint_columns().size() + LOGGER_CHANNEL_RESERVE <= limit) return;
    drop_unused_columns();
  } catch (const std::exception& e) {
    vlog::error("DataStore: could not drop the datapoint columns no session uses: {}", e.what());
  }
}

// ------------------------------------------------------------------------------------------ names and units

std::string DataStore::stored_name(std::string_view name) { return datastore_detail::trim(to_valid_utf8(name)); }

std::string DataStore::stored_units(std::string_view units) {
  std::string out = to_valid_utf8(units);
  out.erase(std::remove_if(out.begin(), out.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7f'; }),
            out.end());
  return datastore_detail::trim(out);
}

// ------------------------------------------------------------------------------------------ quoting, columns

std::string DataStore::_scrub_sql_value(const std::string& name) {
  std::string out = datastore_detail::trim(name);
  // No double quote ends the identifier early, and no NUL byte ends the statement's text inside it.
  out.erase(std::remove_if(out.begin(), out.end(), [](char c) { return c == '"' || c == '\0'; }), out.end());
  return '"' + out + '"';
}

bool DataStore::has_unkept_character(const std::string& name) {
  return name.find_first_of(std::string_view("\0\n", 2)) != std::string::npos;
}

bool DataStore::is_usable_channel_name(const std::string& name) {
  return _scrub_sql_value(name).size() > 2 && !has_unkept_character(name);
}

std::string DataStore::channel_column(const std::string& name) {
  std::string quoted = _scrub_sql_value(name);
  // The name between the quotes, in lower case and without the prefixes in front of it.
  std::string_view bare(quoted);
  bare = bare.substr(1, bare.size() - 2);
  const std::string lower = datastore_detail::ascii_lower(std::string(bare));
  std::string_view key(lower);
  while (key.substr(0, CHANNEL_COLUMN_PREFIX.size()) == CHANNEL_COLUMN_PREFIX) key.remove_prefix(CHANNEL_COLUMN_PREFIX.size());
  const bool is_key = std::find(DATAPOINT_KEY_COLUMNS.begin(), DATAPOINT_KEY_COLUMNS.end(), key) != DATAPOINT_KEY_COLUMNS.end();
  if (is_key) quoted.insert(1, CHANNEL_COLUMN_PREFIX);
  return quoted;
}

std::vector<std::string> DataStore::column_refusals(const std::vector<std::string>& names) {
  std::vector<std::string> out(names.size());
  std::unordered_map<std::string, std::size_t> owners;  // lower-case column -> the name that has it
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (has_unkept_character(names[i])) {
      out[i] = "its name holds a NUL byte or a line feed, which no stored or exported name keeps";
      continue;
    }
    if (!is_usable_channel_name(names[i])) {
      out[i] = "nothing is left of its name once quoted";
      continue;
    }
    const auto [it, added] = owners.emplace(datastore_detail::ascii_lower(channel_column(names[i])), i);
    if (!added) out[i] = "its column is that of channel '" + names[it->second] + "'";
  }
  return out;
}

std::set<std::string> DataStore::datapoint_columns() {
  std::set<std::string> columns;
  Statement info = db().prepare("PRAGMA table_info(datapoint)");
  while (info.step()) columns.insert(datastore_detail::ascii_lower(_scrub_sql_value(info.column_text(1))));
  return columns;
}

void DataStore::check_column_room(const std::vector<DatalogChannel>& channels, std::size_t keep_free) {
  auto guard = lock();
  std::set<std::string> columns = datapoint_columns();
  const std::size_t in_use = columns.size();
  for (const DatalogChannel& channel : channels) columns.insert(datastore_detail::ascii_lower(channel_column(channel.name)));
  const std::size_t limit = static_cast<std::size_t>(db().column_limit());
  // A sample's insert names sample_id and every channel: both must stay within the limit.
  if (channels.size() + 1 > limit) {
    throw DatastoreException("too many channels: a session holds at most " + std::to_string(limit - 1) + ", this one has " +
                             std::to_string(channels.size()));
  }
  const std::size_t usable = limit > keep_free ? limit - keep_free : 0;
  if (columns.size() > usable) {
    std::string room = "the session store has room for " + std::to_string(usable > in_use ? usable - in_use : 0) + " more";
    if (keep_free > 0) room += " (" + std::to_string(keep_free) + " stay free for recording the logger's channels)";
    throw DatastoreException("too many channels: " + room + ", this one brings " + std::to_string(columns.size() - in_use) +
                             " new ones");
  }
}

void DataStore::_extend_datalog_channels(const std::vector<DatalogChannel>& channels) {
  auto guard = lock();
  SqliteDb& d = db();
  // Inside the caller's transaction when there is one, so that a failure after this takes the new
  // columns back with everything else; SQLite's DDL is transactional.
  const bool own_transaction = d.autocommit();
  try {
    d.begin_if_needed();
    add_datalog_columns(channels);
    if (own_transaction) d.commit();
  } catch (...) {
    if (own_transaction) d.rollback();
    throw;
  }
}

void DataStore::add_datalog_columns(const std::vector<DatalogChannel>& channels) {
  std::set<std::string> columns = datapoint_columns();
  for (const DatalogChannel& channel : channels) {
    const std::string column = channel_column(channel.name);
    if (columns.insert(datastore_detail::ascii_lower(column)).second) {
      db().exec("ALTER TABLE datapoint ADD " + column + " REAL");
    }
  }
  std::set<std::string> indexes;
  {
    Statement list = db().prepare("PRAGMA index_list(datapoint)");
    while (list.step()) indexes.insert(list.column_text(1));
  }
  for (const DatalogChannel& channel : channels) {
    if (std::find(EXTRA_INDEX_CHANNELS.begin(), EXTRA_INDEX_CHANNELS.end(), channel.name) ==
        EXTRA_INDEX_CHANNELS.end()) {
      continue;
    }
    const std::string index = channel.name + "_index_id";
    if (indexes.insert(index).second) {
      db().exec("CREATE INDEX " + _scrub_sql_value(index) + " on datapoint(" + channel_column(channel.name) + ")");
    }
  }
}

std::size_t DataStore::drop_unused_columns(const std::optional<std::set<std::string>>& among) {
  auto guard = lock();
  SqliteDb& d = db();
  using datastore_detail::ascii_lower;
  std::set<std::string> named;
  {
    Statement names = d.prepare("SELECT DISTINCT name FROM channel");
    while (names.step()) named.insert(ascii_lower(channel_column(names.column_text(0))));
  }
  for (const std::string& name : REQUIRED_DATAPOINT_COLUMNS) named.insert(ascii_lower(channel_column(name)));
  for (const std::string& name : DATAPOINT_KEY_COLUMNS) named.insert(ascii_lower(_scrub_sql_value(name)));

  struct Column {
    std::string name;
    std::string definition;
    bool drop = false;
  };
  std::vector<Column> columns;
  std::vector<std::size_t> candidates;
  std::vector<std::string> key;
  {
    Statement info = d.prepare("PRAGMA table_info(datapoint)");
    while (info.step()) {
      Column c;
      c.name = info.column_text(1);
      c.definition = datastore_detail::quote_identifier(c.name);
      if (const std::string type = info.column_text(2); !type.empty()) c.definition += " " + type;
      if (info.column_int(3) != 0) c.definition += " NOT NULL";
      if (!info.is_null(4)) c.definition += " DEFAULT " + info.column_text(4);
      if (info.column_int(5) > 0) key.push_back(datastore_detail::quote_identifier(c.name));
      const std::string quoted = ascii_lower(_scrub_sql_value(c.name));
      if (info.column_int(5) == 0 && !named.count(quoted) && (!among || among->count(quoted))) {
        candidates.push_back(columns.size());
      }
      columns.push_back(std::move(c));
    }
  }
  if (candidates.empty()) return 0;
  // A column that still holds a value stays: the data bus's derived channels are stored with every sample,
  // also by sessions that have no channel row for them. One pass counts every candidate.
  {
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      sql += (i ? ", count(" : "count(") + datastore_detail::quote_identifier(columns[candidates[i]].name) + ")";
    }
    Statement counts = d.prepare(sql + " FROM datapoint");
    if (!counts.step()) return 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) columns[candidates[i]].drop = counts.column_int(static_cast<int>(i)) == 0;
  }
  std::set<std::string> dropped;
  for (const Column& c : columns) {
    if (c.drop) dropped.insert(ascii_lower(c.name));
  }
  if (dropped.empty()) return 0;

  // The indexes of the kept columns come back after the copy; one of a dropped column goes with it.
  std::vector<std::string> indexes;
  {
    Statement list = d.prepare(
        "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = 'datapoint' AND sql IS NOT NULL");
    while (list.step()) {
      const std::string name = list.column_text(0);
      bool kept = true;
      Statement info = d.prepare("PRAGMA index_info(" + datastore_detail::quote_identifier(name) + ")");
      while (info.step()) {
        if (!info.is_null(2) && dropped.count(ascii_lower(info.column_text(2)))) kept = false;
      }
      if (kept) indexes.push_back(list.column_text(1));
    }
  }

  // One copy of the kept columns: ALTER TABLE ... DROP COLUMN rewrites every row once per column, which
  // for the hundreds of columns of a wide log would hold the store for many minutes.
  std::string definitions;
  std::string names;
  for (const Column& c : columns) {
    if (c.drop) continue;
    std::string definition = c.definition;
    if (key.size() == 1 && key.front() == datastore_detail::quote_identifier(c.name)) definition += " PRIMARY KEY";
    definitions += (definitions.empty() ? "" : ", ") + definition;
    names += (names.empty() ? "" : ", ") + datastore_detail::quote_identifier(c.name);
  }
  if (key.size() > 1) {
    std::string list;
    for (const std::string& k : key) list += (list.empty() ? "" : ", ") + k;
    definitions += ", PRIMARY KEY (" + list + ")";
  }
  const bool own_transaction = d.autocommit();
  try {
    d.begin_if_needed();
    d.exec("CREATE TABLE datapoint_kept (" + definitions + ")");
    d.exec("INSERT INTO datapoint_kept (" + names + ") SELECT " + names + " FROM datapoint");
    d.exec("DROP TABLE datapoint");
    d.exec("ALTER TABLE datapoint_kept RENAME TO datapoint");
    for (const std::string& sql : indexes) d.exec(sql);
    if (own_transaction) d.commit();
  } catch (...) {
    if (own_transaction) d.rollback();
    throw;
  }
  // Kept statements may name a column that is gone.
  statement_cache_.clear();
  vlog::info("DataStore: dropped {} datapoint columns no session uses", dropped.size());
  return dropped.size();
}

std::int64_t DataStore::_get_last_table_id(const std::string& table) {
  auto guard = lock();
  Statement st = db().prepare("SELECT seq FROM SQLITE_SEQUENCE WHERE name = ?");
  st.bind(1, std::string_view(table));
  return st.step() ? st.column_int(0) : 0;
}

// ------------------------------------------------------------------------------------------ channel lists

std::vector<DatalogChannel> DataStore::read_channel_rows(std::optional<std::int64_t> session_id) {
  auto guard = lock();
  std::string sql =
      "SELECT DISTINCT name, units, min_value, max_value, sample_rate, smoothing, precision FROM channel";
  if (session_id) sql += " WHERE session_id = ?";
  sql += " ORDER BY name ASC, min_value ASC, max_value DESC, sample_rate DESC";
  Statement st = db().prepare(sql);
  if (session_id) st.bind(1, *session_id);
  std::vector<DatalogChannel> out;
  while (st.step()) {
    out.emplace_back(st.column_text(0), st.column_text(1), st.column_double(2), st.column_double(3),
                     static_cast<int>(st.column_int(4)), static_cast<int>(st.column_int(5)),
                     static_cast<int>(st.column_int(6)));
  }
  if (!shown_names_.empty()) {
    bool renamed = false;
    for (DatalogChannel& c : out) {
      if (const auto it = shown_names_.find(c.name); it != shown_names_.end()) {
        c.name = it->second;
        renamed = true;
      }
    }
    // Still in name order, as SQLite's binary collation orders them.
    if (renamed) {
      std::stable_sort(out.begin(), out.end(), [](const DatalogChannel& a, const DatalogChannel& b) { return a.name < b.name; });
    }
  }
  return out;
}

std::vector<DatalogChannel> DataStore::get_channel_list(std::optional<std::int64_t> session_id) {
  std::vector<DatalogChannel> channels = read_channel_rows(session_id);
  // Utc to the front, then Interval before it.
  for (const char* first : {"Utc", "Interval"}) {
    auto it = std::find_if(channels.begin(), channels.end(), [&](const DatalogChannel& c) { return c.name == first; });
    if (it != channels.end()) std::rotate(channels.begin(), it, it + 1);
  }
  return channels;
}

void DataStore::_populate_channel_list() {
  std::vector<DatalogChannel> merged;
  std::unordered_map<std::string, std::size_t> index;
  for (const DatalogChannel& row : get_channel_list()) {
    auto [it, added] = index.emplace(row.name, merged.size());
    if (added) merged.emplace_back(row.name);
    DatalogChannel& entry = merged[it->second];
    if (row.max - row.min > entry.max - entry.min) {
      entry.min = row.min;
      entry.max = row.max;
      entry.sample_rate = row.sample_rate;
      entry.units = row.units;
      entry.precision = row.precision;
    }
  }
  std::lock_guard l(channels_mutex_);
  channel_list_ = std::move(merged);
}

std::vector<DatalogChannel> DataStore::channel_list() const {
  std::lock_guard l(channels_mutex_);
  return channel_list_;
}

bool DataStore::channel_exists(const std::string& name) const {
  std::lock_guard l(channels_mutex_);
  return std::any_of(channel_list_.begin(), channel_list_.end(), [&](const DatalogChannel& c) { return c.name == name; });
}

DatalogChannel DataStore::get_channel(const std::string& name) const {
  std::lock_guard l(channels_mutex_);
  for (const DatalogChannel& c : channel_list_) {
    if (c.name == name) return c;
  }
  throw DatastoreException("Unknown channel: " + name);
}

// ------------------------------------------------------------------------------------------ time and numbers

double DataStore::unix_time() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  const std::time_t as_utc = timegm(&local);
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000;
  return static_cast<double>(as_utc) + static_cast<double>(micros) / 1e6;
}

std::string DataStore::format_real(double value) {
  std::string out;
  append_real(out, value);
  return out;
}

void DataStore::append_real(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "nan";
    return;
  }
  if (std::isinf(value)) {
    out += value > 0 ? "inf" : "-inf";
    return;
  }
  // The shortest digits that read back exactly, and the decimal exponent. No allocation: the export writes
  // every value of a session through here.
  char buf[64];
  const char* p = buf;
  const char* const end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific).ptr;
  if (*p == '-') {
    out += '-';
    ++p;
  }
  const char* const e = std::find(p, end, 'e');
  char digits[32];
  std::size_t count = 0;
  for (const char* q = p; q < e; ++q) {
    if (*q != '.') digits[count++] = *q;
  }
  int exp10 = 0;
  std::from_chars(e + 2, end, exp10);
  if (e[1] == '-') exp10 = -exp10;
  // Position of the decimal point relative to the digits.
  const int decpt = exp10 + 1;
  if (decpt <= -4 || decpt > 16) {
    out += digits[0];
    if (count > 1) {
      out += '.';
      out.append(digits + 1, count - 1);
    }
    char ebuf[16];
    std::snprintf(ebuf, sizeof ebuf, "e%c%02d", exp10 < 0 ? '-' : '+', std::abs(exp10));
    out += ebuf;
  } else if (decpt <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-decpt), '0');
    out.append(digits, count);
  } else if (static_cast<std::size_t>(decpt) >= count) {
    out.append(digits, count);
    out.append(static_cast<std::size_t>(decpt) - count, '0');
    out += ".0";
  } else {
    out.append(digits, static_cast<std::size_t>(decpt));
    out += '.';
    out.append(digits + decpt, count - static_cast<std::size_t>(decpt));
  }
}

}  // namespace velquist
