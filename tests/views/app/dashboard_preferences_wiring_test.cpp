// The dashboard's preferences dialog ("More Settings") as the application wires it (AppFixture: its
// window, the fake logger on a pseudo-terminal), driven by clicks where a user clicks: the alert rules
// edited in the dialogs it opens.
#include "support/fake_logger.h"
#include "support/ui/app_fixture.h"
#include "support/ui/input.h"
#include "support/ui/render.h"

#include "alerts/alert_rule.h"
#include "dashboard/live_lap.h"
#include "settings/system_settings.h"
#include "settings/velquist_user_prefs.h"
#include "views/app/velquist_app.h"
#include "views/dashboard/dashboard_customization.h"
#include "views/dashboard/dashboard_preferences.h"
#include "views/dashboard/dashboard_view.h"
#include "widgets/alerts/alert_rules_editor.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace velquist;
using namespace velquist::test;

namespace dashboard_preferences_wiring_test {

bool has(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The dashboard with the logger's channels, then the gear menu's "More Settings" and the dialog's "Alerts"
// tab.
bool open_alerts_tab(AppFixture& app) {
  return app.nav(VelquistApp::VIEW_DASH) &&
         app.frames_until([&] { return !app.app().dashboard()->live()->cached_channel_metas().empty(); }, "the channels") &&
         app.wait_no_popups() &&
         app.click("preferences_button") && app.click("menu_more_settings") && app.wait_shown("dashboard_preferences") &&
         app.click_text("Alerts") && app.wait_shown("add_channel");
}

// The "+" of an AddItemView (the rule list's "add_rule", the rule screen's "add_action").
bool press_add(AppFixture& app, const QString& add_item) {
  QQuickItem* item = app.wait_shown(add_item);
  return item && app.click_item(find_shown(item, "add_button"));
}

// The stored alert rules: channel -> its rules, each as its number of actions.
std::vector<std::pair<std::string, std::vector<size_t>>> stored_alerts(AppFixture& app) {
  VelquistUserPrefs& prefs = app.app().settings().userPrefs();
  std::vector<std::pair<std::string, std::vector<size_t>>> out;
  for (const std::string& channel : prefs.get_all_alertrules_channels()) {
    std::vector<size_t> rules;
    for (const auto& rule : prefs.get_alertrules(channel)->alert_rules) rules.push_back(rule->alert_actions.size());
    out.emplace_back(channel, rules);
  }
  return out;
}

// A rule being made outlives the dialog's idle time-out: with the rule editor up, and with "Select Action"
// above it, 31 s without a press close nothing; the rule and its action are stored on OK. Left alone, the
// dialog still closes after its 30 s.
TEST(DashboardPreferencesWiring, ARuleBeingMadeOutlivesTheDialogsIdleTimeOut) {
  AppFixture app(AppFixtureOptions::on_lap_timing(FakeLogger::on_track()));
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(open_alerts_tab(app));
  DashboardCustomization* custom = app.app().dashboard()->customization();
  const double idle = DashboardCustomization::_POPUP_DISMISS_TIMEOUT_LONG + 1;

  ASSERT_TRUE(app.click("add_channel"));
  ASSERT_TRUE(app.wait_dialog("Select Channel"));
  QQuickItem* choice = app.wait_shown("channel_choice");
  ASSERT_TRUE(choice);
  const QString channel = choice->property("currentText").toString();
  ASSERT_FALSE(channel.isEmpty());
  ASSERT_TRUE(app.click("dialogButton_OK"));
  const QString editor_title = channel + " Alert Rules";
  ASSERT_TRUE(app.wait_dialog(editor_title));
  ASSERT_TRUE(press_add(app, "add_rule"));
  ASSERT_TRUE(app.frames_until(
      [&] {
        AlertRulesListModel* alerts = custom->preferences() ? custom->preferences()->alerts() : nullptr;
        return alerts && alerts->editor() && alerts->editor()->current() == "group_list";
      },
      "the new rule's screen"));
  // It slides in (in real time): a user presses what has come to rest.
  QQuickItem* rule_screen = app.wait_shown("group_list");
  ASSERT_TRUE(rule_screen && rule_screen->parentItem() && rule_screen->parentItem()->parentItem());
  ASSERT_TRUE(app.frames_until(
      [&] { return scene_rect(rule_screen).x() == scene_rect(rule_screen->parentItem()->parentItem()).x(); },
      "the rule's screen in place"));

  app.frames(idle);
  EXPECT_TRUE(custom->preferences()) << "the preferences closed under the rule editor";
  EXPECT_TRUE(has(app.popups(), editor_title.toStdString()));

  ASSERT_TRUE(press_add(app, "add_action"));
  ASSERT_TRUE(app.wait_dialog("Select Action"));
  ASSERT_TRUE(app.click("offer_0"));
  app.frames(idle);
  EXPECT_TRUE(custom->preferences()) << "the preferences closed under \"Select Action\"";
  ASSERT_TRUE(app.click("dialogButton_SAVE"));
  ASSERT_TRUE(app.frames_until([&] { return !has(app.popups(), "Select Action"); }, "\"Select Action\" closed"));
  ASSERT_TRUE(app.click("dialogButton_OK"));
  ASSERT_TRUE(app.frames_until([&] { return !has(app.popups(), editor_title.toStdString()); }, "the rule editor closed"));
  using Stored = std::vector<std::pair<std::string, std::vector<size_t>>>;
  EXPECT_EQ(stored_alerts(app), (Stored{{channel.toStdString(), {1}}})) << "one rule with its action";

  app.frames(idle);
  EXPECT_FALSE(custom->preferences()) << "left alone, the dialog closes";
  EXPECT_TRUE(app.wait_no_popups());
}

}  // namespace dashboard_preferences_wiring_test

namespace dashboard_preferences_wiring_test {

// Ten ">=" rules of one channel, from 1000 up, each recolouring its gauge.
Json ten_rules(const std::string& channel) {
  Json rules = Json::array();
  for (int i = 0; i < 10; ++i) {
    rules.push_back({{"enabled", true}, {"range_type", ">="}, {"low_threshold", 1000 * (i + 1)},
                     {"high_threshold", nullptr}, {"activate_sec", 0}, {"deactivate_sec", 0},
                     {"alert_actions", Json::array({{{"color_alertaction", {{"color", {1, 0, 0, 1}}}}}})}});
  }
  return {{"channel", channel}, {"alert_rules", rules}};
}

// Turns the wheel down over the middle of the list, a notch at a time and each turn let come to rest, until
// the list shows its end or 30 notches are turned; whether it got there.
bool wheeled_to_the_end(AppFixture& app, QQuickItem* list) {
  const auto end = [&] { return list->property("contentHeight").toDouble() - list->height(); };
  const auto y = [&] { return list->property("contentY").toDouble() - list->property("originY").toDouble(); };
  for (int notch = 0; notch < 30 && y() < end() - 0.5; ++notch) {
    wheel(app.window(), scene_center(list), false);
    if (!app.frames_until([&] { return !list->property("moving").toBool(); }, "the list at rest")) return false;
  }
  return y() >= end() - 0.5;
}

// A list in a dialog over the preferences dialog scrolls with the wheel turned over it, to its last entry:
// the drop-down of "Select Channel" (the channels far down: RPM, Speed) and the rule list of a channel's ten
// rules.
TEST(DashboardPreferencesWiring, ListsInDialogsOverThePreferencesScrollWithTheWheel) {
  AppFixtureOptions options = AppFixtureOptions::on_lap_timing(FakeLogger::on_track());
  options.dict_preferences["alerts"]["RPM"] = ten_rules("RPM");
  AppFixture app(std::move(options));
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(open_alerts_tab(app));
  struct Case {
    const char* list;
    bool in_drop_down;
    // Opens the dialog and shows the list; the list.
    std::function<QQuickItem*()> open;
  };
  const Case cases[] = {
      {"the drop-down of \"Select Channel\"", true,
       [&]() -> QQuickItem* {
         if (!app.click("add_channel") || !app.wait_dialog("Select Channel")) return nullptr;
         QQuickItem* choice = app.wait_shown("channel_choice");
         if (!choice || !app.click_item(choice)) return nullptr;
         auto* popup = choice->property("popup").value<QObject*>();
         if (!app.frames_until([&] { return popup->property("opened").toBool(); }, "the drop-down open")) return nullptr;
         return popup->property("contentItem").value<QQuickItem*>();
       }},
      {"the rule list of \"RPM Alert Rules\"", false,
       [&]() -> QQuickItem* {
         QQuickItem* row = app.wait_shown("channel_row_RPM");
         if (!row || !app.click_item(find_shown(row, "edit_channel")) || !app.wait_dialog("RPM Alert Rules")) return nullptr;
         QQuickItem* scroll = app.wait_shown("rule_scroll");
         return scroll ? scroll->property("contentItem").value<QQuickItem*>() : nullptr;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    QQuickItem* list = c.open();
    ASSERT_TRUE(list);
    ASSERT_TRUE(app.frames_until([&] { return list->property("contentHeight").toDouble() > list->height() + 1; },
                                 "a list longer than its view"));
    wait_laid_out(app.window());
    EXPECT_TRUE(wheeled_to_the_end(app, list));
    // Back to the preferences alone: a channel chosen closes the drop-down, CANCEL the dialog.
    if (c.in_drop_down) {
      mouse_click(app.window(), scene_center(list));
      ASSERT_TRUE(app.frames_until([&] { return !list->isVisible(); }, "the drop-down closed"));
    }
    ASSERT_TRUE(app.click("dialogButton_CANCEL"));
    ASSERT_TRUE(app.frames_until([&] { return app.popups() == std::vector<std::string>{"dashboard_preferences"}; },
                                 "the preferences alone"));
  }
}

}  // namespace dashboard_preferences_wiring_test
