// The bitmap gauge: the tint by the channel's alert colour (dashboard only), the configuration it reads,
// fitted or stretched pictures, resampling once after the last resize and never during a touch, a
// picture declaring huge dimensions refused with the size notice, and the tinted picture rendered.
#include "widgets/gauges/bitmap_gauge.h"
#include "widgets/gauges/gauge_registry.h"

#include "alerts/alert_action.h"
#include "alerts/dashboard_state.h"
#include "bare_gauge.h"
#include "support/frame_clock.h"
#include "support/log_capture.h"
#include "support/test_paths.h"
#include "support/ui/render.h"
#include "support/wait.h"
#include "uix/texture/gauge_pictures.h"
#include "uix/toast.h"
#include "util/fileutil.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QQuickView>
#include <QSignalSpy>

namespace velquist {
namespace bitmap_gauge_test {

// A picture as the settings store it: PNG, Base64.
std::string encoded(const QImage& image) {
  // The image goes through an in-memory buffer, and the format is named because a buffer has no
  // file suffix for Qt to infer it from.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toBase64().toStdString();
}

// A white lamp: an opaque white disc on a transparent square.
QImage lamp(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32);
  // A new QImage holds uninitialised pixels, so the fill is what makes everything outside the disc
  // transparent.
  image.fill(Qt::transparent);
  // The radius is half the shorter side less one pixel, so the disc never touches the border: 24
  // for a 50 x 50 lamp, 359 for 1280 x 720.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (std::hypot(x - w / 2.0, y - h / 2.0) < std::min(w, h) / 2.0 - 1) image.setPixelColor(x, y, Qt::white);
  return image;
}

// The fit flag travels as the string "1" or "0", not as a boolean, and the picture sits three
// levels down, under Settings, bitmap, bitmap_prefs.
Json bitmap_config(const std::string& image, const char* keep = "1") {
  Json prefs = {{"encoded_gauge_image", image}, {"keep_aspect_ratio", keep}};
  return {{"Channel", {{"channel", "Oil Temp"}}}, {"Settings", {{"bitmap", {{"bitmap_prefs", prefs}}}}}};
}

class BitmapGaugeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Twice as wide as high, so that a square picture fitted inside leaves a margin at each side,
    // which the fit and rendering tests rely on.
    gauge.setSize(QSizeF(200, 100));
  }
  // Declared before the gauge: members are built in order and destroyed in reverse, so the clock
  // is in place for the gauge's whole life.
  test::ScopedFrameClock clock;
  BitmapGauge gauge;
};

// Each table case gets its own gauge and state; the fixture's gauge then goes through an alert
// that starts and ends.
TEST_F(BitmapGaugeTest, TheTintIsTheChannelsAlertColourOnTheDashboardOnly) {
  const Rgba red{1, 0, 0, 1}, amber{1, 0.6, 0, 1}, grey{0.5, 0.5, 0.5, 1};
  auto state = std::make_shared<DashboardState>();
  auto alert = std::make_shared<ColorAlertAction>(red);
  auto other = std::make_shared<ColorAlertAction>(amber);
  struct Case {
    const char* what;
    bool dashboard;
    std::vector<std::pair<std::string, std::shared_ptr<ColorAlertAction>>> active;
    Rgba expect;
  };
  // The alerts are set in list order, so in the third case amber is the later of two on the same
  // channel.
  const std::vector<Case> cases = {
      {"dashboard, no alert: the default colour", true, {}, grey},
      {"dashboard, an alert on the channel", true, {{"Oil Temp", alert}}, red},
      {"the newest alert of the channel wins", true, {{"Oil Temp", alert}, {"Oil Temp", other}}, amber},
      {"an alert of another channel", true, {{"Rpm", alert}}, grey},
      {"analysis page: the picture's own colours", false, {{"Oil Temp", alert}}, BitmapGauge::WHITE},
  };
  // Empty results are enough here: the gauge takes its channel from the requested names.
  ChannelResults none;
  gauge.add_results({"Oil Temp", "Rpm"}, none);
  EXPECT_EQ(gauge.channel(), "Oil Temp") << "the first requested channel";
  gauge.set_default_color(grey);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh state for each case keeps one case's alerts from colouring the next.
    auto s = std::make_shared<DashboardState>();
    for (const auto& [channel, action] : c.active) s->set_channel_color(channel, action);
    BitmapGauge g;
    g.set_default_color(grey);
    g.add_results({"Oil Temp"}, none);
    // Being handed a state is what makes a gauge a dashboard one. In the analysis case the alert
    // is set in s but the gauge never receives it, and white is expected even though the default
    // colour is grey.
    if (c.dashboard) g.set_dashboard_state(s);
    g.update_data_index(SourceRef::live(), 0);
    EXPECT_EQ(g.active_color(), c.expect);
  }

  // The alert ends: the picture returns to its own colours at the next sample.
  gauge.set_dashboard_state(state);
  state->set_channel_color("Oil Temp", alert);
  gauge.update_data_index(SourceRef::live(), 1);
  EXPECT_EQ(gauge.active_color(), red);
  // Clearing changes the state only. The gauge keeps its red until update_data_index looks the
  // colour up again, and then falls back to the default grey.
  state->clear_channel_color("Oil Temp", alert);
  EXPECT_EQ(gauge.active_color(), red);
  gauge.update_data_index(SourceRef::live(), 2);
  EXPECT_EQ(gauge.active_color(), grey);
}

TEST_F(BitmapGaugeTest, TheConfigurationGivesThePictureAndItsFit) {
  // Captures from warning level up, so the check below shows that a configuration without a
  // picture is accepted silently.
  test::LogCapture log(spdlog::level::warn);
  gauge.set_gauge_config(JsonNode(Json{{"Channel", {{"channel", "Oil Temp"}}}}));
  EXPECT_FALSE(gauge.has_texture()) << "no bitmap_prefs: nothing shown";
  gauge.set_gauge_config(JsonNode(Json::object()));
  EXPECT_FALSE(gauge.has_texture());
  EXPECT_TRUE(log.lines().empty());

  // The clock is not advanced, so the texture still has its decoded size. The rectangle scales by
  // min(200/50, 100/50) = 2 to 100 x 100, and (200 - 100) / 2 puts its left side at 50.
  gauge.set_gauge_config(JsonNode(bitmap_config(encoded(lamp(50, 50)))));
  ASSERT_TRUE(gauge.has_texture());
  EXPECT_EQ(gauge.texture().size(), QSize(50, 50)) << "decoded at its stored size";
  EXPECT_TRUE(gauge.keep_ratio());
  EXPECT_EQ(gauge.picture_rect(), QRectF(50, 0, 100, 100)) << "fitted inside, centred";

  gauge.set_gauge_config(JsonNode(bitmap_config(encoded(lamp(50, 50)), "0")));
  EXPECT_FALSE(gauge.keep_ratio());
  EXPECT_EQ(gauge.picture_rect(), QRectF(0, 0, 200, 100)) << "stretched over the whole gauge";
}

TEST_F(BitmapGaugeTest, ResizesResampleOnceAfterTheLastAndNeverDuringATouch) {
  // The gauge reports each resample at info level, so counting the lines with this prefix counts
  // the resamples.
  test::LogCapture log(spdlog::level::info);
  const std::string prefix = "BitmapGauge: preview recreated with size: ";
  gauge.set_gauge_config(JsonNode(bitmap_config(encoded(lamp(1280, 720)))));
  clock.advance(BitmapGauge::RESAMPLE_DELAY);
  // The line carries the gauge's size, not the picture's. The picture scales by min(200/1280,
  // 100/720), about 0.139, which gives 177.8 x 100, and the width is cut to 177.
  EXPECT_EQ(log.starting_with(prefix), std::vector<std::string>{prefix + "[200, 100]"});
  EXPECT_EQ(gauge.texture().size(), QSize(177, 100)) << "shrunk to fit, proportions kept";

  // A drag resizing the gauge: nothing while the finger is down, once 0.5 s after it is lifted.
  gauge.touch_down();
  // Ten sizes 0.3 s apart, each step shorter than the delay, so a pending resample would be put
  // off by the next size in any case.
  for (int w = 210; w <= 300; w += 10) {
    gauge.setSize(QSizeF(w, 150));
    clock.advance(0.3);
  }
  // Longer than the delay with no resize in between: only the touch still holds the resample back.
  clock.advance(1.0);
  EXPECT_EQ(log.starting_with(prefix).size(), 1u);
  gauge.touch_up();
  // The delay counts from the lift: 0.4 s is too early, and 0.1 s more completes it.
  clock.advance(0.4);
  EXPECT_EQ(log.starting_with(prefix).size(), 1u);
  clock.advance(0.1);
  EXPECT_EQ(log.starting_with(prefix).back(), prefix + "[300, 150]");

  // Back and forth to the same size: no second resample for it.
  gauge.setSize(QSizeF(310, 150));
  gauge.setSize(QSizeF(300, 150));
  clock.advance(BitmapGauge::RESAMPLE_DELAY);
  // Still two: the picture was already sampled for 300 x 150, so the detour through 310 leaves
  // nothing to redo.
  EXPECT_EQ(log.starting_with(prefix).size(), 2u);
  // A side under one pixel clears the picture.
  gauge.setSize(QSizeF(0.5, 150));
  clock.advance(BitmapGauge::RESAMPLE_DELAY);
  EXPECT_FALSE(gauge.has_texture());
}

TEST_F(BitmapGaugeTest, APictureDeclaringHugeDimensionsIsRefusedWithTheSizeNotice) {
  QFile file(QString(VELQUIST_FIXTURES_DIR) + "/images/huge_dimensions.png");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  // Under 200 bytes, so the refusal has to come from the dimensions the header declares and not
  // from the length of the data.
  ASSERT_LT(bytes.size(), 200) << "a small file";
  // The spy has to exist before the configuration is set, or a notice sent during that call would
  // be missed.
  QSignalSpy toasts(Toast::instance(), &Toast::shown);
  gauge.set_gauge_config(JsonNode(bitmap_config(bytes.toBase64().toStdString())));
  EXPECT_FALSE(gauge.has_texture());
  // The notice may arrive after the call has returned, so the test waits for it instead of
  // checking at once.
  ASSERT_TRUE(test::wait_until([&] { return !toasts.isEmpty(); }, std::chrono::seconds(10), "the size notice"));
  EXPECT_EQ(toasts.front().at(0).toString(), "Image size is too large, maximum should be 1MB");
  clock.advance(BitmapGauge::RESAMPLE_DELAY);
  EXPECT_FALSE(gauge.has_texture());
  // Delivers whatever is still queued, so that a second notice would be counted by the check
  // below.
  QCoreApplication::processEvents();
  EXPECT_EQ(toasts.size(), 1) << "announced once, not again at each resize";

  // The decoder called directly: both failures return a null image, and only the error tells a
  // picture that is too large from bytes that are no picture.
  PictureError error = PictureError::None;
  EXPECT_TRUE(decode_gauge_picture(bytes, &error).isNull());
  EXPECT_EQ(error, PictureError::TooLarge);
  EXPECT_TRUE(decode_gauge_picture("no picture", &error).isNull());
  EXPECT_EQ(error, PictureError::Unreadable);
}

TEST_F(BitmapGaugeTest, RendersThePictureInTheAlertColour) {
  // A black ground makes the transparent parts of the picture show as black pixels.
  test::QmlFixture f("import QtQuick\nRectangle { color: \"#000000\" }\n", QSize(200, 100));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  auto* g = test::placed_gauge<BitmapGauge>(f, "Bitmap");
  ASSERT_TRUE(g);
  g->setSize(QSizeF(200, 100));
  g->set_gauge_config(JsonNode(bitmap_config(encoded(lamp(64, 64)))));
  g->add_results({"Oil Temp"}, ChannelResults());
  auto state = std::make_shared<DashboardState>();
  state->set_channel_color("Oil Temp", std::make_shared<ColorAlertAction>(Rgba{1, 0, 0, 1}));
  g->set_dashboard_state(state);
  // The state and the alert are in place before this call, because it is here that the gauge picks
  // up its colour.
  g->update_data_index(SourceRef::live(), 0);
  // Lets the pending resample happen before the grab, so that the settled picture is what gets
  // drawn.
  clock.advance(BitmapGauge::RESAMPLE_DELAY);
  const QImage shot = f.grab("bitmap_gauge_alert");
  // The 64 x 64 lamp is fitted to 100 x 100 and covers x from 50 to 150: the point (100, 50) is
  // the middle of the disc, while x = 20 lies outside the picture.
  const QColor centre = shot.pixelColor(100, 50);
  EXPECT_GT(centre.red(), 200);
  EXPECT_LT(centre.green(), 40) << "the white lamp lit red";
  EXPECT_EQ(shot.pixelColor(20, 50), QColor(Qt::black)) << "fitted: the sides stay clear";
}

}  // namespace bitmap_gauge_test
}  // namespace velquist
