/*
 * Converts between slider positions and filter alphas, and labels positions for display.
 */
#include "views/configuration/channels/smoothing.h"

#include <algorithm>
#include <cmath>

namespace velquist::smoothing {

// Position 0 gives 1.0, but position 1 already gives 0.0999999; 200000 gives 800000 / 1e7 = 0.08.
double alpha_from_position(int position) {
  if (position <= MIN_SMOOTHING_RANGE) return MIN_SMOOTHING;
  // Dividing by the exact 1e7 keeps alphas like 0.08 free of a binary tail in the written configuration.
  return static_cast<double>(MAX_SMOOTHING_RANGE - std::min(position, MAX_SMOOTHING_RANGE)) /
         (1.0 / ALPHA_SMOOTHING_FACTOR);
}

int position_from_alpha(double alpha) {
  if (alpha == MIN_SMOOTHING || !std::isfinite(alpha)) return MIN_SMOOTHING_RANGE;
  // 0.08 goes back to 200000; 0.5 works out at -4000000 and is clamped to 0.
  const double position = MAX_SMOOTHING_RANGE - alpha / ALPHA_SMOOTHING_FACTOR;
  return static_cast<int>(std::clamp<double>(std::round(position), MIN_SMOOTHING_RANGE, MAX_SMOOTHING_RANGE));
}

QString label(int position) {
  if (position <= MIN_SMOOTHING_RANGE) return QStringLiteral("Min");
  if (position >= MAX_SMOOTHING_RANGE) return QStringLiteral("Max");
  // The cast drops the fraction: 999999 shows "99".
  return QString::number(static_cast<int>(position / (MAX_SMOOTHING_RANGE * DISPLAY_SCALING)));
}

}  // namespace velquist::smoothing
