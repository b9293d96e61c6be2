#pragma once
// Alert rules of one channel and their JSON form, which is the one form of alert rules in the whole
// system (the "alerts" section of the preferences file holds one collection per channel).
#include "alerts/alert_action.h"
#include "util/json.h"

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

  void append(std::shared_ptr<AlertRule> rule) { alert_rules.push_back(std::move(rule)); }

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
