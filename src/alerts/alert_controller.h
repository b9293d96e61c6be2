#pragma once
// Alert action controllers: what applying and withdrawing one kind of action does to the dashboard
// state. One controller per kind serves every channel; they run on the caller's thread (the alert
// thread) and only touch the state under its own mutex.
#include "alerts/alert_action.h"

#include <memory>
#include <string>

namespace velquist {

class DashboardState;

class BaseAlertActionController {
 public:
  explicit BaseAlertActionController(DashboardState& dashboard_state) : dashboard_state_(dashboard_state) {}
  virtual ~BaseAlertActionController() = default;
  virtual std::unique_ptr<BaseAlertActionController> new_instance(DashboardState& dashboard_state) const {
    return std::make_unique<BaseAlertActionController>(dashboard_state);
  }
  virtual void activate(const std::shared_ptr<BaseAlertAction>& /*action*/, const std::string& /*channel*/) {}
  virtual void deactivate(const std::shared_ptr<BaseAlertAction>& /*action*/, const std::string& /*channel*/) {}

 protected:
  DashboardState& dashboard_state_;
};

// Puts the action's colour on top of the channel's colour stack, and takes that very action off again.
class ColorAlertActionController : public BaseAlertActionController {
 public:
  using BaseAlertActionController::BaseAlertActionController;
  std::unique_ptr<BaseAlertActionController> new_instance(DashboardState& dashboard_state) const override {
    return std::make_unique<ColorAlertActionController>(dashboard_state);
  }
  void activate(const std::shared_ptr<BaseAlertAction>& action, const std::string& channel) override;
  void deactivate(const std::shared_ptr<BaseAlertAction>& action, const std::string& channel) override;
};

// Raises the action as the channel's one popup (clearing its squelch first), and lowers it only when it
// is still the channel's popup.
class PopupAlertActionController : public BaseAlertActionController {
 public:
  using BaseAlertActionController::BaseAlertActionController;
  std::unique_ptr<BaseAlertActionController> new_instance(DashboardState& dashboard_state) const override {
    return std::make_unique<PopupAlertActionController>(dashboard_state);
  }
  void activate(const std::shared_ptr<BaseAlertAction>& action, const std::string& channel) override;
  void deactivate(const std::shared_ptr<BaseAlertAction>& action, const std::string& channel) override;
};

class AlertActionControllerFactory {
 public:
  // The controller for the action's kind; the base controller (which does nothing) for any other.
  static std::unique_ptr<BaseAlertActionController> create_controller(const BaseAlertAction& action,
                                                                      DashboardState& dashboard_state);
};

}  // namespace velquist
