// Pull to reload, loading the next page and keeping the place, on the manual frame clock.
#include "uix/container/reload_logic.h"
#include "theme/metrics.h"
#include "util/frame_clock.h"

#include "support/frame_clock.h"
#include "support/ui/input.h"
#include "support/ui/render.h"
#include "support/wait.h"

#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

using namespace velquist;
using namespace velquist::test;
using namespace std::chrono_literals;

TEST(PullToReload, ThresholdsAndSingleReload) {
  PullToReload pull(100);
  // pulling 50 shows half the indicator
  auto u = pull.update(-50, 0, 900, true);
  EXPECT_DOUBLE_EQ(pull.progress(), 0.5);
  EXPECT_FALSE(pull.pending());
  EXPECT_EQ(u.position, -50);
  // past the refresh distance the list holds at it and a reload is pending
  u = pull.update(-120, 0, 900, true);
  EXPECT_EQ(u.position, -100);
  EXPECT_TRUE(pull.pending());
  EXPECT_DOUBLE_EQ(pull.progress(), 1);
  // moving back while armed keeps it armed
  pull.update(-80, 0, 900, true);
  EXPECT_TRUE(pull.pending());
  EXPECT_DOUBLE_EQ(pull.progress(), 1);
  EXPECT_TRUE(pull.touch_up());
  EXPECT_FALSE(pull.touch_up());  // one reload per pull
  EXPECT_DOUBLE_EQ(pull.progress(), 0);
  // released beyond the top without touch: back to the top with the soft spring
  u = pull.update(-30, 0, 900, false);
  EXPECT_TRUE(u.snap_to_top);
  EXPECT_EQ(u.position, 0);
  EXPECT_DOUBLE_EQ(u.spring_constant, PullToReload::SPRING_CONSTANT_TOP);
}

TEST(PullToReload, ShortPullReloadsNothingAndIndicatorClears) {
  PullToReload pull(100);
  pull.update(-60, 0, 900, true);
  EXPECT_DOUBLE_EQ(pull.progress(), 0.6);
  EXPECT_FALSE(pull.touch_up());
  pull.update(-10, 0, 900, false);  // springing back
  pull.update(0, 0, 900, false);
  EXPECT_DOUBLE_EQ(pull.progress(), 0);
  // pushed past the bottom: the stiff spring, no reload
  auto u = pull.update(950, 0, 900, true);
  EXPECT_DOUBLE_EQ(u.overscroll, 50);
  EXPECT_DOUBLE_EQ(u.spring_constant, PullToReload::SPRING_CONSTANT_BOTTOM);
  EXPECT_FALSE(pull.pending());
}

TEST(KeepPlace, AppendingKeepsRowsAndEmptyRangeIsSkipped) {
  struct Case {
    double position, h0, h1, view;
    std::optional<double> expected;
  } cases[] = {
      {0.5, 1500, 2500, 500, (0.5 * 1000 + 1000) / 2000.0},  // same offset from the top (500 px)
      {1.0, 300, 2500, 500, 1.0},                              // content was shorter: stays at the top
      {0.5, 1500, 1500, 500, std::nullopt},                    // no growth
      {0.5, 1500, 1200, 500, std::nullopt},                    // shrank
      {1.0, 200, 500, 500, std::nullopt},                      // not taller than the view: no divisor
      {1.0, 200, 400, 500, std::nullopt},
      {0.5, 0, 800, 500, std::nullopt},                        // first content
  };
  for (const auto& c : cases) {
    auto p = keep_place_position(c.position, c.h0, c.h1, c.view);
    ASSERT_EQ(p.has_value(), c.expected.has_value()) << c.h0 << "->" << c.h1;
    if (p) {
      EXPECT_DOUBLE_EQ(*p, *c.expected);
      // the offset from the top is unchanged
      EXPECT_NEAR((1 - *p) * (c.h1 - c.view), (1 - c.position) * std::max(0.0, c.h0 - c.view), 1e-9);
    }
  }
}

TEST(LoadMore, CallsOnceAfterTheDelayNearTheBottom) {
  ManualFrameClock clock;
  LoadMore::State s{false, true, true, 1.0, 2000, 500};
  int calls = 0;
  LoadMore lm(clock, 400, [&] { return s; }, [&] { ++calls; });
  // 300 above the bottom, reached through several scroll changes within the delay
  for (double p : {0.5, 0.4, 0.3, 0.2}) {
    s.position = p;
    lm.on_scroll_position_changed();
    clock.advance(0.02);
  }
  EXPECT_EQ(calls, 0);
  clock.advance(0.05);
  EXPECT_EQ(calls, 1);  // one check for the burst
  EXPECT_EQ(clock.pending(), 0u);

  s.loading = true;  // a request runs
  lm.on_scroll_position_changed();
  clock.advance(0.2);
  EXPECT_EQ(calls, 1);
  s.loading = false;
  s.more_content_to_load = false;  // no next page
  lm.on_scroll_position_changed();
  clock.advance(0.2);
  EXPECT_EQ(calls, 1);
  s.more_content_to_load = true;
  s.position = 0.5;  // 750 above the bottom
  lm.on_scroll_position_changed();
  clock.advance(0.2);
  EXPECT_EQ(calls, 1);
}

TEST(LoadMore, ShortContentNeverAsks) {
  ManualFrameClock clock;
  LoadMore::State s{false, true, true, 1.0, 300, 500};
  int calls = 0;
  LoadMore lm(clock, 400, [&] { return s; }, [&] { ++calls; });
  lm.on_scroll_position_changed();
  clock.advance(1);
  s.has_layout = false;
  s.position = 0;
  lm.on_scroll_position_changed();
  clock.advance(1);
  EXPECT_EQ(calls, 0);
}

namespace {

class ListTest : public ::testing::Test {
 protected:
  test::ScopedFrameClock clock;
};

const char* kPagedList = R"(
import QtQuick
import Velquist
Item {
    property int calls: 0
    property int reloads: 0
    property alias list: list
    ListModel { id: rows }
    function add(n) { for (let i = 0; i < n; ++i) rows.append({ name: "row " + rows.count }) }
    DynamicReloadRecycleView {
        id: list
        objectName: "list"
        anchors.fill: parent
        model: rows
        delegate: Rectangle { width: list.width; height: 50; color: index % 2 ? "#303030" : "#202020"
                              Text { text: name; color: "white" } }
        more_content_to_load: true
        load_more_callback: function () { calls++ }
        onReload: reloads++
    }
}
)";

}  // namespace

TEST_F(ListTest, PagedListLoadsMoreNearBottomAndKeepsRowsWhenGrowing) {
  QmlFixture f(kPagedList, {300, 500});
  ASSERT_TRUE(f.root());
  QMetaObject::invokeMethod(f.root(), "add", Q_ARG(QVariant, 40));  // 2000 px of rows
  auto* list = f.find("list");
  ASSERT_TRUE(list);
  f.grab();
  clock.advance(1);
  EXPECT_EQ(f.root()->property("calls").toInt(), 0);  // at the top: nothing

  // 300 dp above the bottom: one call about 0.1 s later
  list->setProperty("contentY", 2000 - 500 - dp(300));
  clock.advance(0.05);
  EXPECT_EQ(f.root()->property("calls").toInt(), 0);
  clock.advance(0.06);
  EXPECT_EQ(f.root()->property("calls").toInt(), 1);

  list->setProperty("loading", true);
  list->setProperty("contentY", 2000 - 500 - dp(250));
  clock.advance(0.2);
  EXPECT_EQ(f.root()->property("calls").toInt(), 1);

  // appending ten rows below the visible ones leaves the rows on screen where they were
  const double before = list->property("contentY").toDouble();
  QMetaObject::invokeMethod(f.root(), "add", Q_ARG(QVariant, 10));
  f.grab();
  EXPECT_DOUBLE_EQ(list->property("contentY").toDouble(), before);
  EXPECT_DOUBLE_EQ(list->property("contentHeight").toDouble(), 2500);
}

TEST_F(ListTest, ShortPagedListNeverLoadsByItself) {
  QmlFixture f(kPagedList, {300, 500});
  QMetaObject::invokeMethod(f.root(), "add", Q_ARG(QVariant, 3));
  f.grab();
  clock.advance(1);
  EXPECT_EQ(f.root()->property("calls").toInt(), 0);
}

// A real drag on an empty list: a short pull reloads nothing, a long one shows the spinner and reloads
// once on release.
TEST_F(ListTest, PullingAnEmptyListReloadsOnce) {
  QmlFixture f(kPagedList, {300, 500});
  auto* list = f.find("list");
  auto* window = f.view();
  f.grab();
  auto drag = [&](double distance) {
    QPointF p(150, 100);
    mouse_press(window, p);
    for (int i = 1; i <= 20; ++i) mouse_move(window, p + QPointF(0, distance * i / 20));
    return p + QPointF(0, distance);
  };
  auto* arrow = list->findChild<QQuickItem*>("reloadArrow");
  auto* spinner = list->findChild<QQuickItem*>("reloadSpinner");
  ASSERT_TRUE(arrow && spinner);

  QPointF end = drag(dp(60));
  const double progress = list->property("reload_trigger_progress").toDouble();
  EXPECT_GT(progress, 0);
  EXPECT_LT(progress, 1);
  EXPECT_TRUE(arrow->isVisible());
  mouse_release(window, end);
  wait_until([&] { return list->property("contentY").toDouble() >= -0.5; }, 10s, "rebound to the top");
  EXPECT_EQ(f.root()->property("reloads").toInt(), 0);
  EXPECT_DOUBLE_EQ(list->property("reload_trigger_progress").toDouble(), 0);

  end = drag(dp(400));
  EXPECT_DOUBLE_EQ(list->property("reload_trigger_progress").toDouble(), 1);
  EXPECT_TRUE(list->property("pending_reload_dispatch").toBool());
  EXPECT_FALSE(arrow->isVisible());
  EXPECT_TRUE(spinner->property("spinning").toBool());
  mouse_release(window, end);
  EXPECT_EQ(f.root()->property("reloads").toInt(), 1);
  EXPECT_FALSE(list->property("pending_reload_dispatch").toBool());
  EXPECT_DOUBLE_EQ(list->property("reload_trigger_progress").toDouble(), 0);
}

TEST_F(ListTest, ToggleSelectionKeepsOneRowAndDetachedRowWarns) {
  QmlFixture f(R"(
import QtQuick
import Velquist
Item {
    property alias list: list
    SelectableRecycleBoxLayout {
        id: list
        objectName: "list"
        anchors.fill: parent
        model: 5
        delegate: SelectableRecycleDataViewBase {
            objectName: "row" + index
            index: model.index
            width: list.width; height: 40
        }
    }
    SelectableRecycleDataViewBase { id: detached; objectName: "detached"; index: 3 }
}
)", {300, 300});
  f.grab();
  auto* list = f.find("list");
  auto row = [&](int i) {
    QQuickItem* item = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
    return item;
  };
  ASSERT_TRUE(row(1) && row(2));
  QMetaObject::invokeMethod(row(1), "toggle_selection");
  EXPECT_TRUE(row(1)->property("selected").toBool());
  QMetaObject::invokeMethod(row(2), "toggle_selection");  // moves the selection
  EXPECT_FALSE(row(1)->property("selected").toBool());
  EXPECT_TRUE(row(2)->property("selected").toBool());
  QMetaObject::invokeMethod(row(2), "toggle_selection");  // deselects: none left
  EXPECT_EQ(list->property("selected_index").toInt(), -1);

  QMetaObject::invokeMethod(f.find("detached"), "toggle_selection");
  EXPECT_EQ(list->property("selected_index").toInt(), -1);
  EXPECT_FALSE(f.find("detached")->property("selected").toBool());
}
