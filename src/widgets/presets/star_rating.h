#pragma once
// The star display of cloud presets: max_stars outline stars in the empty colour, and over them one glyph
// per position (full, half or an uncounted full star). A position is coloured only when it shows a full or
// a half star, so 3.2 shows three stars and 3.5 and 3.9 three and a half. Interactive widgets take the
// rating from a touch: the star under the finger and all before it. StarRatingWidget.qml draws it.
#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velquist {

// Names in the shipped icon map.
inline constexpr const char* FULL_STAR_ICON = "star";
inline constexpr const char* HALF_STAR_ICON = "star-half";

struct StarGlyph {
  bool half = false;    // the half star, else a full one
  bool filled = false;  // in the filled colour
};

// The glyph of position i (from 0).
StarGlyph star_glyph(double rating, int index);
// The second line's rich text: each glyph in its own colour (hexadecimal).
QString star_line_rich_text(double rating, int max_stars, const QColor& filled, const QColor& empty);
// The rating a touch at x sets (text width w): the index x / (w / max_stars) truncated, plus one when it is
// below max_stars, clamped to 0 … max_stars; otherwise the previous rating.
double star_rating_for_touch(double previous, double x, double width, int max_stars);

class StarRating : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  Q_INVOKABLE QString outline(int max_stars, const QColor& empty) const;
  Q_INVOKABLE QString stars(double rating, int max_stars, const QColor& filled, const QColor& empty) const {
    return star_line_rich_text(rating, max_stars, filled, empty);
  }
  Q_INVOKABLE double touch(double previous, double x, double width, int max_stars) const {
    return star_rating_for_touch(previous, x, width, max_stars);
  }
};

}  // namespace velquist
