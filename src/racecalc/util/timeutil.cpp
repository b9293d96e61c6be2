#include "racecalc/util/timeutil.h"

#include "util/decimal.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>

namespace velquist::timeutil {

long long days_from_civil(long long y, unsigned m, unsigned d) {
  y -= m <= 2 ? 1 : 0;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

void civil_from_days(long long z, long long& year, unsigned& month, unsigned& day) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<long long>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
}

namespace {

bool is_leap(long long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned days_in_month(long long y, unsigned m) {
  static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && is_leap(y) ? 29 : days[m - 1];
}

// Reads between min_digits and max_digits decimal digits at pos.
bool read_digits(std::string_view s, std::size_t& pos, int min_digits, int max_digits, long long& out) {
  int n = 0;
  long long v = 0;
  while (pos < s.size() && n < max_digits && s[pos] >= '0' && s[pos] <= '9') {
    v = v * 10 + (s[pos] - '0');
    ++pos;
    ++n;
  }
  out = v;
  return n >= min_digits;
}

bool expect(std::string_view s, std::size_t& pos, char c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

[[noreturn]] void fail(std::string_view text) {
  throw std::invalid_argument("time data '" + std::string(text) + "' does not match format '%Y-%m-%dT%H:%M:%S'");
}

}  // namespace

long long time_to_epoch(std::string_view text) {
  std::string_view s = text;
  if (!s.empty() && s.back() == 'Z') s.remove_suffix(1);
  std::size_t pos = 0;
  long long year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, fraction = 0;
  const bool ok = read_digits(s, pos, 4, 4, year) && expect(s, pos, '-') && read_digits(s, pos, 1, 2, month) &&
                  expect(s, pos, '-') && read_digits(s, pos, 1, 2, day) && expect(s, pos, 'T') &&
                  read_digits(s, pos, 1, 2, hour) && expect(s, pos, ':') && read_digits(s, pos, 1, 2, minute) &&
                  expect(s, pos, ':') && read_digits(s, pos, 1, 2, second);
  if (!ok) fail(text);
  if (pos < s.size()) {
    if (!expect(s, pos, '.') || !read_digits(s, pos, 1, 6, fraction) || pos != s.size()) fail(text);
  }
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > days_in_month(year, static_cast<unsigned>(month)) ||
      hour > 23 || minute > 59 || second > 59) {
    fail(text);
  }
  const long long days = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  return days * 86400 + hour * 3600 + minute * 60 + second;
}

std::string epoch_to_time(double seconds) {
  constexpr double kFirstSecond = -62135596800.0;  // 0001-01-01T00:00:00
  constexpr double kLastSecond = 253402300799.0;   // 9999-12-31T23:59:59
  if (!std::isfinite(seconds) || seconds < kFirstSecond || seconds >= kLastSecond + 1) {
    throw std::invalid_argument("epoch_to_time: no time of the years 1 to 9999");
  }
  const long long whole = static_cast<long long>(std::floor(seconds));
  long long days = whole / 86400;
  long long rest = whole % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  long long year = 0;
  unsigned month = 0, day = 0;
  civil_from_days(days, year, month, day);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", year, month, day, rest / 3600,
                (rest / 60) % 60, rest % 60);
  return buf;
}

std::string epoch_to_time(std::string_view seconds_text) {
  const std::optional<double> value = decimal::parse(seconds_text);
  if (!value) throw std::invalid_argument("not a number: '" + std::string(seconds_text) + "'");
  return epoch_to_time(*value);
}

}  // namespace velquist::timeutil
