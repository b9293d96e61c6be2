// The configuration screen's tabs as the application wires them: what a tab shows when it opens (and after a
// file is opened), the tab strip, and each tab's room above the Open/Save/Read/Write bar.
#include "support/fake_file_chooser.h"
#include "support/ui/app_fixture.h"
#include "support/ui/toasts_shown.h"
#include "support/ui/input.h"
#include "support/ui/render.h"
#include "support/wait.h"

#include "config/lgxconfig.h"
#include "config/lgxconfig_channels.h"
#include "uix/toast.h"
#include "views/app/config_wiring.h"
#include "util/file_chooser.h"
#include "views/configuration/lgx/config_file.h"

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace velquist;
using namespace velquist::test;

namespace config_tabs_wiring_test {

using namespace config_wiring;

// The Scripting tab shows the logger's script the first time it opens; typing adds to that script and
// makes the configuration one to write. Its PRESETS button offers the system presets of scripts.
TEST_F(ConfigWiring, ScriptingShowsTheLoggersScriptAndOffersTheSystemPresets) {
  open_screen(rich_logger());
  ASSERT_FALSE(HasFatalFailure());
  const QString script = QString::fromStdString(app->app().vq_config().scriptConfig.script).remove('\r');
  ASSERT_FALSE(script.isEmpty());
  ASSERT_TRUE(open_tab("Scripting"));
  QQuickItem* editor = nullptr;
  ASSERT_TRUE(app->frames_until([&] { return (editor = in_tab("Scripting", "script_editor")) != nullptr; },
                                "the script editor"));
  EXPECT_EQ(editor->property("text").toString(), script);
  EXPECT_FALSE(model->writeStale()) << "showing the script is no edit";

  editor->forceActiveFocus();
  editor->setProperty("cursorPosition", script.size());
  type_text(app->window(), "-- x");
  EXPECT_EQ(QString::fromStdString(app->app().vq_config().scriptConfig.script), script + "-- x");
  EXPECT_TRUE(model->writeStale());

  ASSERT_TRUE(app->click_item(in_tab("Scripting", "script_presets")));
  ASSERT_TRUE(app->click_text("Import script preset"));
  ASSERT_TRUE(app->wait_shown("preset_browser"));
  EXPECT_TRUE(app->wait_shown("preset_1040")) << "the shipped script preset";
}

// Each tab ends above the Open/Save/Read/Write bar: the Scripting tab's Run is reached and runs the
// script, and the last Accel/Gyro row scrolls into view above the bar. The tab strip opens at its first
// tab whole and follows a drag (the wheel is what open_tab turns it with).
TEST_F(ConfigWiring, TheTabsEndAboveTheBarAndTheStripScrolls) {
  open_screen(rich_logger());
  ASSERT_FALSE(HasFatalFailure());
  QQuickItem* strip = app->shown("config_tab_strip");
  QQuickItem* first = app->shown("config_tab_" + model->tab_titles().front());
  ASSERT_TRUE(strip && first);
  wait_laid_out(app->window());
  EXPECT_GE(first->mapToItem(strip, QPointF(0, 0)).x(), -0.5) << "the first tab is whole";

  // A drag that starts on a tab moves the strip and chooses nothing.
  const qreal before = strip->property("contentX").toReal();
  const QPointF from = strip->mapToScene(QPointF(strip->width() * 0.8, strip->height() / 2));
  QTest::mousePress(app->window(), Qt::LeftButton, Qt::NoModifier, from.toPoint());
  for (int i = 1; i <= 10; ++i) QTest::mouseMove(app->window(), (from - QPointF(30 * i, 0)).toPoint(), 20);
  QTest::mouseRelease(app->window(), Qt::LeftButton, Qt::NoModifier, (from - QPointF(300, 0)).toPoint(), 20);
  EXPECT_GT(strip->property("contentX").toReal() - before, 200) << "the strip follows the drag";
  EXPECT_EQ(model->current_index(), 0) << "a drag chooses no tab";

  QQuickItem* bar = app->shown("config_button_bar");
  ASSERT_TRUE(bar);
  const auto above_bar = [&](QQuickItem* item) {
    wait_laid_out(app->window());
    const qreal bar_top = bar->mapToScene(QPointF(0, 0)).y();
    return item && item->mapToScene(QPointF(0, item->height())).y() <= bar_top + 0.5 &&
           item->mapToScene(QPointF(0, 0)).y() >= strip->mapToScene(QPointF(0, strip->height())).y() - 0.5;
  };
  // Turns the wheel over the tab's left edge (clear of its own lists) until the item is in view; the tab
  // glides after each turn, as Qt's flicks do, until it settles.
  const auto scroll_to = [&](const QString& title, QQuickItem* item) {
    QQuickItem* body = app->shown("config_tab_body_" + title);
    QQuickItem* scroller = app->shown("config_tab_scroller_" + title);
    for (int i = 0; i < 40 && body && scroller && !above_bar(item); ++i) {
      wheel(app->window(), body->mapToScene(QPointF(2, body->height() / 2)), false);
      if (!wait_until([&] { return !scroller->property("moving").toBool(); }, std::chrono::seconds(5),
                      "the tab settled after a wheel turn")) {
        return false;
      }
    }
    return above_bar(item);
  };

  ASSERT_TRUE(open_tab("Scripting"));
  QQuickItem* run = nullptr;
  ASSERT_TRUE(app->frames_until([&] { return (run = in_tab("Scripting", "run_script")) != nullptr; }, "Run"));
  ASSERT_TRUE(scroll_to("Scripting", run)) << "Run above the bar";
  ToastsShown toasts;
  ASSERT_TRUE(app->click_item(run));
  EXPECT_TRUE(app->frames_until([&] { return toasts.contains("Script restarted"); }, "the logger ran the script"));

  ASSERT_TRUE(open_tab("Accel/Gyro"));
  QQuickItem* last_row = nullptr;
  ASSERT_TRUE(app->frames_until(
      [&] {
        QQuickItem* body = app->shown("config_tab_body_Accel/Gyro");
        std::vector<QQuickItem*> rows;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
          if (!item || !item->isVisible()) return;
          if (item->objectName().startsWith("enable_")) rows.push_back(item);
          for (QQuickItem* child : item->childItems()) walk(child);
        };
        walk(body);
        std::sort(rows.begin(), rows.end(), [](QQuickItem* a, QQuickItem* b) {
          return a->objectName().mid(7).toInt() < b->objectName().mid(7).toInt();
        });
        last_row = rows.empty() ? nullptr : rows.back();
        return rows.size() == static_cast<std::size_t>(IMU_CHANNEL_COUNT);
      },
      "the Accel/Gyro rows"));
  EXPECT_TRUE(scroll_to("Accel/Gyro", last_row)) << "the last row above the bar";
}

// The tab strip's labels lie side by side, none drawn over another: as the logger's tabs are first listed,
// and again after an opened file lists them afresh.
TEST_F(ConfigWiring, TheTabLabelsLieSideBySideWhenTheTabsAreListedAfresh) {
  open_screen(rich_logger());
  ASSERT_FALSE(HasFatalFailure());
  QQuickItem* strip = app->shown("config_tab_strip");
  ASSERT_TRUE(strip);
  // Every tab button drawn in the strip, where it is drawn (clipped by the strip).
  const auto drawn_tabs = [&] {
    wait_laid_out(app->window());
    const QRectF shown = scene_rect(strip);
    std::vector<std::pair<QString, QRectF>> out;
    auto* row = strip->property("contentItem").value<QQuickItem*>();
    for (QQuickItem* tab : row ? row->childItems() : QList<QQuickItem*>{}) {
      if (!tab->isVisible() || !tab->objectName().startsWith("config_tab_")) continue;
      const QRectF r = scene_rect(tab).intersected(shown);
      if (!r.isEmpty()) out.emplace_back(tab->objectName().mid(11), r);
    }
    return out;
  };
  const auto expect_side_by_side = [&](const char* when) {
    const auto tabs = drawn_tabs();
    EXPECT_GE(tabs.size(), 5u) << when;
    for (std::size_t i = 0; i < tabs.size(); ++i) {
      for (std::size_t j = i + 1; j < tabs.size(); ++j) {
        EXPECT_FALSE(tabs[i].second.adjusted(0.5, 0, -0.5, 0).intersects(tabs[j].second.adjusted(0.5, 0, -0.5, 0)))
            << when << ": " << tabs[i].first.toStdString() << " and " << tabs[j].first.toStdString() << " overlap";
      }
    }
  };
  app->frames(0.5);
  expect_side_by_side("listed first");

  QTemporaryDir folder;
  const std::string file = folder.path().toStdString() + "/same.lgx";
  std::ofstream(file) << config_file_text(app->app().vq_config(), app->app().settings().userPrefs().export_prefs());
  model->load({QString::fromStdString(file)});
  ASSERT_TRUE(app->frames_until([&] { return app->log().contains("ConfigView: configuration file loaded"); },
                                "the file opened"));
  app->frames(0.5);
  save_screenshot(app->window()->grabWindow(), "config_tabs_after_open");
  expect_side_by_side("after the file");
}

// The accordion titles a tab's body shows, each drawn where the user sees it (placed in the window with a size).
std::vector<QString> drawn_titles(AppFixture& app, const QString& tab) {
  std::vector<QString> out;
  QQuickItem* body = app.shown("config_tab_body_" + tab);
  for (QQuickItem* title : body ? shown_items(body, "accordion_title") : std::vector<QQuickItem*>{}) {
    const QRectF place = scene_rect(title);
    if (place.width() > 0 && place.height() > 0 && QRectF(QPointF(0, 0), app.window()->size()).contains(place.center())) {
      out.push_back(title->property("text").toString());
    }
  }
  return out;
}

// Analog Sensors shown with a channel open and an edit not yet written; OPEN, OK to the question, the file
// chosen: the tab in view shows the file's inputs, without another tab picked and back.
TEST_F(ConfigWiring, AnOpenedFileShowsOnTheTabInView) {
  open_screen(rich_logger());
  ASSERT_FALSE(HasFatalFailure());
  QTemporaryDir folder;
  const std::string file = folder.path().toStdString() + "/renamed.lgx";
  {
    LgxConfig renamed = app->app().vq_config();
    renamed.analogConfig.channels[1].name = "FromFile";
    std::ofstream(file) << config_file_text(renamed, Json::object());
  }
  ASSERT_TRUE(open_tab("Analog Sensors"));
  QQuickItem* second = nullptr;
  ASSERT_TRUE(app->frames_until(
      [&] {
        QQuickItem* body = app->shown("config_tab_body_Analog Sensors");
        const auto titles = body ? shown_items(body, "accordion_title") : std::vector<QQuickItem*>{};
        second = titles.size() > 1 ? titles[1] : nullptr;
        return second != nullptr;
      },
      "the inputs listed"));
  ASSERT_TRUE(app->click_item(second));
  app->app().run_test_command("config edit analogCfg 1 rate 25");
  ASSERT_TRUE(app->frames_until([&] { return model->writeStale(); }, "the edit"));

  FakeBuiltinFileBrowser browser;
  browser.answer = QStringList{QString::fromStdString(file)};
  BrowserInUse in_use(browser);
  ASSERT_TRUE(click_bar("config_open_button"));
  ASSERT_TRUE(app->wait_dialog("Confirm"));
  ASSERT_TRUE(app->click("dialogButton_OK"));
  ASSERT_TRUE(app->frames_until([&] { return app->log().contains("ConfigView: configuration file loaded"); },
                                "the file opened"));
  ASSERT_TRUE(app->wait_no_popups());
  EXPECT_TRUE(app->frames_until(
      [&] {
        const std::vector<QString> titles = drawn_titles(*app, "Analog Sensors");
        return titles.size() == 8 && titles[1].startsWith("FromFile");
      },
      "the file's inputs drawn on the tab in view"))
      << ::testing::PrintToString(drawn_titles(*app, "Analog Sensors").size());
  save_screenshot(app->window()->grabWindow(), "config_opened_file_tab_in_view");
}

// The OBD-II tab in the smallest window: its list shows rows whole, each row's edit and delete buttons on
// the line of its name, inside the row, and its add button lies clear of them.
TEST_F(ConfigWiring, TheObd2ListKeepsItsRowsClearOfItsAddButtonInASmallWindow) {
  AppFixtureOptions options = AppFixtureOptions::with_rich_logger();
  options.tips_seen = true;
  options.window_size = QSize(800, 480);
  open_screen(std::move(options));
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(open_tab("OBDII"));
  QQuickItem* add = in_tab("OBDII", "add_obd2_channel");
  QQuickItem* list = in_tab("OBDII", "obd2_channels");
  ASSERT_TRUE(add && list);
  app->frames(0.5);
  wait_laid_out(app->window());
  save_screenshot(app->window()->grabWindow(), "obd2_tab_800x480");
  const QRectF shown_list = scene_rect(list);
  const QRectF button = scene_rect(add);
  EXPECT_LE(shown_list.bottom(), button.top() + 0.5) << "the list runs under the add button";
  int whole = 0;
  for (int i = 0; i < 20; ++i) {
    QQuickItem* edit = in_tab("OBDII", QStringLiteral("edit_%1").arg(i));
    if (!edit) break;
    QQuickItem* row = edit->parentItem()->parentItem();
    const QRectF r = scene_rect(row);
    if (shown_list.adjusted(-0.5, -0.5, 0.5, 0.5).contains(r)) {
      ++whole;
      // The row's label of the channel's name.
      const QString channel = QString::fromStdString(app->app().vq_config().obd2Config.pids[static_cast<std::size_t>(i)].name);
      QQuickItem* name = nullptr;
      const std::function<void(QQuickItem*)> find_name = [&](QQuickItem* item) {
        if (!name && item->isVisible() && item->property("text").toString() == channel) name = item;
        for (QQuickItem* child : item->childItems()) find_name(child);
      };
      find_name(row);
      QQuickItem* remove = in_tab("OBDII", QStringLiteral("delete_%1").arg(i));
      ASSERT_TRUE(name && remove);
      const QRectF line = scene_rect(name);
      for (QQuickItem* icon : {edit, remove}) {
        const QRectF b = scene_rect(icon);
        EXPECT_TRUE(r.adjusted(-0.5, -0.5, 0.5, 0.5).contains(b)) << "row " << i << ": " << icon->objectName().toStdString();
        EXPECT_TRUE(b.center().y() >= line.top() && b.center().y() <= line.bottom())
            << "row " << i << ": " << icon->objectName().toStdString() << " beside the name, not above it";
      }
    }
    EXPECT_FALSE(r.intersected(shown_list).intersects(button)) << "row " << i << " under the add button";
  }
  EXPECT_GE(whole, 2) << "rows shown whole";
  EXPECT_LE(button.bottom(), app->window()->height());
}

}  // namespace config_tabs_wiring_test
