#include "util/timeutil.h"

#include <charconv>
#include <cmath>
#include <ctime>
#include <stdexcept>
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

std::string epoch_to_time(double epoch) {
  // Dates beyond year 9999 do not fit the form.
  constexpr double kMaxEpoch = 253402300799.0;
  constexpr double kMinEpoch = -62135596800.0;
  if (!std::isfinite(epoch) || epoch > kMaxEpoch || epoch < kMinEpoch) {
    throw std::invalid_argument("epoch out of range");
  }
  std::time_t t = static_cast<std::time_t>(std::floor(epoch));
  std::tm tm{};
#ifdef Q_OS_WIN
  gmtime_s(&tm, &t);
#else
  gmtime_r(&t, &tm);
#endif
  return format_tm(tm, "%Y-%m-%dT%H:%M:%SZ");
}

std::string epoch_to_time(std::string_view epoch_text) {
  auto is_blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!epoch_text.empty() && is_blank(epoch_text.front())) epoch_text.remove_prefix(1);
  while (!epoch_text.empty() && is_blank(epoch_text.back())) epoch_text.remove_suffix(1);
  if (!epoch_text.empty() && epoch_text.front() == '+') epoch_text.remove_prefix(1);
  double value = 0;
  auto [end, ec] = std::from_chars(epoch_text.data(), epoch_text.data() + epoch_text.size(), value);
  if (epoch_text.empty() || ec != std::errc() || end != epoch_text.data() + epoch_text.size()) {
    throw std::invalid_argument("not a number: '" + std::string(epoch_text) + "'");
  }
  return epoch_to_time(value);
}

std::string format_date() { return format_date(QDateTime::currentDateTime()); }

std::string format_date(const QDateTime& dt) { return format_tm(local_tm(dt), kLocaleDate); }

std::string friendly_format_time_ago(const QDateTime& dt) {
  return friendly_format_time_ago(dt, QDateTime::currentDateTime());
}

std::string friendly_format_time_ago(const QDateTime& dt, const QDateTime& now) {
  // secsTo compares instants, never wall-clock fields.
  const qint64 s = dt.secsTo(now);
  if (s < 60) return "Just now";
  const qint64 m = s / 60;
  if (m < 60) return std::to_string(m) + " min" + (m > 1 ? "s" : "") + " ago";
  const qint64 h = m / 60;
  if (h < 24) {
    const qint64 rest = m % 60;
    return std::to_string(h) + " hour" + (h > 1 ? "s" : "") + " " + std::to_string(rest) + " min" +
           (rest > 1 ? "s" : "") + " ago";
  }
  return format_tm(local_tm(dt), kLocaleDateTime);
}

}  // namespace velquist
