// A data folder this user may only read, holding a session store, as the application wires it
// (AppFixture): the store opens for reading, the user is told so with what to do, the analysis screen
// shows the stored session and its laps, and the session manager's changes are refused with the reason.
// The preferences cannot be saved there either: the user is told once, and the log says it once.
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
  const QString told = QString::fromStdString(AnalysisScreenModel::store_read_only_toast(
      "this user may only read " + folder + "; make " + folder +
      " and the files in it writable for this user, then start the program again"));
  // The preferences cannot be saved either: changes last only for this run, said once.
  const QString prefs_told = QString::fromStdString(
      UserPrefs::save_failed_toast("this user may only read " + folder + "; make it writable for this user"));
  EXPECT_TRUE(app.frames_until([&] { return toasts.contains(told); }, "the user told the store is read-only"))
      << toasts.join("\n").toStdString();
  // Each on screen after the notices before it.
  bool store_seen = false;
  bool prefs_seen = false;
  EXPECT_TRUE(app.frames_until(
      [&] {
        const bool showing = Toast::instance()->showing();
        if (showing && Toast::instance()->text() == told && !store_seen) {
          store_seen = true;
          save_screenshot(app.window()->grabWindow(), "read_only_store_notice");
        }
        if (showing && Toast::instance()->text() == prefs_told && !prefs_seen) {
          prefs_seen = true;
          save_screenshot(app.window()->grabWindow(), "read_only_prefs_notice");
        }
        return store_seen && prefs_seen;
      },
      "both notices on screen"))
      << toasts.join("\n").toStdString();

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
  EXPECT_EQ(toasts.count(prefs_told), 1);
}

}  // namespace app_read_only_store_test
