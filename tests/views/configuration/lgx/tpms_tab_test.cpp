// The TPMS tab: enables and units, registering sensors by corner, tags and deleting.
#include "views/configuration/lgx/tpms_view.h"

#include "views/configuration/config_test_support.h"
#include "support/frame_clock.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

using namespace velquist;
using namespace velquist::config_test;

namespace tpms_tab_test {

struct TpmsTab {
  TpmsTab() {
    config.set_stale(false);  // pressure in PSI, temperature in C, four sensors
    view.on_config_updated(config);
  }
  // Declared first, so the clock is in place before the view is built and outlives it.
  test::ScopedFrameClock clock;
  RecordingUi ui;
  LgxConfig config = rich_config();
  TpmsView view{{}, &ui};
  Spy modified{&view, &BaseConfigView::on_config_modified};
};

TEST(TpmsTab, FillShowsUnitsAndSensorsAndRecordsNothing) {
  TpmsTab t;
  EXPECT_TRUE(t.ui.helps.contains("tpms_intro@tpms_tab"));
  EXPECT_EQ(t.view.pressure_units()->text(), "PSI");
  EXPECT_EQ(t.view.temperature_units()->text(), "C");
  ASSERT_EQ(t.view.sensors().size(), 4);
  const QVariantMap second = t.view.sensors().at(1).toMap();
  EXPECT_EQ(second["corner_text"].toString(), "Right Front");
  EXPECT_EQ(second["tag_text"].toString(), "FR soft");
  EXPECT_EQ(t.modified.count(), 0);
  EXPECT_FALSE(t.config.stale());
  // A corner number out of range falls back to Left Front, whereas an unknown text gives no corner
  // at all.
  EXPECT_EQ(TpmsView::corner_text(7), "Left Front");
  EXPECT_EQ(TpmsView::corner_from_text("Left Rear"), 2);
  EXPECT_FALSE(TpmsView::corner_from_text("Spare").has_value());
}

TEST(TpmsTab, SwitchesUnitsCornersAndTags) {
  TpmsTab t;
  t.view.set_pressure_enabled(false);
  EXPECT_FALSE(t.config.tpms_config.pressure_enabled);
  t.view.pick_temperature_units("F");
  EXPECT_EQ(t.config.tpms_config.temperature_units, TemperatureUnits::F);
  t.view.on_corner_selected_from_item(2, 3);
  EXPECT_EQ(t.config.tpms_config.sensors[2].corner, TpmsCorner::CORNER_RR);
  t.view.on_corner_selected_from_item(9, 1);  // outside the list
  t.view.on_corner_selected_from_item(0, 5);  // not a corner
  EXPECT_EQ(t.config.tpms_config.sensors[0].corner, TpmsCorner::CORNER_LF);
  // The tag is cut to its first 10 characters, which leaves "front left".
  t.view.on_tag_changed_from_item(0, "front left new compound");
  EXPECT_EQ(t.config.tpms_config.sensors[0].tag, "front left");
  t.view.on_tag_changed_from_item(0, "front left");  // the same after cutting
  EXPECT_TRUE(t.config.tpms_config.stale());
  // Pressure switch, temperature units, one corner and one tag make four. The two refused corners
  // and the repeated tag add nothing.
  EXPECT_EQ(t.modified.count(), 4);
}

TEST(TpmsTab, RowsCornerTextsAndFailedStoresAreLoggedAndChangeNothing) {
  TpmsTab t;
  test::LogCapture log(spdlog::level::info);
  // The row's spinner hands over texts: a known one is stored, an unknown one logged and ignored.
  EXPECT_EQ(t.view.on_corner_text_from_item(0, 0, "Right Rear"), 3);
  EXPECT_EQ(t.config.tpms_config.sensors[0].corner, TpmsCorner::CORNER_RR);
  // For an unknown text the corner passed in, here 3, is handed back, so the row can keep showing
  // what is stored.
  EXPECT_EQ(t.view.on_corner_text_from_item(0, 3, "Spare"), 3);
  EXPECT_TRUE(log.contains("TpmsViewRecycleItem: Unknown corner selection text: Spare"));
  EXPECT_EQ(t.modified.count(), 1);

  // Whatever fails while a corner or tag is stored is logged and the section keeps its value.
  QObject::connect(&t.view, &BaseConfigView::on_modified, [] { throw std::runtime_error("listener broke"); });
  // The listener's exception comes back through the signal into the store. The sensor must still
  // have its old corner afterwards, and the exception must not reach the caller.
  t.view.on_corner_selected_from_item(1, 2);
  EXPECT_EQ(t.config.tpms_config.sensors[1].corner, TpmsCorner::CORNER_RF);
  EXPECT_TRUE(log.contains("TpmsView: Failed updating sensor corner: listener broke"));
  t.view.on_tag_changed_from_item(1, "new");
  EXPECT_EQ(t.config.tpms_config.sensors[1].tag, "FR soft");
  EXPECT_TRUE(log.contains("TpmsView: Failed updating sensor tag: listener broke"));
}

TEST(TpmsTab, RegisteringRefusesDuplicatesAndDeletingAsksFirst) {
  TpmsTab t;
  t.view.register_sensor();
  ASSERT_NE(t.view.scanner(), nullptr);
  // This id belongs to one of the four sensors already there, so the scanner stays open for
  // another choice.
  t.view.scanner()->select_device("80:ea:ca:10:00:03", "TPMS3");
  EXPECT_EQ(t.ui.toasts.last(), "Whoops, you already registered this sensor!");
  ASSERT_NE(t.view.scanner(), nullptr);
  t.view.scanner()->select_device("80:ea:ca:10:00:09", "TPMS9");
  EXPECT_EQ(t.view.scanner(), nullptr);
  ASSERT_EQ(t.config.tpms_config.sensors.size(), 5u);
  const auto& added = t.config.tpms_config.sensors.back();
  EXPECT_EQ(added.id, "80:ea:ca:10:00:09");
  // A new sensor starts at Left Front with an empty tag, even though another sensor already has
  // that corner.
  EXPECT_EQ(added.corner, TpmsCorner::CORNER_LF);
  EXPECT_EQ(added.tag, "");

  t.view.delete_sensor_device(0);
  ASSERT_EQ(t.ui.confirms.size(), 1u);
  EXPECT_EQ(t.ui.confirms[0].message, "Delete TPMS sensor?");
  // Answers the first recorded question with no. The second request below gets its own entry, at
  // index 1.
  t.ui.confirm_answers[0](false);
  EXPECT_EQ(t.config.tpms_config.sensors.size(), 5u);
  t.view.delete_sensor_device(0);
  t.ui.confirm_answers[1](true);
  EXPECT_EQ(t.config.tpms_config.sensors.size(), 4u);
  // Deleting index 0 moves the later sensors up, so the former second one is now at the front.
  EXPECT_EQ(t.config.tpms_config.sensors.front().id, "80:ea:ca:10:00:02");
  // The registration and the confirmed deletion count as edits, the refused duplicate and the
  // declined question do not.
  EXPECT_EQ(t.modified.count(), 2);
}

}  // namespace tpms_tab_test
