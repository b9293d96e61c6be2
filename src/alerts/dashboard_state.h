#pragma once
// The dashboard's alert state per channel: the stack of colour actions that currently recolour the
// channel's gauges (newest on top) and the one popup action currently raised for the channel. The
// alert thread writes it; gauges read it on the GUI thread when they redraw; the alert pass takes
// snapshots of the raised popups. Actions are compared by identity, never by value.
#include "alerts/alert_action.h"
#include "util/ordered_map.h"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace velquist {

class DashboardState {
 public:
  using ColorActionPtr = std::shared_ptr<ColorAlertAction>;
  using PopupActionPtr = std::shared_ptr<PopupAlertAction>;
  using PopupAlerts = OrderedMap<std::string, PopupActionPtr>;

  // Puts the action on top of the channel's stack.
  void set_channel_color(const std::string& channel, const ColorActionPtr& action);
  // Removes that very action (its topmost occurrence) from the channel's stack; nothing when absent.
  // The stack itself stays, possibly empty.
  void clear_channel_color(const std::string& channel, const ColorAlertAction* action);
  void clear_channel_color(const std::string& channel, const ColorActionPtr& action) {
    clear_channel_color(channel, action.get());
  }
  // The action on top of the channel's stack, or null.
  ColorActionPtr get_gauge_color(const std::string& channel) const;

  // Makes the action the channel's raised popup, replacing any other.
  void set_popupalert(const std::string& channel, const PopupActionPtr& action);
  // Removes the channel's raised popup only when it is this very action.
  void clear_popupalert(const std::string& channel, const PopupAlertAction* action);
  void clear_popupalert(const std::string& channel, const PopupActionPtr& action) {
    clear_popupalert(channel, action.get());
  }
  // A copy of channel -> raised popup, in the order the channels were first raised.
  PopupAlerts get_popupalerts() const;

 private:
  mutable std::mutex lock_;
  // Top of each stack at the back.
  std::unordered_map<std::string, std::vector<ColorActionPtr>> gauge_colors_;
  PopupAlerts active_alerts_;
};

}  // namespace velquist
