#pragma once
// Local time texts. Local times are taken as instants, so a span across a daylight-saving change counts
// its true length. Unix seconds and their UTC text are racecalc/util/timeutil.h's.
#include <QDateTime>

#include <string>

namespace velquist {

// The local date of the instant in the user's locale ("%x" on Windows, the alternative form "%Ex"
// elsewhere). Without an argument: today.
std::string format_date();
std::string format_date(const QDateTime& dt);

// How long ago dt was: "Just now", "N min(s) ago", "H hour(s) M min(s) ago", or after a day the
// locale's date and time of dt.
std::string friendly_format_time_ago(const QDateTime& dt);
std::string friendly_format_time_ago(const QDateTime& dt, const QDateTime& now);

}  // namespace velquist
