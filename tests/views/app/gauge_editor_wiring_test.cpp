// The gauge editor ("Customize Gauge") as the application opens it from a dashboard cell's gear, used with
// the mouse as the user does.
#include "support/fake_logger.h"
#include "support/ui/app_fixture.h"
#include "support/ui/input.h"
#include "support/ui/render.h"

#include "util/json.h"
#include "views/analysis/analysis_page.h"
#include "views/app/velquist_app.h"
#include "views/dashboard/dashboard_view.h"
#include "widgets/analysis/analysis_widget.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <string>

using namespace velquist;
using namespace velquist::test;

namespace gauge_editor_wiring_test {

// The first cell of the dashboard's first page, unlocked, its editor opened through its gear's EDIT.
bool open_editor(AppFixture& app) {
  if (!app.nav(VelquistApp::VIEW_DASH)) return false;
  DashboardView* dash = app.app().dashboard();
  if (!app.frames_until([&] { return dash->current_screen() != nullptr; }, "a page")) return false;
  app.wait_no_popups();
  auto* page = dynamic_cast<BaseConfigurableAnalysisPage*>(dash->current_screen());
  if (!page || page->cells().empty()) return false;
  if (page->locked() && (!app.click("lock_button") || !app.frames_until([&] { return !page->locked(); }, "unlocked"))) {
    return false;
  }
  AnalysisWidget* cell = page->cells().front();
  if (!app.click_item(cell) || !app.frames_until([&] { return cell->gear_visible(); }, "the gear")) return false;
  return app.click_item(cell->findChild<QQuickItem*>("gear_button")) && app.click_text("EDIT") &&
         app.wait_dialog("Customize Gauge") != nullptr;
}

// Turns the wheel over the list, a notch at a time, until it has moved that way or `notches` are turned;
// whether it moved.
bool wheel_moves(AppFixture& app, QQuickItem* list, bool down, int notches) {
  const double before = list->property("contentY").toDouble();
  const auto moved = [&] {
    const double y = list->property("contentY").toDouble();
    return down ? y > before : y < before;
  };
  for (int notch = 0; notch < notches && !moved(); ++notch) {
    wheel(app.window(), scene_center(list), !down);
    app.frames_until([&] { return !list->property("moving").toBool(); }, "the list at rest");
  }
  return moved();
}

// The type list and the channel list scroll with the mouse wheel over them, down and back up.
TEST(GaugeEditorWiring, TheTypeAndChannelListsScrollWithTheWheel) {
  AppFixtureOptions o;
  o.logger.reset();
  o.logger.emplace(FakeLogger::on_track());
  o.window_size = QSize(800, 480);
  o.tips_seen = true;
  AppFixture app(std::move(o));
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(open_editor(app));
  for (const char* tab : {"Gauge Type", "Channel"}) {
    SCOPED_TRACE(tab);
    ASSERT_TRUE(app.click(QStringLiteral("editor_tab_") + tab));
    QQuickItem* list = app.wait_shown(std::string(tab) == "Channel" ? "channel_list" : "gauge_type_list");
    ASSERT_TRUE(list);
    ASSERT_TRUE(app.frames_until([&] { return list->property("contentHeight").toDouble() > list->height(); },
                                 "a list longer than its view"));
    wait_laid_out(app.window());
    // The channel list opens with the gauge's channel at the top, or as near as its end allows.
    const double end = list->property("originY").toDouble() + list->property("contentHeight").toDouble() -
                       list->height() + list->property("bottomMargin").toDouble();
    const bool down = list->property("contentY").toDouble() < end - 0.5;
    EXPECT_TRUE(wheel_moves(app, list, down, 3)) << "the wheel turned " << (down ? "down" : "up") << " over the list";
    EXPECT_TRUE(wheel_moves(app, list, !down, 3)) << "the wheel turned back over the list";
  }
}

}  // namespace gauge_editor_wiring_test
