#pragma once
// Alert rules of one channel and their JSON form, which is the one form of alert rules in the whole
// system (the "alerts" section of the preferences file holds one collection per channel).
#include "alerts/alert_action.h"
#include "util/json.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velquist {

class AlertRule {
 public:
  static constexpr const char* RANGE_BETWEEN = "-";
  static constexpr const char* RANGE_LESS_THAN_EQUAL = "<=";
  static constexpr const char* RANGE_GREATHER_THAN_EQUAL = ">=";

  // Thresholds and delays are numbers (whole or real, kept as written) or, for thresholds, null.
  AlertRule(bool enabled, std::string range_type, Json low_threshold, Json high_threshold, Json activate_sec = 0,
            Json deactivate_sec = 0, std::vector<std::shared_ptr<BaseAlertAction>> alert_actions = {});

  bool enabled;
  std::string range_type;
  Json low_threshold;
  Json high_threshold;
  Json activate_sec;
  Json deactivate_sec;
  std::vector<std::shared_ptr<BaseAlertAction>> alert_actions;

  std::optional<double> low() const { return json::as_double(low_threshold); }
  std::optional<double> high() const { return json::as_double(high_threshold); }

  // Run-time timers, never stored: the time of the first evaluation of the current run of values
  // within (activate_start) or outside (deactivate_start) the range. Alert thread only.
  std::optional<double> activate_start;
  std::optional<double> deactivate_start;

  // The range test, bounds inclusive. A threshold the range type needs that is null is never within,
  // and so is an unknown range type.
  bool is_within_threshold(double value) const;
  // True once the value has stayed within the range for activate_sec whole seconds, counted from the
  // first evaluation of the run; never on that first evaluation. Moves the timers.
  bool should_activate(double value, double time_ref);
  // The mirror: true once the value has stayed outside for deactivate_sec whole seconds.
  bool should_deactivate(double value, double time_ref);

  Json to_dict() const;
  std::string to_json() const { return json::to_wire(to_dict()); }
  // Throws std::invalid_argument when a required key is missing or malformed.
  static std::shared_ptr<AlertRule> from_dict(const Json& rule);
  static std::shared_ptr<AlertRule> from_json(const std::string& text);
};

class AlertRuleCollection {
 public:
  explicit AlertRuleCollection(std::string channel_name, std::vector<std::shared_ptr<AlertRule>> alert_rules = {})
      : channel_name(std::move(channel_name)), alert_rules(std::move(alert_rules)) {}

  std::string channel_name;
  std::vector<std::shared_ptr<AlertRule>> alert_rules;
  // Set by the alert engine once the collection's applied actions were withdrawn (it was replaced or
  // deleted in the preferences); the engine evaluates it no more. Never stored, never copied.
  std::atomic<bool> withdrawn{false};

  void append(std::shared_ptr<AlertRule> rule) { alert_rules.push_back(std::move(rule)); }

  struct Checked {
    std::vector<std::shared_ptr<AlertRule>> activate;
    std::vector<std::shared_ptr<AlertRule>> deactivate;
  };
  // Evaluates every rule in order (both tests, so both timers move): the rules that should activate
  // and those that should deactivate, each in collection order.
  Checked check_rules(double value, double time_ref) const;

  // {"channel": name, "alert_rules": [rule objects in order]}.
  Json to_dict() const;
  std::string to_json() const { return json::to_wire(to_dict()); }
  // "channel" is required; a missing "alert_rules" gives no rules. Throws std::invalid_argument on a
  // collection that cannot be read; nothing is built then.
  static std::shared_ptr<AlertRuleCollection> from_dict(const Json& collection);
  static std::shared_ptr<AlertRuleCollection> from_json(const std::string& text);
  // An independent copy read back from this collection's own dictionary form.
  std::shared_ptr<AlertRuleCollection> copy() const { return from_dict(to_dict()); }
};

}  // namespace velquist
