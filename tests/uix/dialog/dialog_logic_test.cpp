// Text handling of the dialogs: kit markup, the number editor's checks and the name filter.
#include "uix/dialog/number_editor.h"
#include "uix/dialog/text_filter.h"
#include "uix/markup.h"

#include "support/desktop_locale.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velquist;

TEST(Markup, KitTagsBecomeRichTextAndNothingElseDoes) {
  struct Case {
    QString in, out;
  } cases[] = {
      {"[b]Saved[/b] 3 laps", "<b>Saved</b> 3 laps"},
      {"[color=DB6B6B]YES, CONTINUE REPORTING[/color]", "<font color=\"#DB6B6B\">YES, CONTINUE REPORTING</font>"},
      {"[size=20]big[/size]", "<span style=\"font-size:20px\">big</span>"},
      {"line one\nline two", "line one<br>line two"},
      // HTML in the text is shown as written: it cannot load an image or make a link
      {"<img src=\"http://127.0.0.1/a.png\"><a href=x>y</a>", "&lt;img src=&quot;http://127.0.0.1/a.png&quot;&gt;&lt;a href=x&gt;y&lt;/a&gt;"},
      // unknown tags and links of the kit stay literal text
      {"[ref=http://127.0.0.1]click[/ref] [img]", "[ref=http://127.0.0.1]click[/ref] [img]"},
      {"[color=red\"><img src=x>]x", "[color=red&quot;&gt;&lt;img src=x&gt;]x"},
      {"a [b", "a [b"},
      {"R&D [ok]", "R&amp;D [ok]"},
  };
  for (const auto& c : cases) EXPECT_EQ(markup_to_rich_text(c.in), c.out) << c.in.toStdString();
}

TEST(Markup, EscapedOutsideTextIsNeverMarkup) {
  const QString name = "[b]logger[/b] & <i>";
  const QString shown = markup_to_rich_text("Found [b]" + escape_markup(name) + "[/b]");
  EXPECT_EQ(shown, "Found <b>[b]logger[/b] &amp; &lt;i&gt;</b>");
}

// On an English desktop, which groups thousands with "," and writes decimals with ".".
TEST(NumberEditor, JudgesAgainstBounds) {
  velquist::test::ScopedDesktop english("en_US");
  struct Case {
    QString text;
    std::optional<double> lo, hi;
    bool int_filter;
    int precision;
    bool valid;
    double value;
  } cases[] = {
      {"150", std::nullopt, 0, true, 0, false, 0},  // no lower bound, above 0
      {"150", 0, 0, true, 0, true, 150},            // bounds 0 and 0: no bounds
      {"-3", -INFINITY, 100, true, 0, true, -3},
      {"7.9", 0, 10, true, 0, false, 0},            // int: no whole number, never 7
      {"1,000", 0, 2000, true, 0, true, 1000},      // int: a thousand grouped as this desktop groups it
      {"1.256", 0, 10, false, 2, true, 1.26},       // float: rounded to the precision
      {"", 1, 10, true, 0, false, 0},               // empty counts as 0
      {"-", -1, 1, false, 1, true, 0},              // no number yet counts as 0
      // Text that can be no number is no 0: OK would answer with a number other than the one shown.
      {"abc", -1, 1, false, 1, false, 0},
      {"1,000,0", -10, 10, false, 2, false, 0},     // the beginning of a grouped number only
      {"1.000,5", 0, 2000, false, 1, true, 1000.5}, // grouped as a decimal-comma desktop writes it
  };
  for (const auto& c : cases) {
    const auto j = judge_number_text(c.text, "msg", c.lo, c.hi, c.int_filter, c.precision);
    EXPECT_EQ(j.valid, c.valid) << c.text.toStdString();
    if (c.valid) {
      EXPECT_DOUBLE_EQ(j.value, c.value) << c.text.toStdString();
    }
  }
  const auto j = judge_number_text("150", "msg", -INFINITY, 100, true, 0);
  EXPECT_EQ(j.message, "Valid range is  [b]-∞[/b]  to  [b]100[/b]");
  EXPECT_EQ(format_bound(INFINITY), "+∞");
  EXPECT_EQ(format_bound(-250.0), "-250");
  EXPECT_EQ(format_bound(0.1), "0.1");
  EXPECT_EQ(format_bound(0.00001), "1e-05");
}

TEST(NumberEditor, TextThatIsNoNumberSaysWhy) {
  EXPECT_EQ(judge_number_text("1,000,0", "msg", 0, 10, false, 2).message, "Not a number: one decimal mark only");
}

TEST(TextFilter, AlphanumericDropsOnlyFromTheInsertedPiece) {
  int cursor = 0;
  // typing "a b!" after "my run" (which already had a space): only the new piece is filtered
  QString prev = "my run";
  QString next = "my runa b!";
  cursor = next.size();
  EXPECT_EQ(filter_inserted_piece(prev, next, cursor), "my runab");
  EXPECT_EQ(cursor, 8);
  // pasting in the middle: the cursor after the paste moves back by what was dropped
  cursor = 8;
  EXPECT_EQ(filter_inserted_piece("ab", "a_č.1- ?b", cursor), "a_č.1-b");
  EXPECT_EQ(cursor, 6);
  TextInputFilter other;
  other.set_filter_type("");
  QString raw = "any text !";
  int pos = raw.size();
  EXPECT_EQ(other.validate(raw, pos), QValidator::Acceptable);
  EXPECT_EQ(raw, "any text !");
}
