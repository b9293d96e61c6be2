#include "widgets/gauges/time_delta_gauge.h"

#include "theme/color_scheme.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace velquist {

// ---- TimeDeltaElement ----

TimeDeltaElement::TimeDeltaElement(QQuickItem* parent) : QQuickItem(parent) {
  formatted_delta_ = format_delta(0);
}

TimeDeltaElement::Bar TimeDeltaElement::bar_for(double value, double minval, double maxval, double w, double lw) {
  double range = maxval - minval;
  if (range == 0) range = 1;
  const double pct = (std::clamp(value, std::min(minval, maxval), std::max(minval, maxval)) - minval) / range;
  const double offset = lw * 0.5 - 5;
  const double centre = w * 0.5;
  const double width = std::fabs(pct - 0.5) * (w - lw);
  // Behind (above 0): the bar reaches leftwards and ends 5 pixels inside the label; ahead: rightwards.
  const double x = value > 0 ? centre - width - offset : centre + offset;
  return {x, width};
}

QString TimeDeltaElement::format_delta(double value) {
  return QString::asprintf("%+.1f", value) + QStringLiteral("\u2206");
}

void TimeDeltaElement::set_value(std::optional<double> value) {
  value_ = value;
  redraw();
}

void TimeDeltaElement::set_label_width(double w) {
  if (w == label_width_) return;
  label_width_ = w;
  emit label_widthChanged();
  redraw();
}

void TimeDeltaElement::redraw() {
  const QString text = value_ ? format_delta(*value_) : NO_VALUE;
  const Rgba color = value_ && *value_ < 0 ? ahead_color : behind_color;
  const Bar bar = value_ ? bar_for(*value_, minval, maxval, width(), label_width_) : Bar{width() / 2, 0};
  // The same delta again (every frame of a steady one) changes nothing the look draws.
  if (color != color_ || bar.x != bar_.x || bar.width != bar_.width) {
    color_ = color;
    bar_ = bar;
    emit deltaChanged();
  }
  if (text != formatted_delta_) {
    formatted_delta_ = text;
    emit formatted_deltaChanged();
  }
}

QColor TimeDeltaElement::qml_color() const { return ColorScheme::to_qcolor(color_); }

void TimeDeltaElement::update_data_index(long long index) {
  if (!channel_data || !channel_data->values) return;
  const auto& values = *channel_data->values;
  if (index < 0 || index >= static_cast<long long>(values.size()))
    throw std::out_of_range("TimeDeltaElement: index " + std::to_string(index) + " past the end");
  // A value of a series at the index, none past its end or where it has none.
  const auto at = [index](const std::shared_ptr<ChannelData>& series) -> std::optional<double> {
    if (!series || !series->values || index >= static_cast<long long>(series->values->size())) return std::nullopt;
    return (*series->values)[std::size_t(index)];
  };
  // The delta is the lap against the best lap: before a lap is completed (the first lap, or the partial lap
  // after the logger restarted) or while no best lap is known, the bus's number compares with nothing.
  const std::optional<double> laps = at(lap_count_data);
  const std::optional<double> best = at(best_lap_data);
  if ((laps && *laps <= 0) || (best && *best <= 0)) {
    set_value(std::nullopt);
    return;
  }
  set_value(values[std::size_t(index)]);
}

void TimeDeltaElement::geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) {
  QQuickItem::geometryChange(new_geometry, old_geometry);
  if (new_geometry != old_geometry) redraw();
}

// ---- TimeDeltaGauge ----

TimeDeltaGauge::TimeDeltaGauge(QQuickItem* parent) : BaseGauge(parent) { schedule_refresh_view(); }

void TimeDeltaGauge::set_warning_message(const QString& text) {
  if (text == warning_message_) return;
  warning_message_ = text;
  for (TimeDeltaElement* e : elements_) show_placeholder(e);
  emit warning_messageChanged();
}

void TimeDeltaGauge::show_placeholder(TimeDeltaElement* e) const {
  // An element without data reads +0.0: under the warning that would be a delta nobody measured.
  if (!e->channel_data) e->setVisible(warning_message_.isEmpty());
}

void TimeDeltaGauge::set_element_container(QQuickItem* container) {
  if (container == element_container_) return;
  element_container_ = container;
  emit element_containerChanged();
}

TimeDeltaElement* TimeDeltaGauge::element(const SourceRef& lap) const {
  auto it = widgets_.find(lap);
  return it == widgets_.end() ? nullptr : it->second;
}

void TimeDeltaGauge::add_results(const std::vector<std::string>& channels, const ChannelResults& results) {
  for (const std::string& channel : channels) {
    const bool optional = channel == BEST_LAP_CHANNEL || channel == LAP_COUNT_CHANNEL;
    if (!results.contains(channel) || !results.at(channel)) {
      if (optional) continue;
      set_warning_message(QStringLiteral("No Data"));
      return;
    }
    auto it = std::find_if(gauge_data_.begin(), gauge_data_.end(), [&](const auto& e) { return e.first == channel; });
    if (it == gauge_data_.end()) it = gauge_data_.insert(gauge_data_.end(), {channel, {}});
    append_channel_data(it->second, results.at(channel));
  }
  set_warning_message({});
  schedule_refresh_view();
}

void TimeDeltaGauge::remove_channel(const std::string& channel, const SourceRef& source_ref) {
  auto it = std::find_if(gauge_data_.begin(), gauge_data_.end(), [&](const auto& e) { return e.first == channel; });
  if (it == gauge_data_.end()) return;
  erase_lap_data(it->second, source_ref);
  schedule_refresh_view();
}

TimeDeltaElement* TimeDeltaGauge::make_element(std::shared_ptr<ChannelData> data) {
  auto* element = create_element<TimeDeltaElement>(element_container_ ? element_container_.data() : this,
                                                    "TimeDeltaElement.qml");
  element->channel_data = std::move(data);
  elements_.push_back(element);
  element->redraw();
  show_placeholder(element);
  return element;
}

void TimeDeltaGauge::refresh_view() {
  for (TimeDeltaElement* e : elements_) {
    e->setParentItem(nullptr);
    e->deleteLater();
  }
  elements_.clear();
  widgets_.clear();
  if (gauge_data_.empty()) {
    make_element();
    return;
  }
  // The delta's list makes the elements (the first list that is not one of the optional channels).
  auto delta = std::find_if(gauge_data_.begin(), gauge_data_.end(), [](const auto& e) {
    return e.first != BEST_LAP_CHANNEL && e.first != LAP_COUNT_CHANNEL;
  });
  if (delta == gauge_data_.end()) {
    make_element();
    return;
  }
  const auto& list = delta->second;
  for (const auto& data : list) {
    TimeDeltaElement* e = make_element(data);
    if (const SourceRef* ref = data ? source_ref_of(*data) : nullptr) {
      widgets_[*ref] = e;
      e->best_lap_data = lap_series(BEST_LAP_CHANNEL, *ref);
      e->lap_count_data = lap_series(LAP_COUNT_CHANNEL, *ref);
    }
  }
  if (list.empty()) make_element();
}

std::shared_ptr<ChannelData> TimeDeltaGauge::lap_series(const std::string& channel, const SourceRef& lap) const {
  auto it = std::find_if(gauge_data_.begin(), gauge_data_.end(), [&](const auto& e) { return e.first == channel; });
  return it == gauge_data_.end() ? nullptr : find_lap_data(&it->second, lap);
}

void TimeDeltaGauge::update_data_index(const SourceRef& source_ref, long long index) {
  if (TimeDeltaElement* e = element(source_ref)) e->update_data_index(index);
}

}  // namespace velquist
