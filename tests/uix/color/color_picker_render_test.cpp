// The colour picker and the compound controls of the editor forms, rendered offscreen: layouts, the
// grid and the sliders in step, the marks of a colour without alpha, the selector's dot strip and its
// dialog, the slider-and-field control, the file selector and the labelled switch. Screenshots.
#include <gtest/gtest.h>

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include "support/ui/dialog_host.h"
#include "support/ui/render.h"
#include "support/wait.h"
#include "theme/metrics.h"
#include "uix/ui_input.h"
#include "uix/util/widget_query.h"

using velquist::dp;
using velquist::test::QmlFixture;
namespace in = velquist::test;

namespace color_picker_render_test {

// The item tree of an item, or of a popup (a dialog). Delegates of repeaters are found there only.
QQuickItem* tree_of(QObject* o) {
  // A plain item is its own root. A popup is not an item, so the search starts at the parent of
  // its content item, which also holds the footer; that is how the dialog's OK and CANCEL buttons
  // are found. Without a content item the result is null.
  if (auto* item = qobject_cast<QQuickItem*>(o)) return item;
  auto* content = o->property("contentItem").value<QQuickItem*>();
  return content ? content->parentItem() : nullptr;
}

// Searches the item tree by object name, which reaches repeater delegates. It uses EXPECT because
// ASSERT cannot be used in a function that returns a value, so a missing name is reported and null
// is returned.
QQuickItem* child(QObject* root, const QString& name) {
  auto* item = velquist::widgetFind(tree_of(root), "objectName", name);
  EXPECT_TRUE(item) << "no item " << name.toStdString();
  return item;
}

// Reads a colour held as a list of numbers from 0 to 1. A missing property gives an empty vector,
// which expect_rgba rejects by its size.
std::vector<double> rgba(QObject* o, const char* property) {
  std::vector<double> out;
  for (const QVariant& v : o->property(property).toList()) out.push_back(v.toDouble());
  return out;
}

void expect_rgba(const std::vector<double>& got, std::vector<double> want, const char* what) {
  // Checks the size before indexing. A failed ASSERT leaves only this helper, so the calling test
  // goes on after it.
  ASSERT_EQ(got.size(), 4u) << what;
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << what << " component " << i;
}

// Scene coordinates make parts with different parents comparable. The size is the item's own,
// without any scale applied to it.
QRectF scene_rect(QQuickItem* item) { return {item->mapToScene(QPointF(0, 0)), item->size()}; }

// The picker fills the window, so the window size chosen by each test decides its layout. It
// starts from opaque white, which puts the colour sliders at their upper end.
const char* kPicker = R"(
import QtQuick
import QtQuick.Controls.Material
import Velquist
Rectangle {
    color: "#303030"
    Material.theme: Material.Dark
    ColorPickerView { objectName: "picker"; anchors.fill: parent; color_selected: [1, 1, 1, 1] }
}
)";

TEST(ColorPickerRender, StacksBelow400DpAndStandsSideBySideFrom400) {
  // The two widths stand directly on either side of the switch: 399 must still stack and 400 must
  // already be side by side. Both go through dp(), as the limit is in density-independent units.
  for (int width : {399, 400}) {
    SCOPED_TRACE(width);
    QmlFixture f(kPicker, QSize(static_cast<int>(dp(width)), static_cast<int>(dp(420))));
    ASSERT_TRUE(f.root()) << f.errors().toStdString();
    f.grab();  // laid out
    auto* picker = f.find("picker");
    const QRectF part = scene_rect(child(picker, "preview_part"));
    const QRectF grid = scene_rect(child(picker, "grid"));
    if (width < 400) {
      EXPECT_TRUE(picker->property("vertical").toBool());
      // Stacked, the grid starts at or below the lower edge of the preview part. In the other
      // layout the same comparison is made on the left and right edges.
      EXPECT_GE(grid.top(), part.bottom());
    } else {
      EXPECT_FALSE(picker->property("vertical").toBool());
      EXPECT_GE(grid.left(), part.right());
      f.grab("color_picker_view");
    }
  }
}

// Follows a colour in both directions: a grid pick must reach the sliders, their fields and the
// preview, and a slider move must reach color_selected. The last pick shows that the grid still
// drives the sliders after one was moved by hand.
TEST(ColorPickerRender, GridPickMovesTheSlidersAndASliderRewritesOneComponent) {
  QmlFixture f(kPicker, QSize(600, 420));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  f.grab();
  auto* picker = f.find("picker");
  auto* r = child(picker, "slider_R");
  // Sliders run from 0 to 255 while color_selected holds 0 to 1, so the starting white reads 255
  // here.
  EXPECT_EQ(r->property("value").toDouble(), 255);

  in::click(f.view(), in::centre_of(child(picker, "color_button_0")));
  expect_rgba(rgba(picker, "color_selected"), {0xD3 / 255.0, 0x2F / 255.0, 0x2F / 255.0, 1}, "#D32F2F");
  // 0xD3 is 211, the same component as 0xD3 / 255 in color_selected. The field inside the slider
  // row must show it as a whole number.
  EXPECT_EQ(r->property("value").toDouble(), 211);
  EXPECT_EQ(child(r, "field")->property("text").toString(), "211");
  EXPECT_EQ(child(picker, "slider_A")->property("value").toDouble(), 255);
  EXPECT_EQ(child(picker, "preview")->property("color").value<QColor>(), QColor("#D32F2F"));

  // A slider row rewrites its component only.
  child(picker, "slider_G")->setProperty("value", 100);
  // Red and blue must come back exactly as picked, within 1e-9. Rounding them on the way through
  // the other sliders would show up here.
  expect_rgba(rgba(picker, "color_selected"), {0xD3 / 255.0, 100 / 255.0, 0x2F / 255.0, 1}, "G 100");
  EXPECT_EQ(r->property("value").toDouble(), 211);
  // The last grid colour, after the sliders moved.
  in::click(f.view(), in::centre_of(child(picker, "color_button_19")));
  expect_rgba(rgba(picker, "color_selected"), {0xE0 / 255.0, 0xE0 / 255.0, 0xE0 / 255.0, 1}, "#E0E0E0");
  // 0xE0 is 224, so the pick overwrote the 100 set by hand on this slider.
  EXPECT_EQ(child(picker, "slider_G")->property("value").toDouble(), 224);
}

// Covers the marks in both places, the preview of the picker and the dot of the selector, and has
// an opaque and a disabled selector beside them for contrast.
TEST(ColorPickerRender, AColourWithoutAlphaIsMarkedInRed) {
  QmlFixture f(R"(
import QtQuick
import QtQuick.Controls.Material
import Velquist
Rectangle {
    color: "#303030"
    Material.theme: Material.Dark
    Column {
        width: parent.width
        ColorPickerView { objectName: "picker"; width: parent.width; height: 300; color_selected: [0, 0.5, 1, 0] }
        ColorSelector { objectName: "selector"; width: parent.width; text: "Clear colour"; selected_color: [1, 0, 0, 0] }
        ColorSelector { objectName: "opaque"; width: parent.width; text: "Red"; selected_color: [1, 0, 0, 1] }
        ColorSelector { objectName: "disabled"; width: parent.width; text: "Disabled"; enabled: false }
    }
}
)",
               QSize(600, 440));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  f.grab();
  auto* picker = f.find("picker");
  auto* selector = f.find("selector");
  EXPECT_TRUE(child(picker, "preview_outline")->isVisible());
  EXPECT_TRUE(child(picker, "preview_diagonal")->isVisible());
  EXPECT_TRUE(child(selector, "clear_stroke")->isVisible());
  // border is a grouped property, so it is read as an object first and its width from that object.
  EXPECT_EQ(child(selector, "dot")->property("border").value<QObject*>()->property("width").toDouble(), 2);
  auto* opaque = f.find("opaque");
  EXPECT_FALSE(child(opaque, "clear_stroke")->isVisible());
  // A disabled selector shows its dot in half transparent black whatever its colour; this one sets
  // no colour at all.
  EXPECT_EQ(child(f.find("disabled"), "dot")->property("color").value<QColor>(), QColor::fromRgbF(0, 0, 0, 0.5));
  f.grab("color_selectors");

  // Alpha 0.01 is nearly invisible but not zero, and the marks must go. They stand for an alpha of
  // exactly zero, not for a faint colour.
  picker->setProperty("color_selected", QVariantList{0, 0.5, 1, 0.01});
  EXPECT_FALSE(child(picker, "preview_outline")->isVisible());
  EXPECT_FALSE(child(picker, "preview_diagonal")->isVisible());
}

// Opens the dialog twice, once to cancel and once to accept, since only OK may write
// selected_color. A click beside the strip and one on a disabled selector must open nothing.
TEST(ColorPickerRender, SelectorOpensThePickerOnlyFromItsDotStripAndTakesTheColourOnOk) {
  auto host = in::dialog_host({800, 600}, R"(
    ColorSelector { objectName: "selector"; x: 0; y: 0; width: 400; text: "Colour"; selected_color: [0, 0, 1, 1] }
)");
  ASSERT_TRUE(host->root()) << host->errors().toStdString();
  host->grab();
  auto* selector = host->find("selector");
  auto* w = host->view();
  const double y = selector->height() / 2;
  // The selector sits at the origin and is 400 wide, so window and item coordinates agree. 50 dp
  // from its right edge is still outside the dot strip, while 30 dp, used below, is inside it.
  in::click(w, QPointF(400 - dp(50), y));
  // The property may be a null variant or a variant that holds a null object pointer. Either one
  // means no dialog.
  EXPECT_TRUE(selector->property("picker_dialog").isNull() ||
              !selector->property("picker_dialog").value<QObject*>());

  in::click(w, QPointF(400 - dp(30), y));
  auto* dialog = selector->property("picker_dialog").value<QObject*>();
  ASSERT_TRUE(dialog);
  // Opening takes time, so the test waits until it is done before it reads positions or sends
  // clicks to the dialog.
  ASSERT_TRUE(in::wait_opened(dialog));
  EXPECT_EQ(dialog->property("title").toString(), "Select Color");
  EXPECT_DOUBLE_EQ(dialog->property("width").toDouble(), dp(500));
  auto* picker = dialog->property("content").value<QQuickItem*>();
  ASSERT_TRUE(picker);
  // Rendering once lays out the dialog, so the centres computed for the clicks below are final.
  host->grab();
  expect_rgba(rgba(picker, "color_selected"), {0, 0, 1, 1}, "starts from the selector's colour");
  host->grab("color_picker_dialog");
  in::click(w, in::centre_of(child(picker, "color_button_9")));  // "#388E3C"
  // CANCEL keeps the old colour.
  in::click(w, in::centre_of(child(dialog, "dialogButton_CANCEL")));
  ASSERT_TRUE(in::wait_closed(dialog));
  // The pick of the green changed only the picker inside the dialog; the selector must still hold
  // its blue.
  expect_rgba(rgba(selector, "selected_color"), {0, 0, 1, 1}, "after CANCEL");

  in::click(w, QPointF(400 - dp(30), y));
  // The dialog and its picker are read again after the second opening, because the pointers from
  // the first one may no longer be valid.
  dialog = selector->property("picker_dialog").value<QObject*>();
  ASSERT_TRUE(dialog && in::wait_opened(dialog));
  picker = dialog->property("content").value<QQuickItem*>();
  host->grab();
  in::click(w, in::centre_of(child(picker, "color_button_9")));
  in::click(w, in::centre_of(child(dialog, "dialogButton_OK")));
  ASSERT_TRUE(in::wait_closed(dialog));
  expect_rgba(rgba(selector, "selected_color"), {0x38 / 255.0, 0x8E / 255.0, 0x3C / 255.0, 1}, "after OK");

  selector->setProperty("enabled", false);
  in::click(w, QPointF(400 - dp(30), y));
  // This also shows that picker_dialog is empty again once the accepted dialog has closed; a stale
  // pointer would fail here even though the click did nothing.
  EXPECT_FALSE(selector->property("picker_dialog").value<QObject*>()) << "disabled";
}

// The slider, the field and the value each can start a change, and the other two must follow. The
// test drives them in turn: the initial value, then the slider, then the field.
TEST(ColorPickerRender, SliderInputControlShowsItsKindAndKeepsSliderFieldAndValueInStep) {
  QmlFixture f(R"(
import QtQuick
import QtQuick.Controls.Material
import Velquist
Rectangle {
    color: "#303030"
    Material.theme: Material.Dark
    property int int_changes: 0
    property var adjusted: []
    Column {
        width: parent.width
        SliderInputControl {
            objectName: "float"; width: parent.width; text: "Decimal"; filter: "float"; decimal_places: 1
            min_value: 0; max_value: 10; slider_step: 0.1; max_text_length: 4; value: 2.46
        }
        SliderInputControl {
            objectName: "int"; width: parent.width; text: "Whole"; min_value: 0; max_value: 255; slider_step: 1
            value: 7
            onValueChanged: parent.parent.int_changes++
            onIncorrect_value_adjusted: (v) => parent.parent.adjusted.push(v)
        }
        SliderInputControl { objectName: "own"; width: parent.width; text: "Own size"; size_hints_x: null; max_value: 5 }
    }
}
)",
               QSize(500, 160));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  f.grab();
  auto* dec = f.find("float");
  // With one decimal place 2.46 is shown as 2.5 in both slider and field. The rounding must not be
  // written back into value, or merely showing a number would alter it.
  EXPECT_DOUBLE_EQ(dec->property("shown_value").toDouble(), 2.5);
  EXPECT_EQ(child(dec, "field")->property("text").toString(), "2.5");
  EXPECT_DOUBLE_EQ(child(dec, "slider")->property("value").toDouble(), 2.5);
  EXPECT_DOUBLE_EQ(dec->property("value").toDouble(), 2.46) << "the value itself is not rounded";

  auto* whole = f.find("int");
  // Setting up the control may already have raised the signal, so the check compares with this
  // count rather than with zero.
  const int before = f.root()->property("int_changes").toInt();
  // A slider reports a real number where the value was given as an integer. Treating 7.0 as new
  // would announce a change that nobody made.
  child(whole, "slider")->setProperty("value", 7.0);
  EXPECT_EQ(f.root()->property("int_changes").toInt(), before) << "7.0 after 7 changes nothing";
  child(whole, "slider")->setProperty("value", 12.0);
  EXPECT_EQ(whole->property("value").toDouble(), 12);
  EXPECT_EQ(child(whole, "field")->property("text").toString(), "12");

  // The field: a number on leaving; text that is no number puts the shown value back.
  auto* field = child(whole, "field");
  field->forceActiveFocus();
  field->setProperty("text", "40");
  // Moving the focus away is what commits the typed text; setting the text alone is not enough for
  // the value to follow.
  f.root()->forceActiveFocus();
  EXPECT_EQ(whole->property("value").toDouble(), 40);
  EXPECT_DOUBLE_EQ(child(whole, "slider")->property("value").toDouble(), 40);
  field->forceActiveFocus();
  field->setProperty("text", "300");
  f.root()->forceActiveFocus();
  // 300 is above max_value, so it is cut to 255.
  EXPECT_EQ(whole->property("value").toDouble(), 255) << "the field keeps its bounds";
  const QVariantList adjusted = f.root()->property("adjusted").toList();
  // Exactly one report: 300 was corrected and 40, within the bounds, was not. The signal carries
  // the corrected 255 and not the number typed.
  ASSERT_EQ(adjusted.size(), 1);
  EXPECT_EQ(adjusted[0].toDouble(), 255);

  // Without size hints: the label as wide as its text, the field 50 dp.
  auto* own = f.find("own");
  EXPECT_DOUBLE_EQ(child(own, "field")->width(), dp(50));
  // Equal to its implicit width, the label takes just the space of its text and no share of the
  // row.
  EXPECT_DOUBLE_EQ(child(own, "label")->width(), child(own, "label")->implicitWidth());
  f.grab("slider_input_controls");
}

TEST(ColorPickerRender, FileSelectorShowsTheFileNameAndAnnouncesEverySetting) {
  QmlFixture f(R"(
import QtQuick
import QtQuick.Controls.Material
import Velquist
Rectangle {
    color: "#303030"
    Material.theme: Material.Dark
    property int announced: 0
    property var pressed_by: null
    Column {
        width: parent.width
        spacing: 10
        FileSelector {
            objectName: "files"; width: parent.width; text: "Import"
            onFile_pathChanged: parent.parent.announced++
            button_release_cb: function (selector) { parent.parent.pressed_by = selector }
        }
        FileSelector { objectName: "named"; width: parent.width; text: "Image"; file_path: "/data/tracks/images/circuit_map.png" }
        LabelSwitch { objectName: "switch_row"; width: parent.width; text: "Show the grid" }
        ColorBlock {
            objectName: "block"; width: 60; height: 20; color: [1, 0.4, 0, 1]
            onReleased: parent.parent.block_releases++
        }
    }
    property int block_releases: 0
}
)",
               QSize(500, 200));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  f.grab();
  auto* files = f.find("files");
  EXPECT_EQ(child(files, "file_label")->property("text").toString(), "No file imported");
  // Only the part after the last slash is shown, not the whole path.
  EXPECT_EQ(child(f.find("named"), "file_label")->property("text").toString(), "circuit_map.png");
  // The argument is wrapped in a QVariant because a QML function with untyped parameters is
  // exposed that way; invokeMethod would not match a plain QString.
  for (int i = 0; i < 2; ++i) {
    QMetaObject::invokeMethod(files, "set_file_path", Q_ARG(QVariant, QString("/data/logs/session.log")));
  }
  // A QML property normally raises its change signal only when the value differs. Counting two
  // here fixes that choosing the same file again still reaches the handler, so it can be imported
  // once more.
  EXPECT_EQ(f.root()->property("announced").toInt(), 2) << "the same path set again is announced again";
  EXPECT_EQ(child(files, "file_label")->property("text").toString(), "session.log");
  in::click(f.view(), in::centre_of(child(files, "button")));
  // The callback receives the selector itself, which lets one function serve several selectors.
  EXPECT_EQ(f.root()->property("pressed_by").value<QObject*>(), files);

  auto* row = f.find("switch_row");
  auto* sw = child(row, "switch");
  // The order is row, user, row. A click on the switch would break a simple binding of its checked
  // state, so the last step proves that the row still controls it afterwards.
  row->setProperty("active", true);
  EXPECT_TRUE(sw->property("checked").toBool());
  in::click(f.view(), in::centre_of(sw));
  EXPECT_FALSE(row->property("active").toBool()) << "the switch drives the row";
  row->setProperty("active", true);
  EXPECT_TRUE(sw->property("checked").toBool()) << "and the row the switch, after a toggle";
  // The right edge of the switch, mapped into the row, must stay 10 dp from the row's own right
  // edge.
  EXPECT_NEAR(sw->mapToItem(row, QPointF(sw->width(), 0)).x(), row->width() - dp(10), 0.5);

  // A colour block fills its area and redraws with its colour; it is pressed like a button.
  auto* block = f.find("block");
  const QPointF centre = in::centre_of(block);
  // The component 0.4 is 102 of 255, or 0x66, which gives #FF6600.
  EXPECT_EQ(f.grab("file_selector_and_label_switch").pixelColor(centre.toPoint()), QColor("#FF6600"));
  block->setProperty("color", QVariantList{0, 0, 1, 1});
  // A second grab after the change shows that a new colour causes a repaint and is not only
  // stored.
  EXPECT_EQ(f.grab().pixelColor(centre.toPoint()), QColor(Qt::blue));
  in::click(f.view(), centre);
  EXPECT_EQ(f.root()->property("block_releases").toInt(), 1);
}

}  // namespace color_picker_render_test
