#pragma once
// The texts of event times. Events travel as "YYYY-MM-DDTHH:MM:SSZ" holding the wall-clock time the
// organiser entered (no zone is applied either way), the forms show dates as MM/dd/yy and times on a
// 12-hour clock ("03:45 PM"). Everything here works on plain dates and times, never on the device's
// zone, so an event reads back exactly as it was typed wherever the device is.
#include <QDate>
#include <QString>
#include <QTime>

#include <optional>
#include <string>

namespace velquist::event_times {

inline constexpr const char* TIME_FORMAT = "hh:mm AP";      // 03:45 PM
inline constexpr const char* DATE_FORMAT = "MM/dd/yy";      // 05/17/25
inline constexpr const char* UTC_DATETIME_FORMAT = "yyyy-MM-ddTHH:mm:ssZ";

struct WallClock {
  QDate date;
  QTime time;
  bool operator==(const WallClock&) const = default;
  bool operator<(const WallClock& o) const { return date < o.date || (date == o.date && time < o.time); }
};

// A wire text, strictly in the wire form (a valid calendar date and time); none otherwise.
std::optional<WallClock> parse_wire(const std::string& text);
std::string to_wire(const WallClock& wall);

// MM/dd/yy; a two-digit year 00-68 is 20xx, 69-99 is 19xx.
QString date_text(const QDate& date);
std::optional<QDate> parse_date_text(const QString& text);
// 12-hour clock with AM/PM, minutes only.
QString time_text(const QTime& time);
std::optional<QTime> parse_time_text(const QString& text);

// The date shown for an event's start: empty when the start is missing or not in the wire form.
QString event_date_text(const std::optional<std::string>& wire);
// A form's date and time fields as a wire text; none when either does not read.
std::optional<std::string> form_to_wire(const QString& date, const QString& time);

}  // namespace velquist::event_times
