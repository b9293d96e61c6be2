// The video widget: a file shows its first frame and waits, steps exactly one frame at a time and reports
// it; a camera (the fake capture opener) shows its frames and is re-opened at the standard resolution
// nearest to the widget's size 0.75 s after a resize, never while a finger is down.
#include "uix/video/custom_video.h"

#include <QQuickItem>
#include <QQuickView>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>

#include "support/fake_camera.h"
#include "support/frame_clock.h"
#include "support/test_paths.h"
#include "support/ui/input.h"
#include "support/ui/render.h"
#include "support/wait.h"

using namespace velquist;
using namespace std::chrono_literals;

namespace custom_video_test {

std::string index_clip() {
  const std::string dir = std::string(VELQUIST_BUILD_DIR) + "/test-media";
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/index_20f_10fps.mp4";
  EXPECT_TRUE(test::make_index_clip(path));
  return path;
}

QString video_qml(const QString& source, int w, int h) {
  return QStringLiteral(R"(
import QtQuick
import Velquist
Item {
  CustomVideo { objectName: "video"; x: 0; y: 0; width: %2; height: %3; source: "%1" }
}
)")
      .arg(source)
      .arg(w)
      .arg(h);
}

// The frame index the widget shows, read from the middle of the rendered picture.
int shown_index(test::QmlFixture& f, CustomVideo* v) {
  const QImage img = f.grab();
  const QPointF c = v->mapToScene(QPointF(v->width() / 2, v->height() / 2));
  return test::index_of_grey(qRed(img.pixel(c.toPoint())));
}

// testsrc2's picture is colourful: a row across it holds several colours, a black or flat one does not.
std::size_t colours_in_row(const QImage& img, int y, int width) {
  std::set<QRgb> colours;
  for (int x = 0; x < width; x += 4) colours.insert(img.pixel(x, y) & 0xe0e0e0);
  return colours.size();
}

class VideoWidget : public ::testing::Test {
 protected:
  // Runs the frame clock until the condition holds (frames are handed over on the clock).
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

TEST_F(VideoWidget, LivestreamIsACaptureDevicePath) {
  test::FakeCamera camera;
  CustomVideo v;
  EXPECT_FALSE(v.is_livestream());
  v.set_source("videos/run.mp4");
  EXPECT_FALSE(v.is_livestream());
  v.set_source("/dev/video0");
  EXPECT_TRUE(v.is_livestream());
  v.unload();
}

TEST_F(VideoWidget, FileShowsItsFirstFrameThenStepsOneFrameAtATime) {
  const std::string clip = index_clip();
  test::QmlFixture f(video_qml(QString::fromStdString(clip), 128, 96), QSize(128, 96));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  auto* v = qobject_cast<CustomVideo*>(f.find("video"));
  ASSERT_TRUE(v);
  ASSERT_TRUE(run_until([&] { return v->loaded() && v->frame_rendered(); }, "the first frame"));
  EXPECT_EQ(v->state(), "pause") << "a file shows its first frame and waits";
  EXPECT_EQ(v->position(), 0.0);
  EXPECT_NEAR(v->duration(), 2.0, 0.11);
  EXPECT_EQ(shown_index(f, v), 0);

  for (int expected = 1; expected <= 3; ++expected) {
    v->load_next_frame();
    EXPECT_FALSE(v->frame_rendered_event().is_set()) << "clear until the stepped frame is on screen";
    EXPECT_EQ(v->state(), "play");
    ASSERT_TRUE(run_until([&] { return v->frame_rendered(); }, "the stepped frame"));
    EXPECT_EQ(v->state(), "pause");
    EXPECT_NEAR(v->position(), expected * 0.1, 1e-6);
    EXPECT_EQ(shown_index(f, v), expected) << "exactly one frame further";
  }
  // Nothing more comes while paused: after half a second of the clock a step still shows the very next
  // frame.
  clock_.advance(0.5);
  EXPECT_NEAR(v->position(), 0.3, 1e-6);
  v->load_next_frame();
  ASSERT_TRUE(run_until([&] { return v->frame_rendered(); }, "the frame after the pause"));
  EXPECT_NEAR(v->position(), 0.4, 1e-6);
  EXPECT_EQ(shown_index(f, v), 4);

  // A precise seek shows the frame sought.
  v->seek(0.5, true);
  ASSERT_TRUE(run_until([&] { return std::abs(v->position() - 1.0) < 1e-6; }, "the frame at 1 s"));
  EXPECT_EQ(shown_index(f, v), 10);
}

TEST_F(VideoWidget, PlayingRunsToTheEndAndStopsThere) {
  const std::string clip = index_clip();
  test::QmlFixture f(video_qml(QString::fromStdString(clip), 64, 48), QSize(64, 48));
  auto* v = qobject_cast<CustomVideo*>(f.find("video"));
  ASSERT_TRUE(v);
  ASSERT_TRUE(run_until([&] { return v->loaded(); }, "loaded"));
  v->setProperty("state", "play");
  ASSERT_TRUE(run_until([&] { return v->eos(); }, "the end of the clip"));
  EXPECT_EQ(v->state(), "pause");
  EXPECT_NEAR(v->position(), 1.9, 1e-6);
  EXPECT_EQ(shown_index(f, v), 19) << "the last picture stays";
}

struct ResizeCase {
  const char* name;
  int width, height;
  QSize capture;
  int out_w, out_h;  // the requested output size (-1 keeps the aspect)
};

TEST_F(VideoWidget, CameraReopensAtTheNearestResolutionAfterAResize) {
  const std::vector<ResizeCase> cases = {
      {"wide: fitted by height, 180 nearest to 200", 700, 200, QSize(320, 180), -1, 200},
      {"tall: fitted by width, 744 as near 640 as 848, the smaller wins", 744, 1000, QSize(640, 360), 744, -1},
      {"small: never below 100", 60, 40, QSize(320, 180), 100, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeCamera camera;
    {
      test::QmlFixture f(video_qml("/dev/video0", 16, 9), QSize(1000, 1000));
      auto* v = qobject_cast<CustomVideo*>(f.find("video"));
      ASSERT_TRUE(v);
      ASSERT_TRUE(run_until([&] { return v->loaded() && v->frame_rendered(); }, "camera frames"));
      EXPECT_NEAR(v->image_ratio(), 16.0 / 9.0, 1e-6);
      EXPECT_EQ(camera.requests().front().options.at("video_size"), "1280x720");
      v->setSize(QSizeF(c.width, c.height));
      clock_.advance(CustomVideo::USER_INTERACTION_DELAY - 0.01);
      EXPECT_TRUE(v->current_camera_resolution().isEmpty()) << "not before 0.75 s";
      clock_.advance(0.02);
      EXPECT_EQ(v->current_camera_resolution(), c.capture);
      ASSERT_TRUE(test::wait_until([&] { return camera.requests().size() == 2; }, 30s, "the camera opened again"));
      const auto opts = camera.requests().back().options;
      EXPECT_EQ(opts.at("video_size"), std::to_string(c.capture.width()) + "x" + std::to_string(c.capture.height()));
      EXPECT_EQ(opts.at("input_format"), "mjpeg");
      EXPECT_EQ(opts.at("framerate"), "30");
      EXPECT_EQ(opts.at("fflags"), "nobuffer+genpts+discardcorrupt");
      EXPECT_EQ(opts.at("flags"), "low_delay");
      // The new stream's frames come at the scaled output size.
      const int want_w = c.out_w > 0 ? c.out_w : c.out_h * 16 / 9;
      ASSERT_TRUE(run_until([&] { return v->frame() && std::abs(v->frame()->width - want_w) <= 1; },
                            "frames at the widget's size"));
      const QImage img = f.grab(QString("video_camera_%1x%2").arg(c.width).arg(c.height));
      EXPECT_GT(colours_in_row(img, c.height / 2, c.width), 3u) << "the camera picture is on screen";
    }
    EXPECT_EQ(camera.open_streams(), 0);
  }
}

TEST_F(VideoWidget, NoReopenWhileAFingerIsDown) {
  test::FakeCamera camera;
  test::QmlFixture f(video_qml("/dev/video0", 400, 300), QSize(800, 600));
  auto* v = qobject_cast<CustomVideo*>(f.find("video"));
  ASSERT_TRUE(v);
  ASSERT_TRUE(run_until([&] { return v->loaded(); }, "camera frames"));
  test::mouse_press(f.view(), QPointF(50, 50));
  v->setSize(QSizeF(700, 200));
  clock_.advance(5);
  EXPECT_TRUE(v->current_camera_resolution().isEmpty()) << "no re-open while the finger is down";
  test::mouse_release(f.view(), QPointF(50, 50));
  clock_.advance(0.7);
  EXPECT_TRUE(v->current_camera_resolution().isEmpty());
  clock_.advance(0.1);
  EXPECT_EQ(v->current_camera_resolution(), QSize(320, 180)) << "0.75 s after the finger was lifted";
  EXPECT_TRUE(test::wait_until([&] { return camera.requests().size() == 2; }, 30s, "the camera opened again"));
  EXPECT_EQ(camera.requests().back().options.at("video_size"), "320x180");
}

// Under a display with OpenGL (make screenshots) the planes are converted by the shader.
using VideoWidgetRender = VideoWidget;

TEST_F(VideoWidgetRender, CameraReportingYuv420pShowsItsThreePlanes) {
  test::FakeCamera camera(test::FakeCamera::Format::yuv420p);
  test::QmlFixture f(video_qml("/dev/video1", 320, 180), QSize(320, 180));
  auto* v = qobject_cast<CustomVideo*>(f.find("video"));
  ASSERT_TRUE(v);
  ASSERT_TRUE(run_until([&] { return v->frame_rendered() && v->frame(); }, "camera frames"));
  EXPECT_EQ(v->provider()->output_format(), video::PixelFormat::yuv420p);
  EXPECT_EQ(v->frame()->format, video::PixelFormat::yuv420p);
  EXPECT_FALSE(v->frame()->planes[1].empty());
  EXPECT_FALSE(v->frame()->planes[2].empty());
  const QImage img = f.grab("video_camera_yuv420p");
  // testsrc2's picture is colourful: the middle row holds more than one colour.
  EXPECT_GT(colours_in_row(img, 90, 320), 3u);
}

}  // namespace custom_video_test
