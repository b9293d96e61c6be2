#pragma once
// Where a speech bubble goes relative to a widget. All rectangles are in the coordinates of the bubble's
// parent (y grows downwards): the widget's rectangle and the window's rectangle mapped into it.
#include <QObject>
#include <QQuickItem>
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

// Where a bubble goes beside the widget so that it covers neither the other bubbles given nor a control of the
// widget's form (each a rectangle in the same coordinates), nor the widget: `bodies` are the sizes its body
// may take, tried in order (its text on one line, then wrapped narrower), `arrow` what the arrow adds on its
// side. On each side in turn, below the widget (arrow side "top"), above it ("bottom"), right of it ("left")
// and left of it ("right"), as bubble_point_at places it, else moved along that side as far as its arrow,
// arrow_margin from its ends, still points at the widget's centre, inside the window. With stand_off, only
// on the widget's row, left or right of it beyond the controls beside it (left of the list whose field it
// is), for a bubble that names the widget it speaks of. Where no place is clear, the one that covers least,
// controls before other bubbles before the widget.
struct BubbleSpot {
  QPointF pos;
  QString arrow_side;
  QSizeF size;         // the body with its arrow
  bool clear = false;  // it covers nothing
};
BubbleSpot bubble_point_apart(QRectF widget, const QList<QSizeF>& bodies, double arrow, QRectF window,
                              const QList<QRectF>& others, const QList<QRectF>& controls, double arrow_margin,
                              bool stand_off = false);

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
  // {x, y, side, width, height, clear} of bubble_point_apart; bodies, others and controls: lists of sizes and
  // rectangles.
  Q_INVOKABLE QVariantMap point_apart(QRectF widget, const QVariantList& bodies, double arrow, QRectF window,
                                      const QVariantList& others, const QVariantList& controls, double arrow_margin,
                                      bool stand_off) const {
    QList<QSizeF> sizes;
    for (const QVariant& b : bodies) sizes << b.toSizeF();
    const BubbleSpot spot =
        bubble_point_apart(widget, sizes, arrow, window, rects(others), rects(controls), arrow_margin, stand_off);
    return {{"x", spot.pos.x()},          {"y", spot.pos.y()},           {"side", spot.arrow_side},
            {"width", spot.size.width()}, {"height", spot.size.height()}, {"clear", spot.clear}};
  }
  // The controls of the form `anchor` lies in (the dialog it is in, else the window's content), in `host`'s
  // coordinates and as far as they are shown: buttons (a disabled one too: a SAVE that waits), fields,
  // lists, scroll bars with something to scroll, press areas and what says it keeps clear (`keep_clear`: a
  // form's message line), but not the anchor, what it holds, or what it lies in.
  Q_INVOKABLE QVariantList form_controls(QQuickItem* anchor, QQuickItem* host) const;

 private:
  static QList<QRectF> rects(const QVariantList& list) {
    QList<QRectF> out;
    for (const QVariant& r : list) out << r.toRectF();
    return out;
  }
};

}  // namespace velquist
