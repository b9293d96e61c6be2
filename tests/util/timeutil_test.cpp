#include "util/timeutil.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace velquist {
namespace {

// Runs the test in a zone with daylight saving and the C locale's date forms, restoring both after.
class LocalTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) saved_tz_ = tz;
    if (const char* loc = std::setlocale(LC_TIME, nullptr)) saved_locale_ = loc;
    qputenv("TZ", "Europe/Berlin");
    tzset();
    std::setlocale(LC_TIME, "C");
  }
  void TearDown() override {
    if (saved_tz_) {
      qputenv("TZ", saved_tz_->c_str());
    } else {
      qunsetenv("TZ");
    }
    tzset();
    std::setlocale(LC_TIME, saved_locale_.c_str());
  }
  static QDateTime local(int y, int mo, int d, int h, int mi, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
  }

 private:
  std::optional<std::string> saved_tz_;
  std::string saved_locale_ = "C";
};

TEST_F(LocalTimeTest, FriendlyTimeAgoTable) {
  const QDateTime now = local(2024, 6, 15, 12, 0);
  struct Case {
    qint64 seconds_ago;
    const char* text;
  };
  const Case cases[] = {
      {-30, "Just now"},           {0, "Just now"},           {59, "Just now"},
      {60, "1 min ago"},           {119, "1 min ago"},        {120, "2 mins ago"},
      {3599, "59 mins ago"},       {3600, "1 hour 0 min ago"}, {3660, "1 hour 1 min ago"},
      {5400, "1 hour 30 mins ago"}, {7260, "2 hours 1 min ago"}, {86399, "23 hours 59 mins ago"},
      {86400, "06/14/24 12:00:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(friendly_format_time_ago(now.addSecs(-c.seconds_ago), now), c.text) << c.seconds_ago;
  }
}

TEST_F(LocalTimeTest, SpansAcrossDaylightSavingChangesCountTheirTrueLength) {
  // Spring: 01:30 CET to 03:30 CEST is one hour, not two.
  EXPECT_EQ(friendly_format_time_ago(local(2024, 3, 31, 1, 30), local(2024, 3, 31, 3, 30)), "1 hour 0 min ago");
  // Autumn: 00:30 CEST to 03:30 CET is four hours, not three.
  EXPECT_EQ(friendly_format_time_ago(local(2024, 10, 27, 0, 30), local(2024, 10, 27, 3, 30)), "4 hours 0 min ago");
  // The same instant given in UTC reads the same.
  QDateTime utc(QDate(2024, 3, 31), QTime(0, 30), QTimeZone::utc());
  EXPECT_EQ(friendly_format_time_ago(utc, local(2024, 3, 31, 3, 30)), "1 hour 0 min ago");
}

TEST_F(LocalTimeTest, LocaleDatesUseTheLocalOffsetOfTheInstant) {
  EXPECT_EQ(format_date(local(2024, 3, 31, 1, 30)), "03/31/24");
  // 23:30 UTC is already the next day in Berlin, in summer and in winter.
  EXPECT_EQ(format_date(QDateTime(QDate(2024, 7, 1), QTime(23, 30), QTimeZone::utc())), "07/02/24");
  EXPECT_EQ(format_date(QDateTime(QDate(2024, 1, 1), QTime(23, 30), QTimeZone::utc())), "01/02/24");
  EXPECT_EQ(friendly_format_time_ago(QDateTime(QDate(2024, 7, 1), QTime(21, 0), QTimeZone::utc()),
                                     local(2024, 7, 5, 0, 0)),
            "07/01/24 23:00:00");
  EXPECT_EQ(format_date(), format_date(QDateTime::currentDateTime()));
}

}  // namespace
}  // namespace velquist
