#include "bubble_placement.h"

#include <algorithm>

namespace velquist {

QPointF clamp_bubble(QPointF pos, QSizeF bubble, QRectF window) {
  double x = pos.x();
  double y = pos.y();
  if (x + bubble.width() > window.right()) x = window.right() - bubble.width();
  x = std::max(x, window.left());
  y = std::max(y, window.top());
  return {x, y};
}

QPointF bubble_center_below(QRectF widget, QSizeF bubble, QRectF window) {
  const double x = widget.center().x() - bubble.width() / 2;
  double bottom = widget.top();
  // Too close to the window's bottom: keep the bubble's height of room under it.
  if (window.bottom() - widget.top() < bubble.height()) bottom = window.bottom() - bubble.height();
  return clamp_bubble({x, bottom - bubble.height()}, bubble, window);
}

QPointF bubble_center_above(QRectF widget, QSizeF bubble, QRectF window) {
  const QPointF c = widget.center();
  return clamp_bubble({c.x() - bubble.width() / 2, c.y() - bubble.height()}, bubble, window);
}

QPointF bubble_center_on(QRectF widget, QSizeF bubble, QRectF window) {
  const QPointF c = widget.center();
  return clamp_bubble({c.x() - bubble.width() / 2, c.y() - bubble.height() / 2}, bubble, window);
}

QPointF bubble_point_at(QRectF widget, QSizeF bubble, QRectF window, const QString& arrow_side) {
  const QPointF c = widget.center();
  QPointF p(c.x() - bubble.width() / 2, c.y() - bubble.height() / 2);
  if (arrow_side == QLatin1String("bottom")) p.setY(widget.top() - bubble.height());
  else if (arrow_side == QLatin1String("top")) p.setY(widget.bottom());
  else if (arrow_side == QLatin1String("left")) p.setX(widget.right());
  else if (arrow_side == QLatin1String("right")) p.setX(widget.left() - bubble.width());
  p.setX(std::max(window.left(), std::min(p.x(), window.right() - bubble.width())));
  p.setY(std::max(window.top(), std::min(p.y(), window.bottom() - bubble.height())));
  return p;
}

QRectF bubble_center_on_limited(QRectF widget, QSizeF bubble, QRectF window) {
  // In the widget's own coordinates: its centre is at half its size; the window is moved likewise.
  const QRectF local_window = window.translated(-widget.topLeft());
  const QPointF c(widget.width() / 2, widget.height() / 2);
  QPointF p = clamp_bubble({c.x() - bubble.width() / 2, c.y() - bubble.height() / 2}, bubble, local_window);
  p.setY(std::min(p.y(), local_window.bottom() - bubble.height()));
  p.setY(std::max(p.y(), local_window.top()));
  return {p, bubble};
}

}  // namespace velquist
