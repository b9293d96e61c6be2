/*
 * Turns a rating into a row of coloured icon glyphs and a touch position back into a rating,
 * keeping no state.
 */
#include "widgets/presets/star_rating.h"

#include "uix/md_icons.h"

#include <algorithm>
#include <cmath>

namespace velquist {

namespace {
QString glyph_text(const char* icon, const QColor& colour) {
  return QStringLiteral("<font color=\"%1\">%2</font>").arg(colour.name(QColor::HexRgb), MdIcons::glyph(QString::fromLatin1(icon)));
}
}  // namespace

StarGlyph star_glyph(double rating, int index) {
  StarGlyph g;
  if (rating >= index + 1) {
    g.filled = true;
  } else if (rating >= index + 0.5) {
    // A rating of 3.7 at index 3 misses 4 but reaches 3.5, so the fourth star is half.
    g.half = true;
    g.filled = true;
  }
  return g;
}

QString star_line_rich_text(double rating, int max_stars, const QColor& filled, const QColor& empty) {
  QString out;
  for (int i = 0; i < max_stars; ++i) {
    const StarGlyph g = star_glyph(rating, i);
    out += glyph_text(g.half ? HALF_STAR_ICON : FULL_STAR_ICON, g.filled ? filled : empty);
  }
  return out;
}

QString StarRating::outline(int max_stars, const QColor& empty) const {
  QString out;
  for (int i = 0; i < max_stars; ++i) out += glyph_text(FULL_STAR_ICON, empty);
  return out;
}

double star_rating_for_touch(double previous, double x, double width, int max_stars) {
  if (max_stars <= 0 || width <= 0) return previous;
  double rating = previous;
  const double w = width / max_stars;
  // With width 100 and 5 stars, x = 45 gives index 2 and rating 3, while x = 100 gives index 5 and
  // keeps the previous rating.
  const auto index = static_cast<long long>(std::trunc(x / w));
  if (index < max_stars) rating = static_cast<double>(index + 1);
  return std::clamp(rating, 0.0, static_cast<double>(max_stars));
}

}  // namespace velquist
