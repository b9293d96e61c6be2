#pragma once
// The histogram gauge (type "Histogram"): how one channel's values are spread over a lap, as bars over
// equal-width bins between the lap's smallest and largest value, the bin of the value at the data index
// highlighted. Laps are drawn over each other, translucent in their lap colours. Live samples only change
// the counts and resize the bars; a value outside the bins rebuilds them on the next frame.
// GUI thread only.
#include "widgets/gauges/base_gauge.h"
#include "widgets/gauges/histogram.h"

#include <QPointer>
#include <QRectF>

namespace velquist {

// The bars of one lap.
class HistogramView : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT

 public:
  static constexpr std::size_t DEFAULT_BINS = 20;

  explicit HistogramView(QQuickItem* parent = nullptr);
  ~HistogramView() override;

  void set_channel_data(std::shared_ptr<ChannelData> data) { channel_data_ = std::move(data); }
  const std::shared_ptr<ChannelData>& channel_data() const { return channel_data_; }
  void set_color(const Rgba& c) { color_ = c; }
  void set_highlight_color(const Rgba& c) { highlight_color_ = c; }
  void set_bins(std::size_t bins) { bins_ = bins; }
  void set_simple_view(bool simple) { simple_view_ = simple; }
  void set_multi_select_alpha(double a) { multi_select_alpha_ = a; }
  const Rgba& color() const { return color_; }

  // Builds the grid, the bins from every value of the lap and one bar per bin.
  void draw();
  // The lap's buffer grew by appended values at its end and lost removed at its front.
  void update_data(std::size_t appended, std::size_t removed);
  // Highlights the bin of the value at index; an index past the values (or a missing value) changes nothing.
  void update_data_index(long long index);

  const Histogram& histogram() const { return histogram_; }
  // As drawn, in item coordinates (y down).
  const std::vector<QRectF>& bars() const { return bars_; }
  const std::vector<Rgba>& bar_colors() const { return bar_colors_; }
  const std::vector<QRectF>& grid_lines() const { return grid_; }
  std::optional<std::size_t> highlighted() const { return highlighted_; }
  // How many times the view was drawn completely.
  int draw_count() const { return draw_count_; }

 protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
  void geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) override;

 private:
  std::vector<double> present_values() const;
  Rgba bar_color() const;
  void size_bars();
  void redraw_next_frame();

  std::shared_ptr<ChannelData> channel_data_;
  Rgba color_{1, 1, 1, 1};
  Rgba highlight_color_{1, 1, 1, 1};
  std::size_t bins_ = DEFAULT_BINS;
  bool simple_view_ = false;
  double multi_select_alpha_ = 0.5;
  Histogram histogram_;
  std::vector<QRectF> bars_, grid_;
  std::vector<Rgba> bar_colors_;
  std::optional<std::size_t> highlighted_;
  int draw_count_ = 0;
  bool structure_changed_ = true;
  ClockEventPtr pending_redraw_;
};

class HistogramGauge : public BaseGauge {
  Q_OBJECT
  QML_NAMED_ELEMENT(HistogramGaugeBase)

 public:
  static constexpr Rgba HIGHLIGHT_COLOR{1, 1, 1, 1};
  static constexpr double MULTI_SELECT_ALPHA = 0.5;

  explicit HistogramGauge(QQuickItem* parent = nullptr);

  std::size_t bins() const { return bins_; }

  void add_results(const std::vector<std::string>& channels, const ChannelResults& results) override;
  void remove_channel(const std::string& channel, const SourceRef& source_ref) override;
  void refresh_view() override;
  void update_data_index(const SourceRef& source_ref, long long index) override;
  void update_data(const SourceRef& source_ref, std::size_t appended, std::size_t removed) override;
  void clear_data(const SourceRef& source_ref) override;

  const OrderedMap<SourceRef, HistogramView*>& views() const { return views_; }

 protected:
  void geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) override;

 private:
  std::size_t bins_ = HistogramView::DEFAULT_BINS;
  OrderedMap<std::string, std::vector<std::shared_ptr<ChannelData>>> gauge_data_;
  OrderedMap<SourceRef, HistogramView*> views_;
};

}  // namespace velquist
