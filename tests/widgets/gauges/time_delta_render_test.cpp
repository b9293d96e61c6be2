// The time delta gauge drawn offscreen in a narrow place: a long delta's text shrinks to stay inside its
// label, and the label stays inside the element.
#include "widgets/gauges/time_delta_gauge.h"

#include "bare_gauge.h"
#include "channel/system_channels.h"
#include "support/frame_clock.h"
#include "support/ui/render.h"
#include "theme/fonts.h"
#include "widgets/gauges/gauge_registry.h"

#include <gtest/gtest.h>

#include <QQuickView>

namespace velquist {
namespace time_delta_render_test {

// One sample, 12.34, is enough to drive the whole path: the results give the gauge a lap, index 0
// makes that sample the current one, and the lap's element then holds the rounded text "+12.3"
// with its delta sign. The checks go from outside in, first the label against the element and then
// the text against the label, each with half a pixel of slack for rounding.
TEST(TimeDeltaRender, ALongDeltaStaysInsideItsLabel) {
  register_fonts();
  SystemChannels::get_instance();
  test::ScopedFrameClock clock;
  {
    test::QmlFixture f("import QtQuick\nRectangle { color: \"#202020\" }\n", QSize(160, 100));
    ASSERT_TRUE(f.root()) << f.errors().toStdString();
    auto* delta = test::placed_gauge<TimeDeltaGauge>(f, "Time Delta");
    ASSERT_TRUE(delta);
    delta->setSize(QSizeF(160, 100));
    const SourceRef lap(2, 9);
    delta->add_results({"LapDelta"}, test::one("LapDelta", test::series("LapDelta", lap, {12.34})));
    clock.advance(BaseGauge::REFRESH_DELAY);
    delta->update_data_index(lap, 0);
    f.grab("time_delta_long_value");

    TimeDeltaElement* e = delta->element(lap);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->formatted_delta().toStdString(), "+12.3\u2206");
    auto* label = e->findChild<QQuickItem*>("timedelta_label");
    auto* value = e->findChild<QQuickItem*>("timedelta_value");
    ASSERT_TRUE(label && value);
    EXPECT_LE(label->width(), e->width() + 0.5) << "the label stays inside the element";
    EXPECT_NEAR(e->label_width(), label->width(), 0.5);
    // contentWidth is the width of the text before scaling, so it has to be multiplied by the
    // item's scale to get the width drawn.
    EXPECT_LE(value->property("contentWidth").toDouble() * value->scale(), label->width() + 0.5)
        << "the text, drawn smaller, stays inside its label";
  }
}

}  // namespace time_delta_render_test
}  // namespace velquist
