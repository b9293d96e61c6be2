#pragma once
// The schema migration runner: applies the numbered SQL scripts of a folder to a database, each once,
// in number order, each in a transaction of its own, and records each applied script in a bookkeeping
// table. It knows nothing of the tables the scripts create.
//
// A script's bookkeeping row is written inside the script's own transaction, so a script and its record
// commit together: a crash can never leave a committed script unrecorded (which would run its CREATE
// TABLE again on the next start and keep the database from ever opening).
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace velquist {

class SqliteDb;

namespace kelvane {

class MigrationFile {
 public:
  // Throws std::invalid_argument carrying the path when the base name is no migration name.
  explicit MigrationFile(std::filesystem::path fname);

  const std::filesystem::path& fname() const { return fname_; }
  long long number() const { return number_; }
  const std::string& comment() const { return comment_; }
  // The number without leading zeros, the separator and the comment: 001-base.sql is "1-base".
  const std::string& name() const { return name_; }
  const std::string& to_string() const { return name_; }

  // The whole file as text; throws std::runtime_error when it cannot be read.
  std::string get_content() const;

  // By number, then by comment.
  bool operator<(const MigrationFile& other) const;
  bool operator==(const MigrationFile& other) const {
    return number_ == other.number_ && comment_ == other.comment_;
  }

 private:
  std::filesystem::path fname_;
  long long number_ = 0;
  std::string comment_;
  std::string name_;
};

class MigrationTool {
 public:
  static constexpr const char* DEFAULT_TABLE = "sql_migration";

  // The bookkeeping table name is used as an identifier; it must be a plain word (letters, digits, "_"),
  // else std::invalid_argument.
  MigrationTool(std::string database, std::filesystem::path migrations_dir, std::string table = DEFAULT_TABLE);
  // A runner on a connection the caller opened (one for reading only, to learn what a store needs).
  MigrationTool(std::shared_ptr<SqliteDb> db, std::filesystem::path migrations_dir, std::string table = DEFAULT_TABLE);
  ~MigrationTool();
  MigrationTool(const MigrationTool&) = delete;
  MigrationTool& operator=(const MigrationTool&) = delete;

  // Creates the bookkeeping table when missing; may be called any number of times.
  void install();
  // The names recorded, in the order they were applied.
  std::vector<std::string> find_applied_migrations();
  // The pending migrations, sorted.
  std::vector<MigrationFile> find_migrations();
  // The names recorded as applied that no migration of the folder has: a database a newer version
  // upgraded. Writes nothing (no bookkeeping table: none).
  std::vector<std::string> find_unknown_migrations();
  // Applies the pending migrations in order and returns their number. A failing script is rolled back
  // and its failure passed on; the scripts before it stay applied and recorded.
  int run_migrations();
  // Lets go of the runner's connection, closing it when the runner opened it (also done by the destructor).
  void close();

  // Executes a script's statements in order: cut at blank lines and at "--" comments, split at the
  // semicolons outside single-quoted texts.
  static void execute_batch(SqliteDb& db, const std::string& script);
  // The statements execute_batch would run, in order, empty ones dropped.
  static std::vector<std::string> split_statements(const std::string& script);

 private:
  SqliteDb& connection();

  std::string database_;
  std::filesystem::path migrations_dir_;
  std::string table_;
  std::shared_ptr<SqliteDb> db_;
};

}  // namespace kelvane
}  // namespace velquist
