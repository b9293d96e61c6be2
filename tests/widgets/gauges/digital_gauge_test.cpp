// The digital gauge: configuration (legacy and styled looks, text rules), element assignment per lap,
// value text and colour precedence, edge labels, element geometry, alert colours from the dashboard
// state, and its look rendered offscreen with two laps.
#include "widgets/gauges/digital_gauge.h"
#include "widgets/gauges/gauge_registry.h"

#include "alerts/dashboard_state.h"
#include "bare_gauge.h"
#include "support/ui/render.h"
#include "theme/metrics.h"

#include <gtest/gtest.h>

#include <QQmlEngine>
#include <QQuickView>

namespace velquist {
namespace digital_gauge_test {

using test::one;
using test::series;
// What the series here carry (gears as well): whole km/h up to 300, from a session.
const test::SeriesLook SESSION_LOOK{.max = 300, .units = "km/h", .name = "Session"};

// Two recorded laps that differ only in their first number, and the live source. Elements are
// looked up by these references.
const SourceRef LAP_A(3, 12);
const SourceRef LAP_B(4, 12);
const SourceRef LIVE(0, "live");

// Builds a configuration with a look. Without text values the "Text Values" key is left out
// altogether, not stored as null, and an empty visual map still counts as no look.
Json styled_config(Json visual, Json text_values = nullptr) {
  Json c = Json::object();
  c["Settings"] = Json{{"visual_settings", std::move(visual)}};
  if (!text_values.is_null()) c["Text Values"] = std::move(text_values);
  return c;
}

// Turns pairs into equality rules. They go into an array, so their order and any repeated keys
// survive, which the test of a key given twice depends on.
Json rules(std::initializer_list<std::pair<const char*, const char*>> pairs) {
  Json list = Json::array();
  for (auto& [k, v] : pairs) list.push_back(Json{{"comparator", "="}, {"key", k}, {"value", v}});
  return Json{{"comparison_rules", list}};
}

// gauge(config): a bare gauge (no look) with its placeholder element.
using DigitalGaugeTest = test::BareGaugeTest<DigitalGauge>;

// Covers how a configuration selects the legacy or the styled look, and that text rules apply in
// both.
TEST_F(DigitalGaugeTest, LegacyLookWithoutVisualSettingsAndTextRulesInBothLooks) {
  // Three ways of having no look: no settings at all, an empty visual map, and settings without a
  // visual map.
  for (const Json& config : {Json::object(), styled_config(Json::object()), Json{{"Settings", Json::object()}}}) {
    auto g = gauge(config);
    EXPECT_TRUE(g->legacy_mode()) << config;
    EXPECT_EQ(g->look().gauge_grouping_layout, (std::array<int, 2>{1, 4}));
    EXPECT_EQ(g->look().corner_radius_pct, 0.5);
    EXPECT_EQ(g->look().channel_unit_position, "top");
    EXPECT_FALSE(g->look().show_channel_unit);
  }
  // With precision 0, the text "1" becomes "Low": 1.4 shows Low, 1.6 shows 2; in both looks.
  for (const Json& config : {Json{{"Text Values", rules({{"1", "Low"}, {"3", "x"}, {"3", "High"}})}},
                             styled_config(Json{{"show_outline", true}}, rules({{"1", "Low"}, {"3", "High"}}))}) {
    auto g = gauge(config);
    // Rules compare with the formatted text, not the number: 1.4 is formatted as "1" and becomes
    // Low, 1.6 as "2" matches no rule, and 3.0 as "3" becomes High. In the first configuration "3"
    // is given twice and the later rule wins.
    g->add_results({"Gear"}, one("Gear", series("Gear", LAP_A, {1.4, 1.6, 3.0}, SESSION_LOOK)));
    DigitalGaugeElement* e = g->element(LAP_A);
    ASSERT_TRUE(e);
    const char* expected[] = {"Low", "2", "High"};
    for (int i = 0; i < 3; ++i) {
      g->update_data_index(LAP_A, i);
      EXPECT_EQ(e->value_text(), expected[i]) << config << " index " << i;
    }
    // The series has three values, so index 3 is one past the end and is reported by an exception,
    // not shown as "No data".
    EXPECT_THROW(g->update_data_index(LAP_A, 3), std::out_of_range);
  }
  // A single key in the map is enough to leave the legacy look. The unit's default here is shown,
  // whereas the legacy look hides it.
  auto styled = gauge(styled_config(Json{{"gauge_grouping_layout", {4, 1}}, {"corner_radius_pct", 0.1}}));
  EXPECT_FALSE(styled->legacy_mode());
  EXPECT_EQ(styled->look().gauge_grouping_layout, (std::array<int, 2>{4, 1}));
  EXPECT_EQ(styled->look().corner_radius_pct, 0.1);
  EXPECT_EQ(styled->look().show_channel_unit, true) << "keys not in the map keep their defaults";
}

// The grid lays out the cells its laps fill, up to the grouping layout: a lap alone fills the gauge,
// as the dashboard's live lap does in the legacy look's [1, 4].
TEST_F(DigitalGaugeTest, TheGridLaysOutTheCellsItsLapsFill) {
  // Layouts are columns, then rows. Three laps in 2 x 2 need a second row and leave its last cell
  // empty, while three laps in 4 x 1 use three columns only.
  struct Case {
    std::array<int, 2> layout;
    int laps;
    int columns, rows;
  } cases[] = {{{1, 4}, 1, 1, 1}, {{1, 4}, 2, 1, 2}, {{4, 1}, 1, 1, 1}, {{4, 1}, 3, 3, 1},
               {{2, 2}, 3, 2, 2}, {{2, 2}, 4, 2, 2}};
  for (const Case& c : cases) {
    auto g = gauge(styled_config(Json{{"gauge_grouping_layout", c.layout}}));
    for (int lap = 0; lap < c.laps; ++lap) {
      // A different lap number each time, so each call adds a lap of its own; the first one takes
      // over the placeholder.
      g->add_results({"Gear"}, one("Gear", series("Gear", SourceRef(lap + 1, 12), {1.0}, SESSION_LOOK)));
    }
    EXPECT_EQ(std::pair(g->grid_columns(), g->grid_rows()), std::pair(c.columns, c.rows))
        << c.layout[0] << "x" << c.layout[1] << " with " << c.laps << " laps";
  }
}

// Follows the elements through their life: placeholder, one per lap, removal down to one, reuse,
// and then the live lap.
TEST_F(DigitalGaugeTest, ElementsPerLapNoDataAndRemoval) {
  auto g = gauge(styled_config(Json{{"show_channel_unit", true}}));
  ASSERT_EQ(g->elements().size(), 1u);
  EXPECT_EQ(g->elements()[0]->value_text(), "No data");

  // The placeholder stays free after this, which lets the next lap with values take it.
  g->add_results({"Speed"}, one("Speed", series("Speed", LAP_A, {}, SESSION_LOOK)));
  EXPECT_EQ(g->element(LAP_A), nullptr) << "a recorded lap without values adds no element";

  g->add_results({"Speed"}, one("Speed", series("Speed", LAP_A, {10.0, 20.0}, SESSION_LOOK)));
  g->add_results({"Speed"}, one("Speed", series("Speed", LAP_B, {30.0}, SESSION_LOOK)));
  ASSERT_EQ(g->elements().size(), 2u);
  EXPECT_EQ(g->element(LAP_A), g->elements()[0]) << "the first lap fills the placeholder";
  EXPECT_EQ(g->element(LAP_B), g->elements()[1]);
  // The gap exists only between elements: dp(10) with two of them, and zero again once one is
  // left.
  EXPECT_EQ(g->grid_spacing(), dp(10));
  // Each lap moves by its own index, and updating one leaves the other's value alone.
  g->update_data_index(LAP_A, 1);
  g->update_data_index(LAP_B, 0);
  EXPECT_EQ(g->element(LAP_A)->value_text(), "20");
  EXPECT_EQ(g->element(LAP_B)->value_text(), "30");

  // Removing leaves one element; removing the only lap resets it to "No data" with the labels kept.
  g->remove_channel("ignored", LAP_A);
  // The lap was removed although the channel name did not match: the reference alone decides.
  ASSERT_EQ(g->elements().size(), 1u);
  EXPECT_EQ(g->grid_spacing(), 0.0);
  g->remove_channel("Speed", LAP_B);
  ASSERT_EQ(g->elements().size(), 1u);
  // The pointer is kept to show further down that the same object is reused, not replaced by a new
  // one.
  DigitalGaugeElement* e = g->elements()[0];
  EXPECT_EQ(e->value_text(), "No data");
  EXPECT_EQ(e->bottom_name(), "Speed");
  // The unit carries the separator because the name stands before it on the same edge.
  EXPECT_EQ(e->bottom_unit(), " / km/h");
  g->remove_channel("Speed", LAP_B);  // no element: nothing happens
  g->add_results({"Speed"}, one("Speed", series("Speed", LAP_A, {5.0}, SESSION_LOOK)));
  EXPECT_EQ(g->element(LAP_A), e) << "a lap added afterwards reuses it";

  // The live lap with no values yet shows "No data"; a missing value does too.
  auto live = gauge(Json::object());
  // The buffer is shared with the gauge: values appended to it below are seen without another
  // add_results, as live samples arrive.
  auto buffer = series("Speed", LIVE, {}, SESSION_LOOK);
  live->add_results({"Speed"}, one("Speed", buffer));
  ASSERT_EQ(live->elements().size(), 1u);
  EXPECT_EQ(live->element(LIVE)->value_text(), "No data");
  // An empty optional is a sample without a value; it takes up an index like any other, so 42 sits
  // at index 1.
  buffer->values->push_back(std::nullopt);
  buffer->values->push_back(42.0);
  live->update_data_index(LIVE, 0);
  EXPECT_EQ(live->element(LIVE)->value_text(), "No data");
  live->update_data_index(LIVE, 1);
  EXPECT_EQ(live->element(LIVE)->value_text(), "42");
}

// Checks which colour the value's text takes, and that the alert reaches only the part the look
// names.
TEST_F(DigitalGaugeTest, ValueColourPrecedence) {
  const Rgba alert{1, 0, 0, 1}, label0{0.2, 0.4, 0.6, 1}, lap{0, 1, 0, 1}, light{0.9, 0.9, 0.9, 1}, dark{0.1, 0.1, 0.2, 1};
  struct Case {
    const char* element;
    bool has_alert, legacy, single;
    Rgba background;
    Rgba expected;
  };
  // Columns: alerted part, alert present, legacy, single element, background, expected text
  // colour. An alert on the value itself comes first. Otherwise the legacy look takes black on the
  // light background and white on the dark one, and the styled look takes the first label colour
  // for a single element and the lap's colour when there are several.
  const Case cases[] = {
      {"channel_value", true, true, true, light, alert},      {"channel_value", false, true, true, light, {0, 0, 0, 1}},
      {"background", true, true, false, dark, {1, 1, 1, 1}},
      // The label colour would vanish on the red the alert paints (1.5:1): black reads on it and beside it.
      {"background", true, false, true, light, {0, 0, 0, 1}},  {"background", false, false, true, light, label0},
      {"outline", true, false, false, light, lap},             {"channel_value", true, false, false, light, alert},
  };
  for (const auto& c : cases) {
    // The element stands alone, without a gauge, so everything the colour depends on is set by
    // hand, including the fields a gauge would fill in.
    DigitalGaugeElement e;
    e.look.channel_alert_element = c.element;
    e.look.channel_labels_colors = {label0, label0, label0};
    e.look.background_color = c.background;
    // An empty optional means no alert; a colour of any kind, black included, would count as one.
    e.alert_color = c.has_alert ? std::optional<Rgba>(alert) : std::nullopt;
    e.legacy_mode = c.legacy;
    e.is_single_element = c.single;
    e.lap_color = lap;
    // A value shown: an alert colours the face of a value only.
    e.value_formatter = fixed_point_formatter(0);
    e.channel_values = series("Speed", LIVE, {42.0});
    EXPECT_EQ(e.compute_value_color(), c.expected) << c.element << " legacy " << c.legacy << " single " << c.single;
    // Exactly one part takes the alert colour.
    const bool bg = std::string(c.element) == "background" && c.has_alert;
    // At most one of the two flags is true. With the alert on the value, or with no alert, fill
    // and outline both keep the colours of the look.
    const bool ol = std::string(c.element) == "outline" && c.has_alert;
    EXPECT_EQ(e.compute_fill_color(), bg ? alert : c.background);
    EXPECT_EQ(e.compute_outline_color(), ol ? alert : e.look.outline_color);
  }
}

// Name and unit each go to the top or the bottom edge, and the text for the edge they are not on
// is empty.
TEST_F(DigitalGaugeTest, EdgeLabelComposition) {
  struct Case {
    const char* name_pos;
    const char* unit_pos;
    bool show_name, show_unit;
    const char* top_name;
    const char* top_unit;
    const char* bottom_name;
    const char* bottom_unit;
  };
  // The " / " appears only when name and unit are both shown on the same edge. In the second case
  // the name is hidden, so the unit stands there without it, and on separate edges neither needs
  // it.
  const Case cases[] = {
      {"top", "top", true, true, "RPM", " / rpm", "", ""},
      {"top", "top", false, true, "", "rpm", "", ""},
      {"top", "bottom", true, true, "RPM", "", "", "rpm"},
      {"bottom", "top", true, true, "", "rpm", "RPM", ""},
      {"bottom", "bottom", true, false, "", "", "RPM", ""},
      {"bottom", "bottom", false, false, "", "", "", ""},
  };
  for (const auto& c : cases) {
    DigitalGaugeElement e;
    e.channel_name = "RPM";
    e.channel_unit = "rpm";
    e.look.channel_name_position = c.name_pos;
    e.look.channel_unit_position = c.unit_pos;
    e.look.show_channel_name = c.show_name;
    e.look.show_channel_unit = c.show_unit;
    EXPECT_EQ(e.top_name(), c.top_name) << c.name_pos << "/" << c.unit_pos;
    EXPECT_EQ(e.top_unit(), c.top_unit) << c.name_pos << "/" << c.unit_pos;
    EXPECT_EQ(e.bottom_name(), c.bottom_name) << c.name_pos << "/" << c.unit_pos;
    EXPECT_EQ(e.bottom_unit(), c.bottom_unit) << c.name_pos << "/" << c.unit_pos;
  }
  // The unit is left at its default, an empty string, while the name is set, so a separator added
  // without looking at the unit would show up here.
  DigitalGaugeElement empty_unit;
  empty_unit.channel_name = "Gear";
  empty_unit.look.channel_unit_position = "bottom";
  EXPECT_EQ(empty_unit.bottom_unit(), "") << "an empty unit shows nothing, not \" / \"";
}

// Both sizes derive from m, the smaller side, so that the outline and corners scale with the
// element.
TEST_F(DigitalGaugeTest, ElementGeometry) {
  struct Case {
    double m, corner_pct, thick_pct, thickness, radius;
  };
  // The thickness is m * pct / 3 and at least 1: 200 * 0.3 / 3 = 20, while 30 * 0.05 / 3 = 0.5 is
  // raised to 1. The radius is then held between the thickness and m / 2: 200 * 2.0 / 2 = 200 is
  // cut to 100, and 0 is raised to 20.
  const Case cases[] = {
      {200, 0.25, 0.05, 200 * 0.05 / 3, 25},  // r = m * pct / 2
      {200, 0.5, 0.05, 200 * 0.05 / 3, 50},
      {200, 2.0, 0.05, 200 * 0.05 / 3, 100},  // never more than half the smaller side
      {200, 0.0, 0.3, 20, 20},                // never less than the thickness
      {30, 0.25, 0.05, 1, 3.75},              // the thickness is at least one pixel
  };
  for (const auto& c : cases) {
    DigitalLook look;
    look.corner_radius_pct = c.corner_pct;
    look.outline_thickness_pct = c.thick_pct;
    EXPECT_DOUBLE_EQ(DigitalGaugeElement::outline_thickness_for(c.m, look), c.thickness) << c.m << " " << c.thick_pct;
    EXPECT_DOUBLE_EQ(DigitalGaugeElement::corner_radius_for(c.m, look), c.radius) << c.m << " " << c.corner_pct;
  }
  DigitalGaugeElement e;
  e.setSize(QSizeF(300, 150));
  // The arguments are the edge, the text's centre and its width. The clip is the text's width with
  // dp(6) added on each side.
  const QRectF top = e.clip_rect(true, 150, 60);
  EXPECT_DOUBLE_EQ(top.left(), 150 - 30 - dp(6));
  EXPECT_DOUBLE_EQ(top.width(), 60 + dp(12));
  // With its bottom at 75 and a height of 100, the clip starts at -25, so it reaches past the
  // element's own top edge.
  EXPECT_DOUBLE_EQ(top.height(), 100);
  EXPECT_DOUBLE_EQ(top.bottom(), 75) << "from the centre upwards";
  const QRectF bottom = e.clip_rect(false, 150, 60);
  EXPECT_DOUBLE_EQ(bottom.top(), 75) << "from the centre downwards";
  EXPECT_TRUE(e.clip_rect(true, 150, 0).isEmpty()) << "no text, no clip";
}

// Follows an alert from the dashboard state through the gauge to its element, and back again when
// it is cleared.
TEST_F(DigitalGaugeTest, AlertColourFollowsTheDashboardState) {
  auto g = gauge(styled_config(Json{{"channel_alert_element", "outline"}, {"show_outline", false}}));
  auto state = std::make_shared<DashboardState>();
  g->set_dashboard_state(state);
  g->add_results({"Speed"}, one("Speed", series("Speed", LIVE, {100.0}, SESSION_LOOK)));
  auto red = std::make_shared<ColorAlertAction>(Rgba{1, 0, 0, 1});
  state->set_channel_color("Speed", red);
  // Setting the colour on the state is not enough by itself: the gauge takes it over at this
  // update and passes it on to the element.
  g->update_data_index(LIVE, 0);
  ASSERT_EQ(g->alert_color(), (std::optional<Rgba>(Rgba{1, 0, 0, 1})));
  DigitalGaugeElement* e = g->element(LIVE);
  EXPECT_EQ(e->compute_outline_color(), (Rgba{1, 0, 0, 1}));
  EXPECT_EQ(e->compute_fill_color(), g->look().background_color) << "outline alerts leave the background";
  // The outline's colour and its visibility are separate: the colour above is red although nothing
  // draws it.
  EXPECT_FALSE(e->outline_shown()) << "with no outline shown the alert changes nothing visible";
  state->clear_channel_color("Speed", red);
  // The same index again is enough to refresh the colour; no new sample is needed. Afterwards the
  // alert is an empty optional, and the outline has its look colour back.
  g->update_data_index(LIVE, 0);
  EXPECT_EQ(g->alert_color(), std::nullopt);
  EXPECT_EQ(e->compute_outline_color(), g->look().outline_color);
}

// Draws the gauge with its real QML look, which the bare gauges of the tests above do not have,
// once for each look.
TEST_F(DigitalGaugeTest, RendersLegacyAndStyledGaugesWithTwoLaps) {
  struct Look {
    const char* name;
    Json config;
  };
  const Look looks[] = {
      {"digital_gauge_legacy_two_laps", Json::object()},
      {"digital_gauge_styled_two_laps",
       styled_config(Json{{"background_color", {0.1, 0.1, 0.15, 1}},
                          {"outline_color", {0.0, 0.6, 1.0, 1}},
                          {"show_outline", true},
                          {"channel_name_position", "top"},
                          {"channel_unit_position", "top"},
                          {"channel_labels_colors", {{1, 1, 1, 1}, {0.8, 0.8, 0.8, 1}, {0.6, 0.6, 0.6, 1}}},
                          {"channel_labels_font_size_pct", {0.4, 0.12, 0.1}},
                          {"gauge_grouping_layout", {2, 2}}})},
  };
  for (const auto& look : looks) {
    // A new scene for each look, so nothing drawn for the first can appear in the second picture.
    test::QmlFixture f("import QtQuick\nRectangle { color: \"black\" }\n", QSize(400, 400));
    ASSERT_TRUE(f.root()) << f.errors().toStdString();
    // The factory needs the engine of the view that will show the gauge, since the look is built
    // from QML.
    std::unique_ptr<BaseGauge> made = gauge_factory_create("Digital", f.view()->engine());
    auto* g = dynamic_cast<DigitalGauge*>(made.get());
    ASSERT_TRUE(g);
    g->set_gauge_config(JsonNode(look.config));
    g->set_color_sequence(std::make_shared<ColorSequence>());
    // The parent item places the gauge in the scene, and the QObject parent takes ownership. Only
    // after that may the unique_ptr let go: released earlier, the gauge could leak, and never
    // released, it would be deleted here while still part of the scene.
    g->setParentItem(f.root());
    g->setParent(f.root());
    made.release();
    g->setWidth(400);
    g->setHeight(400);
    g->add_results({"Speed"}, one("Speed", series("Speed", LAP_A, {123.4},
                                                  {.max = 300, .precision = 1, .units = "km/h", .name = "Session"})));
    g->add_results({"Speed"}, one("Speed", series("Speed", LAP_B, {98.7},
                                                  {.max = 300, .precision = 1, .units = "km/h", .name = "Session"})));
    g->update_data_index(LAP_A, 0);
    g->update_data_index(LAP_B, 0);
    ASSERT_EQ(g->elements().size(), 2u);
    EXPECT_EQ(g->elements()[0]->parentItem()->objectName(), "digital_grid");
    // The positions and sizes below are read after the grab, when the scene has been laid out and
    // drawn.
    const QImage image = f.grab(look.name);
    DigitalGaugeElement* first = g->elements()[0];
    DigitalGaugeElement* second = g->elements()[1];
    EXPECT_GT(first->width(), 10);
    if (g->legacy_mode()) {
      EXPECT_GT(second->y(), first->y() + first->height() - 1) << "legacy: one column";
      // Two rows share the 400 pixels less one gap. Had the four rows of the layout been laid out,
      // each element would be about half as high.
      EXPECT_NEAR(first->height(), (400 - dp(10)) / 2, 0.5) << "the two rows the laps fill";
    } else {
      EXPECT_GT(second->x(), first->x() + first->width() - 1) << "styled 2 x 2: side by side";
      // Looked up by object name among all descendants, so it is found however deep the look nests
      // it.
      auto* outline = first->findChild<QQuickItem*>("digital_outline");
      EXPECT_TRUE(outline) << "the outline is built when shown";
    }
    // The element's background is drawn: its centre-left pixel has the fill colour.
    const QColor fill = first->fill_color();
    // The element's position is relative to the grid, so using it as an image position relies on
    // the grid starting at the window's corner. The point lies a tenth of the width in from the
    // left, at half height.
    const QColor seen = image.pixelColor(int(first->x() + first->width() * 0.1), int(first->y() + first->height() / 2));
    // Colours are compared as fractions with a tolerance of 0.05, about 13 steps of 255, which
    // leaves room for rounding in the rendering.
    EXPECT_NEAR(seen.redF(), fill.redF(), 0.05) << look.name;
    EXPECT_NEAR(seen.greenF(), fill.greenF(), 0.05) << look.name;
  }
}

}  // namespace digital_gauge_test
}  // namespace velquist
