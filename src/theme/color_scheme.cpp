/*
 * Chooses the text colour for a fill by comparing contrast ratios, which are worked out from
 * relative luminance.
 */
#include "theme/color_scheme.h"

#include "theme/app_theme.h"

#include <algorithm>
#include <cmath>

namespace velquist {

namespace {

// Relative luminance of an sRGB colour (0 black, 1 white).
double scheme_luminance(const QColor& c) {
  // Undoes the sRGB transfer curve, as luminance is a weighted sum of linear light; the three
  // weights add up to 1.
  const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

}  // namespace

// Taking the lighter colour as numerator makes the order of the arguments irrelevant.
double ColorScheme::contrast_ratio(const QColor& a, const QColor& b) {
  const double la = scheme_luminance(a), lb = scheme_luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ColorScheme::text_on(const QColor& fill) {
  QColor ground = fill;
  // Luminance ignores alpha, so a translucent fill is first blended with the background.
  if (fill.alphaF() < 1) {
    const QColor back = AppTheme::to_qcolor(AppTheme::default_background_color());
    const double a = fill.alphaF();
    ground = QColor::fromRgbF(float(fill.redF() * a + back.redF() * (1 - a)),
                              float(fill.greenF() * a + back.greenF() * (1 - a)),
                              float(fill.blueF() * a + back.blueF() * (1 - a)));
  }
  const QColor dark = to_qcolor(get_dark_primary_text());
  const QColor light = to_qcolor(get_light_primary_text());
  // On white, dark text scores about 13 and light text 1, so dark is returned; a tie goes to
  // light.
  return contrast_ratio(dark, ground) > contrast_ratio(light, ground) ? dark : light;
}

}  // namespace velquist
