#pragma once
// What the form fields let the user type or paste, and how number fields settle their text when the
// user leaves them. Each filter gets the field's text as it stands before the insertion (a selection
// being replaced is already removed), the column of the insertion and the inserted text, and returns
// what is actually inserted (empty: nothing).
#include <QString>
#include <QStringList>

#include <limits>
#include <optional>

namespace velquist::fields {

// The toolkit's own input filter of a text field: none, whole numbers or decimal numbers.
enum class InputFilter { None, Int, Float };
InputFilter input_filter_from_name(const QString& name);  // "int", "float", anything else: None

// The one reading of a number field's text, whether it was typed key by key or pasted: the field's whole
// text is read, never an insertion on its own, so a typed text is the number the same text pasted is.
// Digits, an optional sign in front, and blanks or apostrophes that group digits in threes counted from the
// decimal mark ("12 345,5"; dropped); between other digits ("1 5", "2'5") they are unclear (UnclearMark),
// saying how to write what they may mean ("write 15 or 1.5"), never read as the digits joined. A decimal field
// takes "." or "," as its decimal mark: a lone mark is the decimal mark ("160,5" is 160.5, the keypad of a
// decimal-comma desktop types a comma); with both, the last is the decimal mark and each of the other kind
// groups three digits ("1.000,5" and "1,000.5" are 1000.5); marks of one kind only, each followed by three
// digits, group thousands ("1.000.000"). Anything else is no number and is never read as the digits it
// holds: letters and exponents ("1e3"), a sign inside, marks that group nothing ("3.1.4", "45.1, 9.2"). A
// lone mark before exactly three digits, after one to three digits that do not start with 0, is the
// desktop's own way of writing a thousand when the desktop groups thousands with that mark ("1.000" under
// German, "1,000" under English), and may be when the desktop names no mark (C, POSIX: either mark): it may
// be a thousand or one, so it is refused (UnclearMark), saying how to write either.
// A whole-number field takes no decimal mark ("1,5" is not 15), and only the desktop's own mark as a
// grouping of thousands: "2.000" is 2000 under German, which writes no decimal a whole number could take;
// under English "2.000" is no whole number; where the desktop names no mark, one such mark is unclear
// ("write 2000 or 2") and marks of one kind grouping thousands twice or more are read ("1.000.000").
enum class Refusal {
  None,              // a number, or no number yet (empty, a lone sign or mark)
  NotANumber,        // a character no number holds
  WholeNumbersOnly,  // a decimal mark in a whole-number field
  MinusInFront,      // a minus sign anywhere but in front
  OneDecimalMark,    // decimal marks that make no one number
  TooManyDecimals,   // more decimals than the field takes
  TooLong,           // more characters than the field takes
  UnclearMark,       // a lone mark that may group thousands or mark decimals ("1.000" under German), or a
                     // blank or apostrophe that groups no thousands ("1 5")
  TooManyDigits,     // a whole number of more digits than what holds it always takes
};
// What the field says beside itself when it refuses: "whole numbers only", "numbers only", "at most 12
// characters", ...
QString refusal_text(Refusal refusal, int max_decimals = -1, int max_length = -1, int max_digits = -1);

// The mark the desktop groups thousands with, as Qt's locale names it from the user's environment, the
// locale the dates and the file dialog follow too (LANG=de_DE.UTF-8 groups with ".", en_US with ","; a
// blank or an apostrophe elsewhere, which makes both "." and "," decimal marks); a null QChar where the
// desktop names none (C, POSIX): there a lone "." or "," before three digits may group a thousand.
QChar desktop_group_mark();
// The group mark to read a number with that is never a thousand or more (a latitude, a longitude): neither
// "." nor "," groups, as on a desktop that groups with a blank, so a lone mark is its decimal mark ("48.137").
inline constexpr QChar NO_THOUSANDS{u' '};
struct NumberReading {
  std::optional<double> value;       // the number the text holds
  QString text;                      // the number as the program writes it ("1000.5"); empty without a value
  Refusal refusal = Refusal::None;   // why the text is no number
  // UnclearMark: the ways of writing what the text may mean, each in a form the field takes: as a thousand
  // and as a decimal ("1000", "1,0"), the decimal with the other mark (with a fourth decimal where the desktop
  // names no mark: "48,1370" of "48.137"), and only where the field keeps that many decimals; in a
  // whole-number field the decimal only where it is a whole number ("2.000": "2000" and "2"; "2.500":
  // "2500"). Of blanks that group no thousands, the digits joined and, in a decimal field, the last blank as
  // the decimal mark ("1 5": "15" and "1.5").
  QStringList either;
};
// The text read as a number; max_decimals below 0 takes any number of decimals, and zeros past max_decimals
// count for nothing ("1.1250" with 3 is 1.125). group_mark is the mark the
// desktop groups thousands with (desktop_group_mark(); a null QChar: none named).
NumberReading read_number(const QString& text, bool decimal, int max_decimals = -1,
                          QChar group_mark = desktop_group_mark());
// What the field says of the reading's refusal; UnclearMark says how to write either ("unclear: write 1000
// or 1,0"), or the one way a whole-number field takes ("unclear: write 2500").
QString refusal_text(const NumberReading& reading, int max_decimals = -1);
// A number as the program writes it ("1.125"), as a field shows it: in the form this desktop reads back as that
// number. Where the desktop groups thousands with ".", a lone point before three digits is its way of writing
// a thousand, so there the decimal mark is a comma ("1,125"); where it names no mark, either mark would be
// unclear there, so a fourth decimal is shown ("1.1250"); any other text is shown as written.
QString field_text(const QString& written, QChar group_mark = desktop_group_mark());

// The one reading of a whole-number field's text, by every whole-number field and by whatever stores its
// number: read_number's whole reading, and no more significant digits than max_digits (TooManyDigits: a
// number of more would not fit what holds it, and is never cut or wrapped). No value for a text that is no
// number yet (empty, a lone "-").
struct WholeReading {
  std::optional<long long> value;
  Refusal refusal = Refusal::None;
  int max_digits = std::numeric_limits<long long>::digits10;
  QStringList either;  // UnclearMark: how to write it (NumberReading::either)
};
WholeReading read_whole(const QString& text, int max_digits = std::numeric_limits<long long>::digits10,
                        QChar group_mark = desktop_group_mark());
QString refusal_text(const WholeReading& reading);
// The number a whole-number field's text holds for a T (an int: at most 9 digits, a long long: 18).
template <typename T>
std::optional<T> whole_number(const QString& text) {
  const WholeReading r = read_whole(text, std::numeric_limits<T>::digits10);
  if (!r.value) return std::nullopt;
  return static_cast<T>(*r.value);
}

// What goes into a field when an insertion (typed or pasted) lands at `column` of its text (a selection it
// replaces already removed): the whole text it makes must be a number, or the beginning of one; then the
// insertion goes in as it is, blanks and apostrophes included (the field writes the number without them once
// left), without a plus sign in front and the line ends or tabs at its ends. Otherwise nothing goes in, and
// the refusal says why.
struct Insertion {
  QString text;  // what is inserted; empty: nothing
  Refusal refusal = Refusal::None;
};
Insertion filter_number(const QString& text, int column, const QString& insertion, bool decimal,
                        int max_decimals = -1, QChar group_mark = desktop_group_mark());
// filter_number of a whole-number field, which also refuses what would take the number past max_digits
// significant digits (read_whole).
Insertion filter_whole(const QString& text, int column, const QString& insertion,
                       int max_digits = std::numeric_limits<long long>::digits10,
                       QChar group_mark = desktop_group_mark());

// Characters as a user counts them, and as the limits of the logger and the forms are given: a letter of
// two UTF-16 units (an emoji, a rare CJK letter) is one character.
qsizetype char_count(const QString& text);
// The first n characters of text, never half of one.
QString first_chars(const QString& text, qsizetype n);
// A number field's text without the blanks and apostrophes that group its digits: what its limit of
// characters counts.
QString without_groupings(const QString& text);
// Whether inserting `insertion` into `text` would take it past max_length characters; below 0 nothing is.
bool past_length(const QString& text, const QString& insertion, int max_length);

// Limits on length are judged once for every kind of field, on what the filters below let through
// (TextInsertionFilter: what would take a field past its limit is refused whole and said, never cut).

// A text field's insertion: one trailing Tab removed.
QString filter_text_value(const QString& insertion);
// One trailing Tab removed, then the toolkit's input filter applies (filter_number for Int and Float).
Insertion filter_bounded(const QString& text, int column, InputFilter filter, const QString& insertion);
// Unless from undo, refused whole (TooLong) when the text and the insertion as given would be more than
// max_chars characters; then every match of regex (when not empty) is removed.
Insertion filter_better_text(const QString& text, int max_chars, const QString& regex, const QString& insertion,
                             bool from_undo = false);
// What a key or name may hold: letters and digits of any script and the underscore; every other character
// of the insertion is removed.
QString word_characters(const QString& insertion);
// word_characters of the insertion, cut to the room the text leaves under max_chars (counted in characters,
// never splitting one): for a key cleaned whole, not for what a user types (which is refused whole).
QString filter_word_text(const QString& text, int max_chars, const QString& insertion);

// The number a field's text holds (read_number), or none.
std::optional<double> parse_number(const QString& text, bool decimal);
// A decimal field's number: parse_number(text, true).
inline std::optional<double> parse_decimal(const QString& text) { return parse_number(text, true); }

// Text form of a bound or value: a whole number without a point, else the shortest exact decimal.
QString number_text(double value);

// Validation of the numeric value fields: the text read as a number (decimal for the float field);
// below min the minimum's text, above max the maximum's (as a field shows it, field_text). Returns the new
// text, or no value when the text stays as it is (in range, or not a number).
std::optional<QString> validate_minmax(const QString& text, std::optional<double> min_value,
                                       std::optional<double> max_value, bool decimal);

// Validation of the bounded number field.
struct BoundedResult {
  QString text;           // the field's new text
  double value = 0;       // the field's value after validation
  bool adjusted = false;  // the typed value lay outside the bounds and was clamped
  Refusal refusal = Refusal::None;  // the text can be no number: it stays, and so does the last value
};
// Text that holds no number (empty, a lone sign or mark) becomes the minimum's text and value; when the
// minimum is infinite the text becomes empty and the last valid value is kept. Text that can be no number
// ("1,00.5" once a digit was deleted) stays as it is, with the last valid value and the refusal that says
// why: it is never replaced by some other number. A number is clamped into [min, max] and written back in
// its kind's form ("5" for int, "5.0" for float), as a field shows it (field_text).
BoundedResult validate_bounded(const QString& text, double min_value, double max_value, InputFilter filter,
                               double last_value);

// The spin value field. A step adds delta to value and keeps the sum within [min, max] (an infinite
// bound leaves that side open; bounds both 0 keep the value at 0); with the Int filter the result is
// truncated toward zero.
double spin_step(double value, double delta, double min_value, double max_value, InputFilter filter);
// A spin button is disabled at its bound, except that neither is while both bounds are 0.
bool spin_minus_enabled(double value, double min_value, double max_value);
bool spin_plus_enabled(double value, double min_value, double max_value);
// A fixed-point format with that many decimals: "{:.2f}" for 2.
QString fixed_point_format(int precision);
// The value in a fixed-point format ("{:.Nf}"); any other format gives number_text(value).
QString format_fixed_point(const QString& value_format, double value);

}  // namespace velquist::fields
