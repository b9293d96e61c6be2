/*
 * Applies colour and popup actions to the dashboard state and takes them back. Each method casts
 * the action to its own kind first and does nothing when the cast fails. The same shared object
 * goes in on activation and on deactivation, so the state can tell which action to remove.
 */
#include "alerts/alert_controller.h"

#include "alerts/dashboard_state.h"

#include <functional>
#include <unordered_map>

namespace velquist {

void ColorAlertActionController::activate(const std::shared_ptr<BaseAlertAction>& action, const std::string& channel) {
  // A popup action derives from the colour action and would pass this cast too. It is the
  // factory's lookup by exact name that sends popups to their own controller.
  if (auto color = std::dynamic_pointer_cast<ColorAlertAction>(action)) dashboard_state_.set_channel_color(channel, color);
}

void ColorAlertActionController::deactivate(const std::shared_ptr<BaseAlertAction>& action,
                                            const std::string& channel) {
  if (auto color = std::dynamic_pointer_cast<ColorAlertAction>(action)) dashboard_state_.clear_channel_color(channel, color);
}

void PopupAlertActionController::activate(const std::shared_ptr<BaseAlertAction>& action, const std::string& channel) {
  if (auto popup = std::dynamic_pointer_cast<PopupAlertAction>(action)) {
    // Cleared before the state receives the popup, so that an answer given to an earlier
    // activation is not still set when the popup is raised again.
    popup->is_squelched = false;
    dashboard_state_.set_popupalert(channel, popup);
  }
}

void PopupAlertActionController::deactivate(const std::shared_ptr<BaseAlertAction>& action,
                                            const std::string& channel) {
  if (auto popup = std::dynamic_pointer_cast<PopupAlertAction>(action)) dashboard_state_.clear_popupalert(channel, popup);
}

std::unique_ptr<BaseAlertActionController> AlertActionControllerFactory::create_controller(
    const BaseAlertAction& action, DashboardState& dashboard_state) {
  using Make = std::function<std::unique_ptr<BaseAlertActionController>(DashboardState&)>;
  static const std::unordered_map<std::string, Make> table{
      {ColorAlertAction::kName, [](DashboardState& s) { return std::make_unique<ColorAlertActionController>(s); }},
      {PopupAlertAction::kName, [](DashboardState& s) { return std::make_unique<PopupAlertActionController>(s); }},
  };
  auto it = table.find(action.name());
  // The fallback is a real object, so the engine can call the result without a null check.
  if (it == table.end()) return std::make_unique<BaseAlertActionController>(dashboard_state);
  return it->second(dashboard_state);
}

}  // namespace velquist
