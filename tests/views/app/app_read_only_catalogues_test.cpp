// A data folder this user may only read that holds neither a venues nor a presets folder, as the
// application wires it (AppFixture): the program starts with the built-in tracks and presets, one notice
// about the folder says that none can be saved, and the tracks' "Update" and a track built on the dashboard
// are refused with the reason, asking the cloud service nothing.
#include "support/ui/app_fixture.h"
#include "support/ui/toasts_shown.h"

#include "datastore/datastore.h"
#include "presets/preset_manager.h"
#include "support/fake_cloud_server.h"
#include "support/port_access.h"
#include "support/test_paths.h"
#include "support/ui/render.h"
#include "tracks/track_manager.h"
#include "uix/toast.h"
#include "views/app/velquist_app.h"
#include "views/dashboard/dashboard_features.h"
#include "views/dashboard/dashboard_view.h"
#include "widgets/tracks/track_builder.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QScopeGuard>

#include <string>

using namespace velquist;
using namespace velquist::test;

namespace app_read_only_catalogues_test {

TEST(AppReadOnlyCatalogues, WithoutTheirFoldersTheBuiltInOnesAreOfferedAndNothingIsSaved) {
  FakeCloudServer cloud;
  ReadOnlyFolder read_only;
  AppFixtureOptions options = AppFixtureOptions::with_rich_logger();
  options.tips_seen = true;
  options.cloud_address = cloud.base_url();
  // Once the preferences are in place, the folder may only be read (the administrator's privilege to
  // pass that dropped for the test's thread and the threads the application starts).
  options.before_built = [&](const std::string& folder) {
    read_only.lock(folder);
  };
  AppFixture app(std::move(options));
  const std::string folder = app.user_dir();
  {
    DataStore store(VELQUIST_SOURCE_DIR);
    store.open_db(folder + "/datastore.sq3");
  }
  ToastsShown toasts;

  const bool started = app.start();
  const auto writable_again = qScopeGuard([&] { read_only.release(); });
  if (!read_only.cannot().empty()) GTEST_SKIP() << read_only.cannot();
  ASSERT_TRUE(started);

  // The built-in tracks and presets, from folders of their own.
  TrackManager& tracks = app.app().track_manager();
  ASSERT_TRUE(app.frames_until([&] { return tracks.track_ids().size() == 3; }, "the built-in tracks"));
  ASSERT_TRUE(app.frames_until([&] { return !app.app().preset_manager().presets().empty(); }, "the built-in presets"));
  const std::string reason = "this user may only read " + folder + "; make it writable for this user";
  EXPECT_EQ(tracks.read_only_reason(), reason);

  // One notice about the folder names both, on screen, instead of one of each.
  const QString tracks_told = QString::fromStdString(TrackManager::not_saved_toast(reason));
  EXPECT_TRUE(app.frames_until(
      [&] {
        const QString shown = Toast::instance()->showing() ? Toast::instance()->text() : QString();
        if (!shown.contains(QString::fromStdString(folder)) || !shown.contains("tracks") || !shown.contains("presets")) {
          return false;
        }
        save_screenshot(app.window()->grabWindow(), "read_only_data_folder_notice");
        return true;
      },
      "the notice about the folder on screen"))
      << toasts.join("\n").toStdString();
  EXPECT_EQ(toasts.count(tracks_told), 0);
  EXPECT_EQ(toasts.count(QString::fromStdString(PresetManager::not_saved_toast(reason))), 0);

  // The dashboard's track setup, as the logger's fix with no track near offers it: a track built there is
  // used, but not kept, and the user is told why.
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_DASH));
  ASSERT_TRUE(app.wait_dialog("Race track setup"));
  ASSERT_TRUE(app.click("builder_lets_go"));
  ASSERT_TRUE(app.click("builder_type_" + TrackBuilderView::TRACK_TYPE_POINT_POINT));
  auto* dashboard = qobject_cast<DashboardView*>(app.app()._get_main_screen(VelquistApp::VIEW_DASH));
  ASSERT_TRUE(dashboard);
  TrackBuilderView* wizard = dashboard->features()->track_setup();
  ASSERT_TRUE(wizard);
  TrackMapCreatorScreen* walk = nullptr;
  ASSERT_TRUE(app.frames_until([&] { return (walk = wizard->map_creator()) != nullptr; }, "the walk"));
  // The walk, from the logger's fix to half a kilometre north of it.
  const GeoPoint here = dashboard->features()->gps_sample().geopoint();
  walk->on_location(here);
  walk->press_start();
  walk->on_location(GeoPoint(here.latitude + 0.005, here.longitude));
  walk->press_finish();
  walk->press_finish();  // "Next >"
  ASSERT_TRUE(app.frames_until([&] { return wizard->customization() != nullptr; }, "the naming"));
  wizard->customization()->set_track_name("Car park");
  ASSERT_TRUE(app.click_text("Finish"));
  const QString refused = QString::fromStdString(TrackManager::save_failed_toast(reason));
  EXPECT_TRUE(app.frames_until([&] { return toasts.contains(refused); }, "the built track refused with the reason"))
      << toasts.join("\n").toStdString();
  EXPECT_EQ(tracks.track_ids().size(), 3u);
  ASSERT_TRUE(app.wait_no_popups());

  // The tracks list of the dashboard's preferences: its "Update" says why nothing is fetched.
  ASSERT_TRUE(app.click("preferences_button"));
  ASSERT_TRUE(app.click("menu_more_settings"));
  ASSERT_TRUE(app.wait_shown("tracks_update"));
  ASSERT_TRUE(app.click("tracks_update"));
  ASSERT_TRUE(app.wait_dialog("Error Updating"));
  QQuickItem* error = app.wait_shown("tracks_error_text");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->property("text").toString(), tracks_told);
  save_screenshot(app.window()->grabWindow(), "read_only_tracks_update");
  EXPECT_EQ(cloud.count("/api/v1/venues"), 0u);
}

}  // namespace app_read_only_catalogues_test
