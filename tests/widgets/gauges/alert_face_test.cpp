// An alert colour that paints a gauge's face leaves what the gauge shows readable: painted offscreen, the
// value and the needle of the analog and linear gauges stand out from the face, for the catalogue's looks
// and for looks whose own colours are the alert's; colours that already stand out are kept.
#include "widgets/gauges/analog_gauge.h"
#include "widgets/gauges/digital_gauge.h"
#include "widgets/gauges/linear_gauge.h"

#include "alerts/alert_action.h"
#include "alerts/dashboard_state.h"
#include "bare_gauge.h"
#include "support/test_paths.h"
#include "support/ui/render.h"
#include "theme/color_scheme.h"
#include "util/json.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <functional>
#include <cmath>
#include <initializer_list>
#include <stdexcept>

namespace velquist {
namespace alert_face_test {

using test::one;
using test::series;
using test::styled;
using test::ink;

const SourceRef LIVE = SourceRef::live();

Json preset_mapping(int id) {
  const std::string text = read_file(std::string(VELQUIST_SOURCE_DIR) + "/defaults/mappings/" + std::to_string(id) + ".json");
  return json::get_or_null(Json::parse(text), "mapping");
}

struct Look {
  const char* what;
  Json visual;
  Rgba alert;
};

// The catalogue's look, and looks whose value and needle take the alert's colour or one close to it.
Json with(Json look, const Json& more) {
  for (const auto& [key, value] : more.items()) look[key] = value;
  return look;
}

TEST(AlertFace, TheAnalogValueAndNeedleStandOutFromAnAlertFace) {
  test::ScopedFrameClock clock;
  SystemChannels::get_instance();
  const Look looks[] = {
      {"Classic red needle, red alert", preset_mapping(1050), {1, 0, 0, 1}},
      {"dark grey on black, navy alert",
       with(preset_mapping(1050), Json{{"central_markers_color", {{0.1, 0.1, 0.2, 1}, {0.1, 0.1, 0.2, 1}}},
                                       {"needle_color", {0.1, 0.1, 0.2, 1}}}),
       {0, 0, 0.5, 1}},
      {"amber on black, a half-clear amber alert",
       with(preset_mapping(1050), Json{{"central_markers_color", {{1, 0.75, 0, 1}, {1, 0.75, 0, 1}}}, {"needle_color", {1, 0.75, 0, 1}}}),
       {1, 0.75, 0, 0.5}},
  };
  for (const Look& look : looks) {
    SCOPED_TRACE(look.what);
    Json visual = look.visual;
    visual["channel_alert_element"] = "background";
    AnalogGauge g;
    g.set_gauge_config(JsonNode(styled(visual)));
    g.set_color_sequence(std::make_shared<ColorSequence>());
    g.setSize(QSizeF(300, 300));
    auto state = std::make_shared<DashboardState>();
    g.set_dashboard_state(state);
    state->set_channel_color("RPM", std::make_shared<ColorAlertAction>(look.alert));
    g.add_results({"RPM"}, one("RPM", series("RPM", LIVE, {5500.0}, {.max = 8000, .units = "rpm"})));
    g.update_data_index(LIVE, 0);
    ASSERT_TRUE(g.alert_color());
    clock.tick();  // the needle picture
    QImage picture(300, 300, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::black);
    {
      QPainter p(&picture);
      g.paint_dial(p);
    }
    test::save_screenshot(picture, QStringLiteral("alert_face_analog_%1").arg(&look - looks));
    // The face as the alert paints it: its colour laid over the look's background.
    const QPointF c = g.centre();
    const double angle = g.needle_angle(LIVE) * M_PI / 180;
    const QPointF along(std::sin(angle), -std::cos(angle));
    const Rgba& b = g.look().background_color;
    const double a = look.alert[3];
    const QColor face = ColorScheme::to_qcolor({look.alert[0] * a + b[0] * (1 - a), look.alert[1] * a + b[1] * (1 - a),
                                                look.alert[2] * a + b[2] * (1 - a), 1});
    const QRectF value = g.central_label_rect(0);
    ASSERT_FALSE(value.isEmpty());
    // The value may reach past the dial's sector onto the dark window.
    EXPECT_GE(ink(picture, value, {face, Qt::black}), 20) << "the value";
    int needle = 0;
    for (double r = 0.2; r <= 0.38; r += 0.01) {
      const QPointF at = c + along * r * g.diameter();
      if (value.adjusted(-2, -2, 2, 2).contains(at)) continue;
      if (ink(picture, QRectF(at - QPointF(1.5, 1.5), QSizeF(3, 3)), {face}) > 0) ++needle;
    }
    EXPECT_GE(needle, 8) << "points along the needle";
  }
}

// Colours that stand out already stay as the look has them; the others turn black or white, keeping their
// alpha: one that reads on the face and on the dark look beside it where both do (white on red), else the
// one that reads on the face (black on orange or yellow).
TEST(AlertFace, OnlyColoursThatVanishOnTheFaceAreReplaced) {
  const Rgba dark{0.09, 0.09, 0.09, 1}, light{0.95, 0.95, 0.95, 1};
  const Rgba red{1, 0, 0, 1}, orange{1, 0.5, 0, 1}, navy{0, 0, 0.5, 1};
  struct Case {
    Rgba color, alert, background, shown;
  } cases[] = {
      {{1, 1, 1, 1}, red, dark, {1, 1, 1, 1}},          // white on red reads: kept
      {{1, 0.25, 0.1, 1}, red, dark, {1, 1, 1, 1}},     // orange-red on red
      {{0, 0.9, 0.4, 0.5}, red, dark, {1, 1, 1, 0.5}},  // green on red, its alpha kept
      {{1, 0.25, 0.1, 1}, red, light, {0, 0, 0, 1}},    // beside a light look, black reads on both
      {{1, 0.6, 0.1, 1}, orange, dark, {0, 0, 0, 1}},   // white would not read on orange
      {{0.1, 0.1, 0.1, 1}, navy, dark, {1, 1, 1, 1}},
      {{0.87, 0.87, 0.87, 1}, {1, 0, 0, 0}, dark, {0.87, 0.87, 0.87, 1}},  // a clear alert leaves the look's face
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readable_on_face(c.color, c.alert, c.background), c.shown)
        << c.color[0] << "," << c.color[1] << "," << c.color[2] << " on " << c.alert[0] << "," << c.alert[1] << ","
        << c.alert[2];
  }
}

TEST(AlertFace, TheLinearValueAndNeedleStandOutFromAnAlertFace) {
  test::ScopedFrameClock clock;
  SystemChannels::get_instance();
  const Look looks[] = {
      {"Blue bar, red alert", with(preset_mapping(1052), Json{{"show_needle", true}}), {1, 0, 0, 1}},
      {"red value and needle, red alert",
       with(preset_mapping(1052), Json{{"show_needle", true}, {"central_markers_color", {{1, 0.2, 0.2, 1}, {1, 0.2, 0.2, 1}}},
                                       {"needle_color", {0.9, 0, 0, 1}}}),
       {1, 0, 0, 1}},
  };
  for (const Look& look : looks) {
    SCOPED_TRACE(look.what);
    Json visual = look.visual;
    visual["channel_alert_element"] = "background";
    LinearGauge g;
    g.set_gauge_config(JsonNode(styled(visual)));
    g.set_color_sequence(std::make_shared<ColorSequence>());
    g.setSize(QSizeF(400, 200));
    auto state = std::make_shared<DashboardState>();
    g.set_dashboard_state(state);
    state->set_channel_color("Temp", std::make_shared<ColorAlertAction>(look.alert));
    g.add_results({"Temp"}, one("Temp", series("Temp", LIVE, {35.0}, {.max = 100, .units = "C"})));
    g.update_data_index(LIVE, 0);
    ASSERT_TRUE(g.alert_color());
    clock.tick();
    QImage picture(400, 200, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::black);
    {
      QPainter p(&picture);
      g.paint_gauge(p);
    }
    test::save_screenshot(picture, QStringLiteral("alert_face_linear_%1").arg(&look - looks));
    const LinearGaugeElement* e = g.element(LIVE);
    ASSERT_TRUE(e);
    const QTransform frame = g.element_transform(0);
    const QColor face = ColorScheme::to_qcolor(look.alert);
    const QRectF value = frame.mapRect(g.value_box(*e));
    ASSERT_FALSE(value.isEmpty());
    EXPECT_GE(ink(picture, value, {face}), 20) << "the value";
    const QRectF needle = frame.mapRect(e->needle_rect());
    EXPECT_GE(ink(picture, needle, {face}), 10) << "the needle";
  }
}

// An alert colours the face of a value; a face that shows no value (the lap gone with its channel, or a live
// lap whose channel has sent nothing yet) is drawn in the look's own colours, though the alert still holds
// for the channel.
TEST(AlertFace, AFaceWithoutAValueTakesNoAlertColour) {
  test::ScopedFrameClock clock;
  SystemChannels::get_instance();
  const Rgba alert{1, 0, 0, 1};
  const Rgba own{0.1, 0.2, 0.3, 1};
  struct Kind {
    const char* name;
    Json look;
    // Makes the gauge and returns what its face fills with.
    std::function<std::function<Rgba()>(BaseGauge*&)> make;
  };
  std::unique_ptr<BaseGauge> gauge;
  const Kind kinds[] = {
      {"Digital", preset_mapping(1051),
       [&](BaseGauge*& g) -> std::function<Rgba()> {
         auto* d = new DigitalGauge();
         gauge.reset(g = d);
         return [d] { return d->elements().front()->compute_fill_color(); };
       }},
      {"Analog", preset_mapping(1050),
       [&](BaseGauge*& g) -> std::function<Rgba()> {
         auto* a = new AnalogGauge();
         gauge.reset(g = a);
         return [a] { return a->background_fill(); };
       }},
      {"Linear", preset_mapping(1052),
       [&](BaseGauge*& g) -> std::function<Rgba()> {
         auto* l = new LinearGauge();
         gauge.reset(g = l);
         return [l] { return l->elements().front()->background_fill(); };
       }},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    BaseGauge* g = nullptr;
    const auto fill = kind.make(g);
    Json visual = kind.look;
    visual["channel_alert_element"] = "background";
    visual["background_color"] = {own[0], own[1], own[2], own[3]};
    g->set_gauge_config(JsonNode(styled(visual)));
    g->set_color_sequence(std::make_shared<ColorSequence>());
    g->setSize(QSizeF(400, 200));
    auto state = std::make_shared<DashboardState>();
    g->set_dashboard_state(state);
    state->set_channel_color("Temp", std::make_shared<ColorAlertAction>(alert));
    // A sample: the cell ignores an index past a lap's values.
    const auto sample = [g] {
      try {
        g->update_data_index(LIVE, 0);
      } catch (const std::out_of_range&) {
      }
    };

    g->add_results({"Temp"}, one("Temp", series("Temp", LIVE, {95.0}, {.max = 100, .units = "C"})));
    sample();
    clock.tick();
    EXPECT_EQ(fill(), alert) << "the value's alert";

    // The channel went from the logger's list: the lap is taken from the gauge; samples go on.
    g->remove_channel("Temp", LIVE);
    sample();
    clock.tick();
    EXPECT_EQ(fill(), own) << "no value, no alert";

    // The live lap again, before the channel sends a value.
    g->add_results({"Temp"}, one("Temp", series("Temp", LIVE, ChannelValues{}, {.max = 100, .units = "C"})));
    sample();
    clock.tick();
    EXPECT_EQ(fill(), own) << "awaiting a value, no alert";
  }
}

}  // namespace alert_face_test
}  // namespace velquist
