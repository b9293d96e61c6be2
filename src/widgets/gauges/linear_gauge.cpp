/*
 * Draws a straight bar gauge showing a channel's current value for one or more laps, laid out in a
 * grid of elements. The gauge owns the elements and holds the look, range and channel, which
 * trigger_refresh_style copies into them together with a cell size and a shared scale. Results
 * give a lap its element and series, an index then picks the value, and canvasChanged makes the
 * canvas repaint. An element computes positions in its own frame, x along the bar and y across it;
 * the gauge measures the texts and maps that frame onto the screen.
 */
#include "widgets/gauges/linear_gauge.h"

#include "alerts/dashboard_state.h"
#include "theme/metrics.h"
#include "uix/texture/gauge_pictures.h"
#include "util/log.h"
#include "util/whole_number.h"

#include <QStaticText>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace velquist {


// ---- LinearGaugeElement ----

analog::Scale LinearGaugeElement::drawn_scale() const {
  // The scale stored by trigger_refresh_style has been checked for overlapping labels; the
  // fallback, for an element not refreshed yet, is computed from range and interval alone.
  return scale ? *scale : analog::scale_for(min_channel_value, max_channel_value, look.major_ticks_value_interval);
}

// Counts up to the top of the drawn scale, not to max_channel_value, so that ticks, labels and bar
// agree when the scale was widened.
int LinearGaugeElement::major_ticks_count() const {
  const analog::Scale s = drawn_scale();
  return analog::major_ticks_count(min_channel_value, s.top, s.interval);
}

double LinearGaugeElement::minor_tick_half_width() const {
  const int n = major_ticks_count();
  return ((w / (n / 2.0)) / n * look.minor_ticks_thickness_pct) / std::max(1.0, look.minor_ticks_count / 2.0);
}

double LinearGaugeElement::needle_x() const {
  // An empty or inverted range would make the division below meaningless, so the needle rests at
  // 0, whatever the direction.
  if (max_channel_value <= min_channel_value) return 0;
  // A widened scale may reach past max: the bar follows its labels.
  const double top = std::max(max_channel_value, drawn_scale().top);
  // Values outside the range stop at the ends. With min 0, max 90, a scale top of 100, w = 200 and
  // a value of 45, t is 0.45 and x is 90; reversed, it is 110.
  double t = std::clamp((current_channel_value - min_channel_value) / (top - min_channel_value), 0.0, 1.0);
  if (look.reversed()) t = 1 - t;
  return t * w;
}

// Where the value zero lies along the bar, on the same widened range as needle_x. It is
// deliberately unclamped: a range of 20 to 120 on w = 300 gives -60, and active_span pulls that
// back to the bar.
double LinearGaugeElement::zero_x() const {
  if (max_channel_value <= min_channel_value) return 0;
  const double top = std::max(max_channel_value, drawn_scale().top);
  const double z = (0 - min_channel_value) / (top - min_channel_value) * w;
  return look.reversed() ? w - z : z;
}

// The filled stretch runs between zero and the needle, whichever comes first. For -50 to 100 on w
// = 300, zero is at 100: a value of 25 fills 100 to 150, a value of -25 fills 50 to 100. No span
// means an invalid range, and paint_element then leaves out both bar and needle.
std::optional<std::pair<double, double>> LinearGaugeElement::active_span() const {
  if (max_channel_value <= min_channel_value) return std::nullopt;
  // The bar never reaches past its ends: a zero outside the range starts it at the near end.
  const double z = std::clamp(zero_x(), 0.0, w), n = needle_x();
  return std::make_pair(std::min(z, n), std::max(z, n));
}

// Tick centres, inset by half a tick so that the outer ticks end flush with the bar. With w = 400,
// 5 ticks and a half width of 4, the centres are 4, 102, 200, 298 and 396.
std::vector<double> LinearGaugeElement::major_positions() const {
  const int n = major_ticks_count();
  std::vector<double> out;
  // A single tick would divide by n - 1 = 0 below. The empty result also removes the labels and
  // the minor ticks, which are built on these positions.
  if (n < 2) return out;
  const double t = major_tick_half_width();
  for (int i = 0; i < n; ++i) out.push_back(t + i * (w - 2 * t) / (n - 1));
  // Index i keeps standing for the i-th value counted from the minimum; only its place moves.
  // label_markers and label_marker_corners pair values and positions by that index.
  if (look.reversed()) std::reverse(out.begin(), out.end());
  return out;
}

// Places the minor ticks between neighbouring major ticks, k in each interval, working from tick
// edges rather than centres.
std::vector<double> LinearGaugeElement::minor_positions() const {
  const std::vector<double> majors = major_positions();
  const int k = look.minor_ticks_count;
  std::vector<double> out;
  if (k < 1 || majors.size() < 2) return out;
  const double tM = major_tick_half_width(), tm = minor_tick_half_width();
  const double delta = majors[1] - majors[0];
  // The distance between minor centres: one free gap plus one minor tick. With majors 98 apart,
  // half widths of 4 and 1 and k = 4, it is (98 - 8 + 2) / 5 = 18.4, so the free gap is 16.4.
  const double step = (delta - 2 * tM + 2 * tm) / (k + 1);
  for (std::size_t i = 0; i + 1 < majors.size(); ++i) {
    // From the major's centre to its edge, over one gap, to the first minor's centre: with the
    // numbers above, 4 + 18.4 - 1 = 21.4 past the major's centre.
    const double first = majors[i] + tM + step - tm;
    for (int j = 0; j < k; ++j) out.push_back(first + j * step);
  }
  return out;
}

std::vector<std::pair<double, QString>> LinearGaugeElement::label_markers() const {
  const analog::Scale s = drawn_scale();
  const std::vector<double> values = analog::label_values(min_channel_value, s.top, s.interval);
  // Labels without a tick to stand on are dropped, so fewer than two ticks means no labels at all.
  const std::size_t n = std::min(values.size(), major_positions().size());
  std::vector<std::pair<double, QString>> out;
  for (std::size_t i = 0; i < n; ++i)
    out.emplace_back(values[i], analog::label_text(values[i], look.channel_value_multiplier, precision));
  return out;
}

// Takes the measured sizes in label order and returns the lowest x and y of each box in the
// element's frame. The caller measures, because the element knows no font.
std::vector<QPointF> LinearGaugeElement::label_marker_corners(const std::vector<QSizeF>& sizes) const {
  const std::vector<double> xs = major_positions();
  const bool vertical = look.vertical();
  double widest = 0;
  for (const QSizeF& s : sizes) widest = std::max(widest, s.width());
  const double offset = std::min(w, h) * look.label_markers_offset_pct;
  // In a vertical gauge the widest label sets one common y for all of them, so they line up on one
  // side and the widest ends at the offset, as far as the element leaves room.
  const double a = vertical ? widest : 0;
  std::vector<QPointF> out;
  for (std::size_t i = 0; i < std::min(xs.size(), sizes.size()); ++i) {
    const double along = vertical ? sizes[i].height() : sizes[i].width();
    // Turned upright in a vertical gauge, a label spans its width across the bar.
    const double across = vertical ? sizes[i].width() : sizes[i].height();
    // Centred on its tick, but never past the element's ends: the first and the last label stay whole at
    // the edge of a cell (and of the page).
    const double x = std::clamp(xs[i] - along / 2, 0.0, std::max(0.0, w - along));
    out.emplace_back(x, std::min(h - across, std::max(0.0, offset - a)));
  }
  return out;
}

QPointF LinearGaugeElement::central_label_corner(int which, QSizeF s) const {
  const auto& o = look.central_markers_offsets_pct[std::size_t(std::clamp(which, 0, 1))];
  const bool vertical = look.vertical();
  const double along = vertical ? s.height() : s.width();
  const double across = vertical ? s.width() : s.height();
  return {(w - along) * o[0], (h - across) * o[1]};
}

// An empty text means that no value is drawn and that value_box is empty too. This also happens
// when there is data but no value_formatter, since the number is written by the formatter alone.
QString LinearGaugeElement::value_text() const {
  if (!look.show_central_value_label) return {};
  // A series without a value yet (the live lap before its first sample) has no number to show, whatever
  // its formatter; the fresh element a removed last lap leaves keeps the formatter's 0.
  const bool awaiting = channel_values && (!channel_values->values || channel_values->values->empty());
  if (value_formatter && !awaiting) return value_formatter(current_channel_value);
  if (!channel_values || !channel_values->values || channel_values->values->empty()) {
    // The channel waited for is named here when no name label names it (the legacy look has none).
    if (!name_text().isEmpty() || channel_name.empty()) return NO_DATA;
    return NO_DATA_FOR + QString::fromStdString(channel_name);
  }
  return {};
}

QString LinearGaugeElement::name_text() const {
  if (!look.show_central_channel_name) return {};
  QString text = QString::fromStdString(channel_name);
  if (look.show_central_channel_unit && !channel_unit.empty())
    text += QStringLiteral(" (") + QString::fromStdString(channel_unit) + QStringLiteral(")");
  // With a multiplier the text becomes HTML, so the name is escaped here. name_static_text chooses
  // rich text by the same test; the two conditions must stay the same, or the tags would appear as
  // text.
  if (look.channel_value_multiplier > 1) {
    // The multiplier line is half the name's configured size: with a smaller side of 80 and a
    // share of 0.25, 80 * 0.25 / 2 = 10 pixels. It stays at that size when name_static_text
    // shrinks the name.
    const int size = int(std::min(w, h) * look.central_markers_font_size_pct[1] / 2);
    // The arg calls apply to the literal alone, before the concatenation, so a channel name
    // holding something like %1 is left untouched.
    return text.toHtmlEscaped() + QStringLiteral("<br/><span style=\"font-size:%1px\">x%2</span>")
                                      .arg(size)
                                      .arg(analog::label_text(look.channel_value_multiplier, 1, 0));
  }
  return text;
}

AlertFace LinearGaugeElement::alert_face() const {
  // No value of the channel (no lap, or one that has sent nothing yet): no alert either.
  const bool shows_value = channel_values && channel_values->values && !channel_values->values->empty();
  return {look.channel_alert_element, shows_value ? alert_color : AlertFace::NO_ALERT, look.background_color};
}

// A lone element takes the look's colour; with several, each bar takes its lap's colour so that
// they can be told apart. The alert face has the last word in both cases.
Rgba LinearGaugeElement::active_color() const {
  return alert_face().color("sweep", is_single_element ? look.sweep_line_properties.active : lap_color, FaceLayer::Face);
}

Rgba LinearGaugeElement::needle_tint() const {
  // Zero alpha is how paint_element learns to skip the needle, so a needle colour with zero alpha
  // hides it as well.
  if (!look.show_needle) return {0, 0, 0, 0};
  return alert_face().color("needle", look.needle_color, FaceLayer::OverFace);
}

Rgba LinearGaugeElement::on_face(const Rgba& color) const { return alert_face().color({}, color, FaceLayer::OverFace); }

Rgba LinearGaugeElement::background_fill() const {
  return alert_face().color("background", look.background_color, FaceLayer::Face);
}

// Both sides are shares of the height, so the needle keeps its shape when the bar gets longer.
// With h = 100, sizes 0.19 and 0.17 and an offset of 0.63, it is 19 wide and covers y from 63 to
// 80. At the ends of the bar half of it reaches beyond the element.
QRectF LinearGaugeElement::needle_rect() const {
  const double nw = h * look.needle_size_pct[0], nh = h * look.needle_size_pct[1];
  return QRectF(needle_x() - nw / 2, h * look.needle_offset_pct, nw, nh);
}

// Moves the element to one sample of its series. Without a series the call does nothing; with one,
// the index must lie inside it, so a series that is present but empty throws for every index.
void LinearGaugeElement::update_data_index(long long index) {
  if (!channel_values || !channel_values->values) return;
  const auto& values = *channel_values->values;
  if (index < 0 || index >= static_cast<long long>(values.size()))
    throw std::out_of_range("LinearGaugeElement: index " + std::to_string(index) + " past the end");
  // A sample without a value leaves the last shown value standing instead of dropping the needle
  // to zero.
  if (const auto& v = values[std::size_t(index)]) current_channel_value = *v;
}

// ---- LinearGauge ----

LinearGauge::LinearGauge(QQuickItem* parent) : BaseGauge(parent) {
  look_.needle_encoded_image = get_default_encoded_image_asset();
  // This callback holds a bare this, which is why the destructor cancels the trigger.
  picture_trigger_ = frame_clock().create_trigger([this](double) { render_pictures(); }, PICTURE_DELAY);
  font_family_ = gauge_font_family(QString::fromStdString(look_.label_markers_font_name), "LinearGauge", DEFAULT_FONT);
  // The gauge starts with one element so that it has something to paint before data comes;
  // add_results hands it to the first lap. It must exist before the refresh below, which fills in
  // its look and size.
  add_element();
  trigger_refresh_style();
  // Pictures are fitted to the item's size, so the first rendering waits for the next frame. The
  // guard covers a gauge destroyed before that frame.
  frame_clock().next_frame([guard = QPointer<LinearGauge>(this)](double) {
    if (guard) guard->render_pictures();
  });
}

LinearGauge::~LinearGauge() {
  if (picture_trigger_) picture_trigger_->cancel();
}

const std::string& LinearGauge::get_default_encoded_image_asset() {
  // Loaded on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const std::string picture = builtin_gauge_picture_base64(QStringLiteral("linear_default_needle.png"));
  return picture;
}

// The plain look as a settings map, to be passed through load_visual_settings. It has the same
// keys as look_properties, so loading it replaces the whole look and leaves nothing of an earlier
// one. A new setting belongs in both maps as well as in the loader.
Json LinearGauge::legacy_mode_visual_settings() const {
  Json m = Json::object();
  m["needle_encoded_image"] = "";
  m["background_encoded_image"] = "";
  m["mask_encoded_image"] = "";
  m["show_needle"] = false;
  m["show_sweep_line_drawing"] = true;
  m["show_central_value_label"] = true;
  // The channel is named, at the bar's far end, as the other gauges' plain looks name it: a value alone
  // in a dashboard cell says nothing of what it measures.
  m["show_central_channel_name"] = true;
  m["show_central_channel_unit"] = false;
  m["show_label_markers"] = false;
  m["show_major_ticks"] = false;
  m["show_minor_ticks"] = false;
  m["show_channel_name"] = true;
  m["show_channel_unit"] = true;
  m["channel_alert_element"] = "background";
  m["orientation"] = "horizontal";
  m["movement_direction"] = "left-to-right";
  m["channel_value_multiplier"] = 1;
  m["major_ticks_value_interval"] = 25;
  m["label_markers_font_name"] = "resource/fonts/QRX_regular.ttf";
  // A thickness of 1 with no inset makes the bar fill the element's full height, over a
  // transparent track. The active colour is the one add_results last chose, or the initial one
  // before any data.
  m["sweep_line_properties"] =
      Json::array({Json::array({1.0, 1.0, 1.0, 0.0}), rgba_json(legacy_sweep_active_color_), false, 1.0, 0.0});
  m["minor_ticks_count"] = 4;
  m["gauge_grouping_layout"] = Json::array({1, 4});
  m["major_ticks_offset_pct"] = 0.18;
  m["major_ticks_length_pct"] = 0.22;
  m["major_ticks_thickness_pct"] = 0.05;
  m["minor_ticks_offset_pct"] = 0.22;
  m["minor_ticks_length_pct"] = 0.18;
  m["minor_ticks_thickness_pct"] = 0.02;
  m["needle_size_pct"] = Json::array({0.19, 0.17});
  m["needle_offset_pct"] = 0.63;
  m["central_markers_font_size_pct"] = Json::array({0.5, 0.25});
  m["label_markers_offset_pct"] = 0;
  m["label_markers_font_size_pct"] = 0.14;
  m["central_markers_offsets_pct"] = Json::array({Json::array({0.0, 0.5}), Json::array({1.0, 0.5})});
  m["background_color"] = Json::array({0, 0, 0, 0});
  m["label_markers_color"] = Json::array({1, 1, 1, 1});
  m["major_ticks_color"] = Json::array({1, 1, 1, 1});
  m["minor_ticks_color"] = Json::array({1, 1, 1, 1});
  m["needle_color"] = Json::array({0, 0, 0, 1});
  m["central_markers_color"] = Json::array({Json::array({1.0, 1.0, 1.0, 1.0}), Json::array({1.0, 1.0, 1.0, 1.0})});
  return m;
}

// Writes the current look under the loader's keys. Positional arrays must keep the order
// load_visual_settings reads them in.
Json LinearGauge::look_properties() const {
  const auto pair = [](const std::array<double, 2>& p) { return Json::array({p[0], p[1]}); };
  const auto& sweep = look_.sweep_line_properties;
  Json m = Json::object();
  m["needle_encoded_image"] = look_.needle_encoded_image;
  m["background_encoded_image"] = look_.background_encoded_image;
  m["mask_encoded_image"] = look_.mask_encoded_image;
  m["show_needle"] = look_.show_needle;
  m["show_sweep_line_drawing"] = look_.show_sweep_line_drawing;
  m["show_central_value_label"] = look_.show_central_value_label;
  m["show_central_channel_name"] = look_.show_central_channel_name;
  m["show_central_channel_unit"] = look_.show_central_channel_unit;
  m["show_label_markers"] = look_.show_label_markers;
  m["show_major_ticks"] = look_.show_major_ticks;
  m["show_minor_ticks"] = look_.show_minor_ticks;
  m["show_channel_name"] = look_.show_channel_name;
  m["show_channel_unit"] = look_.show_channel_unit;
  m["channel_alert_element"] = look_.channel_alert_element;
  m["orientation"] = look_.orientation;
  m["movement_direction"] = look_.movement_direction;
  m["channel_value_multiplier"] = look_.channel_value_multiplier;
  m["major_ticks_value_interval"] = look_.major_ticks_value_interval;
  m["label_markers_font_name"] = look_.label_markers_font_name;
  // The order is track colour, active colour, glow, thickness, inset.
  m["sweep_line_properties"] =
      Json::array({rgba_json(sweep.background), rgba_json(sweep.active), sweep.glow, sweep.thickness, sweep.inset});
  m["minor_ticks_count"] = look_.minor_ticks_count;
  m["gauge_grouping_layout"] = Json::array({look_.gauge_grouping_layout[0], look_.gauge_grouping_layout[1]});
  m["major_ticks_offset_pct"] = look_.major_ticks_offset_pct;
  m["major_ticks_length_pct"] = look_.major_ticks_length_pct;
  m["major_ticks_thickness_pct"] = look_.major_ticks_thickness_pct;
  m["minor_ticks_offset_pct"] = look_.minor_ticks_offset_pct;
  m["minor_ticks_length_pct"] = look_.minor_ticks_length_pct;
  m["minor_ticks_thickness_pct"] = look_.minor_ticks_thickness_pct;
  m["needle_size_pct"] = pair(look_.needle_size_pct);
  m["needle_offset_pct"] = look_.needle_offset_pct;
  m["central_markers_font_size_pct"] = pair(look_.central_markers_font_size_pct);
  m["label_markers_offset_pct"] = look_.label_markers_offset_pct;
  m["label_markers_font_size_pct"] = look_.label_markers_font_size_pct;
  m["central_markers_offsets_pct"] =
      Json::array({pair(look_.central_markers_offsets_pct[0]), pair(look_.central_markers_offsets_pct[1])});
  m["background_color"] = rgba_json(look_.background_color);
  m["label_markers_color"] = rgba_json(look_.label_markers_color);
  m["major_ticks_color"] = rgba_json(look_.major_ticks_color);
  m["minor_ticks_color"] = rgba_json(look_.minor_ticks_color);
  m["needle_color"] = rgba_json(look_.needle_color);
  m["central_markers_color"] = Json::array({rgba_json(look_.central_markers_color[0]), rgba_json(look_.central_markers_color[1])});
  return m;
}

// Applies a possibly partial map on top of the current look: keys that are absent keep their
// values. A value of the wrong type is logged and the loop goes on with the next key, so one bad
// setting does not stop the rest.
void LinearGauge::load_visual_settings(const Json& map) {
  if (!map.is_object()) return;
  // Remembered to see after the loop whether pictures or font really changed, since both are
  // renewed only then.
  const std::string old_pictures = look_.needle_encoded_image + "|" + look_.background_encoded_image + "|" + look_.mask_encoded_image;
  const std::string old_font = look_.label_markers_font_name;
  for (auto it = map.begin(); it != map.end(); ++it) {
    if (std::find_if(LinearLook::KEYS.begin(), LinearLook::KEYS.end(), [&](const char* k) { return it.key() == k; }) ==
        LinearLook::KEYS.end())
      vlog::warning("LinearGauge: unknown visual setting '{}'", it.key());
  }
  for (const char* name : LinearLook::KEYS) {
    auto it = map.find(name);
    if (it == map.end()) continue;
    const std::string key = name;
    const Json& v = *it;
    // The helpers below clear this flag for a value they refuse, leaving their target as it was;
    // it starts afresh for each key.
    bool ok = true;
    auto number = [&](double& out) { v.is_number() ? void(out = v.get<double>()) : void(ok = false); };
    auto color = [&](Rgba& out) {
      auto c = rgba_of(v);
      c ? void(out = *c) : void(ok = false);
    };
    auto text = [&](std::string& out) { v.is_string() ? void(out = v.get<std::string>()) : void(ok = false); };
    auto encoded = [&](std::string& out) {
      // The text is decoded once here, and the look keeps the decoded bytes. Only a value that is
      // not a string is refused.
      v.is_string() ? void(out = QByteArray::fromBase64(QByteArray::fromStdString(v.get<std::string>())).toStdString())
                    : void(ok = false);
    };
    auto flag = [&](bool& out) { v.is_boolean() ? void(out = v.get<bool>()) : void(ok = false); };
    auto pair = [&](std::array<double, 2>& out) {
      ok = v.is_array() && v.size() == 2 && v[0].is_number() && v[1].is_number();
      if (ok) out = {v[0].get<double>(), v[1].get<double>()};
    };
    if (key == "needle_encoded_image") encoded(look_.needle_encoded_image);
    else if (key == "background_encoded_image") encoded(look_.background_encoded_image);
    else if (key == "mask_encoded_image") encoded(look_.mask_encoded_image);
    else if (key == "show_needle") flag(look_.show_needle);
    else if (key == "show_sweep_line_drawing") flag(look_.show_sweep_line_drawing);
    else if (key == "show_central_value_label") flag(look_.show_central_value_label);
    else if (key == "show_central_channel_name") flag(look_.show_central_channel_name);
    else if (key == "show_central_channel_unit") flag(look_.show_central_channel_unit);
    else if (key == "show_label_markers") flag(look_.show_label_markers);
    else if (key == "show_major_ticks") flag(look_.show_major_ticks);
    else if (key == "show_minor_ticks") flag(look_.show_minor_ticks);
    else if (key == "show_channel_name") flag(look_.show_channel_name);
    else if (key == "show_channel_unit") flag(look_.show_channel_unit);
    else if (key == "channel_alert_element") text(look_.channel_alert_element);
    else if (key == "orientation") text(look_.orientation);
    else if (key == "movement_direction") text(look_.movement_direction);
    else if (key == "channel_value_multiplier") number(look_.channel_value_multiplier);
    else if (key == "major_ticks_value_interval") number(look_.major_ticks_value_interval);
    else if (key == "label_markers_font_name") text(look_.label_markers_font_name);
    else if (key == "sweep_line_properties") {
      // The whole array is checked before any part is stored, so a faulty entry never leaves a
      // half-changed bar.
      ok = v.is_array() && v.size() == 5 && rgba_of(v[0]) && rgba_of(v[1]) && v[2].is_boolean() && v[3].is_number() &&
           v[4].is_number();
      if (ok) look_.sweep_line_properties = {*rgba_of(v[0]), *rgba_of(v[1]), v[2].get<bool>(), v[3].get<double>(), v[4].get<double>()};
    } else if (key == "minor_ticks_count") {
      const std::optional<int> n = json::as_whole_toward_zero<int>(v);
      n ? void(look_.minor_ticks_count = *n) : void(ok = false);
    } else if (key == "gauge_grouping_layout") {
      ok = v.is_array() && v.size() == 2 && v[0].is_number_integer() && v[1].is_number_integer();
      // At least one column and one row, since grid_shape and element_size divide by these counts.
      // Only JSON integers pass the check above: 2 is taken, 2.0 is refused.
      if (ok) look_.gauge_grouping_layout = {std::max(1, v[0].get<int>()), std::max(1, v[1].get<int>())};
    } else if (key == "major_ticks_offset_pct") number(look_.major_ticks_offset_pct);
    else if (key == "major_ticks_length_pct") number(look_.major_ticks_length_pct);
    else if (key == "major_ticks_thickness_pct") number(look_.major_ticks_thickness_pct);
    else if (key == "minor_ticks_offset_pct") number(look_.minor_ticks_offset_pct);
    else if (key == "minor_ticks_length_pct") number(look_.minor_ticks_length_pct);
    else if (key == "minor_ticks_thickness_pct") number(look_.minor_ticks_thickness_pct);
    else if (key == "needle_size_pct") pair(look_.needle_size_pct);
    else if (key == "needle_offset_pct") number(look_.needle_offset_pct);
    else if (key == "central_markers_font_size_pct") pair(look_.central_markers_font_size_pct);
    else if (key == "label_markers_offset_pct") number(look_.label_markers_offset_pct);
    else if (key == "label_markers_font_size_pct") number(look_.label_markers_font_size_pct);
    else if (key == "central_markers_offsets_pct") {
      ok = v.is_array() && v.size() == 2;
      // Pairs are checked and stored one after the other, so a good first pair is kept even when
      // the second is refused.
      for (std::size_t i = 0; ok && i < 2; ++i) {
        ok = v[i].is_array() && v[i].size() == 2 && v[i][0].is_number() && v[i][1].is_number();
        if (ok) look_.central_markers_offsets_pct[i] = {v[i][0].get<double>(), v[i][1].get<double>()};
      }
    } else if (key == "background_color") color(look_.background_color);
    else if (key == "label_markers_color") color(look_.label_markers_color);
    else if (key == "major_ticks_color") color(look_.major_ticks_color);
    else if (key == "minor_ticks_color") color(look_.minor_ticks_color);
    else if (key == "needle_color") color(look_.needle_color);
    else if (key == "central_markers_color") {
      ok = v.is_array() && v.size() == 2 && rgba_of(v[0]) && rgba_of(v[1]);
      if (ok) look_.central_markers_color = {*rgba_of(v[0]), *rgba_of(v[1])};
    }
    if (!ok) vlog::warning("LinearGauge: visual setting '{}' has an unexpected value: {}", key, json::to_wire(v));
  }
  // Must come before the refresh at the end, because labels_apart measures the labels with this
  // font when the scale is chosen.
  if (look_.label_markers_font_name != old_font)
    font_family_ = gauge_font_family(QString::fromStdString(look_.label_markers_font_name), "LinearGauge", DEFAULT_FONT);
  const std::string pictures = look_.needle_encoded_image + "|" + look_.background_encoded_image + "|" + look_.mask_encoded_image;
  if (pictures != old_pictures) {
    // Rendering is put off to the next frame, when the item may have its size; the guard covers a
    // gauge deleted in between.
    frame_clock().next_frame([guard = QPointer<LinearGauge>(this)](double) {
      if (guard) guard->render_pictures();
    });
  }
  trigger_refresh_style();
}

// Switching the needle on installs the built-in picture in place of whichever was loaded;
// switching it off drops the picture. Rendering is immediate here, not put off to the next frame.
void LinearGauge::toggle_show_needle(bool show) {
  look_.show_needle = show;
  look_.needle_encoded_image = show ? get_default_encoded_image_asset() : std::string();
  render_pictures();
  trigger_refresh_style();
}

void LinearGauge::set_legacy_mode(bool legacy) {
  // Set before loading, because the load ends in a refresh that copies this flag into the
  // elements. Switching the mode off changes the flag alone: the plain look stays until other
  // settings are loaded.
  legacy_mode_ = legacy;
  if (legacy) load_visual_settings(legacy_mode_visual_settings());
  trigger_refresh_style();
}

// Reads the channel name and the visual settings from the configuration; a gauge with no visual
// settings falls back to the legacy look.
void LinearGauge::on_gauge_config() {
  static const Json empty = Json::object();
  const Json& config = gauge_config().exists() ? gauge_config().get() : empty;
  // Until its data comes the gauge names the channel it waits for.
  const Json& configured = json::get_or_null(json::get_or_null(config, "Channel"), "channel");
  // Only fills a gap: a name already set by add_results or set_channel is kept.
  if (channel_name_.empty() && configured.is_string()) channel_name_ = configured.get<std::string>();
  const Json& visual = json::get_or_null(json::get_or_null(config, "Settings"), "visual_settings");
  if (visual.is_null() || visual.empty()) {
    set_legacy_mode(true);
    return;
  }
  load_visual_settings(visual);
}

// Minimum and maximum are set one at a time, each with its own refresh, so the range may be
// inverted for a moment between the calls. The element's range checks put up with that.
void LinearGauge::set_min_channel_value(double v) {
  min_channel_value_ = v;
  trigger_refresh_style();
}

void LinearGauge::set_max_channel_value(double v) {
  max_channel_value_ = v;
  trigger_refresh_style();
}

void LinearGauge::set_channel(std::string name, std::string unit) {
  channel_name_ = std::move(name);
  channel_unit_ = std::move(unit);
  trigger_refresh_style();
}

// lap_elements_ holds bare pointers into elements_, so the two are emptied together. No new
// element is added here, unlike in remove_channel, and code that uses the list has to cope with an
// empty one.
void LinearGauge::clear_elements() {
  elements_.clear();
  lap_elements_.clear();
}

// The new element has neither look nor size until the next trigger_refresh_style. The gauge keeps
// ownership of the returned pointer.
LinearGaugeElement* LinearGauge::add_lap_element(const SourceRef& lap) {
  LinearGaugeElement* element = add_element();
  lap_elements_[lap] = element;
  return element;
}

int LinearGauge::major_ticks_count() const {
  // All elements share one scale after a refresh, so the first can answer for the gauge. Without
  // elements the count comes from the configured maximum and interval, with no widening for
  // labels.
  if (!elements_.empty()) return elements_.front()->major_ticks_count();
  return analog::major_ticks_count(min_channel_value_, max_channel_value_, look_.major_ticks_value_interval);
}

std::vector<LinearGaugeElement*> LinearGauge::elements() const {
  std::vector<LinearGaugeElement*> out;
  for (const auto& e : elements_) out.push_back(e.get());
  return out;
}

// Returns null for a lap that has no element; several laps may get the same pointer.
LinearGaugeElement* LinearGauge::element(const SourceRef& lap) const {
  auto it = lap_elements_.find(lap);
  return it == lap_elements_.end() ? nullptr : it->second;
}

LinearGaugeElement* LinearGauge::add_element() {
  elements_.push_back(std::make_unique<LinearGaugeElement>());
  return elements_.back().get();
}

std::pair<int, int> LinearGauge::grid_shape() const {
  // The cells the laps fill, up to the grouping layout: a lap alone fills the gauge.
  const int shown = std::max<int>(1, int(elements_.size()));
  // Columns fill first, then rows. A layout of 2 by 2 with three elements gives 2 columns and (3 +
  // 2 - 1) / 2 = 2 rows; a layout of 1 by 4 with three gives 1 column and 3 rows.
  const int cols = std::clamp(shown, 1, std::max(1, look_.gauge_grouping_layout[0]));
  const int rows = std::clamp((shown + cols - 1) / cols, 1, std::max(1, look_.gauge_grouping_layout[1]));
  return {cols, rows};
}

// The size of one cell, width along the bar, even in a vertical gauge. If the spacing comes to 10,
// a horizontal gauge of 400 by 210 with two elements in one column gives cells of 400 by 100.
QSizeF LinearGauge::element_size() const {
  const double gw = std::max(width(), MIN_SIZE), gh = std::max(height(), MIN_SIZE);
  // A vertical gauge lays its grid out across the turned gauge.
  const double grid_w = look_.vertical() ? gh : gw, grid_h = look_.vertical() ? gw : gh;
  const auto [cols, rows] = grid_shape();
  const double spacing = elements_.size() > 1 ? dp(10) : 0.0;
  return {std::max(0.0, (grid_w - spacing * (cols - 1)) / cols), std::max(0.0, (grid_h - spacing * (rows - 1)) / rows)};
}

QTransform LinearGauge::element_transform(std::size_t i) const {
  const QSizeF s = element_size();
  const int cols = grid_shape().first;
  // Must be the same spacing as in element_size, or the cells would overlap or drift apart.
  const double spacing = elements_.size() > 1 ? dp(10) : 0.0;
  const double ex = double(int(i) % cols) * (s.width() + spacing);
  const double ey = double(int(i) / cols) * (s.height() + spacing);
  // Flips y, so that y = 0 is the cell's lower edge on screen and offsets count upwards.
  if (!look_.vertical()) return QTransform(1, 0, 0, -1, ex, ey + s.height());
  // The grid turned a quarter counter-clockwise: along the bar is up the screen, y = 0 to the right.
  const double gh = std::max(height(), MIN_SIZE);
  // Maps (x, y) to (ey + height - y, gh - ex - x). In a gauge 100 wide and 300 tall with one
  // element, (0, 0) lands at the bottom right, (100, 300), and (300, 100) at the top left, (0, 0).
  return QTransform(0, -1, -1, 0, ey + s.height(), gh - ex);
}

// Elements work on their own copies, so this has to run after a change to the look, range,
// channel, size or number of elements. It leaves each element's series, current value and lap
// colour alone.
void LinearGauge::trigger_refresh_style() {
  const QSizeF s = element_size();
  std::optional<analog::Scale> scale;
  for (const auto& e : elements_) {
    e->look = look_;
    e->legacy_mode = legacy_mode_;
    e->channel_name = channel_name_;
    e->channel_unit = channel_unit_;
    e->min_channel_value = min_channel_value_;
    e->max_channel_value = max_channel_value_;
    e->precision = precision().value_or(0);
    e->value_formatter = value_formatter();
    e->alert_color = alert_color_;
    e->is_single_element = elements_.size() == 1;
    e->w = s.width();
    e->h = s.height();
    // Every element has the same size, range and look: one scale serves them all.
    if (!scale) {
      // Computed inside the loop, once the first element has its look, range, precision and size,
      // because labels_apart reads all of these. Measuring text is the costly part, so it is done
      // for one element only.
      scale = analog::scale_for(min_channel_value_, max_channel_value_, look_.major_ticks_value_interval,
                                [this, &e](const analog::Scale& candidate) { return labels_apart(*e, candidate); });
    }
    e->scale = scale;
  }
  emit canvasChanged();
}

// Lays out the label texts with the font they will be painted in. Both label_marker_boxes and
// paint_element use it, so the overlap test measures exactly what is drawn.
std::vector<QStaticText> LinearGauge::label_marker_texts(const LinearGaugeElement& e, QFont* font_out) const {
  QFont font(font_family_);
  // QFont accepts only pixel sizes above zero, hence the minimum of 1 for a very low element.
  font.setPixelSize(std::max(1, int(std::lround(e.h * e.look.label_markers_font_size_pct))));
  std::vector<QStaticText> out;
  for (const auto& [value, label] : e.label_markers()) {
    QStaticText text(label);
    text.setTextFormat(Qt::PlainText);
    text.setTextOption(QTextOption(Qt::AlignHCenter));
    // Lays the text out in this font now; otherwise size() would not report the measure of the
    // text as painted.
    text.prepare(QTransform(), font);
    out.push_back(text);
  }
  if (font_out) *font_out = font;
  return out;
}

// Builds the value text, shrunk to fit, and hands back the font it ended up with. The painter must
// set that font before drawing, or the text would be laid out again at another size.
QStaticText LinearGauge::value_static_text(const LinearGaugeElement& e, QFont* font_out) const {
  const QString value = e.value_text();
  auto prepared = [&](double size, QFont& font) {
    font = QFont(font_family_);
    font.setPixelSize(std::max(1, int(std::lround(size))));
    QStaticText text(value);
    text.setTextFormat(Qt::PlainText);
    text.setTextOption(QTextOption(Qt::AlignHCenter));
    text.prepare(QTransform(), font);
    return text;
  };
  QFont font;
  double size = std::min(e.w, e.h) * e.look.central_markers_font_size_pct[0];
  QStaticText text = prepared(size, font);
  // A long text ("No data for WaterTemp") shrinks to the element's width on screen rather than run off it
  // (a text's width is not quite in proportion to its whole-pixel size: a second pass may take a pixel off).
  const double room = e.look.vertical() ? e.h : e.w;
  for (int pass = 0; pass < 3 && room > 0 && size > 1 && text.size().width() > room; ++pass) {
    // Scales by the overshoot and rounds down: at size 50, a text 400 wide with room for 300 goes
    // to 37. The loop ends after three passes or at size 1, even if the text is still too wide.
    size = std::max(1.0, std::floor(size * room / text.size().width()));
    text = prepared(size, font);
  }
  if (font_out) *font_out = font;
  return text;
}

// The value's box in the element's frame, with the sides swapped in a vertical gauge because the
// text itself is not turned. It is empty when no value shows, which name_static_text takes as
// nothing to avoid.
QRectF LinearGauge::value_box(const LinearGaugeElement& e) const {
  if (e.value_text().isEmpty()) return {};
  const QSizeF s = value_static_text(e).size();
  const bool vertical = e.look.vertical();
  return {e.central_label_corner(0, s), QSizeF(vertical ? s.height() : s.width(), vertical ? s.width() : s.height())};
}

// Builds the name text after the value has been placed. Only the name gives way: it depends on
// value_box and never the other way round, which keeps the two from calling each other.
QStaticText LinearGauge::name_static_text(const LinearGaugeElement& e, QFont* font_out) const {
  const QString name = e.name_text();
  auto prepared = [&](double size, QFont& font) {
    font = QFont(font_family_);
    font.setPixelSize(std::max(1, int(std::lround(size))));
    QStaticText text(name);
    text.setTextFormat(e.look.channel_value_multiplier > 1 ? Qt::RichText : Qt::PlainText);
    text.setTextOption(QTextOption(Qt::AlignHCenter));
    text.prepare(QTransform(), font);
    return text;
  };
  QFont font;
  double size = std::min(e.w, e.h) * e.look.central_markers_font_size_pct[1];
  QStaticText text = prepared(size, font);
  // Where it would run into the value, it shrinks to the room the value leaves along the bar.
  const QRectF value = value_box(e);
  const bool vertical = e.look.vertical();
  const auto along = [vertical](QSizeF s) { return vertical ? s.height() : s.width(); };
  const auto box = [&] {
    const QSizeF s = text.size();
    return QRectF(e.central_label_corner(1, s), QSizeF(vertical ? s.height() : s.width(), vertical ? s.width() : s.height()));
  };
  const double room = e.w - value.width() - dp(6);
  // Shrinks only while the two boxes really overlap; a name placed above or below the value keeps
  // its size. If w = 300, the value takes 180 and the margin is 6, the room is 114, and a name 160
  // long at size 40 goes to floor(40 * 114 / 160) = 28.
  for (int pass = 0; pass < 3 && !value.isEmpty() && room > 0 && size > 1 && box().intersects(value); ++pass) {
    size = std::max(1.0, std::floor(size * room / along(text.size())));
    text = prepared(size, font);
  }
  if (font_out) *font_out = font;
  return text;
}

QRectF LinearGauge::name_box(const LinearGaugeElement& e) const {
  if (e.name_text().isEmpty()) return {};
  const QSizeF s = name_static_text(e).size();
  const bool vertical = e.look.vertical();
  return {e.central_label_corner(1, s), QSizeF(vertical ? s.height() : s.width(), vertical ? s.width() : s.height())};
}

// Label texts with their boxes in the element's frame, in label order. It measures and places them
// through the same calls as the painter.
std::vector<std::pair<QString, QRectF>> LinearGauge::label_marker_boxes(const LinearGaugeElement& e) const {
  const std::vector<QStaticText> texts = label_marker_texts(e);
  std::vector<QSizeF> sizes;
  for (const QStaticText& t : texts) sizes.push_back(t.size());
  const std::vector<QPointF> corners = e.label_marker_corners(sizes);
  const bool vertical = e.look.vertical();
  std::vector<std::pair<QString, QRectF>> out;
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const QSizeF s = sizes[i];
    out.emplace_back(texts[i].text(), QRectF(corners[i], QSizeF(vertical ? s.height() : s.width(), vertical ? s.width() : s.height())));
  }
  return out;
}

// The test that trigger_refresh_style passes to scale_for: would the labels of this candidate
// scale stay clear of each other? Hidden labels or an element without size accept any scale.
bool LinearGauge::labels_apart(const LinearGaugeElement& e, const analog::Scale& candidate) const {
  if (!e.look.show_label_markers || e.w <= 0 || e.h <= 0) return true;
  LinearGaugeElement probe;
  probe.look.show_label_markers = true;
  probe.look.orientation = e.look.orientation;
  probe.look.channel_value_multiplier = e.look.channel_value_multiplier;
  probe.look.major_ticks_thickness_pct = e.look.major_ticks_thickness_pct;
  probe.look.label_markers_font_size_pct = e.look.label_markers_font_size_pct;
  probe.look.label_markers_offset_pct = e.look.label_markers_offset_pct;
  probe.min_channel_value = e.min_channel_value;
  probe.max_channel_value = e.max_channel_value;
  probe.precision = e.precision;
  probe.w = e.w;
  probe.h = e.h;
  probe.scale = candidate;
  // A quarter of the font size between neighbours along the bar.
  const double gap = e.h * e.look.label_markers_font_size_pct / 4;
  const auto boxes = label_marker_boxes(probe);
  for (std::size_t i = 0; i + 1 < boxes.size(); ++i)
    if (boxes[i].second.right() + gap > boxes[i + 1].second.left()) return false;
  return true;
}

// Takes in new series: sets the gauge's channel, colour and range, then gives each shown lap its
// element. Channel and range belong to the whole gauge, so with several series the last one
// decides.
void LinearGauge::add_results(const std::vector<std::string>& channels, const ChannelResults& results) {
  (void)channels;
  for_each_shown_series(results, [this](const ShownSeries& shown) {
    channel_name_ = shown.channel;
    channel_unit_ = shown.data->units;
    const GaugeOverrides& overrides = shown.overrides;
    // An override wins over the colour sequence; with neither, the earlier colour stays. It is
    // remembered even outside legacy mode, so that a later switch to the plain look can use it.
    if (overrides.base_color) legacy_sweep_active_color_ = *overrides.base_color;
    else if (color_sequence()) legacy_sweep_active_color_ = color_sequence()->get_color(shown.channel);
    if (legacy_mode_) look_.sweep_line_properties.active = legacy_sweep_active_color_;
    set_precision(overrides.precision);
    min_channel_value_ = overrides.minval;
    max_channel_value_ = overrides.maxval;
    LinearGaugeElement* element = nullptr;
    // A known lap keeps its element. The live lap takes over the last element, and the first lap
    // takes the one the gauge started with; any other lap gets a new one. So with one recorded lap
    // plus the live lap both share a single element, which shows the series assigned last.
    if (auto held = lap_elements_.find(shown.lap); held != lap_elements_.end()) {
      element = held->second;
    } else if (shown.lap.is_live() || (lap_elements_.empty() && elements_.size() == 1)) {
      if (elements_.empty()) add_element();
      element = elements_.back().get();
    } else {
      element = add_element();
    }
    element->channel_values = shown.data;
    // The old value belonged to the previous series; it counts as zero until update_data_index
    // picks a sample.
    element->current_channel_value = 0;
    element->lap_color = shown.lap_color;
    lap_elements_[shown.lap] = element;
    return true;
  });
  // One refresh after all series are in, since each added element changes the cell size of the
  // others.
  trigger_refresh_style();
}

// Removes a lap's entry, and its element too unless another lap still uses it. An unknown lap
// changes nothing.
void LinearGauge::remove_channel(const std::string& channel, const SourceRef& source_ref) {
  (void)channel;
  auto it = lap_elements_.find(source_ref);
  if (it == lap_elements_.end()) return;
  LinearGaugeElement* element = it->second;
  // Erased before the search below, so that this lap's own entry does not count as sharing.
  lap_elements_.erase(it);
  // Another lap may still share the element (the live lap reuses the last one).
  const bool shared = std::any_of(lap_elements_.begin(), lap_elements_.end(), [&](const auto& e) { return e.second == element; });
  if (!shared) {
    elements_.erase(std::remove_if(elements_.begin(), elements_.end(), [&](const auto& e) { return e.get() == element; }),
                    elements_.end());
  }
  // Keeps one element on show after the last lap is gone. It has no series, so value_text passes
  // its initial value to the formatter, if there is one.
  if (elements_.empty()) add_element();
  trigger_refresh_style();
}

// Moves one lap to a sample and brings the alert colour up to date. The alert belongs to the
// channel, so it is checked even when the lap has no element here.
void LinearGauge::update_data_index(const SourceRef& source_ref, long long index) {
  if (dashboard_state()) {
    auto action = dashboard_state()->get_gauge_color(channel_name_);
    std::optional<Rgba> color = action ? std::optional<Rgba>(action->color_rgba) : std::nullopt;
    // Compared first, so that an unchanged alert causes no extra repaint. The gauge keeps the
    // colour as well, because the next refresh copies it from there.
    if (color != alert_color_) {
      alert_color_ = color;
      // Only a colour changes: the elements' scale and the rest of their look stay as they are.
      for (auto& e : elements_) e->alert_color = alert_color_;
      emit canvasChanged();
    }
  }
  if (LinearGaugeElement* e = element(source_ref)) {
    e->update_data_index(index);
    emit canvasChanged();
  }
}

void LinearGauge::geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) {
  BaseGauge::geometryChange(new_geometry, old_geometry);
  // A mere move changes neither cells nor pictures.
  if (new_geometry.size() == old_geometry.size()) return;
  // The pictures are rendered again through the delayed trigger, while the layout is refreshed at
  // once. Until the trigger fires, the old pictures are stretched to the new cells.
  picture_trigger_->arm();
  trigger_refresh_style();
}

// One set of pictures serves all elements: they are fitted to the whole gauge, and the painter
// scales them into each element's rectangle.
void LinearGauge::render_pictures() {
  const QSizeF size(width(), height());
  needle_texture_ = fit_gauge_picture(look_.needle_encoded_image, size);
  background_texture_ = fit_gauge_picture(look_.background_encoded_image, size);
  mask_texture_ = fit_gauge_picture(look_.mask_encoded_image, size);
  emit canvasChanged();
}

void LinearGauge::paint_gauge(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  for (std::size_t i = 0; i < elements_.size(); ++i) paint_element(p, *elements_[i], element_transform(i));
}

// Paints one element from back to front: background, bar, ticks, tick labels, needle, central
// labels. The order decides what covers what, so the needle lies over the ticks and the central
// texts over everything.
void LinearGauge::paint_element(QPainter& p, const LinearGaugeElement& e, const QTransform& frame) {
  const double w = e.w, h = e.h;
  const bool reversed = e.look.reversed();
  // Pictures are drawn upright in the element's frame (whose y axis points up).
  auto draw_picture = [&](const QImage& image, const QRectF& r, bool mirror) {
    p.save();
    p.setTransform(frame);
    // The origin goes to the edge with the largest y and the axis is flipped back, otherwise the
    // picture would stand on its head in a frame whose y points up. Mirroring starts from the
    // right edge and runs left for the same reason.
    p.translate(r.left() + (mirror ? r.width() : 0), r.bottom());
    p.scale(mirror ? -1 : 1, -1);
    p.drawImage(QRectF(0, 0, r.width(), r.height()), image);
    p.restore();
  };

  // Background.
  p.setTransform(frame);
  if (background_texture_.isNull()) {
    p.fillRect(QRectF(0, 0, w, h), clamped_qcolor(e.background_fill()));
  } else {
    draw_picture(tint_picture(background_texture_, e.background_fill()), QRectF(0, 0, w, h), false);
  }

  // Bar.
  const auto span = e.active_span();
  if (e.look.show_sweep_line_drawing && span) {
    const auto& sp = e.look.sweep_line_properties;
    // Half the thickness is at least 1, so even a thickness of 0 leaves a bar 2 units high. With h
    // = 100, a thickness of 0.3 and an inset of 0.1, the bar covers y from 10 to 40.
    const double l = sp.thickness * h, s = std::max(1.0, l / 2), f = sp.inset * h;
    const QRectF bar(0, f, w, 2 * s);
    const QRectF active(span->first, f, span->second - span->first, 2 * s);
    const Rgba colour = e.active_color();
    if (mask_texture_.isNull()) {
      p.setTransform(frame);
      p.fillRect(bar, clamped_qcolor(sp.background));
      if (sp.glow) {
        const auto& profile = analog::glow_profile();
        const double band = dp(20);
        // Stacks translucent bands from the widest to the narrowest, so the glow builds up towards
        // the bar. For a profile of 64 entries and a band of 20, k = 0 reaches 20 beyond the bar
        // and k = 16 reaches 10. Painted before the active bar, which then covers the middle.
        for (std::size_t k = 0; k < profile.size() / 2; ++k) {
          QColor glow = clamped_qcolor(colour);
          glow.setAlphaF(float(profile[k] / 255.0 * colour[3] * 0.5));
          const double grow = band * (1.0 - double(k) / (profile.size() / 2));
          p.fillRect(active.adjusted(0, -grow, 0, grow).intersected(QRectF(0, -band, w, h + 2 * band)), glow);
        }
      }
      p.fillRect(active, clamped_qcolor(colour));
    } else {
      // With a mask picture the whole shape is painted in the track colour first; the same shape
      // in the active colour follows, clipped to the filled stretch.
      draw_picture(tint_picture(mask_texture_, sp.background), QRectF(0, 0, w, h), reversed);
      p.save();
      p.setTransform(frame);
      // The clip is set in the element's frame and stays in force when draw_picture changes the
      // transform. The surrounding save and restore keep it from cutting off the ticks and labels
      // painted later.
      p.setClipRect(QRectF(active.left(), -dp(2.5), active.width(), h + dp(5)));
      draw_picture(tint_picture(mask_texture_, colour), QRectF(0, 0, w, h), reversed);
      p.restore();
    }
  }

  // Ticks.
  p.setTransform(frame);
  auto ticks = [&](const std::vector<double>& xs, double y0, double length, double half_width, const Rgba& colour) {
    // At least 2 units wide in all, so that fine ticks do not fade away under antialiasing.
    const double hw = std::max(1.0, half_width);
    for (double x : xs) p.fillRect(QRectF(x - hw, y0, 2 * hw, length), clamped_qcolor(colour));
  };
  if (e.look.show_major_ticks)
    ticks(e.major_positions(), h * e.look.major_ticks_offset_pct, h * e.look.major_ticks_length_pct,
          e.major_tick_half_width(), e.look.major_ticks_color);
  if (e.look.show_minor_ticks && e.look.minor_ticks_count >= 1)
    ticks(e.minor_positions(), h * e.look.minor_ticks_offset_pct, h * e.look.minor_ticks_length_pct,
          e.minor_tick_half_width(), e.look.minor_ticks_color);

  // Upright texts: the box in the element's frame mapped onto the screen.
  const bool vertical = e.look.vertical();
  auto draw_text = [&](QStaticText& text, QPointF corner, const Rgba& colour) {
    const QSizeF s = text.size();
    const QRectF box(corner, QSizeF(vertical ? s.height() : s.width(), vertical ? s.width() : s.height()));
    // Only the box goes through the frame; the text is then centred on it in screen coordinates.
    // Drawing through the frame itself would flip the letters, or turn them in a vertical gauge.
    const QRectF screen = frame.mapRect(box);
    p.save();
    p.resetTransform();
    p.setPen(clamped_qcolor(colour));
    p.drawStaticText(QPointF(screen.center().x() - s.width() / 2, screen.center().y() - s.height() / 2), text);
    p.restore();
  };

  if (e.look.show_label_markers) {
    QFont font;
    std::vector<QStaticText> texts = label_marker_texts(e, &font);
    std::vector<QSizeF> sizes;
    for (const QStaticText& t : texts) sizes.push_back(t.size());
    const std::vector<QPointF> corners = e.label_marker_corners(sizes);
    p.setFont(font);
    for (std::size_t i = 0; i < corners.size(); ++i) draw_text(texts[i], corners[i], e.look.label_markers_color);
  }

  // Needle.
  const Rgba tint = e.needle_tint();
  // The range must be valid as well as the tint visible: without a span there is no meaningful
  // needle position.
  if (tint[3] > 0 && span) {
    const QRectF r = e.needle_rect();
    if (needle_texture_.isNull()) {
      p.setTransform(frame);
      p.fillRect(r, clamped_qcolor(tint));
    } else {
      draw_picture(tint_picture(needle_texture_, tint), r, false);
    }
  }

  // Central labels.
  if (!e.value_text().isEmpty()) {
    QFont font;
    QStaticText text = value_static_text(e, &font);
    p.setFont(font);
    draw_text(text, e.central_label_corner(0, text.size()), e.on_face(e.look.central_markers_color[0]));
  }
  if (!e.name_text().isEmpty()) {
    QFont font;
    QStaticText text = name_static_text(e, &font);
    p.setFont(font);
    draw_text(text, e.central_label_corner(1, text.size()), e.on_face(e.look.central_markers_color[1]));
  }
  p.resetTransform();
}

// ---- LinearGaugeCanvas ----

LinearGaugeCanvas::LinearGaugeCanvas(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

// Follows one gauge at a time and repaints on its canvasChanged.
void LinearGaugeCanvas::set_gauge(LinearGauge* gauge) {
  if (gauge == gauge_) return;
  // Without this, the former gauge would go on triggering repaints of a canvas that no longer
  // shows it.
  if (gauge_) disconnect(gauge_, nullptr, this, nullptr);
  gauge_ = gauge;
  if (gauge_) connect(gauge_, &LinearGauge::canvasChanged, this, [this] { update(); });
  emit gaugeChanged();
  update();
}

void LinearGaugeCanvas::paint(QPainter* painter) {
  // Without a gauge the canvas stays empty.
  if (gauge_) gauge_->paint_gauge(*painter);
}

}  // namespace velquist
