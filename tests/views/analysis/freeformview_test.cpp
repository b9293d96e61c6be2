// The freeform layout: the geometry rules as tables (corner resizing, centre clamping, fractions), stored
// frames placed and written back to front, restacking, a new gauge's frame, the lock, and offscreen a
// corner drag and a move half off the page that snaps back on release.
#include "views/analysis/freeformview.h"

#include "support/fixture_data_source.h"
#include "support/frame_clock.h"
#include "support/ui/input.h"
#include "support/ui/render.h"
#include "support/wait.h"
#include "uix/toast.h"
#include "uix/widget_cache.h"

#include <gtest/gtest.h>

#include <QQuickView>
#include <QSignalSpy>

namespace velquist {
namespace freeformview_test {

using freeform::Corner;
using freeform::Drag;

TEST(FreeformGeometry, CornerResizeMovesOnlyTheDraggedEdgesAndKeepsEachAxisInBounds) {
  const QSizeF page(1000, 800);
  const QRectF frame(100, 100, 300, 200);  // lower-left corner, y up
  struct Case {
    Corner corner;
    QPointF start, touch;
    QRectF expected;
  };
  // Touches start on the handle: its offset is the start minus the frame's lower-left corner.
  const std::vector<Case> cases = {
      {Corner::TopRight, {395, 295}, {445, 295}, {100, 100, 350, 200}},
      {Corner::TopRight, {395, 295}, {395, 325}, {100, 100, 300, 230}},
      // The right edge would pass the page's: that axis stays.
      {Corner::TopRight, {395, 295}, {1105, 295}, frame},
      // The top-left corner keeps the right edge where it was from the first move on.
      {Corner::TopLeft, {105, 295}, {95, 295}, {90, 100, 310, 200}},
      {Corner::TopLeft, {105, 295}, {55, 315}, {50, 100, 350, 220}},
      {Corner::BottomLeft, {105, 105}, {85, 125}, {80, 120, 320, 180}},
      {Corner::BottomRight, {395, 105}, {415, 85}, {100, 80, 320, 220}},
      // Smaller than the minimum: unchanged.
      {Corner::BottomRight, {395, 105}, {95, 105}, frame},
      // Below the page's lower edge: the height stays, the width changes.
      {Corner::BottomRight, {395, 105}, {405, -10}, {100, 100, 310, 200}},
  };
  for (const Case& c : cases) {
    Drag drag{c.corner, c.start, c.start - frame.topLeft(), frame.size()};
    EXPECT_EQ(freeform::corner_resize(drag, c.touch, frame, page, 60), c.expected)
        << freeform::corner_name(c.corner) << " to " << c.touch.x() << "," << c.touch.y();
  }
}

TEST(FreeformGeometry, CentresAreClampedSoFramesLieOnThePage) {
  struct Case {
    double center, size, expected;
  };
  for (const Case& c : {Case{0.9, 0.5, 0.75}, Case{0.1, 0.5, 0.25}, Case{0.5, 0.5, 0.5}, Case{0.3, 1.0, 0.5},
                        Case{-2, 0.2, 0.1}}) {
    EXPECT_DOUBLE_EQ(freeform::clamp_center(c.center, c.size), c.expected) << c.center << " " << c.size;
  }
  // A frame half off the right of the page comes back inside.
  const auto f = freeform::to_fractions(QRectF(800, 100, 400, 200), QSizeF(1000, 800));
  EXPECT_DOUBLE_EQ(f.size_x, 0.4);
  EXPECT_DOUBLE_EQ(f.center_x, 0.8);
  EXPECT_DOUBLE_EQ(f.center_y, 0.25);
  EXPECT_EQ(freeform::corner_points(Corner::BottomRight), (std::vector<QPointF>{{0, 0}, {1, 1}, {1, 0}}));
}

Json entry(const char* type, double cx, double cy, double sx, double sy) {
  return {{"center_x", cx}, {"center_y", cy}, {"size_hint_x", sx}, {"size_hint_y", sy},
          {"config", {{"Gauge Type", {{"gauge", type}}}}}};
}

class FreeformViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    page.datastore = &source;
    page.setSize({1000, 800});
  }
  void TearDown() override {
    WidgetCache::clear();
  }
  std::vector<std::string> order(const Json& config) {
    std::vector<std::string> out;
    for (const Json& e : config["gauges"]) out.push_back(e["config"]["Gauge Type"]["gauge"].get<std::string>());
    return out;
  }

  test::ScopedFrameClock clock;
  test::FixtureDataSource source;
  FreeformView page;
};

TEST_F(FreeformViewTest, StoredFramesArePlacedClampedAndWrittenBackToFront) {
  page.preset_config = Json{{"dash_type", "freeform"},
                            {"gauges", {entry("Raw Channels", 0.9, 0.5, 0.5, 0.5), entry("Digital", 0.5, 0.5, 0.2, 0.2),
                                        entry("Line Chart", 0.3, 0.3, 0.4, 0.4)}}};
  page.init_view();
  const auto frames = page.frame_list();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_DOUBLE_EQ(frames[0]->hints().center_x, 0.75);
  EXPECT_DOUBLE_EQ(frames[0]->x(), 500);
  EXPECT_DOUBLE_EQ(frames[0]->width(), 500);
  // y is measured from the page's bottom: a frame centred at 0.3 of 800 with height 320 has its top at 400.
  EXPECT_DOUBLE_EQ(frames[2]->y(), 800 - (0.3 * 800 + 160));
  // The last entry is the frontmost; raising the back frame to the top makes it the last entry.
  EXPECT_EQ(page.gauge_container(), page.frames());
  page.update_z_index(frames[0]->get_gauge(), "RAISE TO TOP");
  const Json config = page.get_page_config();
  EXPECT_EQ(order(config), (std::vector<std::string>{"Digital", "Line Chart", "Raw Channels"}));
  EXPECT_DOUBLE_EQ(config["gauges"][2]["center_x"].get<double>(), 0.75);
  EXPECT_EQ(config["dash_type"], "freeform");
}

TEST_F(FreeformViewTest, ANewGaugesFrameIsCentredAtHalfSizeAndCancellingRemovesIt) {
  page.init_view();
  EXPECT_TRUE(page.frame_list().empty());
  page.add_new_gauge();
  ASSERT_EQ(page.frame_list().size(), 1u);
  FreeScatter* frame = page.frame_list()[0];
  const auto h = frame->hints();
  EXPECT_EQ((std::vector<double>{h.center_x, h.center_y, h.size_x, h.size_y}), (std::vector<double>{0.5, 0.5, 0.5, 0.5}));
  EXPECT_EQ(QRectF(frame->position(), frame->size()), QRectF(250, 200, 500, 400));
  clock.tick();
  ASSERT_TRUE(frame->get_gauge()->editor());
  frame->get_gauge()->editor_cancel();
  EXPECT_TRUE(page.frame_list().empty());
  clock.advance(0.2);
  EXPECT_TRUE(page.empty_gauges());
}

TEST_F(FreeformViewTest, LockingHidesFramesAndRefusesNewGaugesAndFramesKeepTheirFractions) {
  page.preset_config = Json{{"gauges", {entry("Raw Channels", 0.25, 0.5, 0.5, 1.0)}}};
  page.init_view();
  FreeScatter* frame = page.frame_list()[0];
  clock.advance(1);
  EXPECT_DOUBLE_EQ(frame->background_alpha(), FreeScatter::UNLOCKED_ALPHA);
  page.set_locked(true);
  clock.advance(0.5);
  EXPECT_DOUBLE_EQ(frame->background_alpha(), 0);
  EXPECT_TRUE(frame->get_gauge()->locked());
  clock.advance(2.5);
  EXPECT_DOUBLE_EQ(frame->handle_alpha(), 0);
  // A locked frame passes every touch on.
  EXPECT_FALSE(frame->touch_down(1, {100, 400}));
  QSignalSpy toasts(Toast::instance(), &Toast::shown);
  page.add_new_gauge();
  EXPECT_EQ(page.frame_list().size(), 1u);
  ASSERT_TRUE(test::wait_until([&] { return toasts.size() == 1; }, std::chrono::seconds(10), "toast"));
  EXPECT_EQ(toasts.at(0).at(0).toString(), "Dashboard Locked");
  // A new aspect ratio: the frame keeps its fractions.
  page.setSize({600, 600});
  EXPECT_EQ(QRectF(frame->position(), frame->size()), QRectF(0, 0, 300, 600));
}

TEST_F(FreeformViewTest, OneFrameIsEditedAtATimeByOneTouch) {
  page.preset_config = Json{{"gauges", {entry("Raw Channels", 0.25, 0.5, 0.4, 0.4), entry("Digital", 0.75, 0.5, 0.4, 0.4)}}};
  page.init_view();
  auto frames = page.frame_list();
  ASSERT_TRUE(frames[0]->touch_down(1, {250, 400}));
  EXPECT_TRUE(page.gauge_editing());
  EXPECT_FALSE(frames[0]->active_corner().has_value());
  // Another frame and a second finger are consumed and ignored.
  EXPECT_TRUE(frames[1]->touch_down(2, {750, 400}));
  EXPECT_TRUE(frames[0]->touch_down(3, {260, 410}));
  EXPECT_EQ(frames[0]->held_touches(), 1u);
  EXPECT_EQ(frames[1]->held_touches(), 0u);
  // A move outside the page changes nothing.
  const QPointF before = frames[0]->position();
  EXPECT_TRUE(frames[0]->touch_move(1, {-5, 400}));
  EXPECT_EQ(frames[0]->position(), before);
  EXPECT_TRUE(frames[0]->touch_move(1, {300, 380}));
  EXPECT_EQ(frames[0]->position(), before + QPointF(50, -20));
  EXPECT_TRUE(frames[0]->touch_up(1, {300, 380}));
  EXPECT_FALSE(page.gauge_editing());
  clock.advance(0.2);
  EXPECT_TRUE(frames[0]->at_rest());
  EXPECT_DOUBLE_EQ(frames[0]->hints().center_x, 0.3);
}

// Offscreen, with synthetic touches from a registered touch device through the window.
TEST(FreeformViewRender, ACornerDragResizesAndAMoveOffThePageSnapsBackOnRelease) {
  test::ScopedFrameClock clock;
  {
    test::FixtureDataSource source;
    test::QmlFixture f(R"(
      import QtQuick
      import Velquist
      Item { FreeformView { objectName: "page"; anchors.fill: parent } }
    )",
                       QSize(1000, 800));
    auto* page = qobject_cast<FreeformView*>(test::child(f, "page"));
    ASSERT_TRUE(page);
    page->datastore = &source;
    page->preset_config = Json{{"gauges", {entry("Raw Channels", 0.5, 0.5, 0.4, 0.4)}}};
    page->init_view();
    clock.advance(1);
    FreeScatter* frame = page->frame_list().at(0);
    ASSERT_EQ(QRectF(frame->position(), frame->size()), QRectF(300, 240, 400, 320));
    QQuickWindow* window = f.view();
    const double s = frame->corner_size();
    // The top-right handle, 50 pixels to the right.
    const QPointF handle(700 - s / 2, 240 + s / 2);
    test::touch_press(window, 0, handle);
    ASSERT_TRUE(test::wait_until([&] { return frame->held_touches() == 1u; }, std::chrono::seconds(5), "frame held"));
    EXPECT_EQ(frame->active_corner(), Corner::TopRight);
    test::touch_move(window, 0, handle + QPointF(50, 0));
    ASSERT_TRUE(test::wait_until([&] { return frame->width() == 450; }, std::chrono::seconds(5), "frame widened"));
    EXPECT_EQ(frame->x(), 300);
    test::touch_release(window, 0, handle + QPointF(50, 0));
    ASSERT_TRUE(test::wait_until([&] { return frame->held_touches() == 0u; }, std::chrono::seconds(5), "released"));
    f.grab("freeform_frame_resized");
    // Moved from its middle far to the right, past the page's edge, then let go: back inside.
    const QPointF middle(525, 400);
    test::touch_press(window, 1, middle);
    test::touch_move(window, 1, middle + QPointF(300, 0));
    ASSERT_TRUE(test::wait_until([&] { return frame->x() >= 599; }, std::chrono::seconds(5), "frame moved"));
    test::touch_release(window, 1, middle + QPointF(300, 0));
    ASSERT_TRUE(test::wait_until([&] { return frame->at_rest(); }, std::chrono::seconds(5), "at rest"));
    EXPECT_DOUBLE_EQ(frame->x() + frame->width(), 1000);
    EXPECT_DOUBLE_EQ(frame->width(), 450);
  }
}

}  // namespace freeformview_test
}  // namespace velquist
