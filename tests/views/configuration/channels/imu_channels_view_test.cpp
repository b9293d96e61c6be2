// The accel/gyro tab: filling from the six records, the common rate and smoothing, the axis rows, and
// calibration against the fake logger.
#include "views/configuration/channels/imu_channels_view.h"

#include "views/configuration/config_test_support.h"
#include "support/live_link.h"

#include <gtest/gtest.h>

using namespace velquist;
using namespace velquist::config_test;

namespace imu_channels_view_test {

// The members are built top to bottom and destroyed in reverse. The view gets the address of ui
// while it is being built and writes user choices back into config, so both must stay declared
// above it. A test using a live link declares the link before the tab, so the api outlives the
// view.
struct ImuTab {
  explicit ImuTab(LgxApi* api = nullptr) : view(keywords(api)) {}
  ConfigViewKeywords keywords(LgxApi* api) {
    ConfigViewKeywords k;
    k.ui = &ui;
    k.vq_api = api;
    return k;
  }
  RecordingUi ui;
  LgxConfig config = rich_config();
  ImuChannelsView view;
};

TEST(ImuTab, CommonRateAndSmoothingComeFromTheHighest) {
  ImuTab t;
  auto& ch = t.config.imuConfig.channels;
  // The highest rate sits in the last three channels and the highest alpha in the second one. A
  // tab that read just the first channel would show 25 Hz and the smoothing for 0.01, and fail.
  const int rates[] = {25, 25, 25, 50, 50, 50};
  const double alphas[] = {0.01, 0.02, 0.01, 0.01, 0.01, 0.01};
  for (int i = 0; i < 6; ++i) {
    ch[static_cast<std::size_t>(i)].sampleRate = rates[i];
    ch[static_cast<std::size_t>(i)].alpha = alphas[i];
  }
  // The spy is connected before the fill, so a signal caused by showing the stored values would be
  // counted. The count must still be 0 afterwards.
  Spy modified(&t.view, &BaseConfigView::on_config_modified);
  t.view.on_config_updated(t.config);
  EXPECT_EQ(t.view.sr()->spinner()->text(), "50 Hz");
  EXPECT_EQ(t.view.smoothing_position(), 800000);
  EXPECT_EQ(t.view.smoothing_label(), "80");
  EXPECT_FALSE(t.config.stale());
  EXPECT_EQ(modified.count(), 0);

  // One choice writes all six channels but signals once, so this selection and the smoothing
  // change below add up to a count of 2. The reference ch sees the writes because the view edits
  // t.config in place.
  t.view.sr()->select("100 Hz");
  for (const auto& c : ch) {
    EXPECT_EQ(c.sampleRate, 100);
    EXPECT_TRUE(c.stale);
  }
  // The scale runs backwards: position 0 is alpha 1.0, while alpha 0.02 was shown above at
  // position 800000.
  t.view.set_smoothing_position(0);
  for (const auto& c : ch) EXPECT_EQ(c.alpha.get<double>(), 1.0);
  EXPECT_EQ(t.view.smoothing_label(), "Min");
  EXPECT_EQ(modified.count(), 2);

  for (auto& c : ch) c.alpha = 1.0;
  t.view.on_config_updated(t.config);
  EXPECT_EQ(t.view.smoothing_position(), 0);
}

TEST(ImuTab, AxisRows) {
  ImuTab t;
  t.view.on_config_updated(t.config);
  ImuChannelRow* y = t.view.row(1);  // inverted in the fixture
  EXPECT_EQ(y->axis_label(), "Y");
  EXPECT_EQ(y->orientation()->text(), "Inverted");
  EXPECT_EQ(y->mapping()->values(), (QStringList{"X", "Y", "Z"}));
  EXPECT_EQ(y->zero_text(), "2049");
  // Disabling overwrites the stored mode, so the earlier inversion is gone. The orientation text
  // goes blank because a disabled axis has none to show.
  y->set_enabled(false);
  EXPECT_EQ(t.config.imuConfig.channels[1].mode, IMU_MODE_DISABLED);
  EXPECT_EQ(y->orientation()->text(), "");
  y->set_enabled(true);
  EXPECT_EQ(t.config.imuConfig.channels[1].mode, IMU_MODE_NORMAL) << "back on is Normal, not Inverted";
  EXPECT_EQ(y->orientation()->text(), "Normal");

  ImuChannelRow* pitch = t.view.row(4);
  EXPECT_EQ(pitch->mapping()->values(), (QStringList{"Yaw", "Pitch", "Roll"}));
  // Gyro rows store channels counted on from the accelerometer's three, so Pitch, at index 1 of
  // its list, is stored as 3 + 1 = 4. The value 1 belongs to the other sensor and must show as
  // blank instead of as a wrong axis name.
  t.config.imuConfig.channels[4].chan = 1;
  t.view.on_config_updated(t.config);
  EXPECT_EQ(pitch->mapping()->text(), "") << "an accelerometer axis on a gyro row";
  pitch->select_mapping("Pitch");
  EXPECT_EQ(t.config.imuConfig.channels[4].chan, 4);

  ImuChannelRow* z = t.view.row(2);
  // Both texts occur while a negative number is being typed. Neither may replace the fixture's
  // 2050 or mark the channel stale.
  for (const char* bad : {"", "-"}) z->set_zero_text(bad);
  EXPECT_EQ(t.config.imuConfig.channels[2].zeroValue, 2050);
  EXPECT_FALSE(t.config.imuConfig.channels[2].stale);
  z->set_zero_text("-12");
  EXPECT_EQ(t.config.imuConfig.channels[2].zeroValue, -12);
  EXPECT_TRUE(t.config.imuConfig.channels[2].stale);
}

// The rows exist as soon as the view is built, but there is no configuration to write to until
// on_config_updated. Each control must then do nothing: no signal, no popup and no crash.
TEST(ImuTab, NothingActsBeforeTheFirstFill) {
  ImuTab t;
  Spy modified(&t.view, &BaseConfigView::on_config_modified);
  t.view.set_smoothing_position(300000);
  t.view.row(0)->set_enabled(false);
  t.view.calibrate();
  EXPECT_EQ(modified.count(), 0);
  EXPECT_TRUE(t.ui.popups.empty());
}

// A logger serving the rich configuration whose IMU zero levels read back shifted after calibrating.
test::FakeLogger calibrating_logger() {
  Json sections = test::FakeLogger::fixture("config/lgxcfg_rich.logger.json");
  auto fake = test::FakeLogger::with_configuration(sections);
  // This is a copy, so the configuration served above keeps its original zero levels and just the
  // getImuCfg reply carries the shifted ones. The keys are channel numbers as text, so key "5"
  // reads back as 3005.
  Json imu = sections["imuCfg"];
  for (auto& [key, axis] : imu.items()) axis["zeroVal"] = 3000 + std::stoi(key);
  fake.reply("getImuCfg", Json{{"imuCfg", imu}});
  return fake;
}

// Gives the first key of each received command. Entries that are not objects, or are empty, are
// skipped, so positions here need not match those in received_commands.
std::vector<std::string> command_names(const test::FakeLogger& fake) {
  std::vector<std::string> out;
  for (const Json& c : fake.received_commands()) {
    if (c.is_object() && !c.empty()) out.push_back(c.begin().key());
  }
  return out;
}

bool sent(const test::FakeLogger& fake, const std::string& name) {
  const auto names = command_names(fake);
  return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(ImuCalibration, RefusedWhileAnythingIsStale) {
  test::LiveLink link(calibrating_logger());
  link.found();
  ImuTab t(link.api.get());
  t.view.on_config_updated(t.config);
  // Moving the smoothing marks the channels stale, which is the state that calibrate must refuse.
  t.view.set_smoothing_position(500000);
  t.view.calibrate();
  // The sync has to come before the check that calImu was not sent. Without it, a missing command
  // could just mean one not yet delivered.
  ASSERT_TRUE(link.sync());
  EXPECT_EQ(t.ui.last_popup(), QString("Warning|") + ImuChannelsView::STALE_WARNING);
  EXPECT_FALSE(sent(link.fake.logger(), "calImu"));
}

TEST(ImuCalibration, CalibratesSavesAndShowsTheZeroLevelsReadBack) {
  test::LiveLink link(calibrating_logger());
  link.found();
  ImuTab t(link.api.get());
  t.view.on_config_updated(t.config);
  t.view.calibrate();
  // Calibration finishes later than the call, so the test waits for its last visible effect. Row 5
  // is the last of the six axes, and 3005 is its shifted level.
  ASSERT_TRUE(test::wait_until([&] { return t.view.row(5)->zero_text() == "3005"; }, std::chrono::seconds(20),
                               "the zero levels read back"));
  const auto names = command_names(link.fake.logger());
  const auto cal = std::find(names.begin(), names.end(), "calImu");
  ASSERT_NE(cal, names.end());
  // The search starts at calImu, not at the beginning, so a flashCfg sent earlier would not count
  // as the save.
  EXPECT_NE(std::find(cal, names.end(), "flashCfg"), names.end()) << "saved after calibrating";
  EXPECT_EQ(t.ui.popups.front().title + "|" + t.ui.popups.front().message, "Calibration|Calibration Complete");
  EXPECT_EQ(t.view.row(0)->zero_text(), "3000");
  EXPECT_EQ(t.config.imuConfig.channels[3].zeroValue, 3003);
  EXPECT_FALSE(t.config.stale());
}

TEST(ImuCalibration, AFailureIsShown) {
  auto fake = calibrating_logger();
  fake.refuse("calImu");
  test::LiveLink link(std::move(fake));
  link.found();
  ImuTab t(link.api.get());
  t.view.on_config_updated(t.config);
  t.view.calibrate();
  // The logger never answers: each wait for its reply runs out as soon as it begins.
  ASSERT_TRUE(test::wait_until(
      [&] {
        // The condition also does work: each poll moves the reply clock on to the next pending
        // timeout, so the failure arrives without real waiting.
        if (link.replies.pending() > 0) link.replies.advance(link.replies.time_to_next().value_or(0));
        return !t.ui.popups.empty();
      },
      std::chrono::seconds(20), "the failure"));
  EXPECT_TRUE(t.ui.popups.back().message.startsWith("Calibration Failed:\n\n"));
  // 2048 is the fixture's level. A failed calibration must leave it alone and not show the 3000
  // the fake would have read back.
  EXPECT_EQ(t.config.imuConfig.channels[0].zeroValue, 2048);
}

}  // namespace imu_channels_view_test
