// Labels, layouts and separators rendered offscreen: geometry and colours, and screenshots.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QQuickItem>

#include "support/frame_clock.h"
#include "support/ui/render.h"
#include "theme/fonts.h"
#include "theme/metrics.h"
#include "ui_input.h"

using velquist::dp;
using velquist::test::QmlFixture;

// Qt replaces an unknown family by another face without an error, so a constant that does not
// match the name stored in its font file would show up as wrong glyphs and nothing else. Comparing
// the constants with the database after registration catches that.
TEST(FontsRender, RegisteredFamiliesAreTheOnesTheKitNames) {
  velquist::register_fonts();
  const QStringList families = QFontDatabase::families();
  EXPECT_TRUE(families.contains(velquist::kFontRoboto));
  EXPECT_TRUE(families.contains(velquist::kFontAwesome));
  EXPECT_TRUE(families.contains(velquist::kFontMdi));
  // The face of the label styles "exlight" and "bold" (fetched by the bootstrap).
  EXPECT_TRUE(families.contains(QStringLiteral("Titillium Web")));
}

// One column holds the label kinds side by side, and the checks read back the resolved font,
// colour, scale and height of the named ones. The unnamed ones are there for the screenshot.
TEST(LabelsRender, WeightsFontsSizesAndShrinking) {
  QmlFixture f(R"(
import QtQuick
import Velquist
Column {
    spacing: 4
    FieldLabel { objectName: "plain"; text: "Light field label"; width: 300 }
    FieldLabel { objectName: "bold"; weight: "bold"; text: "Bold field label"; width: 300 }
    BaseFieldLabel { objectName: "exlight"; weight: "exlight"; text: "Extra light"; width: 300 }
    BaseFieldLabel { objectName: "regular"; weight: "regular"; text: "A regular label too long for its width, cut at the right"; width: 200 }
    HelpLabel { objectName: "help"; text: "Help text in grey"; width: 300 }
    BaseLabel { text: "Base label" }
    TextWidget { text: "Text widget" }
    AutoShrinkFieldLabel { objectName: "shrunk"; width: 100; height: 30; text: "A text twice as wide as this" }
    AutoShrinkFieldLabel { objectName: "fits"; width: 300; height: 30; text: "Short" }
    Row {
        spacing: 10
        CompactLabel { objectName: "compact"; text: "123"; font.pixelSize: 48 }
        ScaledCompactLabel { objectName: "scaled"; text: "88.8"; requested_font_size: 40; scale_target_width: 1000 }
    }
    FieldInput { width: 200; height: 40; text: "Field input" }
    ClickFieldLabel { objectName: "click"; text: "Clickable label"; width: 300 }
}
)",
               QSize(400, 520));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  auto* plain = child(f, "plain");
  auto* bold = child(f, "bold");
  ASSERT_TRUE(plain && bold);
  EXPECT_EQ(plain->property("font").value<QFont>().weight(), QFont::Light);
  EXPECT_EQ(bold->property("font").value<QFont>().weight(), QFont::Bold);
  // "exlight" and "bold" draw with Titillium Web's own ExtraLight and Bold files; "light" and "regular"
  // keep the text font.
  struct Face {
    const char* name;
    const char* family;
    // Null where the style name is not checked and the family alone counts.
    const char* style;
  };
  for (const Face& face : {Face{"exlight", "Titillium Web", "ExtraLight"}, Face{"bold", "Titillium Web", "Bold"},
                           Face{"plain", "Roboto", nullptr}, Face{"regular", "Roboto", nullptr}}) {
    // QFont holds what was asked for, QFontInfo what the font database matched. If the Titillium
    // Web files were not loaded, the font's own family would still read right, while the info
    // would name the substitute.
    const QFontInfo info(child(f, face.name)->property("font").value<QFont>());
    EXPECT_EQ(info.family(), QLatin1String(face.family)) << face.name;
    if (face.style) {
      EXPECT_EQ(info.styleName(), QLatin1String(face.style)) << face.name;
    }
  }
  // Pixel sizes are whole numbers, so the expected dp value is rounded before the comparison.
  EXPECT_DOUBLE_EQ(plain->property("font").value<QFont>().pixelSize(), std::round(dp(20)));
  // Both sides are reduced to 8 bits per channel, since 0.5 given as a float need not equal the
  // same grey stored from another source bit for bit.
  EXPECT_EQ(child(f, "help")->property("color").value<QColor>().rgba(), QColor::fromRgbF(0.5, 0.5, 0.5, 1.0).rgba());

  auto* shrunk = child(f, "shrunk");
  const double rendered = shrunk->property("rendered_width").toDouble();
  // The text must really be wider than its 100 px label, or the scale expected below would not be
  // a reduction. A rendered width of 200, for example, gives 100 / 200 = 0.5.
  ASSERT_GT(rendered, 100);
  EXPECT_NEAR(shrunk->scale(), 100.0 / rendered, 1e-6);
  // A text that fits keeps its size; it is not enlarged to fill the 300 px.
  EXPECT_DOUBLE_EQ(child(f, "fits")->scale(), 1.0);

  // Tight to the glyphs: digits are shorter than a full line of the same font.
  auto* compact = child(f, "compact");
  // The font is 48 px and a full line of it would be at least that high, so a height under 48
  // shows that the box follows the digits. The lower bound rules out a box that has collapsed.
  EXPECT_GT(compact->height(), 20);
  EXPECT_LT(compact->height(), 48);
  f.grab("labels");
}

TEST(LabelsRender, ScaledCompactLabelUpdatesOnceAFrameAfterABurstOfRequests) {
  // Declared before the fixture, so the label is created under the manual clock and destroyed
  // before the clock is.
  velquist::test::ScopedFrameClock clock;
  QmlFixture f(R"(
import QtQuick
import Velquist
ScaledCompactLabel { objectName: "l"; text: "42"; requested_font_size: 10; scale_target_width: 20 }
)",
               QSize(200, 100));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  auto* l = f.root();
  auto size = [&] { return l->property("font").value<QFont>().pixelSize(); };
  // Lets the initial request of 10 take effect, so that the burst is compared with a settled size.
  clock.advance(1.0 / 60);
  const int size10 = size();
  // Three steps of 5 ms make 15 ms, less than the 16.7 ms of a frame even when counted from the
  // first request. The size must therefore still be the old one after the loop.
  for (int r : {20, 25, 30}) {
    l->setProperty("requested_font_size", r);
    clock.advance(0.005);
  }
  EXPECT_EQ(size(), size10) << "nothing before a frame has passed since the last request";
  // A whole frame without a new request: the last value, 30, is applied, and the 20 and 25 before
  // it leave no trace.
  clock.advance(1.0 / 60);
  EXPECT_GT(size(), 30) << "the full text height at 30 px is larger than 30";
  EXPECT_LT(size(), 45);
  EXPECT_LT(l->property("_scale").toDouble(), 1.0) << "shrunk to the target width";
  f.grab("scaled_compact_label");
}

TEST(SeparatorsRender, GeometryAndColours) {
  QmlFixture f(R"(
import QtQuick
import Velquist
Column {
    width: 300
    spacing: 6
    HLineSeparator { objectName: "hline" }
    HSeparator { objectName: "hsep"; width: 300; text: "Heading" }
    HSeparatorMinor { objectName: "minor"; width: 300; text: "Minor heading" }
    Item {
        width: 300; height: 30
        LeftSectionSeparator { objectName: "left"; text: "Left" }
    }
    CentralSectionSeparator { objectName: "central"; width: 300; text: "Central heading" }
    Row {
        height: 40
        Rectangle { width: 20; height: 40; color: "black" }
        VSeparator { objectName: "vsep"; height: 40 }
    }
}
)",
               QSize(300, 260));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  QImage img = f.grab("separators");

  auto* hline = child(f, "hline");
  EXPECT_DOUBLE_EQ(hline->height(), dp(5));
  EXPECT_DOUBLE_EQ(hline->width(), 300);
  // The 1 dp line across the middle: grey at alpha 0.3 over black.
  const QColor line_px(img.pixel(150, int(hline->y() + hline->height() / 2)));
  // 0.8 * 0.3 * 255 is 61.2; the tolerance of 3 leaves room for rounding in the blending.
  EXPECT_NEAR(line_px.red(), 0.8 * 0.3 * 255, 3);

  auto* hsep = child(f, "hsep");
  EXPECT_DOUBLE_EQ(hsep->height(), dp(50));
  // Unlike the line above, this ground is compared exactly, so it has to be opaque. The item's own
  // y serves as image row because the column is the root at the scene's origin.
  EXPECT_EQ(QColor(img.pixel(5, int(hsep->y() + 5))), QColor("#00BCD4"));
  auto* minor = child(f, "minor");
  EXPECT_DOUBLE_EQ(minor->height(), dp(30));
  EXPECT_EQ(QColor(img.pixel(5, int(minor->y() + 5))), QColor("#0097A7"));

  auto* left = child(f, "left");
  auto* left_line = left->findChild<QQuickItem*>("line");
  ASSERT_TRUE(left_line);
  // The line starts 10 dp after the text and stops 20 dp before the right end of the 300 px. With
  // a text of 60 and 1 px per dp, it starts at 70 and is 210 long, ending at 280.
  EXPECT_DOUBLE_EQ(left_line->x(), left->width() + dp(10));
  EXPECT_DOUBLE_EQ(left_line->width(), 300 - left->width() - dp(30));
  EXPECT_DOUBLE_EQ(left_line->height(), dp(2));

  auto* central = child(f, "central");
  auto* left_bar = central->findChild<QQuickItem*>("left_bar");
  auto* right_bar = central->findChild<QQuickItem*>("right_bar");
  ASSERT_TRUE(left_bar && right_bar);
  // Takes the separator's bar_length, the width the left bar must have.
  const double text_w = central->property("bar_length").toDouble();
  EXPECT_DOUBLE_EQ(left_bar->width(), text_w);
  // Bars and text share the width: bar, 10 dp, text, 10 dp, bar.
  const double label_w = 300 - 2 * left_bar->width() - 2 * dp(10);
  // The label width is derived from the bars, so this checks that the right bar starts one bar
  // width before the right edge. With bars of 90 and 1 px per dp the label gets 100, and the right
  // bar starts at 90 + 100 + 20 = 210.
  EXPECT_NEAR(right_bar->x() - (left_bar->width() + label_w + 2 * dp(10)), 0, 1e-6);
  EXPECT_DOUBLE_EQ(left_bar->height(), dp(10));

  auto* vsep = child(f, "vsep");
  EXPECT_DOUBLE_EQ(vsep->width(), dp(10));
  // The separator sits inside a row, so its x and y are not image coordinates and have to be
  // mapped to the scene. Rounding the middle down picks the pixel column where the line is drawn.
  const int vx = int(vsep->mapToScene({std::floor(vsep->width() / 2), 0}).x());
  const int vy = int(vsep->mapToScene({0, 20}).y());
  EXPECT_GT(QColor(img.pixel(vx, vy)).red(), 40);
  // Two pixels to the right the ground must be black again, which proves a thin line and not a
  // filled item 10 dp wide.
  EXPECT_EQ(QColor(img.pixel(vx + 2, vy)).red(), 0);
}

TEST(SeparatorsRender, CentralBarsOf90AtWidth300WithTextOf100) {
  QmlFixture f(R"(
import QtQuick
import Velquist
CentralSectionSeparator { objectName: "c"; text: "x" }
)",
               QSize(300, 40));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  // A label 100 wide: force its width through the text's own width.
  auto* label = f.root()->childItems().at(0);
  // An explicit width overrides the one taken from the glyphs, so the result does not depend on
  // the font. The bar length is bound to it and follows at once.
  label->setWidth(100);
  // Half of the 200 px left beside the text, less the 10 dp gap: (300 - 100) / 2 - 10 = 90 at 1 px
  // per dp.
  EXPECT_DOUBLE_EQ(f.root()->property("bar_length").toDouble(), 100 - dp(10));
}

TEST(SectionsRender, BoxesPaddingAndGrounds) {
  QmlFixture f(R"(
import QtQuick
import QtQuick.Layouts
import Velquist
Column {
    spacing: 10
    SectionBoxLayout {
        objectName: "section"
        orientation: Qt.Vertical
        Rectangle { objectName: "first"; Layout.preferredWidth: 50; Layout.preferredHeight: 15; color: "red" }
        Rectangle { objectName: "second"; Layout.preferredWidth: 50; Layout.preferredHeight: 15; color: "green" }
    }
    HeaderSectionBoxLayout {
        objectName: "header"
        width: 300; height: 40
        FieldLabel { text: "Header section" }
    }
    RoundedRect {
        objectName: "rounded"
        width: 300; height: 40
        FieldLabel { text: "Rounded rect" }
    }
    ButtonBoxLayout {
        width: 300; height: 40
        padding: 8
        FieldLabel { text: "Button box row" }
    }
}
)",
               QSize(300, 220));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  QImage img = f.grab("sections");
  auto* first = child(f, "first");
  auto* second = child(f, "second");
  ASSERT_TRUE(first && second);
  // The section lies at the scene's origin, so the first child's scene position equals the
  // padding.
  const QPointF p1 = first->mapToScene({0, 0});
  EXPECT_DOUBLE_EQ(p1.x(), dp(10));
  EXPECT_DOUBLE_EQ(p1.y(), dp(10));
  EXPECT_DOUBLE_EQ(second->mapToScene({0, 0}).y() - p1.y(), 15 + dp(5)) << "spacing 5 dp";
  // 1A1A1A at alpha 0x7F over black, and the opaque medium ground of the header.
  auto* section = child(f, "section");
  // Padding above and below, two rectangles of 15 and one gap: 20 + 30 + 5 = 55 at 1 px per dp.
  EXPECT_DOUBLE_EQ(section->height(), 2 * dp(10) + 2 * 15 + dp(5));
  // A point in the padding near the right edge, clear of the red and green rectangles.
  const QColor section_px(img.pixel(int(section->width()) - 3, 5));
  // 26 * 127 / 255 is about 12.9.
  EXPECT_NEAR(section_px.red(), 0x1A * 0x7F / 255.0, 2);
  auto* header = child(f, "header");
  EXPECT_EQ(QColor(img.pixel(250, int(header->y() + 5))), QColor("#303030"));
  auto* rounded = child(f, "rounded");
  EXPECT_EQ(QColor(img.pixel(0, int(rounded->y()))), QColor(Qt::black)) << "rounded corner";
  // 0.5 * 0.8 * 255 is 102, again a translucent ground over black.
  EXPECT_NEAR(QColor(img.pixel(150, int(rounded->y() + 20))).red(), 0.5 * 0.8 * 255, 3);
}

// The MouseArea below the row counts the presses that the row lets through, while the row's
// signals count those it answers. Together the counters tell the three touch modes apart.
TEST(SectionsRender, ButtonBoxHoverAndTouchSwitch) {
  QmlFixture f(R"(
import QtQuick
import Velquist
Item {
    property int behind: 0
    property int presses: 0
    property int releases: 0
    MouseArea { anchors.fill: parent; onPressed: parent.behind++ }
    ButtonBoxLayout {
        objectName: "row"
        x: 10; y: 10; width: 200; height: 40
        onPressed: parent.presses++
        onReleased: parent.releases++
    }
}
)",
               QSize(240, 80));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  auto* row = child(f, "row");
  auto* w = f.view();
  const QPointF over = velquist::test::centre_of(row);
  // Grabs a new frame on each call, so a property set just before is already drawn. The pixel lies
  // 5 px below the row's top edge.
  auto colour_at_row = [&] { return QColor(f.grab().pixel(100, 15)); };
  // The pointer starts outside the row, so the next move crosses its edge and counts as entering.
  // It then stays over the row to the end of the test, which the colour checks of the later modes
  // rely on.
  velquist::test::move_to(w, {230, 70});
  velquist::test::move_to(w, over);
  EXPECT_TRUE(row->property("hovered").toBool());
  EXPECT_EQ(colour_at_row(), QColor("#343434"));
  velquist::test::click(w, over);
  EXPECT_EQ(f.root()->property("presses").toInt(), 1);
  EXPECT_EQ(f.root()->property("releases").toInt(), 1);

  row->setProperty("touch_behavior", "grab");
  EXPECT_EQ(colour_at_row(), QColor("#343434")) << "shown as hovered";
  velquist::test::click(w, over);
  EXPECT_EQ(f.root()->property("presses").toInt(), 1) << "no reaction";
  // Also covers the first click: neither the default mode nor "grab" has let a press through.
  EXPECT_EQ(f.root()->property("behind").toInt(), 0) << "swallowed";

  row->setProperty("touch_behavior", "ignore");
  // The pointer is still over the row here, so the plain colour comes from the mode and not from
  // the pointer having left.
  EXPECT_EQ(colour_at_row(), QColor("#282828")) << "never the hover colour";
  velquist::test::click(w, over);
  EXPECT_EQ(f.root()->property("presses").toInt(), 1);
  EXPECT_EQ(f.root()->property("behind").toInt(), 1) << "reaches the widget behind";
}
