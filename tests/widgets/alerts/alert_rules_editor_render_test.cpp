// The alert rule editor as real QML offscreen: adding a rule and an action through the screens, the
// popup editor's message limit, and the preferences' Alerts tab storing on OK and leaving prefs.json
// untouched on CANCEL.
#include "widgets/alerts/alert_rules_editor.h"

#include "settings/velquist_user_prefs.h"
#include "support/frame_clock.h"
#include "support/ui/dialog_host.h"
#include "support/ui/input.h"
#include "support/test_paths.h"
#include "support/wait.h"
#include "uix/util/widget_query.h"

#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

using namespace velquist;
using namespace velquist::test;
using namespace std::chrono_literals;

namespace alert_rules_editor_render_test {

// Drives the alert screens with clicks and typed text, then compares what the QML items show with
// what the C++ models and the preferences hold. Items are looked up by objectName, dialogs by
// their title, and both can appear late, so the tests poll for them before use. The first test
// follows one rule from an empty collection to a popup action and back through the screens. The
// second works on a real preferences file and compares its bytes before and after an edit.
QQuickItem* named(QmlFixture& f, const QString& name) {
  return widgetFind(f.view()->contentItem(), "objectName", name);
}

// The visible popup whose title is given, or null.
QObject* open_dialog(QmlFixture& f, const QString& title) {
  // A popup is a QObject but not a QQuickItem, so it is searched for among the object children
  // instead of through widgetFind. The visible check passes over a dialog that exists but is
  // closed.
  for (QObject* o : f.root()->findChildren<QObject*>()) {
    if (widget_inherits(o, "QQuickPopup") && o->property("visible").toBool() && o->property("title").toString() == title) {
      return o;
    }
  }
  return nullptr;
}

QObject* wait_dialog(QmlFixture& f, const QString& title) {
  QObject* dialog = nullptr;
  // The lambda leaves its last lookup in dialog, so a timeout returns null. Callers assert on that
  // before they touch the dialog.
  wait_until([&] { return (dialog = open_dialog(f, title)) != nullptr; }, 5s, "dialog open");
  if (dialog) wait_opened(dialog);
  return dialog;
}

// A button of the dialog by its text (the dialogs name their buttons "dialogButton_<text>").
QQuickItem* dialog_button(QObject* dialog, const QString& text) {
  // The search starts at this dialog's own content, so a button with the same text in another
  // dialog cannot be picked up. Without content the result is null and the expectation below
  // reports it.
  auto* content = qvariant_cast<QQuickItem*>(dialog->property("contentItem"));
  QQuickItem* button = content ? widgetFind(content, "objectName", "dialogButton_" + text) : nullptr;
  EXPECT_TRUE(button) << "no button " << text.toStdString();
  return button;
}

// The screen has slid into place.
bool settled(QmlFixture& f, const char* screen) {
  // An item that does not exist yet counts as not settled. The screen is in place once its left
  // edge is within half a pixel of the scene's left edge; the vertical position is not looked at.
  return wait_until(
      [&] {
        QQuickItem* item = named(f, screen);
        return item && std::abs(item->mapToScene({0, 0}).x()) < 0.5;
      },
      5s, screen);
}

TEST(AlertRulesViewRender, AddRuleAddActionAndEditThePopup) {
  // Declared before the host, so it is destroyed after it: the QML view is handed a bare pointer
  // to this model.
  AlertRulesViewModel model;
  model.set_channel("RPM");
  model.set_max_value(9000);
  auto collection = std::make_shared<AlertRuleCollection>("RPM");
  model.set_alertrule_collection(collection);

  auto host = dialog_host({800, 600}, "AlertRulesView { objectName: 'view'; anchors.fill: parent }");
  host->find("view")->setProperty("model", QVariant::fromValue(&model));
  ASSERT_TRUE(wait_until([&] { return named(*host, "add_caption") != nullptr; }, 3s, "rule list drawn"));
  EXPECT_EQ(named(*host, "add_caption")->property("text").toString(), "Add new Rule");
  host->grab("alert_rules_empty");

  click_item(named(*host, "add_rule")->findChild<QQuickItem*>("add_button"));
  ASSERT_EQ(collection->alert_rules.size(), 1u);
  EXPECT_EQ(model.current(), "group_list");
  ASSERT_TRUE(settled(*host, "group_list"));
  EXPECT_TRUE(named(*host, "low_holder")->property("state") == "show");
  EXPECT_TRUE(named(*host, "high_holder")->property("state") == "hide");
  EXPECT_EQ(named(*host, "low_field")->property("value").toDouble(), 0);
  EXPECT_EQ(named(*host, "high_field")->property("value").toDouble(), 9000) << "a null high shows the maximum";
  EXPECT_TRUE(collection->alert_rules[0]->high_threshold.is_null()) << "filling the fields changes nothing";

  // The plus button steps the low threshold by a hundredth of the range.
  click_item(named(*host, "low_field")->findChild<QQuickItem*>("plus"));
  // The range is 0 to 9000, so one step is 90 and a single click takes the low threshold from 0 to
  // 90.
  EXPECT_EQ(collection->alert_rules[0]->low_threshold, 90);

  click_item(named(*host, "add_action")->findChild<QQuickItem*>("add_button"));
  QObject* picker = wait_dialog(*host, "Select Action");
  ASSERT_NE(picker, nullptr);
  // The dialog being open does not mean its offers have been created, so the first one is waited
  // for separately.
  ASSERT_TRUE(wait_until([&] { return named(*host, "offer_0") != nullptr; }, 3s, "offers drawn"));
  host->grab("alert_select_action");
  click_item(named(*host, "offer_0"));
  // The click on the offer selects it; the action reaches the rule with SAVE.
  click_item(dialog_button(picker, "SAVE"));
  ASSERT_TRUE(wait_closed(picker));
  ASSERT_EQ(collection->alert_rules[0]->alert_actions.size(), 1u);
  EXPECT_EQ(model.current(), "action_editor");
  ASSERT_TRUE(settled(*host, "action_editor"));
  ASSERT_TRUE(wait_until([&] { return named(*host, "message_field") != nullptr; }, 3s, "popup editor"));
  QQuickItem* message = named(*host, "message_field");
  EXPECT_EQ(message->property("text").toString(), "Alert");
  message->forceActiveFocus();
  // With the old text selected, typing replaces "Alert" instead of adding to it.
  QMetaObject::invokeMethod(message, "selectAll");
  type_text(host->view(), "ABCDEFGHIJKLMNOPQRST");
  // Twenty letters are typed and the first sixteen, A to P, stay in the field.
  EXPECT_EQ(message->property("text").toString(), "ABCDEFGHIJKLMNOP");
  auto popup = std::dynamic_pointer_cast<PopupAlertAction>(collection->alert_rules[0]->alert_actions[0]);
  ASSERT_TRUE(popup);
  EXPECT_EQ(popup->message, "ABCDEFGHIJKLMNOP");
  // The title still quotes "Alert" although the message has changed since. The space after the
  // dash is followed by nothing because the high threshold is null.
  EXPECT_EQ(model.title().toStdString(), "Customize RPM : 90 -  : Popup: \"Alert\"") << "titled when the action opened";
  // A blank between words can be typed; the message is stored trimmed.
  QMetaObject::invokeMethod(message, "selectAll");
  type_text(host->view(), " Oil hot ");
  EXPECT_EQ(popup->message, "Oil hot");
  host->grab("alert_popup_editor");

  click_item(named(*host, "action_back"));
  // Both screens may exist during the slide, so finding the item is not enough before the next
  // click.
  ASSERT_TRUE(settled(*host, "group_list"));
  ASSERT_TRUE(wait_until([&] { return named(*host, "action_row") != nullptr; }, 3s, "action row"));
  host->grab("alert_rule_screen");
  click_item(named(*host, "rule_back"));
  ASSERT_TRUE(settled(*host, "rule_list"));
  EXPECT_EQ(model.title(), "Alerts");
  ASSERT_TRUE(wait_until([&] { return named(*host, "range_text") != nullptr; }, 3s, "rule row"));
  // The rule row writes an open upper end with "->", where the title above used a plain dash.
  EXPECT_EQ(named(*host, "range_text")->property("text").toString(), "90 -> ");
  host->grab("alert_rule_list");
}

class AlertRulesListRender : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    prefs = VelquistUserPrefs::create_instance(dir.path().toStdString(), dir.path().toStdString());
    ASSERT_TRUE(prefs->wait_until_loaded(5.0));
    ChannelMetaMap metas;
    for (const char* name : {"Speed", "Oil"}) {
      ChannelMeta meta;
      meta.name = name;
      meta.max = 300;
      metas.set(name, meta);
    }
    model.set_channel_metas(metas);
    // Stored before the model gets the preferences, so the first rebuild already finds the Oil
    // rule. That rebuild is delayed, and SetUp moves the clock past the delay instead of sleeping.
    prefs->set_alertrules("Oil", std::make_shared<AlertRuleCollection>(
                                     "Oil", std::vector{std::make_shared<AlertRule>(true, ">=", 120, nullptr)}));
    model.set_prefs(prefs);
    clock.advance(AlertRulesListModel::REBUILD_DELAY);
  }

  std::string file_bytes() {
    // Pending saves are finished first; otherwise a comparison could read the file before a change
    // had reached it.
    prefs->wait_for_saves();
    return read_file(prefs->prefs_file());
  }

  // First member, so the scoped clock is in force before the list model is constructed and until
  // after it is destroyed.
  test::ScopedFrameClock clock;
  QTemporaryDir dir;
  std::shared_ptr<VelquistUserPrefs> prefs;
  AlertRulesListModel model;
};

TEST_F(AlertRulesListRender, CancelLeavesThePreferencesFileAsItWasAndOkStores) {
  auto host = dialog_host({900, 700}, "AlertRulesList { objectName: 'tab'; anchors.fill: parent }");
  host->find("tab")->setProperty("model", QVariant::fromValue(&model));
  ASSERT_TRUE(wait_until([&] { return named(*host, "channel_row_Oil") != nullptr; }, 3s, "rows drawn"));
  EXPECT_EQ(named(*host, "channel_info")->property("text").toString(), "1 alert rule");
  host->grab("alert_rules_list");
  // Taken after the fixture's own rule has been saved, so a later difference can come only from
  // the editing below.
  const std::string before = file_bytes();

  click_item(named(*host, "channel_row_Oil")->findChild<QQuickItem*>("edit_channel"));
  QObject* dialog = wait_dialog(*host, "Oil Alert Rules");
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(wait_until([&] { return named(*host, "rule_row") != nullptr; }, 3s, "rules drawn"));
  host->grab("alert_rules_dialog");
  click_item(named(*host, "add_rule")->findChild<QQuickItem*>("add_button"));
  ASSERT_NE(model.editor(), nullptr);
  // The editor's collection has two rules now, while the preferences must still hold one after
  // CANCEL.
  EXPECT_EQ(model.editor()->alertrule_collection()->alert_rules.size(), 2u);
  click_item(dialog_button(dialog, "CANCEL"));
  ASSERT_TRUE(wait_closed(dialog));
  EXPECT_EQ(prefs->get_alertrules("Oil")->alert_rules.size(), 1u);
  EXPECT_EQ(file_bytes(), before) << "CANCEL leaves prefs.json byte-identical";

  // (+) chooses a channel, OK opens its rules; the new rule is stored with OK.
  click_item(named(*host, "add_channel"));
  QObject* chooser = wait_dialog(*host, "Select Channel");
  ASSERT_NE(chooser, nullptr);
  ASSERT_TRUE(wait_until([&] { return named(*host, "channel_choice") != nullptr; }, 3s, "chooser drawn"));
  // Both channels with metadata are candidates, and Oil is offered even though it already has a
  // rule.
  EXPECT_EQ(named(*host, "channel_choice")->property("currentText").toString(), "Oil") << "sorted, first chosen";
  click_item(dialog_button(chooser, "OK"));
  // This dialog has the same title as the cancelled one. The lookup accepts visible popups only,
  // and the earlier dialog was waited on until closed.
  dialog = wait_dialog(*host, "Oil Alert Rules");
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(wait_until([&] { return named(*host, "rule_row") != nullptr; }, 3s, "rules drawn"));
  click_item(named(*host, "add_rule")->findChild<QQuickItem*>("add_button"));
  click_item(dialog_button(dialog, "OK"));
  ASSERT_TRUE(wait_closed(dialog));
  EXPECT_EQ(prefs->get_alertrules("Oil")->alert_rules.size(), 2u);
  const Json file = Json::parse(file_bytes());
  // Index 1 is the appended rule. The stored rule starts at 120 but has no high threshold, so the
  // new one starts at 0 and not at 120.
  EXPECT_EQ(file["alerts"]["Oil"]["alert_rules"][1]["low_threshold"], 0) << "a null high threshold counts as 0";
  EXPECT_EQ(named(*host, "channel_info")->property("text").toString(), "2 alert rules");
}

}  // namespace alert_rules_editor_render_test
