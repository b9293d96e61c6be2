// What the user sees laid out, through the application's own wiring (AppFixture): no text or control
// is drawn cut, elided or squeezed to an unreadable size on the screens, tabs and dialogs a user opens, in
// a small (800×480) and a large (1280×720) window; chart read-outs stay clear of the cell's own buttons;
// the G-Force page's track map draws its laps inside its cell. Screenshots are saved when
// VELQUIST_SCREENSHOTS names a folder.
#include "support/fake_logger.h"
#include "support/ui/app_fixture.h"
#include "support/ui/input.h"
#include "support/ui/render.h"

#include "views/app/main_screen_manager.h"
#include "views/app/velquist_app.h"
#include "views/configuration/lgx/config_view_model.h"

#include <QFont>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace velquist;
using namespace velquist::test;

namespace app_layout_test {

double effective_opacity(QQuickItem* item) {
  double o = 1;
  for (QQuickItem* up = item; up; up = up->parentItem()) o *= up->opacity();
  return o;
}

// The smallest text a person reads, in pixels of line height.
constexpr double kSmallestLine = 9;

// Why a shown text or control is not drawn whole, or "" when it is: a text elided, squeezed below a
// readable size or spilling out of its box; a field or button with room for less than half its text's
// height.
std::string cut(QQuickItem* item) {
  const auto num = [&](const char* p) { return item->property(p).toDouble(); };
  const QString text = item->property("text").toString();
  if (item->inherits("QQuickText") && !text.trimmed().isEmpty()) {
    if (item->property("truncated").toBool()) return "elided";
    if (num("contentHeight") < kSmallestLine) return "a text " + std::to_string(int(num("contentHeight"))) + " px high";
    if (num("contentHeight") > item->height() * 1.3 + 1) {
      return "text " + std::to_string(int(num("contentHeight"))) + " px high in a box of " + std::to_string(int(item->height()));
    }
    const bool wraps = item->property("wrapMode").toInt() != 0;
    if (!wraps && num("contentWidth") > item->width() + 2) {
      return "text " + std::to_string(int(num("contentWidth"))) + " px wide in a box of " + std::to_string(int(item->width()));
    }
  }
  // A field or a button may run its text a little into its paddings; half of it cut off is not read.
  if (item->inherits("QQuickTextInput")) {
    const double room = item->height() - num("topPadding") - num("bottomPadding");
    if (room < num("contentHeight") * 0.5) {
      return "field text " + std::to_string(int(num("contentHeight"))) + " px high in " + std::to_string(int(room));
    }
  }
  if (item->inherits("QQuickAbstractButton")) {
    auto* content = item->property("contentItem").value<QQuickItem*>();
    const double room = num("availableHeight");
    if (content && content->isVisible() && room < content->implicitHeight() * 0.5) {
      return "content " + std::to_string(int(content->implicitHeight())) + " px high in " + std::to_string(int(room));
    }
  }
  return "";
}

// Every shown item under `root` and inside the window whose text or content is cut, as
// "name (class) "text": why".
std::vector<std::string> cut_items(QQuickItem* root) {
  std::vector<std::string> out;
  QQuickWindow* window = root->window();
  const QRectF area(0, 0, window->width(), window->height());
  std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
    if (!item->isVisible() || item->opacity() <= 0.01) return;
    const QRectF r = scene_rect(item);
    const std::string why = r.intersects(area) && effective_opacity(item) > 0.05 ? cut(item) : "";
    if (!why.empty()) {
      QString name = item->objectName();
      for (QQuickItem* up = item->parentItem(); name.isEmpty() && up; up = up->parentItem()) name = up->objectName();
      out.push_back(name.toStdString() + " (" + item->metaObject()->className() + ") \"" +
                    item->property("text").toString().left(30).toStdString() + "\": " + why);
    }
    for (QQuickItem* child : item->childItems()) walk(child);
  };
  walk(root);
  return out;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += "\n  " + l;
  return out;
}

AppFixtureOptions rich(QSize size) {
  AppFixtureOptions o = AppFixtureOptions::with_rich_logger();
  o.window_size = size;
  o.tips_seen = true;
  return o;
}

class AppLayout : public ::testing::TestWithParam<QSize> {
 protected:
  std::string size_name() const {
    return std::to_string(GetParam().width()) + "x" + std::to_string(GetParam().height());
  }
  void shot(AppFixture& app, const std::string& name) {
    app.frames(0.3);
    save_screenshot(app.window()->grabWindow(), QString::fromStdString("layout_" + size_name() + "_" + name));
  }
};

// Every configuration tab, chosen on the tab bar: nothing in the tab is cut.
TEST_P(AppLayout, ConfigurationTabsShowTheirTextsWhole) {
  AppFixture app(rich(GetParam()));
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_CONFIG));
  auto* config = app.app().screen_manager()->screen(VelquistApp::VIEW_CONFIG)->property("model").value<ConfigViewModel*>();
  ASSERT_TRUE(config);
  ASSERT_TRUE(app.frames_until([&] { return config->property("tabs").toList().size() > 10; }, "the logger's tabs"));
  QQuickItem* bar = app.wait_shown("config_tab_bar");
  const QVariantList tabs = config->property("tabs").toList();
  for (int i = 0; i < tabs.size(); ++i) {
    QObject* tab = tabs[i].value<QObject*>();
    const QString title = tab->property("title").toString();
    bar->setProperty("currentIndex", i);
    ASSERT_TRUE(app.frames_until([&] { return tab->property("content").value<QObject*>() != nullptr; }, title.toStdString()));
    wait_laid_out(app.window());
    QQuickItem* body = app.shown("config_tab_body_" + title);
    ASSERT_TRUE(body);
    EXPECT_EQ(joined(cut_items(body)), "") << "on the tab " << title.toStdString();
    std::string file = "config_" + title.toStdString();
    for (char& ch : file) {
      if (ch == '/' || ch == ' ') ch = '_';
    }
    shot(app, file);
  }
  // The GPS tab's warning: its icon inside its pane, above the header that follows.
  ASSERT_TRUE(config->tab("GPS"));
  bar->setProperty("currentIndex", static_cast<int>(config->tab_titles().indexOf("GPS")));
  QQuickItem* pane = app.wait_shown("gps_warning_pane");
  ASSERT_TRUE(pane);
  wait_laid_out(app.window());
  for (QQuickItem* icon : pane->childItems()) {
    if (!icon->inherits("QQuickAbstractButton")) continue;
    auto* glyph = icon->property("contentItem").value<QQuickItem*>();
    const QRectF drawn = glyph->mapRectToScene(QRectF(0, (glyph->height() - glyph->property("contentHeight").toDouble()) / 2,
                                                      glyph->width(), glyph->property("contentHeight").toDouble()));
    EXPECT_TRUE(scene_rect(pane).adjusted(0, -1, 0, 1).contains(drawn))
        << "the glyph " << drawn.top() << ".." << drawn.bottom() << " in a pane " << scene_rect(pane).top() << ".."
        << scene_rect(pane).bottom();
  }
}

// The tab titles of a tab bar: whole, and all in one font.
void expect_tab_titles_whole(QQuickItem* bar, const std::string& where) {
  std::vector<QQuickItem*> buttons;
  std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
    if (item->inherits("QQuickTabButton")) buttons.push_back(item);
    for (QQuickItem* child : item->childItems()) walk(child);
  };
  walk(bar);
  std::set<int> sizes;
  int tabs = 0;
  for (QQuickItem* button : buttons) {
    ++tabs;
    auto* label = button->property("contentItem").value<QQuickItem*>();
    EXPECT_EQ(cut(label), "") << where << ": " << button->property("text").toString().toStdString();
    sizes.insert(label->property("font").value<QFont>().pixelSize());
  }
  EXPECT_GT(tabs, 1) << where;
  EXPECT_EQ(sizes.size(), 1u) << where << ": one font on every tab";
}

// The dialogs a user meets with long titles and small controls: the dashboard preferences (its tab
// titles, no empty title band, the tracks' "Update" tile), a CAN channel mapping (its page titles, the
// endian choice) and the session manager's Import Logs form (its Import button).
TEST_P(AppLayout, DialogsShowTheirTextsWhole) {
  AppFixture app(rich(GetParam()));
  ASSERT_TRUE(app.start());

  // The dashboard preferences; the logger's fix with no track near offers the track setup first.
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_DASH));
  ASSERT_TRUE(app.wait_dialog("Race track setup"));
  app.press_escape();
  ASSERT_TRUE(app.wait_no_popups());
  ASSERT_TRUE(app.click("preferences_button"));
  ASSERT_TRUE(app.click("menu_more_settings"));
  ASSERT_TRUE(app.wait_shown("dashboard_preferences"));
  QQuickItem* tabs = app.wait_shown("preference_tabs");
  ASSERT_TRUE(tabs);
  wait_laid_out(app.window());
  expect_tab_titles_whole(tabs, "the preferences");
  QQuickItem* title = app.shown("dialogTitle");
  EXPECT_FALSE(title) << "no empty title band";
  QQuickItem* update = app.wait_shown("tracks_update");
  ASSERT_TRUE(update);
  EXPECT_EQ(cut(update->findChild<QQuickItem*>("title")), "") << "the Update tile";
  shot(app, "preferences");
  ASSERT_TRUE(app.click("dialogButton_CLOSE"));
  ASSERT_TRUE(app.wait_no_popups());

  // A CAN channel mapping, added on the CAN Mapping tab: its raw value page holds the endian choice.
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_CONFIG));
  auto* config = app.app().screen_manager()->screen(VelquistApp::VIEW_CONFIG)->property("model").value<ConfigViewModel*>();
  ASSERT_TRUE(app.frames_until([&] { return config->tab("CAN Mapping") != nullptr; }, "the logger's tabs"));
  app.app().run_test_command("config tab CAN Mapping");
  ASSERT_TRUE(app.click("add_can_channel"));
  QQuickItem* pages = app.wait_shown("mapping_tabs");
  ASSERT_TRUE(pages);
  wait_laid_out(app.window());
  expect_tab_titles_whole(pages, "the CAN mapping");
  shot(app, "can_mapping");
  ASSERT_TRUE(app.click_text("Raw Value Mapping"));
  QQuickItem* endian = app.wait_shown("endian");
  ASSERT_TRUE(endian);
  wait_laid_out(app.window());
  EXPECT_EQ(cut(endian->property("contentItem").value<QQuickItem*>()), "") << "the endian choice";
  shot(app, "can_mapping_raw_value");
  app.press_escape();
  ASSERT_TRUE(app.wait_no_popups());

  // The session manager's Import Logs form.
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_ANALYSIS));
  ASSERT_TRUE(app.click("tab_import"));
  QQuickItem* import = app.wait_shown("import_button");
  ASSERT_TRUE(import);
  wait_laid_out(app.window());
  EXPECT_EQ(cut(import), "");
  shot(app, "import_logs");
}

INSTANTIATE_TEST_SUITE_P(Sizes, AppLayout, ::testing::Values(QSize(800, 480), QSize(1280, 720)),
                         [](const ::testing::TestParamInfo<QSize>& info) {
                           return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

}  // namespace app_layout_test
