#include "bubble_placement.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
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

BubbleSpot bubble_point_apart(QRectF widget, const QList<QSizeF>& bodies, double arrow, QRectF window,
                              const QList<QRectF>& others, const QList<QRectF>& controls, double arrow_margin,
                              bool stand_off) {
  // Bubbles keep a little apart from each other; a control may be touched, never covered.
  constexpr double gap = 2;
  const auto area = [](const QRectF& a, const QRectF& b) {
    const QRectF i = a.intersected(b);
    return i.isEmpty() ? 0.0 : i.width() * i.height();
  };
  const auto cost = [&](const QRectF& r) {
    double c = 100 * area(r, widget);
    for (const QRectF& o : others) c += 10 * area(r, o.adjusted(-gap, -gap, gap, gap));
    for (const QRectF& o : controls) c += area(r, o);
    return c;
  };
  std::optional<BubbleSpot> best;
  double best_cost = 0;
  // The places of one size on one side, nearest first: `across` the places away from the widget (the
  // adjacent one first), each slid along the side as far as the arrow still points at the widget's centre.
  // True once one is clear.
  const auto try_side = [&](QSizeF body, const char* side, bool stand_off) {
    const bool vertical = side[0] == 't' || side[0] == 'b';
    const QSizeF size = vertical ? QSizeF(body.width(), body.height() + arrow) : QSizeF(body.width() + arrow, body.height());
    const QPointF base = bubble_point_at(widget, size, window, QLatin1String(side));
    const double centre = vertical ? widget.center().x() : widget.center().y();
    const double length = vertical ? size.width() : size.height();
    const double lowest = std::max(vertical ? window.left() : window.top(), centre + arrow_margin - length);
    const double highest =
        std::min(vertical ? window.right() - size.width() : window.bottom() - size.height(), centre - arrow_margin);
    const double start = vertical ? base.x() : base.y();
    std::vector<double> along{start};
    const auto edges = [&](const QRectF& o, double apart) {
      along.push_back((vertical ? o.right() : o.bottom()) + apart);
      along.push_back((vertical ? o.left() : o.top()) - apart - length);
    };
    for (const QRectF& o : others) edges(o, gap + 1);
    for (const QRectF& o : controls) edges(o, 0);
    std::stable_sort(along.begin(), along.end(),
                     [&](double a, double b) { return std::abs(a - start) < std::abs(b - start); });
    // Beside the widget; standing off, also beyond the controls on its row on that side (left of a list
    // whose field it is beside), still on the widget's row and inside the window.
    std::vector<double> across{vertical ? base.y() : base.x()};
    if (stand_off) {
      for (const QRectF& o : controls) {
        if (side[0] == 'r' && o.right() <= widget.left() && o.left() - size.width() >= window.left()) {
          across.push_back(o.left() - size.width());
        } else if (side[0] == 'l' && o.left() >= widget.right() && o.right() + size.width() <= window.right()) {
          across.push_back(o.right());
        }
      }
      std::stable_sort(across.begin() + 1, across.end(),
                       [&](double a, double b) { return std::abs(a - across[0]) < std::abs(b - across[0]); });
    }
    for (const double off : across) {
      for (const double a : along) {
        if (a != start && (a < lowest || a > highest)) continue;
        const QPointF pos = vertical ? QPointF(a, off) : QPointF(off, a);
        const BubbleSpot spot{pos, QLatin1String(side), size, false};
        const double c = cost(QRectF(pos, size));
        if (c == 0) {
          best = spot;
          best->clear = true;
          return true;
        }
        if (!best || c < best_cost) {
          best = spot;
          best_cost = c;
        }
      }
    }
    return false;
  };
  if (!stand_off) {
    // Beside the widget, at every size.
    for (const QSizeF& body : bodies) {
      for (const char* side : {"top", "bottom", "left", "right"}) {
        if (try_side(body, side, false)) return *best;
      }
    }
  } else {
    for (const QSizeF& body : bodies) {
      for (const char* side : {"right", "left"}) {
        if (try_side(body, side, true)) return *best;
      }
    }
  }
  return best.value_or(BubbleSpot{widget.bottomLeft(), QStringLiteral("top"), QSizeF(), false});
}

namespace {

// Whether the item is a control a user works (enabled or not, as a SAVE that waits is pressed once the form
// is mended): a button, a text, a list to choose from, a scroll bar with something to scroll, a press area,
// or an item that says it keeps clear (a form's message line).
bool works_as_control(const QQuickItem* item) {
  static const char* const kinds[] = {"QQuickAbstractButton", "QQuickTextInput", "QQuickTextEdit",
                                      "QQuickComboBox",       "QQuickSpinBox",   "QQuickSlider",
                                      "QQuickRangeSlider",    "QQuickDial"};
  if (std::any_of(std::begin(kinds), std::end(kinds), [&](const char* k) { return item->inherits(k); })) return true;
  if (item->inherits("QQuickScrollBar")) return item->property("size").toDouble() < 1;
  if (item->inherits("QQuickMouseArea")) return item->isEnabled() && (item->acceptedMouseButtons() & Qt::LeftButton);
  return item->property("keep_clear").toBool();
}

void gather_controls(QQuickItem* item, const QQuickItem* anchor, QQuickItem* host, QRectF clip_rect,
                     const QRectF& anchor_rect, QVariantList& out) {
  if (!item || item == anchor || !item->isVisible() || item->opacity() <= 0 || item->inherits("QQuickOverlay")) {
    return;
  }
  const QRectF r = item->mapRectToItem(host, QRectF(0, 0, item->width(), item->height()));
  if (item->clip()) clip_rect = clip_rect.intersected(r);
  if (clip_rect.isEmpty()) return;
  // An item the anchor lies in is its background, not a control beside it.
  if (!item->isAncestorOf(anchor) && works_as_control(item) && !r.contains(anchor_rect)) {
    const QRectF shown = r.intersected(clip_rect);
    if (!shown.isEmpty()) out << shown;
    return;
  }
  for (QQuickItem* child : item->childItems()) gather_controls(child, anchor, host, clip_rect, anchor_rect, out);
}

}  // namespace

QVariantList BubblePlacement::form_controls(QQuickItem* anchor, QQuickItem* host) const {
  QVariantList out;
  if (!anchor || !host || !anchor->window()) return out;
  // The form is the dialog the anchor lies in, else the window's own content.
  QQuickItem* form = anchor->window()->contentItem();
  for (QQuickItem* up = anchor->parentItem(); up; up = up->parentItem()) {
    if (up->inherits("QQuickPopupItem")) {
      form = up;
      break;
    }
  }
  const QRectF window = host->mapRectFromScene(QRectF(QPointF(0, 0), anchor->window()->size()));
  const QRectF anchor_rect = anchor->mapRectToItem(host, QRectF(0, 0, anchor->width(), anchor->height()));
  gather_controls(form, anchor, host, window, anchor_rect, out);
  return out;
}

}  // namespace velquist
