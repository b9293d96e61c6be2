// The raw channels gauge: columns per lap, titles, simple view, values at the data index, missing
// channels and laps, its look rendered offscreen with two titled lap columns, and its values laid out
// once per new value.
#include "widgets/gauges/gauge_registry.h"
#include "widgets/gauges/channel_selection_view.h"
#include "widgets/gauges/gauge_look_editor.h"
#include "widgets/gauges/raw_channels_gauge.h"

#include "bare_gauge.h"
#include "channel/system_channels.h"
#include "support/frame_clock.h"
#include "support/ui/render.h"

#include <gtest/gtest.h>

#include <QJSValue>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

namespace velquist {
namespace raw_channels_gauge_test {

using test::series;

const SourceRef LAP_A(3, 12);
const SourceRef LAP_B(5, 13);
const double LAP_TIME = 65.2 / 60.0;  // 1:05.20

ChannelResults lap_a() {
  ChannelResults r;
  r.set("LapTime", series("LapTime", LAP_A, {LAP_TIME, LAP_TIME}, {.precision = 2, .name = "Session A"}));
  r.set("Latitude", series("Latitude", LAP_A, {45.1, 45.2}, {.precision = 6, .name = "Session A"}));
  r.set("Speed", series("Speed", LAP_A, {12.5, 99.25}, {.precision = 2, .name = "Session A"}));
  return r;
}

// Lap B is shorter and lacks Speed.
ChannelResults lap_b() {
  ChannelResults r;
  r.set("LapTime", series("LapTime", LAP_B, {LAP_TIME}, {.precision = 2, .name = "Session B"}));
  r.set("Latitude", series("Latitude", LAP_B, {45.3}, {.precision = 6, .name = "Session B"}));
  return r;
}

const std::vector<std::string> CHANNELS = {"LapTime", "Latitude", "Speed"};

QStringList values_of(RawChannelsElement* e) {
  QStringList out;
  for (int i = 0; i < e->items()->rowCount(); ++i) out << e->items()->title(i) + "=" + e->items()->value(i);
  return out;
}

class RawChannelsGaugeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SystemChannels::get_instance();
  }
  // Past both debounces (the gauge's and its columns').
  void settle() {
    clock.advance(RawChannelsGauge::REFRESH_DELAY);
    clock.advance(RawChannelsElement::REBUILD_DELAY);
  }
  test::ScopedFrameClock clock;
};

TEST_F(RawChannelsGaugeTest, ColumnsPerLapWithTitlesAndValuesAtTheIndex) {
  RawChannelsGauge g;
  g.refresh_view();
  ASSERT_EQ(g.elements().size(), 1u) << "before any data: one empty column";
  EXPECT_EQ(g.elements()[0]->items()->rowCount(), 0);

  g.add_results(CHANNELS, lap_a());
  g.add_results(CHANNELS, lap_b());
  EXPECT_EQ(g.warning_message(), "");
  settle();
  ASSERT_EQ(g.elements().size(), 2u);
  RawChannelsElement* a = g.element(LAP_A);
  RawChannelsElement* b = g.element(LAP_B);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->title(), "3:Session A");
  EXPECT_EQ(b->title(), "5:Session B");
  EXPECT_EQ(a->simple_view(), false);

  g.update_data_index(LAP_A, 0);
  g.update_data_index(LAP_B, 0);
  // Time as minutes and seconds, GPS as "---", others with their precision; a lap lacking a channel
  // lists it with "No data" and keeps its other channels.
  EXPECT_EQ(values_of(a), (QStringList{"LapTime=1:05.20", "Latitude=---", "Speed=12.50"}));
  EXPECT_EQ(values_of(b), (QStringList{"LapTime=1:05.20", "Latitude=---", "Speed=No data"}));
  // Past the end of one lap's values: "No data" there only.
  g.update_data_index(LAP_A, 1);
  g.update_data_index(LAP_B, 1);
  EXPECT_EQ(values_of(a), (QStringList{"LapTime=1:05.20", "Latitude=---", "Speed=99.25"}));
  EXPECT_EQ(values_of(b), (QStringList{"LapTime=No data", "Latitude=No data", "Speed=No data"}));

  // Index updates only set texts: no row is rebuilt.
  int resets = 0;
  QObject::connect(a->items(), &QAbstractItemModel::modelReset, [&] { ++resets; });
  for (int i = 0; i < 50; ++i) g.update_data_index(LAP_A, i % 2);
  EXPECT_EQ(resets, 0);

  // Removing a lap leaves the other's column, now without its title.
  for (const auto& c : CHANNELS) g.remove_channel(c, LAP_B);
  settle();
  ASSERT_EQ(g.elements().size(), 1u);
  EXPECT_EQ(g.elements()[0]->simple_view(), true);
  EXPECT_EQ(values_of(g.elements()[0]), (QStringList{"LapTime=1:05.20", "Latitude=---", "Speed=99.25"}))
      << "a rebuilt column shows the lap's last index at once";
  g.remove_channel("Unknown", LAP_A);  // ignored
}

TEST_F(RawChannelsGaugeTest, ALapWithoutAnyDataWarnsAndKeepsTheColumns) {
  RawChannelsGauge g;
  g.add_results(CHANNELS, lap_a());
  settle();
  int warnings = 0;
  QObject::connect(&g, &RawChannelsGauge::warning_messageChanged, [&] { ++warnings; });
  g.add_results(CHANNELS, ChannelResults{});
  EXPECT_EQ(g.warning_message(), "No Data");
  settle();
  EXPECT_EQ(g.elements().size(), 1u) << "no redraw for it";
  g.add_results(CHANNELS, lap_b());
  EXPECT_EQ(g.warning_message(), "");
  EXPECT_EQ(warnings, 2);
}

TEST_F(RawChannelsGaugeTest, IndexBeforeTheRowsExistIsShownOnceTheyDo) {
  RawChannelsGauge g;
  g.add_results(CHANNELS, lap_a());
  clock.advance(RawChannelsGauge::REFRESH_DELAY);
  RawChannelsElement* a = g.element(LAP_A);
  ASSERT_TRUE(a);
  g.update_data_index(LAP_A, 1);
  EXPECT_EQ(a->items()->rowCount(), 0) << "rows come 0.25 s after the column";
  clock.advance(RawChannelsElement::REBUILD_DELAY);
  EXPECT_EQ(values_of(a), (QStringList{"LapTime=1:05.20", "Latitude=---", "Speed=99.25"}));
  // A missing value in the middle of a lap shows the formatter's "no value" text.
  auto gap = series("Speed", SourceRef(7, 1), {1.0, std::nullopt}, {.precision = 2, .name = "S"});
  ChannelResults r;
  r.set("Speed", gap);
  g.add_results({"Speed"}, r);
  settle();
  g.update_data_index(SourceRef(7, 1), 1);
  EXPECT_EQ(values_of(g.element(SourceRef(7, 1))), QStringList{"Speed=--"});
}

TEST_F(RawChannelsGaugeTest, RendersTwoTitledLapColumns) {
  test::QmlFixture f(R"(
import QtQuick
Rectangle { color: "black" }
)",
                     QSize(900, 300));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  auto* g = test::placed_gauge<RawChannelsGauge>(f, "Raw Channels");
  ASSERT_TRUE(g);
  ASSERT_EQ(g->elements().size(), 1u) << "built from its look: one empty column before any data";
  g->setWidth(900);
  g->setHeight(300);
  ChannelResults a = lap_a();
  a.set("RPM", series("RPM", LAP_A, {6500, 7100}, {.precision = 0, .name = "Session A"}));
  a.set("Gear", series("Gear", LAP_A, {3, 4}, {.precision = 0, .name = "Session A"}));
  g->add_results({"LapTime", "Latitude", "Speed", "RPM", "Gear"}, a);
  g->add_results({"LapTime", "Latitude", "Speed", "RPM", "Gear"}, lap_b());
  settle();
  g->update_data_index(LAP_A, 0);
  g->update_data_index(LAP_B, 0);
  ASSERT_EQ(g->elements().size(), 2u);
  EXPECT_EQ(g->elements()[0]->parentItem()->objectName(), "raw_channels_row") << "placed in the gauge's row";
  const QImage image = f.grab("raw_channels_gauge_two_laps");
  // Two columns side by side, 5 dp apart; each carries its title bar.
  RawChannelsElement* first = g->elements()[0];
  RawChannelsElement* second = g->elements()[1];
  EXPECT_NEAR(first->width(), second->width(), 0.5);
  EXPECT_GT(second->x(), first->x() + first->width());
  auto* title = first->findChild<QQuickItem*>("raw_channels_title");
  ASSERT_TRUE(title);
  EXPECT_TRUE(title->isVisible());
  EXPECT_GT(title->height(), 0);
  // The value boxes are drawn in green: some pure green text pixels in the first column.
  int green = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < static_cast<int>(first->width()); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.green() > 200 && c.red() < 60 && c.blue() < 60) ++green;
    }
  }
  EXPECT_GT(green, 20);

  // One lap: its column fills the gauge, without title.
  for (const char* c : {"LapTime", "Latitude", "Speed", "RPM", "Gear"}) g->remove_channel(c, LAP_B);
  settle();
  ASSERT_EQ(g->elements().size(), 1u);
  f.grab("raw_channels_gauge_one_lap");
  auto* only_title = g->elements()[0]->findChild<QQuickItem*>("raw_channels_title");
  ASSERT_TRUE(only_title);
  EXPECT_FALSE(only_title->isVisible());
}

// The dashboard moves the values to the newest sample every frame: a value of the length shown before is
// laid out once, at the size fitted before; a longer one that does not fit is drawn smaller, whole.
TEST_F(RawChannelsGaugeTest, ANewValueIsLaidOutOnceAndALongerOneShrinksToItsBox) {
  test::QmlFixture f("import QtQuick\nRectangle { color: \"black\" }\n", QSize(400, 300));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  auto* g = test::placed_gauge<RawChannelsGauge>(f, "Raw Channels");
  ASSERT_TRUE(g);
  g->setSize(QSizeF(400, 300));
  ChannelResults a;
  a.set("RPM", series("RPM", LAP_A, {6500, 6500, 7100, 1234567.25, 1234567.75}, {.precision = 2, .name = "Session A"}));
  g->add_results({"RPM"}, a);
  settle();
  g->update_data_index(LAP_A, 0);
  f.grab("");
  QQuickItem* value = test::find_shown(g, "raw_item_value");
  ASSERT_TRUE(value);
  const int full = value->property("fontInfo").value<QJSValue>().property("pixelSize").toInt();
  EXPECT_EQ(value->property("text").toString(), "6500.00");
  test::TextLayoutCounter layouts(value);
  const auto show = [&](long long index) {
    g->update_data_index(LAP_A, index);
    f.grab("");
    return layouts.take();
  };
  EXPECT_EQ(show(1), 0) << "the same value";
  EXPECT_EQ(show(2), 1) << "a new value of the same length";
  show(3);
  EXPECT_EQ(value->property("text").toString(), "1234567.25");
  const int fitted = value->property("fontInfo").value<QJSValue>().property("pixelSize").toInt();
  EXPECT_LT(fitted, full) << "a longer value shrinks";
  EXPECT_FALSE(value->property("truncated").toBool()) << "and is drawn whole";
  EXPECT_LE(value->property("contentWidth").toDouble(), value->width() + 0.5);
  EXPECT_EQ(show(4), 1) << "and its next value of that length is laid out once";
  EXPECT_EQ(value->property("fontInfo").value<QJSValue>().property("pixelSize").toInt(), fitted);
}

TEST_F(RawChannelsGaugeTest, EditorTabsComeWithTheirOptions) {
  test::QmlFixture f("import QtQuick\nItem {}\n", QSize(300, 120));
  ASSERT_TRUE(f.root());
  // The tab views come with the options their tab gives them; the look tabs are built too.
  const auto tabs = gauge_factory_get_config_screen_builders("Scatter Plot");
  auto view = tabs[2].build(f.view()->engine());
  ASSERT_TRUE(qobject_cast<SingleChannelSelectionView*>(view.get()));
  EXPECT_EQ(view->property("allow_deselect").toBool(), true);
  EXPECT_EQ(view->property("override_color").toBool(), false);
  for (const char* type : {"Analog", "Digital", "Bargraph"}) {
    auto settings_tab = gauge_factory_get_config_screen_builders(type).back().build(f.view()->engine());
    EXPECT_TRUE(qobject_cast<GaugeLookCustomizationView*>(settings_tab.get())) << type;
  }

  // The option button gauges hand to their host vanishes with the faded option bar.
  QQmlComponent button(f.view()->engine());
  button.setData("import Velquist\nGaugeIconButton { text: \"\\uf013\" }\n", QUrl("qrc:/test/GaugeIconButton.qml"));
  std::unique_ptr<QObject> b(button.create());
  ASSERT_TRUE(b) << button.errorString().toStdString();
  EXPECT_EQ(b->property("faded_alpha").toDouble(), 0.0);
}

}  // namespace raw_channels_gauge_test
}  // namespace velquist
