#pragma once
// The chart widget: frame, ticks or grid lines, tick labels and axis titles around a clipped plot area
// that hosts any number of plots, each with its own y range on a shared x axis, and a vertical cursor line.
// Everything but the cursor is painted into one buffer image that the scene graph shows as one textured
// rectangle; the buffer is painted again only when something in it changed, at most once a frame.
#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QVariant>
#include <optional>
#include <vector>

#include "uix/graph/graph_ticks.h"
#include "uix/graph/plot.h"

namespace velquist {

class Graph : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double xmin MEMBER xmin_ NOTIFY xminChanged)
  Q_PROPERTY(double xmax MEMBER xmax_ NOTIFY xmaxChanged)
  Q_PROPERTY(double ymin MEMBER ymin_ NOTIFY yminChanged)
  Q_PROPERTY(double ymax MEMBER ymax_ NOTIFY ymaxChanged)
  Q_PROPERTY(bool xlog MEMBER xlog_ NOTIFY xlogChanged)
  Q_PROPERTY(bool ylog MEMBER ylog_ NOTIFY ylogChanged)
  Q_PROPERTY(double x_ticks_major MEMBER x_ticks_major_ NOTIFY x_ticks_majorChanged)
  Q_PROPERTY(double y_ticks_major MEMBER y_ticks_major_ NOTIFY y_ticks_majorChanged)
  Q_PROPERTY(double x_ticks_minor MEMBER x_ticks_minor_ NOTIFY x_ticks_minorChanged)
  Q_PROPERTY(double y_ticks_minor MEMBER y_ticks_minor_ NOTIFY y_ticks_minorChanged)
  Q_PROPERTY(bool x_grid MEMBER x_grid_ NOTIFY x_gridChanged)
  Q_PROPERTY(bool y_grid MEMBER y_grid_ NOTIFY y_gridChanged)
  Q_PROPERTY(bool x_grid_label MEMBER x_grid_label_ NOTIFY x_grid_labelChanged)
  Q_PROPERTY(bool y_grid_label MEMBER y_grid_label_ NOTIFY y_grid_labelChanged)
  Q_PROPERTY(QString xlabel MEMBER xlabel_ NOTIFY xlabelChanged)
  Q_PROPERTY(QString ylabel MEMBER ylabel_ NOTIFY ylabelChanged)
  Q_PROPERTY(double padding MEMBER padding_ NOTIFY paddingChanged)
  Q_PROPERTY(double font_size MEMBER font_size_ NOTIFY font_sizeChanged)
  Q_PROPERTY(QString precision MEMBER precision_ NOTIFY precisionChanged)
  Q_PROPERTY(bool draw_border MEMBER draw_border_ NOTIFY draw_borderChanged)
  Q_PROPERTY(QVariantMap label_options MEMBER label_options_ NOTIFY label_optionsChanged)
  Q_PROPERTY(QColor tick_color MEMBER tick_color_ NOTIFY tick_colorChanged)
  Q_PROPERTY(QColor background_color MEMBER background_color_ NOTIFY background_colorChanged)
  Q_PROPERTY(QColor border_color MEMBER border_color_ NOTIFY border_colorChanged)
  Q_PROPERTY(QColor marker_color MEMBER marker_color_ NOTIFY marker_colorChanged)
  // The cursor line's x value; undefined hides the line.
  Q_PROPERTY(QVariant marker_x READ marker_x_variant WRITE set_marker_x_variant RESET reset_marker_x NOTIFY
                 marker_xChanged)
  Q_PROPERTY(QList<QObject*> plots READ plots_objects NOTIFY plotsChanged)
  // The plot area in item coordinates (y down).
  Q_PROPERTY(QRectF plot_area READ plot_area NOTIFY layoutChanged)

 public:
  explicit Graph(QQuickItem* parent = nullptr);
  ~Graph() override;

  Q_INVOKABLE void add_plot(velquist::Plot* plot);
  Q_INVOKABLE void remove_plot(velquist::Plot* plot);
  const std::vector<QPointer<Plot>>& plots() const { return plots_; }

  void set_xrange(double xmin, double xmax);
  void set_yrange(double ymin, double ymax);
  std::optional<double> marker_x() const { return marker_x_; }
  void set_marker_x(std::optional<double> v);

  // What the last layout made of the axes (for tests and callers that align with the grid).
  const graph::Ticks& x_ticks() const { return x_ticks_; }
  const graph::Ticks& y_ticks() const { return y_ticks_; }
  Q_INVOKABLE QStringList x_tick_labels() const;
  Q_INVOKABLE QStringList y_tick_labels() const;
  QRectF plot_area() const;
  // The cursor line's x in item coordinates, when one is drawn.
  std::optional<double> cursor_x() const { return cursor_x_; }
  // The buffer as last painted.
  const QImage& buffer() const { return buffer_; }

  // printf-style formatting of one tick value; formats other than one floating-point conversion fall back
  // to "%g".
  static QString format_tick(const QString& precision, double value);

 signals:
  void xminChanged();
  void xmaxChanged();
  void yminChanged();
  void ymaxChanged();
  void xlogChanged();
  void ylogChanged();
  void x_ticks_majorChanged();
  void y_ticks_majorChanged();
  void x_ticks_minorChanged();
  void y_ticks_minorChanged();
  void x_gridChanged();
  void y_gridChanged();
  void x_grid_labelChanged();
  void y_grid_labelChanged();
  void xlabelChanged();
  void ylabelChanged();
  void paddingChanged();
  void font_sizeChanged();
  void precisionChanged();
  void draw_borderChanged();
  void label_optionsChanged();
  void tick_colorChanged();
  void background_colorChanged();
  void border_colorChanged();
  void marker_colorChanged();
  void marker_xChanged();
  void plotsChanged();
  void layoutChanged();

 protected:
  void updatePolish() override;
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
  void geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private:
  struct Label {
    QString text;
    double x = 0, y = 0;  // bottom-left corner, graph coordinates (y up)
    double w = 0, h = 0;
  };

  QList<QObject*> plots_objects() const;
  QVariant marker_x_variant() const { return marker_x_ ? QVariant(*marker_x_) : QVariant(); }
  void set_marker_x_variant(const QVariant& v);
  void reset_marker_x() { set_marker_x(std::nullopt); }

  void full_redraw();
  void relayout();
  void repaint();
  void schedule();
  void compute_ticks();
  void layout();
  void place_cursor();
  void paint_buffer();
  QFont label_font() const;
  QColor label_color() const;

  // Properties.
  double xmin_ = 0.0, xmax_ = 100.0, ymin_ = 0.0, ymax_ = 100.0;
  bool xlog_ = false, ylog_ = false;
  double x_ticks_major_ = 0, y_ticks_major_ = 0, x_ticks_minor_ = 0, y_ticks_minor_ = 0;
  bool x_grid_ = false, y_grid_ = false, x_grid_label_ = false, y_grid_label_ = false;
  QString xlabel_, ylabel_;
  double padding_;
  double font_size_;
  QString precision_ = QStringLiteral("%g");
  bool draw_border_ = true;
  QVariantMap label_options_;
  QColor tick_color_ = QColor::fromRgbF(0.25f, 0.25f, 0.25f, 1.0f);
  QColor background_color_ = QColor::fromRgbF(0, 0, 0, 0);
  QColor border_color_ = QColor::fromRgbF(1, 1, 1, 1);
  QColor marker_color_ = QColor::fromRgbF(1, 1, 1, 0.5f);
  std::optional<double> marker_x_;

  std::vector<QPointer<Plot>> plots_;

  // What the last layout computed.
  graph::Ticks x_ticks_, y_ticks_;
  std::vector<Label> x_labels_, y_labels_;
  std::optional<Label> x_title_, y_title_;
  double px0_ = 0, py0_ = 0, px1_ = 0, py1_ = 0;  // plot rectangle, graph coordinates (y up)
  std::optional<double> cursor_x_;

  bool ticks_dirty_ = true;
  bool layout_dirty_ = true;
  bool buffer_dirty_ = true;
  bool texture_dirty_ = true;
  bool in_polish_ = false;
  QImage buffer_;
  QImage spare_;
};

}  // namespace velquist
