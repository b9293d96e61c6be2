/*
 * Checks the editing and the arithmetic of a time field. TimeFieldEdit holds text, a cursor and a
 * selection and edits by overwriting: digits replace digits, separators are stepped over and
 * deleted digits become zero, so the layout keeps its shape. The offset functions turn such text
 * into minutes as a double and back, to the millisecond, and step_offset moves that value by a
 * second.
 */
#include "util/time_field.h"

#include <gtest/gtest.h>

#include <vector>

using namespace velquist::timefield;

namespace {

TimeFieldEdit at(const QString& text, int cursor) {
  TimeFieldEdit e;
  e.text = text;
  e.cursor = cursor;
  return e;
}

struct KeyCase {
  const char* what;
  QString text;
  int cursor;
  char key;  // a character, 'B' backspace, 'D' delete
  QString out;
  int out_cursor;
};

}  // namespace

// Columns count from 0 and the cursor stands before its column. Backspace at 4 in 12:34.567 zeroes
// column 3, giving 12:04.567, and goes on past the colon to 2 rather than stopping at 3. An hour
// in front limits the tens of minutes: 7 is taken in 00:00.000, but 6 is refused in 1:15:00.000.
TEST(TimeFieldEdit, Keys) {
  const std::vector<KeyCase> cases = {
      {"digit overwrites", "00:00.000", 0, '1', "10:00.000", 1},
      {"over a colon the next digit is written", "00:00.000", 2, '3', "00:30.000", 4},
      {"over a point likewise", "00:00.000", 5, '4', "00:00.400", 7},
      {"tens of seconds refuse 7", "00:00.000", 3, '7', "00:00.000", 3},
      {"tens of seconds take 5", "00:00.000", 3, '5', "00:50.000", 4},
      {"tens of minutes take 6 to 9: an hour or more", "00:00.000", 0, '7', "70:00.000", 1},
      {"letters are refused", "00:00.000", 1, 'a', "00:00.000", 1},
      {"at the end the last digit is replaced", "00:00.000", 9, '9', "00:00.009", 9},
      {"minus at column 0", "00:00.000", 0, '-', "-00:00.000", 1},
      {"no second minus", "-00:00.000", 0, '-', "-00:00.000", 0},
      {"minus elsewhere refused", "00:00.000", 3, '-', "00:00.000", 3},
      {"backspace at 0", "12:34.567", 0, 'B', "12:34.567", 0},
      {"backspace after colon", "12:34.567", 3, 'B', "12:34.567", 3},
      {"backspace after point", "12:34.567", 6, 'B', "12:34.567", 6},
      {"backspace after leading minus", "-12:34.567", 1, 'B', "12:34.567", 0},
      {"backspace zeroes a digit", "12:34.567", 2, 'B', "10:34.567", 1},
      {"backspace hops over a separator", "12:34.567", 4, 'B', "12:04.567", 2},
      {"backspace at the end", "12:34.567", 9, 'B', "12:34.560", 8},
      {"delete on a colon moves past it", "12:34.567", 2, 'D', "12:34.567", 3},
      {"delete on leading minus", "-12:34.567", 0, 'D', "12:34.567", 0},
      {"delete zeroes and hops a separator", "12:34.567", 1, 'D', "10:34.567", 3},
      {"delete zeroes a digit", "12:34.567", 6, 'D', "12:34.067", 7},
      {"delete on the last digit stays", "12:34.567", 8, 'D', "12:34.560", 8},
      {"an hour's digit overwrites", "1:15:00.000", 0, '2', "2:15:00.000", 1},
      {"past the hour's colon, tens of minutes refuse 6", "1:15:00.000", 1, '6', "1:15:00.000", 1},
  };
  for (const auto& c : cases) {
    auto e = at(c.text, c.cursor);
    if (c.key == 'B') {
      e.backspace();
    } else if (c.key == 'D') {
      e.del();
    } else {
      e.type(QLatin1Char(c.key));
    }
    EXPECT_EQ(e.text, c.out) << c.what;
    EXPECT_EQ(e.cursor, c.out_cursor) << c.what;
  }
}

// The selection covers the first 5 of 9 characters, yet backspace resets the whole field: no digit
// outside the selection is kept.
TEST(TimeFieldEdit, SelectionBlocksTypingAndRemovingItResets) {
  auto e = at("12:34.567", 3);
  e.selection_start = 0;
  e.selection_end = 5;
  EXPECT_FALSE(e.type('1'));
  EXPECT_EQ(e.text, "12:34.567");
  EXPECT_TRUE(e.backspace());
  EXPECT_EQ(e.text, "00:00.000");
  EXPECT_FALSE(e.has_selection());
}

// Seven digits fill nine columns: 01 leaves the cursor on the colon, so 3 lands behind it, and 2
// lands behind the point in the same way.
TEST(TimeFieldEdit, TypingADigitSequence) {
  auto e = at("00:00.000", 0);
  EXPECT_TRUE(e.type_text("0130250"));
  EXPECT_EQ(e.text, "01:30.250");
}

TEST(TimeOffset, Format) {
  // Values are minutes. 59 minutes and 59.9996 seconds round to 60.000 seconds, which must carry
  // through the minutes into 1:00:00.000.
  const std::vector<std::pair<double, QString>> cases = {
      {0, "00:00.000"},
      {1.5, "01:30.000"},
      {-0.0175, "-00:01.050"},
      // From an hour on the hours come first: no hour is dropped.
      {75, "1:15:00.000"},
      {-600.5, "-10:00:30.000"},
      {60, "1:00:00.000"},
      {59.0 + 59.9996 / 60, "1:00:00.000"},
      {0.5 / 60, "00:00.500"},
      {0.05 / 60, "00:00.050"},
      // Less than half a millisecond below a whole minute: whole milliseconds, never ":60.000".
      {2.0 - 0.0004 / 60, "02:00.000"},
      {59.0 / 60 + 0.9996 / 60, "01:00.000"},
  };
  for (const auto& [minutes, text] : cases) EXPECT_EQ(format_offset(minutes), text) << minutes;
}

TEST(TimeOffset, Parse) {
  EXPECT_DOUBLE_EQ(*parse_offset("01:30.000"), 1.5);
  EXPECT_DOUBLE_EQ(*parse_offset("-00:01.050"), -1.05 / 60);
  EXPECT_DOUBLE_EQ(*parse_offset("00:50.000"), 50.0 / 60);
  // The digits after the point count whole milliseconds.
  EXPECT_DOUBLE_EQ(*parse_offset("1:2.3"), 1 + 2.0 / 60 + 3.0 / 60000);
  EXPECT_EQ(format_offset(*parse_offset("1:2.3")), "01:02.003");
  EXPECT_FALSE(parse_offset("1:2"));
  EXPECT_FALSE(parse_offset("abc"));
  // Three digits of minutes are refused; 100 minutes are written 1:40:00.000.
  EXPECT_FALSE(parse_offset("100:00.000"));
  EXPECT_DOUBLE_EQ(*parse_offset("1:15:00.000"), 75);
  // The minus applies to hours, minutes and seconds together: 2 h 0 min 30.5 s is about 120.508
  // minutes, negated.
  EXPECT_DOUBLE_EQ(*parse_offset("-2:00:30.500"), -(120 + 30.5 / 60));
  EXPECT_EQ(format_offset(*parse_offset("1:15:00.000")), "1:15:00.000");
  EXPECT_FALSE(parse_offset("1:2:3:00.000"));
  EXPECT_FALSE(parse_offset(""));
}

TEST(TimeOffset, StepsBySecondsRoundedToSixDecimals) {
  // A second is 1/60 = 0.016666... minutes, rounded to 0.016667. Stepping back leaves 0.00000033,
  // which rounds to 0. Two steps give 0.033334, or 2.00004 s, shown as 2.000.
  EXPECT_DOUBLE_EQ(step_offset(0, +1), 0.016667);
  EXPECT_DOUBLE_EQ(step_offset(0.016667, -1), 0.0);
  EXPECT_EQ(format_offset(step_offset(step_offset(0, 1), 1)), "00:02.000");
}
