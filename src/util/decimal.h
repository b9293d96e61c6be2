#pragma once
// Numbers in text, read and written the same way in every locale. Files, replies, logger lines and stored
// preferences always use a point as the decimal mark; the C library's strtod, atof, printf("%f") and with
// them std::stod and std::to_string(double) follow LC_NUMERIC, which the toolkit sets from the user's
// environment, so under a decimal-comma locale (de_DE, fr_FR, ...) they stop at the point of "0.25" or
// write "0,250000". Every number of such a text goes through these, never through those.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velquist::decimal {

// A decimal number: an optional sign (+ or -), digits with an optional point and exponent ("0.25", "-1e-05",
// ".5", "3."), or inf, infinity or nan in any letter case; white space around it is ignored. No value for
// anything else, for text after the number, and for a number no double holds (1e999).
std::optional<double> parse(std::string_view text);

// The number at the start of the text (after white space) and how many characters of the text it took up
// to its end, as strtod reads a prefix ("12.5 km" gives 12.5 and 4); no value when no number starts there.
struct DecimalPrefix {
  double value = 0;
  std::size_t length = 0;
};
std::optional<DecimalPrefix> parse_prefix(std::string_view text);

// The shortest text that reads back as the same double: "0.25", "100", "1e-05", "1e+16", "-inf", "nan".
std::string text(double value);

}  // namespace velquist::decimal
