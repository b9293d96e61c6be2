// The configuration screen's tabs shown one after another as the application wires them (AppFixture, the
// fake logger on a pseudo-terminal), each chosen on the tab strip with the pointer: showing a tab changes
// nothing of the configuration, so nothing waits to be written, the Write tip stays away, and another logger
// found behind the port afterwards is read at once.
#include "support/ui/app_fixture.h"
#include "support/fake_logger.h"

#include "config/lgxconfig.h"
#include "util/json.h"
#include "views/app/config_wiring.h"
#include "views/app/velquist_app.h"
#include "views/configuration/lgx/config_view_model.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace velquist;
using namespace velquist::test;

namespace config_tabs_shown_wiring_test {

using namespace config_wiring;

class ConfigTabsShown : public ConfigWiring {};

// Every tab of a logger with every capability, then the minimal logger behind the same port.
TEST_F(ConfigTabsShown, ShowingEveryTabLeavesNothingToWrite) {
  AppFixtureOptions options = rich_logger();
  options.pulled_cable = true;
  // Every tip seen but the Write tip, which would come with anything waiting to be written.
  options.preferences = {{"help", {{ConfigViewModel::WRITE_HELP, "False"}}}};
  open_screen(std::move(options));
  ASSERT_FALSE(HasFatalFailure());
  const LgxConfig& config = app->app().vq_config();
  ASSERT_FALSE(config.stale());

  // The tabs whose showing changed the configuration or left something waiting to be written.
  std::vector<std::string> marked;
  Json last = config.toJson();
  bool was_stale = false;
  const QStringList titles = model->tab_titles();
  ASSERT_GT(titles.size(), 15);
  for (const QString& title : titles) {
    SCOPED_TRACE(title.toStdString());
    ASSERT_TRUE(open_tab(title));
    // Past the tab's frame-clock work and the tip's delay.
    app->frames(1.5);
    const Json now = config.toJson();
    const bool stale = config.stale() || model->writeStale();
    if (now != last || stale != was_stale) marked.push_back(title.toStdString());
    last = now;
    was_stale = stale;
    const std::vector<std::string> shown = app->popups();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), std::string("helpBubble_") + ConfigViewModel::WRITE_HELP), 0);
  }
  EXPECT_EQ(marked, std::vector<std::string>{});

  // Another logger: its configuration is read, nothing asked.
  const Json sections = FakeLogger::fixture("config/lgxcfg_minimal.logger.json");
  const std::string serial = sections.at("ver").at("serial");
  ASSERT_TRUE(app->replace_logger(FakeLogger::with_minimal_capabilities(sections)));
  ASSERT_TRUE(
      app->frames_until([&] { return config.versionConfig.serial == serial; }, "the other logger's configuration read"));
  EXPECT_EQ(app->popups(), std::vector<std::string>{});
}

}  // namespace config_tabs_shown_wiring_test
