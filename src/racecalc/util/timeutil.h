#pragma once
// Conversions between ISO-8601 UTC text and Unix seconds, as tracks carry their creation time.
#include <string>
#include <string_view>

namespace velquist::timeutil {

// Reads "YYYY-MM-DDTHH:MM:SS" with an optional fraction of one to six digits and one optional trailing
// "Z", as UTC; the fraction is dropped. Throws std::invalid_argument on any other form.
long long time_to_epoch(std::string_view text);

// UTC text "%Y-%m-%dT%H:%M:%SZ"; a fraction of a second is dropped (rounded down). Only the instants of
// the years 1 to 9999 have that form, which time_to_epoch reads back: any other value, and one that is no
// number, throws std::invalid_argument.
std::string epoch_to_time(double seconds);
// The same for a text holding the number (surrounding blanks and a leading "+" allowed).
std::string epoch_to_time(std::string_view seconds_text);

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
long long days_from_civil(long long year, unsigned month, unsigned day);
void civil_from_days(long long days, long long& year, unsigned& month, unsigned& day);

}  // namespace velquist::timeutil
