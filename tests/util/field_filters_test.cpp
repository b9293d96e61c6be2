#include "util/field_filters.h"

#include "support/comma_locale.h"
#include "support/desktop_locale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

using namespace velquist::fields;

namespace {
const double kInf = std::numeric_limits<double>::infinity();

struct FilterCase {
  const char* what;
  QString text;
  int column;
  QString insertion;
  QString inserted;
  Refusal refusal;
};

void expect_filtered(const std::vector<FilterCase>& cases, bool decimal) {
  for (const auto& c : cases) {
    const Insertion r = filter_number(c.text, c.column, c.insertion, decimal);
    EXPECT_EQ(r.text, c.inserted) << c.what;
    EXPECT_EQ(r.refusal, c.refusal) << c.what;
  }
}
}  // namespace

TEST(FieldFilters, TextValueFieldDropsOneTrailingTab) {
  EXPECT_EQ(filter_text_value("cd\t"), "cd");
  EXPECT_EQ(filter_text_value("c\t\t"), "c\t");
}

// Limits count characters as a user does: a letter of two UTF-16 units is one, and never cut in half.
TEST(FieldFilters, LengthsAreCountedInCharacters) {
  const QString astral = QString::fromUtf8("\xF0\x9D\x90\x80");  // one letter of two UTF-16 units
  EXPECT_EQ(char_count(astral + "ab" + astral), 4);
  EXPECT_EQ(first_chars("ab" + astral + "c", 3), "ab" + astral);
  EXPECT_EQ(first_chars("ab" + astral + "c", 2), "ab");
  EXPECT_EQ(first_chars("abc", 10), "abc");
  EXPECT_FALSE(past_length(QString(20, 'a'), QString(2, 'b') + astral + astral, 24)) << "24 characters, 26 units";
  EXPECT_TRUE(past_length(QString(20, 'a'), QString(5, 'b'), 24));
  EXPECT_FALSE(past_length(QString(200, 'a'), "b", -1)) << "no limit";
}

// On a German desktop, which groups thousands with "." and writes decimals with ",": the comma is refused at
// once, the point let in while it may still group thousands ("1." on the way to "1.000").
TEST(FieldFilters, IntegerField) {
  velquist::test::ScopedDesktop german("de_DE");
  const Refusal ok = Refusal::None;
  expect_filtered(
      {
          {"minus at column 0", "12", 0, "-", "-", ok},
          {"minus elsewhere", "12", 2, "-", "", Refusal::MinusInFront},
          {"second minus", "-12", 0, "-", "", Refusal::MinusInFront},
          {"letters: no number", "1", 1, "a2b3", "", Refusal::NotANumber},
          {"pasted negative", "", 0, "-45", "-45", ok},
          {"comma", "1", 1, ",", "", Refusal::WholeNumbersOnly},
          {"point on the way to a grouping", "1", 1, ".", ".", ok},
          {"grouped thousands, kept as typed", "", 0, "1 000", "1 000", ok},
          {"a blank typed on the way to a grouping", "1", 1, " ", " ", ok},
          {"a plus in front says nothing", "", 0, "+7", "7", ok},
          {"a plus inside is no number", "5", 1, "+3", "", Refusal::NotANumber},
          // A decimal mark makes the text no whole number: 1,5 is not 15.
          {"pasted 1,5", "", 0, "1,5", "", Refusal::WholeNumbersOnly},
          {"pasted -2,5", "", 0, "-2,5", "", Refusal::WholeNumbersOnly},
          {"pasted 1.000, a thousand as written here", "", 0, "1.000", "1.000", ok},
          {"pasted 1,000", "7", 1, "1,000", "", Refusal::WholeNumbersOnly},
          {"a grouping of four", "1234", 4, ".567", "", Refusal::WholeNumbersOnly},
      },
      false);
}

// The decimal field reads its whole text: a lone mark of either kind is the decimal mark, kept as typed
// (the keypad of a decimal-comma desktop types ","); the marks of a grouped number are taken while they
// may still make one. A text that is no number is refused whole, never read as the digits it holds.
TEST(FieldFilters, DecimalField) {
  const Refusal ok = Refusal::None;
  const Refusal marks = Refusal::OneDecimalMark;
  expect_filtered(
      {
          {"second point", "1.5", 3, ".", "", marks},
          {"first point", "12", 2, ".", ".", ok},
          {"typed comma", "160", 3, ",", ",", ok},
          {"minus at column 0", "1.5", 0, "-", "-", ok},
          {"minus inside", "1.5", 1, "-", "", Refusal::MinusInFront},
          {"pasted negative decimal", "", 0, "-2.5", "-2.5", ok},
          {"an exponent is no number", "", 0, "-2.5e3", "", Refusal::NotANumber},
          {"3.1.4 is no number", "", 0, "3.1.4", "", marks},
          {"pasted 160,5", "", 0, "160,5", "160,5", ok},
          {"grouped with points, comma decimal", "", 0, "1.000,5", "1.000,5", ok},
          {"grouped with commas, point decimal", "", 0, "1,000,000.25", "1,000,000.25", ok},
          {"the decimal comma after grouping typed", "1.000", 5, ",", ",", ok},
          {"grouping typed on", "1,000", 5, ",", ",", ok},
          {"the decimal point after a typed comma", "1,000", 5, ".", ".", ok},
          {"a group of two", "1.00", 4, ",", "", marks},
          {"marks that group nothing", "", 0, "45.1, 9.2", "", marks},
          {"grouping after the decimal mark", "", 0, "1,5.000", "", marks},
          {"two decimal marks", "", 0, "1,000.000,5", "", marks},
          {"pasted with a line end", "", 0, "12,5\n", "12,5", ok},
          {"12abc", "", 0, "12abc", "", Refusal::NotANumber},
          {"typed letter", "12", 2, "a", "", Refusal::NotANumber},
          {"decimal pasted into a decimal", "1.5", 3, "2,5", "", marks},
          {"digits pasted into a decimal", "1.5", 3, "25", "25", ok},
      },
      true);
  // The bounded field's filters are the same.
  EXPECT_EQ(filter_bounded("12", 2, InputFilter::Float, ",").text, ",");
  EXPECT_EQ(filter_bounded("", 0, InputFilter::Float, "12abc").refusal, Refusal::NotANumber);
  EXPECT_EQ(filter_bounded("", 0, InputFilter::Int, "1234,5").refusal, Refusal::WholeNumbersOnly);
}

// One rule for the typed and the pasted: a text typed key by key (each key judged with the text it makes,
// the keys after a refused one refused too) ends where the same text pasted does, or both are refused for
// one reason.
TEST(FieldFilters, TypedKeyByKeyIsWhatThePastedTextIs) {
  struct Case {
    const char* text;
    bool decimal;
  };
  const Case cases[] = {{"1,5", false},      {"1.000", false},     {"1e3", false},       {"-12", false},
                        {"12-3", false},     {"1 000", false},     {"1.000,5", true},    {"1,000.5", true},
                        {"1,000,000", true}, {"1.000.000,25", true}, {"160,5", true},    {"3.1.4", true},
                        {"1e3", true},       {"45.1, 9.2", true},  {"1.00,5", true},     {"-0,5", true},
                        {",5", true}};
  for (const auto& c : cases) {
    const Insertion pasted = filter_number("", 0, c.text, c.decimal);
    QString typed;
    Refusal typed_refusal = Refusal::None;
    for (const QChar key : QString(c.text)) {
      const Insertion r = filter_number(typed, static_cast<int>(typed.size()), QString(key), c.decimal);
      if (r.refusal != Refusal::None) {
        typed_refusal = r.refusal;
        break;
      }
      typed += r.text;
    }
    EXPECT_EQ(typed_refusal, pasted.refusal) << c.text;
    if (pasted.refusal == Refusal::None) {
      EXPECT_EQ(typed, pasted.text) << c.text;
      EXPECT_EQ(parse_number(typed, c.decimal), parse_number(pasted.text, c.decimal)) << c.text;
    }
  }
  EXPECT_EQ(parse_number("1.000,5", true), 1000.5);
  EXPECT_EQ(parse_number("1,000,000", true), 1000000.0);
}

TEST(FieldValidation, ReadingADecimalFieldsText) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  const Case cases[] = {{"12.5", 12.5},          {"12,5", 12.5},          {"-0,5", -0.5},
                        {",5", 0.5},             {" 3 ", 3.0},            {"12abc", std::nullopt},
                        {"1,2,3", std::nullopt}, {"1.000,5", 1000.5},     {"1,000.5", 1000.5},
                        {"1.000.000", 1e6},      {"1,0000", 1.0},         {"", std::nullopt},
                        {"-", std::nullopt},     {".", std::nullopt},     {"1e5", std::nullopt},
                        {"inf", std::nullopt},   {"3.1.4", std::nullopt}, {"5.", 5.0}};
  for (const auto& c : cases) EXPECT_EQ(parse_number(c.text, true), c.value) << c.text;
  EXPECT_EQ(parse_number("12,5", false), std::nullopt) << "a whole-number field reads no decimal";
  EXPECT_EQ(read_number("1.000,5", true).text, "1000.5");
  EXPECT_EQ(read_number("1.2567", true, 2).refusal, Refusal::TooManyDecimals);
  EXPECT_EQ(read_number("1.1250", true, 3).text, "1.125") << "zeros past the decimals kept change nothing";
  EXPECT_EQ(read_number("1.1251", true, 3).refusal, Refusal::TooManyDecimals);
  EXPECT_EQ(refusal_text(Refusal::WholeNumbersOnly), "whole numbers only");
  EXPECT_EQ(refusal_text(Refusal::TooManyDecimals, 2), "at most 2 decimals");
  EXPECT_EQ(refusal_text(Refusal::TooLong, -1, 12), "at most 12 characters");
}

namespace field_filters_test {

// The mark each desktop groups thousands with (desktop_group_mark()).
const QChar kGerman = QLatin1Char('.');
const QChar kEnglish = QLatin1Char(',');
const QChar kNoGrouping;
const QChar kBlank(0x202F);

struct DesktopCase {
  const char* desktop;
  QChar group_mark;
  const char* text;
  std::optional<double> value;
  const char* refusal;  // what the field says; empty with a value
};

}  // namespace field_filters_test

// A lone mark before exactly three digits is how the desktop writes a thousand where it groups with that
// mark: a thousand, or one? It is refused, saying how to write either; every other text reads as before
// (a lone mark is the decimal mark, and grouping with both marks or with one mark twice is read).
TEST(FieldValidation, AThousandAsTheDesktopWritesItIsNoGuessedNumber) {
  using field_filters_test::DesktopCase;
  const QChar de = field_filters_test::kGerman;
  const QChar en = field_filters_test::kEnglish;
  const QChar c = field_filters_test::kNoGrouping;
  const QChar fr = field_filters_test::kBlank;
  const DesktopCase cases[] = {
      {"German", de, "1.000", std::nullopt, "unclear: write 1000 or 1,0"},
      {"German", de, "-12.500", std::nullopt, "unclear: write -12500 or -12,5"},
      {"German", de, "1,000", 1.0, ""},
      {"German", de, "1.000,5", 1000.5, ""},
      {"German", de, "1.000.000", 1e6, ""},
      {"German", de, "0.500", 0.5, ""},          // no grouping starts with 0
      {"German", de, "1234.567", 1234.567, ""},  // nor has four digits before its mark
      {"German", de, "1.00", 1.0, ""},
      {"German", de, "1.0000", 1.0, ""},
      {"German", de, ".000", 0.0, ""},
      {"English", en, "1,000", std::nullopt, "unclear: write 1000 or 1.0"},
      {"English", en, "999,999", std::nullopt, "unclear: write 999999 or 999.999"},
      {"English", en, "1.000", 1.0, ""},
      {"English", en, "1,000.5", 1000.5, ""},
      {"English", en, "1,000,000", 1e6, ""},
      {"English", en, "160,5", 160.5, ""},
      // A desktop that names no mark (C, POSIX): either mark may group a thousand.
      {"C", c, "1.000", std::nullopt, "unclear: write 1000 or 1,0"},
      {"C", c, "1,000", std::nullopt, "unclear: write 1000 or 1.0"},
      {"C", c, "1.000.000", 1e6, ""},
      {"C", c, "1.000,5", 1000.5, ""},
      {"C", c, "160,5", 160.5, ""},
      {"C", c, "0.500", 0.5, ""},
      // One that groups with a blank: both marks are decimal marks.
      {"French", fr, "1,000", 1.0, ""},
      {"French", fr, "1.000", 1.0, ""},
  };
  for (const DesktopCase& k : cases) {
    SCOPED_TRACE(std::string(k.desktop) + " " + k.text);
    const NumberReading r = read_number(k.text, true, -1, k.group_mark);
    EXPECT_EQ(r.value, k.value);
    if (!k.value) {
      EXPECT_EQ(refusal_text(r), k.refusal);
    }
  }
  // Ambiguity comes before the decimals a field keeps: "1.000" is no "at most 2 decimals".
  EXPECT_EQ(read_number("1.000", true, 2, de).refusal, Refusal::UnclearMark);
}

// A whole-number field takes no decimal, so the desktop's own mark in it can only group thousands: "2.000" is
// the 2000 a German user typed. Any other mark is a decimal mark; where the desktop names no mark, one lone
// grouping-like mark is unclear and says how to write the number.
TEST(FieldValidation, AWholeNumberGroupedAsTheDesktopGroupsItIsThatNumber) {
  using field_filters_test::DesktopCase;
  const QChar de = field_filters_test::kGerman;
  const QChar en = field_filters_test::kEnglish;
  const QChar c = field_filters_test::kNoGrouping;
  const DesktopCase cases[] = {
      {"German", de, "2.000", 2000, ""},
      {"German", de, "-1.000.000", -1e6, ""},
      {"German", de, "12.345", 12345, ""},
      {"German", de, "2,000", std::nullopt, "whole numbers only"},
      {"German", de, "2.5", std::nullopt, "whole numbers only"},
      {"German", de, "2.0000", std::nullopt, "whole numbers only"},
      {"German", de, "1234.567", std::nullopt, "whole numbers only"},
      {"German", de, "0.500", std::nullopt, "whole numbers only"},
      {"German", de, "1.000,000", std::nullopt, "whole numbers only"},
      {"English", en, "2,000", 2000, ""},
      {"English", en, "2.000", std::nullopt, "whole numbers only"},
      {"C", c, "2.000", std::nullopt, "unclear: write 2000 or 2"},
      {"C", c, "-1,000", std::nullopt, "unclear: write -1000 or -1"},
      {"C", c, "2.500", std::nullopt, "unclear: write 2500"},
      {"C", c, "1,000,000", 1e6, ""},
      {"C", c, "2,5", std::nullopt, "whole numbers only"},
  };
  for (const DesktopCase& k : cases) {
    SCOPED_TRACE(std::string(k.desktop) + " " + k.text);
    const WholeReading r = read_whole(k.text, 9, k.group_mark);
    EXPECT_EQ(r.value ? std::optional<double>(static_cast<double>(*r.value)) : std::nullopt, k.value);
    EXPECT_EQ(refusal_text(r), k.refusal);
    EXPECT_EQ(read_number(k.text, false, -1, k.group_mark).value, k.value) << "the same reading";
  }
  EXPECT_EQ(read_whole("1.000.000.000", 9, de).refusal, Refusal::TooManyDigits) << "ten digits, marks aside";
}

// Blanks and apostrophes group digits in threes counted from the decimal mark, on every desktop; between any
// other digits they are unclear, saying how to write what the text may mean ("1 5" was read as 15). A lone
// mark before three digits, where the desktop names no mark, says so with a decimal the field takes ("48.137"
// said "write 48137 or 48,137", which was unclear too), and a decimal past what the field keeps is no hint.
TEST(FieldValidation, EveryUnclearReadingNamesFormsTheFieldTakes) {
  using field_filters_test::DesktopCase;
  const QChar de = field_filters_test::kGerman;
  const QChar en = field_filters_test::kEnglish;
  const QChar c = field_filters_test::kNoGrouping;
  const QChar fr = field_filters_test::kBlank;
  struct Case {
    DesktopCase reading;
    bool decimal;
  };
  const Case cases[] = {
      {{"C", c, "1 5", std::nullopt, "unclear: write 15 or 1.5"}, true},
      {{"C", c, "1 5", std::nullopt, "unclear: write 15"}, false},
      {{"German", de, "12 5", std::nullopt, "unclear: write 125 or 12,5"}, true},
      {{"English", en, "2'5", std::nullopt, "unclear: write 25 or 2.5"}, true},
      {{"English", en, "2'5", std::nullopt, "unclear: write 25"}, false},
      {{"French", fr, "1\u202F5", std::nullopt, "unclear: write 15 or 1.5"}, true},
      {{"C", c, "1234 567", std::nullopt, "unclear: write 1234567 or 1234.567"}, true},
      {{"C", c, "1 2345", std::nullopt, "unclear: write 12345 or 1.2345"}, true},
      {{"C", c, "1 ,5", std::nullopt, "unclear: write 1,5"}, true},
      {{"C", c, "1,5 ", 1.5, ""}, true},
      {{"C", c, "- 5", -5, ""}, false},
      {{"C", c, "12 345", 12345, ""}, true},
      {{"C", c, "1 000", 1000, ""}, false},
      {{"German", de, "1 234 567,5", 1234567.5, ""}, true},
      {{"English", en, "1'000.5", 1000.5, ""}, true},
      {{"C", c, "1,234 5", 1.2345, ""}, true},
      {{"French", fr, "1\u202F000,5", 1000.5, ""}, true},
      // Where the desktop names no mark, a lone mark's decimal takes a fourth decimal.
      {{"C", c, "48.137", std::nullopt, "unclear: write 48137 or 48,1370"}, true},
      {{"C", c, "48,137", std::nullopt, "unclear: write 48137 or 48.1370"}, true},
      {{"C", c, "48,1370", 48.137, ""}, true},
      {{"C", c, "48.1370", 48.137, ""}, true},
      {{"German", de, "48.137", std::nullopt, "unclear: write 48137 or 48,137"}, true},
      {{"English", en, "48,137", std::nullopt, "unclear: write 48137 or 48.137"}, true},
  };
  for (const Case& k : cases) {
    const DesktopCase& r = k.reading;
    SCOPED_TRACE(std::string(r.desktop) + " \"" + r.text + (k.decimal ? "\" decimal" : "\" whole"));
    const NumberReading read = read_number(QString::fromUtf8(r.text), k.decimal, -1, r.group_mark);
    EXPECT_EQ(read.value, r.value);
    EXPECT_EQ(refusal_text(read).toStdString(), r.refusal);
    for (const QString& way : read.either) {
      EXPECT_TRUE(read_number(way, k.decimal, -1, r.group_mark).value) << way.toStdString() << " is taken";
    }
    if (!k.decimal) {
      EXPECT_EQ(refusal_text(read_whole(QString::fromUtf8(r.text), 9, r.group_mark)).toStdString(), r.refusal);
    }
  }
  // A field of two decimals takes no decimal reading of three: the thousand is the one way it takes.
  EXPECT_EQ(refusal_text(read_number("1.234", true, 2, de), 2), "unclear: write 1234");
  EXPECT_EQ(refusal_text(read_number("1 2567", true, 2, c), 2), "unclear: write 12567");
  // A number that is never a thousand (a latitude) reads a lone mark as its decimal mark.
  EXPECT_EQ(read_number("48.137", true, -1, NO_THOUSANDS).value, 48.137);
  EXPECT_EQ(read_number("48,137", true, -1, NO_THOUSANDS).value, 48.137);
  // Typed key by key, the blank stays: the field shows what was typed, and reads it whole.
  QString typed;
  for (const QChar key : QStringLiteral("1 5")) {
    typed += filter_number(typed, static_cast<int>(typed.size()), key, true, -1, c).text;
  }
  EXPECT_EQ(typed, "1 5");
  EXPECT_EQ(filter_number("", 0, "12,5\n", true).text, "12,5") << "a paste's line end is no part of the number";
  EXPECT_EQ(filter_number("", 0, "1\n5", true, -1, c).text, "1 5") << "inside it, it parts digits";
}

// A number the program writes into a field is shown in the form the desktop reads back as that number: where
// "." groups thousands, a lone point before three digits becomes a comma; all else is shown as written.
TEST(FieldValidation, WhatTheProgramWritesIntoAFieldReadsBackOnEveryDesktop) {
  struct Case {
    QChar group_mark;
    const char* written;
    const char* shown;
  };
  const Case cases[] = {
      {field_filters_test::kGerman, "1.125", "1,125"},   {field_filters_test::kGerman, "-15.125", "-15,125"},
      {field_filters_test::kGerman, "1.000", "1,000"},   {field_filters_test::kGerman, "1.5", "1.5"},
      {field_filters_test::kGerman, "0.125", "0.125"},   {field_filters_test::kGerman, "1234.567", "1234.567"},
      {field_filters_test::kGerman, "1000", "1000"},     {field_filters_test::kEnglish, "1.125", "1.125"},
      {field_filters_test::kNoGrouping, "1.125", "1.1250"}, {field_filters_test::kNoGrouping, "-15.125", "-15.1250"},
      {field_filters_test::kNoGrouping, "1.5", "1.5"},    {field_filters_test::kBlank, "1.125", "1.125"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    const QString shown = field_text(c.written, c.group_mark);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(read_number(shown, true, -1, c.group_mark).value, QString(c.written).toDouble());
  }
}

// The desktop is Qt's locale, as the dates and the file dialog have it, not the C library's numbers: a
// German desktop whose locale the C library lacks still groups with ".", and a C library set to German under
// a bare C desktop names no mark. There a thousand is still typed on into "1.000,5", and left as "1.000" it is
// refused; in a whole-number field "2.000" is typed to its end and read as 2000.
TEST(FieldValidation, TheDesktopsGroupingIsQtsLocale) {
  using velquist::test::ScopedDesktop;
  EXPECT_TRUE(desktop_group_mark().isNull()) << "the tests' own bare C desktop names no mark";
  {
    velquist::test::ScopedCommaLocale c_library_german;
    EXPECT_TRUE(desktop_group_mark().isNull()) << "the C library's numbers are not the desktop's";
  }
  {
    ScopedDesktop english("en_US");
    EXPECT_EQ(desktop_group_mark(), QLatin1Char(','));
  }
  {
    ScopedDesktop swiss("de_CH");
    EXPECT_FALSE(desktop_group_mark().isNull());
    EXPECT_EQ(read_number("1.000", true).value, 1.0) << "grouped with an apostrophe: \".\" is a decimal mark";
  }
  ScopedDesktop german("de_DE");
  EXPECT_EQ(desktop_group_mark(), QLatin1Char('.'));
  EXPECT_EQ(read_number("1.000", true).refusal, Refusal::UnclearMark);
  EXPECT_EQ(read_number("1,000", true).value, 1.0);
  struct Typed {
    const char* keys;
    bool decimal;
    double value;
  };
  for (const Typed& t : {Typed{"1.000,5", true, 1000.5}, Typed{"2.000", false, 2000}}) {
    QString typed;
    for (const QChar key : QString(t.keys)) {
      const Insertion r = filter_number(typed, static_cast<int>(typed.size()), QString(key), t.decimal);
      ASSERT_EQ(r.refusal, Refusal::None) << typed.toStdString();
      typed += r.text;
    }
    EXPECT_EQ(read_number(typed, t.decimal).value, t.value) << t.keys;
  }
  EXPECT_EQ(whole_number<int>("2.000"), 2000);
}

// The one whole-number reading: what read_number reads, with no more significant digits than what holds
// the number (an int 9, a long long 18); typing past them is refused, never cut or wrapped.
TEST(FieldValidation, OneReadingOfWholeNumbers) {
  struct Case {
    const char* text;
    int max_digits;
    std::optional<long long> value;
    Refusal refusal;
  };
  const std::string past_any_double(400, '9');
  const Case cases[] = {
      {"123456789", 9, 123456789, Refusal::None},
      {"-123456789", 9, -123456789, Refusal::None},
      {"000000000042", 9, 42, Refusal::None},
      {"1 000", 9, 1000, Refusal::None},
      {"+7", 9, 7, Refusal::None},
      {"1234567890", 9, std::nullopt, Refusal::TooManyDigits},
      {"123456789012345678", 18, 123456789012345678LL, Refusal::None},
      {"9999999999999999999", 18, std::nullopt, Refusal::TooManyDigits},
      {past_any_double.c_str(), 18, std::nullopt, Refusal::TooManyDigits},
      {"2,5", 9, std::nullopt, Refusal::WholeNumbersOnly},
      {"1.000", 9, std::nullopt, Refusal::UnclearMark},  // the tests' desktop names no mark
      {"12a", 9, std::nullopt, Refusal::NotANumber},
      {"", 9, std::nullopt, Refusal::None},
      {"-", 9, std::nullopt, Refusal::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text).substr(0, 20));
    const WholeReading r = read_whole(c.text, c.max_digits);
    EXPECT_EQ(r.value, c.value);
    EXPECT_EQ(r.refusal, c.refusal);
  }
  EXPECT_EQ(whole_number<int>("2147483647"), std::nullopt) << "ten digits, which an int does not always hold";
  EXPECT_EQ(whole_number<int>("-42"), -42);
  EXPECT_EQ(refusal_text(read_whole("1234567890", 9)), "at most 9 digits");
  const Insertion tenth = filter_whole("123456789", 9, "0", 9);
  EXPECT_EQ(tenth.refusal, Refusal::TooManyDigits);
  EXPECT_EQ(tenth.text, "");
  EXPECT_EQ(filter_whole("0123456789", 0, "0", 9).text, "0") << "leading zeros are no digits of the number";
  EXPECT_EQ(filter_whole("12", 2, ",", 9).refusal, Refusal::None) << "on the way to 12,000, unclear here";
  EXPECT_EQ(filter_whole("12", 2, "-", 9).refusal, Refusal::MinusInFront);
}

TEST(FieldFilters, BoundedFieldAppliesTheInputFilter) {
  EXPECT_EQ(filter_bounded("12", 2, InputFilter::Int, "4\t").text, "4");
  EXPECT_EQ(filter_bounded("12", 2, InputFilter::Int, "-4").refusal, Refusal::MinusInFront);
  EXPECT_EQ(filter_bounded("1.", 2, InputFilter::Float, "2.5").refusal, Refusal::OneDecimalMark);
  EXPECT_EQ(filter_bounded("", 0, InputFilter::Float, "2.5").text, "2.5");
  EXPECT_EQ(filter_bounded("", 0, InputFilter::None, "ab").text, "ab");
}

TEST(FieldFilters, BetterTextInputRefusesWholeInsertionsPastMaxCharsAndStripsMatches) {
  EXPECT_EQ(filter_better_text(QString(10, 'a'), 14, {}, "12345").refusal, Refusal::TooLong);
  EXPECT_EQ(filter_better_text(QString(10, 'a'), 14, {}, "12345").text, "");
  EXPECT_EQ(filter_better_text(QString(10, 'a'), 14, {}, "1234").text, "1234");
  EXPECT_EQ(filter_better_text(QString(10, 'a'), 14, {}, "12345", /*from_undo=*/true).text, "12345");
  EXPECT_EQ(filter_better_text("", 100, R"(\D)", "12-34 x5").text, "12345");
  EXPECT_EQ(filter_better_text("", 100, R"(\W)", QString::fromUtf8("Zoë Smith!")).text, QString::fromUtf8("ZoëSmith"));
}

// Letters and digits of any script and the underscore; a key cleaned whole is cut to the room left, a
// character never split.
TEST(FieldFilters, WordFieldKeepsLettersDigitsAndUnderscoresUpToItsLength) {
  EXPECT_EQ(word_characters(QString("My Key-42!") + QString(40, 'x')), "MyKey42" + QString(40, 'x'));
  EXPECT_EQ(filter_word_text("", 34, "My Key-42!"), "MyKey42");
  EXPECT_EQ(filter_word_text("", 34, QString::fromUtf8("_Zoë 7")), QString::fromUtf8("_Zoë7"));
  EXPECT_EQ(filter_word_text(QString(32, 'a'), 34, "b-c-d"), "bc");
  EXPECT_EQ(filter_word_text(QString(34, 'a'), 34, "b"), "");
  const QString astral = QString::fromUtf8("\xF0\x9D\x90\x80");  // one letter of two UTF-16 units
  EXPECT_EQ(filter_word_text(QString(33, 'a'), 34, astral + astral), astral);
}

TEST(FieldValidation, MinMaxOfNumericFields) {
  EXPECT_EQ(validate_minmax("500", 0.0, 100.0, false), QString("100"));
  EXPECT_EQ(validate_minmax("-5", 0.0, 100.0, false), QString("0"));
  EXPECT_EQ(validate_minmax("50", 0.0, 100.0, false), std::nullopt);
  EXPECT_EQ(validate_minmax("", 0.0, 100.0, false), std::nullopt);
  EXPECT_EQ(validate_minmax("abc", 0.0, 100.0, false), std::nullopt);
  EXPECT_EQ(validate_minmax("500", std::nullopt, std::nullopt, false), std::nullopt);
  EXPECT_EQ(validate_minmax("1.5", 0.0, 1.0, false), std::nullopt) << "an integer field leaves a decimal alone";
  // A decimal in a float field is clamped like a whole number in an integer field.
  EXPECT_EQ(validate_minmax("1.5", 0.0, 1.0, true), QString("1"));
  EXPECT_EQ(validate_minmax("-0.25", -0.1, 1.0, true), QString("-0.1"));
  EXPECT_EQ(validate_minmax("0.5", 0.0, 1.0, true), std::nullopt);
}

TEST(FieldValidation, BoundedField) {
  struct Case {
    const char* what;
    QString text;
    double min, max;
    InputFilter filter;
    double last;
    QString out;
    double value;
    bool adjusted;
    Refusal refusal = Refusal::None;
  };
  const std::vector<Case> cases = {
      {"empty takes the minimum", "", 1, 100, InputFilter::Int, 7, "1", 1, false},
      {"too large", "500", 0, 100, InputFilter::Int, 7, "100", 100, true},
      {"too small", "0", 5, 100, InputFilter::Int, 7, "5", 5, true},
      {"in range", "42", 0, 100, InputFilter::Int, 7, "42", 42, false},
      {"float form", "5", 0, 100, InputFilter::Float, 7, "5.0", 5, false},
      {"float clamped", "2.75", 0, 2.5, InputFilter::Float, 7, "2.5", 2.5, true},
      {"lone minus is no number yet", "-", 0, 10, InputFilter::Int, 7, "0", 0, false},
      {"lone point", ".", 0.5, 10, InputFilter::Float, 7, "0.5", 0.5, false},
      {"empty, unbounded below", "", -kInf, kInf, InputFilter::Int, 7, "", 7, false},
      {"empty, unbounded float", "", -kInf, kInf, InputFilter::Float, 2.5, "", 2.5, false},
      {"unbounded number", "123", -kInf, kInf, InputFilter::Int, 7, "123", 123, false},
      {"infinite max", "99999", 0, kInf, InputFilter::Int, 7, "99999", 99999, false},
      // Text that can be no number stays, with the last value: it is never replaced by the minimum.
      {"marks that make no number", "1,00.5", 1, 100, InputFilter::Float, 7, "1,00.5", 7, false,
       Refusal::OneDecimalMark},
      {"a decimal in a whole-number field", "2.5", 1, 100, InputFilter::Int, 7, "2.5", 7, false,
       Refusal::WholeNumbersOnly},
  };
  for (const auto& c : cases) {
    auto r = validate_bounded(c.text, c.min, c.max, c.filter, c.last);
    EXPECT_EQ(r.text, c.out) << c.what;
    EXPECT_DOUBLE_EQ(r.value, c.value) << c.what;
    EXPECT_EQ(r.adjusted, c.adjusted) << c.what;
    EXPECT_EQ(r.refusal, c.refusal) << c.what;
    // Validating again gives the same result (Tab validates twice).
    auto again = validate_bounded(r.text, c.min, c.max, c.filter, r.value);
    EXPECT_EQ(again.text, r.text) << c.what;
    EXPECT_FALSE(again.adjusted) << c.what;
  }
}

TEST(SpinValue, StepsStayWithinTheBoundsAndWholeNumbersTruncate) {
  struct Case {
    const char* what;
    double value, delta, min, max;
    InputFilter filter;
    double want;
  };
  const Case cases[] = {
      {"up to the maximum", 5, 1, 0, 6, InputFilter::Int, 6},
      {"not past the maximum", 6, 1, 0, 6, InputFilter::Int, 6},
      {"not below the minimum", 0.5, -1, 0, 6, InputFilter::Float, 0},
      {"int truncates a half step", 1, 0.5, -kInf, kInf, InputFilter::Int, 1},
      {"int truncates toward zero", -1, -0.5, -kInf, kInf, InputFilter::Int, -1},
      {"float keeps the half step", 1, 0.5, -kInf, kInf, InputFilter::Float, 1.5},
      {"unbounded", 1e6, 1, -kInf, kInf, InputFilter::Int, 1e6 + 1},
      {"one bound only", -3, -1, -kInf, 0, InputFilter::Int, -4},
      {"both bounds 0 keep the value at 0", 0, 1, 0, 0, InputFilter::Int, 0},
      {"a range upside down stays at its minimum", 5, 1, 3, 1, InputFilter::Int, 3},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(spin_step(c.value, c.delta, c.min, c.max, c.filter), c.want) << c.what;
}

TEST(SpinValue, ButtonsDisableAtTheirBoundsExceptWhenBothBoundsAreZero) {
  EXPECT_FALSE(spin_plus_enabled(6, 0, 6));
  EXPECT_TRUE(spin_minus_enabled(6, 0, 6));
  EXPECT_FALSE(spin_minus_enabled(0, 0, 6));
  EXPECT_FALSE(spin_minus_enabled(-1, 0, 6));
  EXPECT_TRUE(spin_plus_enabled(5.5, 0, 6));
  EXPECT_TRUE(spin_plus_enabled(0, 0, 0));
  EXPECT_TRUE(spin_minus_enabled(0, 0, 0));
  EXPECT_TRUE(spin_plus_enabled(1e9, -kInf, kInf));
  EXPECT_TRUE(spin_minus_enabled(-1e9, -kInf, kInf));
}

TEST(SpinValue, FixedPointFormats) {
  EXPECT_EQ(fixed_point_format(0), "{:.0f}");
  EXPECT_EQ(fixed_point_format(2), "{:.2f}");
  EXPECT_EQ(format_fixed_point("{:.0f}", 6), "6");
  EXPECT_EQ(format_fixed_point("{:.2f}", 1.5), "1.50");
  EXPECT_EQ(format_fixed_point("{:.1f}", -1.26), "-1.3");
  EXPECT_EQ(format_fixed_point("{:.3f}", 7), "7.000");
  EXPECT_EQ(format_fixed_point("{}", 2.5), "2.5") << "another format: the number as it is";
}
