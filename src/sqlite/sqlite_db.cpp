/*
 * Opens SQLite connections, runs statements on them and turns SQLite's result codes into
 * SqliteError. Both ways of opening go through open_with, which sets every connection up alike;
 * SQL then runs directly through exec or as a Statement made by prepare. Each Statement shares
 * ownership of its SqliteDb, so the connection outlives the statements made from it. For a
 * Statement the order is bind, step until it returns false, then reset before binding again. The
 * transaction helpers keep no flag of their own but ask SQLite whether a transaction is open.
 */
#include "sqlite/sqlite_db.h"

#include <sqlite3.h>

#include <cctype>
#include <filesystem>
#include <limits>

namespace velquist {

bool SqliteError::refuses_writing() const {
  // Extended result codes carry the primary code in their low byte: 1032 (SQLITE_READONLY_DBMOVED)
  // & 0xff gives 8, SQLITE_READONLY.
  const int primary = code_ & 0xff;
  return primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN || primary == SQLITE_PERM || primary == SQLITE_AUTH;
}

// ------------------------------------------------------------------------------------------ SqliteDb

namespace {

// Another process (or a store opened twice) waits a little instead of failing at once.
constexpr int SQLITE_BUSY_TIMEOUT_MS = 5000;

// A path as an SQLite file URI: every byte but the unreserved ones and '/' percent-encoded.
std::string file_uri(const std::string& path) {
  // The encoding keeps a '?', '#' or '%' in a file name from being read as URI syntax. A space
  // (0x20) becomes "%20": the high four bits pick '2', the low four '0'.
  static const char* hex = "0123456789ABCDEF";
  std::string out = "file:";
  for (const char ch : std::filesystem::absolute(path).string()) {
    // The cast to unsigned matters for bytes above 0x7F: isalnum is undefined for negative values,
    // and the shift below must give an index from 0 to 15.
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out += ch;
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Reads the schema: the first statement a connection runs opens the file and, in write-ahead-log mode,
// its log and shared memory.
void read_schema(SqliteDb& db) { db.exec("SELECT count(*) FROM sqlite_master"); }

}  // namespace

std::shared_ptr<SqliteDb> SqliteDb::open_with(const std::string& name, int flags, const std::string& path) {
  sqlite3* raw = nullptr;
  // FULLMUTEX puts the connection in serialized mode, so SQLite itself locks around calls from
  // several threads.
  const int rc = sqlite3_open_v2(name.c_str(), &raw, flags | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails. The message belongs to that
    // handle, so it is copied before the close; closing a null handle does nothing.
    std::string message = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    sqlite3_close_v2(raw);
    throw SqliteError("unable to open database file " + path + ": " + message, rc);
  }
  // The constructor is private, so make_shared cannot be used. From here on the destructor closes
  // the handle.
  std::shared_ptr<SqliteDb> db(new SqliteDb(raw));
  // A double-quoted word that names no column is an error, not a text.
  sqlite3_db_config(raw, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  sqlite3_db_config(raw, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, SQLITE_BUSY_TIMEOUT_MS);
  return db;
}

std::shared_ptr<SqliteDb> SqliteDb::open(const std::string& path) {
  return open_with(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, path);
}

std::shared_ptr<SqliteDb> SqliteDb::open_read_only(const std::string& path) {
  std::shared_ptr<SqliteDb> db = open_with(path, SQLITE_OPEN_READONLY, path);
  try {
    // SQLite opens files lazily, so a file that cannot be read would otherwise fail only at the
    // caller's first query, too late for the fallback below.
    read_schema(*db);
    return db;
  } catch (const SqliteError& e) {
    // A folder this user may not write: SQLite cannot make the log's shared memory beside the file. The
    // file alone can be read as it stands (immutable: no lock, no log), unless a log with commits not
    // folded into it lies beside it, which only that shared memory would let us read.
    std::error_code ec;
    // A missing log sets ec and an empty one has size 0; both mean the file alone is complete
    // enough to read.
    const auto wal_size = std::filesystem::file_size(path + "-wal", ec);
    if (!ec && wal_size > 0) {
      throw SqliteError(std::string(e.what()) + " (its latest changes are in " + path +
                            "-wal, which can only be read where the folder may be written)",
                        e.code());
    }
    std::shared_ptr<SqliteDb> as_is = open_with(file_uri(path) + "?immutable=1", SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, path);
    try {
      read_schema(*as_is);
    } catch (const SqliteError&) {
      // The first failure is reported, not that of the immutable attempt, since it describes the
      // ordinary way of opening.
      throw e;
    }
    return as_is;
  }
}

SqliteDb::~SqliteDb() {
  // Statements still alive keep the connection until they are finalised.
  if (db_) sqlite3_close_v2(db_);
}

std::string SqliteDb::errmsg() const { return db_ ? sqlite3_errmsg(db_) : "no connection"; }

void SqliteDb::check(int rc, std::string_view what) const {
  if (rc == SQLITE_OK) return;
  throw SqliteError(std::string(what) + ": " + errmsg(), rc);
}

void SqliteDb::exec(std::string_view sql) {
  char* error = nullptr;
  // sqlite3_exec needs a terminated string, which a string_view does not promise.
  const std::string text(sql);
  const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    // The error text is allocated by SQLite, so it is copied and then freed before the throw.
    std::string message = error ? error : sqlite3_errstr(rc);
    sqlite3_free(error);
    throw SqliteError(message, rc);
  }
}

// shared_from_this needs an object already owned by a shared_ptr, which open_with ensures.
Statement SqliteDb::prepare(std::string_view sql) { return Statement(shared_from_this(), sql); }

// A new limit of -1 changes nothing and only returns the current one.
int SqliteDb::column_limit() const { return sqlite3_limit(db_, SQLITE_LIMIT_COLUMN, -1); }

bool SqliteDb::autocommit() const { return sqlite3_get_autocommit(db_) != 0; }

// Calls do not nest: a second call joins the open transaction, and the first commit ends it for
// all callers.
void SqliteDb::begin_if_needed() {
  if (autocommit()) exec("BEGIN");
}

void SqliteDb::commit() {
  if (!autocommit()) exec("COMMIT");
}

void SqliteDb::rollback() noexcept {
  // SQLite rolls back by itself after some errors, such as a full disk; a ROLLBACK would then fail
  // for want of a transaction.
  if (autocommit()) return;
  sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool SqliteDb::read_only() const { return sqlite3_db_readonly(db_, "main") == 1; }

void SqliteDb::require_writable() const {
  // The code is chosen so that refuses_writing() is true for this error, as for one SQLite reports
  // itself.
  if (read_only()) throw SqliteError("attempt to write a readonly database", SQLITE_READONLY);
}

SqliteDb::Checkpoint SqliteDb::checkpoint(CheckpointMode mode, int busy_wait_ms) {
  const bool waits = mode != CheckpointMode::passive;
  if (waits) sqlite3_busy_timeout(db_, busy_wait_ms);
  Checkpoint out;
  const int rc = sqlite3_wal_checkpoint_v2(
      db_, nullptr, waits ? SQLITE_CHECKPOINT_TRUNCATE : SQLITE_CHECKPOINT_PASSIVE, &out.log_frames, &out.folded_frames);
  // The usual timeout is restored before the result is examined, so that a throw cannot leave the
  // shorter wait in place.
  if (waits) sqlite3_busy_timeout(db_, SQLITE_BUSY_TIMEOUT_MS);
  // Busy is an ordinary outcome, returned with complete false. The mask also catches extended
  // forms of it.
  if (rc != SQLITE_OK && (rc & 0xff) != SQLITE_BUSY) throw SqliteError("checkpoint: " + errmsg(), rc);
  // A passive run can succeed and still leave frames behind: 120 in the log and 80 folded is not
  // complete. Outside write-ahead-log mode both counts are -1, which counts as complete.
  out.complete = rc == SQLITE_OK && out.log_frames == out.folded_frames;
  return out;
}

// A later call replaces the earlier listener. An empty function stops the notices but keeps the
// automatic checkpoint.
void SqliteDb::on_log_commit(std::function<void(int frames)> listener) {
  log_commit_ = std::move(listener);
  sqlite3_wal_hook(
      db_,
      [](void* self, sqlite3* db, const char* name, int frames) -> int {
        // What SQLite's own hook, which this one replaces, does.
        if (frames >= AUTO_CHECKPOINT_FRAMES) sqlite3_wal_checkpoint(db, name);
        auto* me = static_cast<SqliteDb*>(self);
        // The count was taken before the checkpoint above, so a log of 1000 frames is reported as
        // 1000 even if it was just folded.
        if (me->log_commit_) me->log_commit_(frames);
        return SQLITE_OK;
      },
      this);
}

std::int64_t SqliteDb::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }

int SqliteDb::changes() const { return sqlite3_changes(db_); }

// ------------------------------------------------------------------------------------------ Statement

Statement::Statement(std::shared_ptr<SqliteDb> db, std::string_view sql) : db_(std::move(db)) {
  // The length is passed because the view may not be terminated. Only the first statement in the
  // text is compiled; the rest is ignored.
  const int rc =
      sqlite3_prepare_v2(db_->handle(), sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = db_->errmsg();
    // The destructor does not run when a constructor throws, so the cleanup happens here.
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    throw SqliteError(message, rc);
  }
}

Statement::~Statement() {
  if (stmt_) sqlite3_finalize(stmt_);
}

Statement::Statement(Statement&& other) noexcept : db_(std::move(other.db_)), stmt_(other.stmt_) {
  other.stmt_ = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    // The old statement is finalised before db_ is replaced, as that may release the last
    // reference to its connection.
    if (stmt_) sqlite3_finalize(stmt_);
    db_ = std::move(other.db_);
    stmt_ = other.stmt_;
    other.stmt_ = nullptr;
  }
  return *this;
}

void Statement::check_bind(int rc, int index) const {
  if (rc != SQLITE_OK) throw SqliteError("bind parameter " + std::to_string(index) + ": " + db_->errmsg(), rc);
}

void Statement::bind(int index, std::nullopt_t) { check_bind(sqlite3_bind_null(stmt_, index), index); }

void Statement::bind(int index, std::int64_t value) { check_bind(sqlite3_bind_int64(stmt_, index, value), index); }

void Statement::bind(int index, double value) { check_bind(sqlite3_bind_double(stmt_, index, value), index); }

void Statement::bind(int index, std::optional<double> value) {
  if (value) {
    bind(index, *value);
  } else {
    bind(index, std::nullopt);
  }
}

void Statement::bind(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's buffer may go away before the
  // statement runs.
  check_bind(sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8), index);
}

void Statement::bind(int index, const SqlValue& value) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          bind(index, std::nullopt);
        } else if constexpr (std::is_same_v<T, std::string>) {
          // The explicit view picks the text overload; a plain std::string would convert equally
          // well to SqlValue and be ambiguous.
          bind(index, std::string_view(v));
        } else {
          bind(index, v);
        }
      },
      value);
}

void Statement::bind_all(const std::vector<SqlValue>& values) {
  // Surplus values throw from check_bind; parameters beyond the list keep their earlier binding.
  for (std::size_t i = 0; i < values.size(); ++i) bind(static_cast<int>(i + 1), values[i]);
}

bool Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // The message is copied before the reset, which leaves the statement ready to run again after
  // the failure.
  const std::string message = db_->errmsg();
  sqlite3_reset(stmt_);
  throw SqliteError(message, rc);
}

void Statement::run() {
  while (step()) {
  }
  // Without the reset, the next bind on this statement would be refused as misuse.
  sqlite3_reset(stmt_);
}

void Statement::reset() { sqlite3_reset(stmt_); }

int Statement::column_count() const { return sqlite3_column_count(stmt_); }

std::string Statement::column_name(int index) const {
  const char* name = sqlite3_column_name(stmt_, index);
  // SQLite returns null for an index out of range, and a std::string must not be built from null.
  return name ? name : "";
}

bool Statement::is_null(int index) const { return sqlite3_column_type(stmt_, index) == SQLITE_NULL; }

std::int64_t Statement::column_int(int index) const { return sqlite3_column_int64(stmt_, index); }

double Statement::column_double(int index) const { return sqlite3_column_double(stmt_, index); }

std::optional<double> Statement::column_optional_double(int index) const {
  // The type is asked for before the value is read, because a conversion can make the reported
  // type meaningless.
  if (is_null(index)) return std::nullopt;
  return sqlite3_column_double(stmt_, index);
}

std::string Statement::column_text(int index) const {
  const unsigned char* text = sqlite3_column_text(stmt_, index);
  if (!text) return {};
  // The byte count is taken after sqlite3_column_text, which may convert the value and change its
  // length. Using it also keeps embedded zero bytes.
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index)));
}

SqlValue Statement::column_value(int index) const {
  switch (sqlite3_column_type(stmt_, index)) {
    case SQLITE_INTEGER:
      return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, index));
    case SQLITE_FLOAT:
      return sqlite3_column_double(stmt_, index);
    case SQLITE_NULL:
      return std::monostate{};
    default:
      // Texts and blobs both arrive here, so a blob comes back as a string of its bytes.
      return column_text(index);
  }
}

}  // namespace velquist
