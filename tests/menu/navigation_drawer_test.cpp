// The side menu's states, timing and touches, and the home page's layout and events, on a manual frame
// clock and rendered offscreen.
#include "menu/home_page.h"
#include "menu/navigation_drawer.h"

#include "support/frame_clock.h"
#include "support/ui/render.h"
#include "support/wait.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

using namespace velquist;

namespace {

// Small enough to sit clear of the frame-step rounding, large enough to show the deadline.
constexpr double kEpsilon = 0.005;

// Walks one full cycle: close, pre_open, open, pre_close, close, while the progress goes from -1
// (hidden) to 0 (fully in) and back. Each slide takes 0.25 s. In clock time the drawer is open at
// 0.255, still open at 10.245 and closing at 10.255, which brackets the deadline of 0.25 + 10 s
// from both sides.
TEST(NavigationDrawer, OpensThenClosesByItselfTenSecondsAfterTheOpeningCompleted) {
  test::ScopedFrameClock clock;
  NavigationDrawerController d;
  EXPECT_EQ(d.state(), "close");
  EXPECT_EQ(d.x_anim_progress(), -1);
  d.open();
  EXPECT_EQ(d.state(), "pre_open");
  // Escape is bound from the moment opening starts and released as soon as closing starts, not
  // when the slides end.
  EXPECT_TRUE(d.esc_handler_bound());
  clock.advance(0.1);
  EXPECT_GT(d.x_anim_progress(), -1);
  EXPECT_LT(d.x_anim_progress(), 0);
  clock.advance(0.15 + kEpsilon);
  EXPECT_EQ(d.state(), "open");
  EXPECT_EQ(d.x_anim_progress(), 0);
  // 10.25 s after the press the closing animation starts, not before.
  clock.advance(10.0 - 2 * kEpsilon);
  EXPECT_EQ(d.state(), "open");
  clock.advance(2 * kEpsilon);
  EXPECT_EQ(d.state(), "pre_close");
  EXPECT_FALSE(d.esc_handler_bound());
  clock.advance(0.25 + kEpsilon);
  EXPECT_EQ(d.state(), "close");
  EXPECT_EQ(d.x_anim_progress(), -1);
  // Once closed, the auto-close does not fire again.
  clock.advance(20);
  EXPECT_EQ(d.state(), "close");
}

TEST(NavigationDrawer, CloseDuringOpeningReversesFromWhereItWas) {
  test::ScopedFrameClock clock;
  NavigationDrawerController d;
  d.open();
  // Half of the 0.25 s slide: the ease gives 0.5 there, so the progress is about -1 + 0.5 = -0.5.
  // A circular ease is steepest at its middle, so a small shift in time moves the value a lot.
  clock.advance(0.125);
  const double midway = d.x_anim_progress();
  EXPECT_NEAR(midway, -0.5, 0.1);
  d.close();
  EXPECT_EQ(d.state(), "pre_close");
  // A tenth of a slide is enough to show the direction: the progress must fall, yet stay close to
  // where the reversal began.
  clock.advance(0.025);
  EXPECT_LT(d.x_anim_progress(), midway);
  EXPECT_GT(d.x_anim_progress(), midway - 0.1);  // no jump back to the start
  clock.advance(0.25);
  EXPECT_EQ(d.state(), "close");
  // The opening never completed, so no auto-close is pending.
  d.open();
  clock.advance(0.25 + kEpsilon);
  EXPECT_EQ(d.state(), "open");
  clock.advance(5);
  d.close();  // closing early cancels the auto-close
  clock.advance(0.25 + kEpsilon);
  d.open();
  // The first opening's deadline passes within this step: closing, reopening and these 6 s put the
  // clock about 11.5 s after it completed. The second opening is only about 6 s old, so a leftover
  // timer would show as a closed drawer.
  clock.advance(0.25 + kEpsilon + 6);
  EXPECT_EQ(d.state(), "open");  // the earlier opening's 10 s did not carry over
}

TEST(NavigationDrawer, EscapeClosesOnlyWhileBoundAndItemsRaiseTheirValue) {
  test::ScopedFrameClock clock;
  NavigationDrawerController d;
  EXPECT_FALSE(d.on_esc_pressed());  // closed: the application handles Escape
  d.open();
  // Longer than the 0.25 s slide, so the drawer is fully open when Escape arrives.
  clock.advance(0.3);
  EXPECT_TRUE(d.on_esc_pressed());
  EXPECT_EQ(d.state(), "pre_close");
  QStringList raised;
  QObject::connect(&d, &NavigationDrawerController::on_nav_drawer_item, [&](const QString& v) { raised << v; });
  // The drawer is already closing here; choosing an item raises its value all the same.
  d.select_item("analysis");
  EXPECT_EQ(raised, QStringList{"analysis"});
  QStringList values;
  for (const QVariant& v : d.items()) values << v.toMap().value("value").toString();
  EXPECT_EQ(values, (QStringList{"dash", "analysis", "config", "status"}));
  // The exit entry is kept apart from the list of items, so code that walks items() does not meet
  // it.
  EXPECT_EQ(d.exit_item().value("value").toString(), "exit");
  EXPECT_EQ(d.exit_item().value("description").toString(), "EXIT");
}

TEST(NavigationDrawer, CircularEaseRunsFromZeroToOneThroughTheMiddle) {
  EXPECT_DOUBLE_EQ(NavigationDrawerController::in_out_circ(0), 0);
  EXPECT_DOUBLE_EQ(NavigationDrawerController::in_out_circ(0.5), 0.5);
  EXPECT_DOUBLE_EQ(NavigationDrawerController::in_out_circ(1), 1);
  double last = 0;
  // Twenty steps of 0.05, none lower than the one before: a dip would make the drawer move
  // backwards during a slide.
  for (int i = 1; i <= 20; ++i) {
    const double v = NavigationDrawerController::in_out_circ(i / 20.0);
    EXPECT_GE(v, last);
    last = v;
  }
}

// Searches the visual tree (Repeater delegates are not QObject children of their container).
QQuickItem* find_item(QQuickItem* root, const QString& name) {
  // Searches depth first and returns the first match, or null if there is none, so callers assert
  // on the result before using it.
  if (!root) return nullptr;
  if (root->objectName() == name) return root;
  for (QQuickItem* child : root->childItems()) {
    if (auto* found = find_item(child, name)) return found;
  }
  return nullptr;
}

// Takes a point in scene coordinates. sendEvent delivers at once, without waiting for the event
// loop, so a caller can check the effect on the next line.
void click(QQuickView* view, QPointF p) {
  QMouseEvent press(QEvent::MouseButtonPress, p, view->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QGuiApplication::sendEvent(view, &press);
  // A click needs the release as well as the press. The button is named as the cause, but the set
  // of held buttons is already empty.
  QMouseEvent release(QEvent::MouseButtonRelease, p, view->mapToGlobal(p), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QGuiApplication::sendEvent(view, &release);
}

// The MouseArea is declared before the drawer and so lies beneath it; screenTaps counts only the
// touches the drawer lets through. The handler is spelled onOn_nav_drawer_item because QML puts
// "on" before the capitalised signal name, which itself starts with "on".
const char* kDrawerQml = R"(
import QtQuick
import QtQuick.Controls.Material
import Velquist
Rectangle {
    Material.theme: Material.Dark
    color: "#101010"
    property int screenTaps: 0
    property string chosen: ""
    // The screen beneath the drawer.
    MouseArea { anchors.fill: parent; onClicked: parent.screenTaps += 1 }
    Text { x: 300; y: 150; text: "Dashboard screen"; color: "white"; font.pixelSize: 28 }
    NavigationDrawer {
        objectName: "drawer"
        height: parent.height
        onOn_nav_drawer_item: value => parent.chosen = value
    }
}
)";

TEST(NavigationDrawerView, TapOutsideWhileOpenClosesAndIsConsumedButPassesThroughWhileSliding) {
  test::ScopedFrameClock clock;
  test::QmlFixture f(kDrawerQml, QSize(800, 480));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  auto* drawer = f.find("drawer");
  ASSERT_TRUE(drawer);
  auto* ctl = drawer->property("controller").value<NavigationDrawerController*>();
  ASSERT_TRUE(ctl);
  // The closed drawer has no width, so it covers nothing of the screen; open, it spans all 800
  // pixels although its panel takes only 230. That extra width is what lets it catch a tap outside
  // the panel.
  EXPECT_EQ(drawer->width(), 0);

  ctl->open();
  clock.advance(0.25 + kEpsilon);
  ASSERT_EQ(ctl->state(), "open");
  EXPECT_EQ(drawer->width(), 800);
  QImage img = f.grab("navigation_drawer_open");
  auto* panel = f.find("nav_drawer_container");
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->width(), 230);
  EXPECT_EQ(panel->x(), 0);
  // The backdrop darkens the screen to the right of the panel.
  EXPECT_LT(qGray(img.pixel(600, 400)), 0x20);

  // An item raises its value.
  auto* status = find_item(f.root(), "nav_item_status");
  ASSERT_TRUE(status);
  // The item's centre is mapped to the scene because its own coordinates are relative to the item,
  // while the view expects window positions.
  click(f.view(), status->mapToScene(QPointF(status->width() / 2, status->height() / 2)));
  EXPECT_EQ(f.root()->property("chosen").toString(), "status");

  // x = 600 lies well to the right of the 230 pixel panel.
  click(f.view(), QPointF(600, 240));
  EXPECT_EQ(ctl->state(), "pre_close");
  EXPECT_EQ(f.root()->property("screenTaps").toInt(), 0);
  clock.advance(0.25 + kEpsilon);
  EXPECT_EQ(ctl->state(), "close");
  EXPECT_EQ(drawer->width(), 0);

  // While sliding in, a tap on the screen beneath reaches it.
  ctl->open();
  clock.advance(0.1);
  // Only 0.1 s of the 0.25 s slide has passed. The count goes from 0 to 1 here, so this tap got
  // through where the earlier one at the same point was consumed.
  click(f.view(), QPointF(600, 240));
  EXPECT_EQ(ctl->state(), "pre_open");
  EXPECT_EQ(f.root()->property("screenTaps").toInt(), 1);

  // Escape while open closes the drawer.
  clock.advance(0.2);
  ASSERT_EQ(ctl->state(), "open");
  f.view()->requestActivate();
  // Activation is granted asynchronously by the window system, so the test waits for it before
  // sending the key.
  test::wait_until([&] { return f.view()->isActive(); }, std::chrono::seconds(5), "window active");
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QGuiApplication::sendEvent(f.view(), &esc);
  EXPECT_EQ(ctl->state(), "pre_close");
}

const char* kHomeQml = R"(
import QtQuick
import QtQuick.Controls.Material
import Velquist
Rectangle {
    Material.theme: Material.Dark
    color: "#303030"
    property string chosen: ""
    HomePageView { objectName: "home"; anchors.fill: parent; onOn_select_view: key => parent.chosen = key }
}
)";

TEST(HomePageView, IconLeftOfButtonsInLandscapeAndBelowThemInPortrait) {
  struct Case {
    QSize size;
    const char* shot;
    bool landscape;
  };
  // One size wider than tall and one taller than wide, each with a fixture of its own, so neither
  // layout is left over from the other.
  for (const Case& c : {Case{{1024, 576}, "home_page_landscape", true}, Case{{480, 800}, "home_page_portrait", false}}) {
    SCOPED_TRACE(c.shot);
    test::QmlFixture f(kHomeQml, c.size);
    ASSERT_TRUE(f.root()) << f.errors().toStdString();
    auto* icon = f.find("app_icon");
    auto* dash = f.find("dashboard_button");
    auto* analysis = f.find("analysis_button");
    auto* setup = f.find("setup_button");
    ASSERT_TRUE(icon && dash && analysis && setup);
    f.grab(c.shot);
    EXPECT_EQ(icon->property("status").toInt(), 1) << "icon image did not load";  // Image.Ready
    // The icon and the buttons may have different parents; mapping the rectangles to the scene
    // makes their edges comparable.
    const QRectF ri = icon->mapRectToScene(icon->boundingRect());
    const QRectF rd = dash->mapRectToScene(dash->boundingRect());
    const QRectF ra = analysis->mapRectToScene(analysis->boundingRect());
    const QRectF rs = setup->mapRectToScene(setup->boundingRect());
    if (c.landscape) {
      EXPECT_LT(ri.right(), rd.left());
    } else {
      // Setup is not compared with the icon itself; the checks below only tie its top edge to that
      // of Analysis.
      EXPECT_LT(rd.bottom(), ri.top());
      EXPECT_LT(ra.bottom(), ri.top());
    }
    // Dashboard on top; Analysis and Setup side by side below it.
    EXPECT_LT(rd.bottom(), ra.top());
    EXPECT_NEAR(ra.top(), rs.top(), 1);
    EXPECT_LT(ra.right(), rs.left());
  }
}

TEST(HomePageView, ButtonsRaiseTheirViewKeys) {
  test::QmlFixture f(kHomeQml, QSize(1024, 576));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  f.grab();
  // The setup button raises "config", not a key matching its name. The three keys differ, so a
  // value left from the previous click cannot pass for the next.
  for (auto [name, key] : {std::pair{"dashboard_button", "dash"}, std::pair{"analysis_button", "analysis"},
                           std::pair{"setup_button", "config"}}) {
    auto* b = f.find(name);
    ASSERT_TRUE(b);
    click(f.view(), b->mapToScene(QPointF(b->width() / 2, b->height() / 2)));
    EXPECT_EQ(f.root()->property("chosen").toString(), key);
  }
  HomePageModel model;
  QStringList raised;
  QObject::connect(&model, &HomePageModel::on_select_view, [&](const QString& v) { raised << v; });
  // The model on its own, without a view, passes the given key on through its signal exactly once.
  model.show_view("dash");
  EXPECT_EQ(raised, QStringList{"dash"});
}

}  // namespace
