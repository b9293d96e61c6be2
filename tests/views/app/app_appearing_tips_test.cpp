// Tips and notices that appear just as the user clicks: they move nothing, and the click goes to what the
// user aimed at beneath them; a press a moment later is theirs, as before. A tip for a view in a dialog is
// drawn over that dialog.
#include "support/ui/app_fixture.h"
#include "support/ui/input.h"
#include "support/ui/render.h"
#include "support/wait.h"

#include "help/help_info.h"
#include "uix/toast.h"
#include "views/app/config_wiring.h"
#include "views/app/velquist_app.h"

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <vector>

using namespace velquist;
using namespace velquist::test;

namespace app_appearing_tips_test {

using namespace config_wiring;

class AppearingTips : public ConfigWiring {};

// The shown items of that class under `root`.
std::vector<QQuickItem*> shown_of_type(QQuickItem* root, const char* type) {
  std::vector<QQuickItem*> out;
  std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
    if (!item->isVisible()) return;
    if (item->inherits(type)) out.push_back(item);
    for (QQuickItem* child : item->childItems()) walk(child);
  };
  walk(root);
  return out;
}

// The tab button of the mapping dialog with that title.
QQuickItem* mapping_tab(AppFixture& app, const QString& title) {
  QQuickItem* bar = app.shown("mapping_tabs");
  if (!bar) return nullptr;
  for (QQuickItem* tab : shown_of_type(bar, "QQuickTabButton")) {
    if (tab->property("text").toString().compare(title, Qt::CaseInsensitive) == 0) return tab;
  }
  return nullptr;
}

// The colour the window shows at a point.
QColor drawn_at(AppFixture& app, QPointF where) {
  const QImage picture = app.window()->grabWindow();
  const double scale = picture.width() / double(app.window()->width());
  return picture.pixelColor((where * scale).toPoint());
}

bool near_colour(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 && std::abs(a.blue() - b.blue()) <= 8;
}

// A channel chosen in the CAN mapping dialog calls for its help a second later, drawn over the dialog it
// explains. The user, meanwhile, clicks the dialog's Formula tab where the tip then appears: the click goes
// to the tab. A moment later the tip is the user's to press: GOT IT acknowledges it, the dialog stays open.
TEST_F(AppearingTips, TheMappingHelpAppearingAsTheUserClicksLetsTheClickReachTheDialog) {
  AppFixtureOptions options = rich_logger();
  options.preferences["help"]["can_mapping_help"] = "True";
  open_screen(std::move(options));
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(open_tab("CAN Mapping"));
  ASSERT_TRUE(app->click_item(wait_in_tab("CAN Mapping", "edit_0")));
  QObject* dialog = app->wait_dialog("Edit CAN Channel Mapping");
  ASSERT_TRUE(dialog);
  QQuickItem* names = app->wait_shown("chan_id");
  ASSERT_TRUE(names);
  ASSERT_TRUE(app->click_item(names));
  ASSERT_TRUE(app->click_text("Battery"));
  // The list closes as the toolkit animates it, in real time: gone long before the tip is due for a user.
  QObject* list = names->property("popup").value<QObject*>();
  ASSERT_TRUE(list);
  ASSERT_TRUE(wait_until([&] { return !list->property("visible").toBool(); }, std::chrono::seconds(10), "the list closed"));
  const QString name = "helpBubble_can_mapping_help";
  ASSERT_FALSE(app->shown(name)) << "the tip is not due yet";
  QQuickItem* formula = mapping_tab(*app, "Formula");
  ASSERT_TRUE(formula);
  const QRectF seen = scene_rect(formula);

  QQuickItem* tip = nullptr;
  ASSERT_TRUE(app->frames_until([&] { return (tip = app->shown(name)) != nullptr; }, "the mapping help"));
  wait_laid_out(app->window());
  EXPECT_EQ(scene_rect(formula), seen) << "the tip moved nothing";
  const QPointF aim = seen.center();
  ASSERT_TRUE(scene_rect(tip).contains(aim)) << "the tip appears over the Formula tab";
  mouse_click(app->window(), aim);
  EXPECT_TRUE(app->frames_until([&] { return app->shown("multiplier") != nullptr; }, "the Formula page"))
      << "the click aimed at the tab reached it";

  // The tip is drawn over the dialog it explains, where the user sees it.
  ASSERT_TRUE(app->frames_until([&] { return !tip->property("appearing").toBool(); }, "the tip settled"));
  wait_laid_out(app->window());
  save_screenshot(app->window()->grabWindow(), "can_mapping_help_over_its_dialog");
  const QRectF drawn = scene_rect(tip);
  const QPointF ground(drawn.left() + drawn.width() * 0.08, drawn.top() + drawn.height() * 0.5);
  EXPECT_TRUE(near_colour(drawn_at(*app, ground), tip->property("background_color").value<QColor>()))
      << "the tip is drawn over the dialog";

  ASSERT_TRUE(app->click("helpGotIt"));
  EXPECT_TRUE(app->gone(name));
  EXPECT_TRUE(HelpInfo::seen_store().seen("can_mapping_help")) << "GOT IT pressed";
  EXPECT_TRUE(dialog->property("opened").toBool()) << "the dialog stays";
}

// A notice raised just as the user clicks READ, where the notice then appears: the click goes to READ, which
// reads the logger's configuration again, and the notice is not kept. So does a click there once the notice
// has been seen: READ lies beneath it.
TEST_F(AppearingTips, ANoticeAppearingAsTheUserClicksLetsTheClickReachTheButton) {
  open_screen(rich_logger());
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(open_tab("Analog Sensors"));
  ASSERT_TRUE(bar_slid_in());
  QQuickItem* read = app->shown("config_read_button");
  ASSERT_TRUE(read);
  const QString text = "Error reading configuration. Check your connection";
  app->app().toast(text.toStdString());
  QQuickItem* notice = nullptr;
  ASSERT_TRUE(app->frames_until(
      [&] {
        notice = app->shown("toast");
        return notice && notice->opacity() == 1 && Toast::instance()->text() == text;
      },
      "the notice"));
  wait_laid_out(app->window());
  const QRectF over = scene_rect(notice).intersected(scene_rect(read));
  ASSERT_FALSE(over.isEmpty()) << "the notice appears over READ";
  const int reads = app->log().count("VelquistApp: configuration read");
  mouse_click(app->window(), over.center());
  EXPECT_TRUE(app->frames_until([&] { return app->log().count("VelquistApp: configuration read") > reads; }, "a read"))
      << "the click aimed at READ reached it";
  EXPECT_FALSE(Toast::instance()->kept()) << "the click was not the notice's";

  // Shown a while: still READ's.
  QQuickItem* overlay = app->shown("toast_overlay");
  ASSERT_TRUE(overlay);
  ASSERT_TRUE(app->frames_until([&] { return !overlay->property("appearing").toBool(); }, "the notice seen"));
  ASSERT_TRUE(Toast::instance()->showing());
  const int reads_then = app->log().count("VelquistApp: configuration read");
  mouse_click(app->window(), over.center());
  EXPECT_TRUE(app->frames_until([&] { return app->log().count("VelquistApp: configuration read") > reads_then; },
                                "a second read"));
  EXPECT_FALSE(Toast::instance()->kept());
  Toast::instance()->reset();
}

}  // namespace app_appearing_tips_test
