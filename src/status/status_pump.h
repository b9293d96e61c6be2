#pragma once
// Asks the logger for its status once a second on a thread of its own and hands the status messages
// ({"status": {...}}) to its listeners on the GUI thread, in registration order. Messages that arrive
// while one is on its way to the GUI thread replace it: the listeners hear the newest, and a flood of
// status lines costs one pending message, not a queue. It keeps running across lost links: a request
// sent while the link is down starts the link's recovery.
//
// The link given to start must outlive the pump.
#include "api/lgxapi.h"
#include "util/frame_clock.h"
#include "util/json.h"
#include "util/listeners.h"
#include "util/sync.h"

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velquist {

struct StatusPumpTimings {
  double STATUS_QUERY_INTERVAL_SEC = 1.0;  // pause after each request
  double READY_WAIT_TIMEOUT_SEC = 5.0;     // wait for the logger's first answer after each pause
  FrameClock* clock = nullptr;             // paces the worker; real time when none
};

class StatusPump {
 public:
  using StatusListener = std::function<void(const Json& message)>;
  // Receives every listener failure besides the log line (the crash reporter in the application).
  using ExceptionReporter = std::function<void(const std::string& prefix, std::exception_ptr)>;

  explicit StatusPump(StatusPumpTimings timings = {});
  ~StatusPump();
  StatusPump(const StatusPump&) = delete;
  StatusPump& operator=(const StatusPump&) = delete;

  // A listener receives the whole message on the GUI thread (the newest one by then). A failing
  // listener is logged and reported, and the others still receive the message.
  ListenerHandle add_listener(StatusListener listener);
  // Throws std::invalid_argument when the listener is not registered.
  void remove_listener(ListenerHandle handle);
  void set_exception_reporter(ExceptionReporter reporter);

  // Starts the worker; while it is alive a second start only logs "StatusPump: Already running".
  void start(LgxApi& vq_api);
  // Ends the worker and waits for it (which may last until a device search in progress ends).
  void stop();
  bool is_running() const;

  // The "status" message listener (receive thread).
  void _on_status_updated(const Json& message, MessageSource* source);

 private:
  struct Listeners {
    std::mutex mutex;
    ListenerHandle next = 0;
    std::vector<std::pair<ListenerHandle, StatusListener>> items;
    ExceptionReporter reporter;
    void notify(const Json& message);

    // The newest message not yet delivered, and whether a delivery is posted to the GUI thread.
    std::mutex pending_mutex;
    std::optional<Json> pending;
    bool posted = false;
    // Keeps the message; true when no delivery is posted yet (the caller posts one).
    bool hold(const Json& message);
    // The posted delivery, on the GUI thread.
    void deliver();
  };

  // One worker's run. Each start makes a new one, so a start that comes while a stop still waits for the
  // worker it ended (the search finds the logger during the stop round) cannot make that worker go on.
  struct Run {
    ThreadEvent running;   // the worker should go on
    ThreadEvent ready;     // the logger answered since this run started
    ThreadEvent stopping;  // ends the worker's pause at once
    std::atomic<bool> ended{false};
  };

  void status_worker(Run& run);
  // The worker's waits, on the clock of the timings.
  bool pause(ThreadEvent& wake, double seconds);
  void register_status_listener(LgxApi& api);
  std::shared_ptr<Run> current_run() const;

  StatusPumpTimings timings_;
  std::shared_ptr<Listeners> _listeners = std::make_shared<Listeners>();

  mutable std::mutex thread_mutex_;  // the worker thread, its run and the link
  std::thread _status_thread;
  std::shared_ptr<Run> run_;
  std::atomic<LgxApi*> vq_api_{nullptr};
  std::mutex register_mutex_;
  LgxApi* registered_api_ = nullptr;  // where _on_status_updated is registered
  ListenerHandle status_listener_ = 0;
};

}  // namespace velquist
