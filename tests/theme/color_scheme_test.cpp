#include "theme/color_scheme.h"

#include <gtest/gtest.h>

using velquist::ColorScheme;

TEST(ColorScheme, GettersGiveRgbaLists) {
  auto alert = ColorScheme::get_alert();
  EXPECT_DOUBLE_EQ(alert[0], 1.0);
  EXPECT_DOUBLE_EQ(alert[1], 0.8);
  EXPECT_DOUBLE_EQ(alert[2], 0.0);
  EXPECT_DOUBLE_EQ(alert[3], 1.0);
  auto shadow = ColorScheme::get_shadow();
  EXPECT_DOUBLE_EQ(shadow[3], 13.0 / 255.0);
  auto a = ColorScheme::get_primary();
  auto b = ColorScheme::get_primary();
  a[0] = 0;
  EXPECT_NE(a, b) << "each call gives its own list";
}
