// Numbers in text read and written alike in every locale, also while the C library's decimal mark is a
// comma (the C library itself then reads "0.25" as 0 and writes "0,25").
#include "util/decimal.h"

#include "support/comma_locale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

namespace decimal_test {

using namespace velquist;

void expect_reads_and_writes_with_a_point() {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"0.25", 0.25},       {" -1.5e3 ", -1500},  {"+2", 2},        {".5", 0.5},     {"3.", 3},
      {"1e-05", 1e-05},     {"inf", inf},         {"-Infinity", -inf},
      {"0,25", std::nullopt},  // the decimal comma of the user's locale is no number in a file
      {"", std::nullopt},   {"  ", std::nullopt}, {"+-1", std::nullopt}, {"++1", std::nullopt},
      {"1.5x", std::nullopt}, {"x1", std::nullopt}, {"0x10", std::nullopt}, {"1e999", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(decimal::parse(c.text), c.value);
  }
  EXPECT_TRUE(std::isnan(decimal::parse("NaN").value_or(0)));

  const auto prefix = decimal::parse_prefix("  12.5 km");
  ASSERT_TRUE(prefix);
  EXPECT_EQ(prefix->value, 12.5);
  EXPECT_EQ(prefix->length, 6u);
  EXPECT_FALSE(decimal::parse_prefix("km 12"));

  for (const auto& [value, text] : {std::pair{0.25, "0.25"}, {100.0, "100"}, {-1e-05, "-1e-05"}, {1e16, "1e+16"},
                                    {0.1 + 0.2, "0.30000000000000004"}, {-inf, "-inf"}}) {
    EXPECT_EQ(decimal::text(value), text);
    EXPECT_EQ(decimal::parse(decimal::text(value)), value) << text;
  }
}

TEST(Decimal, ReadAndWriteWithAPoint) { expect_reads_and_writes_with_a_point(); }

TEST(Decimal, ReadAndWriteWithAPointUnderADecimalCommaLocale) {
  velquist::test::ScopedCommaLocale comma;
  if (!comma.active()) GTEST_SKIP() << comma.why_not();
  // What the C library does meanwhile, which is why none of it reads a file.
  EXPECT_EQ(std::strtod("0.25", nullptr), 0);
  expect_reads_and_writes_with_a_point();
}

}  // namespace decimal_test
