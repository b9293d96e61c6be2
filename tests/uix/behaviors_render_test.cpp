// Behaviours used from QML: the auto-hiding option bar of a gauge, pointer subscriptions that end with
// their widget, clickable labels and anchors.
#include <gtest/gtest.h>

#include <QImage>
#include <QQuickItem>
#include <QTemporaryDir>

#include "support/frame_clock.h"
#include "support/ui/render.h"
#include "ui_input.h"
#include "uix/window_pointer.h"

using velquist::test::QmlFixture;
namespace in = velquist::test;

namespace {

class BehaviorsRender : public ::testing::Test {
 protected:
  // As a fixture member the clock is built before the test body runs and destroyed after it, so it
  // outlives the QmlFixture local to each test. The tests can then step time by exact amounts with
  // advance() instead of sleeping.
  velquist::test::ScopedFrameClock clock_;
};

}  // namespace

// Walks one timeline: 3 s without a pointer, a move onto the gauge, 0.1 s to show the bar, then
// 2.25 s without interaction to hide it again. The order matters, because the first wait shows
// that the hidden state does not depend on a timeout having run.
TEST_F(BehaviorsRender, GaugeOptionBarAppearsWhileThePointerMovesOverTheGauge) {
  // The behaviour is handed the first button, but the opacity checked below is that of the Row
  // around it. What fades is therefore the parent of the item passed in, and the buttons must stay
  // direct children of the bar.
  QmlFixture f(R"(
import QtQuick
import Velquist
Item {
    Rectangle {
        objectName: "gauge"
        x: 20; y: 20; width: 260; height: 140
        color: "#303030"
        AutoHideWidgetBehavior { id: hide; objectName: "hide" }
        Row {
            objectName: "bar"
            x: 8; y: 8
            spacing: 8
            IconButton { id: first; width: 28; height: 28; text: "\uf013" }
            IconButton { width: 28; height: 28; text: "\uf03d" }
            Component.onCompleted: hide._set_parent_widget_to_fade(first)
        }
        Text { anchors.centerIn: parent; text: "1:23.45"; color: "white"; font.pixelSize: 40 }
    }
}
)",
               QSize(300, 180));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  auto* bar = f.find("bar");
  ASSERT_TRUE(bar);
  EXPECT_DOUBLE_EQ(bar->opacity(), 0.0);
  f.grab("auto_hide_idle");
  clock_.advance(3);
  EXPECT_DOUBLE_EQ(bar->opacity(), 0.0) << "never touched: stays hidden";
  // The gauge spans 20 to 280 across and 20 to 160 down, so (150, 90) is its centre. That point is
  // over the time text and away from both buttons: the whole gauge reacts, not just the bar.
  in::move_to(f.view(), {150, 90});
  clock_.advance(0.1);
  EXPECT_DOUBLE_EQ(bar->opacity(), 1.0);
  f.grab("auto_hide_active");
  in::move_to(f.view(), {5, 5});  // outside: not an interaction
  // With the 0.1 s already spent, 2.35 s have passed since the pointer moved over the gauge. Had
  // the move to (5, 5) counted as an interaction, only 2.25 s would have passed since the last
  // one.
  clock_.advance(2.0 + 0.25);
  EXPECT_DOUBLE_EQ(bar->opacity(), 0.0);
}

TEST_F(BehaviorsRender, PointerSubscriptionsEndWithTheirWidget) {
  QmlFixture f(R"(
import QtQuick
import Velquist
Item {
    property int moves: 0
    Item {
        objectName: "holder"
        LabelIconButton { objectName: "label_button"; width: 100; height: 40 }
        FeatureButton { objectName: "feature"; y: 50; width: 100; height: 40 }
    }
}
)",
               QSize(200, 120));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  auto* hub = velquist::WindowPointer::of(f.view());
  ASSERT_TRUE(hub);
  // One subscription for each of the two buttons. This starting count is what the later steps, 1,
  // 1 and 0, are measured against.
  EXPECT_EQ(hub->subscriber_count(), 2u);
  // A label icon button stops following the pointer when it is taken from its parent.
  auto* label_button = f.find("label_button");
  // Clearing the parent item changes only the visual tree. The QML object is still owned by its
  // holder, so the pointer stays valid and the button can be put back below.
  label_button->setParentItem(nullptr);
  EXPECT_EQ(hub->subscriber_count(), 1u);
  label_button->setParentItem(f.find("holder"));
  EXPECT_EQ(hub->subscriber_count(), 1u) << "added again, it no longer follows";
  // Deleted directly rather than with deleteLater(), so the destructor has finished before the
  // count is read.
  delete f.find("feature");
  EXPECT_EQ(hub->subscriber_count(), 0u) << "a destroyed widget holds no subscription";
  in::move_to(f.view(), {10, 10});  // nothing is told, nothing fails
}

TEST_F(BehaviorsRender, ClickableLabelsAnchorsAndImages) {
  // Declared before the QmlFixture, so the directory and the image in it are removed only after
  // the scene that loads the file is gone.
  QTemporaryDir dir;
  QImage image(32, 32, QImage::Format_RGB32);
  image.fill(QColor("#00BCD4"));
  const QString path = dir.filePath("tile.png");
  ASSERT_TRUE(image.save(path));
  // The image is loaded with asynchronous set to false, so it is ready for the click and the
  // screenshot without waiting. All four items count into presses, but only the label also counts
  // a release.
  QmlFixture f(QString(R"(
import QtQuick
import Velquist
Column {
    property int presses: 0
    property int releases: 0
    spacing: 6
    ClickFieldLabel { objectName: "label"; width: 200; text: "Clickable label"; onPressed: parent.presses++; onReleased: parent.releases++ }
    ClickAnchorLayout {
        objectName: "anchor"; width: 200; height: 40
        onPressed: parent.presses++
        FieldLabel { anchors.centerIn: parent; text: "Anchor layout" }
    }
    ButtonAsyncImage { objectName: "image"; asynchronous: false; width: 40; height: 40; source: "file://%1"; onPressed: parent.presses++ }
    LabelButton { objectName: "labelbutton"; text: "Label button"; onPressed: parent.presses++ }
}
)")
                   .arg(path),
               QSize(220, 160));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  for (const char* name : {"label", "anchor", "image", "labelbutton"}) {
    auto* item = f.find(name);
    ASSERT_TRUE(item) << name;
    in::click(f.view(), in::centre_of(item));
  }
  EXPECT_EQ(f.root()->property("presses").toInt(), 4);
  EXPECT_EQ(f.root()->property("releases").toInt(), 1);
  QImage shot = f.grab("clickables");
  auto* img = f.find("image");
  const QPointF c = in::centre_of(img);
  // The image is one solid colour, so scaling it from 32 to 40 pixels cannot change the pixel at
  // its centre.
  EXPECT_EQ(QColor(shot.pixel(int(c.x()), int(c.y()))), QColor("#00BCD4"));
}

// The lap time is given in minutes: 1.5 becomes 1:30.00. An undefined time gives a placeholder
// instead of an error, and negative infinity gets a sign and a symbol.
TEST_F(BehaviorsRender, FormattingFunctionsFromQml) {
  QmlFixture f(R"(
import QtQuick
import Velquist
Column {
    Text { objectName: "lap"; color: "white"; text: ViewUtils.format_laptime(1.5) }
    Text { objectName: "none"; color: "white"; text: ViewUtils.format_laptime(undefined) }
    Text { objectName: "num"; color: "white"; text: ViewUtils.autoformat_number(-Infinity) + " " + ViewUtils.autoformat_number(0.1) }
}
)",
               QSize(200, 60));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  EXPECT_EQ(f.find("lap")->property("text").toString(), "1:30.00");
  EXPECT_EQ(f.find("none")->property("text").toString(), "--:--.---");
  EXPECT_EQ(f.find("num")->property("text").toString(), QString::fromUtf8("-∞ 0.1"));
}
