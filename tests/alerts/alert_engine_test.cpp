// The alert engine on the manual clock: rule timers, inclusive ranges, the colour stack and the popup of
// the dashboard state, squelch, and withdrawal of a collection the preferences no longer hold.
#include "alerts/alert_engine.h"

#include "alerts/dashboard_state.h"
#include "settings/velquist_user_prefs.h"
#include "util/frame_clock.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velquist {
namespace alert_engine_test {

// Both delays default to 0 seconds and the action list to empty, so a test spells out only what it
// varies. Thresholds are Json so that nullptr can stand for one that is not set.
std::shared_ptr<AlertRule> rule(const char* range, Json low, Json high, Json act = 0, Json deact = 0,
                                std::vector<std::shared_ptr<BaseAlertAction>> actions = {}) {
  return std::make_shared<AlertRule>(true, range, std::move(low), std::move(high), std::move(act), std::move(deact),
                                     std::move(actions));
}

// The clock and the state are declared before the engine because the engine is built from both;
// members are also destroyed in reverse, so the engine goes first.
struct Harness {
  ManualFrameClock clock;
  DashboardState state;
  AlertEngine engine{state, &clock};
  // One pass at the current time, then time moves on by dt.
  void pass(const std::shared_ptr<AlertRuleCollection>& c, double value, double dt = 0.05) {
    // The value is judged before time moves, so the first pass falls at offset 0 and the n-th at
    // (n - 1) * dt.
    engine.process_rules(c, c->channel_name, value);
    clock.advance(dt);
  }
};

TEST(AlertRule, RangesAreInclusiveAndNeedTheirThresholds) {
  struct Case {
    const char* range;
    Json low, high;
    double value;
    bool within;
  };
  // Two rows set the threshold their range does not use: ">=" with 100 and 5 accepts 1000, and
  // "<=" with 50 and 40 accepts 0, so the spare number must be ignored and not treated as a second
  // bound.
  const Case cases[] = {
      {">=", 100, nullptr, 100, true},   {">=", 100, nullptr, 99.99, false}, {">=", 100, 5, 1000, true},
      {"<=", nullptr, 40, 40, true},     {"<=", nullptr, 40, 40.01, false},  {"<=", 50, 40, 0, true},
      {"-", 10, 20, 10, true},           {"-", 10, 20, 20, true},            {"-", 10, 20, 20.5, false},
      {"-", 10, 20, 9.5, false},         {"-", 10.5, 20.25, 15, true},
      // A threshold the range needs that is null is never within; unknown types never are either.
      {">=", nullptr, 20, 100, false},   {"<=", 10, nullptr, -100, false},   {"-", nullptr, 20, 10, false},
      {"-", 10, nullptr, 15, false},     {"=", 10, 20, 15, false},           {"", 10, 20, 15, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rule(c.range, c.low, c.high)->is_within_threshold(c.value), c.within)
        << c.range << " " << c.low << " " << c.high << " value " << c.value;
  }
}

TEST(AlertRule, ActivatesOnTheSecondEvaluationAfterWholeSeconds) {
  // Times are handed in directly here, so the rule's timers are tested without a clock or an
  // engine.
  auto r0 = rule(">=", 100, nullptr);
  EXPECT_FALSE(r0->should_activate(120, 0.0)) << "never on the first evaluation, even with no delay";
  EXPECT_TRUE(r0->should_activate(120, 0.05));
  EXPECT_TRUE(r0->should_activate(120, 0.10)) << "keeps answering while the condition lasts";

  auto r2 = rule(">=", 100, nullptr, 2, 1);
  EXPECT_FALSE(r2->should_activate(120, 10.0));
  EXPECT_FALSE(r2->should_activate(120, 11.99)) << "1.99 s is not two whole seconds";
  EXPECT_FALSE(r2->should_activate(90, 11.995)) << "leaving the range clears the timer";
  // The earlier run began at 10.0, so without the reset at 11.995 this call would already be two
  // seconds in and answer true. The new run starts at 12.0 and is complete at 14.0.
  EXPECT_FALSE(r2->should_activate(120, 12.0)) << "re-entry starts a new run";
  EXPECT_FALSE(r2->should_activate(120, 13.5));
  EXPECT_TRUE(r2->should_activate(120, 14.0));

  // Deactivation mirrors activation with its own delay, here 1 s, counted over values out of
  // range. The 110 at 20.95 discards the run begun at 20.0, so 21.0 starts another: 21.99 is 0.99
  // s into it and 22.0 is the full second.
  EXPECT_FALSE(r2->should_deactivate(90, 20.0));
  EXPECT_FALSE(r2->should_deactivate(90, 20.9));
  EXPECT_FALSE(r2->should_deactivate(110, 20.95)) << "a value back in range restarts the deactivation delay";
  EXPECT_FALSE(r2->should_deactivate(90, 21.0));
  EXPECT_FALSE(r2->should_deactivate(90, 21.99));
  EXPECT_TRUE(r2->should_deactivate(90, 22.0));

  // A disabled rule answers false to both questions, even with zero delays and calls 5 s apart, so
  // it can neither start nor end anything.
  auto off = rule(">=", 100, nullptr);
  off->enabled = false;
  EXPECT_FALSE(off->should_activate(120, 0));
  EXPECT_FALSE(off->should_activate(120, 5));
  EXPECT_FALSE(off->should_deactivate(0, 5));
  EXPECT_FALSE(off->should_deactivate(0, 10));
}

TEST(AlertRuleCollection, CheckRulesMovesBothTimersAndNeverListsARuleTwice) {
  // The value 120 lies inside the first and third ranges and outside the second, so one call has
  // to advance two activation timers and one deactivation timer. The first call only starts them;
  // with zero delays the second one reports.
  AlertRuleCollection c("RPM", {rule(">=", 100, nullptr), rule("<=", nullptr, 50), rule("-", 0, 200)});
  auto first = c.check_rules(120, 0);
  EXPECT_TRUE(first.activate.empty());
  EXPECT_TRUE(first.deactivate.empty());
  auto second = c.check_rules(120, 0.05);
  ASSERT_EQ(second.activate.size(), 2u);
  EXPECT_EQ(second.activate[0], c.alert_rules[0]);
  EXPECT_EQ(second.activate[1], c.alert_rules[2]);
  // The second rule was never active, yet it is listed: a place in this list says only that the
  // value has stayed out of range long enough, not that there is something to take back.
  ASSERT_EQ(second.deactivate.size(), 1u);
  EXPECT_EQ(second.deactivate[0], c.alert_rules[1]);
}

TEST(AlertEngine, SecondEvaluationAndWholeSecondDelaysOnTheClock) {
  Harness h;
  auto color = std::make_shared<ColorAlertAction>();
  auto c = std::make_shared<AlertRuleCollection>("Temp", std::vector{rule(">=", 100, nullptr, 0, 0, {color})});
  h.pass(c, 100);
  EXPECT_EQ(h.state.get_gauge_color("Temp"), nullptr) << "one evaluation in range activates nothing";
  // One pass out of range ends the run, which makes the next 100 a first evaluation again. Without
  // this pass that 100 would already activate the rule.
  h.pass(c, 50);
  h.pass(c, 100);
  EXPECT_EQ(h.state.get_gauge_color("Temp"), nullptr);
  h.pass(c, 101);
  EXPECT_EQ(h.state.get_gauge_color("Temp"), color);
  EXPECT_TRUE(color->is_active);
  h.pass(c, 101);
  h.pass(c, 10);
  EXPECT_EQ(h.state.get_gauge_color("Temp"), color) << "deactivation needs its second evaluation too";
  h.pass(c, 10);
  EXPECT_EQ(h.state.get_gauge_color("Temp"), nullptr);
  EXPECT_FALSE(color->is_active);

  // Two whole seconds: 40 passes of 0.05 s after the first reach 2.0 s; 39 do not.
  auto late = std::make_shared<ColorAlertAction>();
  // The clock is not at its start by now, which does no harm: a delay counts from the rule's own
  // first evaluation in range. The loop's 40 passes are judged at offsets 0 to 1.95 s, and the one
  // after it at 2.0 s.
  auto d = std::make_shared<AlertRuleCollection>("Oil", std::vector{rule("<=", nullptr, 1.5, 2, 0, {late})});
  for (int i = 0; i < 40; ++i) h.pass(d, 1.0);
  EXPECT_EQ(h.state.get_gauge_color("Oil"), nullptr) << "39 steps: 1.95 s";
  h.pass(d, 1.0);
  EXPECT_EQ(h.state.get_gauge_color("Oil"), late);

  h.engine.process_rules(nullptr, "Oil", 0);  // no collection: nothing
  EXPECT_EQ(h.state.get_gauge_color("Oil"), late);
  EXPECT_EQ(h.engine.send_api_msg(Json::object()), std::nullopt);
}

TEST(AlertEngine, ColourStackAndPopupReplacement) {
  Harness h;
  auto red = std::make_shared<ColorAlertAction>(Rgba{1, 0, 0, 1});
  auto blue = std::make_shared<ColorAlertAction>(Rgba{0, 0, 1, 1});
  auto warn = std::make_shared<PopupAlertAction>("Warm");
  auto crit = std::make_shared<PopupAlertAction>("Hot", "octagon");
  // The two ranges are nested, so the value alone picks the active rules: 105 meets both, 95 only
  // this one, 50 neither.
  auto low = rule(">=", 90, nullptr, 0, 0, {red, warn});
  auto high = rule(">=", 100, nullptr, 0, 0, {blue, crit});
  auto c = std::make_shared<AlertRuleCollection>("Temp", std::vector{low, high});

  // Both rules activate in one evaluation: the later rule's colour is on top, its popup replaced the other.
  h.pass(c, 105);
  h.pass(c, 105);
  EXPECT_EQ(h.state.get_gauge_color("Temp"), blue);
  ASSERT_NE(h.state.get_popupalerts().find("Temp"), nullptr);
  EXPECT_EQ(*h.state.get_popupalerts().find("Temp"), crit);
  EXPECT_TRUE(warn->is_active) << "the replaced popup's action stays active";

  // The later rule deactivates: the earlier colour shows again, and the channel has no popup.
  h.pass(c, 95);
  h.pass(c, 95);
  EXPECT_EQ(h.state.get_gauge_color("Temp"), red);
  // Popups do not stack as colours do. The first rule is still in range and its popup action still
  // active, but staying active does not put the replaced popup back.
  EXPECT_EQ(h.state.get_popupalerts().find("Temp"), nullptr);

  // Activated last wins whatever the order in the collection.
  h.pass(c, 105);
  h.pass(c, 105);
  EXPECT_EQ(h.state.get_gauge_color("Temp"), blue);
  // Both rules leave their range in the same evaluation, so the whole stack has to empty at once,
  // with no colour left behind from either rule.
  h.pass(c, 50);
  h.pass(c, 50);
  EXPECT_EQ(h.state.get_gauge_color("Temp"), nullptr);
  EXPECT_TRUE(h.state.get_popupalerts().empty());
}

TEST(AlertEngine, DismissedPopupStaysAwayUntilItsRuleActivatesAgain) {
  Harness h;
  auto popup = std::make_shared<PopupAlertAction>("Fuel", "triangle");
  auto c = std::make_shared<AlertRuleCollection>("Fuel", std::vector{rule("<=", nullptr, 5, 0, 0, {popup})});
  h.pass(c, 4);
  h.pass(c, 4);
  ASSERT_TRUE(popup->is_active);
  popup->is_squelched = true;  // answered in the alert bar
  // The rule keeps answering that it should activate while the value stays at or below 5, so the
  // engine has to tell a lasting activation from a new one. Treating each pass as new would bring
  // a dismissed popup straight back.
  for (int i = 0; i < 5; ++i) h.pass(c, 3);
  EXPECT_TRUE(popup->is_squelched) << "staying active does not clear the squelch";
  // Two passes above 5 end the activation. Deactivating leaves the squelch as it was; it is the
  // next change from inactive to active that clears it.
  h.pass(c, 9);
  h.pass(c, 9);
  EXPECT_FALSE(popup->is_active);
  EXPECT_TRUE(popup->is_squelched);
  h.pass(c, 4);
  h.pass(c, 4);
  EXPECT_TRUE(popup->is_active);
  EXPECT_FALSE(popup->is_squelched) << "a new activation shows it again";
}

TEST(AlertEngine, DisabledRuleKeepsWhatItApplied) {
  Harness h;
  auto color = std::make_shared<ColorAlertAction>();
  auto r = rule(">=", 100, nullptr, 0, 0, {color});
  auto c = std::make_shared<AlertRuleCollection>("RPM", std::vector{r});
  h.pass(c, 200);
  h.pass(c, 200);
  // The rule is switched off after its colour was applied. Two passes at 0 would otherwise remove
  // the colour, but a disabled rule never reports a deactivation, so disabling alone does not
  // clean up the display.
  r->enabled = false;
  h.pass(c, 0);
  h.pass(c, 0);
  EXPECT_EQ(h.state.get_gauge_color("RPM"), color);
}

TEST(AlertEngine, CopyEvaluatesFromScratch) {
  Harness h;
  auto c = std::make_shared<AlertRuleCollection>(
      "RPM", std::vector{rule(">=", 100, nullptr, 1, 0, {std::make_shared<ColorAlertAction>()})});
  h.pass(c, 200, 0.5);
  h.pass(c, 200, 0.5);
  h.pass(c, 200);
  ASSERT_NE(h.state.get_gauge_color("RPM"), nullptr);
  // The original has used up its 1 s delay and is active. The second engine has a state of its own
  // but shares the clock, so a start time carried over into the copy would show as an early
  // activation. From its own first evaluation the copy sees 0.5 s, then 1.0 s.
  auto copy = c->copy();
  DashboardState other;
  AlertEngine engine2(other, &h.clock);
  engine2.process_rules(copy, "RPM", 200);
  h.clock.advance(0.5);
  engine2.process_rules(copy, "RPM", 200);
  EXPECT_EQ(other.get_gauge_color("RPM"), nullptr) << "the copy's delay runs again";
  h.clock.advance(0.5);
  engine2.process_rules(copy, "RPM", 200);
  // The colour shown is the copy's own action object, not the original's.
  EXPECT_EQ(other.get_gauge_color("RPM"), copy->alert_rules[0]->alert_actions[0]);
}

TEST(AlertActions, DefaultCollectionLeavesOutKindsPresent) {
  auto all = get_alertaction_default_collection({});
  ASSERT_EQ(all.size(), 2u);
  auto popup = std::dynamic_pointer_cast<PopupAlertAction>(all[0]);
  ASSERT_TRUE(popup);
  EXPECT_EQ(popup->message, "Alert");
  EXPECT_EQ(popup->shape, std::nullopt);
  EXPECT_EQ(all[1]->name(), "color_alertaction");
  EXPECT_NE(get_alertaction_default_collection({})[0], all[0]) << "new prototypes each call";

  // Kinds are compared, not contents: a popup with another message still keeps the default popup
  // out.
  auto only_color = get_alertaction_default_collection({std::make_shared<PopupAlertAction>("x")});
  ASSERT_EQ(only_color.size(), 1u);
  EXPECT_EQ(only_color[0]->name(), "color_alertaction");
  EXPECT_TRUE(get_alertaction_default_collection({std::make_shared<ColorAlertAction>(), popup}).empty());
}

TEST(AlertEngine, StoringOrDeletingACollectionWithdrawsWhatTheOldOneApplied) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  auto prefs = VelquistUserPrefs::create_instance(dir.path().toStdString(), dir.path().toStdString());
  ASSERT_TRUE(prefs->wait_until_loaded(5.0));
  Harness h;
  // This callback links the preferences to the engine: storing or deleting a channel's rules
  // passes the old collection on, and the engine takes its effects off the display.
  prefs->bind_on_alertrules_replaced(
      [&h](const std::string& channel, const UserPrefs::AlertCollectionPtr& old) { h.engine.withdraw(old, channel); });

  auto stored = std::make_shared<AlertRuleCollection>(
      "Temp", std::vector{rule(">=", 100, nullptr, 0, 0,
                               {std::make_shared<ColorAlertAction>(), std::make_shared<PopupAlertAction>("Hot")})});
  prefs->set_alertrules("Temp", stored);
  auto live = prefs->get_alertrules("Temp");
  h.pass(live, 120);
  h.pass(live, 120);
  ASSERT_NE(h.state.get_gauge_color("Temp"), nullptr);
  ASSERT_FALSE(h.state.get_popupalerts().empty());

  // The editor stores an edited copy: the old collection's colour and popup go.
  auto edited = live->copy();
  edited->alert_rules[0]->low_threshold = 150;
  prefs->set_alertrules("Temp", edited);
  EXPECT_EQ(h.state.get_gauge_color("Temp"), nullptr);
  EXPECT_TRUE(h.state.get_popupalerts().empty());
  h.pass(live, 120);  // a pass that fetched the old collection just before applies nothing more
  h.pass(live, 120);
  // Two passes at 120 would activate the old rule, which still starts at 100, so the empty result
  // shows that a withdrawn collection stays retired even when it is evaluated again.
  EXPECT_EQ(h.state.get_gauge_color("Temp"), nullptr);

  auto now = prefs->get_alertrules("Temp");
  // Retiring the old collection does not block its channel: the replacement activates normally on
  // its second evaluation.
  h.pass(now, 160);
  h.pass(now, 160);
  ASSERT_NE(h.state.get_gauge_color("Temp"), nullptr);
  prefs->delete_alertrules("Temp");
  EXPECT_EQ(h.state.get_gauge_color("Temp"), nullptr);
  EXPECT_TRUE(h.state.get_popupalerts().empty());
  // Lets pending saves finish before the temporary folder is removed.
  prefs->wait_for_saves();
}

}  // namespace alert_engine_test
}  // namespace velquist
