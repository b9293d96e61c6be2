#pragma once
// A session store as the previous version of the program left it: the base schema only (the one
// migration that version knew), the lap-timing columns its open added, and sessions written row by row
// (each row every channel's last value, as its recorder stored them) with the lap cache it had built. The
// first open by this version migrates it.
#include "datastore/datastore.h"
#include "kelvane/migration.h"
#include "sqlite/sqlite_db.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velquist::test {

class PreviousStore {
 public:
  // Creates the store at `path`; `work_dir` (created when missing) holds the previous version's migrations.
  PreviousStore(const std::string& path, const std::filesystem::path& source_dir, const std::filesystem::path& work_dir) {
    const std::filesystem::path migrations = work_dir / "previous_migrations";
    std::filesystem::create_directories(migrations);
    std::filesystem::copy_file(source_dir / "resource/datastore/migrations/001-base.sql", migrations / "001-base.sql",
                               std::filesystem::copy_options::overwrite_existing);
    {
      kelvane::MigrationTool tool(path, migrations);
      tool.install();
      tool.run_migrations();
      tool.close();
    }
    db_ = SqliteDb::open(path);
    for (const std::string& name : DataStore::REQUIRED_DATAPOINT_COLUMNS) add_column(name);
  }

  // A session of these channels (name, sample rate), listed in its channel table.
  std::int64_t session(const std::string& name, const std::vector<std::pair<std::string, int>>& channels) {
    Statement insert = db_->prepare("INSERT INTO session (name, notes, date) VALUES (?, '', 1717171717)");
    insert.bind(1, std::string_view(name));
    insert.run();
    const std::int64_t id = db_->last_insert_rowid();
    Statement channel = db_->prepare(
        "INSERT INTO channel (session_id, name, units, min_value, max_value, sample_rate, smoothing, precision) "
        "VALUES (?, ?, '', 0, 1000, ?, 0, 2)");
    std::string columns, marks;
    for (const auto& [channel_name, rate] : channels) {
      add_column(channel_name);
      channel.bind(1, id);
      channel.bind(2, std::string_view(channel_name));
      channel.bind(3, rate);
      channel.run();
      channel.reset();
      columns += ", \"" + channel_name + "\"";
      marks += ", ?";
    }
    Rows rows;
    rows.sample = std::make_unique<Statement>(db_->prepare("INSERT INTO sample (session_id) VALUES (?)"));
    rows.datapoint = std::make_unique<Statement>(
        db_->prepare("INSERT INTO datapoint (sample_id" + columns + ") VALUES (?" + marks + ")"));
    rows.count = channels.size();
    sessions_.emplace_back(id, std::move(rows));
    db_->begin_if_needed();
    return id;
  }

  // One row of the session: the channels' values in the session's channel order.
  void row(std::int64_t session_id, const std::vector<std::optional<double>>& values) {
    Rows& rows = rows_of(session_id);
    rows.sample->bind(1, session_id);
    rows.sample->run();
    rows.sample->reset();
    rows.datapoint->bind(1, db_->last_insert_rowid());
    for (std::size_t i = 0; i < rows.count; ++i) {
      rows.datapoint->bind(static_cast<int>(i + 2), i < values.size() ? values[i] : std::nullopt);
    }
    rows.datapoint->run();
    rows.datapoint->reset();
  }

  // A row of the session's lap cache.
  void lap(std::int64_t session_id, long long number, std::optional<double> lap_time) {
    Statement insert = db_->prepare("INSERT INTO lap (session_id, current_lap, lap_time) VALUES (?, ?, ?)");
    insert.bind(1, session_id);
    insert.bind(2, static_cast<std::int64_t>(number));
    insert.bind(3, lap_time);
    insert.run();
  }

  // Commits and closes the file.
  void close() {
    sessions_.clear();
    db_->begin_if_needed();
    db_->commit();
    db_.reset();
  }

 private:
  struct Rows {
    std::unique_ptr<Statement> sample;
    std::unique_ptr<Statement> datapoint;
    std::size_t count = 0;
  };
  Rows& rows_of(std::int64_t session_id) {
    for (auto& [id, rows] : sessions_) {
      if (id == session_id) return rows;
    }
    throw std::invalid_argument("no such session");
  }
  void add_column(const std::string& name) {
    bool present = false;
    {
      Statement info = db_->prepare("PRAGMA table_info(datapoint)");
      while (info.step()) present = present || info.column_text(1) == name;
    }
    if (!present) db_->exec("ALTER TABLE datapoint ADD \"" + name + "\" REAL");
  }

  std::shared_ptr<SqliteDb> db_;
  std::vector<std::pair<std::int64_t, Rows>> sessions_;
};

// Lap statistics of lap 0 of a session, stored in the file at `path` under each name as it is given (raw,
// as an earlier version kept them): a name's minimum is its `low`, its maximum low + 0.1, its mean low + 0.05.
inline void store_lap_statistics(const std::string& path, std::int64_t session_id,
                                 const std::vector<std::pair<std::string, double>>& lows) {
  auto db = SqliteDb::open(path);
  Statement lap = db->prepare("INSERT INTO lap_aggregate (session_id, current_lap, name, min_value, max_value, "
                              "avg_value) VALUES (?, 0, ?, ?, ?, ?)");
  for (const auto& [name, low] : lows) {
    lap.bind(1, session_id);
    lap.bind(2, std::string_view(name));
    lap.bind(3, low);
    lap.bind(4, low + 0.1);
    lap.bind(5, low + 0.05);
    lap.run();
    lap.reset();
  }
}

}  // namespace velquist::test
