// Where a lap lies in a session video: the seek fractions of its start, end and positions, and when the
// video shows it, for a lap inside the clip, a clip starting after the lap, a short clip, a lap past the
// clip's end and a video whose length is not known yet.
#include "widgets/gauges/video_lap_window.h"

#include <gtest/gtest.h>

using namespace velquist;

namespace video_lap_window_test {

// S = 0.5 min: the lap starts 30 s into a 300 s video and lasts 90 s.
VideoLapWindow lap_inside() { return VideoLapWindow{10.0, -9.5, 1.5, 300.0}; }
// S = -1/3 min: the video begins 20 s after the lap's start.
VideoLapWindow clip_after_lap() { return VideoLapWindow{5.0, -5.0 - 1.0 / 3.0, 1.5, 300.0}; }

TEST(VideoLapWindow, SeekFractions) {
  const auto in = lap_inside();
  EXPECT_DOUBLE_EQ(in.length_minutes(), 5.0);
  EXPECT_DOUBLE_EQ(in.min_seek(), 0.1);
  EXPECT_DOUBLE_EQ(in.max_seek(), 0.4);
  EXPECT_DOUBLE_EQ(in.seek_for_elapsed(0.75), 0.25);
  const auto after = clip_after_lap();
  EXPECT_NEAR(after.min_seek(), -1.0 / 15, 1e-12);
  // 20 s into the lap is the video's first frame.
  EXPECT_NEAR(after.seek_for_elapsed(1.0 / 3.0), 0.0, 1e-12);
  // An unknown length counts as one second, so the fractions stay finite.
  const VideoLapWindow unknown{0.0, 0.5, 1.0, 0.0};
  EXPECT_DOUBLE_EQ(unknown.length_minutes(), 1.0 / 60);
  EXPECT_DOUBLE_EQ(unknown.min_seek(), 30.0);
}

TEST(VideoLapWindow, AvailabilityAlongTheLap) {
  struct Case {
    const char* what;
    VideoLapWindow window;
    double lap_seconds;
    bool available;
  };
  const Case cases[] = {
      {"lap inside: start", lap_inside(), 0, true},
      {"lap inside: middle", lap_inside(), 45, true},
      {"lap inside: end", lap_inside(), 90, true},
      {"clip after lap: before its first frame", clip_after_lap(), 19.9, false},
      {"clip after lap: its first frame", clip_after_lap(), 20, true},
      {"clip after lap: later", clip_after_lap(), 80, true},
      {"short clip: 3 s before its end", VideoLapWindow{0, 0.5, 1.5, 60}, 27, true},
      {"short clip: within its last 2 s", VideoLapWindow{0, 0.5, 1.5, 60}, 28, false},
      {"lap past the clip's end", VideoLapWindow{0, 6, 1.5, 300}, 0, false},
      {"length not known", VideoLapWindow{0, 0, 1.5, 0}, 0, false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.window.available_at(c.lap_seconds), c.available) << c.what;
}

TEST(VideoLapWindow, FootageAtAPosition) {
  struct Case {
    const char* what;
    VideoLapWindow window;
    double position;
    bool footage;
  };
  const Case cases[] = {
      {"before the lap's start", lap_inside(), 29.9, false},
      {"at the lap's start", lap_inside(), 30, true},
      {"before the end margin", lap_inside(), 297.9, true},
      {"in the end margin", lap_inside(), 298, false},
      {"lap starting before the clip", clip_after_lap(), 100, false},
      {"lap starting after the clip", VideoLapWindow{0, 6, 1.5, 300}, 100, false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.window.footage_at(c.position), c.footage) << c.what;
  EXPECT_FALSE(lap_inside().lap_outside_video());
  EXPECT_FALSE(clip_after_lap().lap_outside_video());
  EXPECT_TRUE((VideoLapWindow{0, 6, 1.5, 300}.lap_outside_video()));
  EXPECT_TRUE((VideoLapWindow{0, -6, 1.5, 300}.lap_outside_video()));
}

}  // namespace video_lap_window_test
