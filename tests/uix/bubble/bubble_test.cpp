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

// A field's bubble covers no other field's bubble and no control of its form (the next field, a button, the
// dialog's message line): along its side as far as its arrow still points at its field, else above, right or
// left of the field, else with its text wrapped narrower; where nothing is clear, what covers least.
TEST(BubblePlacement, ABubbleCoversNoOtherBubbleAndNoControlOfItsForm) {
  const QList<QSizeF> bodies{{180, 30}, {100, 50}};  // one line, then wrapped
  const double arrow = 12;
  const double margin = 20;
  const QRectF field(300, 300, 60, 30);  // centre (330, 315)
  const QRectF next(300, 340, 60, 30);   // the field below
  const QRectF before(300, 260, 60, 30);  // the field above
  const QRectF plus(362, 300, 40, 30);   // a button right of it
  const QRectF minus(100, 300, 60, 30);  // a button further left
  struct Case {
    const char* what;
    QList<QRectF> others;
    QList<QRectF> controls;
    QPointF pos;
    const char* side;
    QSizeF size;
    bool stand_off = false;  // a bubble that names its field may stand off on its row
  };
  const Case cases[] = {
      {"alone: centred below", {}, {}, {240, 330}, "top", {180, 42}},
      {"a bubble of the field on the left: moved right", {QRectF(100, 330, 180, 30)}, {}, {283, 330}, "top", {180, 42}},
      {"one on the right: moved left", {QRectF(400, 330, 180, 30)}, {}, {217, 330}, "top", {180, 42}},
      {"the next field below: above", {}, {next}, {240, 258}, "bottom", {180, 42}},
      {"fields above and below: right of it", {}, {next, before}, {360, 300}, "left", {192, 30}},
      {"and a button right: left of it", {}, {next, before, plus}, {108, 300}, "right", {192, 30}},
      {"and one further left: wrapped, left of it", {}, {next, before, plus, minus}, {188, 290}, "right", {112, 50}},
      {"and a list just left: naming the field, on its row left of the list", {},
       {next, before, plus, QRectF(250, 300, 50, 30)}, {58, 300}, "right", {192, 30}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const BubbleSpot spot = bubble_point_apart(field, bodies, arrow, kWindow, c.others, c.controls, margin, c.stand_off);
    EXPECT_TRUE(spot.clear);
    EXPECT_EQ(spot.pos, c.pos);
    EXPECT_EQ(spot.arrow_side, QString(c.side));
    EXPECT_EQ(spot.size, c.size);
    const QRectF placed(spot.pos, spot.size);
    EXPECT_FALSE(placed.intersects(field));
    for (const QRectF& o : c.others + c.controls) EXPECT_FALSE(placed.intersects(o));
  }
  // Boxed in on every side: the place that covers least, never the field itself.
  const QList<QRectF> all{QRectF(0, 0, 800, 300), QRectF(0, 330, 800, 270), QRectF(0, 300, 300, 30),
                          QRectF(360, 300, 440, 30)};
  const BubbleSpot spot = bubble_point_apart(field, bodies, arrow, kWindow, {}, all, margin);
  EXPECT_FALSE(spot.clear);
  EXPECT_FALSE(QRectF(spot.pos, spot.size).intersects(field));
  // Beside the field, the list just left of it is covered: that place is not clear.
  EXPECT_FALSE(bubble_point_apart(field, bodies, arrow, kWindow, {}, {next, before, plus, QRectF(250, 300, 50, 30)},
                                  margin)
                   .clear);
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
