// The session video copies made from clips the ffmpeg tool generates: sizes, rate, duration, audio, which
// input frame each output frame shows, progress, failures; and the capture devices a fake v4l2-ctl reports, and
// one that hangs.
#include "video/camera_utils.h"
#include "video/media_source.h"
#include "video/v4l2_utils.h"
#include "video/video_transcoder.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "support/fake_camera.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "support/wait.h"

#include <signal.h>

#include <cerrno>

using namespace velquist;
using namespace velquist::video;
namespace fs = std::filesystem;

namespace video_transcoder_test {

std::string clip_dir() {
  const std::string dir = std::string(VELQUIST_BUILD_DIR) + "/test-media";
  fs::create_directories(dir);
  return dir;
}

std::string clip(int fps, bool audio, double seconds = 2.0) {
  const std::string path = clip_dir() + "/clip_" + std::to_string(fps) + "fps_" + (audio ? "audio" : "mute") + "_" +
                           std::to_string(static_cast<int>(seconds * 1000)) + "ms.mp4";
  EXPECT_TRUE(test::make_test_clip(path, seconds, fps, audio)) << "the ffmpeg tool made no clip";
  return path;
}

struct Probe {
  int width = 0;
  int height = 0;
  double fps = 0;
  double duration = 0;
  int frames = 0;
  bool audio = false;
  std::vector<int> greys;  // centre luma of each frame
};

Probe probe(const std::string& path) {
  Probe p;
  MediaSource src(path);
  EXPECT_TRUE(src.open()) << path << ": " << src.error();
  if (!src.codec()) return p;
  p.width = src.codec()->width;
  p.height = src.codec()->height;
  p.fps = src.frame_rate();
  p.audio = av_find_best_stream(src.format(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
  FramePtr frame(av_frame_alloc());
  double last = 0;
  while (src.decode(frame.get()) == 1) {
    ++p.frames;
    last = src.seconds(frame->best_effort_timestamp);
    p.greys.push_back(frame->data[0][(frame->height / 2) * frame->linesize[0] + frame->width / 2]);
    av_frame_unref(frame.get());
  }
  p.duration = last + 1.0 / OUTPUT_FPS;
  return p;
}

struct Progress {
  std::mutex mutex;
  std::vector<std::pair<int, std::string>> calls;
  TranscodeProgress callback() {
    return [this](int percent, const std::string& text) {
      std::lock_guard lock(mutex);
      calls.emplace_back(percent, text);
    };
  }
};

class TranscoderTest : public ::testing::Test {
 protected:
  std::string out(int camera, long long session, int height) const {
    return dir.path().toStdString() + "/" + transcoded_video_name(camera, session, height);
  }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path().toStdString())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  QTemporaryDir dir;
  Progress progress;
};

TEST_F(TranscoderTest, EveryInputRateGivesThreeCopiesAtThirtyFramesWithTheInputsDurationAndAudio) {
  struct Case {
    int fps;
    bool audio;
  };
  for (const Case c : {Case{60, true}, Case{25, false}, Case{30, true}}) {
    SCOPED_TRACE(std::to_string(c.fps) + " fps");
    VideoTranscoder t({{clip(c.fps, c.audio), 1, 42}}, dir.path().toStdString(), progress.callback());
    t.transcode();
    for (const auto& size : RESOLUTIONS) {
      const Probe p = probe(out(1, 42, size.height));
      EXPECT_EQ(p.width, size.width);
      EXPECT_EQ(p.height, size.height);
      EXPECT_NEAR(p.fps, 30.0, 1e-6);
      EXPECT_EQ(p.frames, 60) << size.height;
      EXPECT_NEAR(p.duration, 2.0, 1e-6);
      EXPECT_EQ(p.audio, c.audio);
    }
  }
  EXPECT_EQ(files(), (std::vector<std::string>{"video_1_42_360p.mp4", "video_1_42_540p.mp4", "video_1_42_720p.mp4"}));
  for (const auto& [percent, text] : progress.calls) EXPECT_EQ(text, VideoTranscoder::PROGRESS_TEXT);
}

TEST_F(TranscoderTest, EachOutputFrameIsTheLatestInputFrameAtOrBeforeItsTime) {
  // Index clips: frame i is a flat grey that names i.
  struct Case {
    int fps;
    int frames;
  };
  for (const Case c : {Case{60, 24}, Case{25, 20}, Case{50, 20}}) {
    SCOPED_TRACE(std::to_string(c.fps) + " fps");
    const std::string input = clip_dir() + "/index_" + std::to_string(c.frames) + "f_" + std::to_string(c.fps) + "fps.mp4";
    ASSERT_TRUE(test::make_index_clip(input, c.frames, c.fps));
    VideoTranscoder t({{input, 0, 7}}, dir.path().toStdString(), {});
    t.transcode();
    for (const auto& size : RESOLUTIONS) {
      const Probe p = probe(out(0, 7, size.height));
      const int expected_frames = c.frames * OUTPUT_FPS / c.fps;  // the input's duration at 30 fps
      ASSERT_EQ(p.frames, expected_frames) << size.height;
      for (int n = 0; n < p.frames; ++n) {
        // Luma of an index frame: 16 + 10 * index (the output is limited range like its input).
        const int shown = static_cast<int>(std::lround((p.greys[n] - 16) / 10.0));
        EXPECT_EQ(shown, n * c.fps / OUTPUT_FPS) << "output frame " << n << " at " << size.height << "p";
      }
    }
  }
}

TEST_F(TranscoderTest, TwoJobsMakeSixCopiesEachFromItsOwnVideoAndProgressCoversTheRun) {
  VideoTranscoder t({{clip(60, true), 0, 42}, {clip(30, false, 1.0), 1, 42}}, dir.path().toStdString(),
                    progress.callback());
  t.transcode();
  EXPECT_EQ(files(), (std::vector<std::string>{"video_0_42_360p.mp4", "video_0_42_540p.mp4", "video_0_42_720p.mp4",
                                               "video_1_42_360p.mp4", "video_1_42_540p.mp4", "video_1_42_720p.mp4"}));
  for (int height : {720, 540, 360}) {
    EXPECT_EQ(probe(out(0, 42, height)).frames, 60);
    const Probe cam1 = probe(out(1, 42, height));
    EXPECT_EQ(cam1.frames, 30) << "camera 1's copies come from its own 1 s video";
    EXPECT_FALSE(cam1.audio);
  }
  // Six steps share 100 %: the first camera's three steps of 2 s bring it to about a third, the rise is
  // monotonic, and the last step ends near 100 (each step is measured against its own video).
  ASSERT_FALSE(progress.calls.empty());
  int previous = 0;
  for (const auto& [percent, text] : progress.calls) {
    EXPECT_GE(percent, previous);
    previous = percent;
  }
  EXPECT_NEAR(progress.calls[59].first, 17, 1) << "the end of the first step of two jobs";
  EXPECT_NEAR(progress.calls.back().first, 100, 3);
}

TEST_F(TranscoderTest, AFailedStepIsReportedLeavesNoFileAndTheOthersStillRun) {
  test::LogCapture log;
  const std::string broken = dir.path().toStdString() + "/broken.mp4";
  std::ofstream(broken) << "not a video at all";
  const std::string videos = dir.path().toStdString() + "/videos";
  fs::create_directories(videos);
  VideoTranscoder t({{broken, 0, 3}, {clip(30, false, 1.0), 1, 3}}, videos, progress.callback());
  t.transcode();
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(videos)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"video_1_3_360p.mp4", "video_1_3_540p.mp4", "video_1_3_720p.mp4"}))
      << "no partial file of the broken video";
  const auto errors = std::count(progress.calls.begin(), progress.calls.end(),
                                 std::pair<int, std::string>{0, VideoTranscoder::ERROR_TEXT});
  EXPECT_EQ(errors, 3);
  EXPECT_TRUE(log.contains_text("VideoTranscoder: Error transcoding the video "));
  EXPECT_TRUE(log.contains("VideoTranscoder: Successfully transcoded video - 360p"));
  EXPECT_TRUE(log.contains_text("VideoTranscoder: Transcoding videos took "));
}

TEST(CaptureDevices, DeviceCapsDecideWhetherADeviceCaptures) {
  struct Case {
    std::string output;
    std::optional<bool> captures;  // none: unreadable
  };
  const std::vector<Case> cases = {
      {"Driver Info:\n\tDriver name : uvcvideo\n\tDevice Caps      : 0x04200001\n", true},
      {"Device Caps: 04200001", true},
      {"\tDevice Caps      : 0x04A00000\n", false},
      {"Capabilities : 0x84a00001\n", std::nullopt},
      {"Device Caps : zz01\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    if (c.captures) {
      EXPECT_EQ(device_caps_can_capture(c.output), *c.captures) << c.output;
    } else {
      EXPECT_THROW(device_caps_can_capture(c.output), std::runtime_error) << c.output;
    }
  }
}

TEST(CaptureDevices, OnlyVideoDevicesWhoseCapsHaveTheCaptureBitAreListed) {
  QTemporaryDir tmp;
  const std::string root = tmp.path().toStdString();
  const std::string dev = root + "/dev";
  const std::string bin = root + "/bin";
  fs::create_directories(dev);
  fs::create_directories(bin);
  for (const char* name : {"video0", "video1", "video2", "video3", "vbi0", "null"}) std::ofstream(dev + "/" + name);
  {
    std::ofstream tool(bin + "/v4l2-ctl");
    tool << "#!/bin/sh\n"
            "[ \"$1 $2\" = \"-D -d\" ] || exit 2\n"
            "case \"$3\" in\n"
            "  */video0) printf 'Driver Info:\\n\\tDevice Caps      : 0x04200001\\n' ;;\n"
            "  */video1) printf '\\tDevice Caps      : 0x04A00000\\n' ;;\n"
            "  */video2) echo 'Cannot open device' >&2; exit 1 ;;\n"
            "  */video3) echo 'Device Caps : 0x1' >&2 ;;\n"
            "  *) echo \"Device Caps : 0x1\" ;;\n"
            "esac\n";
  }
  fs::permissions(bin + "/v4l2-ctl", fs::perms::owner_all);
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (bin + ":" + old_path).c_str(), 1);
  test::LogCapture log;
  auto devices = get_available_video_devices(dev);
  std::sort(devices.begin(), devices.end());
  EXPECT_EQ(devices, (std::vector<std::string>{dev + "/video0", dev + "/video3"}));
  EXPECT_TRUE(log.contains_text("v4l2_utils: has_video_capture_capability function: "));

  // Without the tool nothing captures.
  setenv("PATH", bin.c_str(), 1);
  fs::remove(bin + "/v4l2-ctl");
  EXPECT_FALSE(has_video_capture_capability(dev + "/video0"));
  setenv("PATH", old_path.c_str(), 1);
}

// A tool that hangs holds its caller no longer than the bound: it is ended (SIGTERM, then SIGKILL when it
// ignores that) and reaped, so nothing of it is left, not even an unreaped process.
TEST(CaptureDevices, AToolThatHangsIsEndedAndReapedWhenItsTimeRunsOut) {
  QTemporaryDir tmp;
  const std::string bin = tmp.path().toStdString();
  const std::string pid_file = bin + "/pid";
  struct Case {
    const char* name;
    const char* body;  // after the tool has written its process number
  };
  const Case cases[] = {
      {"ends on SIGTERM", "exec sleep 600\n"},
      {"ignores SIGTERM", "trap '' TERM\nwhile :; do sleep 1; done\n"},
  };
  test::ScopedEnv env;
  const char* path = std::getenv("PATH");
  env.set("PATH", bin + ":" + (path ? path : ""));
  test::LogCapture log;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(pid_file);
    {
      std::ofstream tool(bin + "/v4l2-ctl");
      tool << "#!/bin/sh\necho $$ > '" << pid_file << "'\n" << c.body;
    }
    fs::permissions(bin + "/v4l2-ctl", fs::perms::owner_all);
    ToolLimits limits;
    limits.timeout = 1.0 * test::wait_scale();  // ample for the tool to write its number
    limits.kill_grace = 0.2;
    EXPECT_FALSE(has_video_capture_capability("/dev/video0", limits));
    EXPECT_TRUE(log.contains_text("v4l2-ctl did not finish within"));
    pid_t pid = 0;
    std::ifstream(pid_file) >> pid;
    ASSERT_GT(pid, 0) << "the tool never ran";
    errno = 0;
    EXPECT_EQ(::kill(pid, 0), -1) << "the tool is still there, or was not reaped";
    EXPECT_EQ(errno, ESRCH);
  }
}

}  // namespace video_transcoder_test
