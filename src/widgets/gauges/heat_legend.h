#pragma once
// The heat legend: the colour key beside gauges that colour points by a third value (scatter plot, track
// map, thermal image). A vertical bar from blue at the minimum (bottom) to red at the maximum (top), with
// the two values and a title beside it. HeatLegend.qml lays it out; the bar is one texture of one pixel
// row per bar row, built again only when the bar's size or enabled state changes.
#include "util/colorgradient.h"

#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace velquist {

// A legend value: a whole number without decimals (7.0 is "7"), any other as it is.
QString heat_legend_value_text(double value);

class HeatLegend : public QQuickItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(HeatLegendBase)
  Q_PROPERTY(double min_value READ min_value WRITE set_min_value NOTIFY min_valueChanged)
  Q_PROPERTY(double max_value READ max_value WRITE set_max_value NOTIFY max_valueChanged)
  Q_PROPERTY(QString title READ title WRITE set_title NOTIFY titleChanged)
  Q_PROPERTY(QString min_text READ min_text NOTIFY min_valueChanged)
  Q_PROPERTY(QString max_text READ max_text NOTIFY max_valueChanged)

 public:
  using QQuickItem::QQuickItem;
  double min_value() const { return min_value_; }
  void set_min_value(double v);
  double max_value() const { return max_value_; }
  void set_max_value(double v);
  QString title() const { return title_; }
  void set_title(const QString& t);
  QString min_text() const { return heat_legend_value_text(min_value_); }
  QString max_text() const { return heat_legend_value_text(max_value_); }

 signals:
  void min_valueChanged();
  void max_valueChanged();
  void titleChanged();

 private:
  double min_value_ = 0;
  double max_value_ = 0;
  QString title_;
};

// The colour bar. While disabled it keeps its last drawing, whatever its size becomes.
class HeatLegendBar : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit HeatLegendBar(QQuickItem* parent = nullptr);
  // The colours of a bar `height` whole pixel rows high, the bottom row first: row i is the heat colour
  // of i / height, fully opaque.
  static std::vector<Rgb8> row_colors(int height);
  // The rows as last drawn (bottom first).
  const std::vector<Rgb8>& rows() const { return rows_; }

 protected:
  void geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

 private:
  void redraw();
  std::vector<Rgb8> rows_;
  QImage image_;
  bool texture_dirty_ = false;
};

}  // namespace velquist
