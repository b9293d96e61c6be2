#pragma once
// A small RAII layer over the SQLite C API: one connection (SqliteDb) and its prepared statements
// (Statement). Values travel only as positional parameters; identifiers that come from data are quoted
// by DataStore::_scrub_sql_value before they reach a statement text.
//
// Every connection turns off SQLite's fallback that reads a double-quoted word naming no column as a
// text literal: a misspelt or missing column is an error, never a silently stored string.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace velquist {

// A failure reported by SQLite: its message and result code.
class SqliteError : public std::runtime_error {
 public:
  SqliteError(const std::string& message, int code) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }
  // The file or its folder may not be written: read-only, not to be made, or not permitted.
  bool refuses_writing() const;

 private:
  int code_;
};

// One parameter or result value: NULL, a whole number, a real or a text.
using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string>;

class SqliteDb;

class Statement {
 public:
  Statement() = default;
  Statement(std::shared_ptr<SqliteDb> db, std::string_view sql);
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Parameters are numbered from 1.
  void bind(int index, std::nullopt_t);
  void bind(int index, std::int64_t value);
  void bind(int index, int value) { bind(index, static_cast<std::int64_t>(value)); }
  void bind(int index, double value);
  void bind(int index, std::optional<double> value);
  void bind(int index, std::string_view value);
  void bind(int index, const SqlValue& value);
  // Binds the values to parameters 1, 2, ... in order.
  void bind_all(const std::vector<SqlValue>& values);

  // Runs one step: true while a row is available.
  bool step();
  // Runs the statement to its end (for statements without rows).
  void run();
  // Makes the statement ready to run again; bindings are kept until rebound.
  void reset();

  int column_count() const;
  std::string column_name(int index) const;
  bool is_null(int index) const;
  std::int64_t column_int(int index) const;
  double column_double(int index) const;
  std::optional<double> column_optional_double(int index) const;
  std::string column_text(int index) const;
  SqlValue column_value(int index) const;

  sqlite3_stmt* handle() const { return stmt_; }

 private:
  void check_bind(int rc, int index) const;

  std::shared_ptr<SqliteDb> db_;
  sqlite3_stmt* stmt_ = nullptr;
};

class SqliteDb : public std::enable_shared_from_this<SqliteDb> {
 public:
  // Opens (and creates when missing) the database file. Throws SqliteError.
  static std::shared_ptr<SqliteDb> open(const std::string& path);
  // Opens an existing file for reading only; creates and changes nothing. Also a file in a folder this user
  // may only read, where SQLite cannot make the shared-memory file a write-ahead log needs: the file is
  // then read as it stands, which holds every commit once the log was folded into it. A log that is not
  // folded cannot be read there: refused (SqliteError), as is a file that cannot be read at all.
  static std::shared_ptr<SqliteDb> open_read_only(const std::string& path);

  ~SqliteDb();
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  // Runs statements without parameters (one or several separated by semicolons).
  void exec(std::string_view sql);
  Statement prepare(std::string_view sql);

  // True while no transaction is open.
  bool autocommit() const;
  // Opens a transaction unless one is open.
  void begin_if_needed();
  // Commits the open transaction, if any.
  void commit();
  // Rolls back the open transaction, if any; never throws.
  void rollback() noexcept;

  // Whether the connection may not write (opened for reading, or a file SQLite could only open so).
  bool read_only() const;
  // Throws SqliteError (its code that of a read-only database) when the connection may not write.
  void require_writable() const;

  // Folding the write-ahead log into the file (a checkpoint). Passive copies what no reader still needs
  // and never waits; truncate also waits up to busy_wait_ms for other connections' readers and writers
  // and empties the log once it holds nothing unfolded (else it does what passive does).
  enum class CheckpointMode { passive, truncate };
  struct Checkpoint {
    bool complete = false;  // the file holds every commit of the log
    int log_frames = 0;     // -1 for a file not in write-ahead-log mode
    int folded_frames = 0;
  };
  // Throws SqliteError on a failure other than a reader or writer in the way.
  Checkpoint checkpoint(CheckpointMode mode, int busy_wait_ms = 0);
  // Called on the committing thread after each commit that adds to the write-ahead log, with the frames
  // the log holds; must not throw nor use this connection. SQLite's own automatic checkpoint, which a
  // listener of this kind replaces, is kept: a passive one from AUTO_CHECKPOINT_FRAMES on.
  static constexpr int AUTO_CHECKPOINT_FRAMES = 1000;
  void on_log_commit(std::function<void(int frames)> listener);

  std::int64_t last_insert_rowid() const;
  // The most columns a table, an insert or a result may have on this connection.
  int column_limit() const;
  int changes() const;

  sqlite3* handle() const { return db_; }
  // The connection's latest error text.
  std::string errmsg() const;
  // Throws SqliteError with the connection's message unless rc is SQLITE_OK.
  void check(int rc, std::string_view what) const;

 private:
  explicit SqliteDb(sqlite3* db) : db_(db) {}
  static std::shared_ptr<SqliteDb> open_with(const std::string& name, int flags, const std::string& path);
  sqlite3* db_ = nullptr;
  std::function<void(int)> log_commit_;
};

}  // namespace velquist
