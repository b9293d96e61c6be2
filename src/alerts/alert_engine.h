#pragma once
// The alert engine: evaluates a channel's rule collection against its newest value and applies or
// withdraws the actions of the rules that change state, through one controller per kind of action.
// The dashboard's alert thread calls process_rules every 0.05 s; withdraw is how a collection that the
// preferences no longer hold gives back what it applied, serialised with those passes.
#include "alerts/alert_controller.h"
#include "alerts/alert_rule.h"
#include "util/json.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace velquist {

class DashboardState;
class FrameClock;

class AlertEngine {
 public:
  // The clock gives "now" for the rule timers (the application's frame clock when none is given).
  explicit AlertEngine(DashboardState& dashboard_state, FrameClock* clock = nullptr);

  // One evaluation at the current time: deactivations first, then activations, each rule and action in
  // order; an action is applied only when inactive and withdrawn only when active. No collection, or a
  // withdrawn one: nothing happens.
  void process_rules(const std::shared_ptr<AlertRuleCollection>& alertrules, const std::string& channel, double value);

  // Withdraws every active action of the collection from the channel and marks the collection withdrawn,
  // so a pass that fetched it just before it was replaced applies nothing more. Any thread.
  // The dashboard's alert runner, which owns the engine and the alert thread, connects it to
  // VelquistUserPrefs::bind_on_alertrules_replaced.
  void withdraw(const std::shared_ptr<AlertRuleCollection>& alertrules, const std::string& channel);

  // An alert raised by the engine has nowhere to answer to: nothing is sent.
  std::optional<bool> send_api_msg(const Json& /*message*/) { return std::nullopt; }

 private:
  BaseAlertActionController& controller_for(const BaseAlertAction& action);

  DashboardState& dashboard_state_;
  FrameClock* clock_;
  std::mutex lock_;
  // Kind name -> controller, made on first use.
  std::unordered_map<std::string, std::unique_ptr<BaseAlertActionController>> alert_controllers_;
};

}  // namespace velquist
