/*
 * Decides when a rule's actions are due to start or stop, and converts rules and collections to
 * and from JSON. An enabled rule has two timers: a value in range clears the outside timer and
 * runs the inside one, and a value out of range does the reverse. The answers stay true on later
 * evaluations and don't tell whether the actions are applied; the engine tracks that. A collection
 * reads its rules and a rule reads its actions, so an exception at any depth gives up the whole
 * read.
 */
#include "alerts/alert_rule.h"

#include "util/json.h"

#include <cmath>
#include <stdexcept>

namespace velquist {

namespace {

const Json& required(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end()) throw std::invalid_argument(std::string("alert rule without '") + key + "'");
  return *it;
}

// Returns the value as Json rather than double, so a whole number is still whole when written
// back. Null is allowed because a one-sided range never reads its other threshold.
Json number_or_null(const Json& v, const char* key) {
  if (!v.is_null() && !v.is_number()) throw std::invalid_argument(std::string("alert rule '") + key + "' is no number");
  return v;
}

Json rule_number(const Json& v, const char* key) {
  if (!v.is_number()) throw std::invalid_argument(std::string("alert rule '") + key + "' is no number");
  return v;
}

}  // namespace

AlertRule::AlertRule(bool enabled, std::string range_type, Json low_threshold, Json high_threshold, Json activate_sec,
                     Json deactivate_sec, std::vector<std::shared_ptr<BaseAlertAction>> alert_actions)
    : enabled(enabled),
      range_type(std::move(range_type)),
      low_threshold(std::move(low_threshold)),
      high_threshold(std::move(high_threshold)),
      activate_sec(std::move(activate_sec)),
      deactivate_sec(std::move(deactivate_sec)),
      alert_actions(std::move(alert_actions)) {}

namespace {

// Whole seconds elapsed, truncated towards zero. The tiny allowance keeps a delay that ends exactly on
// a polling tick from missing it by the rounding of summed 0.05 s steps.
bool whole_seconds_reached(double since, double now, const Json& delay) {
  // With a delay of 3, 2.9 s elapsed truncates to 2 and is too early, while 2.9999999999 s becomes
  // 3 through the allowance. A delay of 2.5 is reached only at 3 s, because 2 is still below it.
  const double elapsed = std::trunc(now - since + 1e-9);
  return elapsed >= json::as_double(delay).value_or(0.0);
}

}  // namespace

bool AlertRule::is_within_threshold(double value) const {
  if (range_type == RANGE_BETWEEN) {
    auto lo = low(), hi = high();
    // Without both thresholds, or with low above high, no value is within. A NaN value fails the
    // comparisons here and in the branches below, so it counts as outside.
    return lo && hi && *lo <= value && value <= *hi;
  }
  if (range_type == RANGE_GREATHER_THAN_EQUAL) {
    auto lo = low();
    return lo && value >= *lo;
  }
  if (range_type == RANGE_LESS_THAN_EQUAL) {
    auto hi = high();
    return hi && value <= *hi;
  }
  return false;
}

bool AlertRule::should_activate(double value, double time_ref) {
  if (!enabled) return false;
  if (!is_within_threshold(value)) {
    // One value outside the range discards the time gathered so far; the next value inside starts
    // a new run.
    activate_start.reset();
    return false;
  }
  // Even a delay of 0 therefore needs two evaluations in a row within the range: the first sets
  // the start, the second finds 0 >= 0 and returns true.
  if (!activate_start) {
    activate_start = time_ref;
    return false;
  }
  return whole_seconds_reached(*activate_start, time_ref, activate_sec);
}

// Also turns true for a rule that was never activated, when its value simply stays outside. The
// engine then finds no active action and does nothing.
bool AlertRule::should_deactivate(double value, double time_ref) {
  if (!enabled) return false;
  if (is_within_threshold(value)) {
    deactivate_start.reset();
    return false;
  }
  if (!deactivate_start) {
    deactivate_start = time_ref;
    return false;
  }
  return whole_seconds_reached(*deactivate_start, time_ref, deactivate_sec);
}

AlertRuleCollection::Checked AlertRuleCollection::check_rules(double value, double time_ref) const {
  Checked out;
  for (const auto& rule : alert_rules) {
    // Both tests are called before either result is used, since each must reset or start its own
    // timer. One needs the value inside and the other outside, so one call never puts a rule in
    // both lists for the same evaluation.
    const bool activate = rule->should_activate(value, time_ref);
    const bool deactivate = rule->should_deactivate(value, time_ref);
    if (activate) out.activate.push_back(rule);
    if (deactivate) out.deactivate.push_back(rule);
  }
  return out;
}

Json AlertRule::to_dict() const {
  Json out = Json::object();
  out["enabled"] = enabled;
  out["range_type"] = range_type;
  out["low_threshold"] = low_threshold;
  out["high_threshold"] = high_threshold;
  out["activate_sec"] = activate_sec;
  out["deactivate_sec"] = deactivate_sec;
  Json actions = Json::array();
  for (const auto& a : alert_actions) actions.push_back(a->to_dict());
  out["alert_actions"] = std::move(actions);
  return out;
}

std::shared_ptr<AlertRule> AlertRule::from_dict(const Json& rule) {
  if (!rule.is_object()) throw std::invalid_argument("alert rule is not an object");
  // The keys fetched through required must be present, even when a threshold is null; only the
  // list of actions may be left out.
  const Json& enabled = required(rule, "enabled");
  if (!enabled.is_boolean()) throw std::invalid_argument("alert rule 'enabled' is not true or false");
  const Json& range_type = required(rule, "range_type");
  if (!range_type.is_string()) throw std::invalid_argument("alert rule 'range_type' is not a text");
  auto out = std::make_shared<AlertRule>(
      enabled.get<bool>(), range_type.get<std::string>(), number_or_null(required(rule, "low_threshold"), "low_threshold"),
      number_or_null(required(rule, "high_threshold"), "high_threshold"),
      rule_number(required(rule, "activate_sec"), "activate_sec"), rule_number(required(rule, "deactivate_sec"), "deactivate_sec"));
  if (auto it = rule.find("alert_actions"); it != rule.end()) {
    if (!it->is_array()) throw std::invalid_argument("alert rule 'alert_actions' is not a list");
    for (const auto& action : *it) {
      // The empty check protects the line below, which takes the key of the first member.
      if (!action.is_object() || action.empty()) throw std::invalid_argument("alert action is not a named object");
      // The first key serves as the kind name, and the reader looks up that same key, so a known
      // kind gives an action here and not null. An unknown one throws.
      out->alert_actions.push_back(AlertActionFactory::create_alertaction_from_dict(action.begin().key(), action));
    }
  }
  return out;
}

std::shared_ptr<AlertRule> AlertRule::from_json(const std::string& text) { return from_dict(json::parse_lenient(text)); }

// Timers, is_active and withdrawn are not written, so a copy made through this form starts with no
// delay running and nothing applied.
Json AlertRuleCollection::to_dict() const {
  Json out = Json::object();
  out["channel"] = channel_name;
  Json rules = Json::array();
  for (const auto& r : alert_rules) rules.push_back(r->to_dict());
  out["alert_rules"] = std::move(rules);
  return out;
}

std::shared_ptr<AlertRuleCollection> AlertRuleCollection::from_dict(const Json& collection) {
  if (!collection.is_object()) throw std::invalid_argument("alert rule collection is not an object");
  auto channel = collection.find("channel");
  if (channel == collection.end()) throw std::invalid_argument("alert rule collection without 'channel'");
  if (!channel->is_string()) throw std::invalid_argument("alert rule collection 'channel' is not a text");
  std::vector<std::shared_ptr<AlertRule>> rules;
  if (auto it = collection.find("alert_rules"); it != collection.end()) {
    if (!it->is_array()) throw std::invalid_argument("alert rule collection 'alert_rules' is not a list");
    // The rules are all read before the collection is made, and one bad rule rejects the others
    // with it.
    for (const auto& r : *it) rules.push_back(AlertRule::from_dict(r));
  }
  return std::make_shared<AlertRuleCollection>(channel->get<std::string>(), std::move(rules));
}

std::shared_ptr<AlertRuleCollection> AlertRuleCollection::from_json(const std::string& text) {
  return from_dict(json::parse_lenient(text));
}

}  // namespace velquist
