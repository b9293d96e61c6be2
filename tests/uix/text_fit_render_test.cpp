// Texts in places of fixed size, rendered offscreen: each fits its place (the drawn text no wider and no
// taller than its item), shrinking first and cut short only past its smallest size, with the whole text then
// in a tip. The kit's pieces the program puts long texts into: fit labels, drop-downs, captions under icon
// buttons, tile titles and fitted buttons.
#include <gtest/gtest.h>

#include <QQuickItem>

#include "support/ui/render.h"
#include "theme/fonts.h"

using velquist::test::QmlFixture;

namespace text_fit_render_test {

// The text item inside an item: itself, or its first descendant with that object name.
QQuickItem* text_of(QQuickItem* item, const char* name) {
  if (!item) return nullptr;
  if (!name) return item;
  return item->findChild<QQuickItem*>(name);
}

TEST(TextFitRender, LongTextsStayInsideTheirFixedPlaces) {
  velquist::register_fonts();
  QmlFixture f(R"qml(
import QtQuick
import QtQuick.Controls
import Velquist
Column {
    spacing: 8
    // What the test reads of the labels' own state.
    readonly property real shrunk_size: shrinks.fontInfo.pixelSize
    readonly property real short_size: short_label.fontInfo.pixelSize
    readonly property string elided_tip: elides.ToolTip.text
    FitLabel { id: shrinks; objectName: "fit_shrinks"; width: 90; height: 30; font.pixelSize: 20; text: "Metric (kph)" }
    FitLabel { id: elides; objectName: "fit_elides"; width: 40; height: 30; font.pixelSize: 20; text: "Switch to USB drive mode" }
    FitLabel { id: short_label; objectName: "fit_short"; width: 200; height: 30; font.pixelSize: 20; text: "Speed" }
    FitComboBox { objectName: "combo"; width: 100; height: 30; font.pixelSize: 15; model: ["Greater Than", "Less Than"] }
    VerticalIconButton { objectName: "caption_button"; width: 40; height: 40; icon: "lock-open-variant"; label_text: "Unlocked" }
    Item { width: 1; height: 20 }
    TileIconButton { objectName: "tile"; width: 150; height: 30; icon: "\uf381"; title: "Update" }
    FitButton { objectName: "button"; width: 80; height: 40; font.pixelSize: 20; text: "Autocross" }
}
)qml",
               QSize(400, 400));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  f.grab("text_fit_fixed_places");

  struct Case {
    const char* item;
    const char* text;  // the text item inside it, or null for the item itself
    bool may_elide;
  } cases[] = {
      {"fit_shrinks", nullptr, false}, {"fit_elides", nullptr, true},  {"fit_short", nullptr, false},
      {"combo", "combo_text", false},  {"caption_button", "caption", false}, {"tile", "title", false},
      {"button", "button_text", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    QQuickItem* text = text_of(child(f, c.item), c.text);
    ASSERT_TRUE(text);
    const double content_w = text->property("contentWidth").toDouble();
    const double content_h = text->property("contentHeight").toDouble();
    const double room_w = text->width() - text->property("leftPadding").toDouble() - text->property("rightPadding").toDouble();
    EXPECT_LE(content_w, room_w + 0.5) << text->property("text").toString().toStdString();
    EXPECT_LE(content_h, text->height() + 0.5) << text->property("text").toString().toStdString();
    EXPECT_EQ(text->property("truncated").toBool(), c.may_elide);
  }

  // Shrunk, not cut: the whole text is drawn at a smaller size; a short text keeps its size.
  EXPECT_LT(f.root()->property("shrunk_size").toDouble(), 20);
  EXPECT_GE(f.root()->property("shrunk_size").toDouble(), 12) << "no smaller than 60 % of its size";
  EXPECT_EQ(f.root()->property("short_size").toDouble(), 20);
  // Past its smallest size a text is cut short, and the tip holds all of it.
  EXPECT_EQ(f.root()->property("elided_tip").toString(), "Switch to USB drive mode");
}

}  // namespace text_fit_render_test
