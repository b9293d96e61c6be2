#include "widgets/gauges/digital_gauge_editor.h"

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

int clamp_count(int count) { return std::clamp(count, 1, MAX_LAPS); }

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
  if (property != NAME_POSITION && property != UNIT_POSITION) return false;
  target_ = property;
  return true;
}

bool LabelPositionMenu::choose(DigitalGauge& preview, const QString& item) const {
  if (target_.empty() || !GAUGE_CHANNEL_LABEL_POS.contains(item)) return false;
  preview.load_visual_settings(Json{{target_, item.toStdString()}});
  return true;
}

void simulate_active_laps(DigitalGauge& preview, int count) {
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
    preview.set_value_formatter(preview.get_value_formatter(preview.channel_name(), preview.precision().value_or(0)));
    const auto values = simulated_laps::test_values(value);
    const auto& elements = preview.elements();
    // The grid's children come most recently added first.
    for (std::size_t i = 0; i < elements.size() && i < values.size(); ++i)
      elements[elements.size() - 1 - i]->current_channel_value = values[i];
  }
  preview.refresh_elements_style();
}

}  // namespace digital_editor
}  // namespace velquist
