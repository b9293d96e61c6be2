/*
 * Draws the distribution of a channel's samples, with one HistogramView per lap laid over each
 * other. HistogramGauge holds the lap data and makes all views anew in refresh_view; live samples
 * and cursor indexes go straight to the view of their lap. A view passes its samples to
 * histogram_, turns the counts into bars_ and bar_colors_, and updatePaintNode copies these into
 * rectangle nodes. draw rebuilds bins and nodes, whereas size_bars keeps both and only changes the
 * bar heights.
 */
#include "widgets/gauges/histogram_gauge.h"

#include "theme/color_scheme.h"
#include "util/log.h"

#include <QQuickWindow>
#include <QSGRectangleNode>

#include <algorithm>

namespace velquist {

// ---- HistogramView ----

HistogramView::HistogramView(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents, true); }

HistogramView::~HistogramView() {
  if (pending_redraw_) pending_redraw_->cancel();
}

std::vector<double> HistogramView::present_values() const {
  std::vector<double> out;
  if (!channel_data_ || !channel_data_->values) return out;
  out.reserve(channel_data_->values->size());
  // Missing samples are no value of the distribution.
  for (const auto& v : *channel_data_->values) {
    if (v) out.push_back(*v);
  }
  return out;
}

// With several laps the bars are translucent, so that the views underneath show through.
Rgba HistogramView::bar_color() const {
  Rgba c = color_;
  if (!simple_view_) c[3] = multi_select_alpha_;
  return c;
}

void HistogramView::draw() {
  if (pending_redraw_) pending_redraw_->cancel();
  ++draw_count_;
  structure_changed_ = true;
  const double w = width(), h = height();
  grid_.clear();
  bars_.clear();
  bar_colors_.clear();
  highlighted_.reset();
  const int step = int(h / 10);
  // The check also keeps step above 0, without which the loop would not end. A height of 200 gives
  // a step of 20 and ten lines, the lowest at y 199.
  if (h >= 10 && step > 0) {
    for (int up = 0; up < int(h); up += step) grid_.emplace_back(0, h - up - 1, w, 1);
  }
  // Without values only the grid remains. The empty bars_ then tells update_data that a full draw
  // is needed.
  if (!histogram_.generate_histogram(present_values(), bins_)) {
    update();
    return;
  }
  bars_.assign(bins_, QRectF());
  bar_colors_.assign(bins_, bar_color());
  size_bars();
  // Bin 0 counts as highlighted but keeps the bar colour until the first index arrives.
  highlighted_ = 0;
}

void HistogramView::size_bars() {
  const double w = width(), h = height();
  const auto& counts = histogram_.bin_counts();
  const std::size_t n = std::min(bars_.size(), counts.size());
  const double bar_width = bins_ ? w / double(bins_) : 0;
  // Starting at 1 avoids a division by zero when all counts are 0. Counts of 2, 4 and 1 at a
  // height of 100 give bars 50, 100 and 25 high.
  long long tallest = 1;
  for (long long c : counts) tallest = std::max(tallest, c);
  for (std::size_t i = 0; i < n; ++i) {
    const double bh = double(counts[i]) / double(tallest) * h;
    // One pixel is left free between bars, and y grows downwards, so a bar starts at h - bh.
    bars_[i] = QRectF(double(i) * bar_width, h - bh, std::max(0.0, bar_width - 1), bh);
  }
  update();
}

void HistogramView::redraw_next_frame() {
  if (pending_redraw_) return;
  // The callback may run after the view is gone, so it holds a guarded pointer.
  QPointer<HistogramView> self(this);
  pending_redraw_ = frame_clock().next_frame([self](double) {
    if (!self) return;
    self->pending_redraw_.reset();
    self->draw();
  });
}

// Expects the buffer to hold the appended samples already, at its end. Values above the old
// maximum count in the last bin, while one below the minimum throws and leads to new bins.
void HistogramView::update_data(std::size_t appended, std::size_t removed) {
  if (bars_.empty() || !channel_data_ || !channel_data_->values) {
    redraw_next_frame();
    return;
  }
  const auto& values = *channel_data_->values;
  try {
    if (removed > 0) {
      // The dropped samples are gone from the buffer already: count what it holds now.
      histogram_.reset_counts();
      for (const auto& v : values) {
        if (v) histogram_.append_histogram(*v);
      }
    } else {
      // With 100 samples of which 5 are new, counting starts at 95; if appended exceeds the
      // buffer, it starts at 0.
      for (std::size_t i = values.size() > appended ? values.size() - appended : 0; i < values.size(); ++i) {
        if (values[i]) histogram_.append_histogram(*values[i]);
      }
    }
  } catch (const HistogramException&) {
    // Some samples may be counted by now, which does no harm because draw counts the whole buffer
    // again.
    redraw_next_frame();
    return;
  }
  size_bars();
}

void HistogramView::update_data_index(long long index) {
  if (!channel_data_ || !channel_data_->values || index < 0 ||
      std::size_t(index) >= channel_data_->values->size() || bars_.empty())
    return;
  const auto v = (*channel_data_->values)[std::size_t(index)];
  if (!v) return;
  std::size_t bin = 0;
  try {
    bin = histogram_.select_bin(*v);
  } catch (const HistogramException&) {
    // The value lies below the bins, so they are built again from the buffer; this call then
    // highlights nothing.
    draw();
    return;
  }
  // The old bin gets its colour back before the new one is marked, so a cursor staying in one bin
  // keeps the highlight.
  if (highlighted_ && *highlighted_ < bar_colors_.size()) bar_colors_[*highlighted_] = bar_color();
  if (bin < bar_colors_.size()) bar_colors_[bin] = highlight_color_;
  highlighted_ = bin;
  update();
}

void HistogramView::geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) {
  QQuickItem::geometryChange(new_geometry, old_geometry);
  if (new_geometry != old_geometry && channel_data_) draw();
}

QSGNode* HistogramView::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  QQuickWindow* win = window();
  if (!win) {
    delete old;
    return nullptr;
  }
  QSGNode* root = old;
  if (!root || structure_changed_) {
    delete root;
    root = new QSGNode;
    const QColor grid = ColorScheme::to_qcolor(ColorScheme::get_dark_background());
    // Grid nodes come before the bars: this paints the bars on top, and the walk below relies on
    // it to skip the grid.
    for (const QRectF& r : grid_) {
      QSGRectangleNode* n = win->createRectangleNode();
      n->setRect(r);
      n->setColor(grid);
      root->appendChildNode(n);
    }
    for (std::size_t i = 0; i < bars_.size(); ++i) root->appendChildNode(win->createRectangleNode());
    structure_changed_ = false;
  }
  // Live samples only move the bars' edges and colours.
  QSGNode* node = root->firstChild();
  for (std::size_t i = 0; i < grid_.size() && node; ++i) node = node->nextSibling();
  for (std::size_t i = 0; i < bars_.size() && node; ++i, node = node->nextSibling()) {
    auto* bar = static_cast<QSGRectangleNode*>(node);
    bar->setRect(bars_[i]);
    bar->setColor(clamped_qcolor(bar_colors_[i]));
  }
  return root;
}

// ---- HistogramGauge ----

HistogramGauge::HistogramGauge(QQuickItem* parent) : BaseGauge(parent) {}

void HistogramGauge::add_results(const std::vector<std::string>& channels, const ChannelResults& results) {
  append_complete_lap(gauge_data_, channels, results);
  schedule_refresh_view();
}

void HistogramGauge::remove_channel(const std::string& channel, const SourceRef& source_ref) {
  if (auto* list = gauge_data_.find(channel)) erase_lap_data(*list, source_ref);
  schedule_refresh_view();
}

void HistogramGauge::clear_data(const SourceRef& source_ref) {
  (void)source_ref;
  schedule_refresh_view();
}

// Detaching a view takes it out of the picture at once, while deleteLater leaves its destruction
// to the event loop. Only the first entry of gauge_data_ is shown.
void HistogramGauge::refresh_view() {
  for (const auto& [lap, view] : views_) {
    view->setParentItem(nullptr);
    view->deleteLater();
  }
  views_.clear();
  if (gauge_data_.empty()) return;
  const auto& laps = gauge_data_.begin()->second;
  const bool simple = laps.size() == 1;
  for (const auto& data : laps) {
    const SourceRef lap = lap_ref_of(*data);
    const GaugeOverrides o = select_overrides(*data, "Channel");
    Rgba color{1, 1, 1, 1};
    // A single lap takes its override colour, several take theirs from the colour sequence by lap;
    // white remains where neither is given.
    if (simple) {
      if (o.base_color) color = *o.base_color;
    } else if (color_sequence()) {
      color = color_sequence()->get_color(color_key(lap));
    }
    // The views fill the gauge, stacked between its backdrop and its title.
    auto* view = new HistogramView(this);
    view->setObjectName(QStringLiteral("histogram_view"));
    // Set before the channel data, so that the view's geometryChange does not draw yet; the draw
    // below runs once, with every setting in place.
    view->setSize(size());
    view->set_channel_data(data);
    view->set_color(color);
    view->set_multi_select_alpha(MULTI_SELECT_ALPHA);
    view->set_highlight_color(HIGHLIGHT_COLOR);
    view->set_simple_view(simple);
    view->set_bins(bins_);
    view->draw();
    views_.set(lap, view);
  }
}

void HistogramGauge::geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) {
  BaseGauge::geometryChange(new_geometry, old_geometry);
  // The views get their size only when made, so a resize makes them again.
  if (new_geometry != old_geometry) refresh_view();
}

void HistogramGauge::update_data_index(const SourceRef& source_ref, long long index) {
  // A lap without a view is ignored.
  if (HistogramView** view = views_.find(source_ref)) (*view)->update_data_index(index);
}

void HistogramGauge::update_data(const SourceRef& source_ref, std::size_t appended, std::size_t removed) {
  if (HistogramView** view = views_.find(source_ref)) (*view)->update_data(appended, removed);
}

}  // namespace velquist
