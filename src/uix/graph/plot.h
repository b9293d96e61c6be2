#pragma once
// The plots a Graph hosts. A plot holds its points (x ascending, y possibly missing) and turns them into
// screen positions inside the plot rectangle the graph gives it. Long series are reduced per pixel column
// to the first, lowest, highest and last point, so the drawn line keeps every spike however many points
// share a column; the visible window is found by binary search and the lowest and highest value of each
// block of points is cached.
#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QVariant>
#include <optional>
#include <vector>

class QPainter;

namespace velquist {

// What the graph last told a plot: axis kinds, bounds and the plot rectangle in buffer coordinates
// (origin at the graph's bottom-left corner, y up).
struct PlotParams {
  bool xlog = false;
  double xmin = 0.0;
  double xmax = 100.0;
  bool ylog = false;
  double ymin = 0.0;
  double ymax = 100.0;
  double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
  // Device pixels per logical pixel: the reduction works on device pixel columns.
  double pixel_ratio = 1.0;
  bool operator==(const PlotParams&) const = default;
};

using Polyline = std::vector<QPointF>;

class Plot : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Plot is the base of the plot kinds")
  // Each entry a point (QPointF) or a list [x, y]; y may be null or undefined (no value).
  Q_PROPERTY(QVariantList points READ points_variant WRITE set_points_variant NOTIFY pointsChanged)
  Q_PROPERTY(QColor color READ color WRITE set_color NOTIFY colorChanged)
  // The plot's own y range; unset (undefined) means the graph's bound. 0 is a real bound.
  Q_PROPERTY(QVariant ymin READ ymin_variant WRITE set_ymin_variant RESET reset_ymin NOTIFY yrangeChanged)
  Q_PROPERTY(QVariant ymax READ ymax_variant WRITE set_ymax_variant RESET reset_ymax NOTIFY yrangeChanged)
  Q_PROPERTY(int point_count READ point_count NOTIFY pointsChanged)

 public:
  explicit Plot(QObject* parent = nullptr);

  // y values that are not finite (NaN) count as missing. x must be finite and should ascend; points with
  // a non-finite x are dropped, and a series whose x does not ascend is drawn whole, without reduction.
  void set_points(std::vector<double> xs, std::vector<double> ys);
  void set_points(const std::vector<QPointF>& points);
  const std::vector<double>& xs() const { return xs_; }
  const std::vector<double>& ys() const { return ys_; }
  int point_count() const { return static_cast<int>(xs_.size()); }

  QColor color() const { return color_; }
  void set_color(const QColor& c);
  std::optional<double> ymin() const { return ymin_; }
  std::optional<double> ymax() const { return ymax_; }
  void set_ymin(std::optional<double> v);
  void set_ymax(std::optional<double> v);

  // Stores what the graph tells the plot; a change makes the plot draw again.
  void update(const PlotParams& params);
  const PlotParams& params() const { return params_; }

  // The screen positions of the points to draw, as runs broken where y is missing.
  std::vector<Polyline> iterate_points() const;

  // Rebuilds the plot's geometry from its points and params and asks the graph for a redraw.
  Q_INVOKABLE void draw();
  // Rebuilds the geometry when points or params changed since the last build.
  void prepare();
  // Draws the built geometry. The painter draws upright (y down) on a buffer `height` high; the plot
  // turns its y-up positions over itself (a mirrored painter would draw lines far slower).
  virtual void paint(QPainter& painter, double height) const = 0;

  // Column reduction is on by default; switching it off draws every point of the window.
  void set_column_reduction(bool on);
  bool column_reduction() const { return column_reduction_; }

 signals:
  void pointsChanged();
  void colorChanged();
  void yrangeChanged();
  // The plot needs drawing again (points, params or look changed).
  void changed();
  // Dispatched before every redraw of the plot: the graph clears its buffer.
  void on_clear_plot();

 protected:
  virtual void build_geometry() = 0;
  void mark_dirty();
  std::vector<Polyline> geometry_;
  // Scratch space for the upright copy of a line while painting.
  mutable Polyline upright_;
  const Polyline& upright(const Polyline& line, double height) const;

 private:
  QVariantList points_variant() const;
  void set_points_variant(const QVariantList& points);
  QVariant ymin_variant() const { return ymin_ ? QVariant(*ymin_) : QVariant(); }
  QVariant ymax_variant() const { return ymax_ ? QVariant(*ymax_) : QVariant(); }
  void set_ymin_variant(const QVariant& v);
  void set_ymax_variant(const QVariant& v);
  void reset_ymin() { set_ymin(std::nullopt); }
  void reset_ymax() { set_ymax(std::nullopt); }

  void collect(std::vector<Polyline>& out) const;
  void ensure_blocks() const;
  void range_extremes(std::size_t a, std::size_t b, std::size_t& imin, std::size_t& imax) const;

  std::vector<double> xs_;
  std::vector<double> ys_;
  std::vector<std::size_t> missing_;  // indices whose y is missing, ascending
  bool ascending_ = true;
  struct Block {
    double lo, hi;
    std::size_t ilo, ihi;
    bool any;
  };
  // Lowest and highest y of each block of points, and of each group of blocks.
  mutable std::vector<Block> blocks_[2];
  mutable bool blocks_valid_ = false;
  QColor color_{Qt::white};
  std::optional<double> ymin_;
  std::optional<double> ymax_;
  PlotParams params_;
  bool dirty_ = true;
  bool column_reduction_ = true;
};

// A line through the plot's points, drawn without anti-aliasing.
class LinePlot : public Plot {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double line_width READ line_width WRITE set_line_width NOTIFY line_widthChanged)

 public:
  explicit LinePlot(QObject* parent = nullptr);
  LinePlot(double line_width, QObject* parent);
  double line_width() const { return line_width_; }
  void set_line_width(double w);
  void paint(QPainter& painter, double height) const override;

 signals:
  void line_widthChanged();

 protected:
  void build_geometry() override;
  bool antialiased_ = false;

 private:
  double line_width_;
};

// A LinePlot drawn anti-aliased.
class SmoothLinePlot : public LinePlot {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit SmoothLinePlot(QObject* parent = nullptr);
};

// Every point, with no window and no reduction, joined as `mode` says: "line_strip" (default), "lines"
// (pairs), "line_loop" or "points". Scales are 0 when a range is empty.
class MeshLinePlot : public Plot {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString mode READ mode WRITE set_mode NOTIFY modeChanged)

 public:
  explicit MeshLinePlot(QObject* parent = nullptr);
  QString mode() const { return mode_; }
  void set_mode(const QString& m);
  void paint(QPainter& painter, double height) const override;

 signals:
  void modeChanged();

 protected:
  void build_geometry() override;
  // Maps one point to the screen with the mesh scales; false when y is missing.
  bool map_point(std::size_t i, QPointF& out) const;
  void mesh_scales(double& sx, double& sy) const;
  QString mode_ = QStringLiteral("line_strip");
};

// A vertical segment from y = 0 up to every point.
class MeshStemPlot : public MeshLinePlot {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit MeshStemPlot(QObject* parent = nullptr);

 protected:
  void build_geometry() override;
};

}  // namespace velquist
