// Bubble placement and its timed dismissal.
#include "uix/bubble/bubble_placement.h"
#include "theme/metrics.h"

#include "support/frame_clock.h"
#include "support/ui/render.h"

#include <QQuickItem>

#include <gtest/gtest.h>

using namespace velquist;
using namespace velquist::test;

namespace {
const QRectF kWindow(0, 0, 800, 600);
}

TEST(BubblePlacement, ClampsToTheWindow) {
  const QSizeF bubble(dp(200), dp(50));
  // centred at x = 50: starts at the left edge
  EXPECT_EQ(bubble_center_below(QRectF(40, 300, 20, 20), bubble, kWindow).x(), 0);
  // centred 30 from the right edge: ends at the right edge
  EXPECT_EQ(bubble_center_below(QRectF(800 - 40, 300, 20, 20), bubble, kWindow).x(), 800 - dp(200));
  // below: the bubble's bottom edge on the widget's top edge
  EXPECT_EQ(bubble_center_below(QRectF(300, 300, 100, 40), bubble, kWindow), QPointF(250, 300 - dp(50)));
  // a widget whose top edge is 20 above the window's bottom: the bubble's bottom edge 50 above it
  EXPECT_EQ(bubble_center_below(QRectF(300, 580, 100, 20), bubble, kWindow).y() + dp(50), 600 - dp(50));
  // near the window's top the bubble moves down to stay inside
  EXPECT_EQ(bubble_center_below(QRectF(300, 10, 100, 20), bubble, kWindow).y(), 0);
  // above: bottom edge at the widget's centre; on: centred
  EXPECT_EQ(bubble_center_above(QRectF(300, 300, 100, 40), bubble, kWindow), QPointF(250, 320 - dp(50)));
  EXPECT_EQ(bubble_center_on(QRectF(300, 300, 100, 40), bubble, kWindow), QPointF(250, 320 - dp(25)));
}

TEST(BubblePlacement, LimitedBoxIsInTheWidgetsCoordinates) {
  const QSizeF bubble(200, 100);
  // widget at (700, 550): centred box would leave the window on the right and bottom
  const QRectF box = bubble_center_on_limited(QRectF(700, 550, 60, 40), bubble, kWindow);
  EXPECT_EQ(box.size(), bubble);
  EXPECT_EQ(box.right(), 800 - 700);   // window's right edge in widget coordinates
  EXPECT_EQ(box.bottom(), 600 - 550);  // and its bottom edge
}

// Bubbles of fields side by side cover none of each other: the next goes along its side as far as its arrow
// still points at its field, else above the field, else below the bubbles in its way.
TEST(BubblePlacement, ABubbleApartFromOthersStillPointsAtItsWidget) {
  const QSizeF size(180, 30);
  const double margin = 20;
  const QRectF field(300, 300, 60, 30);  // centre x 330
  struct Case {
    const char* what;
    QList<QRectF> others;
    QPointF pos;
    const char* side;
  };
  const Case cases[] = {
      {"alone: centred below", {}, {240, 330}, "top"},
      {"a bubble of the field on the left: moved right", {QRectF(100, 330, 180, 30)}, {283, 330}, "top"},
      {"one on the right: moved left", {QRectF(400, 330, 180, 30)}, {217, 330}, "top"},
      {"boxed in below: above", {QRectF(100, 330, 180, 30), QRectF(400, 330, 180, 30)}, {240, 270}, "bottom"},
      {"no room either side: under the one below",
       {QRectF(0, 330, 800, 30), QRectF(0, 270, 800, 30)}, {240, 363}, "top"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const BubbleSpot spot = bubble_point_apart(field, size, kWindow, c.others, margin);
    EXPECT_EQ(spot.pos, c.pos);
    EXPECT_EQ(spot.arrow_side, QString(c.side));
    const QRectF placed(spot.pos, size);
    for (const QRectF& o : c.others) EXPECT_FALSE(placed.intersects(o));
    if (spot.arrow_side == "top" && spot.pos.y() == field.bottom()) {
      EXPECT_GE(field.center().x(), placed.left() + margin) << "the arrow on the field";
      EXPECT_LE(field.center().x(), placed.right() - margin) << "the arrow on the field";
    }
  }
}

// The widget's geometry is mapped into the bubble's parent, wherever that parent sits.
TEST(CenteredBubble, PlacesInItsParentsCoordinatesAndDismissalsAreCancelled) {
  test::ScopedFrameClock clock;
  QmlFixture f(R"(
import QtQuick
import Velquist
Item {
    Item {
        x: 100; y: 50; width: 600; height: 500
        Rectangle { objectName: "widget"; x: 200; y: 200; width: 100; height: 40 }
    }
    Rectangle { objectName: "row"; x: 50; y: 300; width: 400; height: 60 }
    CenteredBubble { id: bubble; objectName: "bubble"; width: 120; height: 60 }
    function show_on(parentName, widgetName) {
        bubble.parent = parentName === "row" ? row_item : root_item
        bubble.center_on(widgetName === "widget" ? widget_item : row_item)
    }
    property Item root_item: this
    property Item row_item: children[1]
    property Item widget_item: children[0].children[0]
}
)", {800, 600});
  ASSERT_TRUE(f.root());
  auto* bubble = f.find("bubble");
  // in the root: the widget's centre is at (350, 270)
  QMetaObject::invokeMethod(f.root(), "show_on", Q_ARG(QVariant, "root"), Q_ARG(QVariant, "widget"));
  EXPECT_EQ(QPointF(bubble->x(), bubble->y()), QPointF(350 - 60, 270 - 30));
  // in the row (at 50, 300): the same place on screen
  QMetaObject::invokeMethod(f.root(), "show_on", Q_ARG(QVariant, "row"), Q_ARG(QVariant, "widget"));
  EXPECT_EQ(bubble->mapToScene(QPointF(0, 0)), QPointF(290, 240));

  // 7.24 s then 0.25 s: gone after 0.25 s; shown again, the old 7.24 s dismissal does not remove it
  QMetaObject::invokeMethod(bubble, "auto_dismiss_timeout", Q_ARG(QVariant, 7.24));
  QMetaObject::invokeMethod(bubble, "auto_dismiss_timeout", Q_ARG(QVariant, 0.25));
  clock.advance(0.3);
  EXPECT_EQ(bubble->parentItem(), nullptr);
  QMetaObject::invokeMethod(f.root(), "show_on", Q_ARG(QVariant, "row"), Q_ARG(QVariant, "widget"));
  clock.advance(7.0);
  EXPECT_NE(bubble->parentItem(), nullptr);
  EXPECT_EQ(clock.pending(), 0u);
  // dismissing a bubble that has no parent does nothing
  QMetaObject::invokeMethod(bubble, "dismiss");
  QMetaObject::invokeMethod(bubble, "dismiss");
  EXPECT_EQ(bubble->parentItem(), nullptr);
}
