/*
 * Checks how alert rule collections are read from and written to their JSON form, and how they are
 * copied, with no engine or clock involved. One sample collection feeds both the round trip and
 * the copy test, while short inline texts cover defaults and malformed input. Round trips are
 * compared as written text, which tells 100 from 100.0. Activity is runtime state: it belongs to
 * neither the stored form nor a copy.
 */
#include "alerts/alert_rule.h"

#include <gtest/gtest.h>

namespace velquist {
namespace {

// The sample mixes the forms that are easily lost on the way: a whole and a real threshold, a null
// threshold, a null shape, an enabled and a disabled rule, and both kinds of action.
const char* kCollection = R"({"channel": "EngineTemp", "alert_rules": [
  {"enabled": true, "range_type": "-", "low_threshold": 100, "high_threshold": 110.5,
   "activate_sec": 2, "deactivate_sec": 0,
   "alert_actions": [{"popup_alertaction": {"message": "Hot", "shape": null, "color": [1.0, 0.8, 0.0, 1.0]}}]},
  {"enabled": false, "range_type": "<=", "low_threshold": null, "high_threshold": 40,
   "activate_sec": 0, "deactivate_sec": 0,
   "alert_actions": [{"color_alertaction": {"color": [0.0, 0.0, 1.0, 1.0]}}]}]})";

TEST(AlertRuleCollection, DictionaryFormRoundTripsNumbersAsWritten) {
  Json in = Json::parse(kCollection);
  auto c = AlertRuleCollection::from_dict(in);
  ASSERT_EQ(c->alert_rules.size(), 2u);
  EXPECT_EQ(c->channel_name, "EngineTemp");
  EXPECT_EQ(c->alert_rules[0]->low(), 100.0);
  // A null threshold reads as no value and not as 0, which would be a usable limit.
  EXPECT_EQ(c->alert_rules[1]->low(), std::nullopt);
  EXPECT_EQ(c->alert_rules[0]->alert_actions[0]->title(), "Popup: \"Hot\"");
  EXPECT_EQ(c->alert_rules[1]->alert_actions[0]->title(), "Set Gauge Color");
  // 100 stays whole and 110.5 real; key order aside, the form is unchanged.
  EXPECT_EQ(json::to_file(c->to_dict()), json::to_file(in));
  EXPECT_EQ(json::to_file(AlertRuleCollection::from_json(c->to_json())->to_dict()), json::to_file(in));
}

TEST(AlertRuleCollection, ReaderDefaultsAndRejections) {
  // Missing "alert_rules", "alert_actions", "message", "shape" and "color" take their defaults.
  auto c = AlertRuleCollection::from_dict(Json::parse(R"({"channel": "RPM"})"));
  EXPECT_TRUE(c->alert_rules.empty());
  // The rule's own fields are all given here, the unused threshold as an explicit null; only the
  // action list is left to its default.
  auto rule = AlertRule::from_dict(Json::parse(
      R"({"enabled": true, "range_type": ">=", "low_threshold": 1, "high_threshold": null,
          "activate_sec": 0, "deactivate_sec": 0})"));
  EXPECT_TRUE(rule->alert_actions.empty());
  auto popup = PopupAlertAction::from_dict(Json::parse(R"({"popup_alertaction": {}})"));
  ASSERT_TRUE(popup);
  EXPECT_EQ(popup->message, "");
  EXPECT_EQ(popup->shape, std::nullopt);
  EXPECT_EQ(popup->color_rgba, ColorAlertAction::DEFAULT_COLOR);
  // An action of another kind gives null and does not throw, unlike the unknown kind inside a
  // collection below.
  EXPECT_EQ(ColorAlertAction::from_dict(Json::parse(R"({"popup_alertaction": {}})")), nullptr);

  // Each text is valid JSON with one thing wrong: no channel, no "deactivate_sec", an unknown
  // action kind, and "enabled" given as text.
  const char* bad[] = {
      R"({"alert_rules": []})",
      R"({"channel": "x", "alert_rules": [{"enabled": true, "range_type": "-", "low_threshold": 1,
          "high_threshold": 2, "activate_sec": 0}]})",
      R"({"channel": "x", "alert_rules": [{"enabled": true, "range_type": "-", "low_threshold": 1,
          "high_threshold": 2, "activate_sec": 0, "deactivate_sec": 0,
          "alert_actions": [{"sound_alertaction": {}}]}]})",
      R"({"channel": "x", "alert_rules": [{"enabled": "yes", "range_type": "-", "low_threshold": 1,
          "high_threshold": 2, "activate_sec": 0, "deactivate_sec": 0}]})",
  };
  for (const char* text : bad) EXPECT_THROW(AlertRuleCollection::from_dict(Json::parse(text)), std::invalid_argument) << text;
}

TEST(AlertRuleCollection, CopySharesNothing) {
  auto c = AlertRuleCollection::from_dict(Json::parse(kCollection));
  c->alert_rules[0]->alert_actions[0]->is_active = true;
  auto copy = c->copy();
  // The forms are equal although only the original is active, because the flag is not written out.
  EXPECT_EQ(copy->to_dict(), c->to_dict());
  EXPECT_NE(copy->alert_rules[0], c->alert_rules[0]);
  EXPECT_NE(copy->alert_rules[0]->alert_actions[0], c->alert_rules[0]->alert_actions[0]);
  EXPECT_FALSE(copy->alert_rules[0]->alert_actions[0]->is_active);
}

}  // namespace
}  // namespace velquist
