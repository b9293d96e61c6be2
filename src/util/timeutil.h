#pragma once
// Time conversions and time texts. Local times are taken as instants, so a span across a
// daylight-saving change counts its true length.
#include <QDateTime>

#include <string>
#include <string_view>

namespace velquist {

// Unix seconds to UTC text "YYYY-MM-DDTHH:MM:SSZ" (fractions of a second dropped).
// Throws std::invalid_argument for a value that is no number or lies outside the calendar.
std::string epoch_to_time(double epoch);
// The same for a text holding the number (surrounding blanks allowed).
std::string epoch_to_time(std::string_view epoch_text);

// The local date of the instant in the user's locale ("%x" on Windows, the alternative form "%Ex"
// elsewhere). Without an argument: today.
std::string format_date();
std::string format_date(const QDateTime& dt);

// How long ago dt was: "Just now", "N min(s) ago", "H hour(s) M min(s) ago", or after a day the
// locale's date and time of dt.
std::string friendly_format_time_ago(const QDateTime& dt);
std::string friendly_format_time_ago(const QDateTime& dt, const QDateTime& now);

}  // namespace velquist
