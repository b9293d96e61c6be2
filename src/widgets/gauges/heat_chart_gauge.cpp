/*
 * Shows laps as colour bands along a common distance or time axis, with a marker that follows the
 * cursor or a sample index. Arriving laps are kept in gauge_data_ and schedule a refresh, after
 * which render() rebuilds the bands, samples them to find the common end of the axis and has each
 * lay one row of RGB pixels. Updates to running data skip that rebuild and render the existing
 * bands again through their own triggers. The band item turns the row into a texture whenever the
 * band's revision has changed. Sampling also fills the two maps that lead from x to an index and
 * from an index back to x.
 */
#include "widgets/gauges/heat_chart_gauge.h"

#include "channel/lap_time_axis.h"
#include "uix/toast.h"
#include "util/log.h"

#include <QImage>
#include <QQuickWindow>
#include <QSGImageNode>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace velquist {

QString format_heat_x(HeatChartMode mode, double value) {
  return format_chart_x(mode == HeatChartMode::TIME ? LineChartMode::TIME : LineChartMode::DISTANCE, value);
}

// ---- HeatChartBand ----

HeatChartBand::HeatChartBand(std::string ch, std::shared_ptr<ChannelData> x_data, std::shared_ptr<ChannelData> values,
                             QObject* parent)
    : QObject(parent), channel(std::move(ch)), x_channel_data(std::move(x_data)), value_channel_data(std::move(values)) {
  // Uses the member, because the parameter ch was moved from in the initializer list.
  x_index.channel = channel;
  if (const SourceRef* r = lap()) x_index.sourceref = *r;
}

HeatChartBand::~HeatChartBand() {
  // The trigger's function captures this, so it must not fire once the band is gone.
  if (render_trigger_) render_trigger_->cancel();
}

// Thins the values by a step k and records for each kept sample its x, its colour and the index of
// the next one. It returns false only when a channel is missing; channels without values return
// true and leave no samples.
bool HeatChartBand::sample() {
  sample_index_map.clear();
  x_index.clear_x();
  pairs_.clear();
  if (!x_channel_data || !value_channel_data) return false;
  static const ChannelValues none;
  const ChannelValues& xs = x_channel_data->values ? *x_channel_data->values : none;
  const ChannelValues& vs = value_channel_data->values ? *value_channel_data->values : none;
  const std::size_t n = vs.size();
  // Lets the x channel have another length than the values: with 1000 x values for 2000 values r
  // is 0.5, and value 10 takes x number 5.
  const double r = n ? double(xs.size()) / double(n) : 1.0;
  // The division rounds down, so the limit is a target: with a limit of 2000, 10000 values give a
  // step of 5 and 2000 samples, but 5000 values give a step of 2 and 2500 samples.
  const std::size_t k = std::max<std::size_t>(1, n / MAX_SAMPLES_TO_DISPLAY);
  const HeatColorGradient gradient;
  const double range = maxval - minval;
  std::optional<double> lo, hi;
  for (std::size_t v = 0; v < n; v += k) {
    const std::size_t xi = std::size_t(double(v) * r);
    // A sample without an x has no place on the axis and enters none of the maps.
    if (xi >= xs.size() || !xs[xi]) continue;
    const double x = *xs[xi];
    sample_index_map[static_cast<long long>(v)] = x;
    // A missing value and an empty range both take position 0 of the gradient. With a range of 0
    // to 200 a value of 50 gives 0.25; values outside the range are passed on unclamped.
    double p = vs[v] && range != 0 ? (*vs[v] - minval) / range : 0.0;
    if (!std::isfinite(p)) p = 0.0;
    pairs_.emplace_back(x, gradient.get_color_value_rgb(p));
    lo = lo ? std::min(*lo, x) : x;
    hi = hi ? std::max(*hi, x) : x;
    // Stores the index of the following sample, not of this one: with a step of 5, the x of sample
    // 10 leads to 15. update_data_index() takes one off the index it is given.
    x_index.map_x(x, static_cast<long long>(v + k));
  }
  // The end never falls below min_suggested_x, so a lap that has just begun does not fill the
  // whole width.
  max_x_value = std::max(min_suggested_x, hi.value_or(min_suggested_x));
  min_x_value = lo.value_or(0);
  lowest_x_ = min_x_value;
  return true;
}

// Has three outcomes: NO_SAMPLE_INDEX before the first sample, nothing at or past the last key,
// otherwise an index. With keys 0, 10 and 20 leading to 5, 10 and 15, a cursor at 12 gives 15. The
// binary search needs the keys in ascending order.
std::optional<long long> HeatChartBand::following_index(double x) const {
  // Its keys are the coloured samples' x, each giving the sample after it: the cursor takes the first key
  // past it, which gives the sample that follows the one coloured there. It takes no moment, so this is
  // not the rule by which a moment shows a sample (sample_at).
  if (before_first_sample(x_index.x_keys, x)) return NO_SAMPLE_INDEX;
  const auto it = std::upper_bound(x_index.x_keys.begin(), x_index.x_keys.end(), x);
  if (it == x_index.x_keys.end()) return std::nullopt;
  return x_index.x_indexes[std::size_t(it - x_index.x_keys.begin())];
}

void HeatChartBand::render(double common_max_x) {
  if (!sample()) return;
  overall_max_x = common_max_x;
  // A band that reaches past the common end uses its own end, so no sample falls beyond the row of
  // pixels.
  const double scale_end = std::max(common_max_x, max_x_value);
  const double range = scale_end - lowest_x_;
  constexpr long total = long(MAX_SAMPLES_TO_DISPLAY) * RENDER_ZOOM;
  bytes.clear();
  bytes.reserve(int(total / RENDER_ZOOM + 8) * 3);
  long sub = 0;  // sub-pixels laid so far; every RENDER_ZOOM-th one, from the first, is a pixel
  auto lay = [&](const Rgb8& c, long count) {
    // An x that repeats or runs backwards asks for no sub-pixels and is skipped, leaving sub where
    // it was.
    if (count <= 0) return;
    // Rounding up finds the first pixel start at or after sub. If RENDER_ZOOM were 5, laying 6
    // sub-pixels from 7 would give first = 2 and end = 3, the one pixel that starts at sub-pixel
    // 10. A stretch that meets no such start adds no pixel but still moves sub on.
    const long first = (sub + RENDER_ZOOM - 1) / RENDER_ZOOM;
    const long end = (sub + count + RENDER_ZOOM - 1) / RENDER_ZOOM;
    for (long p = first; p < end; ++p) {
      bytes.append(char(c[0]));
      bytes.append(char(c[1]));
      bytes.append(char(c[2]));
    }
    sub += count;
  };
  // Each sample's colour covers the stretch from the previous sample's x to its own. Stretches end where
  // the sample's own x truncates to, so rounding never adds up along the band: it stays 2000 pixels and
  // every colour stays at its x.
  double last = 0;
  // Without an extent there is nothing to divide by; last stays 0 and the whole row becomes black.
  if (range > 0) {
    for (const auto& [x, c] : pairs_) {
      const double f = (x - lowest_x_) / range;
      lay(c, long(double(total) * f) - sub);
      last = f;
    }
  }
  // Fills the part of the axis the lap does not reach: samples from 0 to 3000 on a scale to 4000
  // colour 1500 of 2000 pixels and leave 500 black.
  lay(Rgb8{0, 0, 0}, last < 1 ? total - sub : 0);
  // Raised before the signal, as the item compares revisions to decide whether to upload.
  ++revision_;
  emit rendered();
}

// Keeps the function of the first call only; later calls just arm the trigger again, so they must
// pass an equivalent one.
void HeatChartBand::request_render(std::function<void(HeatChartBand&)> run) {
  if (!render_trigger_) {
    render_trigger_ = frame_clock().create_trigger(
        [this, run = std::move(run)](double) { run(*this); }, RENDER_REQUEST_DELAY);
  }
  render_trigger_->arm();
}

// ---- HeatChartGauge ----

HeatChartGauge::HeatChartGauge(QQuickItem* parent) : BaseGauge(parent) {
  setAcceptedMouseButtons(Qt::NoButton);
  set_marker_pct(0);
}

HeatChartGauge::~HeatChartGauge() {
  if (render_trigger_) render_trigger_->cancel();
}

QList<QObject*> HeatChartGauge::bands_list() const {
  QList<QObject*> out;
  for (HeatChartBand* b : bands_) out.append(b);
  return out;
}

const std::string& HeatChartGauge::x_channel() const {
  return mode_ == HeatChartMode::TIME ? GaugeConfig::time_channel : GaugeConfig::distance_channel;
}

// The configured value may be one name or a list. A configuration that names no channel gives an
// empty list and so no bands; the fallback applies only when no configuration exists.
std::vector<std::string> HeatChartGauge::chosen_channels() const {
  std::vector<std::string> out;
  if (gauge_config().exists()) {
    const Json& c = json::get_or_null(json::get_or_null(gauge_config().get(), "Channel"), "channel");
    if (c.is_string()) out.push_back(c.get<std::string>());
    if (c.is_array())
      for (const Json& e : c)
        if (e.is_string()) out.push_back(e.get<std::string>());
    return out;
  }
  // Without a configuration: every channel held but the two x channels.
  for (const auto& [ch, list] : gauge_data_)
    if (ch != GaugeConfig::time_channel && ch != GaugeConfig::distance_channel) out.push_back(ch);
  return out;
}

std::shared_ptr<ChannelData> HeatChartGauge::lap_data(const std::string& channel, const SourceRef& lap) const {
  return find_lap_data(gauge_data_.find(channel), lap);
}

void HeatChartGauge::add_results(const std::vector<std::string>& channels, const ChannelResults& results) {
  append_complete_lap(gauge_data_, channels, results);
  schedule_refresh_view();
}

void HeatChartGauge::remove_channel(const std::string& channel, const SourceRef& source_ref) {
  if (auto* list = gauge_data_.find(channel)) erase_lap_data(*list, source_ref);
  // Removing an x channel schedules no refresh of its own; the bands shown stay until something
  // else renders.
  if (channel != GaugeConfig::time_channel && channel != GaugeConfig::distance_channel) schedule_refresh_view();
}

void HeatChartGauge::update_data(const SourceRef& source_ref, std::size_t appended, std::size_t removed) {
  (void)source_ref;
  (void)appended;
  (void)removed;
  for (HeatChartBand* band : bands_) {
    band->request_render([this](HeatChartBand& b) { render_band(b); });
    // The suggested end only grows here, so the axis doesn't shrink while data comes in;
    // toggle_mode() sets it back.
    min_suggested_x_ = std::max(band->max_x_value, min_suggested_x_);
  }
}

// Renders one band against the axis end known so far, then extends that end if the band outgrew
// it. The marker keeps its fraction, but its text must be worked out again for the new end.
void HeatChartGauge::render_band(HeatChartBand& band) {
  band.min_suggested_x = min_suggested_x_;
  band.render(max_x_);
  max_x_ = current_x_ = std::max(max_x_, band.max_x_value);
  set_marker_pct(marker_pct_);
}

void HeatChartGauge::clear_data(const SourceRef& source_ref) {
  (void)source_ref;
  schedule_refresh_view();
}

void HeatChartGauge::refresh_view() {
  if (!render_trigger_) render_trigger_ = frame_clock().create_trigger([this](double) { render(); }, REFRESH_DELAY_S);
  // Cancelling before arming starts the delay anew, so requests in quick succession lead to one
  // render.
  render_trigger_->cancel();
  render_trigger_->arm();
}

void HeatChartGauge::render() {
  // render() is also called directly, and a refresh still waiting would only repeat the work.
  if (render_trigger_) render_trigger_->cancel();
  for (HeatChartBand* b : bands_) {
    if (const SourceRef* r = b->lap()) marker_values_.remove_marker(b->channel, *r);
    // Deletion is deferred, because views may hold the old bands until bandsChanged tells them of
    // the new ones.
    b->deleteLater();
  }
  bands_.clear();
  marker_events_.clear();
  for (const std::string& ch : chosen_channels()) {
    const auto* list = gauge_data_.find(ch);
    if (!list) continue;
    for (const auto& d : *list) {
      // Data without a source is skipped before either list grows, so bands_ and marker_events_
      // stay index-aligned, as user_move() needs.
      const SourceRef* lap = source_ref_of(*d);
      if (!lap) continue;
      // Each lap with its own x data, whatever order the laps arrived in.
      auto* band = new HeatChartBand(ch, lap_data(x_channel(), *lap), d, this);
      // The range must be set before sample() runs, as the colours are computed there.
      const GaugeOverrides o = select_overrides(*d, "Channel");
      band->minval = o.minval;
      band->maxval = o.maxval;
      band->min_suggested_x = min_suggested_x_;
      bands_.push_back(band);
      marker_values_.add_marker(d);
      marker_events_.emplace_back(std::nullopt, *lap);
    }
  }
  // Takes two passes, since the common end is known only after every band is sampled: laps ending
  // at 3900 and 4100 are both drawn on a scale to at least 4100.
  double common = 0;
  for (HeatChartBand* b : bands_)
    if (b->sample()) common = std::max(common, b->max_x_value);
  for (HeatChartBand* b : bands_) b->render(common);
  max_x_ = current_x_ = common;
  current_offset_ = 0;
  emit bandsChanged();
  set_marker_pct(marker_pct_);
}

void HeatChartGauge::toggle_mode() {
  mode_ = mode_ == HeatChartMode::DISTANCE ? HeatChartMode::TIME : HeatChartMode::DISTANCE;
  // The old extent is in the other unit and can't be carried over, so it restarts from the mode's
  // suggested value.
  min_suggested_x_ = mode_ == HeatChartMode::TIME ? SUGGESTED_TIME : SUGGESTED_DISTANCE;
  emit modeChanged();
  render();
  toast(mode_ == HeatChartMode::DISTANCE ? QStringLiteral("Distance") : QStringLiteral("Time"), AXIS_NOTICE);
}

QList<QQuickItem*> HeatChartGauge::create_option_buttons() {
  QList<QQuickItem*> buttons;
  for (auto [file, name] : {std::pair{"ChartModeToggle.qml", "chart_mode_toggle"}, std::pair{"ChartXReadout.qml", "chart_x_readout"}}) {
    if (QQuickItem* b = make_chart_option(*this, file, name)) buttons.push_back(b);
  }
  if (!buttons.isEmpty()) {
    toast_when_shown(mode_ == HeatChartMode::DISTANCE ? QStringLiteral("Distance") : QStringLiteral("Time"), AXIS_NOTICE);
  }
  return buttons;
}

// pct is a fraction: 0.25 with an axis end of 4000 formats 1000. The signal is sent only when the
// text differs.
void HeatChartGauge::set_marker_pct(double pct) {
  marker_pct_ = pct;
  const QString text = format_heat_x(mode_, pct * max_x_);
  if (text != x_text_) {
    x_text_ = text;
    emit x_textChanged();
  }
}

void HeatChartGauge::place_marker_box(double x, std::optional<double> y) {
  bool right = false;
  // The box's size comes from properties looked up by name; one that isn't set reads as 0.
  const QSizeF box(property("marker_box_width").toDouble(), property("marker_box_height").toDouble());
  const QPointF pos = chart_marker_box_pos(marker_box_pos_, x, y, size(), box, right);
  marker_values_.set_right_side(right);
  if (pos != marker_box_pos_) {
    marker_box_pos_ = pos;
    emit marker_box_posChanged();
  }
}

// Turns the cursor into an x on the axis, then into one sample index per band, because laps differ
// in where their samples lie. A band without an index passes on an empty one and its marker values
// stay.
void HeatChartGauge::user_move(double x, QVariant y) {
  if (width() <= 0) return;
  set_marker_pct(x / width());
  place_marker_box(x, y.isValid() && !y.isNull() ? std::optional<double>(y.toDouble()) : std::nullopt);
  const double cursor = marker_pct_ * max_x_;
  MarkerEvents events;
  for (std::size_t i = 0; i < bands_.size() && i < marker_events_.size(); ++i) {
    MarkerEvent& e = marker_events_[i];
    e.data_index = bands_[i]->following_index(cursor);
    if (e.data_index) {
      try {
        marker_values_.update_data_index(e.sourceref, *e.data_index);
      } catch (const std::out_of_range&) {
        // Past a shorter channel of the lap: its rows keep their values.
      }
    }
    // These pointers lead into marker_events_, which render() clears, so a receiver must not keep
    // them.
    events.push_back(&e);
  }
  if (data_index_callback()) data_index_callback()(*this, events);
}

// The reverse of user_move(): places the marker from an index. It uses the first band of the lap,
// and an index below 1 does nothing.
void HeatChartGauge::update_data_index(const SourceRef& source_ref, long long index) {
  auto it = std::find_if(bands_.begin(), bands_.end(), [&](HeatChartBand* b) {
    const SourceRef* r = b->lap();
    return r && *r == source_ref;
  });
  if (it == bands_.end() || index - 1 < 0) return;
  // The nearest sampled index at or below index - 1.
  const auto& map = (*it)->sample_index_map;
  // With a step of 5, index 13 looks for 12 and takes the sample at 10. Nothing happens when even
  // the first sample lies above.
  auto found = map.upper_bound(index - 1);
  if (found == map.begin()) return;
  --found;
  set_marker_pct(max_x_ != 0 ? found->second / max_x_ : 0);
  place_marker_box(marker_pct_ * width(), std::nullopt);
  marker_values_.update_data_index(source_ref, index);
}

// ---- HeatBandItem ----

HeatBandItem::HeatBandItem(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents, true); }

void HeatBandItem::set_band(HeatChartBand* band) {
  if (band == band_) return;
  if (band_) disconnect(band_, nullptr, this, nullptr);
  band_ = band;
  if (band_) connect(band_, &HeatChartBand::rendered, this, &QQuickItem::update);
  // Revisions count per band, so a new band could have the number last uploaded; this value forces
  // an upload.
  uploaded_ = ~quint64(0);
  update();
  emit bandChanged();
}

// Called by the scene graph while the GUI thread is blocked, so the band's bytes don't change
// during the copy. Returning null after the delete tells it that the item has no node.
QSGNode* HeatBandItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  auto* node = static_cast<QSGImageNode*>(old);
  if (!band_ || band_->pixel_width() == 0 || !window()) {
    delete node;
    uploaded_ = ~quint64(0);
    return nullptr;
  }
  if (!node) {
    node = window()->createImageNode();
    // The node then deletes its old texture when a new one is set.
    node->setOwnsTexture(true);
    // Exact band colours: stretched texels are not blended into each other.
    node->setFiltering(QSGTexture::Nearest);
    uploaded_ = ~quint64(0);
  }
  if (uploaded_ != band_->revision()) {
    const int w = band_->pixel_width();
    // The image only wraps the band's bytes, with an explicit row length of w * 3 because QImage
    // otherwise expects rows aligned to 4 bytes. The copy separates it from a buffer that the next
    // render rewrites.
    const QImage image(reinterpret_cast<const uchar*>(band_->bytes.constData()), w, 1, w * 3, QImage::Format_RGB888);
    node->setTexture(window()->createTextureFromImage(image.copy()));
    node->setSourceRect(QRectF(0, 0, w, 1));
    uploaded_ = band_->revision();
  }
  // Set on every call, as the item can be resized without new pixels; the single row is stretched
  // over the full height.
  node->setRect(QRectF(0, 0, width(), height()));
  return node;
}

}  // namespace velquist
