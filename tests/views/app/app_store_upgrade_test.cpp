// A session store of the previous version in the data folder, as the application wires it (AppFixture):
// while its first open upgrades it, the analysis screen says so with the upgrade's progress, in its laps
// panel and its notices, and offers no empty list of sessions; once it is open, the list is offered and
// the progress notices are gone.
#include "support/ui/app_fixture.h"
#include "support/ui/toasts_shown.h"

#include "analysis/session_list_model.h"
#include "datastore/caching_analysis_datastore.h"
#include "support/previous_store.h"
#include "support/test_paths.h"
#include "support/ui/render.h"
#include "uix/toast.h"
#include "util/sync.h"
#include "views/app/velquist_app.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>

#include <optional>
#include <string>

using namespace velquist;
using namespace velquist::test;

namespace app_store_upgrade_test {

// The text a shown item of that name shows, or none.
std::optional<std::string> shown_text(AppFixture& app, const QString& name) {
  QQuickItem* item = app.shown(name);
  if (!item) return std::nullopt;
  return item->property("text").toString().toStdString();
}

TEST(AppStoreUpgradeTest, TheAnalysisScreenSaysTheStoreIsUpgradedSessionBySessionAndOffersNoEmptyList) {
  const std::string progress = "Upgrading the session store: session 2 of 3";
  // The upgrade is held at its second session until the test has looked.
  ThreadEvent reached;
  ThreadEvent release;
  AppFixtureOptions options;
  options.logger = std::nullopt;
  options.wait_for_store = false;
  options.built = [&](VelquistApp& app) {
    app.analysis_datastore().on_status_message.add([&](const std::string& text) {
      if (text != progress) return;
      reached.set();
      release.wait(120);
    });
  };
  AppFixture app(std::move(options));
  {
    PreviousStore old(app.user_dir() + "/datastore.sq3", VELQUIST_SOURCE_DIR, app.user_dir() + "/old");
    for (const char* name : {"Practice", "Qualifying", "Race"}) {
      const auto id = old.session(name, {{"Interval", 50}, {"CurrentLap", 50}, {"LapCount", 50}, {"Speed", 50}});
      for (int row = 0; row < 20; ++row) old.row(id, {row * 20.0, row < 10 ? 1.0 : 2.0, row < 10 ? 0.0 : 1.0, 50.0 + row});
      old.lap(id, 1, std::nullopt);
    }
    old.close();
  }
  ToastsShown toasts;

  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_ANALYSIS));
  ASSERT_TRUE(app.frames_until([&] { return reached.is_set(); }, "the upgrade at its second session"));
  EXPECT_TRUE(app.frames_until([&] { return shown_text(app, "session_list_message") == progress; },
                               "the laps panel telling the upgrade's progress"))
      << shown_text(app, "session_list_message").value_or("(no message shown)");
  EXPECT_TRUE(app.frames_until([&] { return toasts.contains(QString::fromStdString("Please Wait: " + progress)); },
                               "the notice telling the upgrade's progress"))
      << toasts.join("\n").toStdString();
  EXPECT_FALSE(app.app().analysis_datastore().is_open());
  // Nothing offers to add a session from a store that is not open yet.
  EXPECT_FALSE(app.shown("session_manager"));
  app.frames(1.0);
  EXPECT_EQ(shown_text(app, "session_list_message"), progress);
  save_screenshot(app.window()->grabWindow(), "analysis_store_upgrade");

  release.set();
  ASSERT_TRUE(app.frames_until([&] { return app.app().analysis_datastore().is_open(); }, "the store open"));
  // The progress is over with the opening: no notice of it shows from a moment after, none waits.
  app.frames(3 * AppFixture::FRAME);
  for (int frame = 0; frame < 60; ++frame) {
    QQuickItem* label = app.shown("toast_text");
    const bool upgrade_shown = label && Toast::instance()->showing() &&
                               label->property("text").toString().startsWith("Please Wait: ");
    ASSERT_FALSE(upgrade_shown) << "the upgrade's notice " << frame * AppFixture::FRAME << " s after the store opened";
    app.frames(AppFixture::FRAME);
  }
  for (const QString& waiting : Toast::instance()->waiting()) EXPECT_FALSE(waiting.startsWith("Please Wait: "));
  EXPECT_TRUE(app.frames_until(
      [&] { return shown_text(app, "session_list_message") == SessionListModel::EMPTY_MESSAGE; },
      "the laps panel offering sessions"));
  EXPECT_EQ(app.app().analysis_datastore().get_listed_sessions().size(), 3u);
}

}  // namespace app_store_upgrade_test
