// The video gauge drawn offscreen on a generated clip whose frames show their index: a selected lap gets
// an element cut to the lap, data indexes seek it to the matching frame while paused, a repeated index
// does not seek again, a session without video gets none, and deselecting rewinds the playback.
#include "widgets/gauges/video_gauge.h"

#include "data/datastore_wrapper.h"
#include "util/colorsequence.h"
#include "widgets/gauges/gauge_registry.h"

#include "support/fake_camera.h"
#include "support/ui/render.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QQuickView>

#include <filesystem>

using namespace velquist;

namespace video_gauge_test {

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
    if (session_id != SESSION || camera.value_or(0) != 0) return Json{{"url", ""}, {"time offset", 0}};
    return Json{{"url", url}, {"time offset", offset}};
  }
  static constexpr std::int64_t SESSION = 4;
  std::string url;
  double offset = 0;
  int lookups = 0;
};

std::shared_ptr<ChannelData> series(const std::string& channel, const SourceRef& lap, std::vector<double> values) {
  auto d = std::make_shared<ChannelData>();
  d->channel = channel;
  ChannelValues v(values.begin(), values.end());
  d->values = std::move(v);
  d->source = std::make_shared<SourceRef>(lap);
  return d;
}

// A lap starting 1 s into the session (and the video): ElapsedTime 0 to 0.1 min every 0.01 min.
ChannelResults lap_results(const SourceRef& lap) {
  std::vector<double> elapsed, session;
  for (int i = 0; i <= 10; ++i) {
    elapsed.push_back(0.01 * i);
    session.push_back(1.0 / 60 + 0.01 * i);
  }
  ChannelResults r;
  r.set("ElapsedTime", series("ElapsedTime", lap, elapsed));
  r.set("SessionTime", series("SessionTime", lap, session));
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

}  // namespace video_gauge_test
