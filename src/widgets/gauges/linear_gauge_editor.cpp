#include "widgets/gauges/linear_gauge_editor.h"

#include "widgets/gauges/digital_gauge_editor.h"

#include <algorithm>
#include <cmath>

namespace velquist::linear_editor {

namespace linear_gauge_editor_cpp {

// The whole part, forgiving the last bit of a product such as 0.07 * 100 = 7.000000000000001.
double whole(double v) { return std::trunc(v + (v >= 0 ? 1e-9 : -1e-9)); }

SliderBounds bounded(double min, double max) { return {min, std::max(min, max)}; }

}  // namespace linear_gauge_editor_cpp

namespace lgec = linear_gauge_editor_cpp;

const std::vector<std::pair<QString, double>>& channel_multiplier_values() {
  static const std::vector<std::pair<QString, double>> values{{QStringLiteral("none"), 1},
                                                              {QStringLiteral("x10"), 10},
                                                              {QStringLiteral("x100"), 100},
                                                              {QStringLiteral("x1000"), 1000},
                                                              {QStringLiteral("x10000"), 10000}};
  return values;
}

QString multiplier_text(double multiplier) {
  for (const auto& [text, value] : channel_multiplier_values())
    if (value == multiplier) return text;
  return QStringLiteral("x") + QString::number(multiplier);
}

QString default_movement_direction(const QString& orientation) {
  return orientation == QStringLiteral("horizontal") ? QStringLiteral("left-to-right") : QStringLiteral("bottom-to-top");
}

QStringList movement_directions(const QString& orientation) {
  if (orientation == QStringLiteral("horizontal")) return {QStringLiteral("left-to-right"), QStringLiteral("right-to-left")};
  return {QStringLiteral("bottom-to-top"), QStringLiteral("top-to-bottom")};
}

bool choose_orientation(LinearGauge& preview, const QString& orientation) {
  if (!GAUGE_ORIENTATIONS.contains(orientation)) return false;
  if (QString::fromStdString(preview.look().orientation) == orientation) return true;
  preview.load_visual_settings(Json{{"movement_direction", default_movement_direction(orientation).toStdString()}});
  preview.load_visual_settings(Json{{"orientation", orientation.toStdString()}});
  return true;
}

double central_offset_shown(const LinearLook& look, int item, OffsetAxis axis) {
  const auto& [x, y] = look.central_markers_offsets_pct[std::size_t(std::clamp(item, 0, 1))];
  if (!look.vertical()) return (axis == OffsetAxis::X ? x : y) * 100;
  return axis == OffsetAxis::X ? (1 - y) * 100 : x * 100;
}

void set_central_offset(LinearGauge& preview, int item, OffsetAxis axis, double shown) {
  const LinearLook& look = preview.look();
  auto offsets = look.central_markers_offsets_pct;
  auto& [x, y] = offsets[std::size_t(std::clamp(item, 0, 1))];
  const double v = shown / 100;
  if (!look.vertical()) (axis == OffsetAxis::X ? x : y) = v;
  else if (axis == OffsetAxis::X) y = 1 - v;
  else x = v;
  preview.load_visual_settings(Json{{"central_markers_offsets_pct",
                                     Json::array({Json::array({offsets[0][0], offsets[0][1]}),
                                                  Json::array({offsets[1][0], offsets[1][1]})})}});
}

SliderBounds slider_bounds(const LinearLook& look, int major_ticks_count, BoundedRow row) {
  const double n = std::max(1, major_ticks_count);
  const auto& sweep = look.sweep_line_properties;
  switch (row) {
    case BoundedRow::MajorTicksOffset: return lgec::bounded(0, (1 - look.major_ticks_length_pct) * 100);
    case BoundedRow::MajorTicksThickness: return lgec::bounded(0, lgec::whole(100 / n * 2));
    case BoundedRow::MajorTicksLength: return lgec::bounded(0, (1 - look.major_ticks_offset_pct) * 100);
    case BoundedRow::MinorTicksCount: return lgec::bounded(0, lgec::whole(100 / n));
    case BoundedRow::MinorTicksOffset: return lgec::bounded(0, (1 - look.minor_ticks_length_pct) * 100);
    case BoundedRow::MinorTicksLength: return lgec::bounded(0, (1 - look.minor_ticks_offset_pct) * 100);
    case BoundedRow::NeedleOffset: return lgec::bounded(0, lgec::whole((1 - look.needle_size_pct[1]) * 100));
    case BoundedRow::SweepWidth: return lgec::bounded(1, lgec::whole(100 - sweep.inset * 100));
    case BoundedRow::SweepOffset: return lgec::bounded(0, lgec::whole(100 - sweep.thickness * 100));
  }
  return {};
}

QSizeF preview_size(QSizeF area, const QString& orientation, double scale_x, double scale_y) {
  if (orientation == QStringLiteral("vertical")) return {area.width() * scale_x / 2, area.height() * scale_y};
  return {area.width() * scale_x, area.height() * scale_y / 2};
}

void simulate_active_laps(LinearGauge& preview, int count) {
  count = simulated_laps::clamp_count(count);
  preview.clear_elements();
  for (int key = 0; key < count; ++key) {
    LinearGaugeElement* element = preview.add_lap_element(simulated_laps::lap_ref(key));
    element->channel_values = simulated_laps::lap_values();
    element->lap_color = simulated_laps::COLORS[std::size_t(key)];
    element->lap_name = simulated_laps::lap_name(key);
  }
  // The elements take the preview's range, channel, unit and formatter with its style.
  preview.trigger_refresh_style();
}

void simulate_value_update(LinearGauge& preview, double value) {
  if (preview.value_formatter()) {
    preview.set_value_formatter(preview.get_value_formatter(preview.channel_name(), preview.precision().value_or(0)));
    const auto values = simulated_laps::test_values(value);
    const auto elements = preview.elements();
    for (std::size_t i = 0; i < elements.size() && i < values.size(); ++i)
      elements[elements.size() - 1 - i]->current_channel_value = values[i];
  }
  preview.trigger_refresh_style();
}

}  // namespace velquist::linear_editor
