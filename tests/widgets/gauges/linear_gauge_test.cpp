// The linear gauge: fill ranges and needle positions over the range's edge cases and both directions,
// tick and label positions, the vertical frame (axis up the screen, bottom edge to the right, first lap
// at the left), elements per lap, the needle toggle and look order, the font path rule, and a vertical
// four-bar gauge rendered offscreen.
#include "widgets/gauges/linear_gauge.h"
#include "widgets/gauges/gauge_registry.h"

#include "alerts/dashboard_state.h"
#include "bare_gauge.h"
#include "support/ui/render.h"
#include "theme/metrics.h"
#include "util/data_dir.h"
#include "util/fonts_manager.h"
#include "util/resources.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QQmlEngine>
#include <QQuickView>
#include <QTemporaryDir>

#include <filesystem>
#include <vector>

namespace velquist {
namespace linear_gauge_test {

using test::one;
using test::series;
// A session's temperature, 0 to 100 °C.
const test::SeriesLook TEMP_LOOK{.max = 100, .units = "°C", .name = "Session"};

using test::styled;

const SourceRef LAP_A(3, 12);
const SourceRef LAP_B(4, 12);
const SourceRef LAP_C(5, 12);
const SourceRef LAP_D(6, 12);

LinearGaugeElement element(double min, double max, double value, const char* direction = "left-to-right") {
  LinearGaugeElement e;
  e.min_channel_value = min;
  e.max_channel_value = max;
  e.current_channel_value = value;
  e.look.movement_direction = direction;
  e.w = 400;
  e.h = 100;
  return e;
}

class LinearGaugeTest : public test::BareGaugeTest<LinearGauge> {
 protected:
  LinearGaugeTest() : BareGaugeTest(QSizeF(400, 200)) {}
};

TEST_F(LinearGaugeTest, FillRangesAndNeedlePositions) {
  struct Case {
    const char* what;
    double min, max, value;
    const char* direction;
    double needle, from, to;  // fractions of the width
  };
  const Case cases[] = {
      {"-10..10 at -5 fills from the middle leftwards", -10, 10, -5, "left-to-right", 0.25, 0.25, 0.5},
      {"reversed, it fills from the middle rightwards", -10, 10, -5, "right-to-left", 0.75, 0.5, 0.75},
      {"top-to-bottom is reversed too", -10, 10, 5, "top-to-bottom", 0.25, 0.25, 0.5},
      {"bottom-to-top runs up", -10, 10, 5, "bottom-to-top", 0.75, 0.5, 0.75},
      {"20..120: zero lies left of the bar, the fill starts at the left end", 20, 120, 70, "left-to-right", 0.5, 0, 0.5},
      {"20..120 reversed: from the right end", 20, 120, 70, "right-to-left", 0.5, 0.5, 1},
      {"above the range: pinned to the end", 0, 100, 250, "left-to-right", 1, 0, 1},
      {"below the range: zero fill", 0, 100, -20, "left-to-right", 0, 0, 0},
  };
  for (const auto& c : cases) {
    const LinearGaugeElement e = element(c.min, c.max, c.value, c.direction);
    EXPECT_DOUBLE_EQ(e.needle_x(), c.needle * 400) << c.what;
    const auto span = e.active_span();
    ASSERT_TRUE(span) << c.what;
    EXPECT_DOUBLE_EQ(span->first, c.from * 400) << c.what;
    EXPECT_DOUBLE_EQ(span->second, c.to * 400) << c.what;
  }
  const LinearGaugeElement flat = element(5, 5, 7);
  EXPECT_EQ(flat.needle_x(), 0) << "max <= min: the needle stays at the start";
  EXPECT_FALSE(flat.active_span()) << "and no bar is drawn";
  EXPECT_EQ(flat.major_ticks_count(), 2);
}

TEST_F(LinearGaugeTest, TickAndLabelPositions) {
  LinearGaugeElement e = element(0, 100, 0);
  e.look.major_ticks_value_interval = 25;
  e.look.minor_ticks_count = 4;
  const double tM = 400 * 0.05 / 5;  // 4
  ASSERT_EQ(e.major_ticks_count(), 5);
  const std::vector<double> majors = e.major_positions();
  ASSERT_EQ(majors.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(majors[i], tM + i * (400 - 2 * tM) / 4) << i;
  const double tm = e.minor_tick_half_width();
  EXPECT_DOUBLE_EQ(tm, ((400 / 2.5) / 5 * 0.02) / 2);
  const auto minors = e.minor_positions();
  ASSERT_EQ(minors.size(), 16u);
  const double step = (majors[1] - majors[0] - 2 * tM + 2 * tm) / 5;
  EXPECT_DOUBLE_EQ(minors[0], majors[0] + tM + step - tm);
  EXPECT_DOUBLE_EQ(minors[3], minors[0] + 3 * step);
  EXPECT_DOUBLE_EQ(minors[4], majors[1] + tM + step - tm);

  // Reversed: the same positions, right to left; labels pair with them in order.
  e.look.movement_direction = "right-to-left";
  const std::vector<double> reversed = e.major_positions();
  EXPECT_DOUBLE_EQ(reversed.front(), majors.back());
  std::vector<QString> texts;
  for (const auto& [value, text] : e.label_markers()) texts.push_back(text);
  EXPECT_EQ(texts, (std::vector<QString>{"0", "25", "50", "75", "100"}));
  const auto corners = e.label_marker_corners(std::vector<QSizeF>(5, QSizeF(20, 10)));
  EXPECT_DOUBLE_EQ(corners[2].x(), reversed[2] - 10) << "centred on its tick";
  EXPECT_DOUBLE_EQ(corners[0].x(), 400 - 20) << "the last label within the element's end, whole";
  EXPECT_DOUBLE_EQ(corners[4].x(), 0) << "the first label within its start";
  EXPECT_DOUBLE_EQ(corners[0].y(), 0);

  // Vertical: a label spans its height along the bar; its y is kept inside the element.
  e.look.orientation = "vertical";
  e.look.label_markers_offset_pct = 0.5;
  const auto upright = e.label_marker_corners({QSizeF(30, 10), QSizeF(20, 10)});
  EXPECT_DOUBLE_EQ(upright[0].x(), 400 - 10) << "at the end, whole";
  EXPECT_DOUBLE_EQ(upright[1].x(), reversed[1] - 5);
  EXPECT_DOUBLE_EQ(upright[0].y(), 50 - 30) << "offset less the widest text";
  e.look.label_markers_offset_pct = 2.0;
  EXPECT_DOUBLE_EQ(e.label_marker_corners({QSizeF(30, 10)})[0].y(), 70) << "never past the far edge";

  // Central labels: offsets 0 = left/bottom, 1 = right/top, of the free room.
  LinearGaugeElement c = element(0, 100, 0);
  EXPECT_EQ(c.central_label_corner(0, QSizeF(40, 20)), QPointF(360, 80));
  EXPECT_EQ(c.central_label_corner(1, QSizeF(40, 20)), QPointF(0, 80));
  c.look.orientation = "vertical";
  EXPECT_EQ(c.central_label_corner(0, QSizeF(40, 20)), QPointF(380, 60)) << "turned: height along, width across";
}

TEST_F(LinearGaugeTest, VerticalFramesPutTheAxisUpAndTheFirstLapLeft) {
  auto g = gauge(styled(Json{{"orientation", "vertical"}, {"gauge_grouping_layout", {1, 4}}}));
  g->setSize(QSizeF(400, 300));
  for (const SourceRef& lap : {LAP_A, LAP_B, LAP_C, LAP_D})
    g->add_results({"Temp"}, one("Temp", series("Temp", lap, {50.0}, TEMP_LOOK)));
  ASSERT_EQ(g->elements().size(), 4u);
  const QSizeF s = g->element_size();
  EXPECT_DOUBLE_EQ(s.width(), 300) << "along the bar: the gauge's height";
  EXPECT_DOUBLE_EQ(s.height(), (400 - 3 * dp(10)) / 4);
  const QTransform first = g->element_transform(0), second = g->element_transform(1);
  // Along the bar is up the screen; y = 0 lies on the element's right side.
  EXPECT_EQ(first.map(QPointF(0, 0)), QPointF(s.height(), 300));
  EXPECT_EQ(first.map(QPointF(300, 0)), QPointF(s.height(), 0));
  EXPECT_EQ(first.map(QPointF(0, s.height())), QPointF(0, 300));
  EXPECT_GT(second.map(QPointF(0, 0)).x(), first.map(QPointF(0, 0)).x()) << "the second lap to the right";
  EXPECT_EQ(g->element(LAP_A), g->elements()[0]);

  auto h = gauge(styled(Json{{"gauge_grouping_layout", {2, 2}}}));
  EXPECT_EQ(h->element_transform(0).map(QPointF(0, 0)), QPointF(0, 200))
      << "horizontal: y = 0 is the bottom edge of the one bar, which fills the gauge";
  // The grid lays out the cells its laps fill, up to the grouping layout.
  EXPECT_EQ(h->grid_shape(), std::pair(1, 1));
  for (const SourceRef& lap : {LAP_A, LAP_B, LAP_C})
    h->add_results({"Temp"}, one("Temp", series("Temp", lap, {50.0}, TEMP_LOOK)));
  EXPECT_EQ(h->grid_shape(), std::pair(2, 2));
}

TEST_F(LinearGaugeTest, ElementsPerLapAndTheEmptyGauge) {
  auto g = gauge(styled(Json::object()));
  ASSERT_EQ(g->elements().size(), 1u);
  EXPECT_EQ(g->min_channel_value(), -3);
  EXPECT_EQ(g->max_channel_value(), 1);
  EXPECT_EQ(g->elements()[0]->value_text(), "No data");

  g->add_results({"Temp"}, one("Temp", series("Temp", LAP_A, {10.0, 20.0}, TEMP_LOOK)));
  ASSERT_EQ(g->elements().size(), 1u) << "the first lap fills the placeholder";
  g->add_results({"Temp"}, one("Temp", series("Temp", LAP_B, {30.0}, TEMP_LOOK)));
  ASSERT_EQ(g->elements().size(), 2u);
  g->update_data_index(LAP_A, 1);
  EXPECT_EQ(g->element(LAP_A)->value_text(), "20");
  EXPECT_EQ(g->element(LAP_A)->active_color(), g->element(LAP_A)->lap_color) << "several elements: lap colours";
  EXPECT_THROW(g->update_data_index(LAP_B, 1), std::out_of_range);

  g->remove_channel("x", LAP_A);
  ASSERT_EQ(g->elements().size(), 1u);
  EXPECT_EQ(g->elements()[0]->active_color(), g->look().sweep_line_properties.active) << "single element";
  g->remove_channel("Temp", LAP_B);
  ASSERT_EQ(g->elements().size(), 1u) << "a fresh element replaces the last";
  EXPECT_EQ(g->elements()[0]->value_text(), "0") << "the gauge's formatter applied to 0, not No data";
  g->remove_channel("Temp", LAP_B);  // nothing to remove

  // Alerts recolour exactly the configured part.
  auto a = gauge(styled(Json{{"channel_alert_element", "needle"}}));
  auto state = std::make_shared<DashboardState>();
  a->set_dashboard_state(state);
  a->add_results({"Temp"}, one("Temp", series("Temp", SourceRef::live(), {90.0}, TEMP_LOOK)));
  auto red = std::make_shared<ColorAlertAction>(Rgba{1, 0, 0, 1});
  state->set_channel_color("Temp", red);
  a->update_data_index(SourceRef::live(), 0);
  const LinearGaugeElement* e = a->element(SourceRef::live());
  EXPECT_EQ(e->needle_tint(), (Rgba{1, 0, 0, 1}));
  EXPECT_EQ(e->background_fill(), a->look().background_color);
  EXPECT_EQ(e->active_color(), a->look().sweep_line_properties.active);
}

TEST_F(LinearGaugeTest, LegacyLookNeedleToggleAndFontRule) {
  auto legacy = gauge(Json::object());
  EXPECT_TRUE(legacy->legacy_mode());
  EXPECT_EQ(legacy->look().gauge_grouping_layout, (std::array<int, 2>{1, 4}));
  EXPECT_FALSE(legacy->look().show_needle);
  auto d = series("Temp", LAP_A, {50.0}, TEMP_LOOK);
  legacy->add_results({"Temp"}, one("Temp", d));
  EXPECT_EQ(legacy->look().sweep_line_properties.active, legacy->legacy_sweep_active_color())
      << "the channel's base colour fills the legacy bar";
  EXPECT_EQ(legacy->look().sweep_line_properties.thickness, 1.0);

  // Loading a look never swaps the needle picture; keys apply in a fixed order whatever the map's order.
  Json imported = Json::object();
  imported["needle_encoded_image"] = QByteArray("custom").toBase64().toBase64().toStdString();
  imported["show_needle"] = false;
  auto g = gauge(styled(imported));
  EXPECT_EQ(g->look().needle_encoded_image, QByteArray("custom").toBase64().toStdString());
  Json reordered = Json::object();
  reordered["show_needle"] = true;
  reordered["needle_encoded_image"] = "";
  g->load_visual_settings(reordered);
  EXPECT_TRUE(g->look().show_needle);
  EXPECT_EQ(g->look().needle_encoded_image, "");
  g->toggle_show_needle(true);
  EXPECT_EQ(g->look().needle_encoded_image, LinearGauge::get_default_encoded_image_asset());
  EXPECT_FALSE(LinearGauge::get_default_encoded_image_asset().empty());
  g->toggle_show_needle(false);
  EXPECT_EQ(g->look().needle_encoded_image, "");
  EXPECT_EQ(g->elements()[0]->needle_tint()[3], 0.0) << "hidden: transparent";

  // Fonts: the default file under the resource folder, a family by name; a path that is no .ttf file
  // falls back to the default.
  auto font = gauge(styled(Json{{"label_markers_font_name", "/etc/passwd"}}));
  EXPECT_EQ(font->font_family(), "Roboto");
  auto named = gauge(styled(Json{{"label_markers_font_name", "DejaVu Sans"}}));
  EXPECT_EQ(named->font_family(), "DejaVu Sans");
}

// Before its data comes, the gauge names the channel it waits for: on its name label (the legacy look has
// one too), or, in a look without one, in the "No data" itself. The name never lies over the value.
TEST_F(LinearGaugeTest, TheEmptyGaugeNamesTheChannelItWaitsFor) {
  auto on_water = [](Json config) {
    config["Channel"] = Json{{"channel", "WaterTemp"}};
    return config;
  };
  struct Case {
    Json config;
    QString value, name;
  };
  const std::vector<Case> cases{
      {on_water(Json::object()), "No data", "WaterTemp"},
      {on_water(styled(Json{{"show_central_channel_name", true}})), "No data", "WaterTemp"},
      {on_water(styled(Json{{"show_central_channel_name", false}})), "No data for WaterTemp", ""},
      {Json::object(), "No data", ""},  // no channel chosen: nothing to name
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config.dump());
    auto g = gauge(c.config);
    EXPECT_EQ(g->elements()[0]->value_text(), c.value);
    EXPECT_EQ(g->elements()[0]->name_text(), c.name);
    // However long, the text is drawn within its bar (shrunk to fit).
    const QRectF value = g->value_box(*g->elements()[0]);
    EXPECT_FALSE(value.isEmpty());
    EXPECT_TRUE(QRectF(QPointF(0, 0), g->element_size()).adjusted(-0.5, -0.5, 0.5, 0.5).contains(value)) << value.width();
    EXPECT_FALSE(value.intersects(g->name_box(*g->elements()[0])));
  }
  // The live lap before its first sample: still no number, whatever its formatter.
  auto live = gauge(on_water(styled(Json{{"show_central_channel_name", true}})));
  auto buffer = series("WaterTemp", SourceRef::live(), {}, TEMP_LOOK);
  live->add_results({"WaterTemp"}, one("WaterTemp", buffer));
  clock.advance(1.0);
  EXPECT_EQ(live->elements()[0]->value_text(), "No data");
  buffer->values->push_back(0.0);
  live->update_data_index(SourceRef::live(), 0);
  EXPECT_EQ(live->elements()[0]->value_text(), "0");
}

TEST_F(LinearGaugeTest, ALooksFontFileIsReadOnlyFromTheResourceFolderOrTheFontCache) {
  namespace fs = std::filesystem;
  // A resource base of this test's own, a font cache and a folder outside both, each holding a copy of
  // the shipped font (a family other than the default's, so a loaded file shows).
  const fs::path shipped = fs::path(VELQUIST_SOURCE_DIR) / "resource/fonts/QRX_regular.ttf";
  const int id = QFontDatabase::addApplicationFont(QString::fromStdString(shipped.string()));
  ASSERT_GE(id, 0);
  const QString family = QFontDatabase::applicationFontFamilies(id).value(0);
  ASSERT_FALSE(family.isEmpty());
  ASSERT_NE(family, QStringLiteral("Roboto"));
  QTemporaryDir base_dir, data_dir, outside_dir;
  const fs::path base(base_dir.path().toStdString());
  const fs::path outside = fs::path(outside_dir.path().toStdString()) / "outside.ttf";
  fs::create_directories(base / "resource/fonts");
  fs::copy_file(shipped, base / "resource/fonts/own.ttf");
  // The default look's own font: it resolves here as under the real resource folder, so the family the
  // process keeps for it stays the same for later tests.
  fs::copy_file(shipped, base / "resource/fonts/QRX_regular.ttf");
  fs::copy_file(shipped, outside);
  fs::create_symlink(outside, base / "resource/fonts/link.ttf");
  struct Data : DataDirProvider {
    fs::path dir;
    fs::path get_default_data_dir() const override { return dir; }
  } data;
  data.dir = fs::path(data_dir.path().toStdString());
  fs::create_directories(data.get_default_data_dir() / "fonts");
  const fs::path cached = data.get_default_data_dir() / "fonts" / "0123456789abcdef0123456789abcdef.ttf";
  fs::copy_file(shipped, cached);
  const std::string previous_base = resource_base();
  set_resource_base(base.string());
  FontsManager::set_settings(&data);

  struct Case {
    std::string name;
    QString family;
  };
  const std::vector<Case> cases = {
      {"resource/fonts/own.ttf", family},
      {(base / "resource/fonts/own.ttf").string(), family},
      {cached.string(), family},
      {"DejaVu Sans", "DejaVu Sans"},
      {outside.string(), "Roboto"},
      {fs::relative(outside, base).string(), "Roboto"},
      {"resource/fonts/../../" + fs::relative(outside, base).string(), "Roboto"},
      {"resource/fonts/link.ttf", "Roboto"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto g = gauge(styled(Json{{"label_markers_font_name", c.name}}));
    EXPECT_EQ(g->font_family().toStdString(), c.family.toStdString());
  }
  FontsManager::set_settings(nullptr);
  set_resource_base(previous_base);
}

TEST_F(LinearGaugeTest, RendersAVerticalFourBarGauge) {
  test::QmlFixture f("import QtQuick\nRectangle { color: \"#181818\" }\n", QSize(400, 300));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  std::unique_ptr<BaseGauge> made = gauge_factory_create("Bargraph", f.view()->engine());
  auto* g = dynamic_cast<LinearGauge*>(made.get());
  ASSERT_TRUE(g);
  g->set_gauge_config(JsonNode(styled(Json{{"orientation", "vertical"},
                                           {"movement_direction", "bottom-to-top"},
                                           {"gauge_grouping_layout", {1, 4}},
                                           {"major_ticks_value_interval", 25},
                                           {"background_color", {0.1, 0.1, 0.12, 1}},
                                           {"sweep_line_properties", {{0.3, 0.3, 0.3, 1}, {1, 1, 1, 1}, false, 0.15, 0.45}},
                                           {"needle_color", {1, 1, 1, 1}}})));
  g->set_color_sequence(std::make_shared<ColorSequence>());
  g->setParentItem(f.root());
  g->setParent(f.root());
  made.release();
  g->setSize(QSizeF(400, 300));
  const double values[] = {80, 55, 30, 95};
  const SourceRef laps[] = {LAP_A, LAP_B, LAP_C, LAP_D};
  for (int i = 0; i < 4; ++i) {
    g->add_results({"Temp"}, one("Temp", series("Temp", laps[i], {values[i]}, TEMP_LOOK)));
    g->update_data_index(laps[i], 0);
  }
  clock.advance(1);
  ASSERT_TRUE(g->findChild<QQuickItem*>("linear_canvas"));
  const QImage image = f.grab("linear_gauge_vertical_four_bars");
  // Inside each bar, just above its foot, the lap's colour; above the value, the bar's background.
  for (int i = 0; i < 4; ++i) {
    const LinearGaugeElement* e = g->elements()[std::size_t(i)];
    const QTransform frame = g->element_transform(std::size_t(i));
    const double y = e->h * (0.45 + 0.075);
    const QPoint filled = frame.map(QPointF(e->w * 0.1, y)).toPoint();
    const QPoint empty = frame.map(QPointF(e->w * 0.99, y)).toPoint();
    const QColor lap = image.pixelColor(filled);
    EXPECT_NEAR(lap.redF(), e->lap_color[0], 0.1) << i;
    EXPECT_NEAR(lap.greenF(), e->lap_color[1], 0.1) << i;
    EXPECT_NEAR(image.pixelColor(empty).redF(), 0.3, 0.1) << i;
  }
  EXPECT_LT(g->element_transform(0).map(QPointF(0, 0)).x(), g->element_transform(3).map(QPointF(0, 0)).x());
}

}  // namespace linear_gauge_test
}  // namespace velquist
