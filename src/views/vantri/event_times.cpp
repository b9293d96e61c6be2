/*
 * Converts event times between the wire text, Qt date and time values, and the texts of the forms.
 * Each parser first matches the shape with a regular expression, then checks the ranges, and gives
 * no value on either failure. form_to_wire chains the two form parsers with to_wire, and
 * event_date_text goes the other way.
 */
#include "views/vantri/event_times.h"

#include <QRegularExpression>

namespace velquist::event_times {

namespace {
int two_digits(const QString& s, int from) { return s.mid(from, 2).toInt(); }
}  // namespace

std::optional<WallClock> parse_wire(const std::string& text) {
  static const QRegularExpression re(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})Z$"));
  const auto m = re.match(QString::fromStdString(text));
  if (!m.hasMatch()) return std::nullopt;
  QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
  if (!date.isValid() || !time.isValid()) return std::nullopt;
  return WallClock{date, time};
}

std::string to_wire(const WallClock& wall) {
  return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02dZ", wall.date.year(), wall.date.month(), wall.date.day(),
                           wall.time.hour(), wall.time.minute(), wall.time.second())
      .toStdString();
}

QString date_text(const QDate& date) {
  // The second remainder keeps the result from 0 to 99 for negative years too: -5 gives 95.
  return QString::asprintf("%02d/%02d/%02d", date.month(), date.day(), ((date.year() % 100) + 100) % 100);
}

std::optional<QDate> parse_date_text(const QString& text) {
  static const QRegularExpression re(QStringLiteral("^(\\d{2})/(\\d{2})/(\\d{2})$"));
  const QString t = text.trimmed();
  if (!re.match(t).hasMatch()) return std::nullopt;
  // The match fixes the positions: month at 0, day at 3, year at 6. "05/17/25" gives 2025 and
  // "05/17/69" gives 1969.
  const int yy = two_digits(t, 6);
  QDate date(yy <= 68 ? 2000 + yy : 1900 + yy, two_digits(t, 0), two_digits(t, 3));
  if (!date.isValid()) return std::nullopt;
  return date;
}

QString time_text(const QTime& time) {
  // Hours 0 and 12 both show as 12, so midnight reads "12:00 AM" and 15:45 reads "03:45 PM".
  const int h12 = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
  return QString::asprintf("%02d:%02d %s", h12, time.minute(), time.hour() < 12 ? "AM" : "PM");
}

std::optional<QTime> parse_time_text(const QString& text) {
  static const QRegularExpression re(QStringLiteral("^(\\d{1,2}):(\\d{2}) ?([AaPp][Mm])$"));
  const auto m = re.match(text.trimmed());
  if (!m.hasMatch()) return std::nullopt;
  const int h = m.captured(1).toInt(), min = m.captured(2).toInt();
  if (h < 1 || h > 12 || min > 59) return std::nullopt;
  const bool pm = m.captured(3).toUpper() == QStringLiteral("PM");
  // The remainder turns 12 into 0 before the PM half is added: 12 AM is hour 0, 12 PM is 12 and 3
  // PM is 15.
  return QTime((h % 12) + (pm ? 12 : 0), min);
}

QString event_date_text(const std::optional<std::string>& wire) {
  if (!wire) return {};
  auto wall = parse_wire(*wire);
  return wall ? date_text(wall->date) : QString();
}

// The forms carry no seconds, so these come out as 00: "05/17/25" with "03:45 PM" gives
// "2025-05-17T15:45:00Z".
std::optional<std::string> form_to_wire(const QString& date, const QString& time) {
  auto d = parse_date_text(date);
  auto t = parse_time_text(time);
  if (!d || !t) return std::nullopt;
  return to_wire(WallClock{*d, *t});
}

}  // namespace velquist::event_times
