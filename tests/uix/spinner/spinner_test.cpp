// Mapped spinner, fixed tabs and the slider that keeps its value.
#include "uix/spinner/mapped_spinner_model.h"
#include "theme/metrics.h"

#include "support/ui/render.h"

#include <QFontMetricsF>
#include <QJSEngine>
#include <QQuickItem>

#include <gtest/gtest.h>

using namespace velquist;
using namespace velquist::test;

TEST(MappedSpinner, MapsTextsToValuesAndBack) {
  MappedSpinnerModel m;
  QVariantList seen;
  QObject::connect(&m, &MappedSpinnerModel::value, [&](const QVariant& v) { seen << v; });
  // Setting the map announces the default's value too, so the listener has to be connected first
  // to catch that 0. The pairs come with 1 first, yet values() lists Input before Output because
  // it follows the keys.
  m.setValueMap({{1, "Output"}, {0, "Input"}}, QString("Input"));
  EXPECT_EQ(m.text(), "Input");
  EXPECT_EQ(m.values(), (QStringList{"Input", "Output"}));
  EXPECT_EQ(seen, QVariantList{0});
  EXPECT_EQ(m.getValueFromKey("Output"), QVariant(1));
  // A text outside the map gives an invalid QVariant, which differs from the valid 0 that Input
  // stands for.
  EXPECT_FALSE(m.getValueFromKey("Other").isValid());
  m.setFromValue(1);
  EXPECT_EQ(m.text(), "Output");
  m.setFromValue(1);  // showing the same text again dispatches nothing
  m.setFromValue(7);  // outside the map: the default
  EXPECT_EQ(m.text(), "Input");
  // The first 0 came from setting the map, the 1 from the first setFromValue(1), and the last 0
  // from 7 falling back to Input.
  EXPECT_EQ(seen, (QVariantList{0, 1, 0}));
  EXPECT_EQ(m.getSelectedValue(), QVariant(0));
}

TEST(MappedSpinner, OrderDefaultAndWidth) {
  MappedSpinnerModel m;
  // numbers in numeric order; no default: the first choice
  m.setValueMap({{100, "100 Hz"}, {25, "25 Hz"}, {1, "1 Hz"}});
  // Sorted as texts these would run 1 Hz, 100 Hz, 25 Hz; the numeric keys put 25 before 100.
  EXPECT_EQ(m.values(), (QStringList{"1 Hz", "25 Hz", "100 Hz"}));
  EXPECT_EQ(m.text(), "1 Hz");
  EXPECT_DOUBLE_EQ(m.minimum_width(), dp(120));  // short texts keep the default width
  // text values ordered numerically through a sort key (Wi-Fi channels)
  m.setValueMap({{"11", "11"}, {"1", "1"}, {"6", "6"}}, std::nullopt,
                [](const QVariant& v) { return QVariant(v.toString().toInt()); });
  // The values are strings here and would sort as 1, 11, 6; the key function orders them as the
  // numbers 1, 6 and 11.
  EXPECT_EQ(m.values(), (QStringList{"1", "6", "11"}));
  const QString long_text = "Analog input with an extremely long descriptive name";
  m.setValueMap({{0, long_text}, {1, "Short"}});
  EXPECT_GT(m.minimum_width(), dp(120));
  // Past the default width, the long text's advance in the model's own font decides, plus 20 dp in
  // total.
  EXPECT_NEAR(m.minimum_width(), QFontMetricsF(m.font()).horizontalAdvance(long_text) + dp(20), 0.01);
  // an empty map shows an empty text and has no selected value
  m.setValueMap(std::vector<MappedSpinnerModel::Entry>{});
  EXPECT_EQ(m.text(), "");
  EXPECT_FALSE(m.getSelectedValue().isValid());
}

TEST(MappedSpinner, QmlPairsKeepValueTypes) {
  QmlFixture f(R"(
import QtQuick
import Velquist
Item {
    property var got: []
    MappedSpinner {
        id: s; objectName: "spinner"
        onValue: function (v) { got = got.concat([v]) }
        Component.onCompleted: setValueMap([[0, "Input"], [1, "Output"]], "Input")
    }
    function pick() { s.text = "Output"; return s.getSelectedValue() }
}
)", {300, 200});
  ASSERT_TRUE(f.root());
  QVariant picked;
  QMetaObject::invokeMethod(f.root(), "pick", Q_RETURN_ARG(QVariant, picked));
  EXPECT_EQ(picked.toInt(), 1);
  const auto got = f.root()->property("got").toList();
  // The 0 comes from setValueMap as the component completes and the 1 from pick() writing text, so
  // assigning text directly announces its value too. The size is asserted first because the next
  // lines index the list.
  ASSERT_EQ(got.size(), 2);
  EXPECT_EQ(got[0].toInt(), 0);
  EXPECT_EQ(got[1].toInt(), 1);
  EXPECT_DOUBLE_EQ(f.find("spinner")->width(), dp(120));
}

TEST(FixedMDTabs, InsertsCountingFromTheEnd) {
  QmlFixture f(R"(
import QtQuick
import Velquist
Item {
    FixedMDTabs { id: tabs; objectName: "tabs"; anchors.fill: parent }
    Component { id: tab; Item { property string title } }
    function titles() { return tabs.tabs.map(t => t.title) }
    Component.onCompleted: {
        for (const t of ["A", "B", "C"]) tabs.add_widget(tab.createObject(null, { title: t }))
        tabs.add_widget(tab.createObject(null, { title: "X" }), 1)
    }
}
)", {400, 300});
  ASSERT_TRUE(f.root());
  QVariant titles;
  QMetaObject::invokeMethod(f.root(), "titles", Q_RETURN_ARG(QVariant, titles));
  // X went in at index 1 counted from the end, so one tab, C, stays after it. Counted from the
  // front, the result would be A, X, B, C.
  EXPECT_EQ(titles.toStringList(), (QStringList{"A", "B", "X", "C"}));
}

TEST(BetterMDSlider, KeepsValueWhenRangeShrinksUnlessAutoAdjust) {
  QmlFixture f(R"(
import QtQuick
import Velquist
Item {
    BetterMDSlider { objectName: "keep"; width: 200; min: 0; max: 100; value: 50 }
    BetterMDSlider { objectName: "adjust"; width: 200; min: 0; max: 100; value: 50; value_auto_adjust: true }
}
)", {400, 200});
  auto* keep = f.find("keep");
  auto* adjust = f.find("adjust");
  keep->setProperty("max", 10);
  adjust->setProperty("max", 10);
  // With max at 10, the value 50 stays although it is now out of range; value_auto_adjust pulls it
  // to the new max instead.
  EXPECT_DOUBLE_EQ(keep->property("value").toDouble(), 50);
  EXPECT_DOUBLE_EQ(adjust->property("value").toDouble(), 10);
  keep->setProperty("max", 100);
  EXPECT_DOUBLE_EQ(keep->property("value").toDouble(), 50);
}
