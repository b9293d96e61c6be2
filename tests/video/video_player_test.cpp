// The FFmpeg layer: which protocols a source may use, opening and decoding generated clips, the player's
// stepping, seeking and scaling, broken input, and a camera served by the fake capture opener.
#include "video/media_source.h"
#include "video/video_player.h"

#include <QHostAddress>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "support/fake_camera.h"
#include "support/fake_cloud_server.h"
#include "support/log_capture.h"
#include "support/test_paths.h"
#include "support/wait.h"

using namespace velquist;
using namespace velquist::video;
using namespace std::chrono_literals;

namespace video_player_test {

std::string media_dir() {
  const std::string dir = std::string(VELQUIST_BUILD_DIR) + "/test-media";
  std::filesystem::create_directories(dir);
  return dir;
}

std::string index_clip() {
  const std::string path = media_dir() + "/index_20f_10fps.mp4";
  EXPECT_TRUE(test::make_index_clip(path)) << "the ffmpeg tool made no clip";
  return path;
}

// The frame index shown by an RGBA frame of the index clip.
int frame_index(const VideoFrame& f) {
  const uint8_t* px = f.planes[0].data() + (f.height / 2) * f.linesize[0] + (f.width / 2) * 4;
  return test::index_of_grey(px[0]);
}

// Takes frames until one comes or the player pauses/ends; bounded.
FrameResult next_result(VideoPlayer& p) {
  FrameResult r;
  test::wait_until(
      [&] {
        r = p.get_frame();
        return r.kind != FrameResult::Kind::wait;
      },
      30s, "a frame, a pause or the end");
  return r;
}

TEST(VideoSources, ProtocolsFollowTheSource) {
  struct Case {
    std::string source;
    std::optional<std::string> want;
  };
  const std::vector<Case> cases = {
      {"videos/run.mp4", "file"},
      {"/home/me/videos/run.mp4", "file"},
      {"concat:a.mp4|b.mp4", "file"},
      {"/dev/video0", "file"},
      {"file:///home/me/run.mp4", "file"},
      {"rtsp://192.168.1.20/stream", "rtsp,rtp,udp,tcp"},
      {"http://camera.local/mjpeg", "http,tcp"},
      {"HTTPS://camera.local/live.mp4", "https,tls,tcp"},
      {"gopher://camera.local/x", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(protocol_whitelist(c.source), c.want) << c.source;
  EXPECT_TRUE(is_capture_device("/dev/video0"));
  EXPECT_FALSE(is_capture_device("videos/run.mp4"));
  EXPECT_FALSE(is_capture_device(""));
}

TEST(VideoSources, DecodesEveryFrameOfAClipInOrder) {
  MediaSource src(index_clip());
  ASSERT_TRUE(src.open()) << src.error();
  EXPECT_NEAR(src.duration(), 2.0, 0.11);
  EXPECT_NEAR(src.frame_rate(), 10.0, 1e-6);
  FramePtr frame(av_frame_alloc());
  std::vector<double> pts;
  int rc;
  while ((rc = src.decode(frame.get())) == 1) {
    pts.push_back(src.seconds(frame->best_effort_timestamp));
    av_frame_unref(frame.get());
  }
  EXPECT_EQ(rc, 0);
  ASSERT_EQ(pts.size(), 20u);
  for (std::size_t i = 0; i < pts.size(); ++i) EXPECT_NEAR(pts[i], i * 0.1, 1e-6);
}

TEST(VideoSources, APathIsAlwaysAFileAndUnknownSchemesAreRefused) {
  // "concat:" would make FFmpeg read other files; as a path it is just a file that does not exist.
  MediaSource concat("concat:" + index_clip() + "|" + index_clip());
  EXPECT_FALSE(concat.open());
  EXPECT_NE(concat.error().find("No such file"), std::string::npos) << concat.error();
  MediaSource gopher("gopher://127.0.0.1/x");
  EXPECT_FALSE(gopher.open());
  EXPECT_NE(gopher.error().find("unsupported"), std::string::npos);
}

TEST(VideoPlayer, StepsExactlyOneFrameAndSeeksPrecisely) {
  PlayerOptions o;
  VideoPlayer p(index_clip(), o);
  EXPECT_EQ(p.get_frame().kind, FrameResult::Kind::paused);
  for (int expected = 0; expected < 3; ++expected) {
    p.step();
    FrameResult r = next_result(p);
    ASSERT_EQ(r.kind, FrameResult::Kind::frame);
    EXPECT_EQ(frame_index(*r.frame), expected);
    EXPECT_NEAR(p.pts(), expected * 0.1, 1e-6);
    EXPECT_EQ(p.get_frame().kind, FrameResult::Kind::paused) << "one frame, then paused";
  }
  // Seeking while paused shows the frame sought, precisely (not the key frame before it).
  p.seek(1.3, true);
  FrameResult r = next_result(p);
  ASSERT_EQ(r.kind, FrameResult::Kind::frame);
  EXPECT_EQ(frame_index(*r.frame), 13);
  EXPECT_EQ(p.get_frame().kind, FrameResult::Kind::paused);
  // Not precise: the key frame at or before the time (key frames every 5 frames).
  p.seek(1.3, false);
  r = next_result(p);
  ASSERT_EQ(r.kind, FrameResult::Kind::frame);
  EXPECT_EQ(frame_index(*r.frame), 10);
}

TEST(VideoPlayer, PlaysToTheEndAtItsFrameTimesAndScales) {
  PlayerOptions o;
  o.paused = false;
  VideoPlayer p(index_clip(), o);
  p.set_size(32, -1);
  std::vector<int> seen;
  FrameResult r;
  test::wait_until(
      [&] {
        r = p.get_frame();
        if (r.kind == FrameResult::Kind::frame) {
          seen.push_back(frame_index(*r.frame));
          EXPECT_EQ(r.frame->width, 32);
          EXPECT_EQ(r.frame->height, 24) << "aspect kept";
        }
        return r.kind == FrameResult::Kind::eof;
      },
      30s, "the end of the clip");
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 19);
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]);
}

TEST(VideoPlayer, BrokenFileEndsWithAnErrorAndNoFrames) {
  const std::string path = media_dir() + "/broken.mp4";
  {
    std::ofstream f(path, std::ios::binary);
    static const char bytes[] = "\0\0\0\x18" "ftypmp42 this is no video at all";
    f << std::string(bytes, sizeof bytes - 1);
  }
  std::vector<std::string> messages;
  std::mutex m;
  PlayerOptions o;
  o.paused = false;
  VideoPlayer p(path, o, [&](const std::string& msg) {
    std::lock_guard lock(m);
    messages.push_back(msg);
  });
  EXPECT_EQ(next_result(p).kind, FrameResult::Kind::eof);
  EXPECT_FALSE(p.error().empty());
  std::lock_guard lock(m);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.front().rfind("error", 0), 0u);
}

TEST(VideoPlayer, ACameraAddressIsLoggedWithoutItsLogin) {
  velquist::test::LogCapture log{spdlog::level::trace};
  velquist::test::FakeCloudServer web;  // answers 404 to a path it does not serve
  quint16 closed_port;
  {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    closed_port = probe.serverPort();
  }
  const std::string rtsp_host = "127.0.0.1:" + std::to_string(closed_port);
  const std::string web_host = web.base_url().substr(std::string("http://").size());
  struct Case {
    std::string source;
    std::string named;  // how the log names it
  };
  const std::vector<Case> cases = {
      {"rtsp://cam:secret-1@" + rtsp_host + "/live", "rtsp://" + rtsp_host + "/live"},
      {"rtsp://cam:p@ss-secret-2@" + rtsp_host + "/live", "rtsp://" + rtsp_host + "/live"},
      {"http://cam:secret-3@" + web_host + "/missing.mjpeg", "http://" + web_host + "/missing.mjpeg"},
      {"gopher://cam:secret-4@127.0.0.1/x", "gopher://127.0.0.1/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    PlayerOptions o;
    o.paused = false;
    VideoPlayer p(c.source, o);
    EXPECT_EQ(next_result(p).kind, FrameResult::Kind::eof);
    EXPECT_FALSE(p.error().empty());
    EXPECT_TRUE(log.contains_text("VIDEO: " + c.named + ": ")) << "the failure names the address";
  }
  EXPECT_FALSE(log.contains_text("secret-"));
  EXPECT_FALSE(log.contains_text("cam:"));
}

TEST(VideoPlayer, CameraOpensWithItsCaptureOptionsAndDeliversTheNewestFrames) {
  test::FakeCamera camera;
  PlayerOptions o;
  o.paused = false;
  o.zero_pts = true;
  o.infinite_buffer = false;
  o.low_delay = true;
  o.input_options = {{"input_format", "mjpeg"}, {"video_size", "320x180"}, {"framerate", "30"}};
  {
    VideoPlayer p("/dev/video7", o);
    int frames = 0;
    test::wait_until(
        [&] {
          FrameResult r = p.get_frame();
          if (r.kind == FrameResult::Kind::frame) {
            ++frames;
            EXPECT_EQ(r.frame->width, 320);
            EXPECT_EQ(r.frame->height, 180);
          }
          return frames >= 5;
        },
        30s, "five camera frames");
    EXPECT_EQ(p.metadata().src_pix_fmt, "yuvj420p");
  }
  const auto reqs = camera.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].device, "/dev/video7");
  EXPECT_EQ(reqs[0].options.at("video_size"), "320x180");
  EXPECT_EQ(reqs[0].options.at("input_format"), "mjpeg");
  EXPECT_EQ(camera.open_streams(), 0) << "closing the player closes the stream";
}

}  // namespace video_player_test
