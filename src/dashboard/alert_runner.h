#pragma once
// The dashboard's alert pass: a thread of its own that evaluates the user's alert rules on the newest live
// sample every INTERVAL seconds and hands the raised popups to the GUI thread only when they changed.
// Rules run neither on the receive thread (whose listeners must not block) nor on the GUI thread.
//
// Threads: offer and the counters from any thread; start on the GUI thread; shutdown on any thread but the
// alert thread (the application calls it on the link's worker, the screen at its end). The pass touches
// the rules, the engine and the dashboard state only; the popup handler runs on the GUI thread.
#include "alerts/alert_engine.h"
#include "alerts/dashboard_state.h"
#include "databus/channel_values.h"
#include "util/gui_thread.h"
#include "util/listeners.h"
#include "util/sync.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velquist {

class FrameClock;
class VelquistUserPrefs;

class AlertRunner {
 public:
  static constexpr double INTERVAL = 0.05;
  using PopupsHandler = std::function<void(const DashboardState::PopupAlerts& popups)>;

  // The engine acts on `state` (shared with the gauges). `prefs` holds the rules (null: a pass evaluates
  // nothing). `on_popups` hears, on the GUI thread, the raised popups whenever they or their answered state
  // changed. The frame clock of now paces the passes.
  AlertRunner(std::shared_ptr<DashboardState> state, VelquistUserPrefs* prefs, PopupsHandler on_popups);
  // Shuts down and waits for the end of the current pass.
  ~AlertRunner();
  AlertRunner(const AlertRunner&) = delete;
  AlertRunner& operator=(const AlertRunner&) = delete;

  // Starts the thread, unless it runs or was shut down already (the application's stop runs on another
  // thread). The dashboard calls it on its first showing.
  void start();
  // Stops the thread and waits for the end of its current pass (bounded: a pass never waits for the GUI
  // thread). Safe to repeat.
  void shutdown();
  // The newest sample, for the next pass (the live lap hands over each sample it took).
  void offer(const ChannelValueMap& sample);

  // True from construction to the shutdown.
  bool running() const { return running_.load(); }
  // Passes made so far.
  long long passes() const { return passes_.load(); }
  // Passes that handed the GUI thread a change of the raised popups.
  long long posts() const { return posts_.load(); }
  AlertEngine& engine() { return engine_; }

 private:
  // One raised popup as the pass last handed it over (held, so its address is never another's).
  struct RaisedPopup {
    std::string channel;
    std::shared_ptr<PopupAlertAction> action;
    bool squelched;
    bool operator==(const RaisedPopup&) const = default;
  };

  void loop();
  void pass();

  std::shared_ptr<DashboardState> state_;
  AlertEngine engine_;
  VelquistUserPrefs* prefs_;
  PopupsHandler on_popups_;
  FrameClock* clock_;
  ListenerHandle rules_replaced_ = 0;

  std::mutex sample_lock_;
  std::shared_ptr<const ChannelValueMap> newest_sample_;
  std::atomic<bool> running_{true};
  std::atomic<long long> passes_{0};
  std::atomic<long long> posts_{0};
  std::vector<RaisedPopup> raised_posted_;  // alert thread only
  ThreadEvent wake_;
  std::mutex thread_mutex_;  // the thread's start and its shutdown
  std::thread thread_;
  Lifeline lifeline_;
};

}  // namespace velquist
