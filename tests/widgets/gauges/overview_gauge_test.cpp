// The overview gauge: tyre and brake fractions, sensor levels and colours, the panel grid, a panel
// configured from the settings tab's defaults and moved by the data index, zone count changes on a
// shown panel, and a screenshot of a car overview.
#include "widgets/gauges/overview_gauge.h"
#include "widgets/gauges/gauge_settings_tabs.h"

#include "bare_gauge.h"
#include "support/frame_clock.h"
#include "support/ui/render.h"
#include "util/resources.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQuickView>

namespace velquist {
namespace overview_gauge_test {

using test::series;

const SourceRef LAP_A(3, 12);
const SourceRef LAP_B(4, 12);

// The stored configuration of a new overview gauge, with some options replaced.
Json overview_config(const std::vector<std::pair<std::string, std::string>>& changes = {}) {
  // The defaults go in first and the changes after them, so a change replaces the default under
  // the same key and every other option keeps its default. Values are strings, also for switches
  // and counts, such as "1" or "None".
  Json prefs = Json::object();
  for (const auto& [k, v] : OverviewCustomizationView::defaults()) prefs[k] = v;
  for (const auto& [k, v] : changes) prefs[k] = v;
  return Json{{"Settings", {{"overview", {{"overview_prefs", prefs}}}}}};
}

QColor heat(double f) { return overview::heat_color(f); }

TEST(OverviewLogic, TyreAndBrakeFractions) {
  struct Case {
    double v, min, max, shown, fraction;
  };
  // Values are clamped to the range before the fraction is taken: 200 in 0..145 is shown as 145
  // with fraction 1.0, and -10 becomes 0. The last case has an empty range, 0..0, which must give
  // 0 and 0.0 rather than a division by zero.
  for (const auto& c : {Case{200, 0, 145, 145, 1.0}, Case{72.5, 0, 145, 72.5, 0.5}, Case{-10, 0, 145, 0, 0.0},
                        Case{500, 0, 1000, 500, 0.5}, Case{1500, 0, 1000, 1000, 1.0}, Case{5, 0, 0, 0, 0.0}}) {
    const auto f = overview::heat_fraction(c.v, c.min, c.max);
    EXPECT_EQ(f.value, c.shown) << c.v;
    EXPECT_DOUBLE_EQ(f.fraction, c.fraction) << c.v;
  }
  // The separating space stays even when the units are empty.
  EXPECT_EQ(overview::value_text(3, ""), "3 ");
}

// The labels' numbers: no decimals, a value halfway between two whole numbers going to the even one.
TEST(OverviewLogic, LabelsRoundHalfwayValuesToTheEvenNumber) {
  struct Case {
    double v;
    const char* text;
  };
  // Both sides of a tie are covered: 72.5 goes down to 72 while 73.5 goes up to 74, and 72.51 is
  // no tie, so it gives 73. A small negative value keeps its sign, hence "-0" for -0.4.
  for (const auto& c : {Case{72.5, "72"}, Case{73.5, "74"}, Case{72.51, "73"}, Case{72.46, "72"}, Case{0.5, "0"},
                        Case{1.5, "2"}, Case{-0.4, "-0"}, Case{-2.5, "-2"}, Case{144.9999, "145"}, Case{1000, "1000"}}) {
    EXPECT_EQ(overview::number_text(c.v).toStdString(), c.text) << c.v;
  }
  EXPECT_EQ(overview::value_text(72.5, "C").toStdString(), "72 C");
}

TEST(OverviewLogic, SensorLevelsFromScaledThresholds) {
  const auto oil = overview::parse_thresholds(R"({"warn":10, "alert":5, "inverted":true})");
  ASSERT_TRUE(oil.warn && oil.alert);
  // Thresholds pass through the same scaling, with the same range and inversion, as the values
  // below, so the two can be compared. Inverted means that low readings are the bad ones: 8 is
  // past the warning at 10 but not the alert at 5, which makes level 2, and 4 is past both, level
  // 3.
  const double warn = overview::scaled_value(*oil.warn, 0, 100, true);
  const double alert = overview::scaled_value(*oil.alert, 0, 100, true);
  const QColor green = QColor::fromRgbF(0.0f, 0.9f, 0.0f, 1.0f), yellow = QColor::fromRgbF(0.9f, 0.9f, 0.0f, 1.0f),
               red = QColor::fromRgbF(0.9f, 0.0f, 0.0f, 1.0f);
  struct Case {
    double v;
    int level;
    QColor color;
  };
  for (const auto& c : {Case{50, 1, green}, Case{8, 2, yellow}, Case{4, 3, red}, Case{-20, 3, red}}) {
    const double s = overview::scaled_value(c.v, 0, 100, true);
    EXPECT_EQ(overview::alert_level(s, warn, alert), c.level) << c.v;
    EXPECT_EQ(overview::three_step_color(s, warn, alert), c.color) << c.v;
  }
  // A channel whose minimum equals its maximum: every value and threshold scales to 0, so level 3.
  const double flat_warn = overview::scaled_value(210, 50, 50, false);
  EXPECT_EQ(overview::alert_level(overview::scaled_value(20, 50, 50, false), flat_warn, flat_warn), 3);
  // No readable thresholds: level 1, never an alarm.
  const auto none = overview::parse_thresholds("not json");
  EXPECT_FALSE(none.warn);
  EXPECT_FALSE(none.inverted);
  EXPECT_EQ(overview::alert_level(0.99, none.warn, none.alert), 1);
  // A key left out of valid JSON leaves its threshold empty instead of giving it a number.
  EXPECT_FALSE(overview::parse_thresholds(R"({"warn": 1})").alert);
}

TEST(OverviewLogic, GridShapes) {
  struct Case {
    std::size_t laps;
    bool landscape;
    int rows, cols;
  };
  // Orientation decides the shape for two and three laps: a row in landscape, a column in
  // portrait. Without laps the grid is 2 by 2 already, and six laps do not grow it beyond that.
  for (const auto& c : {Case{0, true, 2, 2}, Case{1, true, 1, 1}, Case{2, true, 1, 2}, Case{2, false, 2, 1},
                        Case{3, true, 1, 3}, Case{3, false, 3, 1}, Case{4, true, 2, 2}, Case{6, false, 2, 2}}) {
    EXPECT_EQ(overview::grid_shape(c.laps, c.landscape), std::pair(c.rows, c.cols)) << c.laps << " " << c.landscape;
  }
}

// Drives a real gauge, created from its QML, on a hand-moved clock. A test calls make(), sets the
// configuration, adds results and then calls settle(); panels are looked at only after that.
// TearDown destroys the gauge while the QML engine and the root item it hangs on still exist.
class OverviewGaugeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_resource_base(VELQUIST_SOURCE_DIR);
  }
  void TearDown() override {
    gauge.reset();
  }

  // Returns void because ASSERT_TRUE needs that. It may be called again within one test: the reset
  // then destroys the previous gauge. setParentItem sets only the visual parent, so the unique_ptr
  // stays the owner.
  void make(QSize size) {
    QQmlComponent c(fixture.view()->engine(), QUrl("qrc:/qt/qml/Velquist/src/widgets/gauges/OverviewGauge.qml"));
    gauge.reset(qobject_cast<OverviewGauge*>(c.create()));
    ASSERT_TRUE(gauge) << c.errorString().toStdString();
    gauge->setParentItem(fixture.root());
    gauge->setSize(size);
  }
  // Refresh, then the panels' configuration on the next frame.
  void settle() {
    clock.advance(BaseGauge::REFRESH_DELAY);
    clock.tick();
  }

  // Members are destroyed in reverse order, so the clock outlives the QML fixture and the fixture
  // outlives the gauge. Keep this order when adding members.
  test::ScopedFrameClock clock;
  test::QmlFixture fixture{"import QtQuick\nRectangle { color: \"#202020\" }", QSize(640, 480)};
  std::unique_ptr<OverviewGauge> gauge;
};

// One lap with two samples per channel. Index 0 holds moderate readings; index 1 pushes most
// channels towards their limits, for example tyres at 200, above the channel's own maximum of 150,
// and oil pressure down to 4. There is no coolant pressure channel, which the tests use to check
// an unbound sensor.
ChannelResults car_lap(const SourceRef& lap) {
  ChannelResults r;
  auto add = [&](const std::string& ch, ChannelValues v, double min, double max, const std::string& units) {
    r.set(ch, series(ch, lap, std::move(v), {.min = min, .max = max, .units = units}));
  };
  for (const char* c : {"LF", "RF", "LR", "RR"}) {
    // The zones get different first samples, 70, 80, 90 and 100 for z from 1 to 4, so a swapped
    // zone order shows up in the labels and colours.
    for (int z = 1; z <= 4; ++z) add(std::string("TireTmp") + c + std::to_string(z), {60.0 + z * 10, 200.0}, 0, 150, "C");
    add(std::string("TPress") + c, {28.4, 30.0}, 0, 50, "psi");
    add(std::string("BrakeTmp") + c, {500.0, 900.0}, 0, 1000, "C");
  }
  add("EngineTemp", {180.0, 220.0}, 0, 300, "F");
  add("OilTemp", {200.0, 200.0}, 0, 300, "F");
  add("OilPress", {50.0, 4.0}, 0, 100, "psi");
  add("FuelLevel", {60.0, 25.0}, 0, 100, "%");
  add("HeartRate", {90.0, 130.0}, 40, 200, "bpm");
  return r;
}

std::vector<std::string> keys_of(const ChannelResults& r) {
  std::vector<std::string> out;
  for (const auto& [k, v] : r) out.push_back(k);
  return out;
}

TEST_F(OverviewGaugeTest, WithoutDataOneGreyCarStandsInTheTopLeftCell) {
  make({640, 480});
  gauge->set_gauge_config(JsonNode(overview_config()));
  settle();
  ASSERT_EQ(gauge->panels().size(), 1u);
  EXPECT_EQ(std::pair(gauge->grid_rows(), gauge->grid_cols()), std::pair(2, 2));
  OverviewPanel* p = gauge->panels()[0];
  EXPECT_FALSE(p->configured()) << "no channels: it stays unconfigured";
  EXPECT_EQ(p->x(), 0);
  EXPECT_EQ(p->y(), 0);
  // Half of the 640 wide gauge is 320, so this bound, with a little slack, shows that the panel
  // takes one cell of the 2 by 2 grid and not the full width.
  EXPECT_LT(p->width(), 330);
  ASSERT_TRUE(p->corner("LF"));
  EXPECT_EQ(p->corner("LF")->tire_zones(), 0);
  EXPECT_FALSE(p->sensor("engine_temp")->bound());
}

TEST_F(OverviewGaugeTest, TwoLapsMakeARowInALandscapeWindowAndAColumnInAPortraitOne) {
  for (const auto& [size, rows, cols] : {std::tuple{QSize(640, 300), 1, 2}, std::tuple{QSize(300, 640), 2, 1}}) {
    make(size);
    gauge->set_gauge_config(JsonNode(overview_config()));
    for (const auto& lap : {LAP_A, LAP_B}) {
      const ChannelResults r = car_lap(lap);
      gauge->add_results(keys_of(r), r);
    }
    settle();
    ASSERT_EQ(gauge->panels().size(), 2u);
    EXPECT_EQ(std::pair(gauge->grid_rows(), gauge->grid_cols()), std::pair(rows, cols));
    EXPECT_TRUE(gauge->panel_of(LAP_B));
    // The second lap must be shifted along the axis the grid grows on: sideways in a row,
    // downwards in a column.
    if (cols == 2) {
      EXPECT_GT(gauge->panel_of(LAP_B)->x(), 0);
    } else {
      EXPECT_GT(gauge->panel_of(LAP_B)->y(), 0);
    }
  }
}

TEST_F(OverviewGaugeTest, IndexUpdatesColourTheCornersAndSensors) {
  make({640, 480});
  // Each change exercises a different path: one brake switched on while the others stay off, a
  // corner cut to one zone, a corner with no zones, and thresholds that cannot be parsed.
  gauge->set_gauge_config(JsonNode(overview_config({{"brake_temp_lf_en", "1"}, {"tire_zones_rr", "1"},
                                                    {"tire_zones_lr", "None"}, {"oil_temp_thresholds", "garbage"}})));
  const ChannelResults r = car_lap(LAP_A);
  gauge->add_results(keys_of(r), r);
  settle();
  OverviewPanel* p = gauge->panel_of(LAP_A);
  ASSERT_TRUE(p);
  ASSERT_TRUE(p->configured());
  // 16 zones minus LR's 4 and RR's 3, 4 pressures, one brake, 4 sensors that the lap has.
  EXPECT_EQ(p->data_ctxs().size(), 9u + 4 + 1 + 5);

  gauge->update_data_index(LAP_A, 0);
  HeatmapCorner* lf = p->corner("LF");
  EXPECT_EQ(lf->zone_texts(), (QStringList{"70 C", "80 C", "90 C", "100 C"}));
  // The colour scale ends at 145, not at the channel's maximum of 150, so 70 has the fraction 70 /
  // 145, about 0.48.
  EXPECT_EQ(lf->zone_color(0), heat(70 / 145.0));
  ASSERT_TRUE(lf->tire());
  EXPECT_EQ(lf->tire()->zone_color(3), heat(100 / 145.0));
  EXPECT_EQ(lf->tire()->direction(), "right-left") << "zone 0 nearest the car's centre";
  EXPECT_EQ(p->corner("RF")->tire()->direction(), "left-right");
  EXPECT_EQ(lf->brake_text(), "500 C");
  EXPECT_EQ(lf->brake_color(), heat(0.5));
  EXPECT_EQ(p->corner("RF")->brake_text(), "") << "brake switch off: no brake value";
  EXPECT_EQ(p->corner("RF")->brake_color(), overview::kGrey);
  // The 28.4 in the data is rounded to a whole number, and the units are kept in a text of their
  // own.
  EXPECT_EQ(lf->pressure_value(), "28");
  EXPECT_EQ(lf->pressure_units(), "psi");
  EXPECT_EQ(p->corner("LR")->tire_zones(), 0);
  EXPECT_TRUE(p->corner("LR")->zone_texts().isEmpty());
  EXPECT_EQ(p->corner("RR")->zone_texts(), QStringList{"70 C"});

  OverviewIcon* oil = p->sensor("oil_press");
  ASSERT_TRUE(oil);
  EXPECT_EQ(oil->alert_level(), 1);
  EXPECT_EQ(oil->text(), "50 psi");
  EXPECT_FALSE(p->sensor("coolant_press")->bound()) << "the lap lacks the channel";
  EXPECT_FALSE(p->sensor("heart_rate")->enabled_sensor()) << "switched off by default";
  EXPECT_EQ(p->sensor("oil_temp")->alert_level(), 1) << "unreadable thresholds stay at level 1";
  auto* engine = p->findChild<VEngineWidget*>();
  ASSERT_TRUE(engine);
  EXPECT_EQ(engine->heat_color(), overview::level_color(1));

  // The corner, icon and engine pointers fetched above are used again here: moving the index
  // updates the existing items in place.
  gauge->update_data_index(LAP_A, 1);
  EXPECT_EQ(lf->zone_texts()[0], "145 C") << "200 is shown as 145";
  EXPECT_EQ(lf->zone_color(0), heat(1.0));
  EXPECT_EQ(oil->alert_level(), 3);
  // Engine temperature alone reaches only level 2 at this index, as checked below, while oil
  // pressure is at level 3, so the block's colour cannot come from the engine temperature sensor
  // alone.
  EXPECT_EQ(engine->heat_color(), overview::level_color(3)) << "the engine block takes the highest level";
  EXPECT_EQ(p->sensor("engine_temp")->alert_level(), 2);
  EXPECT_EQ(p->sensor("fuel_level")->alert_level(), 2);

  // The zone count of a shown panel changes from 4 to 2: two labels, both updated.
  gauge->set_gauge_config(JsonNode(overview_config({{"tire_zones_lf", "2"}})));
  clock.tick();
  EXPECT_EQ(lf->tire_zones(), 2);
  EXPECT_EQ(lf->tire()->zones(), 2);
  // Index 1 was shown last, where each tyre zone reads 200 and is displayed as 145. Going back to
  // index 0 therefore proves that both remaining labels take new values.
  gauge->update_data_index(LAP_A, 0);
  EXPECT_EQ(lf->zone_texts(), (QStringList{"70 C", "80 C"}));
}

TEST_F(OverviewGaugeTest, RendersACarOverview) {
  make({640, 480});
  gauge->set_gauge_config(JsonNode(overview_config({{"brake_temp_lf_en", "1"}, {"brake_temp_rf_en", "1"},
                                                    {"heart_rate_en", "1"}})));
  const ChannelResults r = car_lap(LAP_A);
  gauge->add_results(keys_of(r), r);
  settle();
  gauge->update_data_index(LAP_A, 0);
  const QImage shot = fixture.grab("overview_gauge");
  OverviewPanel* p = gauge->panel_of(LAP_A);
  ASSERT_TRUE(p);
  auto* tire = p->corner("LF")->tire();
  // The tyre's first band (nearest the centre line) shows its zone colour somewhere inside the tyre.
  const QColor band = heat(70 / 145.0);
  bool found = false;
  // Scans the tyre's middle row from left to right and stops at the first match, so the test does
  // not depend on which side the band is drawn. Points go through mapToScene because the
  // screenshot covers the whole scene, not just the tyre.
  for (int x = 0; x < int(tire->width()) && !found; ++x) {
    const QColor c = shot.pixelColor(tire->mapToScene(QPointF(x, tire->height() / 2)).toPoint());
    // Each colour channel may differ by up to 7 of 255, so slight rendering differences do not
    // fail the test.
    found = std::abs(c.red() - band.red()) < 8 && std::abs(c.green() - band.green()) < 8 &&
            std::abs(c.blue() - band.blue()) < 8;
  }
  EXPECT_TRUE(found) << "a zone band is drawn";
}

}  // namespace overview_gauge_test
}  // namespace velquist
