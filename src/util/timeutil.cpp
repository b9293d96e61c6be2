/*
 * Formats instants as local text through the C library, so dates follow the process's C locale.
 * Ages are cut down to whole minutes and hours, and from 24 hours on the instant itself is
 * printed.
 */
#include "util/timeutil.h"

#include <ctime>
#include <string>

namespace velquist {

namespace {

#ifdef Q_OS_WIN
constexpr const char* kLocaleDate = "%x";
constexpr const char* kLocaleDateTime = "%x %X";
#else
constexpr const char* kLocaleDate = "%Ex";
constexpr const char* kLocaleDateTime = "%Ex %EX";
#endif

std::string format_tm(const std::tm& tm, const char* format) {
  char buf[256];
  // strftime returns 0 when the text does not fit, which makes the result an empty string.
  std::size_t n = std::strftime(buf, sizeof buf, format, &tm);
  return std::string(buf, n);
}

// The local calendar fields of an instant, with the offset that was in force at that instant.
std::tm local_tm(const QDateTime& dt) {
  std::time_t t = static_cast<std::time_t>(dt.toSecsSinceEpoch());
  std::tm tm{};
#ifdef Q_OS_WIN
  localtime_s(&tm, &t);
#else
  localtime_r(&t, &tm);
#endif
  return tm;
}

}  // namespace

std::string format_date() { return format_date(QDateTime::currentDateTime()); }

std::string format_date(const QDateTime& dt) { return format_tm(local_tm(dt), kLocaleDate); }

std::string friendly_format_time_ago(const QDateTime& dt) {
  return friendly_format_time_ago(dt, QDateTime::currentDateTime());
}

std::string friendly_format_time_ago(const QDateTime& dt, const QDateTime& now) {
  // secsTo compares instants, never wall-clock fields.
  const qint64 s = dt.secsTo(now);
  // An instant later than now gives a negative s and also ends here.
  if (s < 60) return "Just now";
  const qint64 m = s / 60;
  if (m < 60) return std::to_string(m) + " min" + (m > 1 ? "s" : "") + " ago";
  const qint64 h = m / 60;
  if (h < 24) {
    // 5400 s is 90 min, so 1 hour with 30 left: "1 hour 30 mins ago". A rest of 0 is still shown,
    // as "0 min".
    const qint64 rest = m % 60;
    return std::to_string(h) + " hour" + (h > 1 ? "s" : "") + " " + std::to_string(rest) + " min" +
           (rest > 1 ? "s" : "") + " ago";
  }
  return format_tm(local_tm(dt), kLocaleDateTime);
}

}  // namespace velquist
