#pragma once
// Text forms that views show for times and numbers, and the texts shown when there is no value.
// Lap times and elapsed times are kept in minutes throughout the system.
#include <QString>
#include <optional>
#include <vector>

#include "util/frame_clock.h"

namespace velquist {

inline const QString NULL_LAP_TIME = QStringLiteral("--:--.---");
inline const QString NULL_TIME_OF_DAY = QStringLiteral("--:--:--");
inline constexpr double MIN_LAP_TIME = 0;

// "M:SS.hh" from minutes. The time is rounded to hundredths of a second before it is split, so a value
// just below a whole minute reads "2:00.00", never "1:60.00". No value, zero, NaN or infinity give
// NULL_LAP_TIME. With pad_with_figure_space, minutes take two characters, filled with U+2007.
QString format_laptime(std::optional<double> time, bool pad_with_figure_space = false);
// A cursor's moment on a lap's time axis (minutes since the line), as the charts and the lap playback both
// show it: format_laptime, except that the line itself reads "0:00.00" (a moment, not a missing lap time).
QString format_cursor_time(double time);

// Local time of day ("%X" of the current locale) of a UTC timestamp in milliseconds since 1970, using the
// local offset in force at that instant. No value, zero or an unconvertible value give NULL_TIME_OF_DAY.
QString format_utc_millis(std::optional<double> value);

// "+∞"/"-∞" for infinities, a whole number without a point, otherwise the shortest decimal text that
// reads back as the same double (exponent form below 1e-4, e.g. "1e-05").
QString autoformat_number(double value);

// The shortest text that reads back as the same double, with ".0" on whole values and an exponent below
// 1e-4 or from 1e16 on ("5.0", "0.1", "1e-05", "1e+16"); "inf", "-inf", "nan" for those.
QString float_repr(double value);

// Schedules item n once on the frame clock, start_delay + n * spread seconds from now.
void clock_sequencer(std::vector<ClockCallback> items, double start_delay = 0.2, double spread = 0.2);

}  // namespace velquist
