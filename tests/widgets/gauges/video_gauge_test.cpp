// The video gauge drawn offscreen on a generated clip whose frames show their index: a selected lap gets
// an element cut to the lap, data indexes seek it to the matching frame while paused, a repeated index
// does not seek again, a session without video gets none, and deselecting rewinds the playback. Driven
// by the real playback bar on the manual clock: the bar's time shows its frame, playing runs the video
// and holds it at the lap's end, two laps show their colour strips. Live mode plays the (fake) camera.
#include "widgets/gauges/video_gauge.h"

#include "util/colorsequence.h"
#include "video/video_link_source.h"
#include "views/analysis/data_playback_control.h"
#include "widgets/gauges/gauge_registry.h"

#include "bare_gauge.h"
#include "support/fake_camera.h"
#include "support/frame_clock.h"
#include "support/ui/render.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QQuickView>

#include <filesystem>

using namespace velquist;

namespace video_gauge_test {

using velquist::test::series;

// 20 frames at 2 fps: a 10 s clip, frame n shown from n / 2 s.
std::string index_clip() {
  const std::string dir = std::string(VELQUIST_BUILD_DIR) + "/test-media";
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/index_20f_2fps.mp4";
  EXPECT_TRUE(test::make_index_clip(path, 20, 2));
  return path;
}

// The session store's video links for one session: camera 0's clip and offset.
class VideoLinks : public DatastoreWrapper {
 public:
  Json get_video_data(std::optional<std::int64_t> session_id, std::optional<int> camera, std::optional<int>) override {
    ++lookups;
    if (!session_id) return Json{{"url", live_url}, {"time offset", 0}};
    if (session_id != SESSION || camera.value_or(0) != 0) return Json{{"url", ""}, {"time offset", 0}};
    return Json{{"url", url}, {"time offset", offset}};
  }
  static constexpr std::int64_t SESSION = 4;
  std::string url;
  std::string live_url;
  double offset = 0;
  int lookups = 0;
};

// ElapsedTime of the lap below: 0 to 0.1 min (6 s) every 0.01 min.
std::vector<double> lap_elapsed() {
  std::vector<double> elapsed;
  for (int i = 0; i <= 10; ++i) elapsed.push_back(0.01 * i);
  return elapsed;
}

// A lap starting 1 s into the session (and the video).
ChannelResults lap_results(const SourceRef& lap) {
  const std::vector<double> elapsed = lap_elapsed();
  std::vector<double> session;
  for (double e : elapsed) session.push_back(1.0 / 60 + e);
  ChannelResults r;
  r.set("ElapsedTime", series("ElapsedTime", lap, ChannelValues(elapsed.begin(), elapsed.end())));
  r.set("SessionTime", series("SessionTime", lap, ChannelValues(session.begin(), session.end())));
  return r;
}

class VideoGaugeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    links.url = index_clip();
    f = std::make_unique<test::QmlFixture>("import QtQuick\nItem {}\n", QSize(200, 150));
    ASSERT_TRUE(f->root());
    auto made = gauge_factory_create("Video", f->view()->engine());
    gauge.reset(qobject_cast<VideoGauge*>(made.release()));
    ASSERT_TRUE(gauge);
    gauge->setParentItem(f->root());
    gauge->setWidth(200);
    gauge->setHeight(150);
    gauge->set_datastore_wrapper(&links);
    gauge->set_color_sequence(std::make_shared<ColorSequence>());
    gauge->set_update_playback_state_cb([this](const std::string& s) { playback.push_back(s); });
  }
  void TearDown() override {
    if (gauge) {
      gauge->destroy_gauge();
      gauge->setParentItem(nullptr);
      gauge.reset();
    }
    f.reset();
  }
  // The frame index the element shows, read from the middle of the rendered picture.
  int shown_index(VideoGaugeElement* el) {
    const QImage img = f->grab();
    const QPointF c = el->mapToScene(QPointF(el->width() / 2, el->height() / 3));
    return test::index_of_grey(qRed(img.pixel(c.toPoint())));
  }

  // The rendered colour at a point of an element (x, y fractions of its size).
  QColor shown_color(VideoGaugeElement* el, double fx, double fy) {
    const QImage img = f->grab();
    return img.pixelColor(el->mapToScene(QPointF(el->width() * fx, el->height() * fy)).toPoint());
  }

  VideoLinks links;
  std::unique_ptr<test::QmlFixture> f;
  std::unique_ptr<VideoGauge> gauge;
  std::vector<std::string> playback;
};

TEST_F(VideoGaugeTest, DataIndexesSeekTheLapsVideoToTheirFrame) {
  EXPECT_EQ(playback, std::vector<std::string>{"reset"}) << "a new gauge rewinds the playback bar";
  const SourceRef lap(1, VideoLinks::SESSION);
  gauge->add_results({"ElapsedTime", "SessionTime"}, lap_results(lap));
  VideoGaugeElement* el = gauge->element(lap.to_string());
  ASSERT_TRUE(el);
  ASSERT_TRUE(el->video());
  EXPECT_NEAR(el->window().start_minutes(), 1.0 / 60, 1e-12);
  ASSERT_TRUE(test::wait_until([&] { return el->video()->loaded(); }, std::chrono::seconds(10), "video loaded"));
  // Index 5 is 3 s into the lap, 4 s into the clip: frame 8; index 10 is 7 s in: frame 14.
  struct Step {
    long long index;
    int frame;
  };
  for (const Step s : {Step{5, 8}, Step{10, 14}, Step{2, 4}}) {
    gauge->update_data_index(lap, s.index);
    EXPECT_TRUE(test::wait_until([&] { return shown_index(el) == s.frame; }, std::chrono::seconds(10),
                                 "frame " + std::to_string(s.frame)))
        << "index " << s.index << " shows " << shown_index(el);
    EXPECT_TRUE(el->video_available());
  }
  // One past the lap's samples changes nothing.
  gauge->update_data_index(lap, 11);
  EXPECT_EQ(shown_index(el), 4);
}

TEST_F(VideoGaugeTest, ASessionWithoutVideoGetsNoElementAndDeselectingRewinds) {
  const SourceRef other(1, 99);
  gauge->add_results({"ElapsedTime", "SessionTime"}, lap_results(other));
  EXPECT_EQ(gauge->element_count(), 0);
  EXPECT_EQ(gauge->selected_laps().size(), 1u);
  const SourceRef lap(2, VideoLinks::SESSION);
  gauge->add_results({"ElapsedTime", "SessionTime"}, lap_results(lap));
  ASSERT_EQ(gauge->element_count(), 1);
  // A single video shows no strip.
  EXPECT_EQ(gauge->element(lap.to_string())->lap_color()[3], 0.0);
  playback.clear();
  gauge->remove_channel("ElapsedTime", lap);
  EXPECT_EQ(gauge->element_count(), 0);
  EXPECT_EQ(playback, std::vector<std::string>{"reset"});
}

TEST_F(VideoGaugeTest, LiveModePlaysTheCameraAndIgnoresLaps) {
  test::FakeCamera camera;
  links.live_url = "/dev/video0";
  gauge->set_livestream_mode(true);
  VideoGaugeElement* el = gauge->element(VideoGauge::LIVE_KEY);
  ASSERT_TRUE(el);
  EXPECT_EQ(gauge->element_count(), 1);
  EXPECT_EQ(gauge->state(), "play");
  EXPECT_EQ(el->video_url(), "/dev/video0");
  ASSERT_TRUE(test::wait_until([&] { return el->initialization_completed() && el->video()->position() > 0.2; },
                               std::chrono::seconds(20), "the camera's pictures"));
  EXPECT_TRUE(el->video_available());
  EXPECT_EQ(el->video()->state().toStdString(), "play");
  EXPECT_GE(camera.requests().size(), 1u);
  // The cover is gone: the camera's test picture shows, not black.
  const QColor c = shown_color(el, 0.5, 0.3);
  EXPECT_GT(c.red() + c.green() + c.blue(), 60) << c.name().toStdString();
  // Laps and data indexes change nothing while live.
  const SourceRef lap(1, VideoLinks::SESSION);
  gauge->add_results({"ElapsedTime", "SessionTime"}, lap_results(lap));
  gauge->update_data_index(lap, 3);
  EXPECT_EQ(gauge->element_count(), 1);
  EXPECT_FALSE(gauge->element(lap.to_string()));
  EXPECT_EQ(el->video()->state().toStdString(), "play");
  gauge->destroy_gauge();  // the camera goes before the fixture
}

// The gauge as the analysis screen drives it, on the manual clock: the real playback bar's indexes and
// play state reach the gauge, and the gauge's "reset" pauses and rewinds the bar.
class VideoGaugePlaybackTest : public VideoGaugeTest {
 protected:
  void SetUp() override {
    VideoGaugeTest::SetUp();
    bar = std::make_unique<DataPlaybackControl>();
    bar->on_current_laps_indexes = [this](const DataPlaybackControl::LapIndexes& indexes) {
      for (const auto& [lap, index] : indexes) {
        if (index) gauge->update_data_index(lap, *index);
      }
    };
    bar->on_state = [this](const std::string& s) { gauge->set_state(s); };
    gauge->set_update_playback_state_cb([this](const std::string& s) {
      playback.push_back(s);
      if (!bar) return;
      bar->pause();
      if (s == "reset") bar->reset();
    });
  }
  void TearDown() override {
    bar.reset();
    VideoGaugeTest::TearDown();
  }
  // Selects laps of the clip's session on the gauge and the bar; waits until each video shows the lap.
  std::vector<VideoGaugeElement*> select(const std::vector<SourceRef>& laps) {
    std::map<std::string, std::vector<double>> times;
    std::vector<VideoGaugeElement*> els;
    for (const auto& lap : laps) {
      gauge->add_results({"ElapsedTime", "SessionTime"}, lap_results(lap));
      times[lap.to_string()] = lap_elapsed();
      els.push_back(gauge->element(lap.to_string()));
      EXPECT_TRUE(els.back()) << lap.to_string();
    }
    bar->set_laps_elapsed_times(times);
    for (auto* el : els) {
      if (!el) continue;
      settle([&] { return el->video()->loaded() && el->initialization_completed(); }, "the lap's start shown");
    }
    return els;
  }
  // Waits, running the frames that fall due, until pred holds.
  bool settle(const std::function<bool()>& pred, const std::string& what) {
    return test::wait_until(
        [&] {
          clock.tick();
          return pred();
        },
        std::chrono::seconds(15), what);
  }

  test::ScopedFrameClock clock;
  std::unique_ptr<DataPlaybackControl> bar;
};

TEST_F(VideoGaugePlaybackTest, TheBarsTimeShowsItsFrame) {
  const SourceRef lap(1, VideoLinks::SESSION);
  VideoGaugeElement* el = select({lap}).front();
  ASSERT_TRUE(el);
  // The lap starts 1 s into the clip; frame n shows from n / 2 s.
  struct Move {
    std::optional<double> minutes;
    std::optional<double> progress;
    int frame;
  };
  for (const Move m : {Move{0.05, {}, 8}, Move{{}, 0.7, 10}, Move{0.0, {}, 2}, Move{0.1, {}, 14}}) {
    bar->seek(m.minutes, m.progress);
    EXPECT_TRUE(settle([&] { return shown_index(el) == m.frame; }, "frame " + std::to_string(m.frame)))
        << "shows " << shown_index(el);
    EXPECT_TRUE(el->video_available());
    EXPECT_EQ(el->video()->state().toStdString(), "pause");
  }
}

TEST_F(VideoGaugePlaybackTest, PlayingRunsTheVideoAndHoldsItAtTheLapsEnd) {
  const SourceRef lap(1, VideoLinks::SESSION);
  VideoGaugeElement* el = select({lap}).front();
  ASSERT_TRUE(el);
  bar->seek(0.05);
  ASSERT_TRUE(settle([&] { return shown_index(el) == 8; }, "frame 8"));
  bar->start();
  EXPECT_EQ(gauge->state(), "play");
  EXPECT_EQ(el->video()->state().toStdString(), "play") << "the video runs by itself from where the bar stood";
  // The lap ends 7 s into the 10 s clip (frame 14): the video reaches it and stays there.
  ASSERT_TRUE(settle([&] { return el->video()->position() >= 7.0 - 1e-6; }, "the lap's end"));
  double latest = 0;
  int frames = 0;
  QObject::connect(el->video(), &CustomVideo::frame_renderedChanged, el, [&] {
    latest = std::max(latest, el->video()->position());
    ++frames;
  });
  // Six more frames would have run the clip to its end at 2 frames a second.
  ASSERT_TRUE(settle([&] { return frames >= 6; }, "frames at the lap's end"));
  EXPECT_LT(latest, 7.75) << "the video ran past the lap's end";
  EXPECT_LE(std::abs(shown_index(el) - 14), 1);
}

TEST_F(VideoGaugePlaybackTest, TwoLapsShowTheirColourStripsAndDeselectingRewindsTheBar) {
  const SourceRef first(1, VideoLinks::SESSION), second(2, VideoLinks::SESSION);
  auto els = select({first, second});
  ASSERT_EQ(gauge->element_count(), 2);
  // Each lap's colour is the one the run's shared map holds for it (other tests of the process may have
  // given these laps theirs first).
  ColorSequence colors;
  const Rgba c1 = colors.get_color(first.to_string()), c2 = colors.get_color(second.to_string());
  EXPECT_EQ(els[0]->lap_color(), c1) << "the first lap's strip comes back when a second is added";
  EXPECT_EQ(els[1]->lap_color(), c2);
  // Side by side, each with its strip along its bottom edge.
  EXPECT_GT(els[1]->x(), els[0]->x());
  for (int i = 0; i < 2; ++i) {
    const Rgba want = i == 0 ? c1 : c2;
    const QColor shown = shown_color(els[i], 0.5, 1.0 - 2.0 / els[i]->height());
    EXPECT_NEAR(shown.redF(), want[0], 0.02) << i;
    EXPECT_NEAR(shown.greenF(), want[1], 0.02) << i;
    EXPECT_NEAR(shown.blueF(), want[2], 0.02) << i;
  }
  bar->seek(0.05);
  playback.clear();
  gauge->remove_channel("ElapsedTime", second);
  ASSERT_FALSE(playback.empty());
  for (const auto& p : playback) EXPECT_EQ(p, "reset");
  EXPECT_EQ(bar->playback_time(), 0.0) << "the bar is rewound";
  ASSERT_EQ(gauge->element_count(), 1);
  EXPECT_EQ(gauge->element(first.to_string())->lap_color()[3], 0.0) << "a single video has no strip";
}

}  // namespace video_gauge_test
