// A logger lost while a session records and streams: the link, both pumps and the session recorder wired
// as the application wires them, over a transport whose writes start failing at a chosen command (the
// cable pulled). Whichever send fails first, and on whichever thread, it returns; the recorder stops
// once; the link comes back when the logger does; the next logging run records; and everything stops.
#include "api/lgxapi.h"
#include "comms/serial/serial_comms.h"
#include "data/session_recorder.h"
#include "databus/databus.h"
#include "databus/databus_pump.h"
#include "datastore/datastore.h"
#include "settings/system_settings.h"
#include "status/status_pump.h"

#include "support/fake_logger.h"
#include "support/link_timings.h"
#include "support/log_capture.h"
#include "support/pulled_transport.h"
#include "support/temp_settings.h"
#include "support/test_paths.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

using namespace velquist;
using namespace velquist::test;
using namespace std::chrono_literals;

namespace lost_logger_test {

constexpr auto kWait = 20s;

FakeLogger lapping_logger(bool telemstream) {
  FakeLogger f = FakeLogger::with_live_data(telemstream);
  f.set_channels(FakeLogger::lap_channels());
  f.set_sample_values({1000, 1717171717000, 47.2195, 14.7641, 2, 88.5, 4200, 1, 0, 0});
  f.set_status(FakeLogger::logging_status(1));
  return f;
}

class LostLogger {
 public:
  explicit LostLogger(bool telemstream)
      : fake(lapping_logger(telemstream)), settings(TempSettings::make(dir)), status_pump(StatusPumpTimings{0.05, 1.0}) {
    store.open_db(dir.path().toStdString() + "/datastore.sq3");
    auto serial = std::make_shared<SerialComms>(
        fake.path(), std::make_shared<SerialConnection>(SerialPortLister{}, 0.02, 0.5), fast_serial_timings());
    transport = std::make_shared<PulledTransport>(serial, std::vector<std::string>{fake.path()});
    LgxApiOptions options;
    options.timings = fast_api_timings();
    options.timings.AUTODETECT_COOLOFF_TIME = 0.05;
    options.dispatcher = &dispatcher;
    api = std::make_unique<LgxApi>(nullptr, nullptr, nullptr, options);
    recorder = std::make_unique<SessionRecorder>(store, bus, *api, *settings, status_pump);
    recorder->bind_on_recording([this](bool r) {
      std::lock_guard l(mutex);
      events.push_back(r);
    });
    // As the application: the pumps start when a logger is found; a search that finds nothing is asked
    // again (the application waits a second).
    api->set_detect_win_callback([this](const VersionConfig&) {
      pump.start(bus, *api, recorder.get(), false);
      status_pump.start(*api);
    });
    api->set_detect_fail_callback([this] { api->run_auto_detect(); });
  }

  ~LostLogger() {
    status_pump.stop();
    pump.stop();
    api->shutdown_api();
    QCoreApplication::sendPostedEvents();
  }

  std::vector<bool> recording_events() {
    std::lock_guard l(mutex);
    return events;
  }
  std::int64_t records(std::int64_t session) { return store._get_session_record_count(session); }

  // Found, recording and storing samples: the session's id.
  std::optional<std::int64_t> recording_with_samples() {
    std::optional<std::int64_t> id;
    const bool ok = wait_until(
        [&] {
          id = recorder->session_id();
          return api->connected() && id && records(*id) >= 5;
        },
        kWait, "a session recording samples");
    return ok ? id : std::nullopt;
  }

  LogCapture log{spdlog::level::info};
  QTemporaryDir dir;
  FakeLoggerPty fake;
  std::unique_ptr<SystemSettings> settings;
  DataStore store{VELQUIST_SOURCE_DIR};
  DataBus bus;
  ApiDispatcher dispatcher;
  std::shared_ptr<PulledTransport> transport;
  std::unique_ptr<LgxApi> api;
  StatusPump status_pump;
  std::mutex mutex;
  std::vector<bool> events;
  std::unique_ptr<SessionRecorder> recorder;
  DataBusPump pump;  // follows the recorder, so it goes first
};

TEST(LostLoggerTest, AFailedSendWhileRecordingStopsTheRecorderOnceAndTheLinkComesBack) {
  struct Case {
    const char* what;
    const char* fails_first;  // the command whose write fails first
    bool telemstream;
    // Makes that command go out (nothing: the pumps send it by themselves).
    std::function<void(LostLogger&)> send = {};
  };
  const Case cases[] = {
      {"the status request, on the status thread", "getStatus", true},
      {"a rate change, on the GUI thread", "setTelemetry", true,
       [](LostLogger& t) { t.pump.on_view_change("dash"); }},
      {"a sample poll, on the polling thread", "s", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LostLogger t(c.telemstream);
    t.api->init_api(t.transport);
    t.api->run_auto_detect();
    const auto first = t.recording_with_samples();
    ASSERT_TRUE(first);

    t.transport->pull_at(c.fails_first);
    if (c.send) c.send(t);
    ASSERT_TRUE(wait_until([&] { return t.transport->pulled() && !t.recorder->recording(); }, kWait, "logger lost"));
    EXPECT_FALSE(t.api->connected());

    // The logger comes back: found again, and its logging run records a new session.
    t.transport->plug_in();
    ASSERT_TRUE(wait_until(
        [&] {
          const auto now = t.recorder->session_id();
          return t.api->connected() && now && *now != *first && t.records(*now) >= 5;
        },
        kWait, "the next run recorded"));
    // The thread whose send failed went on: the status pump still asks.
    const int asked = t.fake.logger().count("getStatus");
    ASSERT_TRUE(wait_until([&] { return t.fake.logger().count("getStatus") > asked + 2; }, kWait, "status requests"));
    EXPECT_EQ(t.recording_events(), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(t.log.count("SessionRecorder: stopping session"), 1);

    // Everything stops, and in bounded time: nothing waits on a thread that never ends.
    std::atomic<bool> stopped{false};
    std::thread quit([&] {
      t.status_pump.stop();
      t.pump.stop();
      t.api->shutdown_api();
      stopped = true;
    });
    const bool ended = wait_until([&] { return stopped.load(); }, kWait, "the stop");
    if (!ended) quit.detach();  // a hung stop: the test has failed, and the process may not end cleanly
    else quit.join();
    ASSERT_TRUE(ended);
  }
}

}  // namespace lost_logger_test
