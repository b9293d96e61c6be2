#pragma once
// What the form fields let the user type or paste, and how number fields settle their text when the
// user leaves them. Each filter gets the field's text as it stands before the insertion (a selection
// being replaced is already removed), the column of the insertion and the inserted text, and returns
// what is actually inserted (empty: nothing).
#include <QString>
#include <optional>

namespace velquist::fields {

// The toolkit's own input filter of a text field: none, whole numbers or decimal numbers.
enum class InputFilter { None, Int, Float };
InputFilter input_filter_from_name(const QString& name);  // "int", "float", anything else: None

// Every non-digit removed.
QString digits_only(const QString& s);
// The number filters (Int, Float, filter_integer, filter_float) refuse an insertion whole when it holds
// anything but digits, signs, decimal marks and digit-grouping blanks or apostrophes: a pasted "12abc" or
// "1e5" is no number, not 12 or 15. A whole-number field refuses a decimal mark too ("1,5" is not 15). A
// decimal field takes a comma as its decimal point while its text has none (the keypad of a decimal-comma
// desktop types one), and refuses an insertion with a mark once its text has one; a pasted text with both
// marks takes the later one as the decimal mark and the other as thousands grouping ("1.000,5" is
// 1000.5), and one whose marks group nothing is refused. Texts shown and stored always have the point.

// The toolkit's filter: Int keeps digits; Float keeps digits and one decimal point (none when the text has
// one), as above.
QString apply_input_filter(InputFilter filter, const QString& text, const QString& insertion);

// Dropped when the text already has max_len characters or more; else one trailing Tab is removed.
QString filter_text_value(const QString& text, int max_len, const QString& insertion);
// A minus may only lead a whole number: a leading "-" inserted at column 0 of a text without one is kept,
// grouping blanks and apostrophes and every other sign are removed (a decimal mark refuses it, above).
QString filter_integer(const QString& text, int column, const QString& insertion);
// As filter_integer, and one decimal point is kept while the text has none.
QString filter_float(const QString& text, int column, const QString& insertion);
// Dropped when the text already has max_text_length characters or more; else one trailing Tab is
// removed and the toolkit's input filter applies.
QString filter_bounded(const QString& text, int max_text_length, InputFilter filter, const QString& insertion);
// Unless from undo, dropped whole when the result would exceed max_chars; then every match of regex
// (when not empty) is removed.
QString filter_better_text(const QString& text, int max_chars, const QString& regex, const QString& insertion,
                           bool from_undo = false);
// What a key or name may hold: letters and digits of any script and the underscore; every other character
// of the insertion is removed, and what is left is cut to the room the text leaves under max_chars (counted
// in characters, never splitting one).
QString filter_word_text(const QString& text, int max_chars, const QString& insertion);

// The text with its one comma as the decimal point when it has no point; otherwise the text as it is.
QString comma_as_point(const QString& text);

// Whole number ("-12", "+3", surrounding blanks allowed) or, with decimal, a decimal number ("1.5", ".5",
// "5."; "1,5" as well while there is no point). No exponents, no words ("inf", "nan"), nothing after the
// number ("12abc").
std::optional<double> parse_number(const QString& text, bool decimal);
// A decimal field's number: parse_number(text, true).
inline std::optional<double> parse_decimal(const QString& text) { return parse_number(text, true); }

// Text form of a bound or value: a whole number without a point, else the shortest exact decimal.
QString number_text(double value);

// Validation of the numeric value fields: the text parsed as a number (decimal for the float field);
// below min the minimum's text, above max the maximum's. Returns the new text, or no value when the
// text stays as it is (in range, or not a number).
std::optional<QString> validate_minmax(const QString& text, std::optional<double> min_value,
                                       std::optional<double> max_value, bool decimal);

// Validation of the bounded number field.
struct BoundedResult {
  QString text;           // the field's new text
  double value = 0;       // the field's value after validation
  bool adjusted = false;  // the typed value lay outside the bounds and was clamped
};
// Empty (or unparsable) text becomes the minimum's text and value; when the minimum is infinite the
// text stays empty and the last valid value is kept. A number is clamped into [min, max] and written
// back in its kind's form ("5" for int, "5.0" for float).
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
