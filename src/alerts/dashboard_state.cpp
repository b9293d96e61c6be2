/*
 * Each method here takes the one non-recursive mutex for its whole body, so none may call another
 * of them. Colours nest per channel, while a popup has a single slot.
 */
#include "alerts/dashboard_state.h"

#include <algorithm>

namespace velquist {

void DashboardState::set_channel_color(const std::string& channel, const ColorActionPtr& action) {
  std::lock_guard guard(lock_);
  gauge_colors_[channel].push_back(action);
}

void DashboardState::clear_channel_color(const std::string& channel, const ColorAlertAction* action) {
  std::lock_guard guard(lock_);
  auto it = gauge_colors_.find(channel);
  if (it == gauge_colors_.end()) return;
  auto& stack = it->second;
  auto found = std::find_if(stack.rbegin(), stack.rend(), [action](const ColorActionPtr& a) { return a.get() == action; });
  // base() points one past the element a reverse iterator names, hence the extra step: clearing A
  // from [A, B, A] erases index 2 and leaves [A, B].
  if (found != stack.rend()) stack.erase(std::next(found).base());
}

DashboardState::ColorActionPtr DashboardState::get_gauge_color(const std::string& channel) const {
  std::lock_guard guard(lock_);
  auto it = gauge_colors_.find(channel);
  // Clearing can leave an empty stack, on which back() would be undefined.
  if (it == gauge_colors_.end() || it->second.empty()) return nullptr;
  return it->second.back();
}

void DashboardState::set_popupalert(const std::string& channel, const PopupActionPtr& action) {
  std::lock_guard guard(lock_);
  active_alerts_.set(channel, action);
}

void DashboardState::clear_popupalert(const std::string& channel, const PopupAlertAction* action) {
  std::lock_guard guard(lock_);
  const PopupActionPtr* raised = active_alerts_.find(channel);
  // A late clear from a replaced action leaves its successor raised.
  if (raised && raised->get() == action) active_alerts_.erase(channel);
}

DashboardState::PopupAlerts DashboardState::get_popupalerts() const {
  std::lock_guard guard(lock_);
  // The copy is made before the guard unlocks.
  return active_alerts_;
}

}  // namespace velquist
