// What the application reports on any screen: a failed firmware update, and a session store that failed to
// open.
#include "support/ui/app_fixture.h"
#include "support/ui/toasts_shown.h"

#include "firmware/firmware_management.h"
#include "uix/toast.h"
#include "views/app/config_wiring.h"
#include "views/app/velquist_app.h"

#include <QQuickItem>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

using namespace velquist;
using namespace velquist::test;
namespace fs = std::filesystem;

namespace reports_wiring_test {

using namespace config_wiring;

// True once the side menu has closed (it closes after a screen was chosen).
bool side_menu_closed(AppFixture& app) {
  QQuickItem* drawer = app.shown("navigation_drawer");
  QObject* controller = drawer ? drawer->property("controller").value<QObject*>() : nullptr;
  return controller && app.frames_until([&] { return controller->property("state").toString() == "close"; },
                                        "the side menu closed");
}

// A firmware update that fails while another screen is shown is told there.
TEST(ConfigWiringReports, AFailedFirmwareUpdateIsShownOnTheScreenInView) {
  AppFixture app(rich_logger());
  ASSERT_TRUE(app.start());
  ASSERT_EQ(app.current_screen(), VelquistApp::VIEW_HOME);
  QTemporaryDir folder;
  const std::string image = folder.path().toStdString() + "/VelquistProR3_2.18.0.ihex";
  std::ofstream(image) << ":10000000not a hex record\n";
  ASSERT_TRUE(app.app().firmware_management().start_update(image));
  QObject* dialog = app.wait_dialog("Error Loading");
  ASSERT_TRUE(dialog);
  EXPECT_EQ(app.current_screen(), VelquistApp::VIEW_HOME);
  EXPECT_TRUE(app.frames_until([&] { return !app.app().firmware_management().busy(); }, "the update ended"));
}

// A session store that failed to open: the session-manager button says so instead of asking to wait.
TEST(ConfigWiringReports, TheSessionManagerButtonSaysTheStoreFailedToOpen) {
  AppFixtureOptions options;
  options.logger.reset();
  options.store_opens = false;
  options.tips_seen = true;
  AppFixture app(std::move(options));
  // The store's file is a folder: it cannot be opened.
  fs::create_directories(fs::path(app.user_dir()) / "datastore.sq3" / "x");
  ToastsShown toasts;
  // Told with its reason: "The session store could not be opened: <why>".
  const QString failed = "The session store could not be opened: ";
  const auto told = [&] {
    return std::any_of(toasts.begin(), toasts.end(), [&](const QString& t) { return t.startsWith(failed); });
  };
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_ANALYSIS));
  ASSERT_TRUE(side_menu_closed(app));
  // The screen says it once when it is first shown; the button says it again.
  ASSERT_TRUE(app.frames_until(told, "the screen telling the failure"));
  toasts.clear();
  // The laps panel's (+), the session manager's button.
  ASSERT_TRUE(app.click("add_session"));
  EXPECT_TRUE(app.frames_until(told, "the button telling the failure"));
  EXPECT_FALSE(toasts.contains("Please wait, datastore initializing"));
}

}  // namespace reports_wiring_test
