/*
 * Runs the settings side of the linear gauge: free functions read and change a preview gauge, and
 * an editor item calls them for its controls. The preview's look is the one store of settings, so
 * slider limits, switch states and offsets are worked out from it on request. Controls write
 * through the preview's look map, and notify_look then announces the change. Simulated laps stand
 * in for real data: the elements are rebuilt first, then a style refresh hands them the range,
 * channel and formatter. A look kind describes the gauge to both the editor and the customization
 * view.
 */
#include "widgets/gauges/linear_gauge_editor.h"

#include "uix/toast.h"
#include "widgets/gauges/analog_gauge_editor.h"

#include <algorithm>
#include <cmath>

namespace velquist {
namespace linear_editor {

namespace linear_gauge_editor_cpp {

// The whole part, forgiving the last bit of a product such as 0.07 * 100 = 7.000000000000001.
double whole(double v) { return std::trunc(v + (v >= 0 ? 1e-9 : -1e-9)); }

// Keeps a range from turning inside out when another setting uses up all the room: a sweep inset
// of 1 leaves a width maximum of 0 below the minimum of 1, and the result is 1 to 1.
SliderBounds bounded(double min, double max) { return {min, std::max(min, max)}; }

}  // namespace linear_gauge_editor_cpp

namespace lgec = linear_gauge_editor_cpp;

QString default_movement_direction(const QString& orientation) {
  return orientation == QStringLiteral("horizontal") ? QStringLiteral("left-to-right") : QStringLiteral("bottom-to-top");
}

// The first entry equals default_movement_direction for the same orientation, so the two functions
// must change together. Any text other than "horizontal" gets the vertical pair.
QStringList movement_directions(const QString& orientation) {
  if (orientation == QStringLiteral("horizontal")) return {QStringLiteral("left-to-right"), QStringLiteral("right-to-left")};
  return {QStringLiteral("bottom-to-top"), QStringLiteral("top-to-bottom")};
}

// Returns false for an unknown orientation and leaves the look alone. Choosing the current
// orientation succeeds without a load, which keeps a reversed direction the user has picked.
bool choose_orientation(LinearGauge& preview, const QString& orientation) {
  if (!GAUGE_ORIENTATIONS.contains(orientation)) return false;
  if (QString::fromStdString(preview.look().orientation) == orientation) return true;
  // A direction belongs to one orientation, so a real switch resets it to the unreversed default.
  // Left at "right-to-left", a vertical gauge would still run reversed, with a direction its own
  // list does not offer. Two loads put the direction first; a single map would be applied in key
  // order, orientation first.
  preview.load_visual_settings(Json{{"movement_direction", default_movement_direction(orientation).toStdString()}});
  preview.load_visual_settings(Json{{"orientation", orientation.toStdString()}});
  return true;
}

// The look stores offsets as fractions in the bar's own frame, while the sliders show percentages
// as seen on screen. A vertical bar is turned a quarter counter-clockwise, so screen X is 1 - y
// and screen Y is x. The default name offset {0, 1} shows as X 0, Y 100 when horizontal and as X
// 0, Y 0 when vertical.
double central_offset_shown(const LinearLook& look, int item, OffsetAxis axis) {
  const auto& [x, y] = look.central_markers_offsets_pct[std::size_t(std::clamp(item, 0, 1))];
  if (!look.vertical()) return (axis == OffsetAxis::X ? x : y) * 100;
  return axis == OffsetAxis::X ? (1 - y) * 100 : x * 100;
}

// The inverse of central_offset_shown; the two must stay in step. On a vertical gauge, 30 shown
// for X stores y = 0.7, which reads back as (1 - 0.7) * 100 = 30.
void set_central_offset(LinearGauge& preview, int item, OffsetAxis axis, double shown) {
  const LinearLook& look = preview.look();
  // Works on a copy because the look key holds the offsets of both labels: the whole array is
  // written back, with the untouched label's numbers unchanged.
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

// Limits in percent that depend on the other settings. An offset and its matching length or width
// share one whole, so each is capped by what the other leaves: a major tick length of 0.22 allows
// an offset up to 78.
SliderBounds slider_bounds(const LinearLook& look, int major_ticks_count, BoundedRow row) {
  // At least 1, so a scale without major ticks does not divide by zero.
  const double n = std::max(1, major_ticks_count);
  const auto& sweep = look.sweep_line_properties;
  switch (row) {
    case BoundedRow::MajorTicksOffset: return lgec::bounded(0, (1 - look.major_ticks_length_pct) * 100);
    // With 11 ticks, 200 / 11 = 18.18 gives a maximum of 18. A tick is drawn 2/5 of its thickness
    // setting wide, so at this limit it takes at most 0.8 of an eleventh of the bar.
    case BoundedRow::MajorTicksThickness: return lgec::bounded(0, lgec::whole(100 / n * 2));
    case BoundedRow::MajorTicksLength: return lgec::bounded(0, (1 - look.major_ticks_offset_pct) * 100);
    // More major ticks leave room for fewer minor ones: 11 major ticks allow up to 9.
    case BoundedRow::MinorTicksCount: return lgec::bounded(0, lgec::whole(100 / n));
    case BoundedRow::MinorTicksOffset: return lgec::bounded(0, (1 - look.minor_ticks_length_pct) * 100);
    case BoundedRow::MinorTicksLength: return lgec::bounded(0, (1 - look.minor_ticks_offset_pct) * 100);
    case BoundedRow::NeedleOffset: return lgec::bounded(0, lgec::whole((1 - look.needle_size_pct[1]) * 100));
    case BoundedRow::SweepWidth: return lgec::bounded(1, lgec::whole(100 - sweep.inset * 100));
    case BoundedRow::SweepOffset: return lgec::bounded(0, lgec::whole(100 - sweep.thickness * 100));
  }
  return {};
}

// Halves the side that runs across the bar. At scale 1, an area of 600 by 300 gives 600 by 150
// when horizontal and 300 by 300 when vertical.
QSizeF preview_size(QSizeF area, const QString& orientation, double scale_x, double scale_y) {
  if (orientation == QStringLiteral("vertical")) return {area.width() * scale_x / 2, area.height() * scale_y};
  return {area.width() * scale_x, area.height() * scale_y / 2};
}

void simulate_active_laps(LinearGauge& preview, int count) {
  // Clamped before the loop because each key also indexes COLORS.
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

// Without a formatter no values are set and just the style is refreshed.
void simulate_value_update(LinearGauge& preview, double value) {
  if (preview.value_formatter()) {
    preview.set_value_formatter(preview.get_value_formatter(preview.channel_name(), preview.precision().value_or(0)));
    const auto values = simulated_laps::test_values(value);
    // Values are dealt from the end of the grid: with three elements, values[0] goes to
    // elements[2]. The loop stops at the shorter list, so surplus elements keep their value.
    const auto elements = preview.elements();
    for (std::size_t i = 0; i < elements.size() && i < values.size(); ++i)
      elements[elements.size() - 1 - i]->current_channel_value = values[i];
  }
  // Must follow the new formatter, since the elements hold copies of the gauge's properties.
  preview.trigger_refresh_style();
}

}  // namespace linear_editor

// ---- LinearGaugeEditor ----

const GaugeLookKind& linear_look_kind() {
  // Built once, on the first call, and shared by reference afterwards. The picture keys must also
  // appear in LinearLook::KEYS.
  static const GaugeLookKind kind{
      QStringLiteral("Linear Gauge"),
      QStringLiteral("linear_gauge"),
      "linear_gauge_editor_popup",
      QStringLiteral("LinearGaugeEditor.qml"),
      QStringLiteral("LinearGaugeEditor"),
      std::vector<std::string>(LinearLook::KEYS.begin(), LinearLook::KEYS.end()),
      {"needle_encoded_image", "background_encoded_image", "mask_encoded_image"},
      [](const BaseGauge* g) { return qobject_cast<const LinearGauge*>(g) != nullptr; },
      [](const BaseGauge* g) {
        // The cast yields null for another kind of gauge, which then counts as not legacy.
        auto* l = qobject_cast<const LinearGauge*>(g);
        return l && l->legacy_mode();
      }};
  return kind;
}

// The preview is a child of the editor, which therefore owns it. It gets its size before the first
// lap is added, as the style refresh sizes the elements.
LinearGaugeEditor::LinearGaugeEditor(QQuickItem* parent)
    : BaseGaugeEditor(linear_look_kind(), parent), preview_(new LinearGauge(this)) {
  preview_->setObjectName(QStringLiteral("linear_gauge_preview"));
  preview_->setSize({300, 150});
  _simulate_active_laps(1);
}

BaseGauge* LinearGaugeEditor::preview() const { return preview_; }

void LinearGaugeEditor::set_preview_legacy_mode(bool legacy) {
  preview_->set_legacy_mode(legacy);
  notify_look();
}

void LinearGaugeEditor::apply_channel_meta(const ChannelMeta& meta) {
  set_test_range(meta.min_value(), meta.max_value());
  preview_->set_precision(meta.precision);
  // Uses the name from the metadata because the preview still carries the previous channel until
  // set_channel runs below.
  preview_->set_value_formatter(preview_->get_value_formatter(meta.name, meta.precision));
  // Last: it hands the elements the channel and the formatter.
  preview_->set_channel(meta.name, meta.units);
  notify_look();
}

// The upper limit passed to std::clamp is raised to min, since the call is undefined for an
// inverted range. A test value of 50 becomes 20 for a range of 0 to 20, and 10 for a range of 10
// to 5.
void LinearGaugeEditor::set_test_range(double min, double max) {
  preview_->set_min_channel_value(min);
  preview_->set_max_channel_value(max);
  // The "current value" slider is re-clamped to its new range.
  const double v = std::clamp(test_value(), min, std::max(min, max));
  if (v != test_value()) set_test_value(v);
  emit test_rangeChanged();
}

void LinearGaugeEditor::_simulate_active_laps(int count) {
  // Clamped here as well, so the lap count recorded below equals the number of elements built.
  count = simulated_laps::clamp_count(count);
  linear_editor::simulate_active_laps(*preview_, count);
  set_lap_count(count);
  emit test_valueChanged();
}

void LinearGaugeEditor::apply_test_value(double value) { linear_editor::simulate_value_update(*preview_, value); }

// Maps each row name to a [min, max] pair. The pairs go stale when the look changes, because one
// row's limit comes from another row's setting.
QVariantMap LinearGaugeEditor::ranges() const {
  using linear_editor::BoundedRow;
  static const std::pair<const char*, BoundedRow> rows[] = {
      {"major_offset", BoundedRow::MajorTicksOffset},   {"major_thickness", BoundedRow::MajorTicksThickness},
      {"major_length", BoundedRow::MajorTicksLength},   {"minor_count", BoundedRow::MinorTicksCount},
      {"minor_offset", BoundedRow::MinorTicksOffset},   {"minor_length", BoundedRow::MinorTicksLength},
      {"needle_offset", BoundedRow::NeedleOffset},      {"sweep_width", BoundedRow::SweepWidth},
      {"sweep_offset", BoundedRow::SweepOffset}};
  QVariantMap out;
  for (const auto& [name, row] : rows) {
    const auto b = linear_editor::slider_bounds(preview_->look(), preview_->major_ticks_count(), row);
    out.insert(QString::fromLatin1(name), QVariantList{b.min, b.max});
  }
  return out;
}

QStringList LinearGaugeEditor::movement_directions() const {
  return linear_editor::movement_directions(QString::fromStdString(preview_->look().orientation));
}

QStringList LinearGaugeEditor::multiplier_texts() const {
  QStringList out;
  for (const auto& [text, value] : AnalogGaugeEditor::CHANNEL_MULTIPLIER_VALUES()) out << text;
  return out;
}

QString LinearGaugeEditor::multiplier_text() const {
  const double m = preview_->look().channel_value_multiplier;
  // Compares exactly, so a multiplier that differs by even a rounding bit falls through to the
  // plain text below, such as "x2.5" for 2.5.
  for (const auto& [text, value] : AnalogGaugeEditor::CHANNEL_MULTIPLIER_VALUES()) {
    if (value == m) return text;
  }
  // A hand-made look may carry another multiplier: shown as it is.
  return QStringLiteral("x") + QString::number(m);
}

// Shows off while the major ticks are hidden, yet the stored minor setting is kept and reappears
// once they are shown again.
bool LinearGaugeEditor::minor_ticks_switch() const {
  return preview_->look().show_major_ticks && preview_->look().show_minor_ticks;
}

bool LinearGaugeEditor::unit_switch() const {
  return preview_->look().show_central_channel_name && preview_->look().show_central_channel_unit;
}

QVariantMap LinearGaugeEditor::central_offsets() const {
  using linear_editor::OffsetAxis;
  const LinearLook& l = preview_->look();
  return {{QStringLiteral("value_x"), linear_editor::central_offset_shown(l, 0, OffsetAxis::X)},
          {QStringLiteral("value_y"), linear_editor::central_offset_shown(l, 0, OffsetAxis::Y)},
          {QStringLiteral("name_x"), linear_editor::central_offset_shown(l, 1, OffsetAxis::X)},
          {QStringLiteral("name_y"), linear_editor::central_offset_shown(l, 1, OffsetAxis::Y)}};
}

void LinearGaugeEditor::choose_orientation(const QString& orientation) {
  if (linear_editor::choose_orientation(*preview_, orientation)) notify_look();
}

// Accepts just the directions of the current orientation: "top-to-bottom" is ignored while the
// gauge is horizontal.
void LinearGaugeEditor::choose_movement_direction(const QString& direction) {
  if (movement_directions().contains(direction)) set_preview_property("movement_direction", direction.toStdString());
}

// A text that is not in the table changes nothing, which covers the fallback text multiplier_text
// makes for other values.
void LinearGaugeEditor::choose_multiplier(const QString& text) {
  for (const auto& [t, value] : AnalogGaugeEditor::CHANNEL_MULTIPLIER_VALUES()) {
    if (t == text) set_preview_property("channel_value_multiplier", value);
  }
}

void LinearGaugeEditor::choose_grouping(const QString& text) {
  for (const auto& l : digital_editor::grouping_layouts()) {
    if (l.text == text) set_preview_property("gauge_grouping_layout", Json::array({l.layout[0], l.layout[1]}));
  }
}

void LinearGaugeEditor::choose_alert_element(const QString& text) {
  if (linear_editor::GAUGE_CHANNEL_ALERT_ELEMENTS.contains(text))
    set_preview_property("channel_alert_element", text.toStdString());
}

void LinearGaugeEditor::set_central_offset(int item, const QString& axis, double shown) {
  const auto a = axis == QStringLiteral("y") ? linear_editor::OffsetAxis::Y : linear_editor::OffsetAxis::X;
  // The tolerance absorbs rounding from the conversion to fractions and back, so a slider
  // reporting the value it was just given does not trigger another load and notification.
  if (std::abs(linear_editor::central_offset_shown(preview_->look(), item, a) - shown) < 1e-9) return;
  linear_editor::set_central_offset(*preview_, item, a, shown);
  notify_look();
}

void LinearGaugeEditor::set_show_needle(bool on) {
  // Toggling on puts in the default needle picture, so repeating the current state must stop here
  // or it would replace a needle picture the look already has.
  if (on == preview_->look().show_needle) return;
  preview_->toggle_show_needle(on);
  notify_look();
}

// Returns whether the touch was accepted. Minor ticks depend on major ones, so a refused touch
// leaves the stored setting as it was.
bool LinearGaugeEditor::touch_minor_ticks_switch(bool on) {
  if (!preview_->look().show_major_ticks) {
    toast(AnalogGaugeEditor::MINOR_TICKS_MESSAGE);
    notify_look();  // the switch goes back to off
    return false;
  }
  set_preview_property("show_minor_ticks", on);
  return true;
}

// Follows the same pattern as the minor ticks switch: the unit depends on the channel name being
// shown, and a refusal still notifies so that the switch returns to its real state.
bool LinearGaugeEditor::touch_unit_switch(bool on) {
  if (!preview_->look().show_central_channel_name) {
    toast(AnalogGaugeEditor::UNIT_MESSAGE);
    notify_look();
    return false;
  }
  set_preview_property("show_central_channel_unit", on);
  return true;
}

QString LinearGaugeEditor::preview_font_name() const { return QString::fromStdString(preview_->look().label_markers_font_name); }

void LinearGaugeEditor::set_preview_font_name(const QString& name) {
  preview_->load_visual_settings(Json{{"label_markers_font_name", name.toStdString()}});
}

// ---- LinearGaugeCustomizationView ----

LinearGaugeCustomizationView::LinearGaugeCustomizationView(QQuickItem* parent)
    : GaugeLookCustomizationView(linear_look_kind(), parent) {}

}  // namespace velquist
