// The star display's glyphs and colours, and the rating a touch sets.
#include "uix/md_icons.h"
#include "widgets/presets/star_rating.h"

#include <gtest/gtest.h>

using namespace velquist;

namespace star_rating_test {

// "F" a filled full star, "H" a filled half star, "e" an uncounted (empty-coloured) full star.
std::string pattern(double rating, int max_stars = 5) {
  std::string out;
  for (int i = 0; i < max_stars; ++i) {
    const StarGlyph g = star_glyph(rating, i);
    out += !g.filled ? 'e' : g.half ? 'H' : 'F';
  }
  return out;
}

TEST(StarRating, GlyphsAndColoursByRating) {
  struct Case {
    double rating;
    const char* expected;
  } cases[] = {
      {0, "eeeee"},   {5, "FFFFF"},   {0.5, "Heeee"}, {3.0, "FFFee"}, {3.2, "FFFee"},
      {3.5, "FFFHe"}, {3.9, "FFFHe"}, {4.49, "FFFFe"}, {1, "Feeee"},  {7, "FFFFF"},
  };
  for (const auto& c : cases) EXPECT_EQ(pattern(c.rating), c.expected) << c.rating;
}

TEST(StarRating, RichTextColoursEachGlyph) {
  const QString text = star_line_rich_text(1.5, 3, QColor("#fbbf24"), QColor("#606060"));
  const QString full = MdIcons::glyph(FULL_STAR_ICON);
  const QString half = MdIcons::glyph(HALF_STAR_ICON);
  ASSERT_FALSE(full.isEmpty());
  ASSERT_NE(full, half);
  EXPECT_EQ(text, "<font color=\"#fbbf24\">" + full + "</font><font color=\"#fbbf24\">" + half +
                      "</font><font color=\"#606060\">" + full + "</font>");
}

TEST(StarRating, TouchSetsTheStarUnderTheFinger) {
  struct Case {
    double x;
    double expected;
  } cases[] = {{0, 1}, {19.9, 1}, {20, 2}, {85, 5}, {99.9, 5}, {100, 2.5} /* the right edge keeps it */};
  for (const auto& c : cases) EXPECT_EQ(star_rating_for_touch(2.5, c.x, 100, 5), c.expected) << c.x;
}

}  // namespace star_rating_test
