/*
 * Draws the channels of one or more laps as lines over a shared x axis, lap time or distance, with
 * a cursor whose values are listed in a marker box. add_results stores the data and builds one
 * ChannelPlot per channel and lap; time and distance series get no line and turn cursor positions
 * into sample numbers instead. The visible range and the cursor, kept as a fraction of it, are
 * shared state: zoom, pan and new data change the range, and apply_range passes both to the chart.
 * user_move reports sample numbers outwards, while update_data_index and update_cursor_time follow
 * a cursor moved elsewhere.
 */
#include "widgets/gauges/line_chart_gauge.h"

#include "channel/lap_time_axis.h"
#include "theme/color_scheme.h"
#include "theme/metrics.h"
#include "uix/graph/graph.h"
#include "uix/graph/plot.h"
#include "uix/toast.h"
#include "util/frame_clock.h"
#include "util/log.h"
#include "util/utils.h"
#include "util/viewutils.h"

#include <QLocale>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace velquist {

namespace {

// The shortest text that reads back as the same number.
QString plain_number(double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); }

// On a mobile platform the marker box is centred 60 above the touch point, clear of the finger;
// elsewhere it is centred on the pointer's height.
double marker_pos_offset() { return is_mobile_platform() ? 60.0 : 0.0; }

}  // namespace

QString format_chart_x(LineChartMode mode, double value) {
  // The playback shows the same moment in the same form.
  if (mode == LineChartMode::TIME) return format_cursor_time(value);
  // Two decimals: 1234.567 shows as 1234.57.
  if (mode == LineChartMode::DISTANCE) return QString::number(value, 'f', 2);
  return QStringLiteral("---");
}

// ---- ChannelPlot ----

void ChannelPlot::map_x(double x, long long index) {
  // Every series is built and grown in ascending x: a new key goes on the end, a repeat can only be the
  // last one. Nothing is hashed on that path (a lap of 30,000 samples per channel, on the GUI thread).
  if (x_pos.empty()) {
    if (x_keys.empty() || x > x_keys.back()) {
      x_keys.push_back(x);
      x_indexes.push_back(index);
      return;
    }
    // A repeated x keeps its single key and takes the later index: x values 1, 2, 2, 3 at indexes
    // 0 to 3 give the keys 1, 2, 3 with the indexes 0, 2, 3.
    if (x == x_keys.back()) {
      x_indexes.back() = index;
      return;
    }
    // A key out of order (or not a number): from here on keys are found by their hash, as before.
    x_pos.reserve(x_keys.size() + 1);
    // The keys collected so far are hashed once, each to its position in x_keys, so the lookup
    // below finds them too.
    for (std::size_t i = 0; i < x_keys.size(); ++i) x_pos.emplace(x_keys[i], i);
  }
  auto it = x_pos.find(x);
  if (it != x_pos.end()) {
    x_indexes[it->second] = index;
    return;
  }
  // The size is the position the key is about to take, so this must come before the push_back.
  x_pos.emplace(x, x_keys.size());
  x_keys.push_back(x);
  x_indexes.push_back(index);
}

// x_pos has to go as well: its positions would point into emptied vectors, and while it holds
// anything map_x does not return to its path without hashing.
void ChannelPlot::clear_x() {
  x_keys.clear();
  x_indexes.clear();
  x_pos.clear();
}

// Three outcomes: NO_SAMPLE_INDEX before the first sample, no value when x lies past the keys,
// otherwise the sample number. Callers treat the first two differently, so they must not be
// merged.
std::optional<long long> ChannelPlot::index_at(double x) const {
  // A lap recorded from after its line has no sample before its first: not its first sample's values.
  if (before_first_sample(x_keys, x)) return NO_SAMPLE_INDEX;
  const std::size_t pos = sample_at(x_keys, x);
  if (pos >= x_keys.size()) return std::nullopt;
  // A position in x_keys is not a sample number: samples that were not drawn or that repeat an x
  // make the two drift apart.
  return x_indexes[pos];
}

// ---- LineChartMarkerValueView ----

QVariant LineChartMarkerValueView::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= int(rows_.size())) return {};
  const Row& r = rows_[std::size_t(index.row())];
  switch (role) {
    case NameRole: return r.name;
    case ValueRole: return r.value;
    case ColorRole: return r.color;
    default: return {};
  }
}

// QML delegates read the roles by these names, so renaming one here needs the same change there.
QHash<int, QByteArray> LineChartMarkerValueView::roleNames() const {
  return {{NameRole, "name"}, {ValueRole, "value"}, {ColorRole, "color"}};
}

// There is one row per lap and channel. Data for a pair already listed replaces its row in place,
// with the value emptied and the colour back at its default until update_color runs, so a reload
// does not lengthen the list.
void LineChartMarkerValueView::add_marker(const std::shared_ptr<ChannelData>& channel_data) {
  const SourceRef source = lap_ref_of(*channel_data);
  const std::string channel = channel_data->channel.value_or("");
  Row row{source, channel, channel_data,
          QStringLiteral(" %1 %2:%3").arg(QString::fromStdString(channel)).arg(source.lap()).arg(QString::fromStdString(channel_data->name)),
          EMPTY_VALUE};
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].source == source && rows_[i].channel == channel) {
      rows_[i] = std::move(row);
      emit dataChanged(index(int(i)), index(int(i)));
      return;
    }
  }
  // Qt wants this call before the vector changes and counts the last row inclusively, so a single
  // new row has the same first and last number.
  beginInsertRows({}, int(rows_.size()), int(rows_.size()));
  rows_.push_back(std::move(row));
  endInsertRows();
}

void LineChartMarkerValueView::remove_marker(const std::string& channel, const SourceRef& source_ref) {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].source == source_ref && rows_[i].channel == channel) {
      beginRemoveRows({}, int(i), int(i));
      rows_.erase(rows_.begin() + long(i));
      endRemoveRows();
      return;
    }
  }
}

// Signals only a real change, and names ColorRole alone so that views need to read just the colour
// again.
void LineChartMarkerValueView::update_color(const std::string& channel, const SourceRef& source_ref, const QColor& color) {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].source == source_ref && rows_[i].channel == channel && rows_[i].color != color) {
      rows_[i].color = color;
      emit dataChanged(index(int(i)), index(int(i)), {ColorRole});
    }
  }
}

// value_text throws std::out_of_range for an index past a row's data, and the exception leaves
// through here; show_sample_at and update_cursor_time catch it.
void LineChartMarkerValueView::update_data_index(const SourceRef& source_ref, long long idx) {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    Row& r = rows_[i];
    if (!(r.source == source_ref)) continue;
    // NO_SAMPLE_INDEX means the lap has no sample at the cursor's time. It must not reach
    // value_text, which would look it up in the data.
    QString text = idx == NO_SAMPLE_INDEX ? NO_SAMPLE_VALUE : value_text(r, idx);
    if (text != r.value) {
      r.value = std::move(text);
      emit dataChanged(index(int(i)), index(int(i)), {ValueRole});
    }
  }
}

// A value missing inside the data shows as dashes, while an index outside the data is an error of
// the caller.
QString LineChartMarkerValueView::value_text(const Row& r, long long idx) const {
  if (!r.data || !r.data->values || idx < 0 || idx >= static_cast<long long>(r.data->values->size()))
    throw std::out_of_range("LineChartMarkerValueView: index past the data");
  const auto& v = (*r.data->values)[std::size_t(idx)];
  return QStringLiteral(" %1 ").arg(v ? plain_number(*v) : QStringLiteral("----.--"));
}

void LineChartMarkerValueView::set_right_side(bool right) {
  if (right == right_side_) return;
  right_side_ = right;
  emit right_sideChanged();
}

// ---- LineChartGauge ----

LineChartGauge::LineChartGauge(QQuickItem* parent)
    : LineChartGauge(std::make_unique<LineChartMarkerValueView>(), parent) {}

// The gauge owns the list of marker values; handing it in lets a caller supply a class derived
// from LineChartMarkerValueView.
LineChartGauge::LineChartGauge(std::unique_ptr<LineChartMarkerValueView> marker_values, QQuickItem* parent)
    : BaseGauge(parent), marker_values_(std::move(marker_values)) {
  // The item itself takes no mouse buttons; moving the cursor, zooming and panning have methods of
  // their own, from user_move to pinch_move.
  setAcceptedMouseButtons(Qt::NoButton);
  set_x_text(format_chart_x(mode_, 0));
}

LineChartGauge::~LineChartGauge() = default;

// The chart may come after the data: series built without one already have their plots, which are
// added here before the current range and cursor are applied.
void LineChartGauge::set_chart(Graph* chart) {
  if (chart == chart_) return;
  chart_ = chart;
  if (chart_) {
    chart_->setProperty("padding", 1);
    chart_->set_yrange(0, 100);
    chart_->setProperty("y_ticks_major", 10);
    chart_->setProperty("x_grid", true);
    chart_->setProperty("y_grid", true);
    chart_->setProperty("x_grid_label", false);
    chart_->setProperty("y_grid_label", false);
    for (auto& [key, s] : series_)
      if (s.plot) chart_->add_plot(s.plot);
    apply_range();
  }
  emit chartChanged();
}

const std::string& LineChartGauge::x_channel() const {
  return mode_ == LineChartMode::TIME ? GaugeConfig::time_channel : GaugeConfig::distance_channel;
}

const std::deque<double>* LineChartGauge::x_index(const SourceRef& lap) const {
  auto it = x_indexes_.find(lap);
  return it == x_indexes_.end() ? nullptr : &it->second;
}

// Tells a usable distance from one that hardly grows by comparing the last distance with the time
// covered. A last distance of 3 over times from 0 to 1.5 gives a ratio of 2, which must be above
// the threshold. A missing first or last time, or a missing last distance, counts as no distance
// data, and a time span of 0 gives a ratio of 0.
bool LineChartGauge::has_distance_data(const ChannelResults& results) {
  const auto* time = results.find(GaugeConfig::time_channel);
  const auto* distance = results.find(GaugeConfig::distance_channel);
  if (!time || !distance || !*time || !*distance) return false;
  const auto& t = (*time)->values;
  const auto& d = (*distance)->values;
  if (!t || !d || t->empty() || d->empty() || !t->front() || !t->back() || !d->back()) return false;
  const double total = *t->back() - *t->front();
  const double ratio = total > 0 ? *d->back() / total : 0;
  return ratio > MEANINGFUL_DISTANCE_RATIO_THRESHOLD;
}

// The order matters: the data is stored, then the axis mode is settled, then the series are built
// for that mode. The colours come after the series because they depend on how many laps x_indexes_
// holds by then.
void LineChartGauge::add_results(const std::vector<std::string>& channels, const ChannelResults& results) {
  BaseGauge::add_results(channels, results);
  SourceRef lap(0, "");
  bool have_lap = false;
  for (const std::string& channel : channels) {
    if (const auto* data = results.find(channel); data && *data) {
      append_channel_data(gauge_data_[channel], *data);
      if (!have_lap) {
        if (const SourceRef* ref = source_ref_of(**data)) {
          lap = *ref;
          have_lap = true;
        }
      }
    }
  }
  // Must run before build_series, which picks the x channel by mode_. When toggle_mode asked for
  // the distance axis the chart stays on it and warns once, as the flag is cleared; otherwise it
  // falls back to the time axis.
  if (mode_ == LineChartMode::DISTANCE && !has_distance_data(results)) {
    if (redraw_requested_) {
      toast(MISSING_DISTANCE_WARNING);
      redraw_requested_ = false;
    } else {
      mode_ = LineChartMode::TIME;
      emit modeChanged();
      toast(QStringLiteral("Time"), AXIS_NOTICE);
    }
  }
  // A lap whose plotted channels are all missing is still known by its x channel.
  if (!have_lap) {
    for (const auto& [name, data] : results) {
      const SourceRef* ref = data ? source_ref_of(*data) : nullptr;
      if (ref) {
        lap = *ref;
        have_lap = true;
        break;
      }
    }
  }
  if (have_lap) {
    forget_lap_times(lap);
    std::vector<std::string>& missing = missing_channels_[lap];
    missing.clear();
    for (const std::string& channel : channels) {
      // The x channels are never drawn as lines, so their absence is not reported as a missing
      // line.
      if (channel == GaugeConfig::time_channel || channel == GaugeConfig::distance_channel) continue;
      const auto* data = results.find(channel);
      if (!data || !*data || !(*data)->values || (*data)->values->empty()) missing.push_back(channel);
    }
  }
  const std::vector<std::string> copy = channels;
  build_series(copy, results, lap);
  // Rebuilt from the time series, so user_move reports a lap once however many channels it shows.
  // A lap without a time series gets no event.
  marker_events_.clear();
  for (const auto& [key, s] : series_)
    if (s.channel == GaugeConfig::time_channel) marker_events_.emplace_back(0, s.sourceref);
  refresh_colors();
  update_missing_notice();
}

// The notice is filled only while not a single line is drawn. Names are gathered over all laps
// without repeats and sorted: one lap missing Speed and RPM and another missing RPM give "No data
// for RPM, Speed".
void LineChartGauge::update_missing_notice() {
  QString notice;
  const bool drawn = std::any_of(series_.begin(), series_.end(), [](const auto& kv) { return kv.second.plot != nullptr; });
  if (!drawn) {
    std::vector<std::string> names;
    for (const auto& [lap, missing] : missing_channels_) {
      for (const std::string& c : missing)
        if (std::find(names.begin(), names.end(), c) == names.end()) names.push_back(c);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& c : names) notice += (notice.isEmpty() ? "No data for " : ", ") + QString::fromStdString(c);
  }
  if (notice == missing_notice_) return;
  missing_notice_ = notice;
  emit missing_noticeChanged();
}

// Builds a series for each channel that has data, replacing the one with the same key. Missing x
// data is thrown and caught within the method, so the caller sees only a log entry and the series
// that existed before stay.
void LineChartGauge::build_series(const std::vector<std::string>& channels, const ChannelResults& results,
                                  const SourceRef& lap) {
  const std::string& xname = x_channel();
  try {
    const auto* xdata = results.find(xname);
    if (!xdata || !*xdata || !(*xdata)->values) throw std::runtime_error("no '" + xname + "' data");
    const ChannelValues& raw_x = *(*xdata)->values;
    for (const std::string& channel : channels) {
      const auto* found = results.find(channel);
      if (!found || !*found) continue;
      const std::shared_ptr<ChannelData>& data = *found;
      std::deque<double>& queue = x_indexes_[lap];
      // The queue belongs to the lap, not to the channel. Without this, each further channel would
      // append the lap's x values once more.
      queue.clear();
      const std::size_t nvalues = data->values ? data->values->size() : 0;
      // Maps a sample number of the channel to one of the x series when their lengths differ: 1000
      // x values for 500 samples give 2, so sample 100 is drawn at x value 200.
      const double r = nvalues ? double(raw_x.size()) / double(nvalues) : 1.0;
      std::vector<double> xs;
      std::optional<LapTimeAxis> axis;
      if (mode_ == LineChartMode::TIME) {
        // The lap's own time (since its line), the one time base of every chart and of the playback: a lap
        // recorded from 11 s into it starts at 11 s, in step with whole laps. Samples before the lap's
        // restart (still showing the lap before) and those whose time drops are not drawn.
        axis = lap_time_axis(raw_x);
        xs = axis->times;
      } else {
        // Values that drop below the last kept one are left out until the series climbs back.
        xs.reserve(raw_x.size());
        for (const auto& v : raw_x) {
          if (!v) continue;
          // Keeps xs ascending, as the quick path of map_x and the range taken from the first and
          // last key need it: 10, 12, 11, 13 becomes 10, 12, 13.
          if (!xs.empty() && *v < xs.back()) continue;
          xs.push_back(*v);
        }
      }
      ChannelPlot s;
      s.channel = channel;
      s.sourceref = lap;
      s.x_keys.reserve(xs.size());
      s.x_indexes.reserve(xs.size());
      std::vector<double> px, py;
      for (std::size_t i = 0; i < xs.size(); ++i) {
        const std::size_t xi = std::size_t(double(i) * r);
        // The loop runs over the x values, so a channel with fewer samples ends it here: 500
        // samples against 1000 x values stop at i = 500.
        if (i >= nvalues || xi >= xs.size()) {
          vlog::warning("LineChartGauge: series {} ends at sample {}", channel, i);
          break;
        }
        const auto& v = (*data->values)[i];
        if (!v || !std::isfinite(*v)) {
          vlog::warning("LineChartGauge: series {} has no number at sample {}", channel, i);
          break;
        }
        const double x = xs[xi];
        // Filled before the skip below, because update_data_index reads the queue by sample
        // number: a sample that is not drawn must still take its place in it.
        queue.push_back(x);
        if (axis && !lap_time_drawn(*axis, raw_x, xi)) continue;
        px.push_back(x);
        py.push_back(*v);
        s.map_x(x, static_cast<long long>(i));
      }
      const std::string key = s.text();
      // The old series must go before the new one is set up: remove_series also takes away the
      // marker row of this lap and channel, which add_marker below puts back.
      remove_series(key);
      if (channel != GaugeConfig::time_channel && channel != GaugeConfig::distance_channel) {
        s.overrides = select_overrides(*data, "Channel");
        // The plot is created with the gauge as its parent; ChannelPlot holds just the pointer,
        // and remove_series deletes the plot when the series goes.
        s.plot = new LinePlot(this);
        s.plot->set_ymin(s.overrides->minval);
        s.plot->set_ymax(s.overrides->maxval);
        s.plot->set_points(std::move(px), std::move(py));
        if (chart_) chart_->add_plot(s.plot);
        marker_values_->add_marker(data);
      }
      series_.set(key, std::move(s));
      if (chart_)
        chart_->setProperty("x_ticks_major", mode_ == LineChartMode::TIME ? X_MAJOR_TICKS_TIME : X_MAJOR_TICKS_DISTANCE);
      // Measures over series_, so the new series has to be in it already. The whole range comes
      // into view again, which undoes any zoom.
      reset_x_range();
      set_x_text(format_chart_x(mode_, marker_value()));
    }
  } catch (const std::exception& e) {
    vlog::warning("LineChartGauge: Unable to add results for {}: {}",
                  mode_ == LineChartMode::TIME ? "time" : "distance", e.what());
  }
}

// The chart lets go of the plot before it is marked for deletion, and its marker row goes with it.
// Series without a plot have no row to remove. An unknown key does nothing.
void LineChartGauge::remove_series(const std::string& key) {
  ChannelPlot* s = series_.find(key);
  if (!s) return;
  if (s->plot) {
    if (chart_) chart_->remove_plot(s->plot);
    s->plot->deleteLater();
    marker_values_->remove_marker(s->channel, s->sourceref);
  }
  series_.erase(key);
}

// The range runs from the smallest first key to the largest last key of the drawn series: laps
// from 0 to 95 and from 11 to 102 give 0 to 102. With nothing drawn it is 0 to 0, which is why
// other methods check for an empty range.
void LineChartGauge::reset_x_range() {
  std::optional<double> lo, hi;
  for (const auto& [key, s] : series_) {
    if (!s.plot || s.x_keys.empty()) continue;
    lo = lo ? std::min(*lo, s.x_keys.front()) : s.x_keys.front();
    hi = hi ? std::max(*hi, s.x_keys.back()) : s.x_keys.back();
  }
  current_offset_ = lo.value_or(0);
  // Only a start after 0 is pulled back: 11 becomes 0, while -2 stays -2.
  if (x_range_from_zero_) current_offset_ = std::min(0.0, current_offset_);
  // max_x_ keeps the full extent as the limit for zoom and pan, while current_x_ moves with them.
  current_x_ = max_x_ = hi.value_or(0);
  apply_range();
}

// The cursor keeps its fraction, not its x: at 0.5, a change of the range from 0 to 100 into 50 to
// 100 moves it from 50 to 75. The marker and its text therefore have to be set again after each
// change of range.
void LineChartGauge::apply_range() {
  if (chart_) chart_->set_xrange(current_offset_, current_x_);
  set_marker_pct(marker_pct_);
}

// With one lap the colour tells channels apart, taken from the overrides' base colour; with
// several it tells laps apart, so all lines of a lap share one. The marker rows get the same
// colour as their lines. White is left where no rule applies.
void LineChartGauge::refresh_colors() {
  const bool simple = x_indexes_.size() == 1;
  for (auto& [key, s] : series_) {
    if (!s.plot) continue;
    Rgba c{1, 1, 1, 1};
    if (simple && s.overrides && s.overrides->base_color) {
      c = *s.overrides->base_color;
    } else if (simple && !s.overrides && color_sequence()) {
      c = color_sequence()->get_color(s.channel);
    } else if (!simple && color_sequence()) {
      c = color_sequence()->get_color(color_key(s.sourceref));
    }
    s.plot->set_color(ColorScheme::to_qcolor(c));
    marker_values_->update_color(s.channel, s.sourceref, ColorScheme::to_qcolor(c));
  }
}

void LineChartGauge::remove_channel(const std::string& channel, const SourceRef& source_ref) {
  forget_lap_times(source_ref);
  if (auto* list = gauge_data_.find(channel)) {
    list->erase(std::remove_if(list->begin(), list->end(),
                               [&](const std::shared_ptr<ChannelData>& d) {
                                 const SourceRef* r = source_ref_of(*d);
                                 return r && *r == source_ref;
                               }),
                list->end());
  }
  // The keys are copied first and removed afterwards, since remove_series erases from series_ and
  // would upset a loop over it.
  std::vector<std::string> doomed;
  bool lap_left = false;
  for (const auto& [key, s] : series_) {
    if (s.sourceref == source_ref && s.channel == channel) doomed.push_back(key);
  }
  for (const auto& key : doomed) remove_series(key);
  // The lap stays known while any series of it is left, including the undrawn time and distance
  // ones. Its x values and missing channels go with the last.
  for (const auto& [key, s] : series_) lap_left = lap_left || s.sourceref == source_ref;
  if (!lap_left) {
    x_indexes_.erase(source_ref);
    missing_channels_.erase(source_ref);
  }
  marker_events_.erase(std::remove_if(marker_events_.begin(), marker_events_.end(),
                                      [&](const MarkerEvent& e) {
                                        // The lap's event stems from its time series, so only
                                        // removing the time channel takes it away.
                                        return channel == GaugeConfig::time_channel && e.sourceref == source_ref;
                                      }),
                       marker_events_.end());
  reset_x_range();
  // Going from two laps to one also switches the colour rule from laps to channels.
  if (recolor_on_remove_) refresh_colors();
  update_missing_notice();
}

// Expects the buffers in gauge_data_ to have been changed already: new samples at the end, old
// ones gone from the front. On the time axis the lap is laid out anew; on the distance axis the
// points are extended.
void LineChartGauge::update_data(const SourceRef& source_ref, std::size_t appended, std::size_t removed) {
  forget_lap_times(source_ref);
  auto qit = x_indexes_.find(source_ref);
  if (qit == x_indexes_.end()) return;
  std::deque<double>& queue = qit->second;
  // The lap's current series per channel.
  auto lap_data = [&](const std::string& channel) -> std::shared_ptr<ChannelData> {
    return find_lap_data(gauge_data_.find(channel), source_ref);
  };
  auto xdata = lap_data(x_channel());
  if (!xdata || !xdata->values) return;
  const ChannelValues& xv = *xdata->values;
  if (mode_ == LineChartMode::TIME) {
    update_time_series(source_ref, queue, xv);
    return;
  }
  auto x_at = [&](std::size_t i) { return xv[i] ? *xv[i] : std::nan(""); };
  const std::size_t L = queue.size(), N = xv.size();
  // The buffer has already lost its front. With 500 x values queued, 10 appended and 10 removed, N
  // is 500 and from is 490: the last ten are pushed, then ten drop off the front, and the queue
  // matches the buffer again.
  const std::size_t from = L >= removed ? L - removed : 0;
  std::size_t added = 0;
  for (std::size_t i = from; i < N; ++i, ++added) queue.push_back(x_at(i));
  for (std::size_t i = 0; i < removed && !queue.empty(); ++i) queue.pop_front();
  if (added == 0) {
    vlog::warning("LineChartGauge: Could not update chart sample, no sample index");
    return;
  }
  for (auto& [key, s] : series_) {
    if (!s.plot || !(s.sourceref == source_ref)) continue;
    auto data = lap_data(s.channel);
    if (!data || !data->values) continue;
    const ChannelValues& v = *data->values;
    if (v.size() != N) vlog::debug("LineChartGauge: {} holds {} values for {} x values", s.channel, v.size(), N);
    std::vector<double> xs = s.plot->xs(), ys = s.plot->ys();
    // The newest n values of both series are paired counting from their ends, so a channel holding
    // fewer values still lines up on the latest sample.
    const std::size_t n = std::min({appended, v.size(), N});
    for (std::size_t k = n; k > 0; --k) {
      xs.push_back(x_at(N - k));
      const auto& y = v[v.size() - k];
      // A missing value becomes NaN instead of being skipped, so that xs and ys stay equally long.
      ys.push_back(y ? *y : std::nan(""));
    }
    const std::size_t drop = std::min(removed, xs.size());
    xs.erase(xs.begin(), xs.begin() + long(drop));
    ys.erase(ys.begin(), ys.begin() + long(drop));
    if (removed == 0) {
      if (n > 0) s.map_x(xs.back(), static_cast<long long>(N - 1));
    } else {
      // Samples lost at the front shift the number of every remaining one, so the whole map is
      // made again.
      s.clear_x();
      for (std::size_t i = 0; i < xs.size(); ++i) s.map_x(xs[i], static_cast<long long>(i));
    }
    s.plot->set_points(std::move(xs), std::move(ys));
  }
  reset_x_range();
}

void LineChartGauge::update_time_series(const SourceRef& source_ref, std::deque<double>& queue,
                                        const ChannelValues& xv) {
  // The live lap's times are the lap's own: once it crosses its line the chart shows the new lap from its
  // start, never a time measured from a sample of the lap before. The buffer holds at most 500 samples, so
  // the series is laid out again from it.
  const LapTimeAxis axis = lap_time_axis(xv);
  const std::size_t N = xv.size();
  if (axis.times.empty()) return;
  // Holds every sample of the buffer, also those before the restart that are not drawn, because it
  // is read by sample number.
  queue.assign(axis.times.begin(), axis.times.end());
  for (auto& [key, s] : series_) {
    if (!s.plot || !(s.sourceref == source_ref)) continue;
    auto data = find_lap_data(gauge_data_.find(s.channel), source_ref);
    if (!data || !data->values) continue;
    const ChannelValues& v = *data->values;
    // A channel shorter than the time series holds its newest values.
    const std::size_t shift = N > v.size() ? N - v.size() : 0;
    std::vector<double> xs, ys;
    s.clear_x();
    // With 500 times and 480 channel values shift is 20, so time 20 goes with value 0. Starting at
    // the larger of the two bounds keeps i - shift from going below 0 and passes over the samples
    // from before the restart.
    for (std::size_t i = std::max(axis.restart, shift); i < N; ++i) {
      if (!lap_time_drawn(axis, xv, i)) continue;
      const auto& y = v[i - shift];
      xs.push_back(axis.times[i]);
      ys.push_back(y ? *y : std::nan(""));
      // The number recorded counts in the time series, as in the queue, not in the drawn points or
      // in a shorter channel.
      s.map_x(axis.times[i], static_cast<long long>(i));
    }
    s.plot->set_points(std::move(xs), std::move(ys));
  }
  reset_x_range();
}

// Empties the lap but keeps its series, plots and marker rows, so new samples can fill them again.
// The values are cleared in the shared ChannelData, so everyone holding the same object sees them
// gone.
void LineChartGauge::clear_data(const SourceRef& source_ref) {
  forget_lap_times(source_ref);
  // The entry is emptied, not erased: update_data ignores a lap that has no entry here.
  if (auto it = x_indexes_.find(source_ref); it != x_indexes_.end()) it->second.clear();
  for (auto& [key, s] : series_) {
    if (!(s.sourceref == source_ref)) continue;
    if (auto* list = gauge_data_.find(s.channel)) {
      for (auto& d : *list) {
        const SourceRef* r = source_ref_of(*d);
        if (r && *r == source_ref && d->values) d->values->clear();
      }
    }
    if (s.plot) s.plot->set_points(std::vector<double>{}, std::vector<double>{});
    s.clear_x();
  }
  reset_x_range();
}

// The fraction is not clamped. With 50 to 100 in view, a sample at 25 gives -0.5, and the cursor
// lies outside the visible part.
void LineChartGauge::set_marker_pct(double pct) {
  marker_pct_ = pct;
  const double x = marker_value();
  if (chart_) chart_->set_marker_x(x);
  set_x_text(format_chart_x(mode_, x));
}

void LineChartGauge::set_x_text(const QString& text) {
  if (text == x_text_) return;
  x_text_ = text;
  emit x_textChanged();
}

void LineChartGauge::update_data_index(const SourceRef& source_ref, long long index) {
  // No sample of that lap at the cursor's time: its rows say so, and the cursor stays at the time the
  // other laps give it.
  if (index == NO_SAMPLE_INDEX) {
    if (x_indexes_.count(source_ref)) marker_values_->update_data_index(source_ref, index);
    return;
  }
  auto it = x_indexes_.find(source_ref);
  // An index outside the lap's x values changes neither the cursor nor the read-outs.
  if (it == x_indexes_.end() || index < 0 || index >= static_cast<long long>(it->second.size())) return;
  const double x = it->second[std::size_t(index)];
  const double range = current_x_ - current_offset_;
  set_marker_pct(range != 0 ? (x - current_offset_) / range : 0);
  marker_values_->update_data_index(source_ref, index);
  place_marker_box(marker_pct_ * width(), std::nullopt);
}

// Worked out on first use and kept, so methods that change a lap's data call forget_lap_times
// first. The pointer leads into this store and must not be held across such a change.
const std::vector<double>* LineChartGauge::lap_times(const SourceRef& lap) const {
  if (auto it = lap_times_.find(lap); it != lap_times_.end()) return &it->second;
  const auto data = find_lap_data(gauge_data_.find(GaugeConfig::time_channel), lap);
  if (!data || !data->values) return nullptr;
  return &lap_times_.emplace(lap, lap_time_axis(*data->values).times).first->second;
}

const ChannelPlot* LineChartGauge::time_series(const SourceRef& lap) const {
  // Has to match the key ChannelPlot::text() gives, under which build_series files the series.
  return series_.find(lap.to_string() + "_" + GaugeConfig::time_channel);
}

// Orders the laps by their last time, longest first; equal ones go by name, so the order does not
// depend on loading. The times come from lap_times, as the keys of a series are distances on the
// distance axis.
std::vector<SourceRef> LineChartGauge::laps_by_length() const {
  std::vector<std::pair<double, SourceRef>> laps;
  for (const auto& [key, s] : series_) {
    if (s.channel != GaugeConfig::time_channel) continue;
    const std::vector<double>* times = lap_times(s.sourceref);
    laps.emplace_back(times && !times->empty() ? times->back() : 0.0, s.sourceref);
  }
  std::stable_sort(laps.begin(), laps.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first > b.first;
    return a.second.to_string() < b.second.to_string();
  });
  std::vector<SourceRef> out;
  out.reserve(laps.size());
  for (const auto& lap : laps) out.push_back(lap.second);
  return out;
}

std::optional<long long> LineChartGauge::sample_at_time(const SourceRef& lap, double time) const {
  const std::vector<double>* times = lap_times(lap);
  if (!times || times->empty()) return std::nullopt;
  if (before_first_sample(*times, time)) return NO_SAMPLE_INDEX;
  // sample_at can give a position past the end, so a time after the lap's last sample yields the
  // last sample. Only a lap without any times gives no value.
  return static_cast<long long>(std::min(sample_at(*times, time), times->size() - 1));
}

std::optional<double> LineChartGauge::cursor_time() const {
  if (x_indexes_.empty()) return std::nullopt;
  if (mode_ == LineChartMode::TIME) return marker_value();
  // The moment a lap was at the cursor's distance: the lap the playback times by first, as its bar moves
  // to that lap's sample; a lap that has no sample there (it ends before, or lies elsewhere on the axis)
  // gives way to the next.
  const double distance = marker_value();
  for (const SourceRef& lap : laps_by_length()) {
    const ChannelPlot* hidden = time_series(lap);
    const std::vector<double>* times = lap_times(lap);
    if (!hidden || !times) continue;
    const std::optional<long long> index = hidden->index_at(distance);
    // The sample number links the two axes: if the lap's sample at the cursor's distance is number
    // 120, the result is its time number 120. The lower bound keeps NO_SAMPLE_INDEX from being
    // used as a position.
    if (index && *index >= 0 && *index < static_cast<long long>(times->size())) return (*times)[std::size_t(*index)];
  }
  return std::nullopt;
}

// Follows a moment set elsewhere. Unlike user_move it does not call the data index callback, so
// the move is not reported back out. An empty range has no place for the cursor, and nothing
// changes.
void LineChartGauge::update_cursor_time(double time) {
  const double range = current_x_ - current_offset_;
  if (range <= 0) return;
  if (mode_ == LineChartMode::TIME) {
    marker_pct_ = (time - current_offset_) / range;
    if (chart_) chart_->set_marker_x(time);
    // The moment itself, not the cursor's place turned back into a time, which may round the other way.
    set_x_text(format_chart_x(mode_, time));
    place_marker_box(marker_pct_ * width(), std::nullopt);
    // The read-outs show each lap at that moment, whatever indexes came before it (a lap's index may be
    // past its data, or missing for a page built after the cursor moved), as a cursor put there shows it.
    for (const auto& [key, s] : series_) {
      if (s.channel == GaugeConfig::time_channel) show_sample_at(s, time);
    }
    return;
  }
  // On the distance axis: each lap's read-outs at its sample of the moment, and the cursor where the
  // longest lap with a sample then had reached (another lap's distance when it has none), so the cursor
  // stays at the same place of the lap as on the time axis and the playback.
  std::optional<double> at;
  for (const SourceRef& lap : laps_by_length()) {
    const std::optional<long long> index = sample_at_time(lap, time);
    if (!index) continue;
    try {
      marker_values_->update_data_index(lap, *index);
    } catch (const std::out_of_range&) {
      // A shorter channel of the lap keeps its last value.
    }
    // sample_at_time gives the last sample for a time past the lap's end, so having an index does
    // not show that the lap was still running; the comparison with its last time below does.
    const std::vector<double>* times = lap_times(lap);
    const auto queue = x_indexes_.find(lap);
    // The first lap that fits sets the cursor's place, but the loop goes on, since the read-outs
    // of the other laps still have to be updated.
    if (at || *index < 0 || queue == x_indexes_.end() || *index >= static_cast<long long>(queue->second.size())) continue;
    // Past the lap's end it has no place at that moment.
    if (times && time > times->back()) continue;
    at = queue->second[std::size_t(*index)];
  }
  if (!at) return;
  set_marker_pct((*at - current_offset_) / range);
  place_marker_box(marker_pct_ * width(), std::nullopt);
}

// Takes the lap's time series, whose keys are in the unit of the current axis. Past its end the
// last mapped sample is shown, while NO_SAMPLE_INDEX from before its start is passed on and shown
// as no sample.
void LineChartGauge::show_sample_at(const ChannelPlot& hidden, double x) {
  if (hidden.x_indexes.empty()) return;
  try {
    marker_values_->update_data_index(hidden.sourceref, hidden.index_at(x).value_or(hidden.x_indexes.back()));
  } catch (const std::out_of_range&) {
    // A shorter channel of the lap keeps its last value.
  }
}

// x is a position within the gauge: 100 in a width of 400 sets the fraction 0.25. Without a y, the
// box keeps its height apart from the usual limits.
void LineChartGauge::user_move(double x, QVariant y) {
  if (width() <= 0) return;
  set_marker_pct(x / width());
  place_marker_box(x, y.isValid() && !y.isNull() ? std::optional<double>(y.toDouble()) : std::nullopt);
  const double cursor = marker_value();
  MarkerEvents events;
  for (MarkerEvent& e : marker_events_) {
    const ChannelPlot* hidden = nullptr;
    for (const auto& [key, s] : series_)
      if (s.sourceref == e.sourceref && s.channel == GaugeConfig::time_channel) hidden = &s;
    // Past the lap's end the event has no index (the other gauges keep theirs), while the read-outs show its
    // last sample, as for a moment given there.
    e.data_index = hidden ? hidden->index_at(cursor) : std::nullopt;
    if (hidden) show_sample_at(*hidden, cursor);
    // These point into marker_events_ and hold only until add_results or remove_channel changes
    // that vector, so a receiver must not keep them.
    events.push_back(&e);
  }
  if (data_index_callback()) data_index_callback()(*this, events);
}

// Puts the box 5 beside the cursor, on the side with more room. In a gauge 400 wide with a box of
// 120, a cursor at 100 puts its left edge at 105 and one at 300 puts it at 175. Without y the
// height passed in pos is kept, within the limits.
QPointF chart_marker_box_pos(QPointF pos, double x, std::optional<double> y, QSizeF gauge, QSizeF box,
                             bool& right_side, double top, const QList<QRectF>& covered) {
  right_side = x <= gauge.width() / 2;
  pos.setX(right_side ? x + 5 : x - 5 - box.width());
  // Never past the gauge's right edge, where the cell cuts it off (a box wider than the gauge keeps its
  // left edge in view).
  pos.setX(std::max(0.0, std::min(pos.x(), gauge.width() - box.width())));
  // Item coordinates grow downwards: the top is 0.
  const double lowest = gauge.height() - 5 - box.height(), highest = top + 5;
  if (y) {
    double offset = marker_pos_offset();
    // Too near the top to be lifted, the box goes below the touch point: with an offset of 60 and
    // a box 40 high, its top edge lies 80 under y.
    if (offset > 0 && *y < highest + offset / 2) offset = -(offset + box.height());
    pos.setY(*y - offset - box.height() / 2);
  }
  // std::clamp needs its upper bound not to be below the lower one; the inner max sees to that,
  // and a box too tall for the room stays at the top.
  pos.setY(std::clamp(pos.y(), highest, std::max(highest, lowest)));
  for (const QRectF& area : covered) {
    // Each area is tested against the position the earlier ones left. The box moves below an area
    // only if it still fits there, otherwise it stays.
    if (QRectF(pos, box).intersects(area) && area.bottom() + 5 <= lowest) pos.setY(area.bottom() + 5);
  }
  return pos;
}

// The plot starts a small gap below the lowest visible option button that overlaps the gauge.
// Buttons not yet placed, or placed outside the gauge, do not count; with none left the plot
// starts at 0.
void LineChartGauge::update_plot_top() {
  double bottom = 0;
  const QRectF own(0, 0, width(), height());
  for (const auto& b : option_buttons_) {
    if (!b || !b->parentItem() || !b->isVisible()) continue;
    const QRectF r = mapRectFromItem(b, QRectF(0, 0, b->width(), b->height()));
    if (r.intersects(own)) bottom = std::max(bottom, r.bottom());
  }
  const double top = bottom > 0 ? bottom + dp(5) : 0;
  if (top == plot_top_) return;
  plot_top_ = top;
  emit plot_topChanged();
  // plot_top_ is the upper limit for the marker box, so the box has to be placed again.
  replace_marker_box();
}

void LineChartGauge::geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) {
  BaseGauge::geometryChange(new_geometry, old_geometry);
  if (new_geometry.size() != old_geometry.size()) {
    update_plot_top();
    // Needed even after the call above, which places the box again only when the plot's top moved.
    replace_marker_box();
  }
}

void LineChartGauge::place_marker_box(double x, std::optional<double> y) {
  bool right = false;
  // Both sizes are read by property name; one that does not exist counts as 0.
  const QSizeF box(property("marker_box_width").toDouble(), property("marker_box_height").toDouble());
  const QPointF pos = chart_marker_box_pos(marker_box_pos_, x, y, size(), box, right, plot_top_, covered_areas());
  marker_values_->set_right_side(right);
  if (pos != marker_box_pos_) {
    marker_box_pos_ = pos;
    emit marker_box_posChanged();
  }
}

// Up widens the visible range, down narrows it, within 0 and max_x_.
void LineChartGauge::wheel_step(bool up) {
  if (is_mobile_platform()) return;
  const double step = max_x_ * ZOOM_SCALING;
  const double p = marker_pct_;
  // At either edge one of the shares below would divide by zero, and beyond them the cursor is out
  // of view.
  if (p <= 0 || p >= 1) return;
  // This split keeps the x under the cursor in place, as right * p and left * (1 - p) both equal
  // step. With a step of 10 and p at 0.25, the right end moves by 40 and the left by about 13.3.
  const double right = step / p, left = step / (1 - p);
  const double old_width = current_x_ - current_offset_;
  if (up) {
    current_x_ += right;
    current_offset_ -= left;
  } else {
    if (!(current_offset_ < current_x_)) return;
    current_x_ -= right;
    current_offset_ += left;
    // Never past each other, as the pinch keeps it.
    if (!(current_offset_ < current_x_)) current_x_ = current_offset_ + std::max(max_x_ * TOUCH_ZOOM_SCALING, 1e-12);
  }
  current_x_ = std::min(current_x_, max_x_);
  current_offset_ = std::max(current_offset_, 0.0);
  if (!up && !(current_offset_ < current_x_)) current_offset_ = std::max(0.0, current_x_ - max_x_ * TOUCH_ZOOM_SCALING);
  const double new_width = current_x_ - current_offset_;
  pan_factor_ += new_width < old_width ? std::abs(old_width - new_width) : -std::abs(old_width - new_width);
  apply_range();
}

// The first call of a drag only notes x; later ones shift the range by the distance from the call
// before, scaled by pan_factor_.
void LineChartGauge::pan_to(double x) {
  if (last_pan_) {
    const double d = (*last_pan_ - x) * PAN_SCALING * pan_factor_ / 2;
    // A shift that would pass either end is dropped whole, not shortened, so panning never changes
    // the visible width.
    if (current_x_ + d <= max_x_ && current_offset_ + d >= 0) {
      current_x_ += d;
      current_offset_ += d;
      apply_range();
    }
  }
  last_pan_ = x;
}

void LineChartGauge::pan_end() {
  // Without this the next drag would start with a jump from where the last one ended.
  last_pan_.reset();
  pinch_delay_ = 0;
}

// pinch_move works from the range and finger distance noted here, not from its own previous
// result, so this must be called at the start of each pinch.
void LineChartGauge::pinch_start(double distance) {
  pinch_distance_ = distance;
  pinch_offset_ = current_offset_;
  pinch_x_ = current_x_;
  pinch_delay_ = 0;
}

void LineChartGauge::pinch_move(double distance, double mid_x) {
  // The first moves of a pinch, as many as zoom_delay_threshold_, are only counted and leave the
  // range alone.
  if (pinch_delay_ < zoom_delay_threshold_) {
    ++pinch_delay_;
    return;
  }
  if (width() <= 0) return;
  const double s = max_x_ * touch_zoom_scaling_;
  const double c = mid_x / width();
  if (c <= 0 || c >= 1) return;
  // Positive when the fingers have moved apart, which narrows the range. The split by c follows
  // wheel_step, so the x under the middle of the pinch stays in place.
  const double delta = (distance - pinch_distance_) * width() * s;
  current_x_ = pinch_x_ - delta / c;
  current_offset_ = pinch_offset_ + delta / (1 - c);
  current_x_ = std::min(current_x_, max_x_);
  if (current_x_ < current_offset_) current_x_ = current_offset_ + s;
  current_offset_ = std::max(current_offset_, 0.0);
  if (current_offset_ > current_x_) current_offset_ = current_x_ + s;
  apply_range();
}

// Only switches the mode and asks for the data again; the series for the new axis are built when
// it arrives in add_results, where redraw_requested_ tells this case from an ordinary load.
void LineChartGauge::toggle_mode() {
  mode_ = mode_ == LineChartMode::TIME ? LineChartMode::DISTANCE : LineChartMode::TIME;
  redraw_requested_ = true;
  emit modeChanged();
  on_reload_data();
  emit reload_data();
  frame_clock().next_frame(lifeline_.guard([this](double) { refresh_toggle(); }));
}

QString LineChartGauge::mode_text() const {
  return mode_ == LineChartMode::DISTANCE ? QStringLiteral("Distance") : QStringLiteral("Time");
}

void LineChartGauge::refresh_toggle() { toast(mode_text(), AXIS_NOTICE); }

QList<QQuickItem*> LineChartGauge::create_option_buttons() {
  QList<QQuickItem*> buttons;
  option_buttons_.clear();
  for (auto [file, name] : {std::pair{"ChartModeToggle.qml", "chart_mode_toggle"}, std::pair{"ChartXReadout.qml", "chart_x_readout"}}) {
    if (QQuickItem* b = make_chart_option(*this, file, name)) {
      buttons.push_back(b);
      option_buttons_.push_back(b);
      // The host places them on its bar after this: the plot moves below them once they are there.
      connect(b, &QQuickItem::parentChanged, this, [this] { update_plot_top(); });
      // Each of these can change the lower edge of a button, from which update_plot_top works out
      // where the plot starts.
      for (auto changed : {&QQuickItem::yChanged, &QQuickItem::heightChanged, &QQuickItem::visibleChanged}) {
        connect(b, changed, this, [this] { update_plot_top(); });
      }
    }
  }
  if (!buttons.isEmpty()) toast_when_shown(mode_text(), AXIS_NOTICE);
  return buttons;
}

// Builds an option from its QML file in the gauge's own context. The result is null without a QML
// engine, and also, with a log entry, when the file cannot be built or its root is no QQuickItem.
QQuickItem* make_chart_option(BaseGauge& gauge, const char* file, const char* object_name) {
  QQmlEngine* engine = qmlEngine(&gauge);
  if (!engine) return nullptr;
  QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Velquist/src/widgets/gauges/") + QLatin1String(file)));
  auto* item = qobject_cast<QQuickItem*>(component.create(qmlContext(&gauge)));
  if (!item) {
    vlog::error("{}: cannot build the option {}: {}", gauge.metaObject()->className(), object_name,
                component.errorString().toStdString());
    return nullptr;
  }
  // The item has no parent yet; under C++ ownership the QML garbage collector leaves it alone, and
  // whoever receives it has to see to its deletion.
  QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
  item->setObjectName(QString::fromLatin1(object_name));
  // Set after the item is complete, so its bindings have already run once without a gauge.
  item->setProperty("gauge", QVariant::fromValue(static_cast<QObject*>(&gauge)));
  return item;
}

}  // namespace velquist
