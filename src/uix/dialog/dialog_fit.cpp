/*
 * Fits a dialog into its parent less a border on each side, trading lost width for height or the
 * reverse, and derives a brighter, opaque outline colour.
 */
#include "dialog_fit.h"

#include <QColor>

#include <algorithm>

namespace velquist {

QSizeF fit_dialog_size(QSizeF requested, QSizeF parent, double border_spacing) {
  const double avail_w = parent.width() - 2 * border_spacing;
  const double avail_h = parent.height() - 2 * border_spacing;
  const double w = requested.width();
  const double h = requested.height();
  const double width_shrink = std::max(0.0, w - avail_w);
  // With 400x780 available, 500x300 becomes 400x400, while 300x900 becomes 400x780.
  if (width_shrink > 0) {
    return {avail_w, std::min(h + width_shrink, avail_h)};
  }
  const double height_shrink = std::max(0.0, h - avail_h);
  return {std::min(w + height_shrink, avail_w), std::min(h, avail_h)};
}

QColor dialog_outline_color(const QColor& background) {
  // 0.2 becomes 0.45; 0.6 is capped at 1.
  auto scale = [](float c) { return std::min(1.0f, c * 2.25f); };
  return QColor::fromRgbF(scale(background.redF()), scale(background.greenF()), scale(background.blueF()), 1.0f);
}

}  // namespace velquist
