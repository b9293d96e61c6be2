// The race-flag overlay driven by scripted 'FCFlag' samples on the manual clock: flashes, fades, the
// border kept alive by yellow and red samples, and values that show nothing.
#include "views/dashboard/fcflag_indicator.h"

#include "support/fixture_data_source.h"
#include "support/frame_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velquist {
namespace fcflag_indicator_test {

const SourceRef LIVE(0, "live");

class FlagIndicatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data = test::FixtureDataSource::series("FCFlag", LIVE, {});
    source.add(LIVE, data);
    flag.datastore = &source;
    flag.add_lap(LIVE);
    clock.tick();
    ASSERT_EQ(flag.fcflag_data(), data);
    QObject::connect(&flag, &FullCourseFlagIndicator::border_flash_onChanged, [this] { ++border_toggles; });
  }
  // One live sample: appended to the shared buffer, then the index mark.
  void sample(double value) {
    data->values->push_back(value);
    flag.update_index_mark(LIVE, static_cast<long long>(data->values->size() - 1));
  }
  bool shows_border() const { return flag.flag_color()[3] > 0 && !flag.border_flash_on(); }
  bool shows_background() const { return flag.bg_flag_color()[3] > 0 && !flag.bg_flash_on(); }

  test::ScopedFrameClock clock;
  test::FixtureDataSource source;
  std::shared_ptr<ChannelData> data;
  FullCourseFlagIndicator flag;
  int border_toggles = 0;
};

TEST_F(FlagIndicatorTest, GreenFlashesOnceAndFadesBackgroundAfter10sAndBorderAfter20s) {
  for (double v : {0.0, 0.0}) sample(v);
  EXPECT_EQ(flag.flag_status(), 0);
  EXPECT_EQ(flag.flag_color(), FullCourseFlagIndicator::NONE);
  sample(1);
  sample(1);
  sample(1);
  EXPECT_EQ(flag.flag_message(), "GREEN");
  EXPECT_EQ(flag.flag_color(), FullCourseFlagIndicator::GREEN);
  EXPECT_EQ(flag.bg_flag_color(), FullCourseFlagIndicator::GREEN);
  // The flash starts with the border hidden and toggles at once: border and text shown, background hidden.
  EXPECT_FALSE(flag.border_flash_on());
  EXPECT_TRUE(flag.bg_flash_on());
  clock.advance(6.0);
  // 20 toggles 0.25 s apart, one chain only: both shown again at the end.
  EXPECT_FALSE(flag.border_flash_on());
  EXPECT_FALSE(flag.bg_flash_on());
  EXPECT_EQ(border_toggles, 1 + 20 + 1);  // hidden at the start, 20 toggles, shown at the end
  EXPECT_TRUE(shows_border());
  EXPECT_TRUE(shows_background());
  clock.advance(10.0 - 6.0 + 1.01);
  EXPECT_EQ(flag.bg_flag_color(), FullCourseFlagIndicator::NONE);
  EXPECT_TRUE(shows_border());
  EXPECT_EQ(flag.flag_message(), "GREEN");
  clock.advance(10.0);
  EXPECT_EQ(flag.flag_color(), FullCourseFlagIndicator::NONE);
  EXPECT_EQ(flag.flag_message(), "");
}

TEST_F(FlagIndicatorTest, YellowRedYellowFlashesEachChangeAndKeepsTheBorderWhileSamplesContinue) {
  sample(2);
  EXPECT_EQ(flag.flag_message(), "YELLOW");
  clock.advance(8.0);
  sample(3);
  EXPECT_EQ(flag.flag_message(), "RED");
  EXPECT_EQ(flag.bg_flag_color(), FullCourseFlagIndicator::RED);
  EXPECT_TRUE(flag.bg_flash_on());  // a new flash began
  clock.advance(8.0);
  sample(2);
  EXPECT_EQ(flag.flag_message(), "YELLOW");
  // The background timer restarted with each change: still there 9 s after the last one.
  for (int i = 0; i < 30; ++i) {
    clock.advance(1.0);
    sample(2);
  }
  EXPECT_EQ(flag.flag_color(), FullCourseFlagIndicator::YELLOW);
  EXPECT_EQ(flag.flag_message(), "YELLOW");
  EXPECT_EQ(flag.bg_flag_color(), FullCourseFlagIndicator::NONE);
}

TEST_F(FlagIndicatorTest, YellowThenZeroFadesEverythingWithinOneSecond) {
  sample(2);
  clock.advance(6.0);
  sample(0);
  EXPECT_EQ(flag.flag_message(), "");
  // Samples of 0 keep coming: the fade still ends within the second.
  for (int i = 0; i < 10; ++i) {
    clock.advance(0.1);
    sample(0);
  }
  clock.advance(0.01);
  EXPECT_EQ(flag.flag_color(), FullCourseFlagIndicator::NONE);
  EXPECT_EQ(flag.bg_flag_color(), FullCourseFlagIndicator::NONE);
}

TEST_F(FlagIndicatorTest, FinishUnknownAndNonFiniteValuesShowNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (double v : {4.0, 7.0, nan, inf, -inf}) {
    sample(v);
    clock.advance(2.0);
    EXPECT_EQ(flag.flag_color(), FullCourseFlagIndicator::NONE) << v;
    EXPECT_EQ(flag.bg_flag_color(), FullCourseFlagIndicator::NONE) << v;
    EXPECT_EQ(flag.flag_message(), "") << v;
  }
  EXPECT_EQ(FullCourseFlagIndicator::flag_code(2.0), 2);
  EXPECT_EQ(FullCourseFlagIndicator::flag_code(2.7), 2);
  EXPECT_EQ(FullCourseFlagIndicator::flag_code(nan), 0);
  sample(2.0);
  EXPECT_EQ(flag.flag_status(), 2);
}

TEST(FlagIndicatorNoChannel, WithoutTheChannelNothingHappensPerSample) {
  test::ScopedFrameClock clock;
  test::FixtureDataSource source;
  source.add(LIVE, test::FixtureDataSource::series("Speed", LIVE, {1.0}));
  FullCourseFlagIndicator flag;
  flag.datastore = &source;
  flag.add_lap(LIVE);
  clock.tick();
  EXPECT_EQ(flag.fcflag_data(), nullptr);
  flag.update_index_mark(LIVE, 0);
  EXPECT_EQ(flag.flag_status(), 0);
  EXPECT_EQ(clock.pending(), 0u);
}

}  // namespace fcflag_indicator_test
}  // namespace velquist
