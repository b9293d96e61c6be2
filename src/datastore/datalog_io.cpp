// Log files: import of a .log file as a new session, export of a session as a .log file.
//
// The file is a header line of channel descriptors ("name"|"units"|min|max|rate|precision, comma
// separated), then one line per logger tick with an empty cell where a channel had no value. Import fills
// the gaps back (sample and hold, first value back-filled); export empties the cells of ticks on which a
// channel's rate calls for no value.
#include "channel/channel_names.h"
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
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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

// The header's descriptors, each as its fields, read with quotes: a comma or a vertical bar inside double
// quotes belongs to the text, and two double quotes inside them are one (the export writes names and units
// so); the quotes themselves are removed. None when a quote is left open.
std::optional<std::vector<std::vector<std::string>>> quoted_descriptors(std::string_view line) {
  std::vector<std::vector<std::string>> out(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
        out.back().back() += '"';
        ++i;
      } else {
        quoted = !quoted;
      }
    } else if (!quoted && c == ',') {
      out.emplace_back(1);
    } else if (!quoted && c == '|') {
      out.back().emplace_back();
    } else {
      out.back().back() += c;
    }
  }
  if (quoted) return std::nullopt;
  return out;
}

// The header's descriptors as files of earlier versions are read: every double quote removed, then split
// at every comma and vertical bar.
std::vector<std::vector<std::string>> plain_descriptors(std::string_view line) {
  std::vector<std::vector<std::string>> out;
  for (std::string_view descriptor : split(line, ',')) {
    std::string plain(descriptor);
    plain.erase(std::remove(plain.begin(), plain.end(), '"'), plain.end());
    std::vector<std::string> fields;
    for (std::string_view field : split(plain, '|')) fields.emplace_back(field);
    out.push_back(std::move(fields));
  }
  return out;
}

std::string joined_fields(const std::vector<std::string>& fields) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) out += (i ? "|" : "") + fields[i];
  return out;
}

// One descriptor's fields as a channel; throws std::invalid_argument naming what is wrong.
DatalogChannel header_channel(const std::vector<std::string>& fields) {
  if (fields.size() < 5) throw std::invalid_argument("descriptor with fewer than five fields: " + joined_fields(fields));
  double min = 0, max = 0;
  long long rate = 0;
  if (!parse_real(fields[2], min)) throw std::invalid_argument("minimum is no number: " + fields[2]);
  if (!parse_real(fields[3], max)) throw std::invalid_argument("maximum is no number: " + fields[3]);
  // A channel's range is stored and drawn: nan or inf has no place on any axis.
  if (!std::isfinite(min)) throw std::invalid_argument("minimum is not finite: " + fields[2]);
  if (!std::isfinite(max)) throw std::invalid_argument("maximum is not finite: " + fields[3]);
  if (!datalog_parse_whole(fields[4], rate) || rate < std::numeric_limits<int>::min() ||
      rate > std::numeric_limits<int>::max()) {
    throw std::invalid_argument("sample rate is no whole number: " + fields[4]);
  }
  int precision = DataStore::DEFAULT_PRECISION;
  if (fields[0] == "Interval" || fields[0] == "Utc") {
    precision = 0;
  } else if (fields.size() > 5) {
    long long p = 0;
    if (datalog_parse_whole(fields[5], p) && p >= 0 && p <= std::numeric_limits<int>::max()) precision = static_cast<int>(p);
  }
  // Names and units as the store keeps them: a byte that is not UTF-8 costs itself, not the channel.
  std::string name = DataStore::stored_name(fields[0]);
  // A name with nothing left once quoted can name no column. (One the store cannot keep as it is, with
  // a NUL byte, is left out later, with the others recorded.)
  if (DataStore::_scrub_sql_value(name).size() <= 2) {
    throw std::invalid_argument("channel without a name: " + joined_fields(fields));
  }
  return DatalogChannel(std::move(name), DataStore::stored_units(fields[1]), min, max, static_cast<int>(rate), 1, precision);
}

// The header line as channel descriptions; throws DatastoreException "Unable to import datalog, bad metadata".
// Read with quotes first (what the export writes, also for names that hold a comma, a vertical bar or a
// double quote); a header that does not read so is read as earlier versions read it.
std::vector<DatalogChannel> parse_header(std::string_view line) {
  std::string failure;
  for (const bool with_quotes : {true, false}) {
    std::vector<std::vector<std::string>> descriptors;
    if (with_quotes) {
      auto read = quoted_descriptors(line);
      if (!read) {
        failure = "a double quote left open";
        continue;
      }
      descriptors = std::move(*read);
    } else {
      descriptors = plain_descriptors(line);
    }
    try {
      std::vector<DatalogChannel> channels;
      for (const auto& fields : descriptors) channels.push_back(header_channel(fields));
      return channels;
    } catch (const std::exception& e) {
      if (failure.empty()) failure = e.what();
    }
  }
  vlog::error("Error parsing datalog headers: {}", vlog::escape_controls(failure));
  throw DatastoreException("Unable to import datalog, bad metadata");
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

namespace datastore_detail {

struct LogFileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};

// An import's file and what the first pass over it found.
struct LogImport {
  std::string path;
  std::unique_ptr<std::FILE, LogFileCloser> file;
  std::vector<DatalogChannel> header;  // every channel the header describes, in column order
  std::vector<std::size_t> kept;       // the header columns of the channels that get a column of their own
  std::vector<DatalogChannel> stored;  // those channels
  long long data_lines = 0;            // the progress base
  std::vector<double> first_values;    // each column's first value (the back-fill); NaN: none
};

}  // namespace datastore_detail

namespace {

using datastore_detail::LogImport;

// ---- import steps

LogImport open_log(const std::string& path) {
  LogImport log;
  log.path = path;
  log.file.reset(std::fopen(path.c_str(), "rb"));
  if (!log.file) throw DatastoreException("Unable to open file: " + std::string(std::strerror(errno)) + ": " + path);
  return log;
}

// The header, the number of data lines (the progress base), and each column's first value, which only
// needs the lines up to the last column's first value.
void scan_log(LogImport& log) {
  LineReader reader(log.file.get());
  std::string_view line;
  const LineReader::Next header = reader.next(line);
  if (header == LineReader::Next::too_long) {
    vlog::error("Error parsing datalog headers: a header line longer than {} bytes", kMaxLogLine);
  }
  if (header != LineReader::Next::line) throw DatastoreException("Unable to import datalog, bad metadata");
  log.header = parse_header(line);
  const std::size_t width = log.header.size();
  log.first_values.assign(width, std::numeric_limits<double>::quiet_NaN());
  std::size_t missing = width;
  DataLineParser parser(width);
  for (LineReader::Next next; (next = reader.next(line)) != LineReader::Next::end;) {
    ++log.data_lines;
    if (missing == 0 || next != LineReader::Next::line) continue;
    if (parser.parse(line) != DataLineParser::Result::accepted) continue;
    if (parser.cell_count() != width) continue;  // refused before any insert
    const auto& cells = parser.cells();
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (std::isnan(log.first_values[i]) && !std::isnan(cells[i])) {
        log.first_values[i] = cells[i];
        --missing;
      }
    }
  }
}

// The header's channels that get a column of their own. A later channel whose column an earlier one would
// have ("SPEED" after "Speed", two names that repair alike) goes by a name of its own ("SPEED 2"), as the
// live channel list names them, so its values are kept apart; one the store cannot hold is left out.
void choose_stored_channels(LogImport& log) {
  std::vector<std::string> names;
  for (const DatalogChannel& c : log.header) names.push_back(c.name);
  const std::vector<std::string> apart = names_apart(names);
  // The first ones by name: a header of thousands of one name would otherwise make a line of megabytes.
  constexpr std::size_t IMPORT_RENAMES_NAMED = 20;
  std::string renamed;
  std::size_t count = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (apart[i] == names[i]) continue;
    if (++count <= IMPORT_RENAMES_NAMED) {
      renamed += (renamed.empty() ? "'" : ", '") + vlog::outside_text(names[i]) + "' as '" +
                 vlog::outside_text(apart[i]) + "'";
    }
    log.header[i].name = apart[i];
    names[i] = apart[i];
  }
  if (count > IMPORT_RENAMES_NAMED) renamed += " and " + std::to_string(count - IMPORT_RENAMES_NAMED) + " more";
  if (count > 0) vlog::warning("DataStore: channels named like an earlier one imported under names of their own: {}", renamed);
  const std::vector<std::string> refusals = DataStore::column_refusals(names);
  for (std::size_t i = 0; i < log.header.size(); ++i) {
    if (!refusals[i].empty()) {
      vlog::warning("DataStore: channel '{}' left out: {}", vlog::escape_controls(log.header[i].name),
                    vlog::escape_controls(refusals[i]));
      continue;
    }
    log.kept.push_back(i);
    log.stored.push_back(log.header[i]);
  }
}

// Refused before anything changes: more channels than the store can have columns for, leaving the
// columns the recording of a logger's channels needs.
void check_import_room(DataStore& store, const LogImport& log) {
  try {
    store.check_column_room(log.stored, DataStore::LOGGER_CHANNEL_RESERVE);
  } catch (const DatastoreException& e) {
    throw DatastoreException(std::string("Unable to import datalog, ") + e.what());
  }
}

void rewind_log(LogImport& log) {
  if (std::fseek(log.file.get(), 0, SEEK_SET) != 0) throw DatastoreException("Unable to open file: cannot read " + log.path);
}

// The data lines after the header as complete rows: in each column the line's own value, else the
// column's latest one (sample and hold), seeded with each column's first value (the back-fill). Lines that
// cannot be used are skipped with their warnings; a line whose cells do not match the header fails the
// import before its row is stored.
class LogRows {
 public:
  explicit LogRows(const LogImport& log);
  // The next row (NaN where a column has no value yet), or null at the end of the file.
  const std::vector<double>* next();
  // Data lines counted so far (the progress).
  long long counter() const { return parser_.counter(); }

 private:
  LineReader reader_;
  DataLineParser parser_;
  std::vector<double> row_;
};

// The datapoint and sample rows of an import, through one prepared statement each. The sample ids follow
// the last one the store assigned: the import holds the store lock throughout, so they are the ones
// SQLite would give.
class LogRowInserter {
 public:
  LogRowInserter(SqliteDb& db, const LogImport& log, std::int64_t session_id,
                 std::int64_t last_sample_id);
  void insert(const std::vector<double>& row);

 private:
  const std::vector<std::size_t>& kept_;
  std::int64_t session_id_;
  std::int64_t sample_id_;
  Statement datapoint_;
  Statement sample_;
};

// The per-lap statistics of an import's rows: a lap ends where the CurrentLap value changes (wherever the
// channel stands; without it every row is lap 0), and each lap's statistics go to `write`.
class LogLapStatistics {
 public:
  using Write = std::function<void(std::optional<double> lap, const SampleAggregates& aggregates)>;
  LogLapStatistics(const LogImport& log, Write write);
  void add(const std::vector<double>& row);
  // Writes the statistics of the last lap.
  void finish() { write_collected(); }

 private:
  void write_collected();

  const std::vector<DatalogChannel>& stored_;
  const std::vector<std::size_t>& kept_;
  std::optional<std::size_t> lap_column_;  // in the header's columns
  Write write_;
  std::optional<double> current_lap_ = 0.0;
  std::vector<ChannelAggregate> stats_;
  bool collected_ = false;
};

LogRows::LogRows(const LogImport& log)
    : reader_(log.file.get()), parser_(log.header.size()), row_(log.first_values) {
  std::string_view header;
  reader_.next(header);
}

const std::vector<double>* LogRows::next() {
  std::string_view line;
  for (LineReader::Next next; (next = reader_.next(line)) != LineReader::Next::end;) {
    const long long counter = parser_.counter();
    if (next == LineReader::Next::too_long) {
      parser_.skip();
      vlog::warning("Datastore: could not parse logfile data at line {}", counter);
      continue;
    }
    const auto result = parser_.parse(line);
    if (result == DataLineParser::Result::unparsable) {
      vlog::warning("Datastore: could not parse logfile data at line {}", counter);
      continue;
    }
    if (result == DataLineParser::Result::miscounted) {
      vlog::warning("DataStore: Unexpected channel count in line {}. Expected {}, got {}", counter,
                    *parser_.expected(), parser_.cell_count());
      continue;
    }
    if (parser_.cell_count() != row_.size()) {
      throw DatastoreException("Unable to import datalog, line " + std::to_string(counter) + " has " +
                               std::to_string(parser_.cell_count()) + " values but the header describes " +
                               std::to_string(row_.size()) + " channels");
    }
    const auto& cells = parser_.cells();
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (!std::isnan(cells[i])) row_[i] = cells[i];
    }
    return &row_;
  }
  return nullptr;
}

std::string datapoint_insert_sql(const std::vector<DatalogChannel>& channels) {
  std::string sql = "INSERT INTO datapoint (sample_id";
  std::string marks = "?";
  for (const DatalogChannel& c : channels) {
    sql += ", " + DataStore::channel_column(c.name);
    marks += ", ?";
  }
  return sql + ") VALUES (" + marks + ")";
}

LogRowInserter::LogRowInserter(SqliteDb& db, const LogImport& log, std::int64_t session_id,
                               std::int64_t last_sample_id)
    : kept_(log.kept),
      session_id_(session_id),
      sample_id_(last_sample_id),
      datapoint_(db.prepare(datapoint_insert_sql(log.stored))),
      sample_(db.prepare("INSERT INTO sample (id, session_id) VALUES (?, ?)")) {}

void LogRowInserter::insert(const std::vector<double>& row) {
  ++sample_id_;
  datapoint_.bind(1, sample_id_);
  for (std::size_t k = 0; k < kept_.size(); ++k) {
    const double v = row[kept_[k]];
    if (std::isnan(v)) {
      datapoint_.bind(static_cast<int>(k + 2), std::nullopt);
    } else {
      datapoint_.bind(static_cast<int>(k + 2), v);
    }
  }
  datapoint_.run();
  sample_.bind(1, sample_id_);
  sample_.bind(2, session_id_);
  sample_.run();
}

LogLapStatistics::LogLapStatistics(const LogImport& log, Write write)
    : stored_(log.stored), kept_(log.kept), write_(std::move(write)), stats_(log.stored.size()) {
  for (std::size_t i : kept_) {
    if (log.header[i].name == "CurrentLap") {
      lap_column_ = i;
      break;
    }
  }
}

void LogLapStatistics::add(const std::vector<double>& row) {
  if (lap_column_) {
    const double value = row[*lap_column_];
    const std::optional<double> lap = std::isnan(value) ? std::nullopt : std::optional<double>(value);
    if (lap != current_lap_) {
      write_collected();
      current_lap_ = lap;
    }
  }
  for (std::size_t k = 0; k < kept_.size(); ++k) {
    const double v = row[kept_[k]];
    stats_[k].update(std::isnan(v) ? std::nullopt : std::optional<double>(v));
  }
  collected_ = true;
}

void LogLapStatistics::write_collected() {
  if (!collected_) return;
  SampleAggregates aggregates;
  for (std::size_t k = 0; k < stored_.size(); ++k) aggregates.samples[stored_[k].name] = stats_[k];
  write_(current_lap_, aggregates);
  std::fill(stats_.begin(), stats_.end(), ChannelAggregate{});
  collected_ = false;
}

}  // namespace

// ------------------------------------------------------------------------------------------ import

std::int64_t DataStore::import_datalog(const std::string& path, const std::string& name, const std::string& notes,
                                       const VideoLinks& video_links, const ImportProgress& progress) {
  datastore_detail::TimingLog timing("import_datalog");
  auto guard = lock();
  if (!is_open() || !db_) throw DatastoreException("Datastore is not open");
  check_writable();
  LogImport log = open_log(path);
  scan_log(log);
  choose_stored_channels(log);
  check_import_room(*this, log);
  rewind_log(log);
  const std::int64_t session_id = store_log_session(log, name, notes, video_links, progress);
  // The imported session is in a copy of the file from now on.
  fold_log();
  return session_id;
}

std::int64_t DataStore::store_log_session(LogImport& log, const std::string& name, const std::string& notes,
                                          const VideoLinks& video_links, const ImportProgress& progress) {
  // One transaction from the new columns to the last row: a failed import takes everything back, the
  // columns it added included (SQLite's DDL is transactional), and leaves no session behind.
  SqliteDb& d = db();
  std::int64_t session_id = 0;
  bool committed = false;
  try {
    d.begin_if_needed();
    _extend_datalog_channels(log.stored);
    session_id = insert_session_row(name, notes);
    vlog::info("DataStore: Created session with ID: {}", session_id);
    insert_video_rows(session_id, video_links);
    _insert_channels(session_id, log.stored);
    insert_log_rows(log, session_id, progress);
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

void DataStore::insert_log_rows(LogImport& log, std::int64_t session_id, const ImportProgress& progress) {
  LogRowInserter inserter(db(), log, session_id, _get_last_table_id("sample"));
  LogLapStatistics laps(log, [this, session_id](std::optional<double> lap, const SampleAggregates& aggregates) {
    add_lap_aggregates(session_id, lap, aggregates);
  });
  LogRows rows(log);
  while (const std::vector<double>* row = rows.next()) {
    inserter.insert(*row);
    laps.add(*row);
    if (progress && log.data_lines > 0) {
      progress(std::min(100.0, static_cast<double>(rows.counter()) * 100.0 / static_cast<double>(log.data_lines)));
    }
  }
  laps.finish();
  if (std::ferror(log.file.get())) throw DatastoreException("Unable to import datalog, error reading " + log.path);
}

// ------------------------------------------------------------------------------------------ export

namespace {

// Whole values cut toward zero; one no long long holds (a logger's bad value) is written as it is.
void append_whole(std::string& out, double v) {
  const std::optional<long long> whole = json::whole_toward_zero(v);
  if (!whole) return DataStore::append_real(out, v);
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, *whole).ptr);
}

// A channel's minimum or maximum: whole for a channel of precision 0.
void append_bound(std::string& out, const DatalogChannel& c, double v) {
  if (c.precision == 0) {
    append_whole(out, v);
  } else {
    DataStore::append_real(out, v);
  }
}

// A name or units in double quotes, a double quote inside doubled, so that a comma, a vertical bar or a
// double quote reads back as it was (an ordinary name is written as ever).
void append_quoted(std::string& out, const std::string& text) {
  out += '"';
  for (char c : text) {
    out += c;
    if (c == '"') out += '"';
  }
  out += '"';
}

std::string export_header(const std::vector<DatalogChannel>& channels) {
  std::string header;
  for (std::size_t i = 0; i < channels.size(); ++i) {
    const DatalogChannel& c = channels[i];
    if (i) header += ',';
    append_quoted(header, c.name);
    header += '|';
    // Units stored before control characters were kept out of them: a line feed would end the line.
    append_quoted(header, DataStore::stored_units(c.units));
    header += '|';
    append_bound(header, c, c.min);
    header += '|';
    append_bound(header, c, c.max);
    header += '|' + std::to_string(c.sample_rate) + '|' + std::to_string(c.precision);
  }
  return header + '\n';
}

// How the export writes each column: the system channels always, whole; the others on the ticks their
// rate calls for, every `interval` ms from the sync point.
struct ExportColumns {
  std::size_t interval_column = 0;
  std::vector<char> system;       // 1 for a system channel
  std::vector<double> intervals;  // ms; 0 for the system channels
};

// Throws DatastoreException for a session the export cannot write.
ExportColumns export_columns(const std::vector<DatalogChannel>& channels) {
  ExportColumns out;
  std::optional<std::size_t> interval_column;
  bool any_data_channel = false;
  out.system.resize(channels.size());
  out.intervals.assign(channels.size(), 0);
  for (std::size_t i = 0; i < channels.size(); ++i) {
    out.system[i] = is_system_channel(channels[i].name) ? 1 : 0;
    if (channels[i].name == "Interval") interval_column = i;
    if (!out.system[i]) any_data_channel = true;
  }
  if (!interval_column) throw DatastoreException("DataStore: Cannot export: Interval channel missing from data");
  if (!any_data_channel) {
    vlog::error("DataStore: Cannot export: No channels to output");
    throw DatastoreException("DataStore: Cannot export: No channels to output");
  }
  for (std::size_t i = 0; i < channels.size(); ++i) {
    if (out.system[i]) continue;
    // A rate of 0 gives no interval to align on.
    if (channels[i].sample_rate <= 0) {
      throw DatastoreException("DataStore: Cannot export: channel " + channels[i].name + " has sample rate " +
                               std::to_string(channels[i].sample_rate));
    }
    out.intervals[i] = static_cast<double>(DataStore::MAX_SAMPLE_RATE) / channels[i].sample_rate;
  }
  out.interval_column = *interval_column;
  return out;
}

// A session's rows, EXPORT_BATCH_ROWS at a time, read under the store lock in sample order (each batch
// after the last sample of the one before); what is read is used without the lock. The statement is
// prepared once: it keeps its connection, so it stays valid while the lock is let go between batches, and
// is reset at the end of each batch, so no read stays open without the lock.
class ExportBatches {
 public:
  ExportBatches(const DataStore& store, std::int64_t session_id, std::size_t width)
      : store_(store), session_id_(session_id), width_(width) {
    values_.reserve(DataStore::EXPORT_BATCH_ROWS * width);
  }
  // Finalised under the lock, as every statement of the store's connection is used.
  ~ExportBatches() {
    auto guard = store_.lock();
    batch_ = Statement();
  }
  ExportBatches(const ExportBatches&) = delete;
  ExportBatches& operator=(const ExportBatches&) = delete;

  // Takes the prepared batch query (under the lock); its parameters: session, after sample, row count.
  void set_query(Statement batch) { batch_ = std::move(batch); }
  // Reads the next batch; false when no row is left.
  bool next();
  std::size_t rows() const { return values_.size() / width_; }
  // The batch's row r, a value per column, NaN where it has none.
  const double* row(std::size_t r) const { return values_.data() + r * width_; }

 private:
  const DataStore& store_;
  std::int64_t session_id_;
  std::size_t width_;
  Statement batch_;
  std::vector<double> values_;
  std::int64_t last_sample_ = std::numeric_limits<std::int64_t>::min();
};

// The lines of the export, from the stored rows: every row with an Interval value becomes one line, whose
// cells the sample rates fill. Written through a buffer.
class ExportLines {
 public:
  ExportLines(std::ostream& out, const ExportColumns& columns) : out_(out), columns_(columns) {
    buffer_.reserve(kFlushAt);
  }
  void write(const double* row);
  // Writes what the buffer holds; throws DatastoreException when the stream failed.
  void finish();

 private:
  static constexpr std::size_t kFlushAt = 1 << 16;
  void skip_invalid(const double* row);
  // Appends the row's line from the sync point; false (nothing appended) when no data channel is due.
  bool append_line(const double* row, long long interval);
  void flush();

  std::ostream& out_;
  const ExportColumns& columns_;
  std::string buffer_;
  std::optional<long long> sync_;
};

// Reports whole percentages of the rows processed when they change; a true answer stops the export,
// which then reports -1.
class ExportProgressReport {
 public:
  ExportProgressReport(const DataStore::ExportProgress& progress, std::int64_t record_count)
      : progress_(progress), record_count_(record_count) {}
  // After each row; true when the export is to stop.
  bool row_done(std::int64_t processed);

 private:
  const DataStore::ExportProgress& progress_;
  std::int64_t record_count_;
  int last_percent_ = 0;
};

bool ExportBatches::next() {
  values_.clear();
  auto guard = store_.lock();
  struct ResetAtEnd {
    Statement& st;
    ~ResetAtEnd() { st.reset(); }
  } reset_at_end{batch_};
  batch_.bind(1, session_id_);
  batch_.bind(2, last_sample_);
  batch_.bind(3, static_cast<std::int64_t>(DataStore::EXPORT_BATCH_ROWS));
  while (batch_.step()) {
    last_sample_ = batch_.column_int(0);
    for (std::size_t i = 0; i < width_; ++i) {
      const int column = static_cast<int>(i + 1);
      values_.push_back(batch_.is_null(column) ? std::numeric_limits<double>::quiet_NaN() : batch_.column_double(column));
    }
  }
  return !values_.empty();
}

// `columns`: the channels' datapoint columns as SQL identifiers.
std::string export_batch_sql(const std::vector<std::string>& columns) {
  std::string sql = "SELECT sample.id";
  for (const auto& column : columns) sql += ", datapoint." + column;
  return sql + " FROM sample JOIN datapoint ON datapoint.sample_id = sample.id WHERE sample.session_id = ? AND "
               "sample.id > ? ORDER BY sample.id LIMIT ?";
}

void ExportLines::write(const double* row) {
  const double interval = row[columns_.interval_column];
  if (const std::optional<long long> whole = json::whole_toward_zero(interval); !whole) {
    skip_invalid(row);
  } else {
    // A row on which no data channel is due re-syncs on itself, which makes every channel due: the row is
    // measured by its whole Interval, as its line writes it (a fraction would keep it from ever being due).
    while (!append_line(row, *whole)) {
      vlog::debug("DataStore: Export: Inconsistent interval detected at interval {}; re-syncing",
                  DataStore::format_real(interval));
      sync_.reset();
    }
  }
  if (buffer_.size() >= kFlushAt) flush();
}

void ExportLines::skip_invalid(const double* row) {
  std::string text = "(";
  for (std::size_t i = 0; i < columns_.system.size(); ++i) {
    if (i) text += ", ";
    text += std::isnan(row[i]) ? "None" : DataStore::format_real(row[i]);
  }
  text += ")";
  vlog::warning("DataStore: Export: invalid row detected, skipping: {}", text);
}

bool ExportLines::append_line(const double* row, long long interval) {
  if (!sync_) sync_ = interval;
  // In doubles: the difference of two long longs may overflow; after a re-sync it is exactly 0.
  const double elapsed = static_cast<double>(interval) - static_cast<double>(*sync_);
  // Held in locals: every character written could otherwise alias the columns' vectors.
  std::string& buffer = buffer_;
  const std::size_t width = columns_.system.size();
  const char* const system = columns_.system.data();
  const double* const intervals = columns_.intervals.data();
  const std::size_t mark = buffer.size();
  bool any_due = false;
  for (std::size_t i = 0; i < width; ++i) {
    if (i) buffer += ',';
    const double v = row[i];
    if (system[i]) {
      if (!std::isnan(v)) append_whole(buffer, v);
    } else if (std::fmod(elapsed, intervals[i]) == 0) {
      any_due = true;
      if (!std::isnan(v)) DataStore::append_real(buffer, v);
    }
  }
  if (!any_due) {
    buffer.resize(mark);
    return false;
  }
  buffer += '\n';
  return true;
}

void ExportLines::flush() {
  out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
  buffer_.clear();
}

void ExportLines::finish() {
  flush();
  out_.flush();
  if (!out_) throw DatastoreException("DataStore: Export: error writing the file");
}

bool ExportProgressReport::row_done(std::int64_t processed) {
  if (!progress_ || record_count_ <= 0) return false;
  const int percent = static_cast<int>(std::min<std::int64_t>(100, processed * 100 / record_count_));
  if (percent == last_percent_) return false;
  last_percent_ = percent;
  if (!progress_(percent)) return false;
  progress_(-1);
  return true;
}

}  // namespace

std::int64_t DataStore::export_session(std::int64_t session_id, std::ostream& out, const ExportProgress& progress) {
  datastore_detail::TimingLog timing("export_session");
  const std::vector<DatalogChannel> channels = get_channel_list(session_id);
  out << export_header(channels);
  const ExportColumns columns = export_columns(channels);

  ExportBatches batches(*this, session_id, channels.size());
  std::int64_t record_count = 0;
  {
    auto guard = lock();
    record_count = _get_session_record_count(session_id);
    std::vector<std::string> data_columns;
    for (const DatalogChannel& c : channels) data_columns.push_back(column_of(c.name));
    batches.set_query(db().prepare(export_batch_sql(data_columns)));
  }
  ExportLines lines(out, columns);
  ExportProgressReport report(progress, record_count);
  std::int64_t processed = 0;
  bool cancelled = false;
  while (!cancelled && batches.next()) {
    for (std::size_t r = 0; r < batches.rows() && !cancelled; ++r) {
      lines.write(batches.row(r));
      cancelled = report.row_done(++processed);
    }
  }
  lines.finish();
  return processed;
}

}  // namespace velquist
