/*
 * Lists the gauge types to pick from and keeps the list, the configuration and the editor's tabs
 * in step. fill rebuilds the rows when the available gauges or the configuration change, and hands
 * over the tabs of the stored type. A press goes through gauge_selected, which moves the mark, has
 * set_current_gauge store the type and then reports the update. Rows carry display names while the
 * configuration holds type names, so the registry translates between them.
 */
#include "widgets/gauges/gauge_selection_view.h"

#include "util/log.h"

#include <QVariantMap>

#include <algorithm>

namespace velquist {

GaugeSelectionView::GaugeSelectionView(QQuickItem* parent) : BaseGaugeCustomizationView(parent) {
  set_available_gauges(get_gauges_info_from_factory());
}

std::string GaugeSelectionView::current_gauge() const {
  if (!gauge_config().exists()) return "";
  const Json& v = json::get_or_null(*gauge_config(), "gauge");
  return v.is_string() ? v.get<std::string>() : "";
}

// An unregistered type gives an empty list and a warning instead of an exception reaching the
// caller.
BuilderList GaugeSelectionView::builders_of(const std::string& type) const {
  BuilderList out;
  try {
    for (auto& b : gauge_factory_get_config_screen_builders(type)) {
      out.push_back(std::make_shared<const CustomizationBuilder>(std::move(b)));
    }
  } catch (const GaugeTypeError&) {
    vlog::warning("GaugeSelectionView: unknown gauge type {}", type);
  }
  return out;
}

void GaugeSelectionView::set_current_gauge(const std::string& type) {
  if (!gauge_config()) return;
  (*gauge_config())["gauge"] = type;
  // The value is stored before the signal, because readers of the property get it from the
  // configuration.
  emit current_gaugeChanged();
  on_extended_screen_builders(builders_of(type));
}

void GaugeSelectionView::set_available_gauges(std::map<std::string, std::string> gauges) {
  available_gauges_ = std::move(gauges);
  fill();
}

void GaugeSelectionView::on_gauge_config() {
  emit current_gaugeChanged();
  fill();
}

void GaugeSelectionView::fill() {
  if (available_gauges_.empty() || !gauge_config()) return;
  rows_.clear();
  selected_index_ = -1;
  std::vector<std::string> names;
  for (const auto& [type, display] : available_gauges_) {
    if (std::find(hidden_gauges.begin(), hidden_gauges.end(), display) == hidden_gauges.end()) names.push_back(display);
  }
  std::sort(names.begin(), names.end());
  const std::string current = current_gauge();
  for (const auto& name : names) {
    const int index = static_cast<int>(rows_.size());
    // Compared by type, not by shown name: a stored Bargraph marks the row Linear. If the stored
    // type is hidden or unregistered, no row is marked and selected_index_ stays -1.
    const bool selected = !current.empty() && get_gauge_factory_name(name) == current;
    rows_.push_back({index, name, selected});
    if (selected) {
      selected_index_ = index;
      on_extended_screen_builders(builders_of(current));
    }
  }
  emit rowsChanged();
}

QVariantList GaugeSelectionView::rows() const {
  QVariantList out;
  for (const auto& r : rows_) {
    out << QVariantMap{{QStringLiteral("index"), r.index},
                       {QStringLiteral("name"), QString::fromStdString(r.name)},
                       {QStringLiteral("selected"), r.selected}};
  }
  return out;
}

void GaugeSelectionView::gauge_selected(int index) {
  if (index < 0 || index >= static_cast<int>(rows_.size())) return;
  const std::string type = get_gauge_factory_name(rows_[index].name).value_or(rows_[index].name);
  // Pressing the row of the current type changes nothing in the configuration, but the update is
  // still reported below.
  if (type != current_gauge()) {
    if (selected_index_ >= 0 && selected_index_ < static_cast<int>(rows_.size())) rows_[selected_index_].selected = false;
    rows_[index].selected = true;
    selected_index_ = index;
    set_current_gauge(type);
  }
  on_config_updated();
  emit rowsChanged();
}

}  // namespace velquist
