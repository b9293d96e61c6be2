#include "theme/color_scheme.h"

#include <algorithm>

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

// The fills that selected rows, filled buttons and the progress fill use: the text chosen for each is the
// scheme's own text colour that reads on it (WCAG's 4.5 for body text where either can reach it).
TEST(ColorScheme, TextOnAFillIsTheSchemeTextThatReadsOnIt) {
  const QColor dark = ColorScheme::to_qcolor(ColorScheme::get_dark_primary_text());
  const QColor light = ColorScheme::to_qcolor(ColorScheme::get_light_primary_text());
  struct Case {
    const char* fill;
    QColor text;
  } cases[] = {
      {"#80deea", dark},   // the Material dark theme's accent (Cyan 200): selected picker rows, filled buttons
      {"#00bcd4", dark},   // the scheme's accent (Cyan 500): the progress fill, a selected track row
      {"#ffcdd2", dark},   // light primary: the wizard's chosen device
      {"#ffffff", dark},
      {"#263238", light},  // BlueGray 900
      {"#151515", light},  // the theme's background
      {"#f44336", light},  // the scheme's primary (red): the status screen's menu
  };
  for (const auto& c : cases) {
    const QColor fill(c.fill);
    const QColor text = ColorScheme::text_on(fill);
    EXPECT_EQ(text, c.text) << c.fill;
    EXPECT_GE(ColorScheme::contrast_ratio(text, fill),
              std::max(ColorScheme::contrast_ratio(dark, fill), ColorScheme::contrast_ratio(light, fill)))
        << c.fill;
  }
  EXPECT_GE(ColorScheme::contrast_ratio(ColorScheme::text_on(QColor("#80deea")), QColor("#80deea")), 4.5);
  EXPECT_NEAR(ColorScheme::contrast_ratio(Qt::black, Qt::white), 21.0, 1e-9);
  // A faint fill over the dark background reads like the background.
  EXPECT_EQ(ColorScheme::text_on(QColor::fromRgbF(0, 0.74f, 0.83f, 0.1f)), light);
}
