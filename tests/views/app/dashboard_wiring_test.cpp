// The dashboard as the application wires it (AppFixture: its window, its pages, the fake logger on a
// pseudo-terminal), looked at as the user sees it: the notice that names the page shown, the Raw Channels
// page in a small window, the lap time gauge while its channels are missing.
#include "support/fake_logger.h"
#include "support/ui/app_fixture.h"
#include "support/ui/input.h"
#include "support/ui/render.h"

#include "uix/toast.h"
#include "util/json.h"
#include "views/analysis/analysis_page.h"
#include "views/app/velquist_app.h"
#include "views/dashboard/dashboard_view.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using namespace velquist;
using namespace velquist::test;

namespace dashboard_wiring_test {

// The text of the notice the window draws, or "" while none is drawn.
std::string notice_drawn(AppFixture& app) {
  QQuickItem* label = app.shown("toast_text");
  return label && Toast::instance()->showing() ? label->property("text").toString().toStdString() : std::string();
}

std::string name_of(AnalysisPage* page) { return page ? page->dash_name() : std::string(); }

// Paging on while the first page's name is shown: the window names the page reached, and no page passed on
// the way, at once; a name kept by a tap goes when the dashboard is left for another screen.
TEST(DashboardWiring, ThePageNoticeNamesOnlyThePageShown) {
  AppFixtureOptions o;
  o.tips_seen = true;
  AppFixture app(std::move(o));
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_DASH));
  DashboardView* dash = app.app().dashboard();
  ASSERT_TRUE(app.frames_until(
      [&] { return dash->current_screen() && notice_drawn(app) == name_of(dash->current_screen()); },
      "the first page named"));
  const std::string first = name_of(dash->current_screen());
  for (int step = 0; step < 2; ++step) {
    AnalysisPage* before = dash->current_screen();
    ASSERT_TRUE(app.click("nav_right"));
    ASSERT_TRUE(app.frames_until([&] { return dash->current_screen() && dash->current_screen() != before; },
                                 "the next page"));
  }
  const std::string reached = name_of(dash->current_screen());
  ASSERT_NE(reached, first);
  // Other notices may come (a chart that has no distance says "Time"): the pages' names are looked at.
  std::set<std::string> page_names;
  for (AnalysisPage* page : dash->pages()) page_names.insert(name_of(page));
  std::vector<std::string> drawn;
  ASSERT_TRUE(app.frames_until(
      [&] {
        const std::string now = notice_drawn(app);
        if (page_names.count(now) && (drawn.empty() || drawn.back() != now)) drawn.push_back(now);
        return now == reached;
      },
      "the page reached named"));
  EXPECT_EQ(drawn, std::vector<std::string>{reached}) << "names of pages no longer shown came first";
  for (const QString& waiting : Toast::instance()->waiting()) {
    EXPECT_FALSE(page_names.count(waiting.toStdString())) << waiting.toStdString() << " waits to be shown";
  }

  ASSERT_TRUE(app.click("toast"));
  ASSERT_TRUE(app.frames_until([] { return Toast::instance()->kept(); }, "the notice kept by a tap"));
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_STATUS));
  EXPECT_TRUE(app.frames_until([&] { return notice_drawn(app).empty(); }, "the page's name gone with the dashboard"))
      << notice_drawn(app);
}

}  // namespace dashboard_wiring_test
