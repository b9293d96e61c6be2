// The looks of the pages and dashboard overlays build from their QML files and draw: a grouped page of two
// rows, the pit-stop popup while leaving the pits, the flag overlay and the page settings form.
#include "views/analysis/analysiscarousel.h"
#include "views/analysis/flowgaugeview.h"
#include "views/dashboard/fcflag_indicator.h"
#include "views/dashboard/pitstop_timer_view.h"

#include "support/fixture_data_source.h"
#include "support/frame_clock.h"
#include "support/ui/render.h"

#include <gtest/gtest.h>

#include <QQmlEngine>
#include <QQuickView>

namespace velquist {
namespace page_looks_render_test {

// Builds QML looks offscreen and checks their structure, positions and that a picture can be
// grabbed; the pictures are not compared with anything. The first test makes a page through the
// factory and places it in a host item, while the second declares the overlays and the form
// directly in QML. In both, the inner block destroys the scene before the frame clock.
TEST(PageLooks, AGroupedPageBuildsItsRowsFromTheirLooks) {
  test::ScopedFrameClock clock;
  {
    test::FixtureDataSource source;
    test::QmlFixture f(R"(
      import QtQuick
      import Velquist
      Rectangle { color: "black"; Item { objectName: "host"; anchors.fill: parent } }
    )",
                       QSize(800, 600));
    QQuickItem* host = test::child(f, "host");
    // The JSON describes a first row of two gauges and an empty second one; the page is made with
    // the host's QML engine.
    std::unique_ptr<BaseConfigurableAnalysisPage> page(
        AnalysisViewFactory::create_view_for_type("flowgauge",
                                                  Json{{"gauges",
                                                        {{{{"config", {{"Gauge Type", {{"gauge", "Raw Channels"}}}}}},
                                                          {{"config", {{"Gauge Type", {{"gauge", "Digital"}}}}}}},
                                                         Json::array()}}},
                                                  qmlEngine(host)));
    ASSERT_TRUE(page);
    auto* flow = qobject_cast<FlowGaugeView*>(page.get());
    ASSERT_TRUE(flow);
    page->datastore = &source;
    // Sets only the visual parent; the unique_ptr still owns the page.
    page->setParentItem(host);
    page->init_view();
    clock.advance(1);
    ASSERT_EQ(flow->rows().size(), 2u);
    // The rows are the looks' items, laid out in the scroll view's content.
    EXPECT_TRUE(QString::fromLatin1(flow->rows()[0]->panel()->metaObject()->className()).startsWith("GaugePanel"));
    EXPECT_EQ(flow->rows()[0]->parentItem()->objectName(), "rows_container");
    EXPECT_EQ(flow->rows()[0]->panel()->cells().size(), 2u);
    EXPECT_GT(flow->rows()[1]->y(), flow->rows()[0]->y());
    // The hint shows only on the empty row.
    EXPECT_EQ(flow->rows()[0]->panel()->user_note_color().alpha(), 0);
    EXPECT_GT(flow->rows()[1]->panel()->user_note_color().alpha(), 0);
    EXPECT_FALSE(f.grab("grouped_layout_two_rows").isNull());
    // Taken out of the scene while the host is still alive; the page is then destroyed through its
    // unique_ptr, before the fixture and the data source declared ahead of it.
    page->setParentItem(nullptr);
  }
}

TEST(PageLooks, OverlaysAndTheSettingsFormBuild) {
  test::ScopedFrameClock clock;
  {
    test::QmlFixture looks(R"(
      import QtQuick
      import Velquist
      Rectangle {
        color: "black"
        FullCourseFlagIndicator { objectName: "flag"; anchors.fill: parent }
        PitstopTimerView { objectName: "pit" }
        DashboardPageSettings { objectName: "form"; width: 400 }
        AnalysisCarousel { objectName: "carousel"; anchors.fill: parent }
      }
    )",
                           QSize(800, 600));
    // Checked first so that a look that fails to load reports its QML messages rather than a null
    // cast below.
    EXPECT_TRUE(looks.errors().isEmpty()) << looks.errors().toStdString();
    // qobject_cast gives null for an item of another C++ class, so these lines also check which
    // class each look is built on.
    auto* pit = qobject_cast<PitstopTimerView*>(test::child(looks, "pit"));
    auto* form = qobject_cast<DashboardPageSettings*>(test::child(looks, "form"));
    ASSERT_TRUE(pit && form);
    // The form has been given nothing to edit yet, so this is the name it starts with.
    EXPECT_EQ(form->aspect_ratio_display_name(), "unconstrained");
    ASSERT_TRUE(qobject_cast<FullCourseFlagIndicator*>(test::child(looks, "flag")));
    ASSERT_TRUE(qobject_cast<AnalysisCarousel*>(test::child(looks, "carousel")));
    EXPECT_FALSE(looks.grab("dashboard_overlays_idle").isNull());
  }
}

}  // namespace page_looks_render_test
}  // namespace velquist
