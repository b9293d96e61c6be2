/*
 * Turns minutes, timestamps and doubles into display text, and spreads a batch of callbacks over
 * the frame clock. The time formatters return a placeholder early when there is nothing to show.
 * The two number formatters settle special values themselves, then share one route: the shortest
 * digits are split into sign, digits and exponent, and a second step lays them out in fixed or
 * exponent form.
 */
#include "util/viewutils.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

namespace velquist {

QString format_laptime(std::optional<double> time, bool pad_with_figure_space) {
  if (!time || !std::isfinite(*time) || *time == MIN_LAP_TIME) return NULL_LAP_TIME;
  // Whole hundredths first, so seconds can never read 60.00.
  const double hundredths_d = std::round(std::fabs(*time) * 6000.0);
  // Keeps the conversion below within the range of long long.
  if (hundredths_d > 9e17) return NULL_LAP_TIME;
  const long long hundredths = static_cast<long long>(hundredths_d);
  const long long minutes = hundredths / 6000;
  const long long rest = hundredths % 6000;
  QString seconds =
      QStringLiteral("%1.%2").arg(rest / 100, 2, 10, QLatin1Char('0')).arg(rest % 100, 2, 10, QLatin1Char('0'));
  QString mins = QString::number(minutes);
  // The sign was dropped by fabs and is put back on the minutes, so a tiny negative time reads
  // "-0:00.00". "-5" already takes two characters and gets no padding.
  if (*time < 0) mins.prepend(QLatin1Char('-'));
  if (pad_with_figure_space && mins.size() < 2) mins = mins.rightJustified(2, QChar(0x2007));
  return mins + QLatin1Char(':') + seconds;
}

QString format_cursor_time(double time) {
  if (time == 0) return QStringLiteral("0:00.00");
  return format_laptime(time);
}

QString format_utc_millis(std::optional<double> value) {
  if (!value || *value == 0 || !std::isfinite(*value)) return NULL_TIME_OF_DAY;
  // Rounds down rather than toward zero, so -500 ms falls in second -1, before 1970, and not in
  // second 0.
  const double secs = std::floor(*value / 1000.0);
  // Years 1..9999; beyond that the platform's conversion is not trusted.
  if (secs < -62135596800.0 || secs > 253402300799.0) return NULL_TIME_OF_DAY;
  const std::time_t t = static_cast<std::time_t>(secs);
  std::tm local{};
  if (!localtime_r(&t, &local)) return NULL_TIME_OF_DAY;
  char buf[64];
  const std::size_t n = std::strftime(buf, sizeof buf, "%X", &local);
  // strftime gives 0 when the text does not fit or is empty; the buffer is then not to be read.
  if (n == 0) return NULL_TIME_OF_DAY;
  return QString::fromLocal8Bit(buf, static_cast<qsizetype>(n));
}

namespace {

// Shortest round-trip digits and decimal exponent of a finite, non-zero value: value = 0.d1d2... x 10^(exp+1).
struct Digits {
  std::string digits;
  int exp = 0;  // exponent of the first digit
  bool negative = false;
};

Digits shortest_digits(double value) {
  char buf[64];
  // Scientific form gives one digit before the point: 150 is written "1.5e+02", which becomes
  // digits "15" and exponent 2. The longest such text is 24 characters, so the buffer suffices.
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string s(buf, res.ptr);
  Digits d;
  std::size_t i = 0;
  if (s[i] == '-') {
    d.negative = true;
    ++i;
  }
  const auto e = s.find('e');
  for (std::size_t k = i; k < e; ++k) {
    if (s[k] != '.') d.digits += s[k];
  }
  d.exp = std::atoi(s.c_str() + e + 1);
  return d;
}

// Python-style repr: fixed notation for exponents -4..15, else mantissa and exponent.
QString repr_from_digits(const Digits& d, bool force_point) {
  std::string out = d.negative ? "-" : "";
  const int n = static_cast<int>(d.digits.size());
  if (d.exp >= -4 && d.exp < 16) {
    if (d.exp < 0) {
      // 0.05 has digits "5" and exponent -2, so one zero goes between the point and the digit.
      out += "0." + std::string(static_cast<std::size_t>(-d.exp - 1), '0') + d.digits;
    } else if (d.exp + 1 >= n) {
      // All digits lie before the point: 1500 has digits "15" and exponent 3, so two zeros are
      // added.
      out += d.digits + std::string(static_cast<std::size_t>(d.exp + 1 - n), '0');
      if (force_point) out += ".0";
    } else {
      // The point falls inside the digits: "125" with exponent 1 gives "12.5".
      out += d.digits.substr(0, static_cast<std::size_t>(d.exp + 1)) + "." +
             d.digits.substr(static_cast<std::size_t>(d.exp + 1));
    }
  } else {
    out += d.digits.substr(0, 1);
    if (n > 1) out += "." + d.digits.substr(1);
    char exp[16];
    std::snprintf(exp, sizeof exp, "e%c%02d", d.exp < 0 ? '-' : '+', std::abs(d.exp));
    out += exp;
  }
  return QString::fromStdString(out);
}

}  // namespace

QString float_repr(double value) {
  if (std::isnan(value)) return QStringLiteral("nan");
  if (std::isinf(value)) return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
  if (value == 0) return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");
  return repr_from_digits(shortest_digits(value), true);
}

QString autoformat_number(double value) {
  if (std::isinf(value)) return value > 0 ? QStringLiteral("+\u221E") : QStringLiteral("-\u221E");
  if (std::isnan(value)) return QStringLiteral("nan");
  if (value == std::trunc(value)) {
    // Negative zero compares equal too, so it loses its sign here, unlike in float_repr.
    if (value == 0) return QStringLiteral("0");
    // Every digit of a whole double, however large.
    char buf[400];
    // The largest double has 309 digits, so sign and terminator fit as well.
    std::snprintf(buf, sizeof buf, "%.0f", value);
    return QString::fromLatin1(buf);
  }
  return repr_from_digits(shortest_digits(value), false);
}

void clock_sequencer(std::vector<ClockCallback> items, double start_delay, double spread) {
  auto& clock = frame_clock();
  for (std::size_t n = 0; n < items.size(); ++n) {
    // Each delay is counted from this call, not from the item before: with the defaults three
    // items run after 0.2, 0.4 and 0.6 seconds.
    clock.schedule_once(std::move(items[n]), start_delay + static_cast<double>(n) * spread);
  }
}

}  // namespace velquist
