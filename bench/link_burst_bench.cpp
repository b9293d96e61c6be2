// The logger link under the bursts and floods of ordinary use, through the real USB serial transport on the
// fake logger's pseudo-terminal, the protocol client, the data bus pump and (for the recording) the session
// recorder and its store. Each runs once, in real time, and prints its figures:
//  - a 50 Hz recording over a link that holds back one second of every two and then delivers it at once (a
//    Wi-Fi or USB hiccup): the share of the recording's samples that reached the store (target: at least 99 %)
//    and the longest hole between two stored samples. The argument is what the rest of the application spends
//    on each sample on the link's receive thread, in microseconds (its data bus listeners: the dashboard's live
//    lap, the alert pass, the telemetry snapshot, the position; more on a small computer, or while the GUI
//    thread holds their locks): 0, and 500, which still takes only 2.5 % of that thread at 50 Hz;
//  - a flood of sample lines at 10,000 a second into a client that handles about half of them: the warnings
//    the transport logs about the lines it drops, per minute, and the lines dropped.
#include "api/api_dispatcher.h"
#include "api/lgxapi.h"
#include "comms/serial/serial_comms.h"
#include "data/session_recorder.h"
#include "databus/databus.h"
#include "databus/databus_pump.h"
#include "datastore/datastore.h"
#include "settings/system_settings.h"
#include "sqlite/sqlite_db.h"
#include "status/status_pump.h"
#include "util/log.h"

#include "support/fake_logger.h"
#include "support/link_timings.h"
#include "support/log_capture.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>

namespace {

using namespace velquist;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::FakeLogger;

// Lets the GUI thread's posted calls run until done() holds or the time is up.
bool run_until(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (done()) return true;
    std::this_thread::sleep_for(2ms);
  }
  return done();
}

void run_for(std::chrono::seconds duration) {
  run_until([] { return false; }, duration);
}

std::shared_ptr<SerialComms> serial_link(const std::string& port) {
  return std::make_shared<SerialComms>(port, std::make_shared<SerialConnection>(SerialPortLister{}, 0.02, 0.5),
                                       test::fast_serial_timings());
}

constexpr int kCycles = 10;              // of 2 s: one held back, one delivered as it comes
constexpr double kUtcStepMs = 20;  // the fake's clock (Utc, in ms) advances 20 ms per sample (50 a second)

void spin_for(std::chrono::microseconds cost) {
  const auto until = Clock::now() + cost;
  while (Clock::now() < until) {
  }
}

void BM_RecordingOverAStallingLink(benchmark::State& state) {
  const auto sample_cost = std::chrono::microseconds(state.range(0));
  for (auto _ : state) {
    QTemporaryDir tmp;
    const std::string root = tmp.path().toStdString();
    std::filesystem::create_directories(root + "/data");
    std::filesystem::create_directories(root + "/home");
    SystemSettings settings(root + "/data", VELQUIST_SOURCE_DIR, {},
                            PlatformFolders{HostPlatform::Linux, root + "/home", {}, {}});
    if (!run_until([&] { return settings.userPrefs().first_load_finished(); }, 10s)) {
      state.SkipWithError("the preferences did not load");
      return;
    }
    DataStore store{VELQUIST_SOURCE_DIR};
    store.open_db(root + "/data/datastore.sq3");

    FakeLogger logger = FakeLogger::on_track();
    logger.hold_stream(1.0, 2.0);
    test::FakeLoggerPty pty(std::move(logger));
    ApiDispatcher dispatcher;
    LgxApiOptions options;
    options.timings = test::fast_api_timings();
    options.dispatcher = &dispatcher;
    LgxApi api(nullptr, {}, {}, options);
    DataBus bus;
    StatusPump status_pump(StatusPumpTimings{0.2, 5.0});
    auto recorder = std::make_unique<SessionRecorder>(store, bus, api, settings, status_pump);
    DataBusPump pump;
    bus.addSampleListener([sample_cost](const ChannelValueMap&) { spin_for(sample_cost); });
    api.set_detect_win_callback([&](const VersionConfig&) {
      pump.start(bus, api, recorder.get(), false);
      status_pump.start(api);
    });
    api.init_api(serial_link(pty.path()));
    api.run_auto_detect();
    if (!run_until([&] { return api.connected() && !bus.getMeta().empty(); }, 20s)) {
      state.SkipWithError("the logger was not found");
      return;
    }
    pty.logger().set_status(FakeLogger::logging_status(1));
    if (!run_until([&] { return recorder->recording() && pty.logger().stream_rate() == 50; }, 20s)) {
      state.SkipWithError("no recording at 50 Hz");
      return;
    }
    run_for(std::chrono::seconds(2 * kCycles));
    pty.logger().set_status(FakeLogger::logging_status(0));
    if (!run_until([&] { return !recorder->recording(); }, 20s) || !recorder->wait_finished(20)) {
      state.SkipWithError("the recording did not end");
      return;
    }
    status_pump.stop();
    pump.stop();
    api.shutdown_api();
    QCoreApplication::sendPostedEvents();

    // Every stored sample, read from the file as it is (the benchmark's one recording is all it holds).
    std::set<double> times;
    {
      auto db = SqliteDb::open(root + "/data/datastore.sq3");
      Statement rows = db->prepare("SELECT Utc FROM datapoint WHERE Utc IS NOT NULL");
      while (rows.step()) times.insert(rows.column_double(0));
    }
    if (times.size() < 2) {
      state.SkipWithError("nothing recorded");
      return;
    }
    // The samples of the recording's span, from its first stored sample to its last.
    const double expected = (*times.rbegin() - *times.begin()) / kUtcStepMs + 1;
    double hole = 0;
    for (auto it = std::next(times.begin()); it != times.end(); ++it) hole = std::max(hole, *it - *std::prev(it));
    const double kept = 100.0 * static_cast<double>(times.size()) / expected;
    state.counters["samples_expected"] = expected;
    state.counters["samples_stored"] = static_cast<double>(times.size());
    state.counters["kept_percent"] = kept;
    state.counters["longest_hole_ms"] = hole;
    std::printf("50 Hz recording over a link holding 1 s of every 2, %lld us a sample on the receive thread: %zu of "
                "%.0f samples stored (%.2f %%; target at least 99 %%), longest hole %.0f ms\n",
                static_cast<long long>(sample_cost.count()), times.size(), expected, kept, hole);
  }
}
BENCHMARK(BM_RecordingOverAStallingLink)->Arg(0)->Arg(500)->Iterations(1)->Unit(benchmark::kSecond);

constexpr int kFloodLinesPerSecond = 10000;
constexpr int kFloodSeconds = 30;
constexpr auto kHandlingCost = 150us;  // what the client spends on each line: about 6,600 lines a second

void BM_FloodTheClientCannotKeepUpWith(benchmark::State& state) {
  for (auto _ : state) {
    test::LogCapture log{spdlog::level::warn};
    test::FakeLoggerPty pty(FakeLogger::with_default_script());
    auto comms = serial_link(pty.path());
    ApiDispatcher dispatcher;
    LgxApiOptions options;
    options.timings = test::fast_api_timings();
    options.dispatcher = &dispatcher;
    LgxApi api(nullptr, {}, {}, options);
    std::atomic<long long> handled{0};
    dispatcher.add_listener("s", [&](const Json&, MessageSource*) {
      spin_for(kHandlingCost);
      ++handled;
    });
    api.init_api(comms);
    comms->open();
    // 100 lines every 10 ms.
    const auto start = Clock::now();
    long long sent = 0;
    for (int tick = 0; tick < kFloodSeconds * 100; ++tick) {
      std::string lines;
      for (int i = 0; i < kFloodLinesPerSecond / 100; ++i) {
        lines += "{\"s\":{\"t\":" + std::to_string(sent++) + ",\"d\":[1,2,3,4,5,6,7,8]}}\r\n";
      }
      pty.send_raw(std::move(lines));
      std::this_thread::sleep_until(start + (tick + 1) * 10ms);
      QCoreApplication::processEvents();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    api.shutdown_api();
    QCoreApplication::sendPostedEvents();
    const double warnings = static_cast<double>(log.count_containing("Rx Queue overflow") +
                                                log.count_containing("receive queue has room again"));
    const double per_minute = warnings * 60.0 / seconds;
    state.counters["warnings_per_minute"] = per_minute;
    state.counters["lines_sent"] = static_cast<double>(sent);
    state.counters["lines_handled"] = static_cast<double>(handled.load());
    std::printf("a flood of %d lines a second for %.0f s into a client that handles about %.0f a second: %.0f "
                "warnings about dropped lines a minute, %lld of %lld lines handled\n",
                kFloodLinesPerSecond, seconds, 1.0 / std::chrono::duration<double>(kHandlingCost).count(), per_minute,
                handled.load(), sent);
  }
}
BENCHMARK(BM_FloodTheClientCannotKeepUpWith)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

// The link posts its hooks and the status pump its messages to the GUI thread, which wants an application
// object.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  vlog::init(spdlog::level::warn);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
