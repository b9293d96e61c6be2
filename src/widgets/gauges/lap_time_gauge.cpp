#include "widgets/gauges/lap_time_gauge.h"

#include "theme/color_scheme.h"
#include "theme/metrics.h"
#include "util/viewutils.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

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

bool LapTimeGaugeElement::live() const {
  for (const auto& series : channel_data) {
    if (const SourceRef* lap = series ? source_ref_of(*series) : nullptr) return lap->is_live();
  }
  return false;
}

QString LapTimeGaugeElement::title() const {
  if (!simple_view_) return QStringLiteral("LapTime");
  if (*simple_view_) return {};
  const SourceRef* lap = nullptr;
  for (const auto& series : channel_data) {
    if (series && (lap = source_ref_of(*series))) break;
  }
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

LapTimeReading LapTimeGaugeElement::reading(std::optional<double> elapsed, std::optional<double> predicted,
                                            std::optional<double> lap_time, std::optional<double> lap_count) {
  const bool first_lap = lap_count ? *lap_count == 0 : !(lap_time && *lap_time > 0);
  if (first_lap && elapsed) return {*elapsed, QStringLiteral("ElapsedTime")};
  if (predicted && *predicted > 0) return {*predicted, QStringLiteral("PredTime")};
  if (lap_time) return {*lap_time, QStringLiteral("LapTime")};
  if (elapsed) return {*elapsed, QStringLiteral("ElapsedTime")};
  return {0, QStringLiteral("LapTime")};
}

void LapTimeGaugeElement::update_data_index(long long index) {
  if (index == NO_SAMPLE_INDEX) {
    // No sample of the lap at the cursor's time: no time of another moment (a blink runs out as it is).
    if (!new_lap_) set_formatted_value(format_laptime(std::nullopt));
    return;
  }
  std::array<std::optional<double>, 5> v{};
  for (std::size_t i = 0; i < 5; ++i) {
    const auto& data = channel_data[i];
    if (!data || !data->values) continue;
    if (index < 0 || index >= static_cast<long long>(data->values->size()))
      throw std::out_of_range("LapTimeGaugeElement: index " + std::to_string(index) + " past the end");
    v[i] = data->values->at(std::size_t(index));
  }
  const auto& [elapsed, predicted, lap_time, current_lap, lap_count] = v;
  lap_time_ = lap_time.value_or(0.0);
  if (lap_time && *lap_time > 0) last_lap_time_ = *lap_time;
  if (lap_count && *lap_count < lap_count_ && live()) {
    // The live count fell: the logger started counting again (it was reset or restarted) somewhere in a
    // lap. Until a lap of the new count is completed the lap in progress is partial, and the time since
    // the restart is no lap time.
    restarted_ = true;
  } else if (lap_count && *lap_count > lap_count_) {
    restarted_ = false;
  }
  if (lap_count && *lap_count > lap_count_ && current_lap.value_or(0.0) > 0) {
    // A lap was completed: the new lap time blinks; a lap during a blink starts it afresh.
    new_lap_ = true;
    flash_counter_ = 0;
    if (flash_event_) flash_event_->cancel();
    lap_count_ = *lap_count;
    flash_step();
    return;
  }
  if (lap_count) lap_count_ = *lap_count;
  if (new_lap_) return;
  // On a partial lap after a restart the read-out keeps to lap times, as before it: the prediction while
  // there is one, else the last lap time known (the logger's own is 0 until it completes a lap again).
  const bool partial = restarted_ && lap_count && *lap_count == 0;
  const LapTimeReading shown =
      partial ? reading(std::nullopt, predicted, lap_time && *lap_time > 0 ? *lap_time : last_lap_time_, 1.0)
              : reading(elapsed, predicted, lap_time, lap_count);
  set_active_channel(shown.channel);
  set_formatted_value(format_laptime(shown.value));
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
  for (LapTimeGaugeElement* e : elements_) show_placeholder(e);
  emit warning_messageChanged();
}

void LapTimeGauge::show_placeholder(LapTimeGaugeElement* e) const {
  // A read-out of no lap shows the empty time and "LapTime": under the warning, words over words.
  const bool no_lap = std::none_of(e->channel_data.begin(), e->channel_data.end(), [](const auto& s) { return bool(s); });
  if (no_lap) e->setVisible(warning_message_.isEmpty());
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
  // A lap shows with the channels it has; only one without any time to show has no data.
  const auto present = [&](const std::string& channel) { return results.contains(channel) && results.at(channel); };
  if (!present("ElapsedTime") && !present("PredTime") && !present("LapTime")) {
    set_warning_message(QStringLiteral("No Data"));
    return;
  }
  for (const std::string& channel : channels) {
    if (present(channel)) append_channel_data(gauge_data_[channel], results.at(channel));
  }
  set_warning_message({});
  schedule_refresh_view();
}

void LapTimeGauge::remove_channel(const std::string& channel, const SourceRef& source_ref) {
  auto it = gauge_data_.find(channel);
  if (it == gauge_data_.end()) return;
  erase_lap_data(it->second, source_ref);
  schedule_refresh_view();
}

LapTimeGaugeElement* LapTimeGauge::make_element() {
  auto* element = create_element<LapTimeGaugeElement>(element_container_ ? element_container_.data() : this,
                                                       "LapTimeGaugeElement.qml");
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
  // Each lap's series by channel, laps in the order the channels list them; a lap may lack channels.
  std::vector<std::pair<SourceRef, std::array<std::shared_ptr<ChannelData>, 5>>> laps;
  for (std::size_t c = 0; c < CHANNELS.size(); ++c) {
    const auto it = gauge_data_.find(CHANNELS[c]);
    if (it == gauge_data_.end()) continue;
    for (const auto& series : it->second) {
      const SourceRef* ref = series ? source_ref_of(*series) : nullptr;
      if (!ref) continue;
      auto lap = std::find_if(laps.begin(), laps.end(), [&](const auto& l) { return l.first == *ref; });
      if (lap == laps.end()) lap = laps.insert(laps.end(), {*ref, {}});
      lap->second[c] = series;
    }
  }
  if (laps.empty()) {
    show_placeholder(make_element());
    return;
  }
  simple_view_ = laps.size() == 1;
  if (!simple_view_) set_title({});
  for (const auto& [ref, series] : laps) {
    LapTimeGaugeElement* e = make_element();
    e->channel_data = series;
    e->set_value_align(value_align_);
    connect(e, &LapTimeGaugeElement::active_channelChanged, this, [this, e] { on_active_channel(e); });
    e->set_simple_view(simple_view_);
    widgets_[ref] = e;
    e->set_color(LAPTIME_GAUGE_COLOR);
  }
}

void LapTimeGauge::update_data_index(const SourceRef& source_ref, long long index) {
  if (LapTimeGaugeElement* e = element(source_ref)) e->update_data_index(index);
}

}  // namespace velquist
