/*
 * Applies a folder's SQL scripts to an SQLite database and records which ones ran. File names are
 * parsed into a number and a normalized name, the recorded names are taken out of the folder's
 * list, and the rest is sorted and run, each script split into statements and recorded under that
 * same name. All database work goes through one connection, opened at first use unless the caller
 * supplied it. install() has to come before the pending search or a run, because both read the
 * bookkeeping table; the search for unknown names checks for the table itself.
 */
#include "kelvane/migration.h"

#include "sqlite/sqlite_db.h"
#include "util/log.h"
#include "util/system_text.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace velquist::kelvane {

namespace {

std::string trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n\f\v");
  return s.substr(first, last - first + 1);
}

// An empty name is refused too. The parameter is unsigned char because std::isalnum is undefined
// for negative char values.
bool plain_identifier(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

// Local time as "YYYY-MM-DD HH:MM:SS.ffffff".
std::string local_timestamp() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  // Seconds and fraction come from one clock reading, so they belong together. The remainder is
  // the part below one second, padded to six digits when printed: 42 becomes .000042.
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000;
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%06lld", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<long long>(micros));
  return buf;
}

}  // namespace

// ------------------------------------------------------------------------------------------ MigrationFile

MigrationFile::MigrationFile(std::filesystem::path fname) : fname_(std::move(fname)) {
  // Digits, "-" or "_", a comment of one or more characters without a dot, ".sql" (anything may follow).
  const std::string base = fname_.filename().string();
  std::size_t i = 0;
  while (i < base.size() && base[i] >= '0' && base[i] <= '9') ++i;
  const std::size_t comment_start = i + 1;
  const std::size_t dot = base.find('.', comment_start);
  // The order of the tests matters: the bounds check comes before base[i], and the missing dot
  // before compare, which throws std::out_of_range for a position past the end. For 001-base.sql,
  // i is 3, the comment starts at 4 and the dot is at 8.
  if (i == 0 || i >= base.size() || (base[i] != '-' && base[i] != '_') || dot == std::string::npos ||
      dot == comment_start || base.compare(dot, 4, ".sql") != 0) {
    throw std::invalid_argument("Not a migration file name: " + fname_.string());
  }
  const std::string digits = base.substr(0, i);
  // A number made of zeros has no first nonzero digit and becomes "0", so 000_init.sql is named
  // 0_init.
  const auto first = digits.find_first_not_of('0');
  const std::string number_text = first == std::string::npos ? "0" : digits.substr(first);
  try {
    number_ = std::stoll(number_text);
  } catch (const std::exception&) {
    // Digits too large for long long end here, so the caller sees the same exception type as for a
    // malformed name.
    throw std::invalid_argument("Not a migration file name: " + fname_.string());
  }
  comment_ = base.substr(comment_start, dot - comment_start);
  name_ = number_text + base[i] + comment_;
}

// An empty file gives an empty script, which executes nothing but is still recorded as applied.
std::string MigrationFile::get_content() const {
  std::ifstream in(fname_, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot read migration " + fname_.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool MigrationFile::operator<(const MigrationFile& other) const {
  if (number_ != other.number_) return number_ < other.number_;
  return comment_ < other.comment_;
}

// ------------------------------------------------------------------------------------------ MigrationTool

MigrationTool::MigrationTool(std::string database, std::filesystem::path migrations_dir, std::string table)
    : database_(std::move(database)), migrations_dir_(std::move(migrations_dir)), table_(std::move(table)) {
  // The name is pasted into SQL text, since a bound parameter can stand for a value but not for a
  // table name; hence the check.
  if (!plain_identifier(table_)) throw std::invalid_argument("Invalid migration table name: " + table_);
}

MigrationTool::MigrationTool(std::shared_ptr<SqliteDb> db, std::filesystem::path migrations_dir, std::string table)
    : migrations_dir_(std::move(migrations_dir)), table_(std::move(table)), db_(std::move(db)) {
  if (!plain_identifier(table_)) throw std::invalid_argument("Invalid migration table name: " + table_);
}

MigrationTool::~MigrationTool() { close(); }

void MigrationTool::close() { db_.reset(); }

// Constructing the runner opens nothing; the first call that needs the database does. A connection
// handed in by the caller is used as it is.
SqliteDb& MigrationTool::connection() {
  if (!db_) db_ = SqliteDb::open(database_);
  return *db_;
}

void MigrationTool::install() {
  connection().exec("CREATE TABLE IF NOT EXISTS " + table_ +
                    " (id INTEGER NOT NULL PRIMARY KEY, migration VARCHAR(80), applied DATETIME)");
  vlog::info("Migration database table created as {}", table_);
}

std::vector<std::string> MigrationTool::find_applied_migrations() {
  std::vector<std::string> out;
  Statement st = connection().prepare("SELECT migration FROM " + table_ + " ORDER BY id");
  while (st.step()) out.push_back(st.column_text(0));
  return out;
}

std::vector<MigrationFile> MigrationTool::find_migrations() {
  const std::vector<std::string> applied = find_applied_migrations();
  std::vector<MigrationFile> pending;
  std::error_code ec;
  // A folder that cannot be opened sets ec and gives an end iterator, so the body never runs and
  // the check after the loop throws.
  for (const auto& entry : std::filesystem::directory_iterator(migrations_dir_, ec)) {
    const auto& path = entry.path();
    if (path.extension() != ".sql" || !entry.is_regular_file()) continue;
    // An absolute path lets get_content() find the file later even if the working directory
    // changes in between.
    const auto absolute = std::filesystem::absolute(path);
    try {
      MigrationFile file(absolute);
      // Matching uses the normalized name: changing the leading zeros of an applied script's file
      // name does not make it pending again, but changing its separator or comment does.
      if (std::find(applied.begin(), applied.end(), file.name()) == applied.end()) pending.push_back(file);
    } catch (const std::invalid_argument&) {
      vlog::warning("Unrecognized migration file pattern {}", absolute.string());
    }
  }
  if (ec) {
    throw std::runtime_error("Cannot list migrations in " + migrations_dir_.string() + ": " + system_error_text(ec));
  }
  std::sort(pending.begin(), pending.end());
  return pending;
}

std::vector<std::string> MigrationTool::find_unknown_migrations() {
  {
    // Asked first, because SQLite cannot prepare a SELECT on a missing table.
    Statement table = connection().prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    table.bind(1, std::string_view(table_));
    if (!table.step()) return {};
  }
  std::vector<std::string> known;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(migrations_dir_, ec)) {
    if (entry.path().extension() != ".sql" || !entry.is_regular_file()) continue;
    // A file whose name does not parse has no name to compare and is passed over. With
    // 001-base.sql in the folder and 1-base and 2-log recorded, the result is 2-log.
    try {
      known.push_back(MigrationFile(entry.path()).name());
    } catch (const std::invalid_argument&) {
    }
  }
  if (ec) {
    throw std::runtime_error("Cannot list migrations in " + migrations_dir_.string() + ": " + system_error_text(ec));
  }
  std::vector<std::string> unknown;
  for (const std::string& name : find_applied_migrations()) {
    if (std::find(known.begin(), known.end(), name) == known.end()) unknown.push_back(name);
  }
  return unknown;
}

int MigrationTool::run_migrations() {
  const std::vector<MigrationFile> pending = find_migrations();
  SqliteDb& db = connection();
  int count = 0;
  for (const MigrationFile& migration : pending) {
    try {
      // SQLite does not nest BEGIN, so a script must carry no BEGIN or COMMIT of its own.
      db.exec("BEGIN");
      execute_batch(db, migration.get_content());
      Statement record = db.prepare("INSERT INTO " + table_ + " (migration, applied) VALUES (?, ?)");
      record.bind(1, std::string_view(migration.name()));
      record.bind(2, std::string_view(local_timestamp()));
      record.run();
      db.exec("COMMIT");
    } catch (...) {
      try {
        // SQLite ends the transaction by itself on some errors, and a failed BEGIN opens none.
        // ROLLBACK would then be an error, so it is sent only while a transaction is open.
        if (!db.autocommit()) db.exec("ROLLBACK");
      } catch (const std::exception& e) {
        vlog::warning("Could not rollback migration exception {}", e.what());
      }
      // Passes on the script's own failure, since a failed rollback was caught and logged above.
      // Later scripts are not tried, as they may build on this one.
      throw;
    }
    ++count;
  }
  return count;
}

std::vector<std::string> MigrationTool::split_statements(const std::string& script) {
  // Comments and blank lines out; the pieces joined with line feeds.
  std::vector<std::string> pieces;
  std::string current;
  auto flush = [&] {
    std::string piece = trim(current);
    if (!piece.empty()) pieces.push_back(piece);
    current.clear();
  };
  std::istringstream lines(script);
  for (std::string line; std::getline(lines, line);) {
    if (trim(line).empty()) {
      flush();
      continue;
    }
    // The text before the comment is kept, and the joining below makes a statement interrupted by
    // a comment whole again: "a, -- key" followed by "b" becomes "a,", a line feed and "b".
    const auto comment = line.find("--");
    if (comment != std::string::npos) {
      current += line.substr(0, comment);
      flush();
      continue;
    }
    current += line;
    current += '\n';
  }
  flush();
  std::string joined;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i) joined += '\n';
    joined += pieces[i];
  }

  // Split at the semicolons outside single-quoted texts.
  std::vector<std::string> statements;
  std::string statement;
  bool quoted = false;
  for (char c : joined) {
    // A doubled quote inside a text flips the flag twice and leaves it as it was, so the semicolon
    // in 'it''s; on' stays part of the statement.
    if (c == '\'') quoted = !quoted;
    if (c == ';' && !quoted) {
      if (!trim(statement).empty()) statements.push_back(trim(statement));
      statement.clear();
      continue;
    }
    statement += c;
  }
  // The last statement needs no closing semicolon.
  if (!trim(statement).empty()) statements.push_back(trim(statement));
  return statements;
}

void MigrationTool::execute_batch(SqliteDb& db, const std::string& script) {
  for (const std::string& statement : split_statements(script)) db.exec(statement);
}

}  // namespace velquist::kelvane
