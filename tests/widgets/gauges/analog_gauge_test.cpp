// The analog gauge: tick counts, label markers and needle angles over the scale's edge cases, the nested
// sweep rings, the central read-out (and "No data" with the channel's name without data), the legacy look
// following the lap count, alert colours, the stored font going through the font cache, and the dial
// rendered offscreen.
#include "widgets/gauges/analog_gauge.h"
#include "widgets/gauges/gauge_registry.h"

#include "alerts/dashboard_state.h"
#include "bare_gauge.h"
#include "support/test_paths.h"
#include "support/ui/render.h"
#include "theme/metrics.h"
#include "util/fonts_manager.h"
#include "util/json.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <QCryptographicHash>
#include <QFile>
#include <QQmlEngine>
#include <QQuickView>
#include <QTemporaryDir>

#include <cmath>
#include <functional>

namespace velquist {
namespace analog_gauge_test {

using test::one;
using test::series;
// The RPM of a session: up to 8000 rpm.
const test::SeriesLook RPM_LOOK{.max = 8000, .units = "rpm", .name = "Session"};

using test::styled;
// A stored look that changes nothing of the defaults (an empty one means the legacy look).
Json default_look() { return styled(Json{{"angle_start", 0}}); }

const SourceRef LAP_A(3, 12);
const SourceRef LAP_B(4, 12);
const SourceRef LIVE = SourceRef::live();

class DataDir : public DataDirProvider {
 public:
  explicit DataDir(std::filesystem::path dir) : dir_(std::move(dir)) {}
  std::filesystem::path get_default_data_dir() const override { return dir_; }

 private:
  std::filesystem::path dir_;
};

class AnalogGaugeTest : public test::BareGaugeTest<AnalogGauge> {
 protected:
  AnalogGaugeTest() : BareGaugeTest(QSizeF(200, 200)) {}
};

TEST_F(AnalogGaugeTest, ScaleTicksLabelsAndNeedleAngles) {
  struct Case {
    const char* what;
    double min, max, interval, start, end;
    int ticks;
    std::vector<QString> labels;
    std::vector<std::pair<double, double>> value_to_angle;
    bool show_labels = true;
  };
  const Case cases[] = {
      {"range 0..105 by 10: the top is the last tick, 100", 0, 105, 10, 0, 270, 11,
       {"0", "10", "20", "30", "40", "50", "60", "70", "80", "90", "100"},
       {{0, 0}, {50, 135}, {100, 270}, {105, 270}, {-5, 0}}},
      // An interval that cannot cover the range within the tick cap is widened to its first nice multiple
      // (2, 5, 10, 20, ... times) that can, and whose labels stand apart (here hidden, so the cap alone
      // decides); the scale then reaches the maximum, or the first label past it.
      {"range 0..1000 by 10: widened to 100", 0, 1000, 10, 0, 270, 11,
       {"0", "100", "200", "300", "400", "500", "600", "700", "800", "900", "1000"},
       {{500, 135}, {1000, 270}, {1200, 270}}, false},
      {"range 0..6313 by 10: widened to 500, up to 6500", 0, 6313, 10, 0, 270, 14,
       {"0", "500", "1000", "1500", "2000", "2500", "3000", "3500", "4000", "4500", "5000", "5500", "6000", "6500"},
       {{3250, 135}, {6313, 6313.0 / 6500 * 270}, {6500, 270}}, false},
      {"range 0..0.5 by 1: one label, the top is the maximum", 0, 0.5, 1, -135, 135, 2, {"0"},
       {{0.25, 0}, {0.5, 135}, {0, -135}}},
      {"full circle: the last label would sit on the first", 0, 100, 25, 0, 360, 5, {"0", "25", "50", "75"},
       {{25, 90}, {100, 360}}},
      {"reversed ends still sweep clockwise over |start - end|", 0, 100, 50, 90, -90, 3, {"0", "50", "100"},
       {{50, 180}}},
  };
  for (const auto& c : cases) {
    auto g = gauge(styled(Json{{"angle_start", c.start},
                               {"angle_end", c.end},
                               {"major_ticks_value_interval", c.interval},
                               {"show_label_markers", c.show_labels}}));
    g->set_range(c.min, c.max);
    g->set_precision(1);
    EXPECT_EQ(g->major_ticks_count(), c.ticks) << c.what;
    EXPECT_EQ(g->major_tick_angles().size(), std::size_t(c.ticks)) << c.what << ": every tick is drawn";
    std::vector<QString> labels;
    for (const auto& [value, angle] : g->label_markers()) labels.push_back(g->label_marker_text(value));
    EXPECT_EQ(labels, c.labels) << c.what;
    for (const auto& [value, angle] : c.value_to_angle) {
      g->set_current_value(LAP_A, value);
      EXPECT_NEAR(g->needle_angle(LAP_A), angle, 1e-9) << c.what << ", value " << value;
    }
  }

  // Labels sit on their ticks: the first label marker shares the first tick's angle, the minor ticks fall
  // in between.
  auto g = gauge(styled(Json{{"minor_ticks_count", 4}}));
  g->set_range(0, 100);
  const auto majors = g->major_tick_angles();
  const auto minors = g->minor_tick_angles();
  ASSERT_EQ(majors.size(), 11u);
  ASSERT_EQ(minors.size(), 40u);
  EXPECT_DOUBLE_EQ(minors[0], 27.0 / 5);
  EXPECT_DOUBLE_EQ(minors[4], 27.0 + 27.0 / 5);
  EXPECT_DOUBLE_EQ(g->label_markers()[3].second, majors[3]);

  // Hidden ticks and labels: the scale reaches the maximum, yet the label values are kept.
  auto hidden = gauge(styled(Json{{"show_major_ticks", false}, {"show_label_markers", false}}));
  hidden->set_range(0, 105);
  hidden->set_current_value(LAP_A, 105);
  EXPECT_DOUBLE_EQ(hidden->scale_top(), 105);
  EXPECT_DOUBLE_EQ(hidden->needle_angle(LAP_A), 270);
  EXPECT_EQ(hidden->label_markers_values().size(), 11u);

  // Wider label texts may need a wider interval to stand apart: a precision set after the range (as the look
  // editor's preview sets it) gives the scale a gauge with that precision from the start has.
  auto late = gauge(styled(Json{{"major_ticks_value_interval", 0.1}}));
  late->set_range(0, 1);
  late->set_precision(1);
  late->set_precision(4);
  auto early = gauge(styled(Json{{"major_ticks_value_interval", 0.1}}));
  early->set_precision(4);
  early->set_range(0, 1);
  auto short_labels = gauge(styled(Json{{"major_ticks_value_interval", 0.1}}));
  short_labels->set_precision(1);
  short_labels->set_range(0, 1);
  EXPECT_NE(early->scale().interval, short_labels->scale().interval) << "the case shows a precision that matters";
  EXPECT_EQ(late->scale().interval, early->scale().interval);
  EXPECT_EQ(late->label_markers_values(), early->label_markers_values());

  // An empty range keeps the needle at the start.
  auto flat = gauge(styled(Json{{"angle_start", -90}}));
  flat->set_range(50, 50);
  flat->set_current_value(LAP_A, 70);
  EXPECT_DOUBLE_EQ(flat->needle_angle(LAP_A), -90);
}

// No label lies across a major tick: a wide label at 3 or 9 o'clock ("10000") moves inwards as far as
// it is wide, while one at 12 o'clock keeps the look's place.
TEST_F(AnalogGaugeTest, LabelsStayClearOfTheTicks) {
  const Json classic = Json::parse(json::read_file(std::string(VELQUIST_SOURCE_DIR) + "/defaults/mappings/1050.json"));
  struct Case {
    const char* what;
    Json look;
    double max;
  } cases[] = {
      {"the Classic red needle preset, 0..10000", classic["mapping"], 10000},
      {"the default look, 0..8000", Json{{"angle_start", 0}}, 8000},
      {"a half dial, 0..100000", Json{{"angle_start", -90}, {"angle_end", 90}, {"major_ticks_value_interval", 20000}}, 100000},
  };
  for (const Case& c : cases) {
    for (double size : {150.0, 300.0}) {
      auto g = gauge(styled(c.look));
      g->setSize(QSizeF(size, size));
      g->set_range(0, c.max);
      const double d = g->diameter();
      const QPointF centre = g->centre();
      const auto& look = g->look();
      const auto boxes = g->label_marker_boxes();
      ASSERT_FALSE(boxes.empty()) << c.what;
      for (double angle : g->major_tick_angles()) {
        // The tick as the dial strokes it, sampled along its length and both edges.
        const double half = g->major_tick_half_width();
        for (double along = 0; along <= 1.0; along += 0.05) {
          const double inset = d * (look.major_ticks_offset_pct + along * look.major_ticks_height_pct);
          const QPointF p = analog::point_at(centre.x(), centre.y(), d, angle, inset);
          const double a = angle * M_PI / 180;
          for (double side : {-half, 0.0, half}) {
            const QPointF q(p.x() + side * std::cos(a), p.y() + side * std::sin(a));
            for (const auto& [text, box] : boxes) {
              EXPECT_FALSE(box.contains(q)) << c.what << " at " << size << " px: \"" << text.toStdString()
                                            << "\" across the tick at " << angle << " degrees";
            }
          }
        }
      }
    }
  }
  // At 12 o'clock the label keeps the look's offset from the rim.
  auto top = gauge(styled(Json{{"angle_start", 0}}));
  top->set_range(0, 8000);
  const auto first = top->label_marker_boxes().front().second;
  EXPECT_NEAR(first.center().y(), top->centre().y() - top->diameter() / 2 + top->diameter() * top->look().label_markers_offset_pct, 0.5);
}

TEST_F(AnalogGaugeTest, LabelTextsAndMultiplier) {
  EXPECT_EQ(analog::label_text(2.5, 1, 2), "2.50");
  EXPECT_EQ(analog::label_text(3.0, 1, 2), "3") << "no decimals without a fractional part";
  EXPECT_EQ(analog::label_text(1500, 1000, 1), "1.5");
  EXPECT_EQ(analog::label_text(-20, 1, 0), "-20");

  auto g = gauge(styled(Json{{"channel_value_multiplier", 1000}, {"major_ticks_value_interval", 1000}}));
  g->add_results({"RPM"}, one("RPM", series("RPM", LAP_A, {4000.0}, RPM_LOOK)));
  g->set_range(0, 8000);
  std::vector<QString> labels;
  for (const auto& [value, angle] : g->label_markers()) labels.push_back(g->label_marker_text(value));
  EXPECT_EQ(labels, (std::vector<QString>{"0", "1", "2", "3", "4", "5", "6", "7", "8"}));
  const QString name = g->central_name_text();
  EXPECT_TRUE(name.startsWith("RPM (rpm)<br/>")) << name.toStdString();
  EXPECT_TRUE(name.endsWith(">x1000</span>")) << name.toStdString();
  const int small = int(g->diameter() * 0.08 / 2);
  EXPECT_TRUE(name.contains(QStringLiteral("font-size:%1px").arg(small))) << "the second line at half the size";

  g->load_visual_settings(Json{{"channel_value_multiplier", 1}, {"show_central_channel_unit", false}});
  EXPECT_EQ(g->central_name_text(), "RPM");
  g->load_visual_settings(Json{{"show_central_channel_name", false}});
  EXPECT_EQ(g->central_name_text(), "");
}

// The dashboard moves the needle to the newest sample every frame: a steady reading draws nothing again.
TEST_F(AnalogGaugeTest, TheSameValueAgainDrawsNothing) {
  auto g = gauge(default_look());
  g->add_results({"RPM"}, one("RPM", series("RPM", LAP_A, {4000.0, 4000.0, 4200.0}, RPM_LOOK)));
  g->update_data_index(LAP_A, 0);
  QSignalSpy drawn(g.get(), &AnalogGauge::dialChanged);
  g->update_data_index(LAP_A, 1);
  EXPECT_EQ(drawn.count(), 0);
  g->update_data_index(LAP_A, 2);
  EXPECT_EQ(drawn.count(), 1);
}

TEST_F(AnalogGaugeTest, SweepRingsNestPerLap) {
  const double g = 200;
  struct Case {
    int i, n;
    bool glow;
    double thickness, inset, expect_half, expect_inset;
  };
  const double l1 = 0.03 * g, l2 = 0.03 / 2 * g;
  const Case cases[] = {
      {0, 1, false, 0.03, 0.0, l1 / 2, 0},
      {0, 2, false, 0.03, 0.0, l2 / 2, 0},
      {1, 2, false, 0.03, 0.0, l2 / 2, 2 * l2 + dp(5)},
      {1, 2, true, 0.03, 0.0, l2 / 2, 2 * l2 + dp(5) + 0.05 * g},
      {0, 1, false, 0.005, 0.0, 1.0, 0},  // at least one pixel
      {3, 4, false, 0.35, 0.02, 0.35 / 4 * g / 2, 0.02 * g + 3 * 2 * (0.35 / 4 * g) + 3 * dp(5)},
  };
  for (const auto& c : cases) {
    analog::SweepLineProperties p;
    p.glow = c.glow;
    p.thickness = c.thickness;
    p.inset = c.inset;
    const analog::Ring r = analog::sweep_ring(c.i, c.n, g, p, dp(5));
    EXPECT_NEAR(r.half_width, c.expect_half, 1e-9) << c.i << "/" << c.n;
    EXPECT_NEAR(r.inset, c.expect_inset, 1e-9) << c.i << "/" << c.n << " glow " << c.glow;
    EXPECT_NEAR(r.diameter, std::max(5.0, g - r.inset - 2 * r.half_width), 1e-9);
  }
  analog::SweepLineProperties thick;
  thick.thickness = 1.0;
  EXPECT_EQ(analog::sweep_ring(3, 4, 20, thick, dp(5)).diameter, 5.0) << "never below five pixels";
}

TEST_F(AnalogGaugeTest, LapsReadOutColoursAndRemoval) {
  auto g = gauge(default_look());
  EXPECT_EQ(g->central_value_text(), "No data");
  g->add_results({"RPM"}, one("RPM", series("RPM", LAP_A, {}, RPM_LOOK)));
  EXPECT_EQ(g->active_laps_count(), 0u) << "a recorded lap without values is skipped";

  g->add_results({"RPM"}, one("RPM", series("RPM", LAP_A, {1000.0, 2000.0}, RPM_LOOK)));
  g->update_data_index(LAP_A, 1);
  EXPECT_EQ(g->central_value_text(), "2000") << "one lap: the plain formatted value";
  EXPECT_EQ(g->sweep_active_color(LAP_A), (Rgba{1, 0, 0, 1})) << "one lap: the look's active colour";
  EXPECT_EQ(g->needle_tint(LAP_A), (Rgba{1, 0, 0, 1}));
  EXPECT_THROW(g->update_data_index(LAP_A, 2), std::out_of_range);

  g->add_results(
      {"RPM"}, one("RPM", series("RPM", LAP_B, {3000.0}, {.max = 8000, .units = "rpm", .name = "<b>Race</b> & more"})));
  g->update_data_index(LAP_B, 0);
  ASSERT_EQ(g->laps_source_ref(), (std::vector<SourceRef>{LAP_A, LAP_B}));
  EXPECT_EQ(g->lap_name(LAP_B), "4 : <b>Race</b> & more");
  const QString html = g->central_value_text();
  EXPECT_TRUE(html.contains(">2000</span>")) << html.toStdString();
  EXPECT_TRUE(html.contains(">3000</span>"));
  EXPECT_TRUE(html.contains("4 : &lt;b&gt;Race&lt;/b&gt; &amp; more")) << "names are escaped";
  const int f = int(g->diameter() * 0.08 / 1.5), fn = int(g->diameter() * 0.08 / 2.0);
  EXPECT_TRUE(html.contains(QStringLiteral("font-size:%1px").arg(f)));
  EXPECT_TRUE(html.contains(QStringLiteral("font-size:%1px").arg(fn)));
  EXPECT_EQ(g->sweep_active_color(LAP_B), g->lap_color(LAP_B)) << "several laps: the laps' colours";
  EXPECT_EQ(g->needle_tint(LAP_A), g->lap_color(LAP_A));
  EXPECT_NE(g->lap_color(LAP_A), g->lap_color(LAP_B));

  g->remove_channel("ignored", LAP_A);
  EXPECT_EQ(g->laps_source_ref(), (std::vector<SourceRef>{LAP_B}));
  EXPECT_EQ(g->lap_name(LAP_A), "");
  g->update_data_index(LAP_A, 0);  // a lap no longer held: nothing happens
  EXPECT_EQ(g->central_value_text(), "3000");

  // The live lap is taken before it has values; a missing sample keeps the needle.
  auto live = gauge(default_look());
  auto buffer = series("RPM", LIVE, {}, RPM_LOOK);
  live->add_results({"RPM"}, one("RPM", buffer));
  ASSERT_EQ(live->active_laps_count(), 1u);
  buffer->values->push_back(5000.0);
  buffer->values->push_back(std::nullopt);
  live->update_data_index(LIVE, 0);
  live->update_data_index(LIVE, 1);
  EXPECT_EQ(live->current_value(LIVE), 5000.0);

  // No needle picture: the needle is fully transparent.
  auto bare = gauge(styled(Json{{"needle_encoded_image", ""}, {"show_needle", true}}));
  bare->add_results({"RPM"}, one("RPM", series("RPM", LAP_A, {1.0}, RPM_LOOK)));
  EXPECT_EQ(bare->needle_tint(LAP_A)[3], 0.0);
  EXPECT_FALSE(AnalogGauge::get_default_needle_encoded_image().empty()) << "the built-in needle is found";
  EXPECT_EQ(gauge(default_look())->look().needle_encoded_image, AnalogGauge::get_default_needle_encoded_image());
}

// A dial without data says so and names the channel it waits for, as the digital and linear gauges do:
// before any lap, and while the live lap has no value yet (not a 0 nobody measured); its first value, 0
// too, is drawn.
TEST_F(AnalogGaugeTest, WithoutDataTheDialSaysSoAndNamesItsChannel) {
  const auto on_rpm = [](Json config) {
    config["Channel"] = Json{{"channel", "RPM"}};
    return config;
  };
  auto g = gauge(on_rpm(default_look()));
  EXPECT_EQ(g->central_value_text(), "No data");
  EXPECT_EQ(g->central_name_text(), "RPM");
  EXPECT_EQ(gauge(on_rpm(styled(Json{{"show_central_channel_name", false}})))->central_value_text(), "No data for RPM")
      << "a look without the name label names it here";

  auto buffer = series("RPM", LIVE, {}, RPM_LOOK);
  g->add_results({"RPM"}, one("RPM", buffer));
  ASSERT_EQ(g->active_laps_count(), 1u);
  EXPECT_EQ(g->central_value_text(), "No data");
  EXPECT_EQ(g->central_name_text(), "RPM (rpm)");
  QSignalSpy repainted(g.get(), &AnalogGauge::dialChanged);
  buffer->values->push_back(0.0);
  g->update_data_index(LIVE, 0);
  EXPECT_EQ(g->central_value_text(), "0");
  EXPECT_GE(repainted.count(), 1) << "the first value is drawn";
}

TEST_F(AnalogGaugeTest, LegacyLookFollowsLapsAndRange) {
  for (const Json& config : {Json::object(), styled(Json::object()), default_look()}) {
    auto g = gauge(config);
    const bool legacy = config != default_look();
    EXPECT_EQ(g->legacy_mode(), legacy);
    if (!legacy) continue;
    EXPECT_FALSE(g->look().show_needle);
    EXPECT_FALSE(g->look().show_major_ticks);
    EXPECT_EQ(g->look().channel_alert_element, "sweep");
    g->add_results({"RPM"}, one("RPM", series("RPM", LAP_A, {100.0}, RPM_LOOK)));
    g->set_range(0, 8000);
    EXPECT_EQ(g->look().major_ticks_value_interval, 8000) << "the whole range: two ticks";
    EXPECT_EQ(g->major_ticks_count(), 2);
    EXPECT_EQ(g->look().central_markers_font_size_pct, (std::array<double, 2>{0.2, 0.08}));
    EXPECT_NEAR(g->look().sweep_line_properties.thickness, 0.13, 1e-12);
    g->add_results({"RPM"}, one("RPM", series("RPM", LAP_B, {200.0}, RPM_LOOK)));
    EXPECT_EQ(g->look().central_markers_font_size_pct, (std::array<double, 2>{0.12, 0.07}));
    EXPECT_EQ(g->look().central_markers_offsets_pct[0], (std::array<double, 2>{0.75, 0.2}));
    EXPECT_NEAR(g->look().sweep_line_properties.thickness, 0.26, 1e-12);
    g->remove_channel("RPM", LAP_B);
    EXPECT_EQ(g->look().central_markers_font_size_pct, (std::array<double, 2>{0.2, 0.08}));
    g->set_current_value(LAP_A, 4000);
    EXPECT_NEAR(g->needle_angle(LAP_A), -180 + 135, 1e-9) << "half the range half way round the 270 degree arc";
  }
}

TEST_F(AnalogGaugeTest, AlertColourGoesToTheConfiguredPart) {
  for (const char* part : {"background", "needle", "sweep"}) {
    auto g = gauge(styled(Json{{"channel_alert_element", part}}));
    auto state = std::make_shared<DashboardState>();
    g->set_dashboard_state(state);
    g->add_results({"RPM"}, one("RPM", series("RPM", LIVE, {100.0}, RPM_LOOK)));
    const Rgba alert{0, 0, 1, 1};
    auto action = std::make_shared<ColorAlertAction>(alert);
    state->set_channel_color("RPM", action);
    g->update_data_index(LIVE, 0);
    ASSERT_EQ(g->alert_color(), std::optional<Rgba>(alert)) << part;
    EXPECT_EQ(g->background_fill() == alert, std::string(part) == "background") << part;
    EXPECT_EQ(g->needle_tint(LIVE) == alert, std::string(part) == "needle") << part;
    EXPECT_EQ(g->sweep_active_color(LIVE) == alert, std::string(part) == "sweep") << part;
    state->clear_channel_color("RPM", action);
    g->update_data_index(LIVE, 0);
    EXPECT_EQ(g->alert_color(), std::nullopt);
    EXPECT_EQ(g->background_fill(), g->look().background_color);
  }
}

TEST_F(AnalogGaugeTest, StoredFontGoesThroughTheFontCache) {
  QTemporaryDir dir;
  DataDir data(std::filesystem::path(dir.path().toStdString()));
  FontsManager::set_settings(&data);
  QFile file(QString::fromUtf8(VELQUIST_BUILD_DIR) + "/fonts/Roboto-Bold.ttf");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the build's fonts (scripts/bootstrap)";
  const QByteArray bytes = file.readAll();
  const std::string md5 = QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toStdString();
  const std::string twice = bytes.toBase64().toBase64().toStdString();

  auto g = gauge(styled(Json{{"value_markers_encoded_font", twice}, {"assets_md5_hash", Json{{"font", md5}}}}));
  const auto cached = FontsManager::fonts_dir() / (md5 + ".ttf");
  EXPECT_EQ(g->label_markers_font_name().toStdString(), cached.string());
  EXPECT_TRUE(std::filesystem::is_regular_file(cached));

  // A digest that is no 32-hex name never becomes a file name: the font is kept under its own digest.
  auto bad = gauge(styled(Json{{"value_markers_encoded_font", twice}, {"assets_md5_hash", Json{{"font", "../../x"}}}}));
  EXPECT_EQ(bad->label_markers_font_name().toStdString(), cached.string());
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir.path().toStdString()) / "x.ttf"));
  EXPECT_FALSE(std::filesystem::exists(FontsManager::fonts_dir().parent_path().parent_path() / "x.ttf"));

  // A cache that cannot be used: the default font.
  FontsManager::set_settings(nullptr);
  auto unusable = gauge(styled(Json{{"value_markers_encoded_font", twice}, {"assets_md5_hash", Json{{"font", md5}}}}));
  EXPECT_EQ(unusable->label_markers_font_name(), "Roboto");
}

TEST_F(AnalogGaugeTest, ValueChangesRepaintWithoutRebuildingTheCachedLayers) {
  auto g = gauge(styled(Json{{"minor_ticks_count", 2}}));
  g->load_visual_settings(Json{{"background_color", {0.2, 0.2, 0.2, 1}}});
  g->add_results({"RPM"}, one("RPM", series("RPM", LAP_A, {1000.0, 2000.0, 3000.0}, RPM_LOOK)));
  QImage target(200, 200, QImage::Format_ARGB32_Premultiplied);
  auto paint = [&] {
    target.fill(Qt::transparent);
    QPainter p(&target);
    g->paint_dial(p);
  };
  paint();
  EXPECT_EQ(g->static_rebuilds(), 1);
  for (long long i = 0; i < 3; ++i) {
    g->update_data_index(LAP_A, i);
    paint();
  }
  EXPECT_EQ(g->static_rebuilds(), 1) << "values move needles and rings only";
  g->set_range(0, 5000);
  paint();
  EXPECT_EQ(g->static_rebuilds(), 2) << "a new range rebuilds ticks and labels";
  clock.tick();  // the first pictures
  int dial_changes = 0;
  QObject::connect(g.get(), &AnalogGauge::dialChanged, [&] { ++dial_changes; });
  g->load_visual_settings(Json{{"show_minor_ticks", false}});
  g->load_visual_settings(Json{{"major_ticks_color", {1, 1, 1, 1}}});
  EXPECT_EQ(dial_changes, 0) << "a new gauge gathers its rebuilds";
  clock.advance(AnalogGauge::EARLY_REBUILD_DELAY);
  EXPECT_EQ(dial_changes, 1);
  clock.advance(AnalogGauge::EARLY_PERIOD);
  dial_changes = 0;
  g->load_visual_settings(Json{{"show_minor_ticks", true}});
  EXPECT_EQ(dial_changes, 1) << "afterwards at once";
}

// A ring's pictures are drawn once for its look, size and lap count, and its active arc once per colour
// (the two last kept, so an alert that comes and goes draws nothing more); values draw none.
TEST_F(AnalogGaugeTest, SweepRingPicturesAreDrawnAgainOnlyWhenWhatTheyShowChanges) {
  auto g = gauge(styled(Json{{"channel_alert_element", "sweep"}}));
  auto state = std::make_shared<DashboardState>();
  g->set_dashboard_state(state);
  g->add_results({"RPM"}, one("RPM", series("RPM", LIVE, {1000.0, 2000.0, 3000.0}, RPM_LOOK)));
  auto drawn_by = [&](const std::function<void()>& change) {
    const int before = g->sweep_pictures_drawn();
    change();
    QImage target(int(g->width()), int(g->height()), QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    QPainter p(&target);
    g->paint_dial(p);
    return g->sweep_pictures_drawn() - before;
  };
  EXPECT_EQ(drawn_by([&] { g->update_data_index(LIVE, 0); }), 2) << "the background arc and the active arc";
  EXPECT_EQ(drawn_by([&] {
              g->update_data_index(LIVE, 1);
              g->update_data_index(LIVE, 2);
            }),
            0)
      << "values";
  auto alert = std::make_shared<ColorAlertAction>(Rgba{0, 0, 1, 1});
  EXPECT_EQ(drawn_by([&] {
              state->set_channel_color("RPM", alert);
              g->update_data_index(LIVE, 2);
            }),
            1)
      << "an alert colour: the active arc in it";
  EXPECT_EQ(drawn_by([&] {
              state->clear_channel_color("RPM", alert);
              g->update_data_index(LIVE, 1);
              state->set_channel_color("RPM", alert);
              g->update_data_index(LIVE, 2);
            }),
            0)
      << "the look's colour and the alert colour again";
  EXPECT_EQ(drawn_by([&] { g->setSize(QSizeF(240, 200)); }), 2) << "a new size";
  EXPECT_EQ(drawn_by([&] { g->load_visual_settings(Json{{"sweep_line_properties", {{1, 1, 1, 0.15}, {1, 0, 0, 1}, true, 0.08, 0.0}}}); }), 2)
      << "a new sweep look";
  EXPECT_EQ(drawn_by([&] { g->load_visual_settings(Json{{"angle_end", 200}}); }), 2) << "a new scale";
  EXPECT_EQ(drawn_by([&] {
              g->add_results({"RPM"}, one("RPM", series("RPM", LAP_A, {1500.0}, RPM_LOOK)));
              g->update_data_index(LAP_A, 0);
            }),
            4)
      << "a second lap: both rings, nested anew";
}

// The sweep rings drawn from their cached pictures look as the rings stroked anew every frame. A pixel may
// differ by the rounding of the compositing (3 of 255 in a channel) anywhere, and by antialiasing (64 of
// 255, a quarter of a pixel's coverage) where the two ways place an edge differently: across the edge at
// the value's angle, and on the arcs' outlines (Qt strokes an arc in pieces of at most 90 degrees, and
// the outline of a short last piece, or of a translucent arc, lies a fraction of a pixel off the whole
// arc's).
TEST_F(AnalogGaugeTest, CachedSweepRingsLookAsStrokedOnes) {
  const Json glow_look{{"major_ticks_value_interval", 1000},
                       {"channel_value_multiplier", 1000},
                       {"background_color", {0.12, 0.12, 0.14, 1}},
                       {"label_markers_color", {1, 1, 1, 1}},
                       {"major_ticks_color", {1, 1, 1, 1}},
                       {"sweep_line_properties", {{1, 1, 1, 0.15}, {1, 0, 0, 1}, true, 0.08, 0.0}}};
  Json full_circle = glow_look;
  full_circle["angle_start"] = -90;
  full_circle["angle_end"] = 270;
  full_circle["show_needle"] = false;
  const Json translucent{{"sweep_line_properties", {{0, 0, 0, 0.5}, {0, 0.6, 1, 0.6}, false, 0.1, 0.02}},
                         {"angle_start", 30},
                         {"angle_end", 200}};
  struct Case {
    const char* what;
    Json config;
    std::vector<SourceRef> laps;
    std::vector<double> values;  // the first lap's; the second lap shows half
    bool alert = false;          // the sweep takes an alert colour
  };
  const Case cases[] = {
      {"the legacy look", Json::object(), {LAP_A}, {0, 1, 900, 4000, 7990, 8000, 9000}},
      {"a sweep with glow and a needle", styled(glow_look), {LAP_A}, {120, 3333, 6100, 8000}},
      {"two laps' nested rings with glow", styled(glow_look), {LAP_A, LAP_B}, {2500, 7777}},
      {"the alert colour on the sweep", styled(Json{{"channel_alert_element", "sweep"}}), {LAP_A}, {5200}, true},
      {"a full circle", styled(full_circle), {LAP_A}, {10, 4000, 7999, 8000}},
      {"a translucent active colour on a short scale", styled(translucent), {LAP_A}, {700, 6500}},
  };
  constexpr double kRadians = 3.14159265358979323846 / 180;
  for (const Case& c : cases) {
    // Not square: the dial's centre lies off the pixel grid in one direction.
    auto g = gauge(c.config);
    g->setSize(QSizeF(311, 260));
    auto state = std::make_shared<DashboardState>();
    g->set_dashboard_state(state);
    if (c.alert) state->set_channel_color("RPM", std::make_shared<ColorAlertAction>(Rgba{0, 0.8, 0.2, 1}));
    for (const SourceRef& lap : c.laps) {
      g->add_results({"RPM"}, one("RPM", series("RPM", lap, {0.0}, RPM_LOOK)));
      g->update_data_index(lap, 0);  // takes the alert colour
    }
    ASSERT_EQ(g->alert_color().has_value(), c.alert);
    g->set_range(0, 8000);
    clock.tick();  // the needle picture
    for (double value : c.values) {
      SCOPED_TRACE(std::string(c.what) + ", value " + std::to_string(value));
      for (const SourceRef& lap : c.laps) g->set_current_value(lap, lap == LAP_B ? value / 2 : value);
      auto paint = [&](AnalogGauge::SweepPainting how) {
        QImage image(311, 260, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        g->paint_dial(p, how);
        return image;
      };
      const QImage stroked = paint(AnalogGauge::SweepPainting::stroked);
      const QImage cached = paint(AnalogGauge::SweepPainting::cached);
      const QPointF centre = g->centre();
      // Whether a pixel's centre lies within 1.5 pixels of the edge a lap's value cuts or of the outline of
      // one of its ring's strokes (the arc and, with glow, the five glow bands).
      const bool glow = g->look().sweep_line_properties.glow;
      auto at_an_edge = [&](int x, int y) {
        const double dx = x + 0.5 - centre.x(), dy = y + 0.5 - centre.y();
        for (std::size_t i = 0; i < c.laps.size(); ++i) {
          const double e = g->needle_angle(c.laps[i]) * kRadians;
          if (dx * std::sin(e) - dy * std::cos(e) > 0 && std::abs(dx * std::cos(e) + dy * std::sin(e)) <= 1.5) return true;
          const analog::Ring ring = g->sweep_ring(int(i));
          std::vector<double> reaches{ring.half_width};
          for (int k = 0; glow && k < 5; ++k) reaches.push_back(ring.half_width + 0.075 * g->diameter() * (1 - k / 5.0) / 2);
          for (double reach : reaches) {
            for (double radius : {ring.diameter / 2 - reach, ring.diameter / 2 + reach}) {
              if (std::abs(std::hypot(dx, dy) - radius) <= 1.5) return true;
            }
          }
        }
        return false;
      };
      int rounded = 0, at_edges = 0, elsewhere = 0, worst = 0;
      for (int y = 0; y < stroked.height(); ++y) {
        for (int x = 0; x < stroked.width(); ++x) {
          const QRgb a = stroked.pixel(x, y), b = cached.pixel(x, y);
          const int diff = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                     std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
          if (diff == 0) continue;
          if (diff <= 3) {
            ++rounded;
          } else if (diff <= 64 && at_an_edge(x, y)) {
            ++at_edges;
            worst = std::max(worst, diff);
          } else if (++elsewhere <= 3) {
            ADD_FAILURE() << "pixel (" << x << ", " << y << ") differs by " << diff;
          }
        }
      }
      EXPECT_EQ(elsewhere, 0) << rounded << " pixels rounded, " << at_edges << " at edges (by at most " << worst << ")";
    }
  }
}

// The central labels copied from pictures look as the texts drawn anew every frame, on whole pixels, off
// them and at twice the scale. A pixel may differ by the rounding of the compositing (3 of 255 in a
// channel); a large value put together from its characters' pictures, each placed within 1/32 of a pixel
// of where the text has it, by a tenth of a pixel's coverage at a glyph's edge. A value's picture is drawn
// once for its text, a character's once for its place within a pixel, the name's once for the look.
TEST_F(AnalogGaugeTest, CentralLabelPicturesLookAsDrawnText) {
  struct Case {
    const char* what;
    Json config;
    std::vector<SourceRef> laps;
    QTransform placed;
    int tolerance = 3;
  };
  const Json big_multiplied{{"major_ticks_value_interval", 1000},
                            {"channel_value_multiplier", 1000},
                            {"central_markers_font_size_pct", {0.25, 0.1}}};
  const Case cases[] = {
      {"the legacy look's value", Json::object(), {LAP_A}, QTransform()},
      {"a large value and a name with the multiplier's line", styled(big_multiplied), {LAP_A}, QTransform(), 24},
      {"two laps' values and names", styled(Json{{"angle_start", 0}}), {LAP_A, LAP_B}, QTransform()},
      {"a dial off whole pixels", Json::object(), {LAP_A}, QTransform::fromTranslate(0.5, 0.25)},
      {"a large value off whole pixels", styled(big_multiplied), {LAP_A}, QTransform::fromTranslate(0.3, 0.7), 24},
      {"a dial at twice the scale", Json::object(), {LAP_A}, QTransform::fromScale(2, 2), 24},
      {"two laps at twice the scale", styled(Json{{"angle_start", 0}}), {LAP_A, LAP_B}, QTransform::fromScale(2, 2)},
  };
  for (const Case& c : cases) {
    auto g = gauge(c.config);
    g->setSize(QSizeF(311, 260));
    for (const SourceRef& lap : c.laps) g->add_results({"RPM"}, one("RPM", series("RPM", lap, {0.0}, RPM_LOOK)));
    g->set_range(0, 8000);
    clock.tick();  // the needle picture
    auto paint = [&](AnalogGauge::LabelPainting how) {
      QImage image(622, 520, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
      QPainter p(&image);
      p.setTransform(c.placed);
      g->paint_dial(p, AnalogGauge::SweepPainting::cached, how);
      return image;
    };
    for (double value : {0.0, 7.0, 5432.0, 7999.0}) {
      SCOPED_TRACE(std::string(c.what) + ", value " + std::to_string(value));
      for (const SourceRef& lap : c.laps) g->set_current_value(lap, lap == LAP_B ? value / 2 : value);
      const QImage drawn = paint(AnalogGauge::LabelPainting::drawn);
      const QImage copied = paint(AnalogGauge::LabelPainting::cached);
      int differ = 0, worst = 0;
      for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
          const QRgb a = drawn.pixel(x, y), b = copied.pixel(x, y);
          const int diff = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                     std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
          worst = std::max(worst, diff);
          if (diff > c.tolerance) ++differ;
        }
      }
      EXPECT_EQ(differ, 0) << "by at most " << worst;
    }
  }

  // Values that come again are copied; the name is drawn once.
  auto g = gauge(Json::object());
  g->add_results({"RPM"}, one("RPM", series("RPM", LIVE, {1000.0, 2000.0, 1000.0, 2000.0, 3000.0}, RPM_LOOK)));
  QImage target(400, 400, QImage::Format_ARGB32_Premultiplied);
  auto show = [&](long long index) {
    g->update_data_index(LIVE, index);
    QPainter p(&target);
    g->paint_dial(p);
  };
  show(0);
  const int first = g->label_pictures_drawn();
  EXPECT_EQ(first, 2) << "the value's and the name's";
  show(1);
  show(2);
  show(3);
  EXPECT_EQ(g->label_pictures_drawn(), first + 1) << "2000 once, 1000 again from its picture";
  show(4);
  EXPECT_EQ(g->label_pictures_drawn(), first + 2);
  g->load_visual_settings(Json{{"central_markers_color", {{0, 1, 0, 1}, {1, 1, 1, 1}}}});
  show(4);
  EXPECT_EQ(g->label_pictures_drawn(), first + 4) << "a new look draws both again";

  // A large value: its characters' pictures, drawn once for their places.
  g->setSize(QSizeF(400, 400));
  show(4);
  const int glyphs = g->glyph_pictures_drawn();
  EXPECT_GE(glyphs, 1) << "3000 from its characters";
  show(4);
  show(1);
  show(4);
  EXPECT_LE(g->glyph_pictures_drawn(), glyphs + 4) << "2000's characters at most";
  const int later = g->glyph_pictures_drawn();
  show(1);
  show(4);
  EXPECT_EQ(g->glyph_pictures_drawn(), later);
}

TEST_F(AnalogGaugeTest, RendersDefaultLegacyAndTwoLapDials) {
  struct Dial {
    const char* name;
    Json config;
    std::vector<std::pair<SourceRef, double>> laps;
  };
  const Dial dials[] = {
      {"analog_gauge_default", styled(Json{{"major_ticks_value_interval", 1000}, {"channel_value_multiplier", 1000}}),
       {{LAP_A, 5200}}},
      {"analog_gauge_legacy", Json::object(), {{LAP_A, 5200}}},
      {"analog_gauge_two_laps",
       styled(Json{{"major_ticks_value_interval", 1000},
                   {"channel_value_multiplier", 1000},
                   {"background_color", {0.12, 0.12, 0.14, 1}},
                   {"label_markers_color", {1, 1, 1, 1}},
                   {"major_ticks_color", {1, 1, 1, 1}},
                   {"minor_ticks_color", {0.7, 0.7, 0.7, 1}},
                   {"central_markers_color", {{1, 1, 1, 1}, {0.8, 0.8, 0.8, 1}}},
                   {"sweep_line_properties", {{1, 1, 1, 0.15}, {1, 0, 0, 1}, true, 0.08, 0.0}}}),
       {{LAP_A, 6100}, {LAP_B, 3900}}},
  };
  for (const auto& dial : dials) {
    test::QmlFixture f("import QtQuick\nRectangle { color: \"#202020\" }\n", QSize(300, 300));
    ASSERT_TRUE(f.root()) << f.errors().toStdString();
    std::unique_ptr<BaseGauge> made = gauge_factory_create("Analog", f.view()->engine());
    auto* g = dynamic_cast<AnalogGauge*>(made.get());
    ASSERT_TRUE(g);
    g->set_gauge_config(JsonNode(dial.config));
    g->set_color_sequence(std::make_shared<ColorSequence>());
    g->setParentItem(f.root());
    g->setParent(f.root());
    made.release();
    g->setSize(QSizeF(300, 300));
    for (const auto& [lap, value] : dial.laps) {
      g->add_results({"RPM"},
                     one("RPM", series("RPM", lap, {value},
                                       {.max = 8000, .units = "rpm", .name = lap == LAP_A ? "Practice" : "Race"})));
      g->update_data_index(lap, 0);
    }
    clock.advance(AnalogGauge::EARLY_PERIOD);
    ASSERT_TRUE(g->findChild<QQuickItem*>("analog_dial"));
    const QImage image = f.grab(dial.name);
    // The first lap's active ring is drawn in its colour part way round the dial.
    const analog::Ring ring = g->sweep_ring(0);
    const double angle = g->look().angle_start + 0.37 * (g->needle_angle(LAP_A) - g->look().angle_start);
    // The ring's path has the diameter G - inset - 2 w.
    const QPointF at = analog::point_at(150, 150, 300, angle, ring.inset / 2 + ring.half_width);
    const QColor seen = image.pixelColor(at.toPoint());
    const Rgba expected = g->sweep_active_color(LAP_A);
    EXPECT_NEAR(seen.redF(), expected[0], 0.15) << dial.name;
    EXPECT_NEAR(seen.greenF(), expected[1], 0.15) << dial.name;
    EXPECT_NEAR(seen.blueF(), expected[2], 0.15) << dial.name;
    if (g->look().show_needle) {
      // The needle crosses the point half way along it in the first lap's tint.
      const QPointF mid = analog::point_at(150, 150, 300, g->needle_angle(LAP_A), 150 - 0.1 * 300);
      const QColor needle = image.pixelColor(mid.toPoint());
      const Rgba tint = g->needle_tint(LAP_A);
      EXPECT_NEAR(needle.redF(), tint[0], 0.2) << dial.name;
      EXPECT_NEAR(needle.greenF(), tint[1], 0.2) << dial.name;
    }
  }
}

}  // namespace analog_gauge_test
}  // namespace velquist
