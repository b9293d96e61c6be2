/*
 * Edits the look of an analog gauge by acting directly on a preview gauge: the getters read their
 * state from the preview's look, so it is the single copy of what the controls show. A touch is
 * checked against limits computed from the current look, then written through
 * set_preview_property, while whole looks go through load_preview_look. Test rows feed the same
 * preview with a range, a lap count and made-up lap values. The font is the exception: its hash
 * and bytes sit in font_data, filled after a look is loaded and put back into the look before a
 * save.
 */
#include "widgets/gauges/analog_gauge_editor.h"

#include "uix/toast.h"
#include "util/whole_number.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace velquist {

namespace analog_gauge_editor_cpp {

double number_of(const Json& v, double fallback = 0) { return v.is_number() ? v.get<double>() : fallback; }

// Cut toward zero; a value no long long holds (from a preset, say) is shown as it is.
QString whole_text(double v) {
  const std::optional<long long> whole = json::whole_toward_zero(v);
  // For example, -7.9 gives "-7", while 1e300 fits no long long and gives "1e+300".
  return whole ? QString::number(*whole) : QString::number(v, 'g', 15);
}

}  // namespace analog_gauge_editor_cpp

namespace agec = analog_gauge_editor_cpp;

// Built on first use and shared by reference between the editor and the customization view. The
// fields are filled by position, so their order must follow GaugeLookKind. The three keys of the
// second list, which hold encoded assets, also stand in the full key list before it.
const GaugeLookKind& analog_look_kind() {
  static const GaugeLookKind kind{
      QStringLiteral("Analog Gauge"),
      QStringLiteral("analog_gauge"),
      "analog_gauge_editor_popup",
      QStringLiteral("AnalogGaugeEditor.qml"),
      QStringLiteral("AnalogGaugeEditor"),
      {"angle_start", "angle_end", "extra_angle", "major_ticks_value_interval", "minor_ticks_count",
       "background_color", "label_markers_color", "major_ticks_color", "minor_ticks_color", "needle_color",
       "needle_encoded_image", "value_markers_encoded_font", "background_encoded_image", "assets_md5_hash",
       "label_markers_offset_pct", "label_markers_font_size_pct", "major_ticks_offset_pct", "major_ticks_height_pct",
       "major_ticks_width_pct", "minor_ticks_offset_pct", "minor_ticks_height_pct", "minor_ticks_width_pct",
       "needle_size_pct", "needle_offset_pct", "show_label_markers", "show_major_ticks", "show_minor_ticks",
       "channel_value_multiplier", "show_central_value_label", "show_central_channel_name",
       "show_central_channel_unit", "central_markers_color", "central_markers_offsets_pct",
       "central_markers_font_size_pct", "show_needle", "show_sweep_line_drawing", "sweep_line_properties",
       "channel_alert_element"},
      {"background_encoded_image", "needle_encoded_image", "value_markers_encoded_font"},
      [](const BaseGauge* g) { return qobject_cast<const AnalogGauge*>(g) != nullptr; },
      [](const BaseGauge* g) {
        auto* a = qobject_cast<const AnalogGauge*>(g);
        // The cast gives null for a null pointer or another kind of gauge, and both count as not
        // legacy.
        return a && a->legacy_mode();
      }};
  return kind;
}

// ---- AnalogGaugeEditor ----

const std::vector<std::pair<QString, int>>& AnalogGaugeEditor::CHANNEL_MULTIPLIER_VALUES() {
  // The texts are lookup keys as well as labels: choose_multiplier finds the number by its text
  // and multiplier_text goes the other way, so both must stay unique.
  static const std::vector<std::pair<QString, int>> values{
      {"none", 1}, {"x10", 10}, {"x100", 100}, {"x1000", 1000}, {"x10000", 10000}};
  return values;
}

const QStringList& AnalogGaugeEditor::GAUGE_CHANNEL_ALERT_ELEMENTS() {
  static const QStringList elements{"background", "needle", "sweep"};
  return elements;
}

AnalogGaugeEditor::AnalogGaugeEditor(QQuickItem* parent)
    : BaseGaugeEditor(analog_look_kind(), parent), preview_(new AnalogGauge(this)) {
  preview_->setObjectName(QStringLiteral("analog_gauge_preview"));
  preview_->setSize({300, 300});
  // Needs preview_, which the initialiser list has already made. Called from a constructor, this
  // runs this class's version even if a derived class overrides it.
  _simulate_active_laps(1);
}

Json AnalogGaugeEditor::preview_look() const { return preview_->look_properties(); }

// Must accept a partial map: before_save_callback passes only two keys.
void AnalogGaugeEditor::load_preview_look(const Json& map) {
  preview_->load_visual_settings(map);
  notify_look();
}

bool AnalogGaugeEditor::preview_legacy_mode() const { return preview_->legacy_mode(); }

void AnalogGaugeEditor::set_preview_legacy_mode(bool legacy) {
  preview_->set_legacy_mode(legacy);
  // The legacy look has no font of its own: the markers go back to the default font.
  if (legacy) preview_->set_label_markers_font_name(AnalogGauge::DEFAULT_FONT);
  notify_look();
}

Json AnalogGaugeEditor::legacy_mode_visual_settings() const { return preview_->legacy_mode_visual_settings(); }

void AnalogGaugeEditor::apply_channel_meta(const ChannelMeta& meta) {
  set_test_range(meta.min_value(), meta.max_value());
  preview_->set_precision(meta.precision);
  preview_->set_channel(meta.name, meta.units);
  preview_->set_value_formatter(preview_->get_value_formatter(meta.name, meta.precision));
  notify_look();
}

// The test range has no copy in the editor; the preview's channel range is the range.
double AnalogGaugeEditor::test_min() const { return preview_->min_channel_value(); }
double AnalogGaugeEditor::test_max() const { return preview_->max_channel_value(); }

void AnalogGaugeEditor::set_test_range(double min, double max) {
  preview_->set_range(min, max);
  // The "current value" slider is re-clamped to its new range.
  const double v = std::clamp(test_value(), min, std::max(min, max));
  // The upper bound above is never below min, because std::clamp is undefined for crossed bounds:
  // with min 10 and max 5, the value becomes 10. An unchanged value is not set again.
  if (v != test_value()) set_test_value(v);
  emit test_rangeChanged();
}

QString AnalogGaugeEditor::test_value_text() const {
  const auto& laps = preview_->laps_source_ref();
  // Without a lap there is no front element to read.
  if (laps.empty()) return QStringLiteral("0");
  return QString::number(preview_->current_value(laps.front()), 'f', precision());
}

void AnalogGaugeEditor::apply_test_value(double value) {
  const double scale = std::pow(10.0, precision());
  // Rounds to the shown decimals: at precision 2, 87.456 becomes 8745.6, then 8746, then 87.46.
  // The further laps get smaller fractions of it, so that their needles and rings stand apart.
  const double v = std::round(value * scale) / scale;
  preview_->set_lap_values({v, v / 1.2, v / 1.5, v / 1.7});
}

void AnalogGaugeEditor::_simulate_active_laps(int count) {
  count = std::clamp(count, 1, MAX_LAPS);
  preview_->simulate_laps(count);
  set_lap_count(count);
  emit test_valueChanged();
  notify_look();
}

// Limits depend on the other settings of the look, so they are worked out anew on each call.
// Offsets and lengths are in percent of the dial, whose radius is 50.
QVariantList AnalogGaugeEditor::range_of(const QString& control) const {
  const AnalogLook& l = preview_->look();
  const double angle_range = preview_->angle_range();
  // The start stays 10° below the end and at most a full turn before it: an end of 270 gives -90
  // to 260. For the end, a start of -45 gives -35 to 315, again one full turn at most.
  if (control == "angle_start")
    return bounded_range(std::max(-360.0, l.angle_end - 360), std::min(360.0, l.angle_end - 10));
  if (control == "angle_end")
    return bounded_range(std::max(-360.0, l.angle_start + 10), std::min(360.0, 360 - std::fabs(std::min(0.0, l.angle_start))));
  // The extra angle is added at both ends of the background sector, so each side gets half of what
  // the scale leaves: a 270° scale allows 45.
  if (control == "extra_angle") return bounded_range(0, (360 - angle_range) / 2);
  // Offset and length share the radius, so each is limited by what the other leaves: a length of
  // 0.05 allows an offset up to 45, where the tick's inner end reaches the centre.
  if (control == "major_offset") return bounded_range(0, (0.5 - l.major_ticks_height_pct) * 100);
  if (control == "major_length") return bounded_range(0, (0.5 - l.major_ticks_offset_pct) * 100);
  if (control == "label_offset") {
    const double width = std::max(preview_->width(), AnalogGauge::MIN_SIZE);
    const double font_size = preview_->diameter() * l.label_markers_font_size_pct;
    // Half the text's height is kept free: a 24 pixel font on a 300 pixel wide preview gives (0.5
    // - 0.04) * 100 = 46.
    return bounded_range(0, (0.5 - (font_size / width) / 2) * 100);
  }
  // Leaves at least 2° of scale for each minor tick: 270° with 9 major ticks gives 270 / 9 / 2 =
  // 15. Taking at least one major tick avoids dividing by zero.
  if (control == "minor_count")
    return bounded_range(0, std::floor(angle_range / std::max(1, preview_->major_ticks_count()) / 2));
  if (control == "minor_offset") return bounded_range(0, (0.5 - l.minor_ticks_height_pct) * 100);
  if (control == "minor_length") return bounded_range(0, (0.5 - l.minor_ticks_offset_pct) * 100);
  return {0, 0};
}

QVariantMap AnalogGaugeEditor::ranges() const {
  QVariantMap out;
  // These names must match those range_of tests; an unknown one silently yields 0 to 0.
  for (const char* c : {"angle_start", "angle_end", "extra_angle", "major_offset", "major_length", "label_offset",
                        "minor_count", "minor_offset", "minor_length"})
    out.insert(QString::fromLatin1(c), range_of(QString::fromLatin1(c)));
  return out;
}

QStringList AnalogGaugeEditor::multiplier_texts() const {
  QStringList out;
  for (const auto& [text, value] : CHANNEL_MULTIPLIER_VALUES()) out << text;
  return out;
}

QString AnalogGaugeEditor::multiplier_text() const {
  const double m = preview_->look().channel_value_multiplier;
  for (const auto& [text, value] : CHANNEL_MULTIPLIER_VALUES()) {
    if (value == m) return text;
  }
  // A hand-made look may carry another multiplier: shown as it is.
  return QStringLiteral("x") + QString::number(m);
}

bool AnalogGaugeEditor::minor_ticks_switch() const {
  // The stored minor flag is only masked while major ticks are off, not cleared.
  return preview_->look().show_major_ticks && preview_->look().show_minor_ticks;
}

bool AnalogGaugeEditor::unit_switch() const {
  return preview_->look().show_central_channel_name && preview_->look().show_central_channel_unit;
}

void AnalogGaugeEditor::set_angle(const QString& which, double value) {
  // Anything other than "start" is treated as the end angle.
  const bool start = which == "start";
  const QVariantList r = range_of(start ? QStringLiteral("angle_start") : QStringLiteral("angle_end"));
  const double v = std::trunc(value);
  // With an end of 270, a typed start of 265.7 is cut to 265 and clamped to 260, which raises the
  // toast. Cutting comes first, so dropping a fraction alone raises none.
  const double adjusted = std::clamp(v, r[0].toDouble(), r[1].toDouble());
  if (adjusted != v) angle_adjusted(which, adjusted);
  const std::string key = start ? "angle_start" : "angle_end";
  const double current = start ? preview_->look().angle_start : preview_->look().angle_end;
  if (adjusted != current) set_preview_property(key, static_cast<long long>(adjusted));
}

void AnalogGaugeEditor::angle_adjusted(const QString& which, double value) {
  if (which == "start")
    toast(QStringLiteral("'angle start' must be at least 10° smaller than 'angle end'. Value adjusted to '%1'")
              .arg(agec::whole_text(value)));
  else
    toast(QStringLiteral("'angle end' must be at least 10° greater than 'angle start'. Value adjusted to '%1'")
              .arg(agec::whole_text(value)));
}

bool AnalogGaugeEditor::touch_minor_ticks_switch(bool on) {
  // Refuses switching off as well as on, and leaves the stored flag untouched.
  if (!preview_->look().show_major_ticks) {
    toast(MINOR_TICKS_MESSAGE);
    notify_look();  // the switch goes back to off
    return false;
  }
  set_preview_property("show_minor_ticks", on);
  return true;
}

bool AnalogGaugeEditor::touch_unit_switch(bool on) {
  if (!preview_->look().show_central_channel_name) {
    toast(UNIT_MESSAGE);
    notify_look();
    return false;
  }
  set_preview_property("show_central_channel_unit", on);
  return true;
}

void AnalogGaugeEditor::choose_multiplier(const QString& text) {
  for (const auto& [t, value] : CHANNEL_MULTIPLIER_VALUES()) {
    if (t == text) set_preview_property("channel_value_multiplier", value);
  }
}

void AnalogGaugeEditor::choose_alert_element(const QString& text) {
  // Texts outside the list are ignored, so this path cannot write an unknown element into the
  // look.
  if (GAUGE_CHANNEL_ALERT_ELEMENTS().contains(text)) set_preview_property("channel_alert_element", text.toStdString());
}

void AnalogGaugeEditor::before_save_callback() {
  Json hash = preview_->look().assets_md5_hash;
  // Starts from the look's own hashes so that those of the other assets survive; only "font" is
  // replaced. Anything but an object is dropped, since a key cannot be set on it.
  if (!hash.is_object()) hash = Json::object();
  hash["font"] = font_data.first;
  Json map = Json::object();
  map["assets_md5_hash"] = hash;
  // With no font bytes an empty string is still written, so that a font the look held earlier does
  // not stay in the saved map.
  map["value_markers_encoded_font"] = font_data.second.empty() ? std::string() : base64_text(font_data.second);
  load_preview_look(map);
  notify_look();
}

void AnalogGaugeEditor::after_look_loaded() {
  const Json& font = json::get_or_null(preview_->look().assets_md5_hash, "font");
  // Both halves are replaced together, so the next save writes this look's font and not that of
  // the look before. A missing or non-string hash becomes empty, which selects the default font
  // below even when there are font bytes.
  font_data = {font.is_string() ? font.get<std::string>() : std::string(), preview_->look().value_markers_encoded_font};
  // A look without a font of its own draws with the default font, not the one shown before.
  if (font_data.first.empty() || font_data.second.empty()) preview_->set_label_markers_font_name(AnalogGauge::DEFAULT_FONT);
}

QString AnalogGaugeEditor::preview_font_name() const { return preview_->label_markers_font_name(); }

void AnalogGaugeEditor::set_preview_font_name(const QString& name) { preview_->set_label_markers_font_name(name); }

// ---- AnalogGaugeCustomizationView ----

AnalogGaugeCustomizationView::AnalogGaugeCustomizationView(QQuickItem* parent)
    : GaugeLookCustomizationView(analog_look_kind(), parent) {}

}  // namespace velquist
