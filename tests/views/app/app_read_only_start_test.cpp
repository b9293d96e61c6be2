// A start on a data folder this user may only read, in the smallest window the program supports, as the
// application wires it (AppFixture), with a logger that logs: the user is told once, in one notice that names
// the folder and what cannot be saved, the sessions included, whether a session store is there (it opens
// for reading) or none can be made; no screen says it again. Once read, a press on that notice over the
// configuration screen is the notice's, never that of the button it hides.
#include "support/ui/app_fixture.h"
#include "support/ui/input.h"
#include "support/ui/render.h"
#include "support/ui/toasts_shown.h"

#include "analysis/analysis_screen_model.h"
#include "analysis/session_list_model.h"
#include "datastore/datastore.h"
#include "support/port_access.h"
#include "uix/toast.h"
#include "util/gui_thread.h"
#include "views/analysis/analysis_view.h"
#include "views/app/data_folder_notice.h"
#include "views/app/velquist_app.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QScopeGuard>
#include <QSignalSpy>

#include <string>
#include <vector>

using namespace velquist;
using namespace velquist::test;

namespace app_read_only_start_test {

TEST(AppReadOnlyStart, OneNoticeSaysWhatCannotBeSavedWithTheStoreThereOrNone) {
  struct Case {
    const char* name;
    bool store;  // a session store in the folder
  };
  for (const Case c : {Case{"a store there", true}, Case{"no store", false}}) {
    SCOPED_TRACE(c.name);
    ReadOnlyFolder read_only;
    AppFixtureOptions options;
    options.tips_seen = true;
    options.window_size = QSize(800, 480);
    options.store_opens = c.store;
    // The logger logs, with its channels: the recorder would store a session at once.
    FakeLogger logging = FakeLogger::with_live_data();
    logging.serve_configuration(FakeLogger::fixture("config/lgxcfg_minimal.logger.json"));
    logging.set_status(FakeLogger::logging_status(1));
    options.logger.emplace(std::move(logging));
    // Once the preferences (and the store) are in place, the folder may only be read (the administrator's
    // privilege to pass that dropped for the test's thread and the threads the application starts), before
    // the catalogues are made.
    options.before_built = [&](const std::string& folder) {
      if (c.store) {
        DataStore store(VELQUIST_SOURCE_DIR);
        store.open_db(folder + "/datastore.sq3");
      }
      read_only.lock(folder);
    };
    AppFixture app(std::move(options));
    const std::string folder = app.user_dir();
    ToastsShown toasts;

    const bool started = app.start();
    const auto writable_again = qScopeGuard([&] { read_only.release(); });
    if (!read_only.cannot().empty()) GTEST_SKIP() << read_only.cannot();
    ASSERT_TRUE(started);
    // The analysis screen's laps panel says what the store gives; the recorder refused the logger's session.
    ASSERT_TRUE(app.nav(VelquistApp::VIEW_ANALYSIS));
    auto* analysis = qobject_cast<AnalysisView*>(app.app()._get_main_screen(VelquistApp::VIEW_ANALYSIS));
    ASSERT_TRUE(analysis && analysis->model());
    const std::string says = c.store ? SessionListModel::EMPTY_MESSAGE
                                     : AnalysisScreenModel::store_failed_toast(app.app().analysis_datastore().open_error());
    ASSERT_TRUE(app.frames_until([&] { return analysis->model()->session_list().message() == says; }, "the laps panel"));
    ASSERT_TRUE(app.frames_until([&] { return app.log().count_containing("SessionRecorder: sessions cannot be recorded") > 0; },
                                 "the recording refused"));
    app.app().settings().userPrefs().wait_for_saves();
    // What they told went to the GUI thread before this marker.
    bool marker = false;
    post_to_gui([&marker] { marker = true; });
    ASSERT_TRUE(app.frames_until([&] { return marker; }, "the marker"));

    // One notice, growing as each part found out, and the folder named once in it; nothing of its own about
    // the store or the recording.
    using Part = DataFolderNotice::Part;
    const QString told = QString::fromStdString(
        DataFolderNotice::text(folder, {Part::Tracks, Part::Presets, Part::Sessions, Part::Preferences}));
    EXPECT_TRUE(toasts.contains(told)) << toasts.join("\n").toStdString();
    EXPECT_EQ(told.count(QString::fromStdString(folder)), 1);
    for (const QString& t : toasts) {
      if (t.contains(QString::fromStdString(folder))) {
        EXPECT_TRUE(t.startsWith("This user may only read the data folder")) << t.toStdString();
      }
      EXPECT_FALSE(t.contains("session store", Qt::CaseInsensitive)) << t.toStdString();
      EXPECT_FALSE(t.contains("Sessions cannot be recorded")) << t.toStdString();
    }
  }
}

TEST(AppReadOnlyStart, APressOnTheNoticeOverTheConfigurationScreenIsTheNoticesOnceRead) {
  ReadOnlyFolder read_only;
  AppFixtureOptions options;
  options.tips_seen = true;
  options.window_size = QSize(800, 480);
  options.before_built = [&](const std::string& folder) {
    {
      DataStore store(VELQUIST_SOURCE_DIR);
      store.open_db(folder + "/datastore.sq3");
    }
    read_only.lock(folder);
  };
  AppFixture app(std::move(options));
  const bool started = app.start();
  const auto writable_again = qScopeGuard([&] { read_only.release(); });
  if (!read_only.cannot().empty()) GTEST_SKIP() << read_only.cannot();
  ASSERT_TRUE(started);
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_CONFIG));
  QQuickItem* setup = app.wait_shown("setup_first_time");
  ASSERT_TRUE(setup);
  ASSERT_TRUE(app.frames_until([&] { return Toast::instance()->showing(); }, "the notice about the folder"));
  ASSERT_TRUE(Toast::instance()->text().startsWith("This user may only read the data folder"));
  QQuickItem* overlay = app.shown("toast_overlay");
  ASSERT_TRUE(overlay);
  ASSERT_TRUE(app.frames_until([&] { return !overlay->property("appearing").toBool(); }, "the notice seen"));
  wait_laid_out(app.window());
  save_screenshot(app.window()->grabWindow(), "read_only_notice_over_config_800x480");

  // Its text where it lies over First time Setup.
  const QRectF over = scene_rect(app.shown("toast_text")).intersected(scene_rect(setup));
  ASSERT_FALSE(over.isEmpty()) << "the notice's text lies over First time Setup";
  QSignalSpy released(setup, SIGNAL(released()));
  mouse_click(app.window(), over.center());
  EXPECT_EQ(released.count(), 0) << "the button the notice hides";
  EXPECT_TRUE(Toast::instance()->kept()) << "the notice took the press";
  EXPECT_EQ(app.current_screen(), VelquistApp::VIEW_CONFIG);
  // The second lets it go, and the button is the user's again.
  mouse_click(app.window(), over.center());
  EXPECT_FALSE(Toast::instance()->showing());
  ASSERT_TRUE(app.gone("toast"));
  ASSERT_TRUE(app.click_item(setup));
  EXPECT_TRUE(app.wait_screen(VelquistApp::VIEW_SETUP));
}

}  // namespace app_read_only_start_test
