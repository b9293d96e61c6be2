#include "bubble_placement.h"

#include <algorithm>
#include <cmath>
#include <vector>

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

BubbleSpot bubble_point_apart(QRectF widget, QSizeF bubble, QRectF window, const QList<QRectF>& others,
                              double arrow_margin) {
  constexpr double gap = 2;
  const double cx = widget.center().x();
  const auto free = [&](QPointF p) {
    const QRectF r(p, bubble);
    return std::none_of(others.begin(), others.end(),
                        [&](const QRectF& o) { return r.intersects(o.adjusted(-gap, -gap, gap, gap)); });
  };
  // Along its side the bubble may go as far as its arrow stays on the widget's centre, inside the window.
  const double lowest = std::max(window.left(), cx + arrow_margin - bubble.width());
  const double highest = std::min(window.right() - bubble.width(), cx - arrow_margin);
  for (const char* side : {"top", "bottom"}) {
    const QPointF base = bubble_point_at(widget, bubble, window, QLatin1String(side));
    std::vector<double> xs{base.x()};
    for (const QRectF& o : others) {
      xs.push_back(o.right() + gap + 1);
      xs.push_back(o.left() - gap - 1 - bubble.width());
    }
    std::stable_sort(xs.begin(), xs.end(),
                     [&](double a, double b) { return std::abs(a - base.x()) < std::abs(b - base.x()); });
    for (const double x : xs) {
      if (x != base.x() && (x < lowest || x > highest)) continue;
      if (free({x, base.y()})) return {{x, base.y()}, QLatin1String(side)};
    }
  }
  // No room beside the widget: below it, under the bubbles it would cover.
  QPointF p = bubble_point_at(widget, bubble, window, QStringLiteral("top"));
  for (bool moved = true; moved;) {
    moved = false;
    for (const QRectF& o : others) {
      if (QRectF(p, bubble).intersects(o.adjusted(-gap, -gap, gap, gap))) {
        p.setY(o.bottom() + gap + 1);
        moved = true;
      }
    }
  }
  return {p, QStringLiteral("top")};
}

}  // namespace velquist
