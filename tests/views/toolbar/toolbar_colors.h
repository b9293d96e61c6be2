#pragma once
// The toolbar's indicator colours as the toolbar tests expect them (RGBA, components 0..1).
#include "util/color.h"

namespace velquist::test::toolbar_colors {

inline const Rgba GREEN{0.0, 1.0, 0.0, 1.0};
inline const Rgba RED{1.0, 0.0, 0.0, 1.0};
inline const Rgba YELLOW{1.0, 1.0, 0.0, 1.0};
inline const Rgba ORANGE{1.0, 0.64, 0.0, 1.0};
inline const Rgba DIM_GREEN{0.0, 1.0, 0.0, 0.2};
inline const Rgba GREY{0.3, 0.3, 0.3, 0.2};
inline const Rgba RX_BRIGHT{0.0, 0.8, 1.0, 1.0};
inline const Rgba RX_DIM{0.0, 0.8, 1.0, 0.2};

}  // namespace velquist::test::toolbar_colors
