// The thermal image gauge: channel count and packing, the colour scale, the missing-channel message,
// frames on first use in a bounded cache, live frames, titles, the legend switch and a screenshot.
#include "widgets/gauges/thermal_image_gauge.h"

#include "bare_gauge.h"
#include "support/frame_clock.h"
#include "support/ui/render.h"
#include "util/colorgradient.h"
#include "util/resources.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQuickView>

#include <cmath>
#include <limits>

namespace velquist {
namespace thermal_image_gauge_test {

using test::series;

const SourceRef LAP_A(3, 12);
const SourceRef LAP_B(5, 12);

// A lap of channels prefix1..prefixN, every channel holding `values`; `skip` lists channel numbers left out.
ChannelResults thermal_lap(const SourceRef& lap, int n, const ChannelValues& values, std::vector<int> skip = {},
                           const std::string& name = {}) {
  // Channel numbers start at 1, so channel c carries the pixels from (c - 1) * pixels per channel
  // onwards.
  ChannelResults r;
  for (int i = 1; i <= n; ++i) {
    if (std::find(skip.begin(), skip.end(), i) != skip.end()) continue;
    const std::string ch = "Therm" + std::to_string(i);
    // The name goes into the series look, which is where the view titles get their session name.
    r.set(ch, series(ch, lap, values, {.name = name}));
  }
  return r;
}

// Builds the channel list that add_results takes beside the results, so a test cannot request a
// channel that its lap does not hold.
std::vector<std::string> names_of(const ChannelResults& r) {
  std::vector<std::string> out;
  for (const auto& [k, v] : r) out.push_back(k);
  return out;
}

Json thermal_config(const std::string& rows, const std::string& cols, const std::string& ppc,
                    const std::string& overrides = R"({"min_value": 0, "max_value": 255})",
                    const std::string& scale = "1") {
  // Every setting is passed as text, even the numbers, and the overrides are JSON inside a string.
  // That lets a test pass values such as "x" or a broken map.
  return Json{{"Settings",
               {{"thermalimage",
                 {{"thermalimage_prefs",
                   {{"thermalimage_prefix", "Therm"}, {"rows", rows}, {"cols", cols}, {"pixels_per_channel", ppc},
                    {"channel_overrides", overrides}, {"thermal_scale_enabled", scale}}}}}}}};
}

QColor expected(double fraction) {
  const Rgba c = HeatColorGradient().get_color_value(fraction);
  // The components are cut to whole numbers, not rounded, and the exact colour comparisons in
  // these tests depend on that.
  return QColor(int(c[0] * 255), int(c[1] * 255), int(c[2] * 255));
}

// Supplies the hand-driven clock and the configuration steps; each test makes its own gauge.
class ThermalImageGaugeTest : public ::testing::Test {
 protected:
  void configure(ThermalImageGauge& g, Json config) {
    g.set_gauge_config(JsonNode(std::move(config)));
    // The options are read on the next frame, hence the tick. The delay after it lets the refresh
    // run before the test goes on.
    clock.tick();
    clock.advance(BaseGauge::REFRESH_DELAY);
  }
  test::ScopedFrameClock clock;
};

TEST(ThermalPacking, ChannelCountsAndBytes) {
  struct Count {
    long long rows, cols, p, n;
  };
  // Whole channels only: 64 pixels at 3 each give 21, not 22. A negative or zero side gives no
  // channels, 0 pixels per channel counts as 1, and 20 counts as 8, so 16 pixels need 2 channels.
  for (const auto& c : {Count{32, 24, 4, 192}, Count{8, 8, 3, 21}, Count{16, 4, 4, 16}, Count{1, 1, 1, 1},
                        Count{0, 5, 1, 0}, Count{5, -1, 1, 0}, Count{3, 3, 0, 9}, Count{4, 4, 20, 2}}) {
    EXPECT_EQ(thermal::channel_count(c.rows, c.cols, c.p), c.n) << c.rows << "x" << c.cols << " at " << c.p;
  }
  struct Byte {
    double value;
    int byte;
    int pixel;
  };
  const double huge = 1e30;
  // Byte 0 is the lowest: 513 is 2 * 256 + 1, so its bytes are 1, 2, 0. Fractions are cut off, 2
  // to the power 56 sets only byte 7, and -1 has all bits set. NaN and infinity read as 0, 1e30
  // stops at the largest signed 64-bit value, and a byte past the eighth is 0.
  for (const auto& b : {Byte{513, 0, 1}, Byte{513, 1, 2}, Byte{513, 2, 0}, Byte{513, 3, 0}, Byte{255.9, 0, 255},
                        Byte{72057594037927936.0, 7, 1}, Byte{72057594037927936.0, 0, 0}, Byte{-1, 0, 255},
                        Byte{std::nan(""), 0, 0}, Byte{std::numeric_limits<double>::infinity(), 0, 0},
                        Byte{huge, 0, 255}, Byte{huge, 7, 127}, Byte{513, 9, 0}}) {
    EXPECT_EQ(thermal::pixel_of(b.value, b.byte), b.pixel) << b.value << " byte " << b.byte;
  }
}

TEST(ThermalPacking, MissingMessageAndScale) {
  EXPECT_EQ(thermal::missing_message({}), "");
  EXPECT_EQ(thermal::missing_message({"Therm5"}), "Missing channels:\r\nTherm5");
  // Only the first missing channel is named and the others are counted, so the message stays short
  // for a large image.
  EXPECT_EQ(thermal::missing_message({"Therm5", "Therm6"}), "Missing channels:\r\nTherm5\r\n...and 1 more");

  struct Case {
    double min, max;
    int pixel;
    double fraction;
  };
  // The fraction is (pixel - min) / (max - min), held between 0 and 1: pixel 100 on 50 to 150
  // gives 0.5, and 20 and 200 give the two ends. Equal or reversed bounds give 0, which also
  // avoids a division by zero.
  for (const auto& c : {Case{0, 255, 255, 1.0}, Case{0, 255, 0, 0.0}, Case{50, 150, 100, 0.5}, Case{50, 150, 20, 0.0},
                        Case{50, 150, 200, 1.0}, Case{100, 100, 200, 0.0}, Case{100, 50, 200, 0.0}}) {
    std::uint8_t rgb[3];
    thermal::Scale{c.min, c.max}.colour(static_cast<std::uint8_t>(c.pixel), rgb);
    EXPECT_EQ(QColor(rgb[0], rgb[1], rgb[2]), expected(c.fraction)) << c.min << ".." << c.max << " pixel " << c.pixel;
  }
}

TEST_F(ThermalImageGaugeTest, PacksPixelsRowByRowFromTheBottomLeft) {
  ThermalImageGauge g;
  // 4 rows of 16 at 4 pixels per channel need 64 / 4 = 16 channels, so channel 16 ends exactly on
  // the last pixel.
  configure(g, thermal_config("4", "16", "4"));
  // Channel 1 carries pixels 0..3: 513 -> 1, 2, 0, 0; channel 16 carries the last four: 255 each.
  ChannelResults lap = thermal_lap(LAP_A, 16, {0.0});
  lap.set("Therm1", series("Therm1", LAP_A, {513.0}));
  // This is 2 to the power 32 minus 1, so all four packed bytes are 255.
  lap.set("Therm16", series("Therm16", LAP_A, {4294967295.0}));
  g.add_results(names_of(lap), lap);
  clock.advance(BaseGauge::REFRESH_DELAY);
  ASSERT_EQ(g.views().size(), 1u);
  ThermalImageView* v = g.view_of(LAP_A);
  ASSERT_TRUE(v);
  EXPECT_TRUE(v->missing_channels().isEmpty());
  EXPECT_EQ(v->cached_frames(), 0u) << "frames are made when first shown";
  g.update_data_index(LAP_A, 0);
  EXPECT_EQ(v->cached_frames(), 1u);
  const QImage& img = v->image();
  // The image size is columns by rows, the reverse of the order in the settings.
  ASSERT_EQ(img.size(), QSize(16, 4));
  // QImage counts rows from the top, so pixel k is at x = k % 16 and y = 3 - k / 16. Pixel 0 is at
  // (0, 3) and pixel 63 at (15, 0).
  EXPECT_EQ(img.pixelColor(0, 3), expected(1 / 255.0)) << "pixel 0 is the bottom-left pixel";
  EXPECT_EQ(img.pixelColor(1, 3), expected(2 / 255.0));
  EXPECT_EQ(img.pixelColor(2, 3), expected(0.0));
  EXPECT_EQ(img.pixelColor(15, 0), expected(1.0)) << "the last pixel is the top-right one";
  // Channel 16 holds pixels 60 to 63, which are x 12 to 15 of the top row. The pixel at x 11
  // belongs to channel 15 and stays 0.
  EXPECT_EQ(img.pixelColor(12, 0), expected(1.0));
  EXPECT_EQ(img.pixelColor(11, 0), expected(0.0));
}

TEST_F(ThermalImageGaugeTest, ALastChannelOnlyPartlyCoveredLeavesTheLastPixelToTheNextChannel) {
  ThermalImageGauge g;
  // 64 pixels at 3 per channel make 21 channels with one pixel left over.
  configure(g, thermal_config("8", "8", "3"));
  // 21 channels carry pixels 0..62; pixel 63 would be the first byte of channel 22.
  ChannelResults lap = thermal_lap(LAP_A, 21, {0xFFFFFF});
  g.add_results(names_of(lap), lap);
  clock.advance(BaseGauge::REFRESH_DELAY);
  ThermalImageView* v = g.view_of(LAP_A);
  ASSERT_TRUE(v);
  EXPECT_TRUE(v->missing_channels().isEmpty()) << "21 channels are all the tab lists";
  g.update_data_index(LAP_A, 0);
  // Pixel 62 is the third byte of channel 21 and is at x 6 of the top row; pixel 63 is next to it.
  EXPECT_EQ(v->image().pixelColor(6, 0), expected(1.0));
  EXPECT_EQ(v->image().pixelColor(7, 0), expected(0.0)) << "no channel 22: the bottom of the scale";

  ChannelResults extra;
  extra.set("Therm22", series("Therm22", LAP_A, {255.0}));
  // Only the new channel is sent. It joins the channels the lap already has instead of replacing
  // them.
  g.add_results({"Therm22"}, extra);
  clock.advance(BaseGauge::REFRESH_DELAY);
  // The view is looked up again after the refresh, and the index is set again to get a frame that
  // includes the new channel.
  v = g.view_of(LAP_A);
  g.update_data_index(LAP_A, 0);
  EXPECT_EQ(v->image().pixelColor(7, 0), expected(1.0)) << "channel 22 is read when the lap has it";
}

TEST_F(ThermalImageGaugeTest, MissingChannelsShowTheMessageAndNoFrames) {
  ThermalImageGauge g;
  // 16 pixels at 2 per channel need 8 channels, and the lap below leaves out numbers 5 and 6.
  configure(g, thermal_config("4", "4", "2"));
  ChannelResults lap = thermal_lap(LAP_A, 8, {1.0, 2.0}, {5, 6});
  g.add_results(names_of(lap), lap);
  clock.advance(BaseGauge::REFRESH_DELAY);
  ThermalImageView* v = g.view_of(LAP_A);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->missing_channels(), (QStringList{"Therm5", "Therm6"}));
  EXPECT_EQ(v->missing_message(), "Missing channels:\r\nTherm5\r\n...and 1 more");
  // Both ways of reaching a frame are tried, a new index and a live update. Neither may make one
  // while a channel is missing, so the image stays black.
  g.update_data_index(LAP_A, 1);
  g.update_data(LAP_A, 1, 0);
  EXPECT_EQ(v->cached_frames(), 0u);
  EXPECT_EQ(v->image().pixelColor(0, 0), QColor(Qt::black));
}

TEST_F(ThermalImageGaugeTest, OptionsAreReadOnTheNextFrameWithSafeFallbacks) {
  ThermalImageGauge g;
  configure(g, thermal_config("3", "2", "12", R"({"min_value": 50, "max_value": 150})", "0"));
  EXPECT_EQ(g.rows(), 3);
  EXPECT_EQ(g.cols(), 2);
  EXPECT_EQ(g.pixels_per_channel(), 8) << "at most eight bytes in a value";
  EXPECT_EQ(g.min_value(), 50);
  EXPECT_EQ(g.max_value(), 150);
  EXPECT_FALSE(g.show_thermal_scale());
  // A text that is no map keeps the scale; a missing key keeps its bound; pixels below 1 count as 1.
  configure(g, thermal_config("x", "2", "0", "{broken"));
  // Rows that are not a number become 0. The broken map leaves the minimum at 50 from the
  // configuration before, so the order of these calls matters.
  EXPECT_EQ(g.rows(), 0);
  EXPECT_EQ(g.pixels_per_channel(), 1);
  EXPECT_EQ(g.min_value(), 50);
  EXPECT_TRUE(g.show_thermal_scale());
  configure(g, thermal_config("2", "2", "1", R"({"max_value": 90})"));
  // Only the maximum is given, so the minimum is still the 50 set by the first configuration.
  EXPECT_EQ(g.min_value(), 50);
  EXPECT_EQ(g.max_value(), 90);

  // An image of no rows shows nothing and fails nothing.
  configure(g, thermal_config("0", "4", "1"));
  ChannelResults lap = thermal_lap(LAP_A, 1, {1.0});
  g.add_results(names_of(lap), lap);
  clock.advance(BaseGauge::REFRESH_DELAY);
  ASSERT_TRUE(g.view_of(LAP_A));
  g.update_data_index(LAP_A, 0);
  EXPECT_TRUE(g.view_of(LAP_A)->image().isNull());
}

TEST_F(ThermalImageGaugeTest, FramesAreCachedWithinTheirBoundAndLiveFramesAreMadeAgain) {
  ThermalImageGauge g;
  // 2 by 2 pixels at 4 per channel fit in a single channel, so one value holds a whole frame.
  configure(g, thermal_config("2", "2", "4"));
  ChannelValues values;
  // Values stay below 256, so only byte 0 is set and only pixel 0 changes. In an image two rows
  // high that is the pixel at (0, 1).
  for (int i = 0; i < 3000; ++i) values.push_back(double(i % 256));
  ChannelResults lap = thermal_lap(LAP_A, 1, values);
  g.add_results(names_of(lap), lap);
  clock.advance(BaseGauge::REFRESH_DELAY);
  ThermalImageView* v = g.view_of(LAP_A);
  ASSERT_TRUE(v);
  // Showing 3000 different frames pushes the cache past its limit, so the oldest ones have to go.
  for (long long i = 0; i < 3000; ++i) g.update_data_index(LAP_A, i);
  EXPECT_EQ(v->cached_frames(), ThermalImageView::FRAME_CACHE_LIMIT);
  g.update_data_index(LAP_A, 5);  // evicted long ago: made again, the same picture
  EXPECT_EQ(v->image().pixelColor(0, 1), expected(5 / 255.0));

  // Live: the newest value changes in place and grows; its frame is made again.
  auto& live = *(*lap.find("Therm1"))->values;
  // The gauge reads the same value list as this reference, so the change is visible to it without
  // another add_results.
  live.back() = 200.0;
  // Nothing was added or removed, yet the newest value may have changed. The update must therefore
  // drop the cached frame for sample 2999, or the old picture would be shown again.
  g.update_data(LAP_A, 0, 0);
  g.update_data_index(LAP_A, 2999);
  EXPECT_EQ(v->image().pixelColor(0, 1), expected(200 / 255.0));
  // The reference is to the list itself and not to an element, so it stays valid if growing moves
  // the values.
  live.push_back(100.0);
  g.update_data(LAP_A, 1, 0);
  g.update_data_index(LAP_A, 3000);
  EXPECT_EQ(v->image().pixelColor(0, 1), expected(100 / 255.0));
  g.update_data_index(LAP_A, 3001);  // beyond the data: nothing changes
  EXPECT_EQ(v->image().pixelColor(0, 1), expected(100 / 255.0));
}

TEST_F(ThermalImageGaugeTest, RendersTwoLapsSideBySideWithTitlesAndTheLegend) {
  set_resource_base(VELQUIST_SOURCE_DIR);
  test::QmlFixture f("import QtQuick\nRectangle { color: \"#303030\" }", QSize(640, 240));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  QQmlComponent c(f.view()->engine(), QUrl("qrc:/qt/qml/Velquist/src/widgets/gauges/ThermalImageGauge.qml"));
  // Declared after the fixture and the component, so the gauge is destroyed before both. The
  // parent item set below places it in the scene but does not own it.
  std::unique_ptr<ThermalImageGauge> g(qobject_cast<ThermalImageGauge*>(c.create()));
  ASSERT_TRUE(g) << c.errorString().toStdString();
  g->setParentItem(f.root());
  // Two views of 320 by 240 show 32 by 24 pixels at exactly 10 screen units each, which the pixel
  // check below uses.
  g->setSize({640, 240});
  configure(*g, thermal_config("24", "32", "4"));
  EXPECT_TRUE(g->show_thermal_scale());
  // A warm spot moving across a cool frame: pixel value by position.
  for (const auto& [lap, shift] : {std::pair{LAP_A, 0}, std::pair{LAP_B, 10}}) {
    ChannelResults r;
    for (int ch = 1; ch <= 192; ++ch) {
      // Packs from the highest byte down, so pixel b ends up in byte b. Four bytes need 32 bits,
      // which a double holds exactly.
      double packed = 0;
      for (int b = 3; b >= 0; --b) {
        const int k = (ch - 1) * 4 + b;
        const int x = k % 32, y = k / 32;
        const double d = std::hypot(x - 10 - shift, y - 12);
        // The value is 230 at the centre of the spot and falls by 14 per pixel of distance,
        // reaching the floor of 20 at 15 pixels. The shift moves the centre from x 10 to x 20 for
        // the second lap.
        const int pixel = std::clamp(int(230 - d * 14), 20, 255);
        packed = packed * 256 + pixel;
      }
      const std::string name = "Therm" + std::to_string(ch);
      r.set(name, series(name, lap, {packed}, {.name = lap == LAP_A ? "Practice" : "Qualifying"}));
    }
    g->add_results(names_of(r), r);
  }
  clock.advance(BaseGauge::REFRESH_DELAY);
  ASSERT_EQ(g->views().size(), 2u);
  EXPECT_EQ(g->views()[0]->title(), "3 : Practice");
  EXPECT_EQ(g->views()[1]->title(), "5 : Qualifying");
  // Frames are made only when an index is set, so both laps need one before the screenshot.
  g->update_data_index(LAP_A, 0);
  g->update_data_index(LAP_B, 0);
  EXPECT_EQ(g->views()[0]->width(), 320) << "side by side";
  EXPECT_EQ(g->views()[1]->x(), 320);
  auto* legend = g->findChild<QQuickItem*>("thermal_legend");
  ASSERT_TRUE(legend);
  EXPECT_EQ(legend->opacity(), 1.0);
  const QImage shot = f.grab("thermal_image_gauge");
  // The spot is on row 12 from the bottom, which is row 24 - 1 - 12 = 11 from the top. The extra 5
  // aims at the middle of the enlarged pixel.
  EXPECT_EQ(shot.pixelColor(g->views()[0]->mapToScene({10 * 10.0 + 5, 11 * 10.0 + 5}).toPoint()).red(), 255)
      << "the warm spot is red";
  // Turning the scale off keeps the same legend item, made transparent and disabled, so the
  // pointer found earlier is still the one to check.
  configure(*g, thermal_config("24", "32", "4", R"({"min_value": 0, "max_value": 255})", "0"));
  EXPECT_EQ(legend->opacity(), 0.0);
  EXPECT_FALSE(legend->isEnabled());
}

}  // namespace thermal_image_gauge_test
}  // namespace velquist
