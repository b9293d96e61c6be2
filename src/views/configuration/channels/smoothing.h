#pragma once
// The smoothing slider of the analog and accel/gyro editors: positions 0 to 1,000,000 stand for the
// filter's alpha, 1.0 (no smoothing) at "Min" down to 0 at "Max".
#include <QString>

namespace velquist::smoothing {

inline constexpr int MIN_SMOOTHING_RANGE = 0;
inline constexpr int MAX_SMOOTHING_RANGE = 1000000;
inline constexpr double ALPHA_SMOOTHING_FACTOR = 0.0000001;
inline constexpr double DISPLAY_SCALING = 0.01;
inline constexpr double MIN_SMOOTHING = 1.0;

// The alpha a slider position stands for.
double alpha_from_position(int position);
// The slider position of a stored alpha; one outside the slider's range puts it at the nearest end.
int position_from_alpha(double alpha);
// "Min", "Max", or the whole part of the position in hundredths of the range.
QString label(int position);

}  // namespace velquist::smoothing
