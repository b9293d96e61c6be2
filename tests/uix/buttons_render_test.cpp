// Buttons rendered offscreen: geometry, colours under the pointer, icons, and screenshots.
#include <gtest/gtest.h>

#include <QQuickItem>

#include "support/frame_clock.h"
#include "support/ui/render.h"
#include "theme/metrics.h"
#include "ui_input.h"
#include "uix/md_icons.h"

using velquist::dp;
using velquist::test::QmlFixture;
namespace in = velquist::test;

namespace {

// A property that does not exist yields an invalid QColor, so a misspelt name shows up as a failed
// comparison rather than a crash. The item itself must not be null.
QColor colour(QQuickItem* item, const char* property) {
  return item->property(property).value<QColor>();
}

}  // namespace

// Mainly a picture of each kind of button in one grid, with enabled, disabled and checked
// variants. The few checks after the screenshot cover sizes that the buttons derive themselves.
TEST(ButtonsRender, AllButtonsScreenshot) {
  QmlFixture f(R"(
import QtQuick
import QtQuick.Layouts
import Velquist
Item {
    Grid {
        x: 10; y: 10
        columns: 3
        spacing: 16
        IconButton { objectName: "icon"; width: 48; height: 48; text: "\uf3c1" }
        IconButton { width: 48; height: 48; text: "\uf013"; enabled: false }
        IconButton { width: 48; height: 48; text: "\uf04b"; color: Qt.rgba(1, 0.6, 0, 1) }
        TileIconButton { width: 160; height: 120; icon: "\uf1b9"; title: "Tile" }
        LabelIconButton { width: 220; height: 70; icon: "\uf11e"; title: "Label icon button with a long title" }
        RoundedRect { width: 160; height: 60; FieldLabel { text: "Rounded" } }
        TouchRippleIconButton { objectName: "ripple"; icon: "cog" }
        VerticalIconButton { icon: "video"; label_text: "Video" }
        HorizontalIconButton { width: 200; icon: "folder"; label_text: "Horizontal icon button" }
        FeatureButton { width: 300; height: 100; icon: "speedometer"; title: "Wide feature" }
        FeatureButton { width: 200; height: 100; icon: "map-marker"; title: "Feature" }
        FeatureButton { width: 200; height: 100; icon: "cog"; title: "Disabled"; disabled: true }
        BetterButton { width: 160; height: 48; text: "Better button" }
        BetterToggleButton { width: 160; height: 48; text: "Toggle"; checked: true }
        BetterSpinner { width: 160; height: 48; model: ["One", "Two", "Three"] }
        BetterSwitch { checked: true }
        BetterSwitch { checked: false }
        LabelButton { text: "Label button" }
    }
}
)",
               QSize(760, 560));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  f.grab("buttons");
  auto* icon = child(f, "icon");
  // The glyph is reached through the control's contentItem property because it has no object name
  // of its own here.
  auto* glyph = icon->property("contentItem").value<QQuickItem*>();
  ASSERT_TRUE(glyph);
  EXPECT_EQ(glyph->property("font").value<QFont>().pixelSize(), 48) << "glyph at the button's height";
  EXPECT_EQ(glyph->property("font").value<QFont>().family(), "Font Awesome 5 Free");
  auto* ripple = child(f, "ripple");
  // The QML gives this button no width or height, so 40 dp on each side is its own default size.
  EXPECT_DOUBLE_EQ(ripple->width(), dp(40));
  EXPECT_DOUBLE_EQ(ripple->height(), dp(40));
}

// Measures opacity through rendered pixels: white at alpha 0.8 over black gives a red channel of
// 204, and at 0.2 gives 51. The tolerance of 3 leaves room for rounding in the blend.
TEST(ButtonsRender, IconButtonGlyphAlphaAndDisabledLook) {
  QmlFixture f(R"(
import QtQuick
import Velquist
Row {
    IconButton { objectName: "on"; width: 40; height: 40; text: "\uf0c8" }
    IconButton { objectName: "off"; width: 40; height: 40; text: "\uf0c8"; enabled: false }
}
)",
               QSize(80, 40));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  // The buttons are 40 wide and stand side by side, so x = 20 and x = 60 are their centres, well
  // inside the square glyph and away from its smoothed edges.
  QImage img = f.grab();
  // A solid square glyph: white at 0.8, and at 0.2 while disabled, over black.
  EXPECT_NEAR(QColor(img.pixel(20, 20)).red(), 0.8 * 255, 3);
  EXPECT_NEAR(QColor(img.pixel(60, 20)).red(), 0.2 * 255, 3);
  EXPECT_NEAR(colour(child(f, "on"), "color").alphaF(), 0.8, 1e-3);
}

TEST(ButtonsRender, FeatureButtonWideAndNarrowLayouts) {
  QmlFixture f(R"(
import QtQuick
import Velquist
Column {
    FeatureButton { objectName: "wide"; width: 300; height: 100; icon: "cog"; title: "Wide" }
    FeatureButton { objectName: "narrow"; width: 200; height: 100; icon: "cog"; title: "Narrow" }
}
)",
               QSize(300, 200));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  auto* wide = child(f, "wide");
  auto* narrow = child(f, "narrow");
  ASSERT_TRUE(wide && narrow);
  EXPECT_TRUE(wide->property("wide").toBool());
  EXPECT_FALSE(narrow->property("wide").toBool());
  // Returns a part's rectangle in the coordinates of its button, so the numbers below do not
  // depend on where the Column puts that button. A missing part gives an empty rectangle, which
  // fails the checks without dereferencing null.
  auto geometry = [](QQuickItem* b, const char* name) {
    auto* item = b->findChild<QQuickItem*>(name);
    return item ? QRectF(item->mapToItem(b, QPointF(0, 0)), item->size()) : QRectF();
  };
  // Wide: the icon at the left of the centred 75 % area, the title centred vertically.
  const QRectF wi = geometry(wide, "icon"), wt = geometry(wide, "title");
  // The centred area is 75 % of 300, that is 225 wide, which leaves 37.5 on each side. Snapping
  // can move it by half a pixel, hence the tolerance.
  EXPECT_NEAR(wi.x(), 300 * 0.125, 0.5);  // the centred area snaps to whole pixels
  EXPECT_DOUBLE_EQ(wi.width(), 50);
  EXPECT_DOUBLE_EQ(wi.center().y(), 50);
  EXPECT_DOUBLE_EQ(wt.center().y(), 50);
  EXPECT_DOUBLE_EQ(wt.height(), dp(50));
  // Narrow: icon centred, title at the bottom.
  const QRectF ni = geometry(narrow, "icon"), nt = geometry(narrow, "title");
  EXPECT_NEAR(ni.center().x(), 100, 0.5);
  EXPECT_DOUBLE_EQ(nt.bottom(), 100);
  QImage img = f.grab("feature_buttons");
  // The wide button comes first in the Column, so shot coordinates are also its own. (150, 5) lies
  // near its top edge, above the icon and title, and (1, 1) falls outside the rounding, where the
  // black background shows.
  EXPECT_EQ(QColor(img.pixel(150, 5)), QColor("#607D8B")) << "primary colour tile";
  EXPECT_EQ(QColor(img.pixel(1, 1)), QColor(Qt::black)) << "rounded corner";
}

// The steps depend on each other, since the colour is partly history: it is set by pointer moves
// and by disabling, and re-enabling alone does not recompute it. Reordering the moves changes the
// expected values.
TEST(ButtonsRender, FeatureButtonFollowsThePointerAndKeepsTheDisabledColourUntilItLeaves) {
  QmlFixture f(R"(
import QtQuick
import Velquist
Item {
    FeatureButton { objectName: "b"; x: 10; y: 10; width: 200; height: 100; icon: "cog"; title: "Feature" }
}
)",
               QSize(300, 200));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  auto* b = child(f, "b");
  auto* w = f.view();
  // For this button primary is the resting colour, light the one under the pointer and dark the
  // disabled one.
  const QColor primary("#607D8B"), light("#B0BEC5"), dark("#263238");
  // The tile covers 10 to 210 across and 10 to 110 down, so (100, 50) is over it and (250, 150) is
  // outside.
  in::move_to(w, {100, 50});
  EXPECT_EQ(colour(b, "tile_color"), light);
  in::move_to(w, {250, 150});
  EXPECT_EQ(colour(b, "tile_color"), primary);

  b->setProperty("disabled", true);
  EXPECT_EQ(colour(b, "tile_color"), dark);
  in::move_to(w, {100, 50});
  EXPECT_EQ(colour(b, "tile_color"), dark) << "over it and disabled: nothing changes";
  b->setProperty("disabled", false);
  EXPECT_EQ(colour(b, "tile_color"), dark) << "re-enabled: still the disabled colour";
  // Leaving the tile is what brings the primary colour back after it was enabled again.
  in::move_to(w, {250, 150});
  EXPECT_EQ(colour(b, "tile_color"), primary);

  b->setProperty("pulsing", true);
  in::move_to(w, {100, 50});
  EXPECT_EQ(colour(b, "tile_color"), primary) << "the pointer leaves a pulsing tile alone";
}

TEST(ButtonsRender, PulsingLabelIconButtonKeepsThePrimaryColour) {
  velquist::test::ScopedFrameClock clock;
  {
    // The inner block destroys the scene first, while the frame clock that drives its pulse still
    // exists.
    QmlFixture f(R"(
import QtQuick
import Velquist
Item {
    property int presses: 0
    LabelIconButton { objectName: "b"; x: 10; y: 10; width: 200; height: 60; title: "Pulse"; onPressed: parent.presses++ }
}
)",
                 QSize(300, 100));
    ASSERT_TRUE(f.root()) << f.errors().toStdString();
    auto* b = child(f, "b");
    auto* w = f.view();
    // rgb() drops the alpha, so these comparisons hold at any moment of the pulse. The alpha is
    // checked on its own further down.
    auto rgb = [&] { return colour(b, "tile_color").rgb(); };
    const QRgb primary = QColor("#607D8B").rgb(), light = QColor("#B0BEC5").rgb(), dark = QColor("#263238").rgb();
    // Unlike the feature button, this one rests in the dark colour and turns primary while
    // pressed.
    EXPECT_EQ(rgb(), dark);
    in::move_to(w, {100, 40});
    EXPECT_EQ(rgb(), light);
    in::mouse(w, QEvent::MouseButtonPress, {100, 40}, Qt::LeftButton);
    EXPECT_EQ(rgb(), primary);
    in::mouse(w, QEvent::MouseButtonRelease, {100, 40});
    // The release returns it to dark although the pointer is still over the button; the light
    // colour does not come back by itself.
    EXPECT_EQ(rgb(), dark);

    b->setProperty("pulsing", true);
    EXPECT_EQ(rgb(), primary);
    clock.advance(0.5);
    // Only a sample to compare with: one second later the alpha must differ, which shows the pulse
    // is running without fixing its curve.
    const double alpha_mid = colour(b, "tile_color").alphaF();
    // Move over, click and leave are the three events that changed the colour before pulsing. Here
    // none of them may.
    in::move_to(w, {100, 40});
    in::click(w, {100, 40});
    in::move_to(w, {290, 90});
    EXPECT_EQ(rgb(), primary) << "only the alpha swings";
    clock.advance(1.0);
    EXPECT_NE(colour(b, "tile_color").alphaF(), alpha_mid);
    // One press from the separate press event before pulsing and one from the click during it, so
    // a pulsing button still takes presses.
    EXPECT_EQ(f.root()->property("presses").toInt(), 2);
  }
}

TEST(ButtonsRender, RippleButtonShowsBlankForAnUnknownIconAndGreysWhenDisabled) {
  QmlFixture f(R"(
import QtQuick
import Velquist
Row {
    TouchRippleIconButton { objectName: "known"; icon: "plus-circle" }
    TouchRippleIconButton { objectName: "unknown"; icon: "no-such-icon-name" }
}
)",
               QSize(100, 50));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  auto* known = child(f, "known");
  auto* unknown = child(f, "unknown");
  // This code point lies above U+FFFF and takes two UTF-16 units in a QString, so it is built from
  // UTF-32 rather than from a single QChar.
  EXPECT_EQ(known->property("glyph").toString(), QString::fromUcs4(U"\U000F0417"));
  EXPECT_EQ(unknown->property("glyph").toString(), velquist::MdIcons::glyph("blank"));
  EXPECT_FALSE(velquist::MdIcons::has("no-such-icon-name"));
  known->setEnabled(false);
  auto* glyph = known->findChild<QQuickItem*>("glyph");
  ASSERT_TRUE(glyph);
  // Compared as 8-bit values through rgba(), because QColor stores finer components and its own
  // comparison would tell apart colours that look the same.
  EXPECT_EQ(colour(glyph, "color").rgba(), QColor::fromRgbF(0.5, 0.5, 0.5, 1).rgba());
  known->setEnabled(true);
  EXPECT_EQ(colour(glyph, "color").rgba(), QColor(Qt::white).rgba());
}

// The behaviour only supplies a number, _scale; the rectangle binds its scale to it. One click
// shrinks the drawing to a quarter after 0.075 s and restores it after another 0.075 s.
TEST(ButtonsRender, PulseBehaviourScalesTheButtonDrawing) {
  velquist::test::ScopedFrameClock clock;
  {
    QmlFixture f(R"(
import QtQuick
import Velquist
Item {
    Rectangle {
        objectName: "button"
        x: 20; y: 20; width: 60; height: 60; color: "orange"
        scale: pulse._scale
        PulseButtonBehaviorBase { id: pulse }
        ButtonArea { behavior: pulse }
    }
}
)",
                 QSize(100, 100));
    ASSERT_TRUE(f.root()) << f.errors().toStdString();
    auto* button = child(f, "button");
    in::click(f.view(), {50, 50});
    clock.advance(0.075);
    EXPECT_NEAR(button->scale(), 0.25, 1e-9);
    QImage img = f.grab("pulse_button_shrunk");
    // At scale 0.25 the 60 pixel square is 15 pixels wide around (50, 50), so it covers 42.5 to
    // 57.5. (25, 25) was inside the full square and is now background.
    EXPECT_EQ(QColor(img.pixel(25, 25)), QColor(Qt::black)) << "drawn at a quarter about the centre";
    EXPECT_EQ(QColor(img.pixel(50, 50)), QColor("orange"));
    clock.advance(0.075);
    EXPECT_NEAR(button->scale(), 1.0, 1e-9);
  }
}
