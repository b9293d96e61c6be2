// The configuration screen's tabs shown one after another as the application wires them (AppFixture, the
// fake logger on a pseudo-terminal), each chosen on the tab strip with the pointer: showing a tab changes
// nothing of the configuration, so nothing waits to be written, the Write tip stays away, and another logger
// found behind the port afterwards is read at once.
#include "support/fake_logger.h"
#include "support/ui/app_fixture.h"
#include "support/ui/input.h"
#include "support/ui/render.h"

#include "config/lgxconfig.h"
#include "util/json.h"
#include "views/app/velquist_app.h"
#include "views/configuration/lgx/config_view_model.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace velquist;
using namespace velquist::test;

namespace config_tabs_shown_test {

// Chooses the tab as a user does: the wheel turns the strip until the tab is wholly in view, then the tab
// is clicked; true once its view is drawn.
bool open_tab(AppFixture& app, ConfigViewModel& model, const QString& title) {
  QQuickItem* strip = app.shown("config_tab_strip");
  if (!strip) return false;
  const int index = static_cast<int>(model.tab_titles().indexOf(title));
  QQuickItem* tab = nullptr;
  const auto placed = [&] {
    wait_laid_out(app.window());
    QMetaObject::invokeMethod(strip, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, tab), Q_ARG(int, index));
    return tab && tab->objectName() == "config_tab_" + title;
  };
  const auto whole = [&] {
    if (!placed()) return false;
    const qreal left = tab->mapToItem(strip, QPointF(0, 0)).x();
    return left >= 0 && left + tab->width() <= strip->width() + 0.5;
  };
  // Tabs are visited in order, so a tab out of view lies to the right of the view.
  for (int i = 0; i < 40 && !whole(); ++i) {
    const bool back = placed() && tab->mapToItem(strip, QPointF(0, 0)).x() < 0;
    wheel(app.window(), scene_center(strip), back);
    app.frames(AppFixture::FRAME);
  }
  if (!whole() || !app.click_item(tab)) return false;
  return app.frames_until(
      [&] {
        ConfigTab* t = model.tab(title);
        return t && (t->fixed() || t->view()) && app.shown("config_tab_body_" + title);
      },
      title.toStdString() + " drawn");
}

// Every tab of a logger with every capability, then the minimal logger behind the same port.
TEST(ConfigTabsShown, ShowingEveryTabLeavesNothingToWrite) {
  AppFixtureOptions options = AppFixtureOptions::with_rich_logger();
  options.pulled_cable = true;
  // Every tip seen but the Write tip, which would come with anything waiting to be written.
  options.tips_seen = true;
  options.preferences = {{"help", {{ConfigViewModel::WRITE_HELP, "False"}}}};
  AppFixture app(std::move(options));
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_CONFIG));
  auto* model = app.app()._get_main_screen(VelquistApp::VIEW_CONFIG)->property("model").value<ConfigViewModel*>();
  ASSERT_TRUE(model);
  ASSERT_TRUE(app.frames_until([&] { return model->loaded(); }, "the logger's tabs"));
  const LgxConfig& config = app.app().vq_config();
  ASSERT_FALSE(config.stale());

  // The tabs whose showing changed the configuration or left something waiting to be written.
  std::vector<std::string> marked;
  Json last = config.toJson();
  bool was_stale = false;
  const QStringList titles = model->tab_titles();
  ASSERT_GT(titles.size(), 15);
  for (const QString& title : titles) {
    SCOPED_TRACE(title.toStdString());
    ASSERT_TRUE(open_tab(app, *model, title));
    // Past the tab's frame-clock work and the tip's delay.
    app.frames(1.5);
    const Json now = config.toJson();
    const bool stale = config.stale() || model->writeStale();
    if (now != last || stale != was_stale) marked.push_back(title.toStdString());
    last = now;
    was_stale = stale;
    const std::vector<std::string> shown = app.popups();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), std::string("helpBubble_") + ConfigViewModel::WRITE_HELP), 0);
  }
  EXPECT_EQ(marked, std::vector<std::string>{});

  // Another logger: its configuration is read, nothing asked.
  const Json sections = FakeLogger::fixture("config/lgxcfg_minimal.logger.json");
  const std::string serial = sections.at("ver").at("serial");
  ASSERT_TRUE(app.replace_logger(FakeLogger::with_minimal_capabilities(sections)));
  ASSERT_TRUE(app.frames_until([&] { return config.versionConfig.serial == serial; }, "the other logger's configuration read"));
  EXPECT_EQ(app.popups(), std::vector<std::string>{});
}

}  // namespace config_tabs_shown_test
