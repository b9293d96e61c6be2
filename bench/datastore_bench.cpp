// Log-file import and export of the session store with a session of one hour at 50 samples a second and
// 100 channels (Interval, Utc, 48 channels at 50 per second, 50 channels at 10 per second), beside the
// sqlite3 program's own .import of the same data as CSV, in the same run. Prints rows per second and
// peak memory; the targets (printed, never asserted): the import at least half of sqlite3's rate, the
// export at least as fast as the import, and both with memory bounded by a batch rather than by the
// session (the export under 20 MB above what the process held before it).
#include "datastore/datastore.h"
#include "util/log.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace velquist;

// One hour at 50 rows a second gives 180000 rows, the row count behind the sqlite3 and import
// rates.
constexpr int kRows = 3600 * 50;
constexpr int kFastChannels = 48;
constexpr int kSlowChannels = 50;

// Paths of the generated inputs, all inside one directory named after the process id, so
// concurrent runs do not share files.
struct Files {
  fs::path dir;
  fs::path log;
  fs::path csv;
  fs::path sql;  // the sqlite3 commands
  std::string create_table;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// kB from /proc/self/status.
long status_kb(const char* key) {
  // The key must include the colon, as in "VmRSS:", because the rest of the matching line goes
  // straight to stol, which skips the leading blanks and stops at the unit. A key that matches no
  // line yields 0.
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size()));
  }
  return 0;
}

// Forgets the peak so far, so the next reading is the peak of what follows.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Builds the inputs on the first call and returns the same paths afterwards. The benchmarks call
// it before they start their clocks, so generating the data is never timed. The output streams are
// locals of the lambda, so they are flushed and closed before any reader opens the files.
const Files& files() {
  static Files f = [] {
    Files out;
    out.dir = fs::temp_directory_path() / ("velquist_datastore_bench_" + std::to_string(::getpid()));
    fs::create_directories(out.dir);
    out.log = out.dir / "session.log";
    out.csv = out.dir / "session.csv";
    out.sql = out.dir / "import.sql";
    std::ofstream log(out.log, std::ios::binary);
    std::ofstream csv(out.csv, std::ios::binary);
    // Each header cell carries the quoted name and unit, then four numbers; the fifth field is 50
    // or 10, matching how often that channel has a value in the rows below.
    std::string header = "\"Interval\"|\"ms\"|0|0|50|0,\"Utc\"|\"ms\"|0|0|50|0";
    std::string plain = "Interval,Utc";
    out.create_table = "CREATE TABLE datapoint (Interval REAL, Utc REAL";
    for (int i = 0; i < kFastChannels + kSlowChannels; ++i) {
      const std::string name = (i < kFastChannels ? "Fast" : "Slow") + std::to_string(i);
      header += ",\"" + name + "\"|\"V\"|0|5000|" + (i < kFastChannels ? "50" : "10") + "|2";
      plain += "," + name;
      out.create_table += ", " + name + " REAL";
    }
    out.create_table += ");";
    log << header << '\n';
    csv << plain << '\n';
    std::string line;
    char cell[32];
    for (int r = 0; r < kRows; ++r) {
      line.clear();
      // A step of 20 ms per row is what makes 50 rows a second.
      line += std::to_string(r * 20);
      line += ',';
      line += std::to_string(1717171717000LL + r * 20);
      for (int i = 0; i < kFastChannels + kSlowChannels; ++i) {
        line += ',';
        // Slow channels have a value on every fifth row only, 50 / 5 = 10 a second. The comma is
        // already written, so the skipped cell stays empty and later columns keep their place.
        if (i >= kFastChannels && r % 5 != 0) continue;
        // The remainder is taken before the division, so values run from 0.00 to 4999.99. Row 1 of
        // channel 2 gives (7 + 262) % 500000 / 100.0 = 2.69.
        std::snprintf(cell, sizeof cell, "%.2f", (r * 7 + i * 131) % 500000 / 100.0);
        line += cell;
      }
      line += '\n';
      log << line;
      csv << line;
    }
    std::ofstream sql(out.sql);
    // The table exists before .import runs, so sqlite3 would take the CSV's heading line as data;
    // --skip 1 drops it.
    sql << out.create_table << "\n.mode csv\n.import --skip 1 " << out.csv.string() << " datapoint\n";
    return out;
  }();
  return f;
}

// Carries results from one benchmark to the next: the sqlite3 rate to the import, and the import's
// rate, session id and open store to the export. This relies on the benchmarks running in the
// order they are registered.
struct Results {
  double sqlite_rows_per_s = 0;
  double import_rows_per_s = 0;
  std::int64_t session = 0;
  std::unique_ptr<DataStore> store;
};
Results& results() {
  static Results r;
  return r;
}

void BM_Sqlite3CliImport(benchmark::State& state) {
  const Files& f = files();
  for (auto _ : state) {
    const fs::path db = f.dir / "cli.sq3";
    fs::remove(db);
    // The clock covers the whole child process: its start, creating the table, the import and its
    // exit.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
      std::FILE* in = std::freopen(f.sql.c_str(), "r", stdin);
      (void)in;
      ::execlp("sqlite3", "sqlite3", db.c_str(), static_cast<char*>(nullptr));
      // Reached only when exec fails. _Exit leaves without flushing the stdio buffers copied from
      // the parent, and 127 makes the check below skip the benchmark.
      std::_Exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    // wait4 has filled usage for this child alone; Linux gives ru_maxrss in KiB, hence the
    // division by 1024 below.
    const double secs = seconds_since(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("sqlite3 .import failed (is the sqlite3 program installed?)");
      return;
    }
    state.SetIterationTime(secs);
    results().sqlite_rows_per_s = kRows / secs;
    state.counters["rows_per_s"] = kRows / secs;
    state.counters["peak_MB"] = usage.ru_maxrss / 1024.0;
    std::printf("sqlite3 .import: %.0f rows/s, peak memory %.1f MB\n", kRows / secs, usage.ru_maxrss / 1024.0);
  }
}
BENCHMARK(BM_Sqlite3CliImport)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ImportDatalog(benchmark::State& state) {
  const Files& f = files();
  for (auto _ : state) {
    const fs::path db = f.dir / "store.sq3";
    fs::remove(db);
    auto store = std::make_unique<DataStore>(VELQUIST_SOURCE_DIR);
    store->open_db(db.string());
    // Reset after the store is open, so the peak starts from the current resident size. With 51200
    // kB before and a peak of 71680 kB, the import is charged 20.0 MB.
    reset_peak();
    const long before = status_kb("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    const auto id = store->import_datalog(f.log.string(), "bench");
    const double secs = seconds_since(start);
    const double peak_mb = (status_kb("VmHWM:") - before) / 1024.0;
    state.SetIterationTime(secs);
    const double rate = kRows / secs;
    results().import_rows_per_s = rate;
    results().session = id;
    results().store = std::move(store);
    state.counters["rows_per_s"] = rate;
    state.counters["peak_MB"] = peak_mb;
    // Stays 0 when the sqlite3 benchmark was filtered out or failed, and the comparison is then
    // left out.
    const double sqlite = results().sqlite_rows_per_s;
    std::printf("import_datalog: %.0f rows/s, peak memory +%.1f MB (file %.0f MB)\n", rate, peak_mb,
                fs::file_size(f.log) / 1048576.0);
    if (sqlite > 0) {
      std::printf("import_datalog runs at %.0f%% of sqlite3 .import (target: at least 50%%)\n", 100.0 * rate / sqlite);
    }
  }
}
BENCHMARK(BM_ImportDatalog)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ExportSession(benchmark::State& state) {
  const Files& f = files();
  Results& r = results();
  // The store is empty when the import did not run, for example under a benchmark filter.
  if (!r.store) {
    state.SkipWithError("no imported session");
    return;
  }
  for (auto _ : state) {
    reset_peak();
    const long before = status_kb("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    std::ofstream out(f.dir / "export.log", std::ios::binary);
    const auto rows = r.store->export_session(r.session, out);
    // Closing inside the timed section counts the last buffered writes, and lets file_size below
    // see the whole file.
    out.close();
    const double secs = seconds_since(start);
    const double peak_mb = (status_kb("VmHWM:") - before) / 1024.0;
    state.SetIterationTime(secs);
    state.counters["rows_per_s"] = rows / secs;
    state.counters["peak_MB"] = peak_mb;
    std::printf("export_session: %.0f rows/s, peak memory +%.1f MB (target: under +20 MB), file %.0f MB\n",
                rows / secs, peak_mb, fs::file_size(f.dir / "export.log") / 1048576.0);
    if (r.import_rows_per_s > 0) {
      std::printf("export_session runs at %.0f%% of import_datalog (target: at least 100%%)\n",
                  100.0 * rows / secs / r.import_rows_per_s);
    }
  }
  // The store is released before its database's directory is deleted. files() never builds the
  // inputs again, so a benchmark that needs them has to run before this one.
  r.store.reset();
  fs::remove_all(f.dir);
}
BENCHMARK(BM_ExportSession)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Set before any benchmark opens a store, so messages below warning level are not logged during
  // the timed sections.
  velquist::vlog::init(spdlog::level::warn);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
