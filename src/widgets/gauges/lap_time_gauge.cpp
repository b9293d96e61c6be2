#include "widgets/gauges/lap_time_gauge.h"

#include "theme/color_scheme.h"
#include "theme/metrics.h"
#include "util/viewutils.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

#include <algorithm>
#include <stdexcept>

namespace velquist {

// ---- LapTimeGaugeElement ----

LapTimeGaugeElement::LapTimeGaugeElement(QQuickItem* parent) : QQuickItem(parent) { radius_ = dp(10); }

LapTimeGaugeElement::~LapTimeGaugeElement() {
  if (flash_event_) flash_event_->cancel();
}

void LapTimeGaugeElement::set_value_align(const QString& align) {
  if (align == value_align_) return;
  value_align_ = align;
  emit value_alignChanged();
}

void LapTimeGaugeElement::set_color(const Rgba& color) {
  active_color_ = color;
  emit active_colorChanged();
}

QColor LapTimeGaugeElement::active_color() const { return ColorScheme::to_qcolor(active_color_); }

void LapTimeGaugeElement::set_simple_view(bool simple) {
  if (simple_view_ == simple) return;
  simple_view_ = simple;
  emit simple_viewChanged();
  emit titleChanged();
}

QString LapTimeGaugeElement::title() const {
  if (!simple_view_) return QStringLiteral("LapTime");
  if (*simple_view_) return {};
  const SourceRef* lap = channel_data[0] ? source_ref_of(*channel_data[0]) : nullptr;
  return QString::number(lap ? lap->lap() : 0) + QStringLiteral(" : ") + active_channel_;
}

void LapTimeGaugeElement::set_formatted_value(const QString& text) {
  if (text == formatted_value_) return;
  formatted_value_ = text;
  emit formatted_valueChanged();
}

void LapTimeGaugeElement::set_active_channel(const QString& channel) {
  if (channel == active_channel_) return;
  active_channel_ = channel;
  emit active_channelChanged();
  emit titleChanged();
}

void LapTimeGaugeElement::update_data_index(long long index) {
  std::array<double, 5> v{};
  for (std::size_t i = 0; i < 5; ++i) {
    const auto& data = channel_data[i];
    if (!data || !data->values) continue;
    if (index < 0 || index >= static_cast<long long>(data->values->size()))
      throw std::out_of_range("LapTimeGaugeElement: index " + std::to_string(index) + " past the end");
    // A missing value counts as 0 (no time, no lap), which shows the null lap time.
    v[i] = data->values->at(std::size_t(index)).value_or(0.0);
  }
  elapsed_time_ = v[0];
  pred_time_ = v[1];
  lap_time_ = v[2];
  current_lap_ = v[3];
  if (v[4] > lap_count_ && current_lap_ > 0) {
    // A lap was completed: the new lap time blinks; a lap during a blink starts it afresh.
    new_lap_ = true;
    flash_counter_ = 0;
    if (flash_event_) flash_event_->cancel();
    lap_count_ = v[4];
    flash_step();
    return;
  }
  lap_count_ = v[4];
  if (new_lap_) return;
  double value = lap_time_;
  QString channel = QStringLiteral("LapTime");
  if (lap_count_ == 0) {
    value = elapsed_time_;
    channel = QStringLiteral("ElapsedTime");
  } else if (pred_time_ > 0) {
    value = pred_time_;
    channel = QStringLiteral("PredTime");
  }
  set_active_channel(channel);
  set_formatted_value(format_laptime(value));
}

void LapTimeGaugeElement::flash_step() {
  set_formatted_value(flash_counter_ % 2 == 0 ? format_laptime(lap_time_) : QString());
  set_active_channel(QStringLiteral("LapTime"));
  ++flash_counter_;
  if (flash_counter_ < 2 * FLASH_COUNT) {
    flash_event_ = frame_clock().schedule_once(
        [guard = QPointer<LapTimeGaugeElement>(this)](double) {
          if (guard) guard->flash_step();
        },
        FLASH_INTERVAL);
  } else {
    flash_event_.reset();
    new_lap_ = false;
  }
}

void LapTimeGaugeElement::geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) {
  QQuickItem::geometryChange(new_geometry, old_geometry);
  const double r = std::min(new_geometry.width(), new_geometry.height()) * RADIUS_PCT;
  if (r != radius_) {
    radius_ = r;
    emit radiusChanged();
  }
}

// ---- LapTimeGauge ----

LapTimeGauge::LapTimeGauge(QQuickItem* parent) : BaseGauge(parent) { schedule_refresh_view(); }

LapTimeGauge::~LapTimeGauge() = default;

void LapTimeGauge::set_value_align(const QString& align) {
  if (align == value_align_) return;
  value_align_ = align;
  emit value_alignChanged();
  schedule_refresh_view();
}

void LapTimeGauge::set_warning_message(const QString& text) {
  if (text == warning_message_) return;
  warning_message_ = text;
  emit warning_messageChanged();
}

void LapTimeGauge::set_element_container(QQuickItem* container) {
  if (container == element_container_) return;
  element_container_ = container;
  emit element_containerChanged();
}

LapTimeGaugeElement* LapTimeGauge::element(const SourceRef& lap) const {
  auto it = widgets_.find(lap);
  return it == widgets_.end() ? nullptr : it->second;
}

void LapTimeGauge::add_results(const std::vector<std::string>& channels, const ChannelResults& results) {
  for (const std::string& channel : channels) {
    if (!results.contains(channel) || !results.at(channel)) {
      set_warning_message(QStringLiteral("No Data"));
      return;
    }
  }
  for (const std::string& channel : channels) append_channel_data(gauge_data_[channel], results.at(channel));
  set_warning_message({});
  schedule_refresh_view();
}

void LapTimeGauge::remove_channel(const std::string& channel, const SourceRef& source_ref) {
  auto it = gauge_data_.find(channel);
  if (it == gauge_data_.end()) return;
  auto& list = it->second;
  auto found = std::find_if(list.begin(), list.end(), [&](const auto& d) {
    const SourceRef* ref = d ? source_ref_of(*d) : nullptr;
    return ref && *ref == source_ref;
  });
  if (found != list.end()) list.erase(found);
  schedule_refresh_view();
}

LapTimeGaugeElement* LapTimeGauge::make_element() {
  QQuickItem* container = element_container_ ? element_container_.data() : this;
  LapTimeGaugeElement* element = nullptr;
  if (QQmlEngine* engine = qmlEngine(this)) {
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Velquist/src/widgets/gauges/LapTimeGaugeElement.qml")));
    QObject* obj = component.create(qmlContext(this));
    element = qobject_cast<LapTimeGaugeElement*>(obj);
    if (!element) {
      delete obj;
      throw std::runtime_error("LapTimeGauge: cannot build an element: " + component.errorString().toStdString());
    }
  }
  if (!element) element = new LapTimeGaugeElement();
  element->setParent(container);
  element->setParentItem(container);
  elements_.push_back(element);
  return element;
}

void LapTimeGauge::clear_elements() {
  for (LapTimeGaugeElement* e : elements_) {
    disconnect(e, nullptr, this, nullptr);
    e->setParentItem(nullptr);
    e->deleteLater();
  }
  elements_.clear();
}

void LapTimeGauge::on_active_channel(LapTimeGaugeElement* element) {
  set_title(simple_view_ ? element->active_channel() : QString());
}

void LapTimeGauge::refresh_view() {
  clear_elements();
  // The map is cleared first, always: it must never point at a removed read-out.
  widgets_.clear();
  if (gauge_data_.size() < CHANNELS.size()) {
    make_element();
    return;
  }
  for (const auto& name : CHANNELS)
    if (!gauge_data_.count(name)) return;
  const std::size_t n = gauge_data_.at("ElapsedTime").size();
  if (n == 0) {
    make_element();
    return;
  }
  simple_view_ = n == 1;
  if (!simple_view_) set_title({});
  std::size_t laps = n;
  for (const auto& name : CHANNELS) laps = std::min(laps, gauge_data_.at(name).size());
  for (std::size_t i = 0; i < laps; ++i) {
    LapTimeGaugeElement* e = make_element();
    for (std::size_t c = 0; c < CHANNELS.size(); ++c) e->channel_data[c] = gauge_data_.at(CHANNELS[c])[i];
    e->set_value_align(value_align_);
    connect(e, &LapTimeGaugeElement::active_channelChanged, this, [this, e] { on_active_channel(e); });
    e->set_simple_view(simple_view_);
    const SourceRef* ref = e->channel_data[0] ? source_ref_of(*e->channel_data[0]) : nullptr;
    if (ref) widgets_[*ref] = e;
    e->set_color(LAPTIME_GAUGE_COLOR);
  }
}

void LapTimeGauge::update_data_index(const SourceRef& source_ref, long long index) {
  if (LapTimeGaugeElement* e = element(source_ref)) e->update_data_index(index);
}

}  // namespace velquist
