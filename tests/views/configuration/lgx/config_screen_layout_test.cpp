// The configuration screen laid out at the size the program gives it in a 1024 x 576 window, over a
// configuration with every capability: each tab ends above the Open/Save/Read/Write bar and every control
// in it can be scrolled into view, and the tab strip, wider than the screen, starts at its first tab and
// scrolls by drag and by wheel. A configuration read later adds the logger's tabs beside the fixed ones.
#include "views/configuration/config_test_support.h"
#include "support/frame_clock.h"
#include "support/ui/input.h"
#include "support/ui/render.h"
#include "support/wait.h"
#include "uix/util/widget_query.h"
#include "views/configuration/lgx/config_view_model.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace velquist;
using namespace velquist::config_test;
using namespace velquist::test;
using namespace std::chrono_literals;

namespace config_screen_layout_test {

const char* kQml = R"(
import QtQuick
import QtQuick.Controls.Material
import Velquist
Item {
    Material.theme: Material.Dark
    Rectangle { anchors.fill: parent; color: "#151515" }
    ConfigView { objectName: "screen"; anchors.fill: parent }
}
)";

// The screen's area in a 1024 x 576 window, below the toolbar.
const QSize kScreenSize(1024, 536);

class ConfigScreenLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    config = rich_config();
    fixture = std::make_unique<QmlFixture>(kQml, kScreenSize);
    screen = fixture->find("screen");
    ASSERT_NE(screen, nullptr) << fixture->errors().toStdString();
    QObject::connect(fixture->view()->engine(), &QQmlEngine::warnings, [this](const QList<QQmlError>& list) {
      for (const QQmlError& e : list) warnings << e.toString();
    });
    model = screen->property("model").value<ConfigViewModel*>();
    ASSERT_NE(model, nullptr);
    init_model(*model, config, temp);
    model->on_config_updated(config);
  }

  QQuickItem* named(const QString& name) const { return widgetFind(screen, "objectName", name); }

  // Shows the tab and waits until its view is drawn and laid out.
  QQuickItem* show(const QString& title) {
    model->on_tab_switch(static_cast<int>(model->tab_titles().indexOf(title)));
    QQuickItem* scroller = nullptr;
    wait_until(
        [&] {
          clock.advance(ConfigViewModel::TAB_BUILD_DELAY);
          scroller = named("config_tab_scroller_" + title);
          auto* content = scroller ? scroller->property("contentItem").value<QQuickItem*>() : nullptr;
          return content && !content->childItems().isEmpty() &&
                 content->childItems().front()->property("item").value<QQuickItem*>() != nullptr &&
                 scroller->isVisible();
        },
        3s, title.toStdString() + " drawn");
    // Two frames for the layouts to settle.
    fixture->grab();
    fixture->grab();
    return scroller;
  }

  test::ScopedFrameClock clock;
  TempSettings temp;
  LgxConfig config;
  std::unique_ptr<QmlFixture> fixture;
  QQuickItem* screen = nullptr;
  ConfigViewModel* model = nullptr;
  QStringList warnings;
};

// Every shown control and text under `item`, skipping what scrolls inside a scroll area of its own
// (that area itself is checked).
void collect_controls(QQuickItem* item, std::vector<QQuickItem*>& out) {
  for (QQuickItem* child : item->childItems()) {
    if (!child->isVisible() || child->width() <= 0 || child->height() <= 0) continue;
    if (child->inherits("QQuickControl") || child->inherits("QQuickText") || child->inherits("QQuickTextEdit") ||
        child->inherits("QQuickTextInput")) {
      out.push_back(child);
    }
    if (child->inherits("QQuickFlickable")) {
      out.push_back(child);
      continue;
    }
    if (child->inherits("QQuickControl")) continue;  // a control's own parts move with it
    collect_controls(child, out);
  }
}

TEST_F(ConfigScreenLayout, EveryTabEndsAboveTheBarAndScrollsToEachOfItsControls) {
  QQuickItem* bar = named("config_button_bar");
  ASSERT_NE(bar, nullptr);
  const qreal bar_top = bar->mapToScene(QPointF(0, 0)).y();
  for (const QString& title : model->tab_titles()) {
    SCOPED_TRACE(title.toStdString());
    QQuickItem* scroller = show(title);
    ASSERT_NE(scroller, nullptr);
    const qreal bottom = scroller->mapToScene(QPointF(0, scroller->height())).y();
    EXPECT_LE(bottom, bar_top + 0.5) << "the tab ends above the bar";
    auto* content = scroller->property("contentItem").value<QQuickItem*>();
    const qreal content_height = scroller->property("contentHeight").toReal();
    EXPECT_GE(content_height, scroller->height() - 0.5);
    std::vector<QQuickItem*> controls;
    collect_controls(content, controls);
    EXPECT_FALSE(controls.empty());
    for (QQuickItem* control : controls) {
      const QRectF r = control->mapRectToItem(content, QRectF(0, 0, control->width(), control->height()));
      EXPECT_GE(r.top(), -0.5) << control->metaObject()->className() << " " << control->objectName().toStdString();
      EXPECT_LE(r.bottom(), content_height + 0.5)
          << control->metaObject()->className() << " '" << control->objectName().toStdString() << "' "
          << control->property("text").toString().toStdString() << " ends at " << r.bottom() << " of "
          << content_height;
    }
    // The tab scrolls as a whole to its end.
    if (content_height > scroller->height() + 0.5) {
      scroller->setProperty("contentY", content_height - scroller->height());
      EXPECT_NEAR(scroller->property("contentY").toReal(), content_height - scroller->height(), 0.5);
    }
  }
  EXPECT_TRUE(warnings.isEmpty()) << warnings.join("\n").toStdString();
}

TEST_F(ConfigScreenLayout, TheTabStripStartsAtItsFirstTabAndScrollsByDragAndWheel) {
  auto* strip = named("config_tab_strip");
  ASSERT_NE(strip, nullptr);
  QQuickItem* first = named("config_tab_Setup");
  QQuickItem* last = named("config_tab_Firmware");
  ASSERT_TRUE(wait_until([&] { return last && last->width() > 0; }, 3s, "the strip laid out"));
  fixture->grab();
  const qreal width = strip->width();
  const qreal content_width = strip->property("contentWidth").toReal();
  ASSERT_GT(content_width, width + 200) << "more tabs than fit";
  const auto left_of = [&](QQuickItem* tab) { return tab->mapToItem(strip, QPointF(0, 0)).x(); };
  EXPECT_GE(left_of(first), -0.5) << "the first tab is whole";

  // A drag to the left moves the strip (through the platform's event queue, as a mouse does: a drag
  // that starts on a tab is taken from it once it moves).
  QQuickWindow* window = fixture->view();
  const QPointF from = strip->mapToScene(QPointF(width * 0.8, strip->height() / 2));
  QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from.toPoint());
  for (int i = 1; i <= 10; ++i) QTest::mouseMove(window, (from - QPointF(30 * i, 0)).toPoint(), 20);
  QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, (from - QPointF(300, 0)).toPoint(), 20);
  ASSERT_TRUE(wait_until([&] { return !strip->property("moving").toBool(); }, 3s, "the drag settled"));
  const qreal dragged = strip->property("contentX").toReal() - strip->property("originX").toReal();
  EXPECT_GT(dragged, 200) << "the strip follows the drag";
  EXPECT_EQ(model->current_index(), 0) << "a drag chooses no tab";

  // The wheel takes it on to its end and back to its start.
  const QPointF over = scene_center(strip);
  for (int i = 0; i < 40; ++i) wheel(window, over, false);
  EXPECT_LE(left_of(last) + last->width(), width + 0.5) << "the last tab is whole at the end";
  EXPECT_GE(left_of(last), 0);
  for (int i = 0; i < 40; ++i) wheel(window, over, true);
  EXPECT_NEAR(left_of(first), 0, 0.5);

  // Choosing a tab beyond the view brings it wholly in.
  model->on_tab_switch(static_cast<int>(model->tab_titles().indexOf("Firmware")));
  ASSERT_TRUE(wait_until([&] { return left_of(last) + last->width() <= width + 0.5 && left_of(last) >= 0; }, 3s,
                         "the chosen tab in view"));
}

// The view a tab's loader made in the screen, or null.
QQuickItem* tab_view(QQuickItem* screen, const QString& title) {
  QQuickItem* scroller = widgetFind(screen, "objectName", "config_tab_scroller_" + title);
  auto* content = scroller ? scroller->property("contentItem").value<QQuickItem*>() : nullptr;
  return content && !content->childItems().isEmpty() ? content->childItems().front()->property("item").value<QQuickItem*>()
                                                     : nullptr;
}

// The panel follows the list of tabs tab by tab: the logger's tabs, listed once its configuration has been
// read, join the fixed tabs without their views (whole forms) being built again, and another logger
// replaces only its own tabs, the tab in view staying in view.
TEST(ConfigScreenTabs, TheFixedTabsAreBuiltOnceAndTheTabInViewStays) {
  test::ScopedFrameClock clock;
  TempSettings temp;
  LgxConfig config;  // nothing read yet
  QmlFixture fixture(kQml, kScreenSize);
  QQuickItem* screen = fixture.find("screen");
  ASSERT_NE(screen, nullptr) << fixture.errors().toStdString();
  auto* model = screen->property("model").value<ConfigViewModel*>();
  ASSERT_NE(model, nullptr);
  init_model(*model, config, temp);
  auto named = [&](const QString& name) { return widgetFind(screen, "objectName", name); };
  // A tab's body and the view its loader made.
  auto body = [&](const QString& title) { return named("config_tab_body_" + title); };
  auto view = [&](const QString& title) { return tab_view(screen, title); };
  const QStringList fixed{"Setup", "App Preferences"};
  std::vector<QQuickItem*> made;
  for (const QString& title : fixed) {
    made.insert(made.end(), {named("config_tab_" + title), body(title), view(title)});
    ASSERT_TRUE(made.back()) << title.toStdString();
  }
  auto fixed_kept = [&] {
    std::vector<QQuickItem*> now;
    for (const QString& title : fixed) now.insert(now.end(), {named("config_tab_" + title), body(title), view(title)});
    return now == made;
  };
  QQuickItem* bar = named("config_tab_bar");
  ASSERT_NE(bar, nullptr);

  config = rich_config();
  model->on_config_updated(config);
  QCoreApplication::processEvents();
  ASSERT_EQ(model->tab_titles().size(), 20);
  EXPECT_TRUE(body("Firmware"));
  EXPECT_TRUE(fixed_kept()) << "the logger's tabs listed";

  const int gps = static_cast<int>(model->tab_titles().indexOf("GPS"));
  model->on_tab_switch(gps);
  clock.advance(ConfigViewModel::TAB_BUILD_DELAY);
  QQuickItem* gps_view = view("GPS");
  ASSERT_TRUE(gps_view);
  EXPECT_EQ(bar->property("currentIndex").toInt(), gps);

  // Another logger: its tabs, unbuilt, the one in view built again for it.
  config.versionConfig.serial = "9999";
  model->on_config_updated(config);
  QCoreApplication::processEvents();
  EXPECT_TRUE(fixed_kept()) << "another logger's tabs listed";
  EXPECT_EQ(model->current_index(), gps);
  EXPECT_EQ(bar->property("currentIndex").toInt(), gps);
  clock.advance(ConfigViewModel::TAB_BUILD_DELAY);
  ASSERT_TRUE(view("GPS"));
  EXPECT_NE(view("GPS"), gps_view);
  EXPECT_TRUE(body("GPS")->isVisible());
}

// Built hidden (as the application builds it ahead), the screen makes the fixed tabs' views (whole forms)
// a slice at a time between the window's events; shown meanwhile, it makes what is left at once.
TEST(ConfigScreenTabs, HiddenTheFixedTabsViewsAreMadeBetweenEventsAndAtOnceWhenShown) {
  TempSettings temp;
  LgxConfig config = rich_config();
  QmlFixture fixture(R"(
import QtQuick
import Velquist
Item {
    ConfigView { objectName: "ahead"; anchors.fill: parent; visible: false }
    ConfigView { objectName: "shown"; anchors.fill: parent; visible: false }
}
)",
                     kScreenSize);
  std::map<std::string, QQuickItem*> screens;
  for (const char* name : {"ahead", "shown"}) {
    QQuickItem* screen = fixture.find(name);
    ASSERT_NE(screen, nullptr) << fixture.errors().toStdString();
    auto* model = screen->property("model").value<ConfigViewModel*>();
    ASSERT_NE(model, nullptr);
    init_model(*model, config, temp);
    model->on_enter();
    screens[name] = screen;
  }
  const QStringList fixed{"Setup", "App Preferences"};
  for (const QString& title : fixed) EXPECT_EQ(tab_view(screens["ahead"], title), nullptr) << title.toStdString();

  screens["shown"]->setVisible(true);
  for (const QString& title : fixed) EXPECT_NE(tab_view(screens["shown"], title), nullptr) << title.toStdString();

  EXPECT_TRUE(wait_until(
      [&] {
        QCoreApplication::processEvents();
        return tab_view(screens["ahead"], "Setup") && tab_view(screens["ahead"], "App Preferences");
      },
      3s, "the fixed tabs' views made while hidden"));
  EXPECT_FALSE(screens["ahead"]->isVisible());
}

}  // namespace config_screen_layout_test
