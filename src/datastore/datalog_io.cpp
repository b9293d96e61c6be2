// Log files: import of a .log file as a new session, export of a session as a .log file.
//
// The file is a header line of channel descriptors ("name"|"units"|min|max|rate|precision, comma
// separated), then one line per logger tick with an empty cell where a channel had no value. Import fills
// the gaps back (sample and hold, first value back-filled); export empties the cells of ticks on which a
// channel's rate calls for no value.
#include "datastore/datastore.h"
#include "datastore/datastore_internal.h"
#include "util/decimal.h"
#include "util/whole_number.h"
#include "util/log.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>

namespace velquist {

namespace {

constexpr std::size_t kReadChunk = 1 << 20;
// The longest line an import reads. A log line of 2,000 channels is some 50 kB; a longer line is skipped
// (a header that long is bad metadata), so the buffer never grows with a line.
constexpr std::size_t kMaxLogLine = 1 << 20;

// Reads a file line by line through a buffer of fixed size; each line without its line feed.
class LineReader {
 public:
  enum class Next { line, too_long, end };

  explicit LineReader(std::FILE* file) : file_(file), buffer_(kReadChunk + kMaxLogLine) {}

  // The next line; too_long for a line longer than kMaxLogLine (skipped whole); end at the end of the file.
  Next next(std::string_view& line) {
    while (true) {
      const char* start = buffer_.data() + pos_;
      const char* nl = static_cast<const char*>(std::memchr(start, '\n', end_ - pos_));
      if (nl) {
        line = std::string_view(start, static_cast<std::size_t>(nl - start));
        pos_ = static_cast<std::size_t>(nl - buffer_.data()) + 1;
        return finish_line();
      }
      if (eof_) {
        if (pos_ == end_ && !skipping_) return Next::end;
        line = std::string_view(start, end_ - pos_);
        pos_ = end_;
        return finish_line();
      }
      if (end_ - pos_ > kMaxLogLine) {
        // What came of this line so far goes; the rest goes up to its line feed.
        skipping_ = true;
        pos_ = end_;
      }
      refill();
    }
  }

 private:
  Next finish_line() {
    if (!skipping_) return Next::line;
    skipping_ = false;
    return Next::too_long;
  }

  void refill() {
    // Keep the unfinished line (at most kMaxLogLine bytes), read on behind it.
    const std::size_t rest = end_ - pos_;
    std::memmove(buffer_.data(), buffer_.data() + pos_, rest);
    pos_ = 0;
    end_ = rest;
    const std::size_t n = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
    end_ += n;
    if (n == 0) eof_ = true;
  }

  std::FILE* file_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
  bool skipping_ = false;
};

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view trim_view(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// A decimal number with optional white space around it.
bool parse_real(std::string_view text, double& out) {
  const std::optional<double> read = decimal::parse(text);
  if (read) out = *read;
  return read.has_value();
}

bool datalog_parse_whole(std::string_view text, long long& out) {
  text = trim_view(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  const auto res = std::from_chars(text.data(), text.data() + text.size(), out);
  return res.ec == std::errc() && res.ptr == text.data() + text.size();
}

std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    const auto at = text.find(sep, start);
    if (at == std::string_view::npos) {
      out.push_back(text.substr(start));
      return out;
    }
    out.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

bool is_system_channel(const std::string& name) {
  return std::find(DataStore::SYSTEM_CHANNELS.begin(), DataStore::SYSTEM_CHANNELS.end(), name) !=
         DataStore::SYSTEM_CHANNELS.end();
}

// The header line as channel descriptions; throws DatastoreException "Unable to import datalog, bad metadata".
std::vector<DatalogChannel> parse_header(std::string_view line) {
  std::vector<DatalogChannel> channels;
  try {
    for (std::string_view descriptor : split(line, ',')) {
      std::string plain(descriptor);
      plain.erase(std::remove(plain.begin(), plain.end(), '"'), plain.end());
      const auto fields = split(plain, '|');
      if (fields.size() < 5) throw std::invalid_argument("descriptor with fewer than five fields: " + plain);
      double min = 0, max = 0;
      long long rate = 0;
      if (!parse_real(fields[2], min)) throw std::invalid_argument("minimum is no number: " + std::string(fields[2]));
      if (!parse_real(fields[3], max)) throw std::invalid_argument("maximum is no number: " + std::string(fields[3]));
      // A channel's range is stored and drawn: nan or inf has no place on any axis.
      if (!std::isfinite(min)) throw std::invalid_argument("minimum is not finite: " + std::string(fields[2]));
      if (!std::isfinite(max)) throw std::invalid_argument("maximum is not finite: " + std::string(fields[3]));
      if (!datalog_parse_whole(fields[4], rate) || rate < std::numeric_limits<int>::min() ||
          rate > std::numeric_limits<int>::max()) {
        throw std::invalid_argument("sample rate is no whole number: " + std::string(fields[4]));
      }
      int precision = DataStore::DEFAULT_PRECISION;
      if (fields[0] == "Interval" || fields[0] == "Utc") {
        precision = 0;
      } else if (fields.size() > 5) {
        long long p = 0;
        if (datalog_parse_whole(fields[5], p) && p >= 0 && p <= std::numeric_limits<int>::max()) precision = static_cast<int>(p);
      }
      std::string name = datastore_detail::trim(fields[0]);
      // A name with nothing left once quoted can name no column.
      if (!DataStore::is_usable_channel_name(name)) throw std::invalid_argument("channel without a name: " + plain);
      channels.emplace_back(std::move(name), datastore_detail::trim(fields[1]), min, max, static_cast<int>(rate), 1,
                            precision);
    }
  } catch (const std::exception& e) {
    vlog::error("Error parsing datalog headers: {}", vlog::escape_controls(e.what()));
    throw DatastoreException("Unable to import datalog, bad metadata");
  }
  return channels;
}

// Turns data lines into cells, keeping the rules of which lines count: the first line that parses fixes
// the number of cells; later lines with another number are skipped and do not advance the line counter.
// Only the header's number of cells is kept: the cells beyond it are checked and counted, not stored, so
// a line of millions of cells costs no more memory than a good one.
class DataLineParser {
 public:
  enum class Result { accepted, unparsable, miscounted };

  explicit DataLineParser(std::size_t max_cells) : max_cells_(max_cells) { cells_.reserve(max_cells); }

  Result parse(std::string_view raw) {
    const std::string_view line = trim_view(raw);
    cells_.clear();
    count_ = 0;
    std::size_t start = 0;
    bool ok = true;
    while (true) {
      const auto at = line.find(',', start);
      const std::string_view cell = line.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
      double v = std::numeric_limits<double>::quiet_NaN();
      if (!cell.empty() && !parse_real(cell, v)) ok = false;
      // nan and inf are no measurement: the cell holds no value, as an empty one.
      if (!std::isfinite(v)) v = std::numeric_limits<double>::quiet_NaN();
      if (count_ < max_cells_) cells_.push_back(v);
      ++count_;
      if (at == std::string_view::npos) break;
      start = at + 1;
    }
    if (!ok) {
      ++counter_;
      return Result::unparsable;
    }
    if (!expected_) expected_ = count_;
    if (count_ != *expected_) return Result::miscounted;
    ++counter_;
    return Result::accepted;
  }

  // A line that was not read (too long) counts as an unparsable one.
  void skip() { ++counter_; }

  // NaN for an empty cell; at most the header's number of cells.
  const std::vector<double>& cells() const { return cells_; }
  // The number of cells of the line, also those beyond the header's number.
  std::size_t cell_count() const { return count_; }
  std::optional<std::size_t> expected() const { return expected_; }
  // Lines counted so far (the counter before the current line is counter() - 1 after an accepted line).
  long long counter() const { return counter_; }

 private:
  std::size_t max_cells_;
  std::vector<double> cells_;
  std::size_t count_ = 0;
  std::optional<std::size_t> expected_;
  long long counter_ = 0;
};

}  // namespace

// ------------------------------------------------------------------------------------------ import

std::int64_t DataStore::import_datalog(const std::string& path, const std::string& name, const std::string& notes,
                                       const VideoLinks& video_links, const ImportProgress& progress) {
  datastore_detail::TimingLog timing("import_datalog");
  auto guard = lock();
  if (!is_open() || !db_) throw DatastoreException("Datastore is not open");

  FilePtr file(std::fopen(path.c_str(), "rb"));
  if (!file) throw DatastoreException("Unable to open file: " + std::string(std::strerror(errno)) + ": " + path);

  // The header, the number of data lines (the progress base), and each column's first value (the back-fill
  // of the cells before it), which only needs the lines up to the last column's first value.
  std::vector<DatalogChannel> channels;
  long long data_lines = 0;
  std::vector<double> first_values;
  {
    LineReader reader(file.get());
    std::string_view line;
    const LineReader::Next header = reader.next(line);
    if (header == LineReader::Next::too_long) {
      vlog::error("Error parsing datalog headers: a header line longer than {} bytes", kMaxLogLine);
    }
    if (header != LineReader::Next::line) throw DatastoreException("Unable to import datalog, bad metadata");
    channels = parse_header(line);
    first_values.assign(channels.size(), std::numeric_limits<double>::quiet_NaN());
    std::size_t missing = channels.size();
    DataLineParser parser(channels.size());
    for (LineReader::Next next; (next = reader.next(line)) != LineReader::Next::end;) {
      ++data_lines;
      if (missing == 0 || next != LineReader::Next::line) continue;
      if (parser.parse(line) != DataLineParser::Result::accepted) continue;
      if (parser.cell_count() != channels.size()) continue;  // refused below, before any insert
      const auto& cells = parser.cells();
      for (std::size_t i = 0; i < cells.size(); ++i) {
        if (std::isnan(first_values[i]) && !std::isnan(cells[i])) {
          first_values[i] = cells[i];
          --missing;
        }
      }
    }
  }
  // Refused before anything changes: more channels than the store can have columns for, leaving the
  // columns the recording of a logger's channels needs.
  try {
    check_column_room(channels, LOGGER_CHANNEL_RESERVE);
  } catch (const DatastoreException& e) {
    throw DatastoreException(std::string("Unable to import datalog, ") + e.what());
  }
  if (std::fseek(file.get(), 0, SEEK_SET) != 0) throw DatastoreException("Unable to open file: cannot read " + path);

  // One transaction from the new columns to the last row: a failed import takes everything back, the
  // columns it added included (SQLite's DDL is transactional), and leaves no session behind.
  SqliteDb& d = db();
  std::int64_t session_id = 0;
  bool committed = false;
  try {
    d.begin_if_needed();
    _extend_datalog_channels(channels);
    session_id = insert_session_row(name, notes);
    vlog::info("DataStore: Created session with ID: {}", session_id);
    insert_video_rows(session_id, video_links);
    _insert_channels(session_id, channels);

    std::string sql = "INSERT INTO datapoint (sample_id";
    std::string marks = "?";
    for (const DatalogChannel& c : channels) {
      sql += ", " + _scrub_sql_value(c.name);
      marks += ", ?";
    }
    sql += ") VALUES (" + marks + ")";
    Statement datapoint = d.prepare(sql);
    Statement sample = d.prepare("INSERT INTO sample (id, session_id) VALUES (?, ?)");
    std::int64_t sample_id = _get_last_table_id("sample");

    // Per-lap statistics: all rows form lap 0 unless the header has CurrentLap.
    std::optional<std::size_t> lap_column;
    for (std::size_t i = 0; i < channels.size(); ++i) {
      if (channels[i].name == "CurrentLap") {
        lap_column = i;
        break;
      }
    }
    std::optional<double> current_lap = 0.0;
    std::vector<ChannelAggregate> stats(channels.size());
    bool collected = false;
    auto write_stats = [&] {
      if (!collected) return;
      SampleAggregates aggregates;
      for (std::size_t i = 0; i < channels.size(); ++i) aggregates.samples[channels[i].name] = stats[i];
      add_lap_aggregates(session_id, current_lap, aggregates);
      std::fill(stats.begin(), stats.end(), ChannelAggregate{});
      collected = false;
    };

    LineReader reader(file.get());
    std::string_view line;
    reader.next(line);  // the header
    DataLineParser parser(channels.size());
    std::vector<double> row = first_values;  // sample and hold, seeded with each column's first value
    for (LineReader::Next next; (next = reader.next(line)) != LineReader::Next::end;) {
      const long long counter = parser.counter();
      if (next == LineReader::Next::too_long) {
        parser.skip();
        vlog::warning("Datastore: could not parse logfile data at line {}", counter);
        continue;
      }
      const auto result = parser.parse(line);
      if (result == DataLineParser::Result::unparsable) {
        vlog::warning("Datastore: could not parse logfile data at line {}", counter);
        continue;
      }
      if (result == DataLineParser::Result::miscounted) {
        vlog::warning("DataStore: Unexpected channel count in line {}. Expected {}, got {}", counter,
                      *parser.expected(), parser.cell_count());
        continue;
      }
      const auto& cells = parser.cells();
      if (parser.cell_count() != channels.size()) {
        throw DatastoreException("Unable to import datalog, line " + std::to_string(counter) + " has " +
                                 std::to_string(parser.cell_count()) + " values but the header describes " +
                                 std::to_string(channels.size()) + " channels");
      }
      for (std::size_t i = 0; i < cells.size(); ++i) {
        if (!std::isnan(cells[i])) row[i] = cells[i];
      }

      ++sample_id;
      datapoint.bind(1, sample_id);
      for (std::size_t i = 0; i < row.size(); ++i) {
        if (std::isnan(row[i])) {
          datapoint.bind(static_cast<int>(i + 2), std::nullopt);
        } else {
          datapoint.bind(static_cast<int>(i + 2), row[i]);
        }
      }
      datapoint.run();
      sample.bind(1, sample_id);
      sample.bind(2, session_id);
      sample.run();

      if (lap_column) {
        const std::optional<double> lap =
            std::isnan(row[*lap_column]) ? std::nullopt : std::optional<double>(row[*lap_column]);
        if (lap != current_lap) {
          write_stats();
          current_lap = lap;
        }
      }
      for (std::size_t i = 0; i < row.size(); ++i) {
        stats[i].update(std::isnan(row[i]) ? std::nullopt : std::optional<double>(row[i]));
      }
      collected = true;

      if (progress && data_lines > 0) {
        progress(std::min(100.0, static_cast<double>(parser.counter()) * 100.0 / static_cast<double>(data_lines)));
      }
    }
    write_stats();
    if (std::ferror(file.get())) throw DatastoreException("Unable to import datalog, error reading " + path);
    d.commit();
    committed = true;
    _populate_channel_list();
    update_laps(session_id);
  } catch (...) {
    // Nothing of a failed import stays behind, also not its session.
    d.rollback();
    if (committed) {
      try {
        delete_session(session_id);
      } catch (const std::exception& e) {
        vlog::error("DataStore: could not remove the session of a failed import: {}", e.what());
      }
    }
    throw;
  }
  return session_id;
}

// ------------------------------------------------------------------------------------------ export

std::int64_t DataStore::export_session(std::int64_t session_id, std::ostream& out, const ExportProgress& progress) {
  datastore_detail::TimingLog timing("export_session");
  const std::vector<DatalogChannel> channels = get_channel_list(session_id);

  // Whole values cut toward zero; one no long long holds (a logger's bad value) is written as it is.
  auto append_whole = [](std::string& out, double v) {
    const std::optional<long long> whole = json::whole_toward_zero(v);
    if (!whole) return append_real(out, v);
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, *whole).ptr);
  };
  auto whole_text = [&append_whole](double v) {
    std::string text;
    append_whole(text, v);
    return text;
  };
  auto bound = [&whole_text](const DatalogChannel& c, double v) { return c.precision == 0 ? whole_text(v) : format_real(v); };
  std::string header;
  for (std::size_t i = 0; i < channels.size(); ++i) {
    const DatalogChannel& c = channels[i];
    if (i) header += ',';
    header += '"' + c.name + "\"|\"" + c.units + "\"|" + bound(c, c.min) + '|' + bound(c, c.max) + '|' +
              std::to_string(c.sample_rate) + '|' + std::to_string(c.precision);
  }
  header += '\n';
  out << header;

  std::optional<std::size_t> interval_column;
  bool any_data_channel = false;
  std::vector<bool> system(channels.size());
  std::vector<double> intervals(channels.size(), 0);
  for (std::size_t i = 0; i < channels.size(); ++i) {
    system[i] = is_system_channel(channels[i].name);
    if (channels[i].name == "Interval") interval_column = i;
    if (!system[i]) any_data_channel = true;
  }
  if (!interval_column) throw DatastoreException("DataStore: Cannot export: Interval channel missing from data");
  if (!any_data_channel) {
    vlog::error("DataStore: Cannot export: No channels to output");
    throw DatastoreException("DataStore: Cannot export: No channels to output");
  }
  for (std::size_t i = 0; i < channels.size(); ++i) {
    if (system[i]) continue;
    // A rate of 0 gives no interval to align on.
    if (channels[i].sample_rate <= 0) {
      throw DatastoreException("DataStore: Cannot export: channel " + channels[i].name + " has sample rate " +
                               std::to_string(channels[i].sample_rate));
    }
    intervals[i] = static_cast<double>(MAX_SAMPLE_RATE) / channels[i].sample_rate;
  }

  // The rows are read in batches of EXPORT_BATCH_ROWS under the lock, in sample order (each batch starts
  // after the last sample of the one before), and written without it: memory stays bounded by a batch
  // whatever the session's length.
  const std::size_t width = channels.size();
  std::int64_t record_count = 0;
  std::string batch_sql = "SELECT sample.id";
  for (const auto& c : channels) batch_sql += ", datapoint." + _scrub_sql_value(c.name);
  batch_sql += " FROM sample JOIN datapoint ON datapoint.sample_id = sample.id WHERE sample.session_id = ? AND "
               "sample.id > ? ORDER BY sample.id LIMIT ?";
  // Prepared once: the statement keeps its connection, so it stays valid while the lock is let go between
  // batches, and is reset at the end of each batch so that no read stays open without the lock.
  struct BatchQuery {
    const DataStore& store;
    Statement st;
    // Finalised under the lock, as every statement of the store's connection is used.
    ~BatchQuery() {
      auto guard = store.lock();
      st = Statement();
    }
  } batch_query{*this, {}};
  Statement& batch = batch_query.st;
  {
    auto guard = lock();
    record_count = _get_session_record_count(session_id);
    batch = db().prepare(batch_sql);
  }
  std::vector<double> values;  // one batch of rows; NaN where a row has no value
  values.reserve(EXPORT_BATCH_ROWS * width);
  std::int64_t last_sample = std::numeric_limits<std::int64_t>::min();
  // Reads the next batch; false when no row is left.
  auto read_batch = [&] {
    values.clear();
    auto guard = lock();
    struct ResetAtEnd {
      Statement& st;
      ~ResetAtEnd() { st.reset(); }
    } reset_at_end{batch};
    batch.bind(1, session_id);
    batch.bind(2, last_sample);
    batch.bind(3, static_cast<std::int64_t>(EXPORT_BATCH_ROWS));
    while (batch.step()) {
      last_sample = batch.column_int(0);
      for (std::size_t i = 0; i < width; ++i) {
        const int column = static_cast<int>(i + 1);
        values.push_back(batch.is_null(column) ? std::numeric_limits<double>::quiet_NaN() : batch.column_double(column));
      }
    }
    return !values.empty();
  };

  std::string buffer;
  buffer.reserve(1 << 16);
  auto flush = [&] {
    out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    buffer.clear();
  };
  std::optional<long long> sync;
  int last_percent = 0;
  std::int64_t processed = 0;
  bool cancelled = false;
  while (!cancelled && read_batch()) {
    const std::size_t rows = values.size() / width;
    for (std::size_t r = 0; r < rows; ++r) {
      const double* row = values.data() + r * width;
      const double interval = row[*interval_column];
      if (!json::whole_toward_zero(interval)) {
        std::string text = "(";
        for (std::size_t i = 0; i < width; ++i) {
          if (i) text += ", ";
          text += std::isnan(row[i]) ? "None" : format_real(row[i]);
        }
        text += ")";
        vlog::warning("DataStore: Export: invalid row detected, skipping: {}", text);
      } else {
        while (true) {
          if (!sync) sync = json::whole_toward_zero(interval);
          const std::size_t mark = buffer.size();
          bool any_due = false;
          for (std::size_t i = 0; i < width; ++i) {
            if (i) buffer += ',';
            const double v = row[i];
            if (system[i]) {
              if (!std::isnan(v)) append_whole(buffer, v);
            } else if (std::fmod(interval - static_cast<double>(*sync), intervals[i]) == 0) {
              any_due = true;
              if (!std::isnan(v)) append_real(buffer, v);
            }
          }
          if (any_due) {
            buffer += '\n';
            break;
          }
          vlog::debug("DataStore: Export: Inconsistent interval detected at interval {}; re-syncing",
                      format_real(interval));
          buffer.resize(mark);
          sync.reset();
        }
      }
      ++processed;
      if (buffer.size() >= (1 << 16)) flush();
      if (progress && record_count > 0) {
        const int percent = static_cast<int>(std::min<std::int64_t>(100, processed * 100 / record_count));
        if (percent != last_percent) {
          last_percent = percent;
          if (progress(percent)) {
            progress(-1);
            cancelled = true;
            break;
          }
        }
      }
    }
  }
  flush();
  out.flush();
  if (!out) throw DatastoreException("DataStore: Export: error writing the file");
  return processed;
}

}  // namespace velquist
