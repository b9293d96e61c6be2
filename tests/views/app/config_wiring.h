// The configuration screen as the application wires it, for the tests that drive it as a user does: the
// fake logger serves a whole configuration, the side menu opens the screen, tabs are chosen on the tab strip
// (scrolled by the wheel to reach them) and the screen's own buttons are clicked.
#pragma once

#include "support/fake_file_chooser.h"
#include "support/fake_logger.h"
#include "support/pulled_transport.h"
#include "support/ui/app_fixture.h"
#include "support/ui/input.h"
#include "support/ui/render.h"

#include "util/json.h"
#include "views/app/velquist_app.h"
#include "views/configuration/lgx/config_view_model.h"

#include <QMetaObject>
#include <QPointF>
#include <QQuickItem>
#include <QString>

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velquist::test::config_wiring {

// Harrow Ridge Raceway, a track of the catalogue the program ships: its short id is its creation time.
inline constexpr long long kShippedTrack = 1460388031;

// A logger with every capability whose track database holds the shipped track.
inline AppFixtureOptions rich_logger(Json preferences = Json::object()) {
  Json sections = FakeLogger::fixture("config/lgxcfg_rich.logger.json");
  sections["trackDb"]["tracks"][0]["id"] = kShippedTrack;
  AppFixtureOptions options;
  options.logger.emplace(FakeLogger::with_configuration(sections));
  options.preferences = std::move(preferences);
  // The tips of the screens visited stay away from the controls clicked here.
  options.tips_seen = true;
  return options;
}

// The application on the configuration screen, reached through the side menu.
class ConfigWiring : public ::testing::Test {
 protected:
  void open_screen(AppFixtureOptions options) {
    app = std::make_unique<AppFixture>(std::move(options));
    ASSERT_TRUE(app->start());
    ASSERT_TRUE(app->nav(VelquistApp::VIEW_CONFIG));
    screen = app->app()._get_main_screen(VelquistApp::VIEW_CONFIG);
    ASSERT_TRUE(screen);
    model = screen->property("model").value<ConfigViewModel*>();
    ASSERT_TRUE(model);
    ASSERT_TRUE(app->frames_until([&] { return model->loaded(); }, "the logger's tabs"));
  }

  // The configuration screen with `file` opened before `logger` is found (its cable plugged in only then), so
  // nothing was read from it: the logger's status asked once when this returns.
  void open_file_before_the_logger(FakeLogger logger, const std::string& file) {
    AppFixtureOptions options;
    options.logger.emplace(std::move(logger));
    options.tips_seen = true;
    options.logger_connects = false;
    options.pulled_cable = true;
    options.cable_pulled_at = "getVer";
    app = std::make_unique<AppFixture>(std::move(options));
    ASSERT_TRUE(app->start());
    ASSERT_TRUE(app->nav(VelquistApp::VIEW_CONFIG));
    screen = app->app()._get_main_screen(VelquistApp::VIEW_CONFIG);
    model = screen ? screen->property("model").value<ConfigViewModel*>() : nullptr;
    ASSERT_TRUE(model);
    model->load({QString::fromStdString(file)});
    ASSERT_TRUE(app->frames_until([&] { return model->loaded() && model->writeStale(); }, "the file opened"));
    app->cable()->plug_in();
    ASSERT_TRUE(app->frames_until([&] { return app->app().vq_api().connected(); }, "the logger found"));
    ASSERT_TRUE(app->status_requests(1));
  }

  // Chooses the tab on the strip as a user does: the wheel turns the strip towards the tab until the tab
  // is wholly in view, then the tab is clicked; returns once its view is drawn.
  bool open_tab(const QString& title) {
    QQuickItem* strip = app->shown("config_tab_strip");
    if (!strip) {
      ADD_FAILURE() << "no tab strip";
      return false;
    }
    // The strip places only the tabs near its view: a tab it has not placed is not drawn.
    const int index = static_cast<int>(model->tab_titles().indexOf(title));
    QQuickItem* tab = nullptr;
    const auto whole = [&] {
      wait_laid_out(app->window());
      QMetaObject::invokeMethod(strip, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, tab), Q_ARG(int, index));
      if (!tab || tab->objectName() != "config_tab_" + title) return false;
      const qreal left = tab->mapToItem(strip, QPointF(0, 0)).x();
      return left >= 0 && left + tab->width() <= strip->width() + 0.5;
    };
    // Towards the tab: back when it starts left of the view, or, not placed, lies before the tabs in view.
    const auto before_view = [&] {
      if (tab && tab->objectName() == "config_tab_" + title) return tab->mapToItem(strip, QPointF(0, 0)).x() < 0;
      int shown_first = -1;
      QMetaObject::invokeMethod(strip, "indexAt", Q_RETURN_ARG(int, shown_first),
                                Q_ARG(qreal, strip->property("contentX").toReal() + 1), Q_ARG(qreal, strip->height() / 2));
      return index < shown_first;
    };
    for (int i = 0; i < 40 && !whole(); ++i) {
      wheel(app->window(), scene_center(strip), before_view());
      app->frames(AppFixture::FRAME);
    }
    if (!whole()) {
      ADD_FAILURE() << "the wheel never brought " << title.toStdString() << " into view";
      return false;
    }
    if (!app->click_item(tab)) return false;
    return app->frames_until(
        [&] {
          ConfigTab* t = model->tab(title);
          return t && (t->fixed() || t->view()) && app->shown("config_tab_body_" + title);
        },
        title.toStdString() + " drawn");
  }

  // Returns once the bar's buttons have slid in, to the middle of the bar where they stop.
  bool bar_slid_in() {
    QQuickItem* bar = app->shown("config_button_bar");
    return bar && app->frames_until(
                      [&] {
                        QQuickItem* buttons = find_shown(bar, "config_bar_buttons");
                        return buttons && std::abs(2 * buttons->y() + buttons->height() - bar->height()) < 0.01;
                      },
                      "the bar slid in");
  }

  // Clicks a button of the bar once the bar has slid in.
  bool click_bar(const QString& name) { return bar_slid_in() && app->click(name); }

  // The newest shown item of that name inside the shown tab's body.
  QQuickItem* in_tab(const QString& title, const QString& name) {
    QQuickItem* body = app->shown("config_tab_body_" + title);
    return body ? find_shown(body, name) : nullptr;
  }

  // in_tab once it is shown: a list's rows come after its tab is drawn, once the window has laid the list out.
  QQuickItem* wait_in_tab(const QString& title, const QString& name) {
    QQuickItem* item = nullptr;
    app->frames_until([&] { return (item = in_tab(title, name)) != nullptr; },
                      name.toStdString() + " shown on " + title.toStdString());
    return item;
  }

  // That field of the shown tab clicked, with the keyboard and its text selected for typing over; null (with
  // the failure saying why) where it never comes or never takes the keyboard.
  QQuickItem* typing_in(const QString& title, const QString& name) {
    QQuickItem* field = nullptr;
    if (!app->frames_until([&] { return (field = in_tab(title, name)) != nullptr; }, "the field " + name.toStdString()) ||
        !app->click_item(field) ||
        !app->frames_until([&] { return field->hasActiveFocus(); }, "the field with the keyboard")) {
      return nullptr;
    }
    QMetaObject::invokeMethod(field, "selectAll");
    return field;
  }

  // IMPORT DBC on the CAN Mapping tab, APPEND, the file chosen in the program's own browser: the signal
  // chooser, or null.
  QObject* open_dbc_chooser(const std::string& path) {
    FakeBuiltinFileBrowser browser;
    browser.answer = QStringList{QString::fromStdString(path)};
    BrowserInUse in_use(browser);
    QObject* dialog = nullptr;
    if (open_tab("CAN Mapping") && app->click_item(in_tab("CAN Mapping", "import_dbc")) && app->wait_dialog("Confirm") &&
        app->click("dialogButton_APPEND")) {
      dialog = app->wait_dialog("Import DBC");
    }
    return dialog;
  }

  std::unique_ptr<AppFixture> app;
  QQuickItem* screen = nullptr;
  ConfigViewModel* model = nullptr;
};

// A logger with fewer CAN channel slots: the rich one holds two mappings, so 49 of its 51 slots are free; the
// DBC import's tip is still to be seen, every other one seen.
inline AppFixtureOptions logger_of_51_can_slots() {
  AppFixtureOptions options = AppFixtureOptions::with_rich_logger();
  Json sections = FakeLogger::fixture("config/lgxcfg_rich.logger.json");
  sections["capabilities"]["channels"]["canChan"] = 51;
  options.logger->serve_configuration(sections);
  options.tips_seen = true;
  options.preferences = Json{{"help", {{"dbc_import", "True"}}}};
  return options;
}

// The text of the dialog shown, once it is.
inline QString dialog_text(AppFixture& app) {
  QQuickItem* message = app.wait_shown("dialogMessage");
  return message ? message->property("markup").toString() : QString();
}

// The logger answers two more status requests, and was sent none of these commands before them.
inline void expect_nothing_written(AppFixture& app, std::initializer_list<const char*> commands) {
  EXPECT_TRUE(app.status_requests(2));
  for (const char* name : commands) EXPECT_EQ(app.logger()->logger().count(name), 0) << name;
}

// The names of the configuration commands the logger received (set... commands, track entries, the commit).
inline std::vector<std::string> written_names(FakeLogger& fake) {
  std::vector<std::string> out;
  for (const std::string& name : fake.received_names()) {
    if ((name.rfind("set", 0) == 0 && name != "setTelemetry") || name == "addTrackDb" || name == "flashCfg") {
      out.push_back(name);
    }
  }
  return out;
}

}  // namespace velquist::test::config_wiring
