#include "racecalc/util/timeutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string_view>

namespace velquist::timeutil {
namespace {

TEST(TimeUtil, CreationTimeFormsGiveTheSameSeconds) {
  for (const char* text : {"2016-01-02T03:04:05Z", "2016-01-02T03:04:05", "2016-01-02T03:04:05.5",
                           "2016-01-02T03:04:05.123456Z", "2016-1-2T3:4:5"}) {
    EXPECT_EQ(time_to_epoch(text), 1451703845) << text;
  }
  EXPECT_EQ(time_to_epoch("2016-02-29T00:00:00"), 1456704000);
  EXPECT_EQ(time_to_epoch("1970-01-01T00:00:00Z"), 0);
  EXPECT_EQ(time_to_epoch("1969-12-31T23:59:59"), -1);
}

TEST(TimeUtil, OtherFormsFail) {
  for (const char* text : {"", "2016-01-02", "2016-01-02 03:04:05", "2016-01-02T03:04:05.1234567",
                           "2016-01-02T03:04:05ZZ", "2016-01-02T03:04:05+00:00", "2015-02-29T00:00:00",
                           "2016-13-02T03:04:05", "2016-01-02T24:00:00", "2016-01-02T03:04:05.", "16-01-02T03:04:05"}) {
    EXPECT_THROW(time_to_epoch(text), std::invalid_argument) << text;
  }
}

// The cases of the session list's and the track records' former conversions, and the calendar's ends.
TEST(TimeUtil, EpochToTimeGivesUtcTextWithinTheYearsOneTo9999) {
  struct Case {
    double seconds;
    const char* text;
  };
  const Case cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {60, "1970-01-01T00:01:00Z"},
      {1.9, "1970-01-01T00:00:01Z"},
      {-0.5, "1969-12-31T23:59:59Z"},
      {1451703845.9, "2016-01-02T03:04:05Z"},
      {1456704000, "2016-02-29T00:00:00Z"},
      {951782400, "2000-02-29T00:00:00Z"},
      {1700000000, "2023-11-14T22:13:20Z"},
      {-62135596800, "0001-01-01T00:00:00Z"},
      {253402300799.9, "9999-12-31T23:59:59Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(epoch_to_time(c.seconds), c.text) << c.seconds;
  EXPECT_EQ(time_to_epoch(epoch_to_time(4102444799)), 4102444799);  // 2099-12-31T23:59:59

  for (const double outside : {-62135596800.5, 253402300800.0, 1e300, -1e300, 9.3e18, std::nan(""), HUGE_VAL}) {
    EXPECT_THROW(epoch_to_time(outside), std::invalid_argument) << outside;
  }

  EXPECT_EQ(epoch_to_time("60"), "1970-01-01T00:01:00Z");
  EXPECT_EQ(epoch_to_time(" 60.25 "), "1970-01-01T00:01:00Z");
  EXPECT_EQ(epoch_to_time("+60"), "1970-01-01T00:01:00Z");
  for (const char* text : {"sixty", "", "60s", "1e300"}) {
    EXPECT_THROW(epoch_to_time(std::string_view(text)), std::invalid_argument) << text;
  }
}

}  // namespace
}  // namespace velquist::timeutil
