/*
 * Drives TimeEditorController through its three inputs (decimal value, typed text, step buttons)
 * and checks what it shows for each. The value is in minutes while the text counts minutes,
 * seconds and milliseconds, so fractions of the value differ from the text by a factor of 60.
 */
#include <gtest/gtest.h>

#include "uix/time_editor_controller.h"

using velquist::TimeEditorController;

TEST(TimeEditor, ShowsTheStoredOffset) {
  // -0.0175 minutes times 60 is -1.05 s, and the sign stands once before the whole text; at 75
  // minutes an hours part appears.
  const std::pair<double, const char*> cases[] = {
      {1.5, "01:30.000"}, {-0.0175, "-00:01.050"}, {75, "1:15:00.000"}, {0, "00:00.000"}};
  for (const auto& [minutes, text] : cases) {
    TimeEditorController t;
    t.set_decimal_time(minutes);
    EXPECT_EQ(t.formated_time(), text) << minutes;
  }
}

TEST(TimeEditor, ReadsTheFieldBackOnlyWhenItDiffers) {
  TimeEditorController t;
  int changes = 0;
  QObject::connect(&t, &TimeEditorController::decimal_timeChanged, [&] { ++changes; });
  t.field_text_changed("00:50.000");
  EXPECT_DOUBLE_EQ(t.decimal_time(), 50.0 / 60);
  EXPECT_EQ(t.formated_time(), "00:50.000");
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(t.helper_text().isEmpty()) << "the message line stays empty after a valid time";

  // A leading minus on zero is still zero.
  TimeEditorController z;
  z.field_text_changed("-00:00.000");
  EXPECT_DOUBLE_EQ(z.decimal_time(), 0);
  EXPECT_EQ(z.formated_time(), "00:00.000");

  // The digits after the point count milliseconds and are no decimal fraction: .3 reads as 3 ms
  // and comes back as .003.
  TimeEditorController p;
  p.field_text_changed("1:2.3");
  EXPECT_EQ(p.formated_time(), "01:02.003");

  // An offset of over an hour is read back whole.
  TimeEditorController h;
  h.set_decimal_time(75);
  h.field_text_changed("1:15:30.000");
  EXPECT_DOUBLE_EQ(h.decimal_time(), 75.5);
  EXPECT_FALSE(h.error());
}

TEST(TimeEditor, WrongTextShowsTheErrorAndKeepsTheValue) {
  TimeEditorController t;
  t.set_decimal_time(1.5);
  EXPECT_EQ(t.helper_text(), "Video time offset in MM:SS.sss");
  // Single digits pass, as in 1:2.3; what this text lacks is the milliseconds.
  t.field_text_changed("01:3");
  EXPECT_TRUE(t.error());
  EXPECT_EQ(t.error_text(), "Enter a time in the format MM:SS.sss");
  EXPECT_DOUBLE_EQ(t.decimal_time(), 1.5);
  t.field_text_changed("01:30.500");
  EXPECT_FALSE(t.error());
}

TEST(TimeEditor, ButtonsStepOneSecond) {
  TimeEditorController t;
  t.step(+1);
  EXPECT_EQ(t.formated_time(), "00:01.000");
  // 1/60 rounded to six decimals; the unrounded quotient would fail this comparison.
  EXPECT_DOUBLE_EQ(t.decimal_time(), 0.016667);
  t.step(-1);
  t.step(-1);
  EXPECT_EQ(t.formated_time(), "-00:01.000");
}
