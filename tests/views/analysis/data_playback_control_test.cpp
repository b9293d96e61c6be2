// The lap playback bar on the manual frame clock: the longest lap as time base, real-time play and the
// speeds, the labels, the end announced once and the automatic restart, seeking, cursors reported by
// gauges with the 1 s hold-off, lap selection changes, and the controls doing nothing while not ready.
// Drawn: the 3x button's own glyph.
#include "views/analysis/data_playback_control.h"

#include "uix/md_icons.h"
#include "util/log.h"
#include "util/viewutils.h"

#include "support/frame_clock.h"
#include "support/ui/render.h"

#include <gtest/gtest.h>

#include <memory>

using namespace velquist;

namespace data_playback_control_test {

// ElapsedTime from 0 to `last` minutes, one sample every 0.01 minutes.
std::vector<double> lap_times(double last) {
  std::vector<double> v;
  for (int i = 0; i * 0.01 <= last + 1e-9; ++i) v.push_back(i * 0.01);
  return v;
}

const std::string kShort = "1_7";  // 0 to 1.5 minutes
const std::string kLong = "2_7";   // 0 to 1.6 minutes: the time base

class DataPlaybackControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bar = std::make_unique<DataPlaybackControl>();
    bar->on_end_of_data_playback = [this] { ++ends; };
    bar->on_current_laps_indexes = [this](const DataPlaybackControl::LapIndexes& idx) { last_indexes = idx; };
    bar->on_state = [this](const std::string& s) { states.push_back(s); };
  }
  void TearDown() override {
    bar.reset();
  }
  void two_laps() { bar->set_laps_elapsed_times({{kShort, lap_times(1.5)}, {kLong, lap_times(1.6)}}); }
  std::optional<long long> index_of(const std::string& lap) const { return bar->current_laps_indexes().at(lap); }

  test::ScopedFrameClock clock;
  std::unique_ptr<DataPlaybackControl> bar;
  int ends = 0;
  DataPlaybackControl::LapIndexes last_indexes;
  std::vector<std::string> states;
};

TEST_F(DataPlaybackControlTest, LongestLapIsTheTimeBaseAndOneXRunsInRealTime) {
  two_laps();
  ASSERT_TRUE(bar->ready());
  EXPECT_EQ(bar->time_base(), kLong);
  bar->set_auto_restart(false);
  bar->start();
  EXPECT_EQ(bar->play_state(), "play");
  clock.advance(48.3);
  EXPECT_NEAR(bar->playback_time(), 0.805, 1e-6);
  EXPECT_NEAR(bar->playback_progress(), 0.805 / 1.6, 1e-6);
  // The label shows the time of the time base's sample at the playback time.
  EXPECT_EQ(bar->elapsed_time_display().toStdString(), "0:48.60");
  clock.advance(47.2);
  EXPECT_LT(bar->playback_progress(), 1.0);
  EXPECT_EQ(ends, 0);
  // The slider reaches the end after about 96 s; the end is announced once, then the bar rewinds.
  clock.advance(1.0);
  EXPECT_EQ(ends, 1);
  clock.advance(0.5);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(bar->play_state(), "pause");
  EXPECT_EQ(bar->playback_progress(), 0.0);
  EXPECT_EQ(bar->elapsed_time_display().toStdString(), "0:00.00");
  EXPECT_EQ(index_of(kShort), 0);
  EXPECT_EQ(index_of(kLong), 0);
  EXPECT_EQ(clock.pending(), 0u);
}

TEST_F(DataPlaybackControlTest, SeekBeyondAShorterLapLeavesItOnePastItsEnd) {
  two_laps();
  bar->seek(1.555);
  EXPECT_EQ(index_of(kShort), 151);  // one past its 151 samples: the cells ignore it
  EXPECT_EQ(index_of(kLong), 156);
  EXPECT_EQ(bar->elapsed_time_display().toStdString(), "1:33.60");
  EXPECT_NEAR(bar->playback_progress(), 1.555 / 1.6, 1e-9);
  ASSERT_EQ(last_indexes.size(), 2u);
  EXPECT_EQ(last_indexes[0].first, SourceRef(1, 7));
  EXPECT_EQ(last_indexes[0].second, 151);
  // Seeking by progress: the far left is time 0, so play starts from the beginning of the lap.
  bar->seek(std::nullopt, 0.0);
  EXPECT_EQ(bar->playback_time(), 0.0);
  EXPECT_EQ(index_of(kLong), 0);
  bar->seek(std::nullopt, 0.5);
  EXPECT_NEAR(bar->playback_time(), 0.8, 1e-9);
  EXPECT_EQ(bar->playback_progress(), 0.5);
  // A seek to the very end announces the end once.
  bar->seek(std::nullopt, 1.0);
  EXPECT_EQ(ends, 1);
  bar->seek(std::nullopt, 1.0);
  EXPECT_EQ(ends, 1);
}

// A lap recorded only in part (its first sample 11 s after its line, its time the logger's 1:00.26) is the
// time base when it is the slowest: playback runs on the laps' own time, as the charts draw them, so at
// every moment each lap's index is its sample of the same lap time and the label shows that time.
TEST_F(DataPlaybackControlTest, APartialLapIsPlayedOnTheLapsOwnTime) {
  std::vector<double> partial;
  for (int i = 0; 0.19 + i * 0.01 <= 1.0044 + 1e-9; ++i) partial.push_back(0.19 + i * 0.01);
  const std::string kPartial = "3_7";
  bar->set_laps_elapsed_times({{kShort, lap_times(0.95)}, {kPartial, partial}});
  ASSERT_EQ(bar->time_base(), kPartial);
  bar->seek(0.5);
  EXPECT_EQ(index_of(kShort), 50);
  EXPECT_EQ(index_of(kPartial), 31) << "0.50 minutes: the partial lap's 0.19 + 0.31";
  EXPECT_EQ(bar->elapsed_time_display(), format_laptime(0.5));
  bar->seek(0.1);
  EXPECT_EQ(index_of(kPartial), NO_SAMPLE_INDEX) << "before its first sample: none, not its first";
  EXPECT_EQ(index_of(kShort), 10);
  EXPECT_EQ(bar->elapsed_time_display(), format_laptime(0.1));
  // The start is one moment for every lap: the whole lap's first sample, none of the partial lap.
  bar->reset();
  EXPECT_EQ(index_of(kShort), 0);
  EXPECT_EQ(index_of(kPartial), NO_SAMPLE_INDEX);
  // A chart's cursor at a moment before the partial lap's first sample moves no bar.
  clock.advance(DataPlaybackControl::USER_INTERACTION_DELAY);
  bar->seek(0.5);
  bar->update_playback_progress(SourceRef(3, 7), NO_SAMPLE_INDEX);
  EXPECT_NEAR(bar->playback_time(), 0.5, 1e-9);
}

TEST_F(DataPlaybackControlTest, SpeedToggles) {
  two_laps();
  bar->fast_forward_2x();
  EXPECT_EQ(bar->play_state(), "play");
  EXPECT_EQ(bar->playback_speed(), "2x");
  clock.advance(6.0);
  EXPECT_NEAR(bar->playback_time(), 0.2, 1e-6);
  // Pressing 2x again goes back to 1x and plays on.
  bar->fast_forward_2x();
  EXPECT_EQ(bar->playback_speed(), "1x");
  EXPECT_EQ(bar->play_state(), "play");
  clock.advance(6.0);
  EXPECT_NEAR(bar->playback_time(), 0.3, 1e-6);
  bar->fast_forward_3x();
  EXPECT_EQ(bar->playback_speed(), "3x");
  clock.advance(2.0);
  EXPECT_NEAR(bar->playback_time(), 0.4, 1e-6);
  // Any pause returns the speed to 1x.
  bar->pause();
  EXPECT_EQ(bar->play_state(), "pause");
  EXPECT_EQ(bar->playback_speed(), "1x");
  clock.advance(2.0);
  EXPECT_NEAR(bar->playback_time(), 0.4, 1e-6);
  EXPECT_EQ(states, (std::vector<std::string>{"play", "pause"}));
}

TEST_F(DataPlaybackControlTest, AutoRestartKeepsTheSpeedAndPlaysOn) {
  two_laps();
  bar->fast_forward_3x();
  clock.advance(32.1);  // 1.6 minutes at 3x is 32 s
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(bar->play_state(), "play");
  EXPECT_EQ(bar->playback_speed(), "3x");
  EXPECT_LT(bar->playback_time(), 0.02);
  clock.advance(3.0);
  EXPECT_NEAR(bar->playback_time(), 0.15, 0.01);
  clock.advance(32.0);
  EXPECT_EQ(ends, 2);
}

TEST_F(DataPlaybackControlTest, GaugeCursorsAreHeldOffAfterTheUserActs) {
  two_laps();
  clock.advance(5.0);  // past the hold-off of the bar's creation
  bar->start();
  clock.advance(0.5);
  bar->update_playback_progress(SourceRef(2, 7), 100);
  EXPECT_EQ(bar->play_state(), "play");
  clock.advance(1.5);
  const double before = bar->playback_time();
  // A lap other than the time base pauses without moving the bar.
  bar->update_playback_progress(SourceRef(1, 7), 100);
  EXPECT_EQ(bar->play_state(), "pause");
  EXPECT_EQ(bar->playback_time(), before);
  // The time base moves it to that sample; play resumes from there.
  bar->update_playback_progress(SourceRef(2, 7), 80);
  EXPECT_NEAR(bar->playback_time(), 0.8, 1e-9);
  EXPECT_NEAR(bar->playback_progress(), 0.5, 1e-9);
  EXPECT_EQ(bar->elapsed_time_display().toStdString(), "0:48.00");
  bar->update_playback_progress(SourceRef(2, 7), 0);
  EXPECT_EQ(bar->playback_progress(), 0.0);
  bar->start();
  clock.advance(1.0 / 60.0);
  EXPECT_EQ(index_of(kLong), 1);
  // Collapsing the bar is a user action too; an empty or foreign index moves nothing.
  clock.advance(2.0);
  bar->set_bar_visible(false);
  bar->update_playback_progress(SourceRef(2, 7), 10);
  EXPECT_EQ(bar->play_state(), "play");
  clock.advance(1.0);
  bar->update_playback_progress(SourceRef(2, 7), std::nullopt);
  bar->update_playback_progress(SourceRef(2, 7), 9999);
  EXPECT_EQ(bar->play_state(), "pause");
  EXPECT_NEAR(bar->playback_time(), (3.0 + 1.0 / 60) / 60, 1e-6);
  // A time chart's cursor brings its moment, between two samples: the bar shows that very moment, and the
  // laps' indexes and the moment go out as after a seek.
  double told = 0;
  bar->on_cursor_time = [&](double t) { told = t; };
  EXPECT_EQ(bar->update_playback_progress(SourceRef(2, 7), 81, 0.8042), std::optional<double>(0.8042));
  EXPECT_EQ(bar->elapsed_time_display().toStdString(), "0:48.25");
  EXPECT_EQ(told, 0.8042);
  EXPECT_EQ(index_of(kLong), 81);
  // A chart's moment on a lap other than the time base (a distance chart where the time base has no sample
  // at the cursor) moves the bar too, once for all the chart's laps.
  int moves = 0;
  bar->on_cursor_time = [&](double) { ++moves; };
  EXPECT_EQ(bar->update_playback_progress(SourceRef(1, 7), 30, 0.3), std::optional<double>(0.3));
  EXPECT_EQ(bar->update_playback_progress(SourceRef(2, 7), std::nullopt, 0.3), std::optional<double>(0.3));
  EXPECT_EQ(moves, 1);
  EXPECT_NEAR(bar->playback_time(), 0.3, 1e-9);
  EXPECT_EQ(bar->elapsed_time_display().toStdString(), "0:18.00");
  EXPECT_EQ(index_of(kShort), 30);
}

TEST_F(DataPlaybackControlTest, ChangingTheLapsPausesAndRewinds) {
  two_laps();
  bar->start();
  clock.advance(10.0);
  bar->set_laps_elapsed_times({{kShort, lap_times(1.5)}, {kLong, lap_times(1.6)}, {"3_7", lap_times(1.2)}});
  EXPECT_EQ(bar->play_state(), "pause");
  EXPECT_EQ(bar->playback_time(), 0.0);
  ASSERT_EQ(last_indexes.size(), 3u);
  for (const auto& [lap, index] : last_indexes) EXPECT_EQ(index, 0) << lap.to_string();
  bar->start();
  clock.advance(3.0);
  // Dropping the time base makes the first long lap the new one.
  bar->set_laps_elapsed_times({{kShort, lap_times(1.5)}, {"3_7", lap_times(1.2)}});
  EXPECT_EQ(bar->time_base(), kShort);
  EXPECT_EQ(bar->current_laps_indexes().size(), 2u);
  EXPECT_EQ(bar->play_state(), "pause");
  EXPECT_EQ(clock.pending(), 0u);
}

TEST_F(DataPlaybackControlTest, NothingWorksUntilALapLastsLongerThanZero) {
  struct Case {
    const char* what;
    std::map<std::string, std::vector<double>> laps;
  };
  const Case cases[] = {
      {"no laps", {}},
      {"empty lap", {{kShort, {}}}},
      {"lap ending at 0", {{kShort, {0.0, 0.0}}}},
  };
  for (const auto& c : cases) {
    bar->set_laps_elapsed_times(c.laps);
    EXPECT_FALSE(bar->ready()) << c.what;
    bar->start();
    bar->fast_forward_2x();
    bar->seek(0.5);
    clock.advance(1.0);
    EXPECT_EQ(bar->play_state(), "pause") << c.what;
    EXPECT_EQ(bar->playback_speed(), "1x") << c.what;
    EXPECT_EQ(bar->playback_time(), 0.0) << c.what;
    EXPECT_EQ(bar->elapsed_time_display().toStdString(), "0:00.00") << c.what;
  }
  EXPECT_TRUE(states.empty());
  // A seek without a target is a caller's mistake: logged, nothing moves.
  two_laps();
  bar->seek(0.4);
  bar->seek(std::nullopt, std::nullopt);
  EXPECT_NEAR(bar->playback_time(), 0.4, 1e-9);
  const auto lines = vlog::recent_lines(1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("DataPlaybackControl: At least one of the arguments 'elapsed_time' or 'progress' must be "
                          "provided."),
            std::string::npos);
}

TEST(DataPlaybackControlLook, TheThreeXButtonDrawsItsOwnGlyph) {
  test::QmlFixture f(R"(
import QtQuick
import Velquist
Rectangle {
    color: "#303030"
    DataPlaybackControl { objectName: "bar"; width: 700; anchors.bottom: parent.bottom }
})",
                     QSize(700, 160));
  auto* bar = test::child(f, "bar");
  ASSERT_TRUE(bar);
  EXPECT_NE(bar->property("fast_forward_3x_font").toString(), MdIcons::family()) << "the 3x font was read";
  auto* mark = test::child(f, "playback_3x_mark");
  ASSERT_TRUE(mark);
  EXPECT_FALSE(mark->isVisible()) << "the font's glyph carries the mark";
  const QImage shot = f.grab("playback_bar");
  // The same icon name, two different pictures: the 3x glyph is not the plain fast-forward.
  auto picture = [&](const char* name) {
    auto* button = test::child(f, name);
    const QRectF r = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
    return shot.copy(r.toRect());
  };
  const QImage two = picture("playback_2x"), three = picture("playback_3x");
  ASSERT_EQ(two.size(), three.size());
  int lit_two = 0, lit_three = 0;
  for (int y = 0; y < two.height(); ++y) {
    for (int x = 0; x < two.width(); ++x) {
      lit_two += qGray(two.pixel(x, y)) > 128;
      lit_three += qGray(three.pixel(x, y)) > 128;
    }
  }
  EXPECT_GT(lit_two, 50);
  EXPECT_GT(lit_three, 50);
  EXPECT_NE(two, three);
}

}  // namespace data_playback_control_test
