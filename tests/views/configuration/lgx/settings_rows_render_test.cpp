// The settings row, its error bubble, the channel-name field and a settings panel, rendered offscreen.
#include "views/configuration/config_test_support.h"
#include "support/frame_clock.h"
#include "support/ui/input.h"
#include "support/ui/render.h"
#include "theme/metrics.h"
#include "uix/settings/settings_panel.h"
#include "uix/util/widget_query.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

using namespace velquist;
using namespace velquist::config_test;
using namespace velquist::test;

namespace settings_rows_render_test {

// Loads small QML scenes offscreen and drives them through invoked methods, simulated keys and
// clicks, then reads the result back from item properties. The row scene below appends what its
// row reports to a list on the root item, so a test counts reports by the length of that list.
// Tests of timed behaviour create their frame clock before the scene and move it by hand. The
// panel test puts a model over temporary preferences, clicks the drawn switch and checks the
// stored value.
const char* kRowQml = R"(
import QtQuick
import QtQuick.Controls.Material
import Velquist
Item {
    Material.theme: Material.Dark
    property var reported: []
    SettingsView {
        id: row
        objectName: "row"
        width: parent.width
        label_text: "Speed units"
        help_text: "How speeds are shown"
        onOn_setting: function (v) { parent.reported = parent.reported.concat([v]) }
        SettingsMappedSpinner {
            id: spinner
            objectName: "spinner"
            Component.onCompleted: setValueMap([["kph", "Kilometres"], ["mph", "Miles"]], "Kilometres")
        }
    }
}
)";

// Reads the list that onOn_setting builds. The handler assigns a new array each time, so the size
// grows by one per report and last() is the newest value.
QVariantList reported(QQuickItem* root) { return root->property("reported").toList(); }

TEST(SettingsRow, SpinnerReportsOnlyChangesOfTheShownText) {
  test::ScopedFrameClock clock;
  QmlFixture f(kRowQml, QSize(600, 200));
  QQuickItem* row = f.find("row");
  ASSERT_NE(row, nullptr);
  QQuickItem* spinner = f.find("spinner");
  ASSERT_NE(spinner, nullptr);
  EXPECT_EQ(row->property("control").value<QQuickItem*>(), spinner);
  EXPECT_DOUBLE_EQ(spinner->height(), dp(35));
  // Filling the spinner's value map may already have caused a report, so the checks below count
  // from here and not from zero.
  const int before = reported(f.root()).size();
  // The row takes the key, not the shown text: "mph" moves the spinner from Kilometres to Miles,
  // and the key is also what gets reported.
  QMetaObject::invokeMethod(row, "setValue", Q_ARG(QVariant, QVariant("mph")));
  ASSERT_EQ(reported(f.root()).size(), before + 1);
  EXPECT_EQ(reported(f.root()).last().toString(), "mph");
  // The same key leaves the text at Miles, so the count stays at before + 1.
  QMetaObject::invokeMethod(row, "setValue", Q_ARG(QVariant, QVariant("mph")));
  EXPECT_EQ(reported(f.root()).size(), before + 1);
  f.grab("settings_row");
}

TEST(SettingsRow, OneErrorBubbleAtATimeClearedWithinAQuarterSecond) {
  test::ScopedFrameClock clock;
  QmlFixture f(kRowQml, QSize(600, 300));
  QQuickItem* row = f.find("row");
  f.grab();
  QMetaObject::invokeMethod(row, "set_error", Q_ARG(QVariant, QVariant("Must be 8 characters")));
  // QPointer becomes null when the item is destroyed, so the check after the wait can accept a
  // deleted bubble as well as a detached one.
  QPointer<QQuickItem> bubble = row->property("_bubble").value<QQuickItem*>();
  ASSERT_NE(bubble, nullptr);
  EXPECT_EQ(bubble->property("text").toString(), "Must be 8 characters");
  // Placed under the control slot, as wide as it.
  auto* slot = row->property("control_slot").value<QQuickItem*>();
  EXPECT_DOUBLE_EQ(bubble->width(), slot->width());
  // The lower edge of the slot and the top of the bubble are compared in scene coordinates, as the
  // two items may have different parents. One unit of slack is allowed.
  EXPECT_GE(bubble->mapToScene(QPointF(0, 0)).y(), slot->mapToScene(QPointF(0, slot->height())).y() - 1);
  f.grab("settings_row_error");

  // While a bubble is up a second error is dropped: the row keeps the same item with the first
  // text.
  QMetaObject::invokeMethod(row, "set_error", Q_ARG(QVariant, QVariant("second")));
  EXPECT_EQ(row->property("_bubble").value<QQuickItem*>(), bubble.data());
  EXPECT_EQ(bubble->property("text").toString(), "Must be 8 characters");

  QMetaObject::invokeMethod(row, "clear_error");
  // The row lets go of the bubble at once, but the item stays in the scene until the clock has
  // moved on.
  EXPECT_EQ(row->property("_bubble").value<QQuickItem*>(), nullptr);
  EXPECT_NE(bubble->parentItem(), nullptr);
  clock.advance(0.25);
  EXPECT_TRUE(!bubble || bubble->parentItem() == nullptr) << "gone within 0.25 s";

  // A new error shows; the row forgets it after 7.24 s by itself.
  QMetaObject::invokeMethod(row, "set_error", Q_ARG(QVariant, QVariant("again")));
  ASSERT_NE(row->property("_bubble").value<QQuickItem*>(), nullptr);
  // 7.23 s is just short of the limit and the further 0.02 s makes 7.25 s, so the two checks
  // enclose 7.24 s.
  clock.advance(7.23);
  EXPECT_NE(row->property("_bubble").value<QQuickItem*>(), nullptr);
  clock.advance(0.02);
  EXPECT_EQ(row->property("_bubble").value<QQuickItem*>(), nullptr);
}

TEST(ChannelNameField, TypingKeepsOnlyNameCharacters) {
  QmlFixture f(R"(
import QtQuick
import Velquist
Item {
    ChannelNameField { objectName: "field"; width: 300; height: 40; focus: true }
}
)",
               QSize(320, 60));
  QQuickItem* field = f.find("field");
  ASSERT_NE(field, nullptr);
  // Key events go to the item with active focus, so the field must hold it before anything is
  // typed.
  field->forceActiveFocus();
  type_text(f.view(), "Oil-Temp!");
  EXPECT_EQ(field->property("text").toString(), "OilTemp");
  // OilTemp already takes 7 of the 11 characters, so 4 more fit and "Pressure1" is cut to "Pres".
  type_text(f.view(), "Pressure1");
  EXPECT_EQ(field->property("text").toString(), "OilTempPres") << "at most 11 characters";
}

TEST(SettingsPanel, RowsFollowTheItemsAndASwitchStoresItsOnValue) {
  TempSettings temp;
  auto& prefs = temp.settings->userPrefs();
  QmlFixture f(R"(
import QtQuick
import QtQuick.Controls.Material
import Velquist
Item {
    Material.theme: Material.Dark
    SettingsPanel { objectName: "panel"; anchors.fill: parent }
}
)",
               QSize(700, 500));
  SettingsPanelModel model;
  // Of the five items the title, the bool and the options item become rows. "colour" has no
  // registered kind yet and the string item has no key.
  model.add_panel("App Preferences", &prefs.config(), Json::parse(R"([
    {"type": "title", "title": "General"},
    {"type": "bool", "title": "Record sessions", "desc": "Record", "section": "preferences", "key": "record_session", "values": ["0", "1"]},
    {"type": "options", "title": "Start-up screen", "desc": "Start", "section": "preferences", "key": "startup_screen", "options": ["Home Page", "Dashboard"]},
    {"type": "colour", "title": "Unknown kind", "desc": "x", "section": "preferences", "key": "record_session"},
    {"type": "string", "title": "No key", "desc": "x"}
  ])"));
  EXPECT_EQ(model.row_count(), 3) << "unknown kinds and items without a key are left out";
  f.find("panel")->setProperty("model", QVariant::fromValue(&model));
  f.grab("settings_panel");
  QQuickItem* sw = widgetFind(f.root(), "objectName", "settings_switch");
  ASSERT_NE(sw, nullptr);
  // The start value is read and not assumed, so the click is checked in whichever direction it
  // turns the switch.
  const bool on = prefs.get_pref("preferences", "record_session", "") == "1";
  EXPECT_EQ(sw->property("checked").toBool(), on);

  // Attached after the panel was filled and drawn, so the single change counted is the click's.
  Spy changes(&model, &SettingsPanelModel::on_config_change);
  click_item(sw);
  ASSERT_EQ(changes.count(), 1);
  EXPECT_EQ(prefs.get_pref("preferences", "record_session", ""), on ? "0" : "1");

  // A kind registered by another part draws its rows.
  SettingsPanelModel::register_item_kind("colour", "qrc:/qt/qml/Velquist/src/uix/settings/SettingsPanelStringItem.qml");
  model.add_panel("Again", &prefs.config(), Json::parse(R"([
    {"type": "colour", "title": "Colour", "desc": "x", "section": "preferences", "key": "startup_screen"}])"));
  // One row and not four: adding a panel replaces the rows of the one before.
  EXPECT_EQ(model.row_count(), 1);
  EXPECT_EQ(model.value(0), QString::fromStdString(prefs.get_pref("preferences", "startup_screen", "")));
}

}  // namespace settings_rows_render_test
