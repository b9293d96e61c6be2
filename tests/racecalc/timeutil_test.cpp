#include "racecalc/util/timeutil.h"

#include <gtest/gtest.h>

#include <stdexcept>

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

TEST(TimeUtil, EpochToTimeDropsTheFraction) {
  EXPECT_EQ(epoch_to_time(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(epoch_to_time(60), "1970-01-01T00:01:00Z");
  EXPECT_EQ(epoch_to_time(1451703845.9), "2016-01-02T03:04:05Z");
  EXPECT_EQ(epoch_to_time(-0.5), "1969-12-31T23:59:59Z");
  EXPECT_EQ(epoch_to_time(1456704000), "2016-02-29T00:00:00Z");
  EXPECT_EQ(time_to_epoch(epoch_to_time(4102444799)), 4102444799);  // 2099-12-31T23:59:59
}

}  // namespace
}  // namespace velquist::timeutil
