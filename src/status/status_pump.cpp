/*
 * Polls the logger from a worker thread and hands the newest answer to the listeners on the GUI
 * thread. An answer enters through the link's "status" listener, wakes the worker, is parked in
 * the shared Listeners block and goes out in one posted call. thread_mutex_ guards the worker and
 * its run, register_mutex_ the registration with the link, and Listeners has one mutex for the
 * list and one for the parked message. Threads are joined, and listeners called, with none of
 * these mutexes held.
 */
#include "status/status_pump.h"

#include "util/gui_thread.h"
#include "util/log.h"
#include "util/threadutil.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace velquist {

StatusPump::StatusPump(StatusPumpTimings timings) : timings_(timings) {}

StatusPump::~StatusPump() {
  // The worker is what registers with the link, so it has to end first; otherwise a late
  // registration could follow the removal below.
  stop();
  std::lock_guard lock(register_mutex_);
  if (registered_api_) registered_api_->removeListener("status", status_listener_);
}

// ---------------------------------------------------------------- listeners

ListenerHandle StatusPump::add_listener(StatusListener listener) {
  std::lock_guard lock(_listeners->mutex);
  ListenerHandle h = ++_listeners->next;
  _listeners->items.emplace_back(h, std::move(listener));
  return h;
}

void StatusPump::remove_listener(ListenerHandle handle) {
  std::lock_guard lock(_listeners->mutex);
  auto& items = _listeners->items;
  auto it = std::find_if(items.begin(), items.end(), [handle](const auto& e) { return e.first == handle; });
  if (it == items.end()) throw std::invalid_argument("StatusPump: listener not registered");
  items.erase(it);
}

void StatusPump::set_exception_reporter(ExceptionReporter reporter) {
  std::lock_guard lock(_listeners->mutex);
  _listeners->reporter = std::move(reporter);
}

void StatusPump::Listeners::notify(const Json& message) {
  std::vector<std::pair<ListenerHandle, StatusListener>> copy;
  ExceptionReporter report;
  {
    // Called from a copy, so a listener may add or remove listeners.
    std::lock_guard lock(mutex);
    copy = items;
    report = reporter;
  }
  // The copy also means that a listener removed by an earlier one in this round still hears this
  // message.
  for (auto& [handle, listener] : copy) {
    try {
      listener(message);
    } catch (...) {
      static constexpr const char* prefix = "StatusPump: status listener failed: ";
      vlog::log_exception(spdlog::level::err, prefix);
      if (report) {
        try {
          report(prefix, std::current_exception());
        } catch (...) {
          vlog::log_exception(spdlog::level::err, "StatusPump: exception reporter failed: ");
        }
      }
    }
  }
}

bool StatusPump::Listeners::hold(const Json& message) {
  std::lock_guard lock(pending_mutex);
  pending = message;
  // exchange returns the old flag: of three messages before the GUI thread gets its turn, the
  // first returns true, the other two false, and deliver hands over the third.
  return !std::exchange(posted, true);
}

void StatusPump::Listeners::deliver() {
  std::optional<Json> message;
  {
    // A message that arrives from here on posts a delivery of its own.
    std::lock_guard lock(pending_mutex);
    message = std::move(pending);
    // A moved-from optional still counts as holding a value, so it has to be emptied explicitly.
    pending.reset();
    posted = false;
  }
  if (message) notify(*message);
}

void StatusPump::_on_status_updated(const Json& message, MessageSource*) {
  if (auto run = current_run()) run->ready.set();
  if (!_listeners->hold(message)) return;
  // The pump may be gone when the GUI thread runs this, so the call holds a weak pointer to the
  // list and not the pump itself.
  std::weak_ptr<Listeners> listeners = _listeners;
  post_to_gui([listeners] {
    if (auto l = listeners.lock()) l->deliver();
  });
}

// ---------------------------------------------------------------- worker

std::shared_ptr<StatusPump::Run> StatusPump::current_run() const {
  std::lock_guard lock(thread_mutex_);
  return run_;
}

bool StatusPump::is_running() const {
  const auto run = current_run();
  return run && run->running.is_set() && !run->ended;
}

void StatusPump::start(LgxApi& vq_api) {
  std::thread finished;
  {
    std::lock_guard lock(thread_mutex_);
    if (_status_thread.joinable() && run_->running.is_set() && !run_->ended) {
      vlog::info("StatusPump: Already running");
      return;
    }
    // Assigning to a std::thread that is still joinable terminates the program, so the old one is
    // moved out and joined after the lock is released.
    finished = std::move(_status_thread);  // a worker that has ended or is ending, not joined yet
    vq_api_ = &vq_api;
    auto run = std::make_shared<Run>();
    run->running.set();
    run_ = run;
    // The thread shares ownership of its run, which therefore outlives a later start that replaces
    // run_.
    _status_thread = std::thread([this, run] { status_worker(*run); });
  }
  if (finished.joinable()) finished.join();
}

void StatusPump::stop() {
  std::thread worker;
  {
    // The run is ended and its worker taken in one step: a start either comes before (and this stop ends
    // what it started) or after (and starts a run of its own).
    std::lock_guard lock(thread_mutex_);
    if (run_) {
      run_->running.clear();
      run_->stopping.set();
      run_->ready.set();  // wakes a worker waiting for an answer
    }
    // A thread cannot join itself: a stop called on the worker only sets the flags and leaves the
    // join to a later start or stop.
    if (!_status_thread.joinable() || _status_thread.get_id() == std::this_thread::get_id()) return;
    worker = std::move(_status_thread);
  }
  try {
    worker.join();
  } catch (const std::system_error& e) {
    vlog::warning("StatusPump: failed to join status_worker: {}", e.what());
  }
}

void StatusPump::register_status_listener(LgxApi& api) {
  std::lock_guard lock(register_mutex_);
  if (registered_api_ == &api) return;  // once per link
  if (registered_api_) registered_api_->removeListener("status", status_listener_);
  status_listener_ = api.addListener("status", [this](const Json& m, MessageSource* s) { _on_status_updated(m, s); });
  registered_api_ = &api;
}

bool StatusPump::pause(ThreadEvent& wake, double seconds) {
  return timings_.clock ? timings_.clock->pause(wake, seconds) : wake.wait(seconds);
}

void StatusPump::status_worker(Run& run) {
  vlog::info("StatusPump: status_worker starting");
  // Registered before the first request, so its answer finds a listener.
  if (LgxApi* api = vq_api_.load()) register_status_listener(*api);
  while (run.running.is_set()) {
    try {
      if (LgxApi* api = vq_api_.load()) api->get_status();
    } catch (const std::exception& e) {
      vlog::error("StatusPump: status request failed: {}", e.what());
    }
    pause(run.stopping, timings_.STATUS_QUERY_INTERVAL_SEC);
    if (!run.running.is_set()) break;
    // A timeout only warns and the loop asks again: with the defaults, a logger that never answers
    // is asked about every 6 s (1 + 5).
    if (!pause(run.ready, timings_.READY_WAIT_TIMEOUT_SEC)) {
      vlog::warning("StatusPump: timed out waiting for status response");
    }
  }
  vlog::info("StatusPump: status_worker exited");
  run.ended = true;
  safe_thread_exit();
}

}  // namespace velquist
