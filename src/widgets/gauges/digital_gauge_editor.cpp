/*
 * Drives the live preview of the digital gauge's look editor. The digital_editor functions act on
 * a gauge passed to them: they replace its elements with one to four simulated laps and hand those
 * elements test values. DigitalGaugeEditor calls them on its own preview, keeps the lap count in
 * step and announces changes. Menu choices become JSON property writes on that same preview, and
 * text that a menu does not list is dropped. Elements are built before values are applied, because
 * a rebuild discards the elements that held the earlier values.
 */
#include "widgets/gauges/digital_gauge_editor.h"

#include <QQmlContext>
#include <QQmlEngine>

#include <algorithm>

namespace velquist {

// ---- simulated laps ----
namespace simulated_laps {

SourceRef lap_ref(int key) { return SourceRef(key, "preview"); }

std::string lap_name(int key) { return "Lap " + std::to_string(key); }

std::shared_ptr<ChannelData> lap_values() {
  auto data = std::make_shared<ChannelData>();
  data->values = ChannelValues{};
  for (int i = 0; i < 100; ++i) data->values->push_back(double(i));
  return data;
}

// Zero or a negative count becomes 1 and 9 becomes 4, which also keeps lap keys inside COLORS.
int clamp_count(int count) { return std::clamp(count, 1, MAX_LAPS); }

// For 90 this gives 90, 60, about 52.9 and about 47.4; for 0 all four are 0.
std::array<double, MAX_LAPS> test_values(double value) { return {value, value / 1.5, value / 1.7, value / 1.9}; }

}  // namespace simulated_laps

namespace digital_editor {

const std::vector<GroupingLayout>& grouping_layouts() {
  static const std::vector<GroupingLayout> layouts{{QStringLiteral("2 columns x 2 rows"), {2, 2}},
                                                   {QStringLiteral("1 column x 4 rows"), {1, 4}},
                                                   {QStringLiteral("4 columns x 1 row"), {4, 1}}};
  return layouts;
}

QStringList grouping_layout_texts() {
  QStringList out;
  for (const GroupingLayout& l : grouping_layouts()) out << l.text;
  return out;
}

// The layout is looked up in the menu first, and only an unlisted one gets composed text: {3, 1}
// reads "3 columns x 1 row".
QString grouping_layout_text(const std::array<int, 2>& layout) {
  for (const GroupingLayout& l : grouping_layouts())
    if (l.layout == layout) return l.text;
  return QStringLiteral("%1 %2 x %3 %4")
      .arg(layout[0])
      .arg(layout[0] == 1 ? QStringLiteral("column") : QStringLiteral("columns"))
      .arg(layout[1])
      .arg(layout[1] == 1 ? QStringLiteral("row") : QStringLiteral("rows"));
}

bool LabelPositionMenu::open(const std::string& property) {
  // A refused property leaves the earlier target in place.
  if (property != NAME_POSITION && property != UNIT_POSITION) return false;
  target_ = property;
  return true;
}

bool LabelPositionMenu::choose(DigitalGauge& preview, const QString& item) const {
  if (target_.empty() || !GAUGE_CHANNEL_LABEL_POS.contains(item)) return false;
  // Only the target's key is in the map, for example {"channel_name_position": "top"}.
  preview.load_visual_settings(Json{{target_, item.toStdString()}});
  return true;
}

void simulate_active_laps(DigitalGauge& preview, int count) {
  // Clamped here for direct callers too, since the key indexes COLORS below.
  count = simulated_laps::clamp_count(count);
  preview.clear_elements();
  for (int key = 0; key < count; ++key) {
    DigitalGaugeElement* element = preview.add_lap_element(simulated_laps::lap_ref(key));
    element->channel_values = simulated_laps::lap_values();
    element->lap_color = simulated_laps::COLORS[std::size_t(key)];
    element->lap_name = simulated_laps::lap_name(key);
  }
  // The elements take the preview's channel, unit and formatter with its style.
  preview.refresh_elements_style();
}

void simulate_value_update(DigitalGauge& preview, double value) {
  if (preview.value_formatter()) {
    // The formatter is rebuilt from the preview's current channel name and precision, with 0
    // standing in for a missing precision.
    preview.set_value_formatter(preview.get_value_formatter(preview.channel_name(), preview.precision().value_or(0)));
    const auto values = simulated_laps::test_values(value);
    // Values are dealt from the back of the list. With three elements and value 90, index 2 gets
    // 90, index 1 gets 60 and index 0 gets about 52.9. The second loop bound leaves elements
    // beyond the fourth untouched.
    const auto& elements = preview.elements();
    // The grid's children come most recently added first.
    for (std::size_t i = 0; i < elements.size() && i < values.size(); ++i)
      elements[elements.size() - 1 - i]->current_channel_value = values[i];
  }
  preview.refresh_elements_style();
}

}  // namespace digital_editor

// ---- DigitalGaugeEditor ----

const GaugeLookKind& digital_look_kind() {
  static const GaugeLookKind kind{
      QStringLiteral("Digital Gauge"),
      QStringLiteral("digital_gauge"),
      "digital_gauge_editor_popup",
      QStringLiteral("DigitalGaugeEditor.qml"),
      QStringLiteral("DigitalGaugeEditor"),
      std::vector<std::string>(DigitalLook::KEYS.begin(), DigitalLook::KEYS.end()),
      {"background_encoded_image"},
      [](const BaseGauge* g) { return qobject_cast<const DigitalGauge*>(g) != nullptr; },
      [](const BaseGauge* g) {
        // The cast is repeated so that a null or different gauge answers false instead of being
        // dereferenced.
        auto* d = qobject_cast<const DigitalGauge*>(g);
        return d && d->legacy_mode();
      }};
  return kind;
}

DigitalGaugeEditor::DigitalGaugeEditor(QQuickItem* parent)
    : BaseGaugeEditor(digital_look_kind(), parent), preview_(new DigitalGauge(this)) {
  preview_->setObjectName(QStringLiteral("digital_gauge_preview"));
  preview_->setSize({300, 300});
  // Inside a constructor this virtual call resolves to this class's version. It gives the preview
  // one lap before componentComplete rebuilds the elements.
  _simulate_active_laps(1);
}

BaseGauge* DigitalGaugeEditor::preview() const { return preview_; }

void DigitalGaugeEditor::set_preview_legacy_mode(bool legacy) {
  preview_->set_legacy_mode(legacy);
  notify_look();
}

void DigitalGaugeEditor::apply_channel_meta(const ChannelMeta& meta) {
  // The precision is stored as well as used for the formatter, because simulate_value_update later
  // rebuilds the formatter from the stored one.
  preview_->set_precision(meta.precision);
  preview_->set_value_formatter(preview_->get_value_formatter(meta.name, meta.precision));
  // Last: it hands the elements the channel and the formatter.
  preview_->set_channel(meta.name, meta.units);
  notify_look();
}

// std::clamp needs a lower bound that is not above the upper one, so a reversed range such as 10
// to 5 collapses to 10 for the test value. The preview still receives both numbers as given.
void DigitalGaugeEditor::set_test_range(double min, double max) {
  preview_->set_minval(min);
  preview_->set_maxval(max);
  // The "current value" slider is re-clamped to its new range.
  const double v = std::clamp(test_value(), min, std::max(min, max));
  if (v != test_value()) set_test_value(v);
  emit test_rangeChanged();
}

void DigitalGaugeEditor::_simulate_active_laps(int count) {
  // Clamped before use so that the stored lap count equals the number of elements built: a request
  // for 7 builds and stores 4.
  count = simulated_laps::clamp_count(count);
  digital_editor::simulate_active_laps(*preview_, count);
  set_lap_count(count);
  emit test_valueChanged();
}

void DigitalGaugeEditor::set_preview_container(QQuickItem* container) {
  if (container == preview_->element_container()) return;
  preview_->set_element_container(container);
  emit preview_containerChanged();
}

void DigitalGaugeEditor::componentComplete() {
  BaseGaugeEditor::componentComplete();
  // The preview is created in C++, so it may have no QML context of its own. It has to get the
  // editor's before the rebuild below, and a context it already has is kept.
  if (QQmlContext* context = qmlContext(this); context && !qmlContext(preview_))
    QQmlEngine::setContextForObject(preview_, context);
  _simulate_active_laps(lap_count());
  // Must follow the rebuild, or the value would go to elements about to be discarded.
  apply_test_value(test_value());
}

void DigitalGaugeEditor::apply_test_value(double value) { digital_editor::simulate_value_update(*preview_, value); }

void DigitalGaugeEditor::_open_label_pos_drop_down(const QString& property) {
  if (label_pos_menu_.open(property.toStdString())) emit label_pos_targetChanged();
}

void DigitalGaugeEditor::choose_label_position(const QString& item) {
  if (label_pos_menu_.choose(*preview_, item)) notify_look();
}

void DigitalGaugeEditor::choose_grouping(const QString& text) {
  for (const auto& l : digital_editor::grouping_layouts()) {
    // "1 column x 4 rows" writes [1, 4]. Text composed for an unlisted layout matches no entry and
    // changes nothing.
    if (l.text == text) set_preview_property("gauge_grouping_layout", Json::array({l.layout[0], l.layout[1]}));
  }
}

void DigitalGaugeEditor::choose_alert_element(const QString& text) {
  if (digital_editor::GAUGE_CHANNEL_ALERT_ELEMENTS.contains(text))
    set_preview_property("channel_alert_element", text.toStdString());
}

// ---- DigitalGaugeCustomizationView ----

DigitalGaugeCustomizationView::DigitalGaugeCustomizationView(QQuickItem* parent)
    : GaugeLookCustomizationView(digital_look_kind(), parent) {}

}  // namespace velquist
