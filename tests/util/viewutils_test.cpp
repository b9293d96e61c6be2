/*
 * Checks how lap times, times of day and numbers are turned into display text, and how a list of
 * callbacks is spread over the frame clock. The formatters are run against exact strings,
 * including missing, infinite and rounding inputs. The time-of-day tests change the process-wide
 * time zone, so their fixture puts it back after each test. The sequencer runs on a simulated
 * clock, which the test moves by hand.
 */
#include "support/frame_clock.h"
#include "util/viewutils.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <vector>

using namespace velquist;

namespace viewutils_test {

const double kInf = std::numeric_limits<double>::infinity();

struct LapCase {
  std::optional<double> minutes;
  bool pad;
  QString text;
};

// Input is in minutes: 0.0125 * 60 gives 0.75 s. 1.99999 minutes is 119.9994 s, which rounds to
// 120.00 and so shows as 2:00.00. Padding puts a figure space, as wide as a digit, before
// one-digit minutes; minutes run past 60 without an hours field.
TEST(FormatLaptime, Table) {
  const QString fs(QChar(0x2007));
  const std::vector<LapCase> cases = {
      {std::nullopt, false, "--:--.---"},
      {0.0, false, "--:--.---"},
      {0.5, false, "0:30.00"},
      {1.0, false, "1:00.00"},
      {1.5, false, "1:30.00"},
      {0.0125, false, "0:00.75"},
      {12.75, false, "12:45.00"},
      {61.25, false, "61:15.00"},
      // Rounded as a whole before the split: never "1:60.00".
      {1.99999, false, "2:00.00"},
      {1.0 + 59.994 / 60, false, "1:59.99"},
      {1.5, true, fs + "1:30.00"},
      {12.75, true, "12:45.00"},
      {-1.5, false, "-1:30.00"},
      {std::nan(""), false, "--:--.---"},
      {kInf, false, "--:--.---"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_laptime(c.minutes, c.pad), c.text) << (c.minutes ? *c.minutes : -999) << " pad " << c.pad;
  }
}

class FormatUtcMillis : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    had_tz_ = tz != nullptr;
    // The text is copied because a later setenv may invalidate the pointer from getenv.
    if (tz) old_tz_ = tz;
    std::setlocale(LC_TIME, "C");
  }
  void TearDown() override {
    if (had_tz_) {
      setenv("TZ", old_tz_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    // The C library keeps its own copy of the zone rules, so a changed TZ has to be read in again
    // here and in set_zone.
    tzset();
  }
  static void set_zone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
  }
  bool had_tz_ = false;
  std::string old_tz_;
};

TEST_F(FormatUtcMillis, MissingZeroAndOutOfRangeGiveTheNullText) {
  EXPECT_EQ(format_utc_millis(std::nullopt), "--:--:--");
  EXPECT_EQ(format_utc_millis(0.0), "--:--:--");
  EXPECT_EQ(format_utc_millis(1e300), "--:--:--");
  EXPECT_EQ(format_utc_millis(std::nan("")), "--:--:--");
}

TEST_F(FormatUtcMillis, UsesTheOffsetOfTheInstantItself) {
  // Central European time without relying on the zone database: +1 in winter, +2 in summer.
  set_zone("CET-1CEST,M3.5.0,M10.5.0/3");
  EXPECT_EQ(format_utc_millis(3600.0 * 1000), "02:00:00");  // one hour after the epoch, in winter
  // 2021-07-01 12:00:00 UTC is 14:00 local in summer.
  EXPECT_EQ(format_utc_millis(1625140800000.0), "14:00:00");
  // 2021-03-28 00:59:59 UTC is the last second of winter time (01:59:59); a second later it is 03:00:00.
  EXPECT_EQ(format_utc_millis(1616893199000.0), "01:59:59");
  EXPECT_EQ(format_utc_millis(1616893200000.0), "03:00:00");
  set_zone("UTC0");
  // Milliseconds are cut off, not rounded: 3600.999 s still reads 01:00:00.
  EXPECT_EQ(format_utc_millis(3600.0 * 1000 + 999), "01:00:00");
}

TEST(AutoformatNumber, Table) {
  const std::vector<std::pair<double, QString>> cases = {
      {kInf, QString::fromUtf8("+∞")},
      {-kInf, QString::fromUtf8("-∞")},
      {100.0, "100"},
      {3.0, "3"},
      {-250.0, "-250"},
      {0.0, "0"},
      {-0.0, "0"},
      {0.5, "0.5"},
      {0.1, "0.1"},
      {2.675, "2.675"},
      {-12.5, "-12.5"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {1.5e-7, "1.5e-07"},
      {1e20, "100000000000000000000"},
      {0.1 + 0.2, "0.30000000000000004"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(autoformat_number(value), text) << value;
}

TEST(FloatRepr, KeepsThePointOnWholeValues) {
  EXPECT_EQ(float_repr(5.0), "5.0");
  EXPECT_EQ(float_repr(-100.0), "-100.0");
  EXPECT_EQ(float_repr(0.1), "0.1");
  EXPECT_EQ(float_repr(1e16), "1e+16");
  EXPECT_EQ(float_repr(0.00001), "1e-05");
}

TEST(ClockSequencer, RunsItemsSpreadOverTheFrameClock) {
  test::ScopedFrameClock clock;
  std::vector<std::pair<int, double>> runs;
  std::vector<ClockCallback> items;
  // The index is captured by value, since the loop variable is gone by the time the items run.
  for (int i = 0; i < 3; ++i) items.push_back([&, i](double) { runs.emplace_back(i, clock.now()); });
  clock_sequencer(std::move(items));
  clock.advance(0.19);
  EXPECT_TRUE(runs.empty());
  // This moves the clock from 0.19 to 1.19, past the due times 0.2, 0.4 and 0.6. Each item must
  // see its own due time as now, not the end of the jump.
  clock.advance(1.0);
  ASSERT_EQ(runs.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(runs[i].first, i);
    EXPECT_NEAR(runs[i].second, 0.2 + 0.2 * i, 1e-9);
  }
}

}  // namespace viewutils_test
