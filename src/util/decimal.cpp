#include "util/decimal.h"

#include <charconv>
#include <system_error>

namespace velquist::decimal {

namespace {

bool number_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view skip_blanks(std::string_view text) {
  while (!text.empty() && number_blank(text.front())) text.remove_prefix(1);
  return text;
}

}  // namespace

std::optional<DecimalPrefix> parse_prefix(std::string_view text) {
  const std::string_view start = skip_blanks(text);
  std::string_view digits = start;
  // from_chars takes a minus sign only; a plus sign is read here, and never before another sign.
  if (!digits.empty() && digits.front() == '+') {
    digits.remove_prefix(1);
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) return std::nullopt;
  }
  double value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc()) return std::nullopt;
  return DecimalPrefix{value, static_cast<std::size_t>(end - text.data())};
}

std::optional<double> parse(std::string_view text) {
  const auto prefix = parse_prefix(text);
  if (!prefix || !skip_blanks(text.substr(prefix->length)).empty()) return std::nullopt;
  return prefix->value;
}

std::string text(double value) {
  char buf[32];  // the longest shortest form of a double is 24 characters
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, end) : std::string();
}

}  // namespace velquist::decimal
