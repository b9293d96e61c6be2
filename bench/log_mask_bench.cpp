// One log line through the program's logger (vlog::init's, its sinks replaced by a sink that drops the
// line), with the secrets the program holds masked by value in the text put into it: the time per line and
// counter "allocs_per_line", the heap allocations each line costs (a line longer than the formatter's own
// inline buffer costs it one; a text that holds a value costs the masking two more, the masked copy and the
// marks of where the values stand). Arguments: held values (0,
// or 6 as a program with a logger's configuration and a cloud login holds) and the line:
//   0  a receive line of 120 bytes that holds none of them,
//   1  the same line holding one of them,
//   2  a line of 64 KiB that is one long near miss of each ("ZQXkeyZQXkeyZQX…"), where a search that went
//      back after each mismatch would look at every byte again for each character of the value.
#include "util/held_secrets.h"
#include "util/log.h"

#include <benchmark/benchmark.h>

#include <spdlog/sinks/null_sink.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {

std::atomic<long long> g_allocs{0};

}  // namespace

void* operator new(std::size_t size) {
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace velquist;

void BM_LogLine(benchmark::State& state) {
  static const bool ready = [] {
    vlog::init(spdlog::level::info);
    auto& sinks = spdlog::default_logger()->sinks();
    sinks.clear();
    sinks.push_back(std::make_shared<spdlog::sinks::null_sink_mt>());
    return true;
  }();
  (void)ready;
  std::vector<vlog::HeldSecret> held;
  if (state.range(0) > 0) {
    for (const char* v : {"ZQXkey-0a1b2c3d", "pitlane99", "velquist1", "apn-secret", "ZQXtok-9f8e7d6c5b4a", "s3cret-app"}) {
      held.emplace_back(v);
    }
  }
  std::string line = R"({"status":{"system":{"uptime":123456,"model":"LGX_R3"},"GPS":{"init":1,"qual":2},"logging":{"status":0}}})";
  if (state.range(1) == 1) line.insert(20, "pitlane99");
  if (state.range(1) == 2) {
    line.clear();
    while (line.size() < 64 * 1024) line += "ZQXkey";
  }
  long long lines = 0;
  const long long before = g_allocs.load();
  for (auto _ : state) {
    vlog::info("LGXAPI: Rx: {}", line);
    ++lines;
  }
  state.counters["allocs_per_line"] = static_cast<double>(g_allocs.load() - before) / static_cast<double>(lines);
  state.SetBytesProcessed(static_cast<std::int64_t>(lines * line.size()));
}
BENCHMARK(BM_LogLine)->ArgsProduct({{0, 6}, {0, 1, 2}});

}  // namespace
