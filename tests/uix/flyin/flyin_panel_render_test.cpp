// The fly-in panel in a real window on the manual frame clock: slides, the scheduled hide and what
// cancels it, Escape only while the panel is shown on the current screen, resizing, and its widgets.
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include "support/frame_clock.h"
#include "support/ui/dialog_host.h"
#include "support/ui/render.h"
#include "support/wait.h"
#include "theme/metrics.h"
#include "uix/ui_input.h"
#include "uix/flyin/flyin_panel_controller.h"
#include "uix/dialog/alert_view.h"

using velquist::FlyinPanelController;
using velquist::test::QmlFixture;
namespace in = velquist::test;

namespace flyin_panel_render_test {

// Each test loads a 200 wide panel into an 800 x 480 window and drives it through its controller
// or through real pointer and key input. Between steps it advances the manual clock, then reads
// the controller's flags and the x of the sliding item. The 0.5 s slide therefore takes no real
// waiting; window resizes and dialogs do, through the wait helpers. Advances meant to complete a
// slide or a delay add kEpsilon, so that the clock lands past the end and not on it.
constexpr double kEpsilon = 0.005;

// The first child declared in FlyinPanel ends up in its content item and the second in its handle
// item, so their order matters. The two solid colours are what the pixel probes look for, and the
// screen item paints nothing itself, so the root's colour shows wherever the panel is not.
const char* kPanel = R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquist
Rectangle {
    id: root
    color: "#151515"
    Material.theme: Material.Dark
    Component.onCompleted: AlertView.host = root
    Item {
        objectName: "screen"
        anchors.fill: parent
        FlyinPanel {
            objectName: "panel"
            width: 200
            height: parent.height
            Rectangle { objectName: "content_widget"; color: "#1976D2" }
            Label {
                objectName: "handle_widget"
                text: "Laps"
                rotation: -90
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
}
)";

class FlyinPanelRender : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock member is declared before the fixture, so it is in place before the scene loads
    // and is destroyed after it. A failed ASSERT in SetUp keeps the test body from running, so the
    // tests use these pointers unchecked.
    f_ = std::make_unique<QmlFixture>(kPanel, QSize(800, 480));
    ASSERT_TRUE(f_->root()) << f_->errors().toStdString();
    panel_ = f_->find("panel");
    ASSERT_TRUE(panel_);
    ctl_ = panel_->property("controller").value<FlyinPanelController*>();
    ASSERT_TRUE(ctl_);
    flyin_ = f_->find("flyin");
    ASSERT_TRUE(flyin_);
  }
  double flyin_x() const { return flyin_->x(); }
  // Measured in the panel's own coordinates: if dp(20) is 20, the sliding part rests at 200 - 20 =
  // 180, which leaves its left 20 pixels in view as the handle.
  double hidden_x() const { return panel_->width() - velquist::dp(20); }
  void advance(double s) { clock_.advance(s); }
  void escape() { in::key(f_->view(), Qt::Key_Escape); }
  void resize(int width) {
    f_->view()->resize(width, 480);
    // The window takes its new size through events, so a test that read positions at once could
    // still see the old layout.
    in::wait_until([&] { return panel_->x() == width - 200; }, std::chrono::seconds(3), "panel follows the window");
  }

  velquist::test::ScopedFrameClock clock_;
  std::unique_ptr<QmlFixture> f_;
  QQuickItem* panel_ = nullptr;
  QQuickItem* flyin_ = nullptr;
  FlyinPanelController* ctl_ = nullptr;
};

TEST_F(FlyinPanelRender, StartsShownAtTheRightEdgeWithItsWidgetsInPlace) {
  EXPECT_EQ(panel_->x(), 600);
  EXPECT_FALSE(ctl_->is_hidden());
  EXPECT_EQ(flyin_x(), 0);
  auto* content = f_->find("content_widget");
  auto* handle = f_->find("handle_widget");
  ASSERT_TRUE(content && handle);
  EXPECT_EQ(content->parentItem(), f_->find("content"));
  EXPECT_EQ(handle->parentItem(), f_->find("handle"));
  EXPECT_EQ(content->width(), 200 - velquist::dp(20));
  EXPECT_EQ(content->height(), 480);
  EXPECT_TRUE(ctl_->esc_handler_bound());
  const QImage shot = f_->grab("flyin_panel_shown");
  EXPECT_EQ(shot.pixelColor(700, 240), QColor("#1976D2"));
}

TEST_F(FlyinPanelRender, SlidesOutAndInAndTheFlagChangesWhenASlideEnds) {
  ctl_->hide();
  // The Escape handler goes when the slide starts, whereas is_hidden() turns true when it ends, so
  // for half a second the two disagree.
  EXPECT_FALSE(ctl_->esc_handler_bound());
  advance(0.25);
  EXPECT_FALSE(ctl_->is_hidden());
  EXPECT_GT(flyin_x(), 0);
  EXPECT_LT(flyin_x(), hidden_x());
  advance(0.25 + kEpsilon);
  EXPECT_TRUE(ctl_->is_hidden());
  EXPECT_DOUBLE_EQ(flyin_x(), hidden_x());
  const QImage shot = f_->grab("flyin_panel_hidden");
  EXPECT_EQ(shot.pixelColor(700, 240), QColor("#151515")) << "the screen shows where the panel was";

  // A release on the handle slides it in again.
  in::click(f_->view(), QPointF(800 - velquist::dp(10), 240));
  EXPECT_TRUE(ctl_->esc_handler_bound());
  advance(0.5 + kEpsilon);
  EXPECT_FALSE(ctl_->is_hidden());
  EXPECT_DOUBLE_EQ(flyin_x(), 0);
}

TEST_F(FlyinPanelRender, ScheduledHideIsRefusedSoonAfterShowingKeepsItsDeadlineAndYieldsToThePointer) {
  ctl_->show();
  // Requests are refused for a time counted from show(): one at 0.3 s is dropped, one at 0.6 s is
  // taken.
  advance(0.3);
  ctl_->schedule_hide();
  EXPECT_FALSE(ctl_->hide_scheduled()) << "0.3 s after showing";
  advance(0.3);
  ctl_->schedule_hide();
  ASSERT_TRUE(ctl_->hide_scheduled());
  advance(0.5);
  ctl_->schedule_hide();  // neither restarts nor adds a timer
  // The clock is now 1.005 s past the accepted request. Had the second request restarted the
  // delay, the hide would still be pending here.
  advance(0.5 + kEpsilon);
  EXPECT_FALSE(ctl_->hide_scheduled());
  advance(0.5 + kEpsilon);
  EXPECT_TRUE(ctl_->is_hidden()) << "hidden 1.0 s after the first request, plus the slide";

  // The pointer onto the sliding part cancels a pending hide; elsewhere it does not.
  ctl_->show();
  advance(0.6);
  ctl_->schedule_hide();
  in::move_to(f_->view(), QPointF(300, 240));
  EXPECT_TRUE(ctl_->hide_scheduled());
  in::move_to(f_->view(), QPointF(700, 240));
  EXPECT_FALSE(ctl_->hide_scheduled());
  // Two seconds cover the 1.0 s delay and the 0.5 s slide, so a hide that had survived the pointer
  // would show by now.
  advance(2);
  EXPECT_FALSE(ctl_->is_hidden());
  EXPECT_DOUBLE_EQ(flyin_x(), 0);
}

TEST_F(FlyinPanelRender, HideNowPlacesTheHandleAtOnceAndStopsAScheduledHide) {
  // No show() came before this, so the refusal time does not apply and the request is taken at
  // once.
  ctl_->schedule_hide();
  ASSERT_TRUE(ctl_->hide_scheduled());
  ctl_->hide(true);
  EXPECT_TRUE(ctl_->is_hidden());
  EXPECT_DOUBLE_EQ(flyin_x(), hidden_x());
  EXPECT_FALSE(ctl_->hide_scheduled());
  EXPECT_TRUE(ctl_->flyin_collide_point(hidden_x() + 1, 10));
  EXPECT_FALSE(ctl_->flyin_collide_point(hidden_x() - 1, 10)) << "the area the sliding part has left";
}

TEST_F(FlyinPanelRender, SecondToggleDuringTheFirstSlideStartsTheSameSlideAgain) {
  ctl_->toggle();
  advance(0.2);
  const double part_way = flyin_x();
  ASSERT_FALSE(ctl_->is_hidden());
  ctl_->toggle();  // the flag is still false: hide again, from where the slide is
  // This is 0.6 s after the first toggle but 0.4 s after the second. A slide that had kept its
  // first start would be over.
  advance(0.4);
  EXPECT_FALSE(ctl_->is_hidden()) << "the slide restarted with the second toggle";
  EXPECT_GT(flyin_x(), part_way);
  advance(0.1 + kEpsilon);
  EXPECT_TRUE(ctl_->is_hidden());
  EXPECT_DOUBLE_EQ(flyin_x(), hidden_x());
}

TEST_F(FlyinPanelRender, EscapeHidesOnlyWhileShownOnTheCurrentScreenAndNeverUnderADialog) {
  f_->view()->requestActivate();
  // A dialog above the panel takes Escape; the panel stays.
  velquist::Dialogs dialogs(*f_->view()->engine());
  QObject* dialog = dialogs.ok_popup("Title", "Message");
  ASSERT_TRUE(in::wait_opened(dialog));
  escape();
  EXPECT_TRUE(in::wait_closed(dialog));
  // Longer than a slide, so an Escape that had reached the panel as well as the dialog would have
  // hidden it by the next check.
  advance(1);
  EXPECT_FALSE(ctl_->is_hidden());

  // A screen that is not current hides its panel from the keyboard.
  f_->find("screen")->setVisible(false);
  // Hiding the screen item makes the panel inside it invisible too, and that alone unbinds the
  // handler; the controller's hidden flag stays false.
  EXPECT_FALSE(ctl_->esc_handler_bound());
  escape();
  advance(1);
  EXPECT_FALSE(ctl_->is_hidden());
  f_->find("screen")->setVisible(true);
  EXPECT_TRUE(ctl_->esc_handler_bound());

  escape();
  advance(0.5 + kEpsilon);
  EXPECT_TRUE(ctl_->is_hidden());
  EXPECT_FALSE(ctl_->esc_handler_bound()) << "hidden: Escape is the application's again";
}

TEST_F(FlyinPanelRender, ResizingWhileHiddenKeepsTheHandleWidthVisible) {
  ctl_->hide(true);
  // Growing and shrinking are both tried. The panel moves to width - 200 and the sliding part
  // keeps its offset inside it, so its left edge lands at width - dp(20). The loop ends at 640,
  // which the check after show() relies on.
  for (int width : {1000, 640}) {
    resize(width);
    EXPECT_DOUBLE_EQ(flyin_->mapToScene(QPointF(0, 0)).x(), width - velquist::dp(20)) << width;
  }
  ctl_->show();
  advance(0.5 + kEpsilon);
  EXPECT_DOUBLE_EQ(flyin_->mapToScene(QPointF(0, 0)).x(), 640 - 200);
  resize(900);
  EXPECT_DOUBLE_EQ(flyin_->mapToScene(QPointF(0, 0)).x(), 900 - 200) << "shown: right edges together";
}

TEST_F(FlyinPanelRender, AThirdWidgetIsRefused) {
  QQuickItem extra;
  try {
    // The panel from the fixture already has its content and handle, so one more widget is too
    // many.
    ctl_->add_widget(&extra);
    ADD_FAILURE() << "no exception";
  } catch (const velquist::FlyinPanelException& e) {
    EXPECT_STREQ(e.what(), "Can only add one content widget and one handle widget to FlyinPanel");
  }

  QList<QQmlError> warnings;
  // Connected before create(), because the refusal is reported while the children are being added.
  // From QML it arrives as an engine warning and not as an exception, and the panel object is
  // still created.
  QObject::connect(f_->view()->engine(), &QQmlEngine::warnings,
                   [&](const QList<QQmlError>& w) { warnings += w; });
  QQmlComponent c(f_->view()->engine());
  c.setData(R"(
import QtQuick
import Velquist
FlyinPanel { width: 100; height: 100; Item {} Item {} Item { objectName: "third" } }
)", QUrl("qrc:/test/ThreeWidgets.qml"));
  std::unique_ptr<QObject> panel(c.create());
  ASSERT_TRUE(panel) << c.errorString().toStdString();
  ASSERT_FALSE(warnings.isEmpty());
  EXPECT_TRUE(warnings.first().description().contains("Can only add one content widget")) << warnings.first().toString().toStdString();
}

}  // namespace flyin_panel_render_test
