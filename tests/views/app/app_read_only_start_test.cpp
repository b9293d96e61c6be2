// A start on a data folder this user may only read, in the smallest window the program supports, as the
// application wires it (AppFixture): the user is told once, in one notice that names the folder and what
// cannot be saved, and the home screen's Setup tile under that notice answers the click a user aims at it.
#include "support/ui/app_fixture.h"
#include "support/ui/input.h"
#include "support/ui/render.h"
#include "support/ui/toasts_shown.h"

#include "datastore/datastore.h"
#include "support/port_access.h"
#include "uix/toast.h"
#include "util/gui_thread.h"
#include "views/app/velquist_app.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QScopeGuard>

#include <string>
#include <vector>

using namespace velquist;
using namespace velquist::test;

namespace app_read_only_start_test {

TEST(AppReadOnlyStart, OneNoticeSaysWhatCannotBeSavedAndTheSetupTileUnderItTakesTheClick) {
  ReadOnlyFolder read_only;
  AppFixtureOptions options;
  options.tips_seen = true;
  options.window_size = QSize(800, 480);
  // Once the preferences and the session store are in place, the folder may only be read (the
  // administrator's privilege to pass that dropped for the test's thread and the threads the application
  // starts), before the catalogues are made.
  options.before_built = [&](const std::string& folder) {
    {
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
  ASSERT_TRUE(app.wait_shown("setup_button"));
  // The preferences tried a save by now; what they told went to the GUI thread before this marker.
  app.app().settings().userPrefs().wait_for_saves();
  bool marker = false;
  post_to_gui([&marker] { marker = true; });
  ASSERT_TRUE(app.frames_until([&] { return marker; }, "the marker after the save"));

  // One notice: the folder named once, and each thing that cannot be saved.
  QString shown = Toast::instance()->text();
  ASSERT_TRUE(Toast::instance()->showing()) << toasts.join("\n").toStdString();
  EXPECT_TRUE(Toast::instance()->waiting().empty()) << toasts.join("\n").toStdString();
  EXPECT_EQ(shown.count(QString::fromStdString(folder)), 1) << shown.toStdString();
  for (const char* what : {"tracks", "presets", "sessions", "preferences"}) {
    EXPECT_TRUE(shown.contains(what)) << what << " in: " << shown.toStdString();
  }
  wait_laid_out(app.window());
  save_screenshot(app.window()->grabWindow(), "read_only_start_800x480");

  // Where it lies over the Setup tile, a click there once the notice has been seen opens the configuration
  // screen, and the notice goes in its time.
  QQuickItem* notice = app.shown("toast");
  QQuickItem* setup = app.shown("setup_button");
  ASSERT_TRUE(notice && setup);
  const QRectF over = scene_rect(notice).intersected(scene_rect(setup));
  ASSERT_FALSE(over.isEmpty()) << "the notice lies over the Setup tile";
  QQuickItem* overlay = app.shown("toast_overlay");
  ASSERT_TRUE(overlay);
  ASSERT_TRUE(app.frames_until([&] { return !overlay->property("appearing").toBool(); }, "the notice seen"));
  mouse_click(app.window(), over.center());
  EXPECT_TRUE(app.wait_screen(VelquistApp::VIEW_CONFIG));
  EXPECT_FALSE(Toast::instance()->kept()) << "the click was the tile's";
  EXPECT_TRUE(app.frames_until([&] { return !Toast::instance()->showing(); }, "the notice's time over"));
  EXPECT_TRUE(Toast::instance()->waiting().empty()) << toasts.join("\n").toStdString();
}

}  // namespace app_read_only_start_test
