/*
 * Builds a QColor from an RGBA list whose channels run from 0 to 1.
 */
#include "theme/app_theme.h"

namespace velquist {

QColor AppTheme::to_qcolor(const Rgba& c) {
  return QColor::fromRgbF(static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]),
                          static_cast<float>(c[3]));
}

}  // namespace velquist
