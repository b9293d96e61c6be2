#pragma once
// Where a speech bubble goes relative to a widget. All rectangles are in the coordinates of the bubble's
// parent (y grows downwards): the widget's rectangle and the window's rectangle mapped into it.
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace velquist {

// Bubble above the widget with its bottom edge on the widget's top edge; when the widget's top edge is
// less than the bubble's height above the window's bottom, the bubble's bottom edge goes that height
// above the window's bottom instead. Then the window clamps.
QPointF bubble_center_below(QRectF widget, QSizeF bubble, QRectF window);
// Bubble with its bottom edge at the widget's centre.
QPointF bubble_center_above(QRectF widget, QSizeF bubble, QRectF window);
// Bubble centred on the widget.
QPointF bubble_center_on(QRectF widget, QSizeF bubble, QRectF window);
// The centred box in the widget's own coordinates, kept inside the window on all four sides
// (the bubble's limit box).
QRectF bubble_center_on_limited(QRectF widget, QSizeF bubble, QRectF window);

// Bubble beside the widget, pointing at it: `arrow_side` is the bubble's side that carries the arrow
// ("bottom": the bubble above the widget, its bottom edge on the widget's top edge; "top": below it;
// "left": right of it; "right": left of it), centred on the widget along that side, then kept wholly
// inside the window.
QPointF bubble_point_at(QRectF widget, QSizeF bubble, QRectF window, const QString& arrow_side);

// Where a bubble goes beside the widget so that it covers none of the other bubbles given (each a rectangle in
// the same coordinates): below the widget (arrow side "top") as bubble_point_at places it, else moved along
// that side as far as its arrow, arrow_margin from its ends, still points at the widget's centre, inside the
// window; else above it ("bottom") the same way; where neither has room, below the widget and below the
// bubbles it would cover there.
struct BubbleSpot {
  QPointF pos;
  QString arrow_side;
};
BubbleSpot bubble_point_apart(QRectF widget, QSizeF bubble, QRectF window, const QList<QRectF>& others,
                              double arrow_margin);

// The window clamps: the left edge not left of the window, the right edge not past its right edge,
// the top edge not above its top.
QPointF clamp_bubble(QPointF pos, QSizeF bubble, QRectF window);

class BubblePlacement : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  Q_INVOKABLE QPointF center_below(QRectF widget, QSizeF bubble, QRectF window) const {
    return bubble_center_below(widget, bubble, window);
  }
  Q_INVOKABLE QPointF center_above(QRectF widget, QSizeF bubble, QRectF window) const {
    return bubble_center_above(widget, bubble, window);
  }
  Q_INVOKABLE QPointF center_on(QRectF widget, QSizeF bubble, QRectF window) const {
    return bubble_center_on(widget, bubble, window);
  }
  Q_INVOKABLE QPointF point_at(QRectF widget, QSizeF bubble, QRectF window, const QString& arrow_side) const {
    return bubble_point_at(widget, bubble, window, arrow_side);
  }
  Q_INVOKABLE QRectF center_on_limited(QRectF widget, QSizeF bubble, QRectF window) const {
    return bubble_center_on_limited(widget, bubble, window);
  }
  // {x, y, side} of bubble_point_apart; others: a list of rectangles.
  Q_INVOKABLE QVariantMap point_apart(QRectF widget, QSizeF bubble, QRectF window, const QVariantList& others,
                                      double arrow_margin) const {
    QList<QRectF> rects;
    for (const QVariant& o : others) rects << o.toRectF();
    const BubbleSpot spot = bubble_point_apart(widget, bubble, window, rects, arrow_margin);
    return {{"x", spot.pos.x()}, {"y", spot.pos.y()}, {"side", spot.arrow_side}};
  }
};

}  // namespace velquist
