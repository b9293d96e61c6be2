// The Race Tracks tab drawn over its model offscreen: the detection row and the track database's rows,
// the custom screen's buttons leading to the manual targets, and the point editor's dialog opened from a
// target row and closed with its check button.
#include "views/configuration/lgx/track_config_view.h"

#include "views/configuration/config_test_support.h"
#include "support/frame_clock.h"
#include "support/track_catalogue.h"
#include "support/ui/dialog_host.h"
#include "support/ui/input.h"
#include "support/wait.h"
#include "uix/util/widget_query.h"

#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

using namespace velquist;
using namespace velquist::config_test;
using namespace velquist::test;
using namespace std::chrono_literals;

namespace track_config_render_test {

QQuickItem* drawn(QmlFixture& host, const QString& name) {
  return widgetFind(host.view()->contentItem(), "objectName", name);
}

QQuickItem* drawn_text(QmlFixture& host, const QString& text) {
  return widgetFind(host.view()->contentItem(), "text", text);
}

// Waits for the condition while the manual frame clock runs the frames' work (button releases).
bool until(ManualFrameClock& clock, const std::function<bool()>& pred, const char* what) {
  return wait_until(
      [&] {
        clock.tick();
        return pred();
      },
      3s, what);
}

TEST(TrackConfigRender, TheTabDrawsItsScreensAndThePointEditor) {
  test::ScopedFrameClock clock;
  TempTrackCatalogue catalogue;
  catalogue.add(TempTrackCatalogue::venue("home", "Home Circuit", "2016-01-02T03:04:05Z", GeoPoint(45.12, -93.23)));
  RecordingUi ui;
  ConfigViewKeywords k;
  k.ui = &ui;
  TrackConfigView tab(k, nullptr, nullptr, catalogue.manager.get());
  LgxConfig config = rich_config();
  tab.on_config_updated(config);

  auto host = dialog_host({1024, 700}, "TrackConfigView { objectName: 'tab'; anchors.fill: parent }");
  host->find("tab")->setProperty("model", QVariant::fromValue(&tab));
  ASSERT_TRUE(until(clock, [&] { return drawn(*host, "track_db_item") != nullptr; }, "database rows drawn"))
      << host->errors().toStdString();
  EXPECT_NE(drawn_text(*host, "Automatic race track detection"), nullptr);
  EXPECT_NE(drawn_text(*host, "Home Circuit"), nullptr);
  EXPECT_NE(drawn_text(*host, "(Unknown Track) 1500000000"), nullptr) << "the track the catalogue lacks";
  QQuickItem* auto_switch = drawn(*host, "track_auto_detect");
  ASSERT_NE(auto_switch, nullptr);
  EXPECT_TRUE(auto_switch->property("checked").toBool());
  host->grab("race_tracks_database");

  // Turned off by the user: the custom screen, then the manual targets through its edit button.
  click_item(auto_switch);
  ASSERT_TRUE(until(clock, [&] { return drawn(*host, "custom_track_edit") != nullptr; }, "custom screen drawn"));
  EXPECT_EQ(config.trackConfig.autoDetect, 0);
  EXPECT_NE(drawn_text(*host, "Build and customize your own track map"), nullptr);
  EXPECT_NE(drawn_text(*host, "Home Circuit"), nullptr) << "the logger's track";
  click_item(drawn(*host, "custom_track_edit"));
  ASSERT_TRUE(until(clock, [&] { return drawn(*host, "track_start_row") != nullptr; }, "manual targets drawn"));
  EXPECT_NE(drawn_text(*host, "Start / Finish"), nullptr);
  EXPECT_NE(drawn_text(*host, "- - -"), nullptr);
  EXPECT_NE(drawn_text(*host, "Sector 1"), nullptr);
  EXPECT_FALSE(drawn(*host, "track_finish_row")->isEnabled());
  host->grab("race_tracks_manual");

  // The start row's edit button opens the point editor; a typed latitude is kept on the check button.
  QQuickItem* start_row = drawn(*host, "track_start_row");
  click_item(widgetFind(start_row, "objectName", "target_edit"));
  ASSERT_TRUE(until(clock, [&] { return drawn(*host, "point_latitude") != nullptr; }, "point editor drawn"));
  QQuickItem* latitude = drawn(*host, "point_latitude");
  EXPECT_EQ(latitude->property("text").toString(), "45.12");
  tab.manual_screen()->start_row()->editor()->set_latitude_text("45.5");
  QObject* dialog = start_row->findChild<QObject*>("edit_target_dialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(wait_opened(dialog));
  EXPECT_EQ(dialog->property("title").toString(), "Edit Track Target");
  host->grab("race_tracks_point_editor");
  click_item(drawn(*host, "point_done"));
  ASSERT_TRUE(until(clock, [&] { return tab.manual_screen()->start_row()->editor() == nullptr; }, "editor closed"));
  EXPECT_EQ(config.trackConfig.track.startLine.latitude, 45.5);
  ASSERT_TRUE(until(clock, [&] { return drawn_text(*host, "45.5") != nullptr; }, "row shows the point"));
}

}  // namespace track_config_render_test
