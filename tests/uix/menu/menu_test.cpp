// Dropdown geometry, the dropdown menu's states, and the corner menus' timers on the manual clock.
#include "uix/menu/dropdown_geometry.h"
#include "theme/metrics.h"

#include "support/frame_clock.h"
#include "support/ui/dialog_host.h"
#include "support/ui/input.h"
#include "support/ui/render.h"
#include "support/wait.h"

#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

using namespace velquist;
using namespace velquist::test;
using namespace std::chrono_literals;

TEST(DropdownGeometry, ForcedHeightReachesDownFromTheStart) {
  DropdownRequest r{QRectF(100, 100, 100, 40), QSizeF(1000, 800), dp(150), 3, dp(10), dp(225), "auto"};
  const auto g = dropdown_geometry(r);
  // The middle of the caller, 100 + 40 / 2. The forced height is measured down from here and the
  // menu reaches 10 dp above it, hence 235 dp in all for a forced 225: from 110 to 345 at 1 px per
  // dp.
  const double start_y = 120;
  EXPECT_DOUBLE_EQ(g.target.height(), dp(235));
  EXPECT_DOUBLE_EQ(g.target.bottom(), start_y + dp(225));
  EXPECT_FALSE(g.scroll_bar);
  // set while open: exactly the new height, top edge kept
  const QRectF resized = dropdown_forced_resize(g.target, dp(235));
  // Opening adds 10 dp to the forced height, resizing does not: the value passed is the final
  // height.
  EXPECT_DOUBLE_EQ(resized.height(), dp(235));
  EXPECT_DOUBLE_EQ(resized.top(), g.target.top());
}

TEST(DropdownGeometry, ScrollBarOnlyWhenRowsDoNotFit) {
  DropdownRequest fits{QRectF(100, 100, 100, 40), QSizeF(1000, 800), dp(200), 3, dp(10), 0, "auto"};
  EXPECT_FALSE(dropdown_geometry(fits).scroll_bar);
  DropdownRequest tall = fits;
  tall.window = QSizeF(1000, 300);
  // Far more than a window 300 high can show, so the menu has to be cut to the window and scroll.
  tall.rows_height = dp(2000);
  const auto g = dropdown_geometry(tall);
  EXPECT_TRUE(g.scroll_bar);
  EXPECT_LE(g.target.bottom(), 300);
  // The top edge may stand up to 10 dp above the window, but no further.
  EXPECT_GE(g.target.top(), 0 - dp(10));
}

TEST(DropdownGeometry, FixedPositions) {
  const QRectF caller(400, 300, 100, 40);
  // The position names the menu's edge that touches the caller: "bottom" puts the menu above,
  // ending at the caller's top edge, and "top" puts it below, starting at the caller's bottom
  // edge. With a height of 100 the tops are 270, 200 and 340.
  for (const auto& [pos, top] : std::vector<std::pair<std::string, double>>{
           {"center", 320 - dp(100) / 2}, {"bottom", 300 - dp(100)}, {"top", 340}}) {
    DropdownRequest r{caller, QSizeF(1000, 800), dp(100), 2, dp(10), dp(300), pos};
    const auto g = dropdown_geometry(r);
    EXPECT_DOUBLE_EQ(g.target.top(), top) << pos;
    EXPECT_DOUBLE_EQ(g.target.height(), dp(100)) << pos;  // the forced height does not apply here
    // Centred on the caller: 400 + 100 / 2.
    EXPECT_DOUBLE_EQ(g.target.center().x(), 450) << pos;
  }
}

namespace {
class MenuTest : public ::testing::Test {
 protected:
  // As a fixture member the clock exists before the test body starts and outlives the menus
  // created there, so their timers move when a test advances it.
  test::ScopedFrameClock clock;
};
}  // namespace

TEST_F(MenuTest, DropdownOpensClosesOnEscapeAndResizesWhileOpen) {
  auto f = dialog_host({1000, 800}, R"(
    property int released: 0
    Rectangle { id: caller; objectName: "caller"; x: 100; y: 100; width: 100; height: 40 }
    FixedMDDropdownMenu {
        id: menu; objectName: "menu"; parent: root
        caller: caller; width_mult: 3
        forced_height: Metrics.dp(225)
        items: [
            { viewclass: "IconListItem", text: "Import", icon: "download", height: Metrics.dp(50), on_release: function () { released++ } },
            { viewclass: "IconListItem", text: "Export", icon: "upload", height: Metrics.dp(50) }
        ]
    }
  )");
  ASSERT_TRUE(f->root()) << f->errors().toStdString();
  auto* menu = f->root()->findChild<QObject*>("menu");
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->property("state").toString(), "closed");
  QMetaObject::invokeMethod(menu, "open");
  ASSERT_TRUE(wait_opened(menu));
  EXPECT_EQ(menu->property("state").toString(), "open");
  // The forced 225 dp plus the 10 dp above the start, as in the geometry test.
  EXPECT_DOUBLE_EQ(menu->property("height").toDouble(), dp(235));
  const double top = menu->property("y").toDouble();
  menu->setProperty("forced_height", dp(245));
  // Set while open, the value is taken as it is, without the extra 10 dp.
  EXPECT_DOUBLE_EQ(menu->property("height").toDouble(), dp(245));
  EXPECT_DOUBLE_EQ(menu->property("y").toDouble(), top);
  f->grab("dropdown_menu");

  key_press(f->view(), Qt::Key_Escape);
  wait_closed(menu);
  EXPECT_EQ(menu->property("state").toString(), "closed");
  // set while closed: nothing changes until the next opening
  menu->setProperty("forced_height", dp(225));
  EXPECT_DOUBLE_EQ(menu->property("height").toDouble(), dp(245));
}

namespace {
// Items are created without a parent and handed over as pairs of name and item. Dismissals are
// counted on the root, so the count can still be read once the menu has left the scene.
const char* kCorner = R"(
import QtQuick
import Velquist
Item {
    id: root
    property int dismissed: 0
    property var menu: null
    Component { id: title; PopupMenuTitle { text: "Laps" } }
    Component { id: row; PopupMenuItem { text: "Show lap" } }
    Component {
        id: corner
        PopupMenu { objectName: "corner"; x: 200; y: 100; onDismissed: root.dismissed++ }
    }
    function build() {
        menu = corner.createObject(root, { popup_items: [["title", title.createObject(null)], ["row", row.createObject(null)]] })
        return menu
    }
}
)";
}  // namespace

TEST_F(MenuTest, PopupMenuStaysWhilePointerMovesThenHides) {
  QmlFixture f(kCorner, {800, 600});
  QMetaObject::invokeMethod(f.root(), "build");
  QPointer<QQuickItem> menu = f.root()->findChild<QQuickItem*>("corner");
  ASSERT_TRUE(menu);
  EXPECT_DOUBLE_EQ(menu->height(), dp(20) + dp(80));
  // A little more than one frame at 60 Hz.
  clock.advance(0.02);  // slides in
  // Four rounds of 8 s make 32 s, well past the 10 s limit, but no pause alone reaches it. The
  // menu survives only if a movement starts the countdown again.
  for (int i = 0; i < 4; ++i) {
    clock.advance(8);
    mouse_move(f.view(), menu->mapToScene(QPointF(20, 20)), false);
  }
  EXPECT_TRUE(menu->parentItem());
  // 9.9 s and then 0.2 s more put the checks on both sides of the 10 s limit.
  clock.advance(9.9);
  EXPECT_EQ(f.root()->property("dismissed").toInt(), 0);
  clock.advance(0.2);  // 10 s after the last movement: slides out
  // The dismissal is reported after the slide, so it is waited for and not read at once.
  wait_until([&] { return f.root()->property("dismissed").toInt() == 1; }, 10s, "slide out");
  EXPECT_FALSE(menu->parentItem());
  // Twice the limit: a countdown left running would dismiss the menu a second time.
  clock.advance(20);
  EXPECT_EQ(f.root()->property("dismissed").toInt(), 1);
}

TEST_F(MenuTest, PopupMenuHideSoonAndHeightUpdateKeepsTop) {
  QmlFixture f(kCorner, {800, 600});
  QMetaObject::invokeMethod(f.root(), "build");
  QPointer<QQuickItem> menu = f.root()->findChild<QQuickItem*>("corner");
  ASSERT_TRUE(menu);
  clock.advance(0.02);
  // an item grows by 40 dp: the menu grows downwards, its top edge in place
  auto* container = menu->findChild<QQuickItem*>("container");
  ASSERT_TRUE(container && !container->childItems().isEmpty());
  QQuickItem* item = container->childItems().last();
  const double y0 = menu->y();
  const double h0 = menu->height();
  item->setHeight(item->height() + dp(40));
  // The test asks for the new height itself after changing the item.
  QMetaObject::invokeMethod(menu, "update_height");
  EXPECT_DOUBLE_EQ(menu->height(), h0 + dp(40));
  EXPECT_DOUBLE_EQ(menu->y(), y0);

  QMetaObject::invokeMethod(menu, "hide_soon");
  // The checks at 1.9 s and 2.1 s enclose a delay of 2 s. The ordinary 10 s countdown cannot be
  // the cause, as little more than 2 s have passed since the menu was built.
  clock.advance(1.9);
  EXPECT_EQ(f.root()->property("dismissed").toInt(), 0);
  clock.advance(0.2);
  wait_until([&] { return f.root()->property("dismissed").toInt() == 1; }, 10s, "hide soon");
}
