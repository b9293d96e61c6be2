#pragma once
// The session store's file alone, as a copy taken while the program runs has it (a backup, the file taken
// to another machine): copied without the write-ahead log and shared memory beside it into a folder of its
// own, and read with SQLite's C API as any other program reads it, no code of the store's involved.
#include <QString>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

namespace velquist::test {

class StoreFileCopy {
 public:
  explicit StoreFileCopy(const std::string& store_path) : path_(dir_.path().toStdString() + "/datastore.sq3") {
    std::filesystem::copy_file(store_path, path_);
  }

  // The first column of the query's first row as a whole number (a count); -1 when the copy cannot answer
  // it (why: error()).
  long long number(const std::string& sql) {
    long long out = -1;
    read(sql, [&](sqlite3_stmt* st) {
      if (out == -1) out = sqlite3_column_int64(st, 0);
    });
    return out;
  }

  // Every row of the query, each column as SQLite gives it as text (NULL as "NULL"); none when the copy cannot
  // answer it (why: error()).
  std::vector<std::vector<std::string>> rows(const std::string& sql) {
    std::vector<std::vector<std::string>> out;
    read(sql, [&](sqlite3_stmt* st) {
      std::vector<std::string>& row = out.emplace_back();
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        row.push_back(text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(st, i))) : "NULL");
      }
    });
    return out;
  }

  // Every text of the copy a reader decodes as UTF-8 that is not UTF-8 ("channel.name: <bytes>"): the
  // texts of the tables that hold names and the datapoint table's column names.
  std::vector<std::string> undecodable_texts() {
    std::vector<std::string> out;
    const auto check = [&](const std::string& where, sqlite3_stmt* st, int column) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
      if (!text) return;
      const std::string bytes(text, static_cast<std::size_t>(sqlite3_column_bytes(st, column)));
      if (QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toUtf8().toStdString() != bytes) {
        out.push_back(where + ": " + bytes);
      }
    };
    read("SELECT name, units FROM channel", [&](sqlite3_stmt* st) {
      check("channel.name", st, 0);
      check("channel.units", st, 1);
    });
    read("SELECT name FROM lap_aggregate", [&](sqlite3_stmt* st) { check("lap_aggregate.name", st, 0); });
    read("SELECT name, notes FROM session", [&](sqlite3_stmt* st) {
      check("session.name", st, 0);
      check("session.notes", st, 1);
    });
    read("SELECT name FROM pragma_table_info('datapoint')", [&](sqlite3_stmt* st) { check("datapoint column", st, 0); });
    return out;
  }

  const std::string& error() const { return error_; }

 private:
  template <typename Row>
  void read(const std::string& sql, Row&& row) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      error_ = db ? sqlite3_errmsg(db) : "cannot open";
      sqlite3_close_v2(db);
      return;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      error_ = sqlite3_errmsg(db);
    } else {
      int rc = SQLITE_ROW;
      while ((rc = sqlite3_step(st)) == SQLITE_ROW) row(st);
      if (rc != SQLITE_DONE) error_ = sqlite3_errmsg(db);
    }
    sqlite3_finalize(st);
    sqlite3_close_v2(db);
  }

  QTemporaryDir dir_;
  std::string path_;
  std::string error_;
};

// The samples of a drive in the file, over every session: those the logger sent from the first stored one to
// the last, those stored, and the runs missing ("3 after 1042"). For a fake logger sending fixed values, whose
// Interval counts up by one a sample.
struct StoredDrive {
  long long sent = 0;
  long long stored = 0;
  std::string missing;
  std::string error;  // why the file could not be read
};

inline StoredDrive stored_drive(const std::string& store_path) {
  StoreFileCopy copy(store_path);
  StoredDrive out;
  std::vector<long long> intervals;
  for (const auto& row : copy.rows("SELECT datapoint.\"Interval\" FROM sample JOIN datapoint ON datapoint.sample_id = "
                                   "sample.id ORDER BY 1")) {
    intervals.push_back(std::stoll(row[0]));
  }
  out.error = copy.error();
  if (intervals.empty()) return out;
  out.sent = intervals.back() - intervals.front() + 1;
  out.stored = static_cast<long long>(intervals.size());
  for (std::size_t i = 1; i < intervals.size(); ++i) {
    if (intervals[i] - intervals[i - 1] <= 1) continue;
    out.missing += (out.missing.empty() ? "" : ", ") + std::to_string(intervals[i] - intervals[i - 1] - 1) + " after " +
                   std::to_string(intervals[i - 1]);
  }
  return out;
}

}  // namespace velquist::test
