/*
 * Evaluates a rule collection and turns the rules it reports into controller calls. The rules
 * report on every pass, not just on a change; each action's is_active flag is what limits a
 * controller call to a real change. One mutex covers both process_rules and withdraw, and with it
 * the controller map and the withdrawn flag.
 */
#include "alerts/alert_engine.h"

#include "alerts/dashboard_state.h"
#include "util/frame_clock.h"

namespace velquist {

AlertEngine::AlertEngine(DashboardState& dashboard_state, FrameClock* clock)
    : dashboard_state_(dashboard_state), clock_(clock) {}

// Call with lock_ held, since a first use inserts into the map.
BaseAlertActionController& AlertEngine::controller_for(const BaseAlertAction& action) {
  auto& slot = alert_controllers_[action.name()];
  if (!slot) slot = AlertActionControllerFactory::create_controller(action, dashboard_state_);
  return *slot;
}

void AlertEngine::process_rules(const std::shared_ptr<AlertRuleCollection>& alertrules, const std::string& channel,
                                double value) {
  if (!alertrules) return;
  std::lock_guard guard(lock_);
  // Tested under the lock, so a pass that waited while withdraw ran sees the flag and applies
  // nothing.
  if (alertrules->withdrawn) return;
  const double now = clock_ ? clock_->now() : frame_clock().now();
  auto checked = alertrules->check_rules(value, now);
  for (const auto& rule : checked.deactivate) {
    for (const auto& action : rule->alert_actions) {
      if (!action->is_active) continue;
      controller_for(*action).deactivate(action, channel);
      action->is_active = false;
    }
  }
  for (const auto& rule : checked.activate) {
    for (const auto& action : rule->alert_actions) {
      if (action->is_active) continue;
      controller_for(*action).activate(action, channel);
      action->is_active = true;
    }
  }
}

void AlertEngine::withdraw(const std::shared_ptr<AlertRuleCollection>& alertrules, const std::string& channel) {
  if (!alertrules) return;
  std::lock_guard guard(lock_);
  alertrules->withdrawn = true;
  // Goes through all rules without evaluating them: is_active alone tells what must be taken back.
  for (const auto& rule : alertrules->alert_rules) {
    for (const auto& action : rule->alert_actions) {
      if (!action->is_active) continue;
      controller_for(*action).deactivate(action, channel);
      action->is_active = false;
    }
  }
}

}  // namespace velquist
