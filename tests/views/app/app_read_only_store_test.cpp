// A data folder this user may only read, holding a session store, as the application wires it
// (AppFixture): the store opens for reading, the analysis screen shows the stored session and its laps, and
// the session manager's changes are refused with the reason. The preferences cannot be saved there either:
// one notice about the folder tells the user both, with what to do, once; the log says it once.
#include "support/ui/app_fixture.h"
#include "support/ui/toasts_shown.h"

#include "analysis/analysis_screen_model.h"
#include "datastore/caching_analysis_datastore.h"
#include "settings/user_prefs.h"
#include "support/port_access.h"
#include "support/test_paths.h"
#include "support/ui/render.h"
#include "uix/toast.h"
#include "util/gui_thread.h"
#include "views/analysis/analysis_view.h"
#include "views/app/data_folder_notice.h"
#include "views/app/velquist_app.h"
#include "views/sessions/session_editor_view.h"
#include "views/sessions/session_manager.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QScopeGuard>

#include <string>

using namespace velquist;
using namespace velquist::test;

namespace app_read_only_store_test {

TEST(AppReadOnlyStoreTest, AStoreInADataFolderThisUserMayOnlyReadIsShownAndTheUserToldWhy) {
  ReadOnlyFolder read_only;
  AppFixtureOptions options;
  options.logger = std::nullopt;
  options.tips_seen = true;
  // Once the preferences are in place, the folder may only be read (the administrator's privilege to
  // pass that dropped for the test's thread and the threads the application starts).
  std::string folder;
  options.built = [&](VelquistApp&) {
    read_only.lock(folder);
  };
  AppFixture app(std::move(options));
  folder = app.user_dir();
  std::int64_t session = 0;
  {
    DataStore store(VELQUIST_SOURCE_DIR);
    store.open_db(folder + "/datastore.sq3");
    session = store.import_datalog(std::string(VELQUIST_FIXTURES_DIR) + "/datalog/lapped_a.log", "Practice");
  }
  ToastsShown toasts;

  const bool started = app.start();
  const auto writable_again = qScopeGuard([&] { read_only.release(); });
  if (!read_only.cannot().empty()) GTEST_SKIP() << read_only.cannot();
  ASSERT_TRUE(started);
  CachingAnalysisDatastore& store = app.app().analysis_datastore();
  ASSERT_TRUE(store.is_open());
  EXPECT_TRUE(store.read_only());
  // One notice about the folder says it of both, with what to do, once the preferences tried a save.
  const QString told =
      QString::fromStdString(DataFolderNotice::text(folder, {DataFolderNotice::Part::Sessions, DataFolderNotice::Part::Preferences}));
  bool seen = false;
  EXPECT_TRUE(app.frames_until(
      [&] {
        seen = Toast::instance()->showing() && Toast::instance()->text() == told;
        if (seen) save_screenshot(app.window()->grabWindow(), "read_only_store_notice");
        return seen;
      },
      "the notice about the folder on screen"))
      << toasts.join("\n").toStdString();
  EXPECT_EQ(toasts.filter("session store is read-only").size(), 0) << toasts.join("\n").toStdString();
  EXPECT_EQ(toasts.filter("preferences cannot be saved").size(), 0) << toasts.join("\n").toStdString();

  // The stored session and its laps, as the analysis screen shows them.
  app.select_laps(session, Json::array());
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_ANALYSIS));
  QQuickItem* title = app.wait_shown("session_title");
  ASSERT_TRUE(title);
  QQuickItem* label = title->findChild<QQuickItem*>();
  ASSERT_TRUE(label);
  EXPECT_NE(label->property("text").toString().toStdString().find("Practice"), std::string::npos);
  ASSERT_TRUE(app.click_item(title));
  EXPECT_TRUE(app.frames_until([&] { return app.shown("lap_row") != nullptr; }, "the session's laps shown"));
  save_screenshot(app.window()->grabWindow(), "analysis_read_only_store");

  // An edit and a delete from the session manager are refused with the reason, and the session stays.
  auto* view = qobject_cast<AnalysisView*>(app.app()._get_main_screen(VelquistApp::VIEW_ANALYSIS));
  ASSERT_TRUE(view);
  view->open_session_manager();
  ASSERT_TRUE(view->session_manager());
  SessionImportView* rows = view->session_manager()->sessions();
  const std::string refused = "the session store is read-only: " + store.read_only_reason();
  ASSERT_TRUE(app.frames_until([&] { return rows->rows().size() == 1; }, "the session listed in the manager"));
  rows->edit(session);
  ASSERT_TRUE(view->session_editor());
  view->session_editor()->set_name("Renamed");
  view->save_session_edit();
  EXPECT_TRUE(app.frames_until([&] { return toasts.contains(QString::fromStdString("The session could not be saved: " + refused)); },
                               "the edit refused with its reason"));
  rows->delete_session(session);
  EXPECT_TRUE(app.frames_until([&] { return toasts.contains(QString::fromStdString("Could not delete the session: " + refused)); },
                               "the delete refused with its reason"));
  ASSERT_EQ(store.get_sessions().size(), 1u);
  EXPECT_EQ(store.get_sessions()[0].name, "Practice");

  // A change of preferences later is kept for this run; neither the log nor the user hears of it again.
  UserPrefs& prefs = app.app().settings().userPrefs();
  prefs.set_pref("preferences", "distance_units", prefs.get_pref("preferences", "distance_units", "") + "x");
  prefs.wait_for_saves();
  EXPECT_GE(app.log().count_containing("UserPrefs: Saving preferences"), 2u);
  EXPECT_EQ(app.log().count_containing("UserPrefs: Failed to save preferences"), 1u);
  // What the save told went to the GUI thread before this marker.
  bool marker = false;
  post_to_gui([&marker] { marker = true; });
  ASSERT_TRUE(app.frames_until([&] { return marker; }, "the marker after the save"));
  EXPECT_EQ(toasts.count(told), 1);
}

}  // namespace app_read_only_store_test
