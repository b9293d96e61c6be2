// The alert rule editor's logic without a display: the rule list (rows, add, move, delete), the rule
// screen (fields, range choice, thresholds kept ordered, actions offered), the action editors, the
// navigation and title of the view, and the preferences' channel list editing a copy.
#include "widgets/alerts/alert_rules_editor.h"

#include "settings/velquist_user_prefs.h"
#include "support/frame_clock.h"
#include "support/test_paths.h"
#include "support/wait.h"
#include "uix/toast.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

using namespace velquist;

namespace alert_rules_editor_test {

// Exercises the editor's models directly, calling the methods that the screens would call and
// reading the rows, fields and titles they expose. The rule list, rule screen and action editor
// all hang off one view model and work on shared rule objects, so a test can hold a rule and watch
// an edit arrive in it. Rows are addressed by id, not by position. A change made to a collection
// or rule behind a model's back shows up only after a refresh. The last fixture adds real
// preferences, where an edit works on a copy until it is saved.
std::shared_ptr<AlertRule> ge_rule(Json low) {
  return std::make_shared<AlertRule>(true, AlertRule::RANGE_GREATHER_THAN_EQUAL, std::move(low), Json(nullptr));
}
std::shared_ptr<AlertRule> between(Json low, Json high) {
  return std::make_shared<AlertRule>(true, AlertRule::RANGE_BETWEEN, std::move(low), std::move(high));
}
std::shared_ptr<AlertRule> le_rule(Json high) {
  return std::make_shared<AlertRule>(true, AlertRule::RANGE_LESS_THAN_EQUAL, Json(nullptr), std::move(high));
}

// The list's methods take ids, so tests translate a position with this. The index must be within
// the current rows, and the answer holds for the order at the time of the call.
int row_id(const AlertRuleListModel& list, int index) { return list.rows()[index].toMap()["id"].toInt(); }

TEST(AlertRuleEditorTexts, RangeAndDeleteTexts) {
  struct Case {
    std::shared_ptr<AlertRule> rule;
    int precision;
    const char* range;
    const char* question;
  } cases[] = {
      {ge_rule(100), 1, "100.0 -> ", "Delete Group 100 -> ?"},
      {between(10, 20), 1, "10.0 - 20.0", "Delete Group 10 - 20?"},
      // A zero threshold makes the symbol "->"; the question shows the thresholds as stored.
      {between(0, 20), 2, "0.00 - 20.00", "Delete Group 0 -> 20?"},
      {le_rule(2.4), 0, " -> 2", "Delete Group  -> 2.4?"},
      {between(1.25, 3.0), 0, "1 - 3", "Delete Group 1.25 - 3?"},
  };
  // Precision rounds the range text but not the question: 2.4 at precision 0 reads " -> 2" in the
  // list and " -> 2.4" in the question. A stored 3.0 is written as 3 there.
  for (const auto& c : cases) {
    EXPECT_EQ(alert_editor::range_text(*c.rule, c.precision).toStdString(), c.range);
    EXPECT_EQ(alert_editor::delete_rule_question(*c.rule).toStdString(), c.question);
  }
}

TEST(AlertRuleEditorTexts, NextLowThresholdAndStep) {
  AlertRuleCollection two("RPM", {le_rule(80), between(10, 120)});
  // 120 is the greatest of the starting value 0 and the high thresholds 80 and 120; the low
  // threshold 10 plays no part.
  EXPECT_EQ(alert_editor::next_low_threshold(two, 0), 120);
  AlertRuleCollection open("Temp", {ge_rule(30)});
  EXPECT_EQ(alert_editor::next_low_threshold(open, -50), 0) << "a missing high threshold counts as 0";
  EXPECT_EQ(alert_editor::next_low_threshold(AlertRuleCollection("X"), -50), -50);
  EXPECT_DOUBLE_EQ(alert_editor::threshold_step(0, 8000), 80);
  // The step is (max - min) / 100, so 8000 gives 80 and -50 to 150 gives 2. An empty range would
  // give 0, with which a field could not move, so it yields 1 instead.
  EXPECT_DOUBLE_EQ(alert_editor::threshold_step(0, 0), 1);
  EXPECT_DOUBLE_EQ(alert_editor::threshold_step(-50, 150), 2);
}

TEST(AlertRuleList, RowsPreviewsAndTheAddItem) {
  AlertRulesViewModel view;
  view.set_precision(1);
  auto collection = std::make_shared<AlertRuleCollection>("RPM");
  view.set_alertrule_collection(collection);
  AlertRuleListModel& list = *view.rule_list();
  EXPECT_TRUE(list.rows().isEmpty());
  EXPECT_TRUE(list.show_add());
  EXPECT_EQ(list.add_caption(), "Add new Rule");

  auto one = ge_rule(100);
  one->alert_actions.push_back(std::make_shared<PopupAlertAction>("Shift"));
  auto two = between(10, 20);
  two->alert_actions = {std::make_shared<PopupAlertAction>("Hot"), std::make_shared<ColorAlertAction>()};
  collection->alert_rules = {one, two, le_rule(5)};
  // The rules were assigned straight to the collection, which the list does not notice, so the
  // rows have to be rebuilt by hand.
  list.refresh();
  ASSERT_EQ(list.rows().size(), 3);
  const auto r0 = list.rows()[0].toMap(), r1 = list.rows()[1].toMap(), r2 = list.rows()[2].toMap();
  EXPECT_EQ(r0["range_text"].toString(), "100.0 -> ");
  // The preview depends on the number of actions: one action shows its own title and colour, two
  // or more share a general title, and none has a title of its own.
  EXPECT_EQ(r0["preview"].toString(), "one");
  EXPECT_EQ(r0["preview_title"].toString(), "Popup: \"Shift\"");
  EXPECT_EQ(r0["preview_color"].toList().size(), 4);
  EXPECT_EQ(r1["preview_title"].toString(), "Multiple actions");
  EXPECT_EQ(r2["preview_title"].toString(), "No actions");
  EXPECT_TRUE(r0["is_first"].toBool());
  EXPECT_FALSE(r1["is_first"].toBool() || r1["is_last"].toBool());
  EXPECT_TRUE(r2["is_last"].toBool());
  // The caption appears only while the list is empty; the add item itself stays until the limit is
  // reached.
  EXPECT_EQ(list.add_caption(), "");

  while (collection->alert_rules.size() < AlertRuleListModel::MAX_RULES) collection->append(ge_rule(1));
  list.refresh();
  EXPECT_FALSE(list.show_add()) << "ten rules: no add item";
  // The limit is enforced in the call as well as by hiding the item, so the count must stay at
  // ten.
  list.add_rule();
  EXPECT_EQ(collection->alert_rules.size(), 10u);
}

TEST(AlertRuleList, AddStartsFromTheNextLowThresholdAndOpensTheRule) {
  struct Case {
    double min;
    std::vector<std::shared_ptr<AlertRule>> rules;
    Json low;
  } cases[] = {
      {0, {le_rule(80), between(10, 120)}, 120},
      {-50, {ge_rule(30)}, 0},
      {-50, {}, -50},
  };
  for (auto& c : cases) {
    AlertRulesViewModel view;
    view.set_channel("Oil");
    view.set_min_value(c.min);
    view.set_max_value(200);
    auto collection = std::make_shared<AlertRuleCollection>("Oil", c.rules);
    view.set_alertrule_collection(collection);
    QSignalSpy updated(&view, &AlertRulesViewModel::rule_updated);
    view.rule_list()->add_rule();
    // The collection grows its own vector, so c.rules still has the size from before the add.
    ASSERT_EQ(collection->alert_rules.size(), c.rules.size() + 1);
    const auto& added = *collection->alert_rules.back();
    EXPECT_TRUE(added.enabled);
    EXPECT_EQ(added.range_type, ">=");
    // The expected lows are the highest high threshold of the present rules, with a null one taken
    // as 0, but at least the channel minimum: 120 beats 0, 0 beats -50, and without rules -50
    // stands.
    EXPECT_EQ(added.low_threshold, c.low);
    EXPECT_TRUE(added.high_threshold.is_null());
    EXPECT_EQ(added.activate_sec, 0);
    EXPECT_EQ(added.deactivate_sec, 0);
    EXPECT_TRUE(added.alert_actions.empty());
    EXPECT_EQ(view.current().toStdString(), "group_list") << "the new rule's screen opens";
    // The very object in the collection is opened, not a copy, so edits on the screen land in the
    // new rule.
    EXPECT_EQ(view.current_alertrule(), collection->alert_rules.back());
    EXPECT_EQ(updated.count(), 1);
  }
}

TEST(AlertRuleList, MoveEnableAndDelete) {
  AlertRulesViewModel view;
  auto a = ge_rule(1), b = ge_rule(2), c = ge_rule(3);
  auto collection = std::make_shared<AlertRuleCollection>("RPM", std::vector{a, b, c});
  view.set_alertrule_collection(collection);
  AlertRuleListModel& list = *view.rule_list();
  // Both ids are read before any move, while the positions still match the names.
  const int id_a = row_id(list, 0), id_c = row_id(list, 2);
  list.move_up(id_a);  // the first cannot move up
  // Comparing vectors of shared pointers compares identity, so equal-looking rules in the wrong
  // order would still fail.
  EXPECT_EQ(collection->alert_rules, (std::vector{a, b, c}));
  list.move_down(id_a);
  EXPECT_EQ(collection->alert_rules, (std::vector{b, a, c}));
  list.move_up(id_c);
  EXPECT_EQ(collection->alert_rules, (std::vector{b, c, a}));
  // Position 2 now holds rule a, and the last rule cannot move down.
  list.move_down(row_id(list, 2));
  EXPECT_EQ(collection->alert_rules, (std::vector{b, c, a}));
  EXPECT_EQ(list.rows()[2].toMap()["id"].toInt(), id_a) << "a rule keeps its id across moves";

  list.set_enabled(id_c, false);
  EXPECT_FALSE(c->enabled);
  // The rows follow set_enabled without a refresh from the test.
  EXPECT_FALSE(list.rows()[1].toMap()["enabled"].toBool());

  EXPECT_EQ(list.delete_question(id_a).toStdString(), "Delete Group 1 -> ?");
  list.delete_rule(id_a);
  EXPECT_EQ(collection->alert_rules, (std::vector{b, c}));
  // The same rule again: no longer in the collection, logged, the list refreshed, nothing removed.
  collection->alert_rules.push_back(ge_rule(9));
  list.delete_rule(id_a);
  EXPECT_EQ(collection->alert_rules.size(), 3u);
  // The direct push_back left the rows at two, so three rows show that the failed delete refreshed
  // the list.
  EXPECT_EQ(list.rows().size(), 3);
}

TEST(AlertRuleList, ShowsNothingUntilTheCollectionIsSet) {
  AlertRuleListModel list;
  list.set_precision(0);
  list.set_collection(std::make_shared<AlertRuleCollection>("RPM", std::vector{ge_rule(1)}));
  // The rule is present, but rows are withheld until every value they need has been set; the
  // minimum arrives last here and triggers the build itself.
  EXPECT_TRUE(list.rows().isEmpty()) << "no minimum yet";
  list.set_min_value(0);
  EXPECT_EQ(list.rows().size(), 1);
}

// Opens a view on a single rule and goes straight to that rule's screen, so tests start on
// "group_list". The rule member is the same object the collection holds: tests change it directly
// and check edits through it.
struct RuleScreen {
  RuleScreen(std::shared_ptr<AlertRule> r, double min = 0, double max = 200, int precision = 1) : rule(std::move(r)) {
    view.set_channel("Oil");
    view.set_min_value(min);
    view.set_max_value(max);
    view.set_precision(precision);
    view.set_alertrule_collection(std::make_shared<AlertRuleCollection>("Oil", std::vector{rule}));
    // The rows exist only after the collection is set, so the id is looked up as the last step.
    view.rule_list()->select(row_id(*view.rule_list(), 0));
  }
  AlertActionListModel& screen() { return *view.rule_screen(); }
  AlertRulesViewModel view;
  std::shared_ptr<AlertRule> rule;
};

TEST(AlertActionList, OpeningARuleFillsTheFieldsWithoutChangingIt) {
  RuleScreen s(ge_rule(100));
  s.rule->activate_sec = 2;
  // The delay was written directly to the rule, so the screen has to read it again.
  s.screen().refresh();
  EXPECT_DOUBLE_EQ(s.screen().low_value(), 100);
  EXPECT_DOUBLE_EQ(s.screen().high_value(), 200) << "a null high threshold shows the channel maximum";
  EXPECT_EQ(s.screen().activate_sec(), 2);
  // Range indexes run 0 for between, 1 for "<=" and 2 for ">=".
  EXPECT_EQ(s.screen().range_index(), 2);
  EXPECT_TRUE(s.screen().low_shown());
  EXPECT_FALSE(s.screen().high_shown());
  EXPECT_TRUE(s.rule->high_threshold.is_null());

  // The next rule on the same screen keeps its stored thresholds, and the fields echoing them back are
  // no edits.
  auto second = between(10, 20);
  s.screen().set_rule(second);
  s.screen().set_low(s.screen().low_value());
  s.screen().set_high(s.screen().high_value());
  EXPECT_EQ(second->low_threshold, 10);
  EXPECT_EQ(second->high_threshold, 20);
  // Had the new values been written while the first rule was still attached, its 100 would have
  // become 10.
  EXPECT_EQ(s.rule->low_threshold, 100);

  // Field bounds: a channel minimum of 0 is no lower bound; the step is a hundredth of the range.
  EXPECT_EQ(s.screen().field_min(), -std::numeric_limits<double>::infinity());
  EXPECT_DOUBLE_EQ(s.screen().field_max(), 200);
  EXPECT_DOUBLE_EQ(s.screen().step(), 2);
}

TEST(AlertActionList, BetweenRuleKeepsTheHighThresholdAtOrAboveTheLow) {
  RuleScreen s(between(10, 20));
  QSignalSpy updated(&s.screen(), &AlertActionListModel::on_rule_updated);
  s.screen().set_low(15);
  EXPECT_EQ(s.rule->low_threshold, 15);
  EXPECT_EQ(s.rule->high_threshold, 20);
  // The high threshold stood at 20, below the new low of 30, so it is moved to 30 and the field
  // shows the same.
  s.screen().set_low(30);  // raises the high threshold with it
  EXPECT_EQ(s.rule->high_threshold, 30);
  EXPECT_DOUBLE_EQ(s.screen().high_value(), 30);
  s.screen().set_high(25);  // a lowering below the low threshold is taken back
  // 25 is below the low threshold 30, so the high threshold ends at 30 in the rule and in the
  // field.
  EXPECT_EQ(s.rule->high_threshold, 30);
  EXPECT_DOUBLE_EQ(s.screen().high_value(), 30);
  s.screen().set_high(42.5);
  EXPECT_EQ(s.rule->high_threshold, 42.5);
  s.screen().set_activate(3);
  s.screen().set_deactivate(1);
  EXPECT_EQ(s.rule->activate_sec, 3);
  EXPECT_EQ(s.rule->deactivate_sec, 1);
  // Six setter calls and six signals: the total matches one per call, counting the one whose 25
  // was taken back.
  EXPECT_EQ(updated.count(), 6);
}

TEST(AlertActionList, ChoosingARangeTypeSetsTheThresholdsItUses) {
  RuleScreen s(between(10, 20));
  s.screen().choose_range_type(1);  // "up to"
  EXPECT_EQ(s.rule->range_type, "<=");
  // The unused side becomes null instead of keeping its 10, so that value is gone for later
  // choices.
  EXPECT_TRUE(s.rule->low_threshold.is_null());
  EXPECT_EQ(s.rule->high_threshold, 20);
  EXPECT_FALSE(s.screen().low_shown());
  EXPECT_TRUE(s.screen().high_shown());
  // The update refreshed the screen: the hidden low field shows the channel minimum again.
  EXPECT_DOUBLE_EQ(s.screen().low_value(), 0);
  s.screen().choose_range_type(0);  // "to": both from the fields
  // The low threshold comes from the field, which fell back to the channel minimum, hence 0 and
  // not the former 10.
  EXPECT_EQ(s.rule->low_threshold, 0);
  EXPECT_EQ(s.rule->high_threshold, 20);
  s.screen().set_low(5);
  s.screen().choose_range_type(2);  // "and up"
  EXPECT_EQ(s.rule->low_threshold, 5);
  EXPECT_TRUE(s.rule->high_threshold.is_null());
  s.screen().set_high(150);
  // A ">=" rule ignores the high field, so the typed 150 must not reach the rule.
  EXPECT_TRUE(s.rule->high_threshold.is_null());
}

TEST(AlertActionList, ActionsOfferedAddedEditedAndDeleted) {
  RuleScreen s(ge_rule(100));
  EXPECT_EQ(s.screen().add_caption(), "Add new Action");
  // This call builds the list of offers and returns whether there are any, so it has to come
  // before offered() and add_offered.
  ASSERT_TRUE(s.screen().begin_add_action());
  ASSERT_EQ(s.screen().offered().size(), 2);
  EXPECT_EQ(s.screen().offered()[0].toMap()["title"].toString(), "Popup: \"Alert\"");
  EXPECT_TRUE(s.screen().offered()[0].toMap()["preview"].toString().endsWith("popup_alertaction_preview.jpg"));
  EXPECT_EQ(s.screen().offered()[1].toMap()["title"].toString(), "Set Gauge Color");

  s.screen().add_offered(-1);  // SAVE with nothing chosen
  EXPECT_TRUE(s.rule->alert_actions.empty());
  s.screen().add_offered(0);
  ASSERT_EQ(s.rule->alert_actions.size(), 1u);
  EXPECT_EQ(s.view.current().toStdString(), "action_editor") << "the new action's editor opens";
  EXPECT_EQ(s.view.current_action(), s.rule->alert_actions[0]);
  s.view.action_screen()->close();

  ASSERT_TRUE(s.screen().begin_add_action());
  ASSERT_EQ(s.screen().offered().size(), 1) << "one action of each kind";
  // Index 0 now means the colour action: the popup is already on the rule and has left the offers,
  // so positions shift between calls.
  s.screen().add_offered(0);
  s.view.action_screen()->close();
  ASSERT_EQ(s.rule->alert_actions.size(), 2u);
  EXPECT_TRUE(s.screen().show_add()) << "the add item stays";
  QSignalSpy toasts(Toast::instance(), &Toast::shown);
  // With both kinds on the rule nothing is left to offer. The call reports that with a toast,
  // which is why the add item can stay visible.
  EXPECT_FALSE(s.screen().begin_add_action());
  ASSERT_EQ(toasts.count(), 1);
  EXPECT_EQ(toasts[0][0].toString(), "No more actions available");

  const int popup_id = s.screen().actions()[0].toMap()["id"].toInt();
  EXPECT_EQ(s.screen().delete_action_question(popup_id), "Delete Action Popup: \"Alert\"?");
  // Attached after the adds, so it counts the deletion alone.
  QSignalSpy updated(&s.view, &AlertRulesViewModel::rule_updated);
  s.screen().delete_action(popup_id);
  ASSERT_EQ(s.rule->alert_actions.size(), 1u);
  EXPECT_EQ(s.rule->alert_actions[0]->name(), "color_alertaction");
  EXPECT_EQ(updated.count(), 1);
}

TEST(AlertActionEditor, PopupMessageShapeAndColour) {
  RuleScreen s(ge_rule(100));
  auto popup = std::make_shared<PopupAlertAction>("Alert");
  s.rule->alert_actions.push_back(popup);
  // The action was pushed directly onto the rule, so its row, and with it the id used below,
  // appears only after a refresh.
  s.screen().refresh();
  QSignalSpy updated(&s.view, &AlertRulesViewModel::rule_updated);
  s.screen().edit_action(s.screen().actions()[0].toMap()["id"].toInt());
  AlertActionEditorModel& editor = *s.view.action_screen();
  EXPECT_EQ(updated.count(), 1) << "placing the editor is an update";
  EXPECT_EQ(editor.kind(), "popup");
  EXPECT_EQ(editor.shape_index(), -1) << "a null shape shows None and stays null";
  EXPECT_FALSE(popup->shape.has_value());

  // The setter returns the text as stored, cut to sixteen characters or trimmed, so a caller can
  // see what became of its input.
  EXPECT_EQ(editor.set_message("ABCDEFGHIJKLMNOPQRST"), "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(popup->message, "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(editor.set_message("  Oil hot  "), "Oil hot");
  EXPECT_EQ(popup->message, "Oil hot");
  editor.set_shape(2);
  EXPECT_EQ(popup->shape, std::optional<std::string>("triangle"));
  editor.set_shape(0);
  // Index 0 stores the word "none", which differs from the null shape shown as -1 at the start:
  // once chosen, a shape has a value.
  EXPECT_EQ(popup->shape, std::optional<std::string>("none"));
  QVariantList green{0.0, 1.0, 0.0, 0.5};
  editor.set_color(green);
  EXPECT_EQ(popup->color_rgba, (Rgba{0, 1, 0, 0.5}));
  green[0] = 1.0;
  EXPECT_EQ(popup->color_rgba[0], 0.0) << "the action holds its own copy";
  // One for opening the editor, two messages, two shapes and one colour make six.
  EXPECT_EQ(updated.count(), 6);
}

TEST(AlertRulesView, NavigationAndTitle) {
  RuleScreen s(between(10, 20));
  EXPECT_EQ(s.view.current().toStdString(), "group_list");
  EXPECT_FALSE(s.view.going_back());
  // The title ends in a space after the high threshold; an open action continues from there with a
  // colon and its name.
  EXPECT_EQ(s.view.title().toStdString(), "Customize Oil : 10 - 20 ");

  auto colour = std::make_shared<ColorAlertAction>();
  s.rule->alert_actions.push_back(colour);
  s.screen().refresh();
  s.screen().edit_action(s.screen().actions()[0].toMap()["id"].toInt());
  EXPECT_EQ(s.view.current().toStdString(), "action_editor");
  EXPECT_EQ(s.view.title().toStdString(), "Customize Oil : 10 - 20 : Set Gauge Color");
  EXPECT_EQ(s.view.action_screen()->kind(), "color");

  s.view.action_screen()->close();
  EXPECT_EQ(s.view.current().toStdString(), "group_list");
  // Closing a screen marks the move as a step back, whereas opening the rule did not.
  EXPECT_TRUE(s.view.going_back());
  // The view drops the action when its editor closes, so the title loses the action part again.
  EXPECT_EQ(s.view.current_action(), nullptr);
  EXPECT_EQ(s.view.title().toStdString(), "Customize Oil : 10 - 20 ");

  s.screen().close();
  EXPECT_EQ(s.view.current().toStdString(), "rule_list");
  EXPECT_EQ(s.view.current_alertrule(), nullptr);
  EXPECT_EQ(s.view.title().toStdString(), "Alerts");

  // A ">=" rule's missing high threshold is empty text in the title.
  s.view.rule_list()->add_rule();
  // The first rule ends at 20, so the new one starts there. Its null high leaves two spaces after
  // the dash, one from either side of the empty text.
  EXPECT_EQ(s.view.title().toStdString(), "Customize Oil : 20 -  ");
  // Reset leads from an open rule straight to the list without going through close().
  s.view.reset();
  EXPECT_EQ(s.view.current().toStdString(), "rule_list");
  EXPECT_EQ(s.view.title().toStdString(), "Alerts");
}

TEST(AlertRulesView, OverrideValuesFlowToTheScreens) {
  RuleScreen s(ge_rule(100), 0, 200, 0);
  s.view.override_values_updated(-40, 400, 2);
  // Unlike 0, a minimum of -40 is a real lower bound for the field.
  EXPECT_DOUBLE_EQ(s.screen().field_min(), -40);
  EXPECT_DOUBLE_EQ(s.screen().field_max(), 400);
  EXPECT_EQ(s.screen().precision(), 2);
  // The rows are rebuilt with the new precision 2 without a refresh; the view was created with
  // precision 0.
  EXPECT_EQ(s.view.rule_list()->rows()[0].toMap()["range_text"].toString(), "100.00 -> ");
}

// The preferences' Alerts tab on a real prefs.json.
class AlertRulesListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    prefs = VelquistUserPrefs::create_instance(dir.path().toStdString(), dir.path().toStdString());
    ASSERT_TRUE(prefs->wait_until_loaded(5.0));
    ChannelMetaMap metas;
    // Oil has a negative minimum on purpose: the edit test needs a start below 0 to show that a
    // null high threshold lifts it.
    for (auto [name, min, max, precision] : {std::tuple{"Speed", 0, 300, 1}, {"RPM", 0, 9000, 0}, {"Oil", -20, 150, 0}}) {
      ChannelMeta meta;
      meta.name = name;
      meta.min = min;
      meta.max = max;
      meta.precision = precision;
      metas.set(name, meta);
    }
    // The preferences are not handed to the list here; tests store their rules first and then call
    // set_prefs.
    list.set_channel_metas(metas);
  }

  std::string file_bytes() {
    // Saves run apart from the calls that cause them, so reading without this wait could compare a
    // file that is not up to date.
    prefs->wait_for_saves();
    return test::read_file(prefs->prefs_file());
  }

  test::ScopedFrameClock clock;
  QTemporaryDir dir;
  std::shared_ptr<VelquistUserPrefs> prefs;
  AlertRulesListModel list;
};

TEST_F(AlertRulesListTest, RowsFollowThePreferences) {
  auto rpm = std::make_shared<AlertRuleCollection>("RPM", std::vector{ge_rule(7000)});
  prefs->set_alertrules("RPM", rpm);
  prefs->set_alertrules("Oil", std::make_shared<AlertRuleCollection>("Oil", std::vector{ge_rule(1), ge_rule(2)}));
  EXPECT_EQ(list.channel_names(), (QStringList{"Oil", "RPM", "Speed"}));
  list.set_prefs(prefs);
  EXPECT_TRUE(list.rows().isEmpty()) << "built half a second after the preferences are set";
  // The rebuild hangs on the frame clock, so moving the clock runs it without real waiting.
  clock.advance(AlertRulesListModel::REBUILD_DELAY);
  ASSERT_EQ(list.rows().size(), 2);
  QStringList infos;
  for (const auto& row : list.rows()) infos << row.toMap()["name"].toString() + ": " + row.toMap()["info"].toString();
  // Sorted because the order of the rows is not part of what is checked.
  infos.sort();
  EXPECT_EQ(infos, (QStringList{"Oil: 2 alert rules", "RPM: 1 alert rule"}));
  EXPECT_EQ(list.info_msg(), "");

  EXPECT_EQ(list.delete_question("RPM"), "Delete Alert Rules for RPM?");
  list.delete_channel("RPM");
  list.delete_channel("Oil");
  // Deleting updates the rows at once; the clock is not advanced again.
  EXPECT_TRUE(list.rows().isEmpty());
  EXPECT_EQ(list.info_msg(), AlertRulesListModel::kEmptyText);
  const Json file = Json::parse(file_bytes());
  // Either form is accepted: no "alerts" object at all, or one without RPM.
  EXPECT_FALSE(file.contains("alerts") && file["alerts"].contains("RPM"));
}

TEST_F(AlertRulesListTest, EditWorksOnACopyStoredOnOkAndDroppedOnCancel) {
  auto stored = std::make_shared<AlertRuleCollection>("Oil", std::vector{ge_rule(100)});
  prefs->set_alertrules("Oil", stored);
  list.set_prefs(prefs);
  clock.advance(AlertRulesListModel::REBUILD_DELAY);
  const std::string before = file_bytes();

  AlertRulesViewModel* editor = list.edit("Oil");
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(list.edit_title("Oil"), "Oil Alert Rules");
  EXPECT_NE(editor->alertrule_collection(), stored) << "a copy";
  EXPECT_DOUBLE_EQ(editor->min_value(), -20);
  EXPECT_DOUBLE_EQ(editor->max_value(), 150);
  editor->rule_list()->add_rule();
  EXPECT_EQ(editor->alertrule_collection()->alert_rules.back()->low_threshold, 0)
      << "from the channel minimum -20 raised to the null high threshold's 0";
  list.cancel_edit();
  EXPECT_EQ(stored->alert_rules.size(), 1u);
  // Pointer equality: cancelling must leave the stored object itself in place, not an equal
  // replacement.
  EXPECT_EQ(prefs->get_alertrules("Oil"), stored);
  EXPECT_EQ(file_bytes(), before) << "CANCEL leaves prefs.json byte-identical";

  editor = list.edit("Oil");
  editor->rule_list()->add_rule();
  // Kept before saving, because save_edit drops the editor and the collection could no longer be
  // reached through it.
  auto edited = editor->alertrule_collection();
  std::vector<UserPrefs::AlertCollectionPtr> replaced;
  // Bound after the first set_alertrules, so the replacement made by save_edit is the one that
  // gets recorded.
  prefs->bind_on_alertrules_replaced([&](const std::string&, const UserPrefs::AlertCollectionPtr& old) { replaced.push_back(old); });
  list.save_edit();
  // The edited collection itself goes into the preferences, without a second copy.
  EXPECT_EQ(prefs->get_alertrules("Oil"), edited);
  ASSERT_EQ(replaced.size(), 1u);
  EXPECT_EQ(replaced[0], stored) << "the replaced collection is reported so its actions can be withdrawn";
  EXPECT_EQ(list.editor(), nullptr);
  const Json file = Json::parse(file_bytes());
  EXPECT_EQ(file["alerts"]["Oil"]["alert_rules"].size(), 2u);

  // A channel without rules starts from an empty collection; without metadata the range stays 0.
  editor = list.edit("Fuel");
  // Neither rules nor metadata exist for Fuel, and edit must still return a usable editor.
  EXPECT_TRUE(editor->alertrule_collection()->alert_rules.empty());
  EXPECT_EQ(editor->alertrule_collection()->channel_name, "Fuel");
  list.cancel_edit();
  // Oil remains the one channel with rules: opening and cancelling Fuel must not leave an empty
  // entry behind.
  EXPECT_EQ(prefs->get_all_alertrules_channels().size(), 1u);
}

}  // namespace alert_rules_editor_test
