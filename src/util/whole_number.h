#pragma once
// Numbers from outside (the logger, files, replies) cut to whole numbers with their range checked first:
// converting a double that the integer type cannot hold (or NaN, an infinity) is undefined behaviour.
#include "util/json.h"

#include <cmath>
#include <optional>
#include <utility>

namespace velquist::json {

// A number cut toward zero (2.7 is 2, -2.7 is -2) when T holds the result; no value for NaN, infinities
// and anything beyond T. For a number from outside, no value means the message it came in is a bad one.
template <typename T = long long>
std::optional<T> whole_toward_zero(double d) {
  const std::optional<long long> whole = as_whole_number(std::trunc(d));
  if (!whole || !std::in_range<T>(*whole)) return std::nullopt;
  return static_cast<T>(*whole);
}

// The same for a JSON number (a whole one as it is); no value for anything that is not a number.
template <typename T = long long>
std::optional<T> as_whole_toward_zero(const Json& v) {
  if (v.is_number_float()) return whole_toward_zero<T>(v.get<double>());
  const std::optional<long long> whole = as_whole(v);
  if (!whole || !std::in_range<T>(*whole)) return std::nullopt;
  return static_cast<T>(*whole);
}

}  // namespace velquist::json
