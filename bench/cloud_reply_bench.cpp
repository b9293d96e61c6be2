// A large reply to a cloud request, from loopback to its handlers: the longest the GUI thread is kept
// busy at a stretch (counter "gui_ms": every posted call and handler of the request, the freeing of the
// reply included; a frame is 16.7 ms; "gui_cpu_ms" the same in the thread's own processor time, which a
// loaded machine does not stretch) and the client's peak memory above what it held before the request
// (counter "peak_mib"; the fake service runs in a child process, so this is the client's own). Counter
// "outcome": 1 success, 2 failure, 3 transport error; "outcome_ms" the real time from the request to its
// outcome on the GUI thread, for a refused reply its time to refusal, and "after_first_ms" the same from
// the first bytes of the body on (what the client takes, without the fake service's own time to answer;
// the progress it reports for that costs the GUI thread a call now and then). Replies of 64 MiB, the most a reply may be:
//   0  small values ([0,0,…], 32 million of them),
//   1  long strings (64 strings of 1 MiB),
//   2  the most values a reply may hold (strings of 40 characters).
#include "util/log.h"
#include "vantri_api/asyncreq.h"

#include "support/fake_cloud_server.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <malloc.h>
#include <time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

namespace {

using namespace velquist;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kReplyBytes = std::size_t{64} << 20;

std::string reply_body(int kind) {
  std::string body;
  body.reserve(kReplyBytes + 64);
  if (kind == 0) {
    body = "[0";
    while (body.size() + 3 < kReplyBytes) body += ",0";
    body += "]";
  } else if (kind == 1) {
    body = "[";
    const std::string one(std::size_t{1} << 20, 'x');
    for (int i = 0; i < 63; ++i) body += (i ? ",\"" : "\"") + one + "\"";
    body += "]";
  } else {
    body = "[";
    const std::string one = "\"" + std::string(40, 'v') + "\"";
    for (std::size_t i = 0; i + 1 < vantri::MAX_REPLY_VALUES; ++i) body += (i ? "," : "") + one;
    body += "]";
  }
  return body;
}

std::string g_base;

// The calling thread's processor time: what it did itself, whatever else the machine runs meanwhile.
double thread_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

long status_kib(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  }
  return 0;
}

// Lets what the last request left behind go (on any thread), and gives the freed memory back.
void settle() {
  const auto until = Clock::now() + std::chrono::milliseconds(500);
  while (Clock::now() < until) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  malloc_trim(0);
}

// One small request first, so that what the client sets up once (the HTTP thread, the TLS library) is not
// counted against a reply.
void warm_up() {
  static bool warm = false;
  if (warm) return;
  std::atomic<bool> done{false};
  vantri::RequestHandlers handlers;
  handlers.on_failure = [&](const vantri::RequestHandle&, const vantri::VantriResult&, vantri::RequestContext&) { done = true; };
  handlers.on_error = handlers.on_failure;
  handlers.on_success = handlers.on_failure;
  vantri::make_request(g_base + "/none", "GET", handlers);
  while (!done) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  warm = true;
}

void BM_LargeCloudReply(benchmark::State& state) {
  warm_up();
  const std::string url = g_base + "/big" + std::to_string(state.range(0));
  double gui_ms = 0;
  double gui_cpu_ms = 0;
  double peak_mib = 0;
  double outcome_ms = 0;
  double after_first_ms = 0;
  int outcome_seen = 0;
  for (auto _ : state) {
    settle();
    const long before = status_kib("VmRSS:");
    std::ofstream("/proc/self/clear_refs") << "5";
    std::atomic<int> outcome{0};
    vantri::RequestHandlers handlers;
    handlers.on_success = [&](const vantri::RequestHandle&, const vantri::VantriResult&, vantri::RequestContext&) { outcome = 1; };
    handlers.on_failure = [&](const vantri::RequestHandle&, const vantri::VantriResult&, vantri::RequestContext&) { outcome = 2; };
    handlers.on_error = [&](const vantri::RequestHandle&, const vantri::VantriResult&, vantri::RequestContext&) { outcome = 3; };
    double longest = 0;
    double longest_cpu = 0;
    auto busy = [&](auto&& step) {
      const auto start = Clock::now();
      const double cpu_start = thread_cpu_ms();
      step();
      longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      longest_cpu = std::max(longest_cpu, thread_cpu_ms() - cpu_start);
    };
    std::optional<Clock::time_point> first_bytes;
    handlers.on_progress = [&](const vantri::RequestHandle&, std::int64_t current, std::int64_t, vantri::RequestContext&) {
      if (current > 0 && !first_bytes) first_bytes = Clock::now();
    };
    const auto asked = Clock::now();
    busy([&] { vantri::make_request(url, "GET", handlers); });
    while (outcome == 0) {
      busy([] { QCoreApplication::processEvents(); });
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const auto answered = Clock::now();
    outcome_ms = std::max(outcome_ms, std::chrono::duration<double, std::milli>(answered - asked).count());
    if (first_bytes) after_first_ms = std::max(after_first_ms, std::chrono::duration<double, std::milli>(answered - *first_bytes).count());
    // What the request still posts to the GUI thread afterwards counts too.
    const auto until = Clock::now() + std::chrono::milliseconds(500);
    while (Clock::now() < until) {
      busy([] { QCoreApplication::processEvents(); });
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    gui_ms = std::max(gui_ms, longest);
    gui_cpu_ms = std::max(gui_cpu_ms, longest_cpu);
    peak_mib = std::max(peak_mib, static_cast<double>(status_kib("VmHWM:") - before) / 1024.0);
    outcome_seen = outcome;
  }
  state.counters["gui_ms"] = gui_ms;
  state.counters["gui_cpu_ms"] = gui_cpu_ms;
  state.counters["peak_mib"] = peak_mib;
  state.counters["outcome"] = outcome_seen;
  state.counters["outcome_ms"] = outcome_ms;
  state.counters["after_first_ms"] = after_first_ms;
}
BENCHMARK(BM_LargeCloudReply)->Arg(0)->Arg(1)->Arg(2)->Iterations(2)->Unit(benchmark::kMillisecond);

// The fake service in a child process, serving /big0, /big1 and /big2 until the parent goes.
pid_t start_service(std::string& base) {
  int port_pipe[2];
  int life_pipe[2];
  if (pipe(port_pipe) != 0 || pipe(life_pipe) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(port_pipe[0]);
    close(life_pipe[1]);
    int argc = 1;
    char name[] = "fake-cloud";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    velquist::test::FakeCloudServer cloud;
    for (int kind = 0; kind < 3; ++kind) {
      velquist::test::FakeCloudServer::Reply reply;
      reply.body = reply_body(kind);
      reply.content_type = "application/json";
      cloud.script("GET", "/big" + std::to_string(kind), std::move(reply));
    }
    const std::string url = cloud.base_url();
    if (write(port_pipe[1], url.data(), url.size()) < 0) _exit(1);
    close(port_pipe[1]);
    char byte;
    while (read(life_pipe[0], &byte, 1) > 0) {
    }
    _exit(0);
  }
  close(port_pipe[1]);
  close(life_pipe[0]);
  char buf[128];
  const ssize_t n = read(port_pipe[0], buf, sizeof buf);
  close(port_pipe[0]);
  if (n <= 0) return -1;
  base.assign(buf, static_cast<std::size_t>(n));
  return child;
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread starts: the child that serves is a copy of this process.
  const pid_t service = start_service(g_base);
  if (service < 0) {
    std::fprintf(stderr, "cloud_reply_bench: the fake service did not start\n");
    return 1;
  }
  QCoreApplication app(argc, argv);
  vlog::init(spdlog::level::err);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The child ends once the pipe it reads from closes with this process.
  return 0;
}
