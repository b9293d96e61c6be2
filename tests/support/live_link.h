#pragma once
// A logger link for the live-data tests: the real protocol client and USB serial transport, talking
// to a fake logger on a pseudo-terminal, with the link's waits shortened. Its waits for replies run on
// a manual clock (`replies`): an answer is never late, and a wait runs out only when a test lets it.
// found() plays the device search: it runs the detect callback and the connect listeners on a thread
// of its own, as the link's search thread does.
#include "api/lgxapi.h"
#include "comms/serial/serial_comms.h"

#include "support/fake_logger.h"
#include "support/link_timings.h"
#include "support/wait.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace velquist::test {

class LiveLink {
 public:
  // `wrap` may put a transport of the test's between the client and the serial transport (a cable that
  // stalls, PulledTransport).
  explicit LiveLink(FakeLogger script = FakeLogger::with_live_data(),
                    const std::function<std::shared_ptr<Comms>(std::shared_ptr<Comms>)>& wrap = {})
      : fake(std::move(script)) {
    comms = std::make_shared<SerialComms>(fake.path(), std::make_shared<SerialConnection>(SerialPortLister{}, 0.02, 0.5),
                                          fast_serial_timings());
    LgxApiOptions options;
    options.timings = fast_api_timings();
    options.dispatcher = &dispatcher;
    options.clock = &replies;
    api = std::make_unique<LgxApi>(nullptr, nullptr, nullptr, options);
    api->init_api(wrap ? wrap(comms) : comms);
    comms->open();
  }

  ~LiveLink() {
    api->shutdown_api();
    QCoreApplication::sendPostedEvents();
  }

  // A logger was found: the detect callback, then the link marks itself connected and calls its
  // connect listeners, all on a search thread of its own.
  void found() {
    std::thread search([this] { api->detect_win(VersionConfig{}); });
    search.join();
  }

  // Ends a "nothing more happened" check: a marker command goes out over the link and the fake logger
  // echoes it. Once the echo is back, everything sent before the marker has reached the logger, and
  // everything the logger sent before its echo has been received, its calls to the GUI thread run.
  // A full receive queue drops lines, as the transport does: when the transport dropped a line while the
  // echo was awaited, the next marker goes out. On a loaded machine the lines still on their way (the
  // answers to what was sent before) can each cost a marker, so the bound is generous; an attempt ends only
  // on the echo, a drop or the wait's time-out, so it cannot spin.
  bool sync() {
    for (int attempt = 0; attempt < 100; ++attempt) {
      const int n = ++markers_;
      const std::size_t drops = comms->dropped_lines();
      std::atomic<bool> echoed{false};
      const ListenerHandle h = api->addListener(FakeLogger::TEST_MARKER, [&](const Json& m, MessageSource*) {
        if (m.value(FakeLogger::TEST_MARKER, 0) == n) echoed = true;
      });
      api->sendCommand(Json{{FakeLogger::TEST_MARKER, n}});
      const bool ended = wait_until([&] { return echoed.load() || comms->dropped_lines() > drops; },
                                    std::chrono::seconds(10), "the marker's echo");
      api->removeListener(FakeLogger::TEST_MARKER, h);
      QCoreApplication::sendPostedEvents();
      if (echoed) return true;
      if (!ended) return false;
    }
    return false;
  }

  // The lines of the commands with this name, in the order received (CR removed).
  std::vector<std::string> lines_of(const std::string& name) {
    std::vector<std::string> out;
    const std::string prefix = "{\"" + name + "\"";
    for (auto l : fake.logger().received_lines()) {
      if (l.rfind(prefix, 0) != 0) continue;
      if (!l.empty() && l.back() == '\r') l.pop_back();
      out.push_back(l);
    }
    return out;
  }

  ManualFrameClock replies;  // outlives the client
  FakeLoggerPty fake;
  std::shared_ptr<SerialComms> comms;
  ApiDispatcher dispatcher;
  std::unique_ptr<LgxApi> api;

 private:
  int markers_ = 0;
};

}  // namespace velquist::test
