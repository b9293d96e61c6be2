/*
 * Draws each lap's time gap to a reference lap over distance. add_results passes every channel but
 * distance to compute_gaps, which stores the lap's distance-to-time map and smoothed gaps in
 * laps_; build_gap_series then turns them into a plot. The first lap stored for a channel is the
 * reference, so compute_gaps has to run before the lap's data is appended to gauge_data_.
 * update_data extends gaps, plot and the distance queue in x_indexes_ together, because the cursor
 * and the read-out rows address them by sample index.
 */
#include "widgets/gauges/time_gap_gauge.h"

#include "util/log.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace velquist {

// Keeps a running total and count, so no window of old values is stored. With alpha 0.5, n is 2:
// the input 2, 4, 6 gives 2, then 3, then (12 - 3) / 2 = 4.5. With alpha 1 the values come back
// unchanged, and an empty input gives an empty result.
std::vector<double> ema_filter(const std::vector<double>& values, double alpha) {
  const double n = 1.0 / std::max(alpha, EMA_MIN_ALPHA);
  std::vector<double> out;
  out.reserve(values.size());
  double total = 0, count = 0, average = 0;
  for (double y : values) {
    total += y;
    if (count >= n) {
      // average still holds the previous step's mean here. Taking out that mean instead of the
      // oldest value is what turns the plain mean into an exponential one.
      total -= average;
    } else {
      count += 1;
    }
    average = total / count;
    out.push_back(average);
  }
  return out;
}

// An unset lookup and an index without a gap both end in the exception, so a row never shows a
// made-up number. A gap of 1.234 reads " 1.23 ".
QString TimeDiffMarkerValueView::value_text(const Row& row, long long index) const {
  const std::optional<double> gap = lookup_ ? lookup_(row.source, index) : std::nullopt;
  if (!gap) throw std::out_of_range("TimeDiffMarkerValueView: index past the gaps");
  return QStringLiteral(" %1 ").arg(QString::number(*gap, 'f', 2));
}

// ---- DistanceTimeMap ----

void TimeGapGauge::DistanceTimeMap::add(double distance, double time) {
  if (auto it = pos.find(distance); it != pos.end()) {
    times[it->second] = time;
    return;
  }
  // The size is read before the push, so it is the index the new entry is about to get. distances,
  // times and pos have to grow together for that index to stay right.
  pos.emplace(distance, distances.size());
  distances.push_back(distance);
  times.push_back(time);
}

// A binary search, so it relies on distances having been added in ascending order. With distances
// 0, 0.1, 0.2 and times 0, 0.05, 0.1, a d of 0.1 gives 0.1, the time of the entry after the match,
// and a d of 0.2 is past the end and gives the last time, also 0.1.
std::optional<double> TimeGapGauge::DistanceTimeMap::time_after(double d) const {
  if (times.empty()) return std::nullopt;
  const std::size_t k = std::size_t(std::upper_bound(distances.begin(), distances.end(), d) - distances.begin());
  return k < times.size() ? times[k] : times.back();
}

// ---- TimeGapGauge ----

TimeGapGauge::TimeGapGauge(QQuickItem* parent)
    : LineChartGauge(std::make_unique<TimeDiffMarkerValueView>(
                         [this](const SourceRef& lap, long long index) { return gap_at(lap, index); }),
                     parent) {
  mode_ = LineChartMode::DISTANCE;
  zoom_delay_threshold_ = 0;
  touch_zoom_scaling_ = TOUCH_ZOOM_SCALING;
  x_range_from_zero_ = true;
  recolor_on_remove_ = false;
  // Formats by mode_, so the mode has to be set before this.
  set_x_text(format_chart_x(mode_, 0));
}

// The pointer leads into laps_. Adding other laps leaves it valid, since an unordered_map does not
// move its elements, but remove_channel ends it by erasing the entry.
const TimeGapGauge::LapGaps* TimeGapGauge::gaps(const SourceRef& lap) const {
  auto it = laps_.find(lap);
  return it == laps_.end() ? nullptr : &it->second;
}

// Serves the read-out rows through the lookup passed in the constructor. The size is cast to
// signed so that a negative index is compared as such.
std::optional<double> TimeGapGauge::gap_at(const SourceRef& lap, long long index) const {
  const LapGaps* g = gaps(lap);
  if (!g || index < 0 || index >= static_cast<long long>(g->gaps.size())) return std::nullopt;
  return g->gaps[std::size_t(index)];
}

std::shared_ptr<ChannelData> TimeGapGauge::lap_data(const std::string& channel, const SourceRef& lap) const {
  return find_lap_data(gauge_data_.find(channel), lap);
}

// Fills the lap's entry in laps_, replacing any earlier one. Whether the lap is the reference
// depends on gauge_data_ holding nothing for the channel yet; otherwise each of its distances is
// looked up in the reference's map and the two times are subtracted.
void TimeGapGauge::compute_gaps(const ChannelResults& results, const std::string& channel, const SourceRef& lap) {
  LapGaps g;
  const auto* dist = results.find(GaugeConfig::distance_channel);
  const auto* time = results.find(GaugeConfig::time_channel);
  // Stands in for a missing channel, which then counts as having no samples. It is static so that
  // the references bound to it stay valid.
  static const ChannelValues none;
  const ChannelValues& dv = dist && *dist && (*dist)->values ? *(*dist)->values : none;
  const ChannelValues& tv = time && *time && (*time)->values ? *(*time)->values : none;
  for (std::size_t i = 0; i < std::min(dv.size(), tv.size()); ++i)
    if (dv[i] && tv[i]) g.map.add(*dv[i], *tv[i]);

  const auto* list = gauge_data_.find(channel);
  const LapGaps* ref = nullptr;
  if (list && !list->empty()) {
    const SourceRef* r = source_ref_of(*list->front());
    if (r) ref = gaps(*r);
  }
  if (!list || list->empty()) {
    // The reference has no gap to itself: one zero per time sample gives a flat line with the same
    // indexing as the other laps.
    g.reference = true;
    g.gaps.assign(tv.size(), 0.0);
  } else {
    // The lap's times without the drops (its own data stays as it is).
    std::vector<double> times;
    for (const auto& v : tv) {
      if (!v) continue;
      // Times 1.0, 1.1, 0.2, 1.2 become 1.0, 1.1, 1.2; equal neighbours stay.
      if (!times.empty() && *v < times.back()) continue;
      times.push_back(*v);
    }
    std::vector<double> raw;
    const std::size_t n = std::min(dv.size(), times.size());
    for (std::size_t i = 0; i < n; ++i) {
      if (!dv[i]) {
        vlog::warning("TimeGapGauge: no distance at sample {}, gaps end there", i);
        // Gaps are found by index, so leaving one out and going on would shift all the later ones.
        break;
      }
      std::optional<double> ref_time = ref ? ref->map.time_after(*dv[i]) : std::nullopt;
      if (!ref_time) {
        vlog::warning("TimeGapGauge: The list of distance values is empty, using '0' as the first value.");
        ref_time = 0.0;
      }
      // Minutes to seconds, positive when the lap is ahead: a reference time of 1.50 against 1.45
      // gives 0.05 * 60 = 3 seconds.
      raw.push_back((*ref_time - times[i]) * 60.0);
    }
    // The limits come from the unsmoothed gaps. Each smoothed value is a weighted mean of these,
    // so it lies within them. Without gaps both limits stay 0.
    if (!raw.empty()) {
      g.lowest = *std::min_element(raw.begin(), raw.end());
      g.highest = *std::max_element(raw.begin(), raw.end());
    }
    // A weight of 0.05 averages over 20 samples.
    const std::vector<double> smooth = ema_filter(raw, GAP_FILTER_ALPHA);
    g.gaps.assign(smooth.begin(), smooth.end());
  }
  laps_[lap] = std::move(g);
}

void TimeGapGauge::add_results(const std::vector<std::string>& channels, const ChannelResults& results) {
  BaseGauge::add_results(channels, results);
  // A lap without distance has no place on this chart, and must not become the reference either.
  if (const auto* d = results.find(GaugeConfig::distance_channel); !d || !*d || !(*d)->values) {
    vlog::warning("TimeGapGauge: Unable to add results for distance: no '{}' data", GaugeConfig::distance_channel);
    return;
  }
  // Each channel once, even when the time channel is named twice.
  std::vector<std::string> distinct;
  for (const auto& c : channels)
    if (std::find(distinct.begin(), distinct.end(), c) == distinct.end()) distinct.push_back(c);
  // A placeholder until the first channel with data names the lap.
  SourceRef lap(0, "");
  bool have_lap = false;
  for (const std::string& channel : distinct) {
    const auto* data = results.find(channel);
    if (!data || !*data) continue;
    if (!have_lap) {
      if (const SourceRef* ref = source_ref_of(**data)) {
        lap = *ref;
        have_lap = true;
      }
    }
    // Has to come before the append below: an empty list is how compute_gaps recognises the
    // reference lap.
    if (channel != GaugeConfig::distance_channel) compute_gaps(results, channel, lap);
    append_channel_data(gauge_data_[channel], *data);
  }
  // Runs after the loop because it reads the gaps that the loop stored in laps_.
  build_gap_series(distinct, results, lap);
  // Rebuilt from series_ as a whole, so a lap added again is not listed twice.
  marker_events_.clear();
  for (const auto& [key, s] : series_)
    if (s.channel == GaugeConfig::time_channel) marker_events_.emplace_back(0, s.sourceref);
  refresh_colors();
}

void TimeGapGauge::build_gap_series(const std::vector<std::string>& channels, const ChannelResults& results,
                                    const SourceRef& lap) {
  const std::string& dname = GaugeConfig::distance_channel;
  const auto* ddata = results.find(dname);
  if (!ddata || !*ddata || !(*ddata)->values) return;
  // An exception ends the building of series only; add_results still goes on to the marker events
  // and colours.
  try {
    const ChannelValues& raw_d = *(*ddata)->values;
    for (const std::string& channel : channels) {
      const auto* found = results.find(channel);
      if (!found || !*found) continue;
      // The distance channel gets a series without a plot. share_y_range and update_data recognise
      // it by that and pass over it.
      const bool hidden = channel == dname;
      const LapGaps* g = gaps(lap);
      if (!hidden && (channel != GaugeConfig::time_channel || !g)) continue;
      std::vector<std::optional<double>> ys;
      if (hidden) {
        if ((*found)->values) ys.assign((*found)->values->begin(), (*found)->values->end());
      } else {
        ys.assign(g->gaps.begin(), g->gaps.end());
      }
      std::deque<double>& queue = x_indexes_[lap];
      // The distance and time series of a lap share this queue. Clearing it first keeps the second
      // one from doubling the entries.
      queue.clear();
      // A lap without values yet counts one distance per value, so its live curve can grow.
      const double r = ys.empty() ? 1.0 : double(raw_d.size()) / double(ys.size());
      ChannelPlot s;
      s.channel = channel;
      s.sourceref = lap;
      std::vector<double> px, py;
      for (std::size_t i = 0; i < ys.size(); ++i) {
        // Spreads the values over the distances when the counts differ: 200 distances for 100
        // values give r = 2, so value 3 takes distance 6.
        const std::size_t xi = std::size_t(double(i) * r);
        if (xi >= raw_d.size() || !raw_d[xi] || !ys[i]) {
          vlog::warning("TimeGapGauge: series {} ends at sample {}", channel, i);
          break;
        }
        const double x = *raw_d[xi];
        queue.push_back(x);
        px.push_back(x);
        py.push_back(*ys[i]);
        s.map_x(x, static_cast<long long>(i));
      }
      const std::string key = s.text();
      // The key is built from the series' channel and lap, so those are set first; an older series
      // under the same key makes way for this one.
      remove_series(key);
      if (!hidden) {
        s.plot = new LinePlot(this);
        s.plot->set_points(std::move(px), std::move(py));
        if (chart_) chart_->add_plot(s.plot);
        marker_values_->add_marker(*found);
      }
      // Stored before the shared range is worked out, since share_y_range reads the plots from
      // series_.
      series_.set(key, std::move(s));
      share_y_range();
      if (chart_) chart_->setProperty("x_ticks_major", X_MAJOR_TICKS_DISTANCE);
      reset_x_range();
      set_x_text(format_chart_x(mode_, marker_value()));
    }
  } catch (const std::exception& e) {
    vlog::warning("TimeGapGauge: Unable to add results for distance: {}", e.what());
  }
}

// Goes over the plots twice, because the limits are known only once every drawn lap has been seen.
// A reference at 0..0 and a lap at -3..2 give both plots -3..2.
void TimeGapGauge::share_y_range() {
  std::optional<double> lo, hi;
  for (const auto& [key, s] : series_) {
    if (!s.plot) continue;
    const LapGaps* g = gaps(s.sourceref);
    if (!g) continue;
    lo = lo ? std::min(*lo, g->lowest) : g->lowest;
    hi = hi ? std::max(*hi, g->highest) : g->highest;
  }
  // A bound of exactly 0 leaves the chart's own bound (0 below, 100 above): a single lap is a flat line
  // at the bottom of the 0..100 scale, and laps that are only behind share a scale up to 100.
  auto bound = [](std::optional<double> v) { return v && *v != 0 ? v : std::nullopt; };
  for (auto& [key, s] : series_) {
    if (!s.plot) continue;
    s.plot->set_ymin(bound(lo));
    s.plot->set_ymax(bound(hi));
  }
}

void TimeGapGauge::remove_channel(const std::string& channel, const SourceRef& source_ref) {
  LineChartGauge::remove_channel(channel, source_ref);
  // The gaps belong to the time channel, so removing another channel keeps them.
  if (channel == GaugeConfig::time_channel) laps_.erase(source_ref);
}

void TimeGapGauge::update_data(const SourceRef& source_ref, std::size_t appended, std::size_t removed) {
  auto qit = x_indexes_.find(source_ref);
  auto lit = laps_.find(source_ref);
  if (qit == x_indexes_.end() || lit == laps_.end()) return;
  std::deque<double>& queue = qit->second;
  LapGaps& lap = lit->second;
  const auto ddata = lap_data(GaugeConfig::distance_channel, source_ref);
  if (!ddata || !ddata->values) return;
  const ChannelValues& dv = *ddata->values;
  const auto tdata = lap_data(GaugeConfig::time_channel, source_ref);
  auto d_at = [&](std::size_t i) { return dv[i] ? *dv[i] : std::nan(""); };

  const std::size_t L = queue.size(), N = dv.size();
  // The channel buffers already hold the new samples and have lost the removed ones, while the
  // queue has seen neither. With 100 queued, 10 removed and 10 appended, the buffer's samples from
  // 90 on are new; 10 are pushed and the oldest 10 popped.
  for (std::size_t i = L >= removed ? L - removed : 0; i < N; ++i) queue.push_back(d_at(i));
  for (std::size_t i = 0; i < removed && !queue.empty(); ++i) queue.pop_front();

  // The reference of the laps: the first lap of the time channel.
  const LapGaps* ref = nullptr;
  if (const auto* list = gauge_data_.find(GaugeConfig::time_channel); list && !list->empty())
    if (const SourceRef* r = source_ref_of(*list->front())) ref = gaps(*r);

  const std::size_t n = std::min(appended, N);
  for (auto& [key, s] : series_) {
    if (!s.plot || !(s.sourceref == source_ref)) continue;
    std::vector<double> xs = s.plot->xs(), ys = s.plot->ys();
    // Walks the newest n samples oldest first: with N = 100 and n = 3 that is 97, 98, 99.
    for (std::size_t k = n; k > 0; --k) {
      const std::size_t i = N - k;
      // Stays 0 for the reference lap, and where the reference, the time or the distance is
      // missing, so each new sample still gets one entry.
      double gap = 0.0;
      if (!lap.reference && ref && tdata && tdata->values && i < tdata->values->size() && (*tdata->values)[i] && dv[i]) {
        const std::optional<double> t = ref->map.time_after(*dv[i]);
        gap = ((t ? *t : 0.0) - *(*tdata->values)[i]) * 60.0;
      }
      xs.push_back(d_at(i));
      ys.push_back(gap);
      lap.gaps.push_back(gap);
    }
    const std::size_t drop = std::min(removed, xs.size());
    xs.erase(xs.begin(), xs.begin() + long(drop));
    ys.erase(ys.begin(), ys.begin() + long(drop));
    for (std::size_t i = 0; i < removed && !lap.gaps.empty(); ++i) lap.gaps.pop_front();
    // Without removals the earlier indexes still hold and only new ones are added. Otherwise each
    // index moves, sample 50 becoming 40 after 10 removals, and the mapping is rebuilt.
    if (removed == 0) {
      for (std::size_t k = n; k > 0; --k) s.map_x(d_at(N - k), static_cast<long long>(N - k));
    } else {
      s.clear_x();
      for (std::size_t i = 0; i < N; ++i) s.map_x(d_at(i), static_cast<long long>(i));
    }
    s.plot->set_points(std::move(xs), std::move(ys));
  }
  reset_x_range();
}

void TimeGapGauge::update_data_index(const SourceRef& source_ref, long long index) {
  // The host's index counts from 1 here: the cursor goes to the x of the sample before it.
  auto it = x_indexes_.find(source_ref);
  if (it == x_indexes_.end() || index <= 0 || index - 1 >= static_cast<long long>(it->second.size())) return;
  const double x = it->second[std::size_t(index - 1)];
  const double range = current_x_ - current_offset_;
  // The cursor's share of the visible span: with an offset of 1, an end of 5 and x = 2 it is 1 / 4
  // = 0.25. An empty span gives 0 instead of a division by zero.
  set_marker_pct(range != 0 ? (x - current_offset_) / range : 0);
  place_marker_box(marker_pct_ * width(), std::nullopt);
  marker_values_->update_data_index(source_ref, index);
}

// Empties the lap but keeps its entries, because update_data returns early for a lap it cannot
// find in x_indexes_ and laps_. The distance-to-time map stays too, so a cleared reference lap
// still serves the others.
void TimeGapGauge::clear_data(const SourceRef& source_ref) {
  if (auto d = lap_data(GaugeConfig::distance_channel, source_ref); d && d->values) d->values->clear();
  if (auto it = x_indexes_.find(source_ref); it != x_indexes_.end()) it->second.clear();
  if (auto it = laps_.find(source_ref); it != laps_.end()) it->second.gaps.clear();
  for (auto& [key, s] : series_) {
    if (!(s.sourceref == source_ref)) continue;
    if (auto d = lap_data(s.channel, source_ref); d && d->values) d->values->clear();
    if (s.plot) s.plot->set_points(std::vector<double>{}, std::vector<double>{});
    s.clear_x();
  }
}

QList<QQuickItem*> TimeGapGauge::create_option_buttons() {
  QList<QQuickItem*> buttons;
  if (QQuickItem* label = make_chart_option(*this, "ChartXLabel.qml", "time_gap_x_label")) buttons.push_back(label);
  return buttons;
}

}  // namespace velquist
