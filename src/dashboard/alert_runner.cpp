/*
 * Evaluates the alert rules on a separate thread and sends the raised popups to the GUI thread
 * only when they differ from those sent last. offer swaps in a snapshot under sample_lock_ and
 * pass picks up that pointer, so samples arriving between two passes replace one another and just
 * the last is evaluated. loop repeats pass until shutdown clears running_; nothing sets it again,
 * so a runner cannot be restarted.
 */
#include "dashboard/alert_runner.h"

#include "settings/velquist_user_prefs.h"
#include "util/frame_clock.h"
#include "util/log.h"

#include <unordered_map>

namespace velquist {

AlertRunner::AlertRunner(std::shared_ptr<DashboardState> state, VelquistUserPrefs* prefs, PopupsHandler on_popups)
    : state_(std::move(state)), engine_(*state_), prefs_(prefs), on_popups_(std::move(on_popups)), clock_(&frame_clock()) {
  if (prefs_) {
    AlertEngine* engine = &engine_;
    rules_replaced_ = prefs_->bind_on_alertrules_replaced(
        [engine](const std::string& channel, const UserPrefs::AlertCollectionPtr& old) { engine->withdraw(old, channel); });
  }
}

AlertRunner::~AlertRunner() {
  // Cut first, so that a popup hand-over still waiting on the GUI thread does not run on a runner
  // being destroyed.
  lifeline_.cut();
  shutdown();
  if (prefs_ && rules_replaced_) prefs_->unbind_on_alertrules_replaced(rules_replaced_);
}

void AlertRunner::start() {
  std::lock_guard lock(thread_mutex_);
  // Not after a shutdown, which may run on another thread.
  if (!running_.load() || thread_.joinable()) return;
  thread_ = std::thread([this] { loop(); });
}

void AlertRunner::shutdown() {
  std::thread ending;
  {
    std::lock_guard lock(thread_mutex_);
    running_ = false;
    // Set after running_ is cleared: the loop wakes from its pause early and then finds that it
    // must end.
    wake_.set();
    // Taken out under the lock but joined outside it. The alert thread itself is excepted, since a
    // thread cannot join itself.
    if (thread_.joinable() && std::this_thread::get_id() != thread_.get_id()) ending = std::move(thread_);
  }
  // A pass never waits for the GUI thread, so joining is bounded by one pass.
  if (ending.joinable()) ending.join();
}

void AlertRunner::offer(const ChannelValueMap& sample) {
  auto snapshot = std::make_shared<const ChannelValueMap>(sample);
  std::lock_guard lock(sample_lock_);
  newest_sample_ = std::move(snapshot);
}

void AlertRunner::loop() {
  while (running_.load()) {
    // Logged under the screen's name, as the logs have always read.
    try {
      pass();
    } catch (const std::exception& e) {
      vlog::error("DashboardView: Error triggering alerts - {}", e.what());
    } catch (...) {
      vlog::error("DashboardView: Error triggering alerts - {}", "unknown error");
    }
    ++passes_;
    clock_->pause(wake_, INTERVAL);
  }
}

void AlertRunner::pass() {
  std::shared_ptr<const ChannelValueMap> sample;
  {
    std::lock_guard lock(sample_lock_);
    sample = newest_sample_;
  }
  if (sample && prefs_) {
    const auto collections = prefs_->alert_collections();
    if (!collections.empty()) {
      std::unordered_map<std::string, UserPrefs::AlertCollectionPtr> by_channel(collections.begin(), collections.end());
      for (const auto& [channel, value] : *sample) {
        auto it = by_channel.find(channel);
        if (it != by_channel.end()) engine_.process_rules(it->second, channel, value);
      }
    }
  }
  // Only a change of the raised popups (or of an answer to one) reaches the GUI thread.
  DashboardState::PopupAlerts popups = state_->get_popupalerts();
  std::vector<RaisedPopup> raised;
  for (const auto& [channel, action] : popups) {
    // The squelched state is copied because the action is shared: once an answer changes it, the
    // comparison below sees false against true although the pointer is the same.
    raised.push_back({channel, action, action && action->is_squelched.load()});
  }
  if (raised == raised_posted_) return;
  raised_posted_ = std::move(raised);
  ++posts_;
  post_to_gui(lifeline_.guard([this, popups = std::move(popups)] {
    if (on_popups_) on_popups_(popups);
  }));
}

}  // namespace velquist
