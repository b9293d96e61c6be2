// Tips and notices that appear just as the user clicks: they move nothing, and the click goes to what the
// user aimed at beneath them; a press a moment later is theirs, never that of a control they hide. A tip for
// a view in a dialog is drawn over that dialog.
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
#include <QMetaMethod>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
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

// The control of that kind beneath both the notice's text and its margin above the text, on the screen
// shown, the topmost: a home page tile (a button, taking the left button; Setup, which opens a screen that
// opens nothing by itself) or a page cell of the dashboard (taking presses through a TapHandler); what
// tells that it took a press, and a point of each part over it.
struct Beneath {
  QObject* told = nullptr;  // the tile, or the cell's handler
  const char* signal = "";
  QPointF on_text, on_margin;
};
Beneath control_beneath(AppFixture& app, bool tap_handler) {
  const QRectF notice = scene_rect(app.shown("toast")), label = scene_rect(app.shown("toast_text"));
  const QRectF margin(notice.left(), notice.top(), notice.width(), label.top() - notice.top());
  std::vector<QQuickItem*> controls = shown_of_type(app.window()->contentItem(), tap_handler ? "QQuickItem" : "QQuickButton");
  std::reverse(controls.begin(), controls.end());
  for (QQuickItem* item : controls) {
    const QRectF r = scene_rect(item);
    if (!r.intersects(label) || !r.intersects(margin)) continue;
    QObject* told = tap_handler ? nullptr : item;
    for (QObject* child : item->children()) {
      if (tap_handler && child->inherits("QQuickTapHandler")) told = child;
    }
    if (told) return {told, tap_handler ? "tapped" : "clicked", label.intersected(r).center(), margin.intersected(r).center()};
  }
  return {};
}

// Watches a signal of an object named as the object's meta-object names it.
std::unique_ptr<QSignalSpy> spy_on(QObject* o, const char* name) {
  const QMetaObject* meta = o->metaObject();
  for (int i = 0; i < meta->methodCount(); ++i) {
    if (meta->method(i).methodType() == QMetaMethod::Signal && meta->method(i).name() == name) {
      return std::make_unique<QSignalSpy>(o, meta->method(i));
    }
  }
  return nullptr;
}

// A press on a notice, on its text or on its margin, where a control lies beneath it: within the notice's
// first half second it was aimed at the control, which takes it; later the user could read the notice, and
// the press is the notice's (the first keeps it), never the hidden control's. A tile taking the left button
// and a cell taking presses through a TapHandler are alike.
TEST(AppNoticePresses, APressOnANoticeGoesToItOnceItCouldBeReadAndToTheControlBeneathBefore) {
  struct Case {
    const char* name;
    bool tap_handler;  // the control beneath: a dashboard cell, else a home page tile
    bool on_text;      // else on its margin
    bool fresh;        // within FreshArrival::REACTION_TIME of the notice's appearing
  };
  const Case cases[] = {
      {"tile, text, at once", false, true, true},         {"tile, margin, at once", false, false, true},
      {"tile, text, read", false, true, false},           {"tile, margin, read", false, false, false},
      {"cell, text, at once", true, true, true},          {"cell, margin, at once", true, false, true},
      {"cell, text, read", true, true, false},            {"cell, margin, read", true, false, false},
  };
  AppFixtureOptions options;
  options.tips_seen = true;
  AppFixture app(std::move(options));
  ASSERT_TRUE(app.start());
  const QString text = "No permission for /dev/ttyACM0: join the group dialout, which owns the port (sudo usermod -aG "
                       "dialout driver), then log in again";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string screen = c.tap_handler ? VelquistApp::VIEW_DASH : VelquistApp::VIEW_HOME;
    if (app.current_screen() != screen) {
      if (c.tap_handler) {
        ASSERT_TRUE(app.nav(screen));
      } else {
        app.press_escape();
        ASSERT_TRUE(app.wait_screen(screen));
      }
    }
    ASSERT_TRUE(app.frames_until([&] { return !Toast::instance()->showing(); }, "no notice"));
    Toast::instance()->reset();
    app.app().toast(text.toStdString());
    QQuickItem* box = nullptr;
    ASSERT_TRUE(app.frames_until(
        [&] {
          box = app.shown("toast");
          return box && box->opacity() == 1 && Toast::instance()->text() == text;
        },
        "the notice drawn"));
    QQuickItem* overlay = app.shown("toast_overlay");
    ASSERT_TRUE(overlay);
    if (!c.fresh) {
      ASSERT_TRUE(app.frames_until([&] { return !overlay->property("appearing").toBool(); }, "the notice seen"));
    }
    ASSERT_EQ(overlay->property("appearing").toBool(), c.fresh);

    // Where the press lands: on the text, or on the margin above it, over the same control.
    const Beneath beneath = control_beneath(app, c.tap_handler);
    ASSERT_TRUE(beneath.told) << "a control beneath the notice's text and margin";
    const auto pressed = spy_on(beneath.told, beneath.signal);
    ASSERT_TRUE(pressed);

    const QPointF at = c.on_text ? beneath.on_text : beneath.on_margin;
    mouse_click(app.window(), at);
    EXPECT_EQ(pressed->count(), c.fresh ? 1 : 0) << "the control beneath";
    EXPECT_EQ(Toast::instance()->kept(), !c.fresh) << "the notice";
    EXPECT_TRUE(Toast::instance()->showing());
    Toast::instance()->reset();
    // The Setup tile, pressed, opens the configuration screen.
    if (!c.tap_handler && pressed->count() > 0) {
      ASSERT_TRUE(app.wait_screen(VelquistApp::VIEW_CONFIG));
    }
  }
}

}  // namespace app_appearing_tips_test
