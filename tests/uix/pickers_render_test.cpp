// The date picker moved between dates, and the item selector's tiles in one toggle group.
#include <gtest/gtest.h>

#include <QDate>
#include <QQuickItem>
#include <QQuickView>

#include "support/ui/dialog_host.h"
#include "support/ui/render.h"
#include "support/wait.h"
#include "ui_input.h"
#include "uix/util/widget_query.h"

using velquist::test::QmlFixture;
namespace in = velquist::test;

namespace pickers_render_test {

// Calls a QML function by name; its parameters and result travel as QVariant. The first argument
// alone decides the form: without it none are passed, with it all three are, so functions of one
// or two parameters cannot be called this way. If the call fails, the result stays invalid.
QVariant call(QObject* o, const char* method, QVariant a = {}, QVariant b = {}, QVariant c = {}) {
  QVariant ret;
  if (!a.isValid()) {
    QMetaObject::invokeMethod(o, method, Q_RETURN_ARG(QVariant, ret));
  } else {
    QMetaObject::invokeMethod(o, method, Q_RETURN_ARG(QVariant, ret), Q_ARG(QVariant, a), Q_ARG(QVariant, b),
                              Q_ARG(QVariant, c));
  }
  return ret;
}

// The item tree of a popup; the calendar's day cells are found there only.
QQuickItem* tree_of(QObject* popup) { return popup->property("contentItem").value<QQuickItem*>()->parentItem(); }

QQuickItem* find_in(QObject* popup, const QString& name) {
  auto* item = velquist::widgetFind(tree_of(popup), "objectName", name);
  // A missing item fails the test without ending it, and the null pointer is still returned to the
  // caller.
  EXPECT_TRUE(item) << name.toStdString();
  return item;
}

// Day cells of the month shown whose highlight shows.
QStringList highlighted_days(QObject* picker) {
  QStringList out;
  // Depth first with a stack of its own. Later siblings are visited before earlier ones, so
  // several names would not come out in calendar order; the tests expect a single one.
  std::vector<QQuickItem*> stack{tree_of(picker)};
  while (!stack.empty()) {
    QQuickItem* item = stack.back();
    stack.pop_back();
    // A highlight may be present but fully transparent, so being visible is not enough and the
    // colour's alpha is checked as well.
    if (item->objectName() == "highlight" && item->isVisible() &&
        item->property("color").value<QColor>().alpha() > 0) {
      // The highlight carries the same name in each cell; the day is told by its parent, such as
      // "day_15".
      out << item->parentItem()->objectName();
    }
    for (auto* c : item->childItems()) stack.push_back(c);
  }
  return out;
}

TEST(PickersRender, DatePickerMovesToAnotherMonthWithOneHighlightedDayAndAnswers) {
  auto host = in::dialog_host({600, 700}, R"(
    property var saved: null
    property int cancelled: 0
    BetterMDDatePicker {
        objectName: "picker"
        onOn_save: (date) => root.saved = date
        onOn_cancel: root.cancelled++
    }
)");
  ASSERT_TRUE(host->root()) << host->errors().toStdString();
  auto* picker = host->root()->findChild<QObject*>("picker");
  ASSERT_TRUE(picker);
  // The order is day, month, year.
  call(picker, "set_date", 15, 6, 2023);
  QMetaObject::invokeMethod(picker, "open");
  ASSERT_TRUE(in::wait_opened(picker));
  host->grab();
  EXPECT_EQ(highlighted_days(picker), QStringList{"day_15"});

  // Moved while open, to a day that exists in leap years alone: the picker must take the length of
  // February from the new year, not from 2023.
  call(picker, "set_date", 29, 2, 2024);
  EXPECT_EQ(picker->property("shown_month").toInt(), 2);
  EXPECT_EQ(picker->property("shown_year").toInt(), 2024);
  EXPECT_EQ(picker->property("day").toInt(), 29);
  EXPECT_EQ(highlighted_days(picker), QStringList{"day_29"}) << "no stale highlight from June";
  auto* month = find_in(picker, "month_label");
  ASSERT_TRUE(month);
  EXPECT_EQ(month->property("text").toString(), "February 2024");
  EXPECT_EQ(find_in(picker, "date_label")->property("text").toString(), "Thu, Feb 29");
  host->grab("date_picker");

  // A tap on a day selects it; OK answers with it.
  host->grab();
  auto* day_3 = find_in(picker, "day_3");
  ASSERT_TRUE(day_3);
  // Selecting moves the highlight but answers nothing yet; the date is delivered when OK is
  // clicked.
  in::click(host->view(), in::centre_of(day_3));
  EXPECT_EQ(highlighted_days(picker), QStringList{"day_3"});
  in::click(host->view(), in::centre_of(find_in(picker, "ok_button")));
  ASSERT_TRUE(in::wait_closed(picker));
  // The tapped day joined with the month and year on show, not the 29th set before.
  EXPECT_EQ(host->root()->property("saved").toDate(), QDate(2024, 2, 3));
  EXPECT_EQ(host->root()->property("cancelled").toInt(), 0);

  // Reused: moved again, then cancelled.
  call(picker, "set_date", 1, 12, 2025);
  QMetaObject::invokeMethod(picker, "open");
  ASSERT_TRUE(in::wait_opened(picker));
  EXPECT_EQ(highlighted_days(picker), QStringList{"day_1"});
  in::click(host->view(), in::centre_of(find_in(picker, "cancel_button")));
  ASSERT_TRUE(in::wait_closed(picker));
  EXPECT_EQ(host->root()->property("cancelled").toInt(), 1);
  // Cancelling must not deliver the date set for this opening, so the earlier answer is still
  // there.
  EXPECT_EQ(host->root()->property("saved").toDate(), QDate(2024, 2, 3));
}

// The third reference is given to both selectors, so the same item has a tile in each. The
// references live outside the views, which only point at them.
const char* kSelectors = R"(
import QtQuick
import QtQuick.Controls.Material
import Velquist
Rectangle {
    color: "#151515"
    Material.theme: Material.Dark
    ItemSelectionRef { id: one; title: "Show a message"; key: "message" }
    ItemSelectionRef { id: two; title: "Flash the screen"; image_source: "file:///nonexistent/flash.png"; key: "flash" }
    ItemSelectionRef { id: three; title: "Light the LED"; key: "led" }
    ItemSelectorView { objectName: "first"; width: 300; height: 500; item_references: [one, two, three] }
    ItemSelectorView { objectName: "second"; x: 300; width: 300; height: 500; item_references: [three] }
}
)";

TEST(PickersRender, ItemSelectorTilesTurnOnOneAtATimeAndTheSelectionOutlivesTurningOff) {
  QmlFixture f(kSelectors, QSize(600, 500));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  f.grab();  // laid out
  auto* first = f.find("first");
  auto* grid = first->property("grid").value<QQuickItem*>();
  ASSERT_TRUE(grid);
  QList<QQuickItem*> tiles;
  for (auto* c : grid->childItems()) {
    // The grid may hold children that are no tiles. Reading a property an item does not have gives
    // an invalid QVariant, which filters them out.
    if (c->property("item_reference").isValid()) tiles << c;
  }
  ASSERT_EQ(tiles.size(), 3);
  for (auto* t : tiles) EXPECT_FALSE(t->property("checked").toBool());
  // Nothing is selected at the start; the property converts to a null pointer.
  EXPECT_FALSE(first->property("selected_item").value<QObject*>());
  EXPECT_EQ(tiles[0]->findChild<QQuickItem*>("tile_title")->property("text").toString(), "Show a message");
  // The first reference has no image_source, so its tile must show no picture address at all.
  EXPECT_TRUE(tiles[0]->findChild<QQuickItem*>("tile_image")->property("source").toUrl().isEmpty());
  EXPECT_EQ(tiles[0]->property("selected_color").value<QColor>(), QColor("#202020"));

  // Gives an empty string when nothing is selected, so a lost selection fails the comparison
  // instead of dereferencing null.
  auto key_of_selected = [&] {
    auto* ref = first->property("selected_item").value<QObject*>();
    return ref ? ref->property("key").toString() : QString();
  };
  in::click(f.view(), in::centre_of(tiles[0]));
  EXPECT_TRUE(tiles[0]->property("checked").toBool());
  EXPECT_EQ(tiles[0]->property("selected_color").value<QColor>(), QColor("#303030"));
  EXPECT_EQ(key_of_selected(), "message");
  // Turning the second tile on turns the first off, and the selection moves with it.
  in::click(f.view(), in::centre_of(tiles[1]));
  EXPECT_FALSE(tiles[0]->property("checked").toBool());
  EXPECT_TRUE(tiles[1]->property("checked").toBool());
  EXPECT_EQ(key_of_selected(), "flash");
  f.grab("item_selector");
  in::click(f.view(), in::centre_of(tiles[1]));
  EXPECT_FALSE(tiles[1]->property("checked").toBool());
  EXPECT_EQ(key_of_selected(), "flash") << "turning the selected tile off keeps the selection";

  // The group spans every selector open at the time. The third tile lies below the scrolled area.
  auto* scroll = velquist::widgetFind(first, "objectName", "scroll");
  ASSERT_TRUE(scroll);
  // Content height less visible height is the furthest scroll position, which brings the last tile
  // into view. The frame grabbed next settles the layout before the tile's centre is computed for
  // the click.
  scroll->setProperty("contentY", scroll->property("contentHeight").toDouble() - scroll->height());
  f.grab();
  in::click(f.view(), in::centre_of(tiles[2]));
  EXPECT_TRUE(tiles[2]->property("checked").toBool());
  auto* other = f.find("second")->property("grid").value<QQuickItem*>();
  QQuickItem* other_tile = nullptr;
  for (auto* c : other->childItems()) {
    if (c->property("item_reference").isValid()) other_tile = c;
  }
  ASSERT_TRUE(other_tile);
  // This tile belongs to the other selector, yet it turns off the third tile of the first one. The
  // first selector keeps "led" as its selection, by the same rule as when a tile is turned off by
  // hand.
  in::click(f.view(), in::centre_of(other_tile));
  EXPECT_TRUE(other_tile->property("checked").toBool());
  EXPECT_FALSE(tiles[2]->property("checked").toBool());
  EXPECT_EQ(key_of_selected(), "led");
}

}  // namespace pickers_render_test
