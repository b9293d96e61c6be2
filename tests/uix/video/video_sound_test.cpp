// The video widget's sound: a clip whose tone rises with time (its pitch tells where in the clip a stretch
// of sound comes from) plays into a recording audio device. Playing two seconds is heard as those two
// seconds in order, in step with the picture; pause is heard as nothing, a seek is heard from the new
// place, volume 0 as silence. A clip without sound, a machine without a device and a camera play silently.
#include "uix/video/custom_video.h"

#include <QQuickItem>
#include <QQuickView>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "support/fake_camera.h"
#include "support/frame_clock.h"
#include "support/log_capture.h"
#include "support/recording_audio_output.h"
#include "support/test_paths.h"
#include "support/ui/render.h"
#include "support/wait.h"
#include "video/audio_track.h"

using namespace velquist;
using namespace std::chrono_literals;

namespace video_sound_test {

std::string media(const std::string& name) {
  const std::string dir = std::string(VELQUIST_BUILD_DIR) + "/test-media";
  std::filesystem::create_directories(dir);
  return dir + "/" + name;
}

QString video_qml(const std::string& source) {
  return QStringLiteral(R"(
import QtQuick
import Velquist
Item {
  CustomVideo { objectName: "video"; width: 64; height: 48; source: "%1" }
}
)")
      .arg(QString::fromStdString(source));
}

// The pitch of a stretch of samples, from its zero crossings.
double pitch(const std::vector<std::int16_t>& s, std::size_t from, std::size_t count, int rate) {
  int crossings = 0;
  for (std::size_t i = from + 1; i < from + count && i < s.size(); ++i) crossings += (s[i - 1] < 0) != (s[i] < 0);
  return crossings / 2.0 / (static_cast<double>(count) / rate);
}

const test::AudioEvent* last_event(const std::vector<test::AudioEvent>& events, const std::string& name) {
  for (auto it = events.rbegin(); it != events.rend(); ++it) {
    if (it->name == name) return &*it;
  }
  return nullptr;
}

class VideoSound : public ::testing::Test {
 protected:
  bool run_until(const std::function<bool()>& pred, const std::string& what) {
    return test::wait_until(
        [&] {
          clock_.tick();
          return pred();
        },
        30s, what);
  }
  test::ScopedFrameClock clock_;
};

TEST_F(VideoSound, PlayIsHeardInStepPauseAsNothingASeekFromTheNewPlaceAndVolumeZeroAsSilence) {
  const std::string clip = media("chirp_6s.mp4");
  ASSERT_TRUE(test::make_chirp_clip(clip, 6.0));
  test::RecordingAudio audio;
  const test::AudioRecord& heard = audio.record();
  test::QmlFixture f(video_qml(clip), QSize(64, 48));
  auto* v = qobject_cast<CustomVideo*>(f.find("video"));
  ASSERT_TRUE(v);
  ASSERT_TRUE(run_until([&] { return v->loaded() && heard.opens() == 1; }, "the first frame and the sound's device"));
  const int rate = heard.format().sample_rate;
  EXPECT_EQ(rate, 48000);
  EXPECT_EQ(heard.format().channels, 1);

  // Two seconds of play.
  v->setProperty("state", "play");
  ASSERT_TRUE(run_until([&] { return v->position() >= 2.0; }, "two seconds of play"));
  v->setProperty("state", "pause");
  const double paused_at = v->position();
  auto events = heard.events();
  const test::AudioEvent* started = last_event(events, "resume");
  const test::AudioEvent* stopped = last_event(events, "suspend");
  ASSERT_TRUE(started && stopped);
  EXPECT_EQ(started->heard_frames, 0u) << "nothing is heard while the loaded clip stands at its first frame";
  const std::vector<std::int16_t> first = heard.heard();
  EXPECT_NEAR(static_cast<double>(stopped->heard_frames) / rate, 2.0, 0.25) << "about two seconds of sound";
  // In order: each tenth of a second heard is the clip's sound a tenth of a second after the one before
  // (a little more where the device ran dry on a loaded machine: the sound then skips what the picture
  // passed meanwhile), from the start of the clip on (the picture's first frame after the start is at
  // 0.1 s) to where the picture stood when it paused (between its last frame and the next one).
  const std::size_t window = static_cast<std::size_t>(rate) / 10;
  const std::size_t windows = stopped->heard_frames / window;
  ASSERT_GE(windows, 15u);
  const double start = test::chirp_time(pitch(first, 0, window, rate)) - 0.05;
  EXPECT_NEAR(start, 0.1, 0.1);
  double before = start;
  for (std::size_t w = 1; w < windows; ++w) {
    const double at = test::chirp_time(pitch(first, w * window, window, rate)) - 0.05;
    EXPECT_GT(at - before, 0.1 - 0.05) << "the tenth of a second heard from " << w * 0.1 << " s on";
    EXPECT_LT(at - before, 0.1 + 0.15) << "the tenth of a second heard from " << w * 0.1 << " s on";
    before = at;
  }
  const double end = test::chirp_time(pitch(first, stopped->heard_frames - window, window, rate)) + 0.05;
  EXPECT_NEAR(end, paused_at + 0.05, 0.1) << "the sound stopped where the picture did";

  // Paused: nothing is heard, not even while a frame is stepped.
  v->load_next_frame();
  ASSERT_TRUE(run_until([&] { return v->frame_rendered() && v->state() == "pause"; }, "the stepped frame"));
  EXPECT_EQ(heard.heard_frames(), stopped->heard_frames);

  // A seek to 4 s: the sound goes on from there.
  v->seek(4.0 / v->duration(), true);
  ASSERT_TRUE(run_until([&] { return std::abs(v->position() - 4.0) < 0.06; }, "the frame at 4 s"));
  EXPECT_EQ(heard.heard_frames(), stopped->heard_frames);
  const std::size_t before_seek_play = heard.heard_frames();
  v->setProperty("state", "play");
  ASSERT_TRUE(run_until([&] { return heard.heard_frames() >= before_seek_play + 3 * window; }, "sound after the seek"));
  const std::vector<std::int16_t> after_seek = heard.heard(before_seek_play);
  // The picture goes on from its next frame, 4.1 s: so does the sound (the window's middle is 0.05 s on).
  EXPECT_NEAR(test::chirp_time(pitch(after_seek, 0, window, rate)) - 0.05, 4.1, 0.1);

  // Volume 0: silence from the change on.
  v->setProperty("volume", 0.0);
  events = heard.events();
  const test::AudioEvent* muted = last_event(events, "volume 0");
  ASSERT_TRUE(muted);
  ASSERT_TRUE(run_until([&] { return heard.heard_frames() >= muted->heard_frames + 3 * window; }, "muted sound"));
  v->setProperty("state", "pause");
  const std::vector<std::int16_t> silent = heard.heard(muted->heard_frames);
  ASSERT_FALSE(silent.empty());
  EXPECT_EQ(*std::max_element(silent.begin(), silent.end()), 0);
  EXPECT_EQ(*std::min_element(silent.begin(), silent.end()), 0);
}

TEST_F(VideoSound, WithoutASoundStreamADeviceOrForACameraTheVideoPlaysSilently) {
  {
    SCOPED_TRACE("a clip without sound");
    const std::string clip = media("index_20f_10fps.mp4");
    ASSERT_TRUE(test::make_index_clip(clip));
    test::RecordingAudio audio;
    test::QmlFixture f(video_qml(clip), QSize(64, 48));
    auto* v = qobject_cast<CustomVideo*>(f.find("video"));
    ASSERT_TRUE(run_until([&] { return v->loaded(); }, "loaded"));
    v->setProperty("state", "play");
    ASSERT_TRUE(run_until([&] { return v->eos(); }, "the end of the clip"));
    EXPECT_EQ(audio.record().opens(), 0) << "no device is opened for a clip without sound";
  }
  {
    SCOPED_TRACE("no audio device");
    const std::string clip = media("sine_1s.mp4");
    ASSERT_TRUE(test::make_test_clip(clip, 1.0, 10, true, 64, 48));
    test::RecordingAudio audio(false);
    test::LogCapture log(spdlog::level::info);
    test::QmlFixture f(video_qml(clip), QSize(64, 48));
    auto* v = qobject_cast<CustomVideo*>(f.find("video"));
    ASSERT_TRUE(run_until([&] { return v->loaded(); }, "loaded"));
    v->setProperty("state", "play");
    ASSERT_TRUE(run_until([&] { return v->eos(); }, "the end of the clip"));
    EXPECT_EQ(audio.outputs_made(), 1);
    EXPECT_EQ(log.count(video::AudioTrack::NO_DEVICE_LOG), 1) << "one line for the missing device";
    EXPECT_TRUE(log.texts(spdlog::level::err).empty()) << "never an error";
  }
  {
    SCOPED_TRACE("a camera");
    test::FakeCamera camera;
    test::RecordingAudio audio;
    test::QmlFixture f(video_qml("/dev/video0"), QSize(64, 48));
    auto* v = qobject_cast<CustomVideo*>(f.find("video"));
    ASSERT_TRUE(run_until([&] { return v->loaded() && v->frame_rendered(); }, "camera frames"));
    EXPECT_EQ(audio.outputs_made(), 0) << "a camera has no sound";
  }
}

}  // namespace video_sound_test
