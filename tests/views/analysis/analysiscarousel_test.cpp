// The page carousel's load_slide rules and wrap, the page type factory, the lock button's colours and
// glyphs, and the page settings form's ratios.
#include "views/analysis/analysiscarousel.h"

#include "support/frame_clock.h"
#include "support/ui/input.h"
#include "support/ui/render.h"
#include "support/wait.h"
#include "views/analysis/flowgaugeview.h"
#include "views/analysis/freeformview.h"

#include <gtest/gtest.h>

#include <QQuickView>

namespace velquist {
namespace analysiscarousel_test {

// Runs the real classes and checks their state after each call. The carousel tests share a fixture
// with three pages and a hand-driven clock: load_slide only starts a slide, clock.advance carries
// it on, and on_slide_loaded records the index that arrived. The other tests need no fixture, and
// the lock button's is the one that builds a QML scene and grabs a picture of it.
TEST(AnalysisViewFactory, CreatesPagesByTypeNameWithTheirPresetConfiguration) {
  const auto& mapping = AnalysisViewFactory::get_view_mapping();
  ASSERT_EQ(mapping.size(), 2u);
  EXPECT_EQ(mapping.at("flowgauge").title, "Grouped Layout");
  EXPECT_EQ(mapping.at("freeform").title, "Freeform Layout");
  std::unique_ptr<BaseConfigurableAnalysisPage> free(AnalysisViewFactory::create_view_for_type("freeform"));
  ASSERT_TRUE(dynamic_cast<FreeformView*>(free.get()));
  // Without a preset the optional stays empty, which differs from a preset whose gauges array is
  // empty.
  EXPECT_FALSE(free->preset_config.has_value());
  EXPECT_EQ(free->dash_type, "freeform");
  const Json preset = {{"dash_type", "flowgauge"}, {"gauges", Json::array()}};
  std::unique_ptr<BaseConfigurableAnalysisPage> flow(AnalysisViewFactory::create_view_for_type("flowgauge", preset));
  ASSERT_TRUE(dynamic_cast<FlowGaugeView*>(flow.get()));
  EXPECT_EQ(flow->preset_config, preset);
  // An unknown type name gives null, not a page of the default type, so callers must check the
  // result.
  EXPECT_EQ(AnalysisViewFactory::create_view_for_type("gridgauge"), nullptr);
  EXPECT_STREQ(AnalysisViewFactory::DEFAULT_VIEW_TYPE, "flowgauge");
}

class CarouselTest : public ::testing::Test {
 protected:
  void SetUp() override {
    carousel.setSize({800, 600});
    for (auto& p : pages) {
      p = std::make_unique<FlowGaugeView>();
      carousel.add_widget(p.get());
    }
    // Connected after the pages are added, so loaded starts empty whatever adding them reports.
    carousel.on_slide_loaded = [this](int i) { loaded.push_back(i); };
  }
  void TearDown() override {
    // The unique_ptrs own the pages, so each page leaves the item tree before its owner deletes
    // it.
    for (auto& p : pages) p->setParentItem(nullptr);
  }
  // Declared first and so destroyed last: the clock outlives the carousel and the pages.
  test::ScopedFrameClock clock;
  AnalysisCarousel carousel;
  std::unique_ptr<FlowGaugeView> pages[3];
  std::vector<int> loaded;
};

TEST_F(CarouselTest, LoadSlideIgnoresTheCurrentPageAndPagesItDoesNotHold) {
  EXPECT_EQ(carousel.current_slide(), pages[0].get());
  carousel.load_slide(pages[0].get());
  FlowGaugeView stranger;
  carousel.load_slide(&stranger);
  EXPECT_FALSE(carousel.animating());
  // Longer than a whole slide, which is over within 0.55 s below, so one started by mistake would
  // have ended and shown up in loaded.
  clock.advance(1);
  EXPECT_TRUE(loaded.empty());
  EXPECT_EQ(carousel.current_slide(), pages[0].get());
}

TEST_F(CarouselTest, FromTheLastPageNextAnimatesForwardsAndEndsOnTheFirst) {
  // set_index arrives at once: its index is recorded without advancing the clock.
  carousel.set_index(2);
  EXPECT_EQ(loaded, std::vector<int>{2});
  // The index falls from 2 to 0, so the direction has to come from "next" and not from comparing
  // indexes.
  carousel.load_slide(pages[0].get(), "next");
  clock.advance(0.25);
  // Forwards: the current page leaves to the left and the target comes in from the right.
  EXPECT_LT(pages[2]->x(), 0);
  EXPECT_GT(pages[0]->x(), 0);
  EXPECT_TRUE(pages[0]->isVisible());
  EXPECT_FALSE(pages[1]->isVisible());
  clock.advance(0.3);
  EXPECT_EQ(carousel.current_slide(), pages[0].get());
  EXPECT_EQ(loaded, (std::vector<int>{2, 0}));
  EXPECT_DOUBLE_EQ(pages[0]->x(), 0);
  EXPECT_FALSE(pages[2]->isVisible());
  // "prev" animates the other way and also ends on its target.
  carousel.load_slide(pages[1].get(), "prev");
  // Here the index rises from 0 to 1 while the pages move backwards, the opposite mismatch.
  clock.advance(0.25);
  EXPECT_GT(pages[0]->x(), 0);
  EXPECT_LT(pages[1]->x(), 0);
  clock.advance(0.3);
  EXPECT_EQ(carousel.current_slide(), pages[1].get());
}

TEST_F(CarouselTest, SwipeThresholdsFollowSwipeEnabled) {
  EXPECT_EQ(carousel.scroll_distance(), 10'000'000);
  EXPECT_EQ(carousel.scroll_timeout_ms(), 0);
  carousel.set_swipe_enabled(true);
  EXPECT_EQ(carousel.scroll_distance(), 20);
  EXPECT_EQ(carousel.scroll_timeout_ms(), 200);
}

TEST(PageSettingsForm, RatiosByDisplayNameAndTheNameLimit) {
  DashboardPageSettings form;
  EXPECT_EQ(form.dashboard_aspect_ratio(), "unconstrained");
  EXPECT_EQ(form.aspect_ratio_display_name(), "unconstrained");
  EXPECT_EQ(DashboardPageSettings::ratio_texts(), (QStringList{"unconstrained", "16:9", "4:3", "9:16", "3:4"}));
  EXPECT_EQ(DashboardPageSettings::ratio_display_names(),
            (QStringList{"unconstrained", "16:9 (horizontal)", "4:3 (horizontal)", "9:16 (vertical)", "3:4 (vertical)"}));
  // Choices count from 0 in the order of ratio_texts, so 3 is "9:16"; the display names must keep
  // the same order.
  form.choose_ratio(3);
  EXPECT_EQ(form.dashboard_aspect_ratio(), "9:16");
  EXPECT_EQ(form.aspect_ratio_display_name(), "9:16 (vertical)");
  // A name that is too long is cut, not refused: 30 characters become 25.
  form.set_dashboard_page_name(QString(30, QChar('a')));
  EXPECT_EQ(form.dashboard_page_name().size(), 25);
}

TEST(LockButton, RedClosedLockWhileLockedAndGreenOpenLockOtherwise) {
  test::QmlFixture f(R"(
    import QtQuick
    import Velquist
    Rectangle {
      color: "black"
      PreferencesLockComboButton { objectName: "combo"; x: 20; y: 20 }
    }
  )",
                     QSize(120, 120));
  QQuickItem* combo = test::child(f, "combo");
  QQuickItem* lock = test::child(f, "lock_button");
  ASSERT_TRUE(combo && lock);
  struct Case {
    bool locked;
    const char* color;
    const char* glyph;
  };
  for (const Case& c : {Case{true, "#c0392b", "\uf023"}, Case{false, "#27ae60", "\uf3c1"}}) {
    combo->setProperty("locked", c.locked);
    // QColor::name() gives lower-case #rrggbb, so the expected colours must be written that way.
    EXPECT_EQ(lock->property("circle_color").value<QColor>().name(), c.color);
    EXPECT_EQ(lock->property("glyph").toString(), QString::fromUtf8(c.glyph));
  }
  // The loop ends unlocked, so the lock is closed again for the picture.
  combo->setProperty("locked", true);
  f.grab("dashboard_lock_button_locked");
}

}  // namespace analysiscarousel_test
}  // namespace velquist
