#include "dropdown_geometry.h"

#include "theme/metrics.h"

#include <algorithm>

namespace velquist {

DropdownGeometry dropdown_geometry(const DropdownRequest& r) {
  DropdownGeometry g;
  const double margin = r.border_margin;
  const double width = std::min(r.width_mult * dp(DROPDOWN_WIDTH_STEP_DP), r.window.width() - 2 * margin);
  const QPointF c = r.caller.center();
  // Start at the caller's centre; open downwards when the rows fit below, else upwards, limited to the
  // larger room.
  const double below = r.window.height() - margin - c.y();
  const double above = c.y() - margin;
  const double room = std::max(below, above);
  g.layer_height = std::max(0.0, std::min(r.rows_height, room));
  const double extra = dp(DROPDOWN_EXTRA_HEIGHT_DP);
  double x = std::clamp(c.x() - width / 2, margin, std::max(margin, r.window.width() - margin - width));

  if (r.position == "center") {
    g.target = QRectF(c.x() - width / 2, c.y() - g.layer_height / 2, width, g.layer_height);
  } else if (r.position == "bottom") {
    // above the caller, its bottom edge on the caller's top edge
    g.target = QRectF(c.x() - width / 2, r.caller.top() - g.layer_height, width, g.layer_height);
  } else if (r.position == "top") {
    // below the caller, its top edge on the caller's bottom edge
    g.target = QRectF(c.x() - width / 2, r.caller.bottom(), width, g.layer_height);
  } else {
    const double height = std::max(r.forced_height, g.layer_height);
    double top;
    if (r.forced_height > 0) {
      // The forced height reaches down from the start point; the extra height goes above it.
      top = c.y() + height - (height + extra);
    } else if (below >= g.layer_height || below >= above) {
      top = c.y();
    } else {
      top = c.y() - g.layer_height;
    }
    g.target = QRectF(x, top, width, height + extra);
  }
  g.start = QRectF(c, QSizeF(0, 0));
  g.scroll_bar = r.rows_height > std::max(r.forced_height, g.layer_height) + extra;
  return g;
}

QRectF dropdown_forced_resize(QRectF open_menu, double forced_height) {
  return QRectF(open_menu.left(), open_menu.top(), open_menu.width(), forced_height);
}

QVariantMap DropdownLayout::compute(QRectF caller, QSizeF window, double rows_height, double width_mult,
                                    double border_margin, double forced_height, const QString& position) const {
  DropdownRequest r{caller, window, rows_height, width_mult, border_margin, forced_height, position.toStdString()};
  const auto g = dropdown_geometry(r);
  return {{"start", g.start}, {"target", g.target}, {"layer_height", g.layer_height}, {"scroll_bar", g.scroll_bar}};
}

}  // namespace velquist
