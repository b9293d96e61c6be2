#pragma once
// The scatter plot gauge (type "Scatter Plot"): one dot per sample of a lap at (X channel, Y channel), for
// every lap, coloured by the lap or by a third "heat" channel with its legend. When both axes run from a
// negative to a positive value the plot area is a square with a centred grid and rings. Stored laps are
// thinned to about 3000 dots; live samples add or drop dots between renderings. The gauge computes the
// dots; ScatterDotsLayer draws the grid picture and every dot of every lap as one vertex buffer.
#include "util/colorgradient.h"
#include "util/frame_clock.h"
#include "widgets/gauges/base_gauge.h"

#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QRectF>

namespace velquist {

class ScatterPlotGauge : public BaseGauge {
  Q_OBJECT
  QML_NAMED_ELEMENT(ScatterPlotGaugeBase)
  Q_PROPERTY(QString gauge_note READ gauge_note NOTIFY gauge_noteChanged)
  Q_PROPERTY(QString x_axis_label READ x_axis_label NOTIFY labelsChanged)
  Q_PROPERTY(QString y_axis_label READ y_axis_label NOTIFY labelsChanged)
  Q_PROPERTY(bool plus_minus_chart READ plus_minus_chart NOTIFY plot_areaChanged)
  // The plot area in gauge coordinates: the whole gauge, or a centred square for a plus/minus chart.
  Q_PROPERTY(QRectF plot_area READ plot_area NOTIFY plot_areaChanged)
  Q_PROPERTY(bool has_heat READ has_heat NOTIFY heatChanged)
  Q_PROPERTY(QString heat_title READ heat_title NOTIFY heatChanged)
  Q_PROPERTY(double heat_min READ heat_min NOTIFY heatChanged)
  Q_PROPERTY(double heat_max READ heat_max NOTIFY heatChanged)

 public:
  static constexpr std::size_t MAX_SAMPLES = 3000;
  static constexpr double DOT_SIZE_PCT = 0.01;
  static constexpr double HIGHLIGHTED_DOT_SIZE_PCT = 0.05;
  static constexpr Rgba HIGHLIGHT_COLOR{1, 1, 1, 0.8};
  static constexpr double REDRAW_TRIGGER = 0.2;
  static constexpr double DOT_ALPHA = 0.5;

  // The dots of one lap, in drawing order. Positions are lower-left corners in plot-area coordinates
  // (origin at the area's bottom-left corner, y up).
  struct LapDots {
    std::size_t interval = 1;
    std::vector<QPointF> positions;
    std::vector<Rgba> colors;
    // The sample index of each dot (ascending): samples with a missing X or Y have no dot.
    std::vector<long long> samples;
    // Dots from here on came live and are drawn above the highlight dot.
    std::size_t live_from = 0;
    Rgba color{1, 1, 1, 1};
    QPointF highlight;
    Rgba highlight_color{0, 0, 0, 0};
    bool heat = false;
  };

  explicit ScatterPlotGauge(QQuickItem* parent = nullptr);
  ~ScatterPlotGauge() override;

  // max(1, n / 3000 rounded to the nearest whole number, halves to even).
  static std::size_t sampling_interval(std::size_t n);

  QString gauge_note() const { return gauge_note_; }
  QString x_axis_label() const { return x_axis_label_; }
  QString y_axis_label() const { return y_axis_label_; }
  bool plus_minus_chart() const { return plus_minus_chart_; }
  QRectF plot_area() const;
  bool has_heat() const { return has_heat_; }
  QString heat_title() const { return heat_title_; }
  double heat_min() const { return heat_min_; }
  double heat_max() const { return heat_max_; }

  void add_results(const std::vector<std::string>& channels, const ChannelResults& results) override;
  void remove_channel(const std::string& channel, const SourceRef& source_ref) override;
  void clear_data(const SourceRef& source_ref) override;
  void update_data(const SourceRef& source_ref, std::size_t appended, std::size_t removed) override;
  void update_data_index(const SourceRef& source_ref, long long index) override;

  // Restarts the 0.2 s wait before the next rendering.
  void schedule_render();
  // Draws the whole plot again from the gauge data (nothing while it holds fewer than two channels).
  void render();

  const OrderedMap<SourceRef, LapDots>& laps() const { return laps_; }
  double dot_diameter() const { return dot_diameter_; }
  double highlight_diameter() const { return highlight_diameter_; }
  // The grid as drawn at the last rendering, the size of the plot area.
  const QImage& grid_image() const { return grid_; }
  // Counts every change of the dots, so a drawing layer knows to rebuild.
  quint64 revision() const { return revision_; }

 signals:
  void gauge_noteChanged();
  void labelsChanged();
  void plot_areaChanged();
  void heatChanged();
  // The dots, the highlight or the grid changed.
  void dotsChanged();

 protected:
  void geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) override;

 private:
  std::string config_channel(const char* tab) const;
  const std::vector<std::shared_ptr<ChannelData>>* data_of(const std::string& channel) const;
  std::shared_ptr<ChannelData> lap_data(const std::string& channel, const SourceRef& lap) const;
  void draw_grid(int w, int h);
  // One dot of sample i, or nothing for a missing X or Y.
  bool add_dot(LapDots& lap, const ChannelData& x, const ChannelData& y, const ChannelData* heat,
               const GaugeOverrides& xo, const GaugeOverrides& yo, const GaugeOverrides* ho, std::size_t i);
  void set_plus_minus(bool on);
  void changed();

  OrderedMap<std::string, std::vector<std::shared_ptr<ChannelData>>> gauge_data_;
  OrderedMap<SourceRef, LapDots> laps_;
  GaugeOverrides x_overrides_, y_overrides_;
  QString gauge_note_, x_axis_label_, y_axis_label_;
  bool plus_minus_chart_ = false;
  bool has_heat_ = false;
  QString heat_title_;
  double heat_min_ = 0, heat_max_ = 0;
  double dot_diameter_ = 0, highlight_diameter_ = 0;
  QImage grid_;
  quint64 revision_ = 0;
  std::shared_ptr<Trigger> render_trigger_;
};

// Draws a scatter plot gauge's grid picture and its dots: every dot of every lap (and each lap's highlight
// dot) in one geometry node, each dot a small filled polygon.
class ScatterDotsLayer : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(velquist::ScatterPlotGauge* gauge READ gauge WRITE set_gauge NOTIFY gaugeChanged)

 public:
  static constexpr int DOT_CORNERS = 8;
  explicit ScatterDotsLayer(QQuickItem* parent = nullptr);
  ScatterPlotGauge* gauge() const { return gauge_; }
  void set_gauge(ScatterPlotGauge* gauge);
  // Vertices of the last buffer built (one buffer for every dot; the software renderer paints it into an
  // image).
  int vertex_count() const { return vertex_count_; }
  int geometry_nodes() const { return geometry_nodes_; }

 signals:
  void gaugeChanged();

 protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

 private:
  QPointer<ScatterPlotGauge> gauge_;
  quint64 built_revision_ = ~quint64(0);
  int vertex_count_ = 0;
  int geometry_nodes_ = 0;
};

}  // namespace velquist
