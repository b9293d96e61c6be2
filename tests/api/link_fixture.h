#pragma once
// A protocol client wired to the fake logger through the real USB serial transport on a
// pseudo-terminal, with every wait shortened. The client's waits for replies run on a manual clock:
// a reply the logger sends is never too late, however slow the machine, and a wait runs out only when
// the test lets it (run_out_waits).
#include "api/lgxapi.h"
#include "comms/serial/serial_comms.h"

#include "support/fake_logger.h"
#include "support/log_capture.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <memory>

namespace velquist::test {

using namespace std::chrono_literals;

// The object {key: value}.
inline Json obj(const std::string& key, Json value) {
  Json o = Json::object();
  o[key] = std::move(value);
  return o;
}

inline SerialCommsTimings fast_serial_timings() {
  SerialCommsTimings t;
  t.CONNECT_TIMEOUT = 0.05;
  t.DEFAULT_TIMEOUT = 0.02;
  t.QUEUE_FULL_TIMEOUT = 0.2;
  t.WRITER_WAIT = 0.02;
  t.WORKER_ERROR_PAUSE = 0.01;
  return t;
}

inline LgxApiTimings fast_api_timings() {
  LgxApiTimings t;
  t.DEFAULT_MSG_RX_TIMEOUT = 0.05;
  t.LONG_MSG_RX_TIMEOUT = 0.5;
  t.AUTODETECT_COOLOFF_TIME = 0.01;
  t.COMMS_KEEP_ALIVE_TIMEOUT = 0.05;
  t.NO_DATA_AVAILABLE_DELAY = 0.005;
  t.COMMAND_SEQUENCE_TIMEOUT = 0.02;
  t.PORT_NOT_OPEN_DELAY = 0.01;
  t.RX_ERROR_DELAY = 0.005;
  t.RX_RECOVERY_DELAY = 0.01;
  return t;
}

// What a job reported, filled on the GUI thread.
struct JobResult {
  std::optional<Json> win;
  std::optional<std::string> fail;
  WinCallback on_win() {
    return [this](const Json& r) { win = r; };
  }
  FailCallback on_fail() {
    return [this](const std::string& e) { fail = e; };
  }
  bool done() const { return win || fail; }
};

class LinkFixture : public ::testing::Test {
 protected:
  // `real_time_replies`: the reply waits take real time (for the tests of the real time-outs).
  explicit LinkFixture(FakeLogger script = FakeLogger::with_default_script(),
                       LgxApiTimings api_timings = fast_api_timings(),
                       SerialCommsTimings serial_timings = fast_serial_timings(), double read_timeout = 0.02,
                       bool real_time_replies = false)
      : fake(std::move(script)),
        comms(std::make_shared<SerialComms>(fake.path(), std::make_shared<SerialConnection>(SerialPortLister{}, read_timeout, 0.5),
                                            serial_timings)) {
    LgxApiOptions options;
    options.timings = api_timings;
    options.dispatcher = &dispatcher;
    if (!real_time_replies) options.clock = &replies;
    api = std::make_unique<LgxApi>(nullptr, [this] { ++disconnects; }, nullptr, options);
    api->set_on_tx([this](bool) { ++tx_hooks; });
    api->set_on_rx([this](bool) { ++rx_hooks; });
    api->init_api(comms);
    comms->open();
  }

  ~LinkFixture() override {
    api.reset();
    // Hooks and callbacks posted by this client point into this fixture: run them before it goes.
    QCoreApplication::sendPostedEvents();
  }

  bool wait_job(const JobResult& r, const std::string& what, std::chrono::milliseconds limit = 10s) {
    return wait_until([&] { return r.done(); }, limit, what);
  }

  // Waits until the logger has received n CR-ended lines.
  bool wait_lines(std::size_t n, const std::string& what) {
    return wait_until([&] { return fake.logger().received_lines().size() >= n; }, 10s, what);
  }

  // Lets the next n reply waits run out, each once it has begun. Call it once the command whose waits
  // these are has reached the logger: the wait of an answered command before it has ended by then.
  bool run_out_waits(int n) { return test::run_out_waits(replies, n); }

  // For a command the logger never answers, whose first send has reached it: lets the two waits of
  // each of `attempts` sends run out, but each send's waits only once that send has reached the
  // logger. A failed job closes the link, and closing drops lines still queued for the port, so
  // running ahead of a slow writer would lose the last sends.
  bool run_out_unanswered(const std::string& name, int attempts) {
    const int first = fake.logger().count(name);
    for (int attempt = 0; attempt < attempts; ++attempt) {
      if (!wait_until([&] { return fake.logger().count(name) >= first + attempt; }, 10s,
                      name + " send " + std::to_string(attempt + 1))) {
        return false;
      }
      if (!run_out_waits(2)) return false;
    }
    return true;
  }

  LogCapture log{spdlog::level::trace};
  ManualFrameClock replies;  // outlives the client
  FakeLoggerPty fake;
  std::shared_ptr<SerialComms> comms;
  ApiDispatcher dispatcher;
  std::atomic<int> disconnects{0};
  int tx_hooks = 0;
  int rx_hooks = 0;
  std::unique_ptr<LgxApi> api;
};

}  // namespace velquist::test
