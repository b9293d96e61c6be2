// The configuration screen as the application wires it, driven as a user does: the fake logger serves a
// whole configuration, the side menu opens the screen, tabs are chosen on the tab strip (scrolled by the
// wheel to reach them) and the screen's own buttons are clicked. Also what the application reports on
// any screen: a failed firmware update, and a session store that failed to open.
#include "support/comma_locale.h"
#include "support/fake_file_chooser.h"
#include "support/fake_logger.h"
#include "support/link_timings.h"
#include "support/pulled_transport.h"
#include "support/test_paths.h"
#include "support/ui/app_fixture.h"
#include "support/ui/input.h"
#include "support/ui/render.h"
#include "support/wait.h"

#include "config/config_read.h"
#include "config/lgxconfig_channels.h"
#include "config/wifi_config.h"
#include "firmware/firmware_management.h"
#include "help/help_info.h"
#include "theme/color_scheme.h"
#include "uix/toast.h"
#include "util/file_chooser.h"
#include "util/json.h"
#include "views/app/velquist_app.h"
#include "views/app/link_controller.h"
#include "views/toolbar/toolbar_controller.h"
#include "views/configuration/channels/can_channels_view.h"
#include "views/configuration/channels/obd2_channels_view.h"
#include "views/configuration/lgx/config_file.h"
#include "views/configuration/lgx/config_view_model.h"
#include "widgets/file/builtin_file_browser.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QFile>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace velquist;
using namespace velquist::test;
namespace fs = std::filesystem;

namespace config_wiring_test {

// Harrow Ridge Raceway, a track of the catalogue the program ships: its short id is its creation time.
constexpr long long kShippedTrack = 1460388031;

// True once the side menu has closed (it closes after a screen was chosen).
bool side_menu_closed(AppFixture& app) {
  QQuickItem* drawer = app.shown("navigation_drawer");
  QObject* controller = drawer ? drawer->property("controller").value<QObject*>() : nullptr;
  return controller && app.frames_until([&] { return controller->property("state").toString() == "close"; },
                                        "the side menu closed");
}

// A logger with every capability whose track database holds the shipped track.
AppFixtureOptions rich_logger(Json preferences = Json::object()) {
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

  // Returns once the bar's buttons have slid in.
  bool bar_slid_in() {
    QQuickItem* bar = app->shown("config_button_bar");
    return bar && app->frames_until(
                      [&] {
                        QQuickItem* buttons = find_shown(bar, "config_bar_buttons");
                        return buttons && buttons->y() + buttons->height() <= bar->height() + 0.5;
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

// The track the logger holds is found in the application's catalogue and listed; the Add dialog offers
// the catalogue too, and Escape closes it.
TEST_F(ConfigWiring, RaceTracksListsTheCatalogueTrackTheLoggerHolds) {
  open_screen(rich_logger());
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(open_tab("Race Tracks"));
  ASSERT_TRUE(app->frames_until(
      [&] {
        QQuickItem* name = in_tab("Race Tracks", "track_row_name");
        return name && name->property("text").toString().contains("Harrow Ridge Raceway");
      },
      "the logger's track listed by its catalogue name"));
  ASSERT_TRUE(app->click("track_collection_add"));
  QObject* dialog = app->wait_dialog("Add Race Tracks");
  ASSERT_TRUE(dialog);
  auto* content = dialog->property("contentItem").value<QQuickItem*>();
  EXPECT_TRUE(app->frames_until([&] { return find_shown(content, "track_row") != nullptr; }, "catalogue tracks offered"));

  // Escape closes it as it closes every dialog; the tab stays, and the dialog opens again.
  app->press_escape();
  EXPECT_TRUE(app->frames_until([&] { return app->popups().empty(); }, "Add Race Tracks closed by Escape"));
  app->frames(0.5);
  EXPECT_EQ(app->current_screen(), VelquistApp::VIEW_CONFIG);
  EXPECT_TRUE(in_tab("Race Tracks", "track_collection_add"));
  ASSERT_TRUE(app->click("track_collection_add"));
  EXPECT_TRUE(app->wait_dialog("Add Race Tracks"));
}

// "Update" of the race tracks and of the presets, with no cloud address set (as in a build that names
// none), says so, as the login does, rather than blaming the network.
TEST_F(ConfigWiring, UpdateWithoutACloudAddressSaysNoneIsSet) {
  open_screen(rich_logger());
  ASSERT_FALSE(HasFatalFailure());
  const auto text_shown = [&](const QString& text) {
    std::function<bool(QQuickItem*)> walk = [&](QQuickItem* item) {
      if (!item || !item->isVisible()) return false;
      if (item->property("text").toString() == text) return true;
      for (QQuickItem* child : item->childItems()) {
        if (walk(child)) return true;
      }
      return false;
    };
    return app->frames_until([&] { return walk(app->window()->contentItem()); }, "\"" + text.toStdString() + "\" shown");
  };

  ASSERT_TRUE(open_tab("Race Tracks"));
  ASSERT_TRUE(app->click("track_collection_add"));
  ASSERT_TRUE(app->wait_dialog("Add Race Tracks"));
  ASSERT_TRUE(app->click("tracks_update"));
  ASSERT_TRUE(app->wait_dialog("Error Updating"));
  EXPECT_TRUE(text_shown("No cloud address is set: the track list cannot be updated"));
  app->press_escape();
  ASSERT_TRUE(app->frames_until([&] { return app->popups() == std::vector<std::string>{"Add Race Tracks"}; },
                                "the error closed"));
  ASSERT_TRUE(app->click("track_collection_cancel"));
  ASSERT_TRUE(app->wait_no_popups());

  ASSERT_TRUE(open_tab("Scripting"));
  ASSERT_TRUE(app->click_item(in_tab("Scripting", "script_presets")));
  ASSERT_TRUE(app->click_text("Import script preset"));
  ASSERT_TRUE(app->wait_shown("preset_browser"));
  ASSERT_TRUE(app->click("presets_update"));
  ASSERT_TRUE(app->wait_dialog("Error Updating"));
  EXPECT_TRUE(text_shown("No cloud address is set: the presets cannot be updated"));
}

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
  QStringList toasts;
  QObject listening;
  QObject::connect(Toast::instance(), &Toast::shown, &listening, [&](const QString& t) { toasts << t; });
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

// Save through the chooser the application shows (Qt's own dialog where the platform has none): the
// accept button says Save, the name field has the keyboard, a typed name is taken, Enter saves as the
// button does, and the file is written under that name made safe. Saving the same name again asks before
// replacing the file.
TEST_F(ConfigWiring, SaveWritesTheFileUnderTheTypedName) {
  QTemporaryDir folder;
  open_screen(rich_logger({{"preferences", {{"config_file_dir", folder.path().toStdString()}}}}));
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(open_tab("Race Timing"));
  const fs::path file = fs::path(folder.path().toStdString()) / "My_Track_Day.lgx";

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(click_bar("config_save_button"));
    QQuickItem* field = app->wait_shown("fileNameTextField");
    ASSERT_TRUE(field);
    QQuickItem* accept = nullptr;
    ASSERT_TRUE(app->frames_until(
        [&] {
          for (QQuickItem* item : app->window()->findChildren<QQuickItem*>()) {
            if (item->isVisible() && item->inherits("QQuickButton") && item->property("text").toString() == "Save") {
              accept = item;
            }
          }
          return accept != nullptr;
        },
        "the dialog's Save button"));
    // The name field has the keyboard once the dialog has opened, its name selected; the first round
    // saves with Enter, the second with the button.
    ASSERT_TRUE(app->frames_until([&] { return field->hasActiveFocus(); }, "the name field with the keyboard"));
    type_text(app->window(), "My Track Day");
    ASSERT_TRUE(app->frames_until([&] { return accept->isEnabled(); }, "Save enabled by the name"));
    EXPECT_EQ(field->property("text").toString(), "My Track Day");
    if (round == 0) {
      key_press(app->window(), Qt::Key_Return);
    } else {
      ASSERT_TRUE(app->click_item(accept));
    }
    if (round == 1) {
      ASSERT_TRUE(app->wait_dialog("Confirm")) << "asked before replacing the file";
      ASSERT_TRUE(app->click("dialogButton_OK"));
    }
    ASSERT_TRUE(app->wait_dialog("Success"));
    ASSERT_TRUE(app->click("dialogButton_OK"));
    ASSERT_TRUE(app->wait_no_popups());
  }
  ASSERT_TRUE(fs::exists(file));
  const Json saved = json::parse_lenient(json::read_file(file.string()));
  EXPECT_EQ(saved.at("lgxCfg").at("ver").at("name"), "LGX_R3");
}

// The same with the program's own file browser as the chooser: its name field has the keyboard and Enter
// saves the typed name.
TEST_F(ConfigWiring, SaveThroughTheProgramsOwnBrowserWritesTheFile) {
  QTemporaryDir folder;
  open_screen(rich_logger({{"preferences", {{"config_file_dir", folder.path().toStdString()}}}}));
  ASSERT_FALSE(HasFatalFailure());
  QmlFileBrowserOpener browser(qmlEngine(screen), app->window()->contentItem());
  BrowserInUse in_use(browser, current_chooser_platform());
  ASSERT_TRUE(open_tab("Race Timing"));
  ASSERT_TRUE(click_bar("config_save_button"));
  QQuickItem* field = app->wait_shown("file_text");
  ASSERT_TRUE(field);
  // The name field has the keyboard once the dialog has opened, and Enter saves.
  ASSERT_TRUE(app->frames_until([&] { return field->hasActiveFocus(); }, "the name field with the keyboard"));
  type_text(app->window(), "Paddock copy");
  key_press(app->window(), Qt::Key_Return);
  EXPECT_TRUE(app->wait_dialog("Success"));
  EXPECT_TRUE(fs::exists(fs::path(folder.path().toStdString()) / "Paddock_copy.lgx"));
}

// A DBC file of a whole vehicle holds far more signals than the logger has slots: the Import button reads it
// behind a progress dialog, asks OVERWRITE or APPEND, then offers its signals with their frames, none chosen;
// the user picks two and IMPORT maps those two, named apart from each other.
TEST_F(ConfigWiring, ImportDbcOffersTheFilesSignalsToChooseFrom) {
  QTemporaryDir folder;
  const std::string path = folder.path().toStdString() + "/vehicle.dbc";
  {
    std::ofstream file(path);
    file << "VERSION \"\"\n\n";
    for (int f = 0; f < 30; ++f) {
      file << "BO_ " << 0x400 + f << " Frame" << f << ": 8 ECU\n";
      for (int n = 0; n < 4; ++n) {
        file << " SG_ CR_Ods_Chksum_" << f << "_" << n << " : " << n * 8 << "|8@1+ (0.25,0) [0|63.75] \"\" X\n";
      }
    }
  }
  // As under LANG=de_DE, where the C library reads "0.25" as 0; set before the application's threads start.
  ScopedCommaLocale comma;
  open_screen(rich_logger());
  ASSERT_FALSE(HasFatalFailure());
  const std::size_t before = app->app().vq_config().can_channels.channels.size();
  QObject* dialog = open_dbc_chooser(path);
  ASSERT_TRUE(dialog);
  QQuickItem* count = app->wait_shown("dbc_chosen_count");
  ASSERT_TRUE(count);
  const QString free = QString::number(100 - static_cast<int>(before));
  EXPECT_EQ(count->property("text").toString(),
            QString::fromUtf8("0 of 120 chosen \u00B7 ") + free + " CAN channel slots free");
  ASSERT_TRUE(app->click("dbc_select_all"));
  EXPECT_TRUE(app->frames_until([&] { return count->property("text").toString().startsWith("120 of 120"); },
                                "all chosen"));
  ASSERT_TRUE(app->click("dbc_select_none"));
  ASSERT_TRUE(app->click("dbc_signal_0"));
  ASSERT_TRUE(app->click("dbc_signal_1"));
  EXPECT_TRUE(app->frames_until([&] { return count->property("text").toString().startsWith("2 of 120"); },
                                "two chosen"));
  ASSERT_TRUE(app->click("dialogButton_IMPORT"));
  ASSERT_TRUE(app->wait_no_popups());
  const auto& chans = app->app().vq_config().can_channels.channels;
  ASSERT_EQ(chans.size(), before + 2);
  EXPECT_EQ(chans[before].name, "CR_Ods_Chks");
  EXPECT_EQ(chans[before + 1].name, "CR_Ods_Ch_2");
  EXPECT_DOUBLE_EQ(cfgread::to_real(chans[before].mapping.multiplier), 0.25);
  EXPECT_TRUE(model->writeStale());
  app.reset();  // its threads end before the locale is put back
}

// A decimal-comma desktop's keypad types "," for its decimal key: a scaled value of the interpolated map
// typed as 160,5 is stored as 160.5 (not 1605) and shown with the point once the cell is left; a pasted
// "12abc" is no number and leaves the cell and the map as they were. Under the locale the toolkit sets from
// LANG=de_DE.
TEST_F(ConfigWiring, AnAnalogMapTakesTheKeypadsDecimalComma) {
  ScopedCommaLocale comma;
  open_screen(rich_logger());
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(open_tab("Analog Sensors"));
  ASSERT_TRUE(app->click_text("Oil Press (50Hz)"));
  QQuickItem* cell = typing_in("Analog Sensors", "scaled_4");
  ASSERT_TRUE(cell);
  for (const QChar c : QStringLiteral("160,5")) {
    key_press(app->window(), c == ',' ? Qt::Key_Comma : static_cast<Qt::Key>(c.unicode()), QString(c), Qt::KeypadModifier);
  }
  const AnalogChannel& oil = app->app().vq_config().analogConfig.channels[0];
  EXPECT_DOUBLE_EQ(oil.scalingMap.getScaled(4), 160.5);
  EXPECT_TRUE(oil.stale);
  key_press(app->window(), Qt::Key_Tab, QStringLiteral("\t"));
  EXPECT_EQ(cell->property("text").toString(), "160.5");

  ASSERT_TRUE(app->click_item(cell));
  ASSERT_TRUE(app->frames_until([&] { return cell->hasActiveFocus(); }, "the cell with the keyboard again"));
  QGuiApplication::clipboard()->setText("12abc");
  QMetaObject::invokeMethod(cell, "selectAll");
  key_press(app->window(), Qt::Key_V, QStringLiteral("\x16"), Qt::ControlModifier);
  EXPECT_EQ(cell->property("text").toString(), "160.5") << "no number: nothing pasted";
  EXPECT_DOUBLE_EQ(oil.scalingMap.getScaled(4), 160.5);
  app.reset();  // its threads end before the locale is put back
}

// A whole-number field of the mapping dialog takes a pasted number, and refuses a pasted "1,5" whole (it is
// no CAN id, and not 15).
TEST_F(ConfigWiring, AWholeNumberFieldRefusesAPastedDecimal) {
  open_screen(rich_logger());
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(open_tab("CAN Mapping"));
  ASSERT_TRUE(app->click_item(in_tab("CAN Mapping", "edit_0")));
  ASSERT_TRUE(app->wait_dialog("Edit CAN Channel Mapping"));
  ASSERT_TRUE(app->click_text("CAN ID Match"));
  QQuickItem* field = app->wait_shown("can_id");
  ASSERT_TRUE(field);
  ASSERT_TRUE(app->click_item(field));
  ASSERT_TRUE(app->frames_until([&] { return field->hasActiveFocus(); }, "the CAN id field with the keyboard"));
  const QString before = field->property("text").toString();
  const auto paste = [&](const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    QMetaObject::invokeMethod(field, "selectAll");
    key_press(app->window(), Qt::Key_V, QStringLiteral("\x16"), Qt::ControlModifier);
    return field->property("text").toString();
  };
  EXPECT_EQ(paste("1,5"), before) << "no whole number: nothing pasted";
  EXPECT_EQ(paste("1.000"), before);
  EXPECT_EQ(paste("1500"), "1500");
}

// The OBD-II PID field keeps what is typed: it can be cleared, and a PID is what was typed, never joined to the
// old digits. OK waits, saying the range of the mode beside it, while the field holds no PID the mode takes;
// "1.000" is no PID but says "whole numbers only". The PID typed is what the logger is written.
TEST_F(ConfigWiring, TheObd2PidFieldTakesThePidTypedWithinItsModesRange) {
  open_screen(rich_logger());
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(open_tab("OBDII"));
  // OilTemp, a mode 22h PID of the logger: 4444.
  ASSERT_EQ(app->app().vq_config().obd2Config.pids.at(2).pid, 4444);
  ASSERT_TRUE(app->click_item(in_tab("OBDII", "edit_2")));
  ASSERT_TRUE(app->wait_dialog("Edit OBDII channel"));
  ASSERT_TRUE(app->click_text("OBDII PID"));
  QQuickItem* field = app->wait_shown("pid");
  QQuickItem* ok = app->shown("dialogButton_OK");
  ASSERT_TRUE(field && ok);
  ASSERT_TRUE(app->click_item(field));
  ASSERT_TRUE(app->frames_until([&] { return field->hasActiveFocus(); }, "the PID field with the keyboard"));
  const auto limit_shown = [&] {
    QQuickItem* note = app->shown("obd2_mapping_note");
    return note ? note->property("text").toString() : QString();
  };
  const auto select_all = [&] { key_press(app->window(), Qt::Key_A, QStringLiteral("\x01"), Qt::ControlModifier); };

  select_all();
  key_press(app->window(), Qt::Key_Backspace);
  EXPECT_EQ(field->property("text").toString(), "") << "the field can be cleared";
  EXPECT_EQ(limit_shown(), "Mode 22h takes a PID from 0 to 65535");
  EXPECT_FALSE(ok->isEnabled());

  type_text(app->window(), "70000");
  EXPECT_EQ(field->property("text").toString(), "70000");
  EXPECT_EQ(limit_shown(), "Mode 22h takes a PID from 0 to 65535");
  EXPECT_FALSE(ok->isEnabled());
  save_screenshot(app->window()->grabWindow(), "obd2_pid_range");

  select_all();
  type_text(app->window(), "1.000");
  EXPECT_EQ(field->property("text").toString(), "1") << "the digits after the refused mark are refused too";
  QQuickItem* refusal = app->shown("field_refusal_text");
  EXPECT_TRUE(refusal && refusal->property("text").toString() == "whole numbers only");
  save_screenshot(app->window()->grabWindow(), "obd2_pid_whole_numbers_only");

  select_all();
  type_text(app->window(), "4660");
  EXPECT_EQ(field->property("text").toString(), "4660");
  EXPECT_EQ(limit_shown(), "");
  ASSERT_TRUE(app->frames_until([&] { return ok->isEnabled(); }, "OK enabled"));
  ASSERT_TRUE(app->click("dialogButton_OK"));
  ASSERT_TRUE(app->wait_no_popups());
  EXPECT_EQ(app->app().vq_config().obd2Config.pids.at(2).pid, 4660);

  FakeLogger& fake = app->logger()->logger();
  ASSERT_TRUE(click_bar("config_write_button"));
  // The rich logger's own RPM twins are said first.
  ASSERT_TRUE(app->wait_dialog(LinkController::WRITE_TWINS_TITLE));
  ASSERT_TRUE(app->click("dialogButton_WRITE"));
  ASSERT_TRUE(app->frames_until([&] { return fake.count("flashCfg") == 1 && !model->writeStale(); }, "written"));
  std::vector<long long> pids;
  for (const Json& command : fake.received_commands()) {
    if (command.contains("setObd2Cfg")) pids.push_back(command["setObd2Cfg"]["pids"].at(0).at("pid").get<long long>());
  }
  EXPECT_EQ(pids, (std::vector<long long>{12, 5, 4660}));
}

// The access point's SSID and password hold the 24 characters the logger takes: a longer text pasted is
// refused whole, said under the field, and the field keeps what it had; cut, the masked password would
// have been another one, written to the logger unseen. What fills a field is taken, and what the logger is
// written is what the fields show.
TEST_F(ConfigWiring, AnAccessPointTextPastedPastItsLimitIsRefusedWholeAndNothingCutIsWritten) {
  open_screen(rich_logger());
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(open_tab("Wireless"));
  QQuickItem* body = app->shown("config_tab_body_Wireless");
  ASSERT_TRUE(body);
  // The wheel over the tab until the field is wholly in view, as a user scrolls to it.
  const auto scrolled_to = [&](QQuickItem* field) {
    for (int i = 0; i < 40; ++i) {
      wait_laid_out(app->window());
      const QRectF at = scene_rect(field);
      const QRectF view = scene_rect(body);
      if (view.contains(at)) return true;
      wheel(app->window(), scene_center(body), at.top() < view.top());
      app->frames(AppFixture::FRAME);
    }
    return false;
  };
  const auto paste_over = [&](QQuickItem* field, const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    key_press(app->window(), Qt::Key_A, QStringLiteral("\x01"), Qt::ControlModifier);
    key_press(app->window(), Qt::Key_V, QStringLiteral("\x16"), Qt::ControlModifier);
    return field->property("text").toString();
  };
  const auto refusal_shown = [&] {
    QQuickItem* text = app->shown("field_refusal_text");
    return text ? text->property("text").toString() : QString();
  };
  const QString thirty = QStringLiteral("Harrow-Ridge-Pit-Wall-2026-abc");
  ASSERT_EQ(thirty.size(), 30);
  const QString twenty_four = thirty.left(24);
  const struct {
    const char* field;
    std::string before;  // what the logger holds
    bool fill;           // then a text of 24 characters is pasted
  } cases[] = {{"wifi_ap_ssid", "VQ-1234", true}, {"wifi_ap_password", "velquist1", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    QQuickItem* field = in_tab("Wireless", c.field);
    ASSERT_TRUE(field);
    ASSERT_TRUE(scrolled_to(field));
    ASSERT_TRUE(app->click_item(field));
    ASSERT_TRUE(app->frames_until([&] { return field->hasActiveFocus(); }, "the field with the keyboard"));
    EXPECT_EQ(paste_over(field, thirty), QString::fromStdString(c.before)) << "refused whole, never cut";
    EXPECT_EQ(refusal_shown(), "at most 24 characters");
    if (!c.fill) save_screenshot(app->window()->grabWindow(), "wifi_ap_password_refused");
    if (c.fill) {
      EXPECT_EQ(paste_over(field, twenty_four), twenty_four);
    }
  }
  const WifiConfig& wifi = app->app().vq_config().wifi_config;
  EXPECT_EQ(wifi.ap_ssid, twenty_four.toStdString());
  EXPECT_EQ(wifi.ap_password, "velquist1");

  FakeLogger& fake = app->logger()->logger();
  ASSERT_TRUE(click_bar("config_write_button"));
  ASSERT_TRUE(app->frames_until([&] { return fake.count("flashCfg") == 1 && !model->writeStale(); }, "written"));
  std::vector<Json> written;
  for (const Json& command : fake.received_commands()) {
    if (command.contains("setWifiCfg")) written.push_back(command["setWifiCfg"]["ap"]);
  }
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0]["ssid"], twenty_four.toStdString());
  EXPECT_EQ(written[0]["password"], "velquist1") << "the logger keeps the password the field shows";
}

// A number field of the CAN mapping dialog cleared stores nothing, and OK waits, saying beside it what the
// field takes, so the old number is never kept without a word; the number typed then is what the logger is
// written.
TEST_F(ConfigWiring, ACanMappingFieldClearedMakesOkWaitSayingWhatItTakes) {
  open_screen(rich_logger());
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(open_tab("CAN Mapping"));
  ASSERT_TRUE(app->click_item(in_tab("CAN Mapping", "edit_0")));
  QObject* dialog = app->wait_dialog("Edit CAN Channel Mapping");
  QQuickItem* ok = app->shown("dialogButton_OK");
  ASSERT_TRUE(dialog && ok);
  const auto note_shown = [&] {
    QQuickItem* note = app->shown("can_mapping_note");
    return note ? note->property("text").toString() : QString();
  };
  struct Case {
    const char* tab;
    const char* field;
    const char* note;   // what the dialog says while the field is empty
    const char* typed;  // then typed
    const char* key;    // of the mapping as the logger is written it
    Json written;
  };
  const Case cases[] = {
      {"CAN ID Match", "can_id", "CAN ID takes a whole number", "1500", "id", 1500},
      {"CAN ID Match", "mask", "Mask takes a whole number", "2047", "idMask", 2047},
      {"Formula", "multiplier", "Multiplier takes a number", "0,5", "mult", 0.5},
      {"Formula", "divider", "Divider takes a number", "4", "div", 4.0},
      {"Formula", "adder", "Adder takes a number", "-20", "add", -20.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    ASSERT_TRUE(app->click_text(c.tab));
    QQuickItem* field = app->wait_shown(c.field);
    ASSERT_TRUE(field);
    ASSERT_TRUE(app->click_item(field));
    ASSERT_TRUE(app->frames_until([&] { return field->hasActiveFocus(); }, "the field with the keyboard"));
    key_press(app->window(), Qt::Key_A, QStringLiteral("\x01"), Qt::ControlModifier);
    key_press(app->window(), Qt::Key_Backspace);
    ASSERT_EQ(field->property("text").toString(), "");
    EXPECT_EQ(note_shown(), c.note);
    EXPECT_FALSE(ok->isEnabled());
    if (c.field == std::string("can_id")) save_screenshot(app->window()->grabWindow(), "can_mapping_can_id_cleared");
    ASSERT_TRUE(app->click_item(ok));
    ASSERT_TRUE(dialog->property("opened").toBool()) << "a press on OK waiting keeps nothing";
    type_text(app->window(), c.typed);
    EXPECT_EQ(note_shown(), "");
    EXPECT_TRUE(ok->isEnabled());
  }
  ASSERT_TRUE(app->click_item(ok));
  ASSERT_TRUE(app->wait_no_popups());

  FakeLogger& fake = app->logger()->logger();
  ASSERT_TRUE(click_bar("config_write_button"));
  ASSERT_TRUE(app->frames_until([&] { return fake.count("flashCfg") == 1 && !model->writeStale(); }, "written"));
  Json mapping;
  for (const Json& command : fake.received_commands()) {
    if (command.contains("setCanChanCfg") && command["setCanChanCfg"].value("index", -1) == 0) {
      mapping = command["setCanChanCfg"]["chans"].at(0);
    }
  }
  ASSERT_TRUE(mapping.is_object()) << "the first mapping written";
  for (const Case& c : cases) EXPECT_EQ(mapping.at(c.key), c.written) << c.key;
}

// A logger with fewer CAN channel slots: the rich one holds two mappings, so 49 of its 51 slots are free; the
// DBC import's tip is still to be seen, every other one seen.
AppFixtureOptions logger_of_51_can_slots() {
  AppFixtureOptions options = AppFixtureOptions::with_rich_logger();
  Json sections = FakeLogger::fixture("config/lgxcfg_rich.logger.json");
  sections["capabilities"]["channels"]["canChan"] = 51;
  options.logger->serve_configuration(sections);
  options.tips_seen = true;
  options.preferences = Json{{"help", {{"dbc_import", "True"}}}};
  return options;
}

// A DBC file of 74 signals APPENDed to a list with 49 slots free: ALL chooses them all, and IMPORT waits,
// saying why beside it, so a press maps nothing; three chosen fit and are mapped. Only once the dialogs have
// closed does the import's tip show, above everything, saying what the import made.
TEST_F(ConfigWiring, TheDbcChooserTakesNoMoreThanTheFreeSlotsAndItsTipFollowsTheDialogs) {
  QTemporaryDir folder;
  const std::string path = folder.path().toStdString() + "/car.dbc";
  {
    std::ofstream file(path);
    file << "VERSION \"\"\n\n";
    for (int f = 0; f < 37; ++f) {
      file << "BO_ " << 0x300 + f << " Frame" << f << ": 8 ECU\n";
      for (int n = 0; n < 2; ++n) file << " SG_ S" << f << "_" << n << " : " << n * 16 << "|16@1+ (1,0) [0|65535] \"\" X\n";
    }
  }
  open_screen(logger_of_51_can_slots());
  ASSERT_FALSE(HasFatalFailure());
  const auto& chans = app->app().vq_config().can_channels.channels;
  ASSERT_EQ(chans.size(), 2u);
  QObject* dialog = open_dbc_chooser(path);
  ASSERT_TRUE(dialog);
  QQuickItem* count = app->wait_shown("dbc_chosen_count");
  ASSERT_TRUE(count);
  EXPECT_EQ(count->property("text").toString(), QString::fromUtf8("0 of 74 chosen \u00B7 49 CAN channel slots free"));

  ASSERT_TRUE(app->click("dbc_select_all"));
  ASSERT_TRUE(app->frames_until([&] { return count->property("text").toString().startsWith("74 of 74"); }, "all chosen"));
  QQuickItem* import = app->shown("dialogButton_IMPORT");
  QQuickItem* limit = app->wait_shown("dbc_import_limit");
  ASSERT_TRUE(import && limit);
  EXPECT_FALSE(import->isEnabled());
  EXPECT_EQ(limit->property("text").toString(), "The logger has 49 CAN channel slots free: choose at most 49 to import");
  // Beside IMPORT, in the dialog's row of buttons, before them.
  wait_laid_out(app->window());
  EXPECT_EQ(limit->parentItem(), import->parentItem());
  EXPECT_LE(limit->x() + limit->width(), app->shown("dialogButton_CANCEL")->x());
  ASSERT_TRUE(app->click_item(import));
  EXPECT_TRUE(dialog->property("opened").toBool()) << "a press of IMPORT while over the slots closes nothing";
  EXPECT_EQ(chans.size(), 2u);
  EXPECT_EQ(app->popups(), std::vector<std::string>{"Import DBC"}) << "no tip under the dialog";

  ASSERT_TRUE(app->click("dbc_select_none"));
  ASSERT_TRUE(app->gone("dbc_import_limit"));
  for (const char* row : {"dbc_signal_0", "dbc_signal_1", "dbc_signal_2"}) ASSERT_TRUE(app->click(row));
  ASSERT_TRUE(app->frames_until([&] { return count->property("text").toString().startsWith("3 of 74"); }, "three chosen"));
  EXPECT_TRUE(import->isEnabled());
  ASSERT_TRUE(app->click_item(import));
  EXPECT_EQ(chans.size(), 5u);

  // The tip, once the dialog has gone: the only thing shown above the screen, with what the import made.
  ASSERT_TRUE(app->frames_until([&] { return app->popups() == std::vector<std::string>{"helpBubble_dbc_import"}; },
                                "the tip alone above the screen"));
  QQuickItem* text = app->shown("helpText");
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->property("text").toString().startsWith("The signals you chose are now channels in the list"))
      << text->property("text").toString().toStdString();
}

// The text fields of the shown tab where the tab shows them (clipped by its area), by object name.
std::vector<std::pair<QString, QRectF>> shown_fields(QQuickItem* body) {
  std::vector<std::pair<QString, QRectF>> out;
  const QRectF area = scene_rect(body);
  std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
    if (!item->isVisible()) return;
    if (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")) {
      const QRectF r = scene_rect(item).intersected(area);
      if (!r.isEmpty()) out.emplace_back(item->objectName(), r);
    }
    for (QQuickItem* child : item->childItems()) walk(child);
  };
  walk(body);
  return out;
}

// The first edit calls for the "Write your changes" tip. It points at WRITE and covers no field of the tab
// (it lies in the bar beside WRITE): the next click goes to the field clicked, which takes the typing; GOT
// IT leaves the keyboard with that field.
TEST_F(ConfigWiring, TheWriteTipLeavesTheFieldsFreeAndTheFieldClickedTakesTheTyping) {
  AppFixtureOptions options = rich_logger();
  options.preferences["help"]["vq_write_config"] = "True";
  open_screen(std::move(options));
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(open_tab("Analog Sensors"));
  ASSERT_TRUE(app->click_text("Oil Press (50Hz)"));
  QQuickItem* first = typing_in("Analog Sensors", "scaled_4");
  ASSERT_TRUE(first);
  type_text(app->window(), "160");
  QQuickItem* tip = app->wait_shown("helpBubble_vq_write_config");
  ASSERT_TRUE(tip);
  app->frames(1.0);
  wait_laid_out(app->window());
  save_screenshot(app->window()->grabWindow(), "config_write_tip");
  EXPECT_TRUE(first->hasActiveFocus()) << "the tip took no keyboard";
  const QRectF bubble = scene_rect(tip);
  const auto fields = shown_fields(app->shown("config_tab_body_Analog Sensors"));
  EXPECT_GE(fields.size(), 4u);
  bool typed_shown = false;
  for (const auto& [name, where] : fields) {
    EXPECT_FALSE(where.intersects(bubble)) << name.toStdString() << " lies under the tip";
    typed_shown = typed_shown || name == "scaled_4";
  }
  EXPECT_TRUE(typed_shown) << "the field being typed in is in view";

  QQuickItem* next = in_tab("Analog Sensors", "scaled_3");
  ASSERT_TRUE(next);
  ASSERT_TRUE(app->click_item(next));
  ASSERT_TRUE(app->frames_until([&] { return next->hasActiveFocus(); }, "the clicked cell with the keyboard"));
  QMetaObject::invokeMethod(next, "selectAll");
  type_text(app->window(), "42");
  ASSERT_TRUE(app->click("helpGotIt"));
  EXPECT_TRUE(next->hasActiveFocus()) << "GOT IT leaves the keyboard where it was";
  type_text(app->window(), "5");
  EXPECT_EQ(next->property("text").toString(), "425");
  EXPECT_EQ(first->property("text").toString(), "160");
  const AnalogChannel& oil = app->app().vq_config().analogConfig.channels[0];
  EXPECT_DOUBLE_EQ(oil.scalingMap.getScaled(3), 425);
  EXPECT_DOUBLE_EQ(oil.scalingMap.getScaled(4), 160);
}

// The Write tip belongs to WRITE, which the Setup tab slides out of the bar: there the tip is not shown,
// neither one that falls due there nor one shown before; it never takes room from the tab. Such a tip
// stays due, as GOT IT was never pressed: back on a tab it does not come back by itself, and the next
// change that waits to be written calls for it again.
TEST_F(ConfigWiring, TheWriteTipGoesWhereWriteIsHiddenAndStaysDue) {
  AppFixtureOptions options = rich_logger();
  options.preferences["help"]["vq_write_config"] = "True";
  open_screen(std::move(options));
  ASSERT_FALSE(HasFatalFailure());
  const QString tip = "helpBubble_vq_write_config";
  const auto body_height = [&](const QString& title) {
    wait_laid_out(app->window());
    QQuickItem* body = app->shown("config_tab_body_" + title);
    return body ? body->height() : -1.0;
  };
  // The screen opens on Setup, with nothing to write and no tip: the tabs' whole height.
  const qreal whole = body_height("Setup");
  ASSERT_GT(whole, 0);
  ASSERT_TRUE(open_tab("Analog Sensors"));
  ASSERT_TRUE(app->click_text("Oil Press (50Hz)"));
  const auto edit = [&](const QString& cell, const char* text) {
    if (!typing_in("Analog Sensors", cell)) return false;
    type_text(app->window(), text);
    return model->writeStale();
  };

  // An edit, then Setup before the tip is due: due there, it is not shown.
  const double edited = app->clock().now();
  ASSERT_TRUE(edit("scaled_4", "160"));
  ASSERT_TRUE(open_tab("Setup"));
  ASSERT_LT(app->clock().now() - edited, 1.0) << "Setup reached before the tip falls due";
  EXPECT_TRUE(app->frames_until(
      [&] { return app->log().contains_text("help for key vq_write_config not shown: its view is hidden"); },
      "the tip due while WRITE is hidden"));
  EXPECT_FALSE(app->shown(tip)) << "no tip at a WRITE that is not drawn";
  EXPECT_DOUBLE_EQ(body_height("Setup"), whole);
  ASSERT_TRUE(open_tab("Analog Sensors"));
  app->frames(1.5);
  EXPECT_FALSE(app->shown(tip));

  // Read: nothing waits to be written; the next edit calls for the tip, still due, at WRITE.
  const int reads = app->log().count("VelquistApp: configuration read");
  ASSERT_TRUE(click_bar("config_read_button"));
  ASSERT_TRUE(app->wait_dialog("Confirm"));
  ASSERT_TRUE(app->click("dialogButton_OK"));
  ASSERT_TRUE(app->wait_no_popups());
  ASSERT_TRUE(app->frames_until([&] { return app->log().count("VelquistApp: configuration read") > reads; }, "read"));
  ASSERT_FALSE(model->writeStale());
  ASSERT_TRUE(edit("scaled_3", "42"));
  ASSERT_TRUE(app->wait_shown(tip));
  EXPECT_DOUBLE_EQ(body_height("Analog Sensors"), whole) << "the tip takes no room from the tab";

  // Setup: the tip goes at once.
  ASSERT_TRUE(open_tab("Setup"));
  EXPECT_FALSE(app->shown(tip)) << "the tip went with WRITE";
  EXPECT_DOUBLE_EQ(body_height("Setup"), whole) << "no room left for a tip";
  QQuickItem* bar = app->shown("config_button_bar");
  QQuickItem* buttons = bar ? find_shown(bar, "config_bar_buttons") : nullptr;
  ASSERT_TRUE(buttons);
  ASSERT_TRUE(app->frames_until([&] { return buttons->y() >= bar->height() - 0.5; }, "the bar slid out"));
  EXPECT_FALSE(app->shown(tip));
  save_screenshot(app->window()->grabWindow(), "config_write_tip_gone_on_setup");

  // Back on the tab, WRITE is shown again but the tip does not come back by itself; it is still due.
  ASSERT_TRUE(open_tab("Analog Sensors"));
  ASSERT_TRUE(bar_slid_in());
  app->frames(1.5);
  EXPECT_FALSE(app->shown(tip));
  EXPECT_DOUBLE_EQ(body_height("Analog Sensors"), whole);
  EXPECT_FALSE(HelpInfo::seen_store().seen("vq_write_config"));
}

// An import leaves two tips due at once (what the import made, and that the changes are to be written):
// they come one after the other, never one over the other.
TEST_F(ConfigWiring, TipsThatFallDueTogetherShowOneAtATime) {
  QTemporaryDir folder;
  const std::string path = folder.path().toStdString() + "/car.dbc";
  {
    std::ofstream file(path);
    file << "VERSION \"\"\n\nBO_ 768 Frame0: 8 ECU\n SG_ Oil : 0|16@1+ (1,0) [0|65535] \"\" X\n";
  }
  AppFixtureOptions options = logger_of_51_can_slots();
  options.preferences["help"]["vq_write_config"] = "True";
  open_screen(std::move(options));
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(open_dbc_chooser(path));
  QQuickItem* count = app->wait_shown("dbc_chosen_count");
  ASSERT_TRUE(count);
  ASSERT_TRUE(app->click("dbc_select_all"));
  ASSERT_TRUE(app->frames_until([&] { return count->property("text").toString().startsWith("1 of 1"); }, "one chosen"))
      << count->property("text").toString().toStdString();
  ASSERT_TRUE(app->click("dialogButton_IMPORT"));
  ASSERT_EQ(app->app().vq_config().can_channels.channels.size(), 3u);

  const auto bubbles = [&] {
    std::vector<std::string> out;
    for (const std::string& p : app->popups()) {
      if (p.rfind("helpBubble_", 0) == 0) out.push_back(p);
    }
    return out;
  };
  std::vector<std::string> shown;
  for (int tip = 0; tip < 2; ++tip) {
    ASSERT_TRUE(app->frames_until([&] { return bubbles().size() == 1; }, "a tip alone"));
    const std::string name = bubbles().front();
    // A while later it is still the only one.
    for (int frame = 0; frame < 40; ++frame) {
      app->frames(AppFixture::FRAME);
      ASSERT_EQ(bubbles(), std::vector<std::string>{name});
    }
    shown.push_back(name);
    ASSERT_TRUE(app->click("helpGotIt"));
    ASSERT_TRUE(app->frames_until([&] { return bubbles() != std::vector<std::string>{name}; }, name + " gone"));
  }
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<std::string>{"helpBubble_dbc_import", "helpBubble_vq_write_config"}));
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

// A "can" preset APPENDed past the logger's slots is taken (with a toast saying so), but WRITE refuses it
// before anything is sent, naming the section and the logger's limit, and leaves it to write.
TEST_F(ConfigWiring, AWriteOfMoreCanMappingsThanTheLoggerHasSlotsIsRefusedBeforeAnythingIsSent) {
  open_screen(logger_of_51_can_slots());
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(open_tab("CAN Mapping"));
  auto* tab = qobject_cast<CANChannelsView*>(model->tab("CAN Mapping")->view());
  ASSERT_TRUE(tab);
  Json chans = Json::array();
  for (int i = 0; i < 50; ++i) chans.push_back(Json{{"nm", "Ch" + std::to_string(i)}, {"id", 0x500 + i}, {"sr", 10}});
  tab->import_preset_data(Json{{"chans", chans}});
  ASSERT_TRUE(app->wait_dialog("Confirm"));
  ASSERT_TRUE(app->click("dialogButton_APPEND"));
  ASSERT_EQ(app->app().vq_config().can_channels.channels.size(), 52u);
  ASSERT_TRUE(app->wait_no_popups());

  FakeLogger& fake = app->logger()->logger();
  ASSERT_TRUE(click_bar("config_write_button"));
  QObject* refused = app->wait_dialog("Error Writing");
  ASSERT_TRUE(refused);
  QQuickItem* message = app->shown("dialogMessage");
  EXPECT_TRUE(message && message->property("markup").toString().contains(
                             "CAN Mapping holds 52 channels; this logger takes at most 51."));
  // The logger answers two more status requests, and was sent nothing of the configuration before them.
  ASSERT_TRUE(app->status_requests(2));
  EXPECT_EQ(fake.count("setCanChanCfg"), 0);
  EXPECT_EQ(fake.count("flashCfg"), 0);
  EXPECT_TRUE(app->app().vq_config().can_channels.stale());
  EXPECT_TRUE(model->writeStale());
}

// A write that fails part way (the logger never confirms saving to flash) leaves no fill in the toolbar's
// status: the fill measured the write, which has ended; it is not left half drawn for the rest of the run.
TEST_F(ConfigWiring, AFailedWriteLeavesNoProgressFillInTheToolbar) {
  AppFixtureOptions options = rich_logger();
  // The unanswered command runs out in a moment.
  options.link_timings = quick_link_timings();
  open_screen(std::move(options));
  ASSERT_FALSE(HasFatalFailure());
  QQuickItem* fill = app->shown("progress_fill");
  QQuickItem* status = app->shown("prog_status");
  ASSERT_TRUE(fill && status);
  // The logger goes on streaming meanwhile, so the link stays up: nothing after the write moves the fill.
  app->logger()->logger().stream(50);
  app->logger()->logger().refuse("flashCfg");
  ASSERT_TRUE(open_tab("Race Timing"));
  // The fill of the configuration read at start has had its time.
  ASSERT_TRUE(app->frames_until([&] { return fill->width() == 0; }, "the read's fill gone"));
  app->app().vq_config().lapConfig.set_stale(true);
  model->on_config_modified();
  ASSERT_TRUE(click_bar("config_write_button"));
  double widest = 0;
  ASSERT_TRUE(app->frames_until(
      [&] {
        widest = std::max(widest, fill->width());
        return app->popups() == std::vector<std::string>{"Error Writing"};
      },
      "the write refused"));
  EXPECT_GT(widest, status->width() / 4) << "the write's progress was drawn";
  EXPECT_EQ(fill->width(), 0) << "the fill of the failed write is gone";
  // And stays gone; none of the accent is drawn on the status.
  app->frames(1.0);
  EXPECT_EQ(fill->width(), 0);
  const QImage picture = app->window()->grabWindow();
  const QRectF where = scene_rect(status);
  const double scale = picture.width() / double(app->window()->width());
  EXPECT_NE(picture.pixelColor((QPointF(where.left() + 3, where.center().y()) * scale).toPoint()),
            ColorScheme::to_qcolor(ColorScheme::get_accent()));
}

// A logger of fewer inputs and outputs than the rich one: 4 analog inputs and 2 outputs.
Json smaller_logger() {
  Json sections = FakeLogger::fixture("config/lgxcfg_rich.logger.json");
  sections["capabilities"]["channels"]["analog"] = 4;
  sections["capabilities"]["channels"]["pwm"] = 2;
  return sections;
}

// The text of the dialog shown, once it is.
QString dialog_text(AppFixture& app) {
  QQuickItem* message = app.wait_shown("dialogMessage");
  return message ? message->property("markup").toString() : QString();
}

// The logger answers two more status requests, and was sent none of these commands before them.
void expect_nothing_written(AppFixture& app, std::initializer_list<const char*> commands) {
  EXPECT_TRUE(app.status_requests(2));
  for (const char* name : commands) EXPECT_EQ(app.logger()->logger().count(name), 0) << name;
}

// A configuration file saved from the rich logger (8 analog inputs, 4 outputs, RPM on a pulse input and as
// an OBD-II PID) is opened before the smaller logger is found, so the logger's capabilities were never read.
// WRITE asks the logger for them, then offers to leave out the inputs and outputs it lacks, naming them and
// the channels of one name in the same question, and sends nothing of the configuration until the answer:
// CANCEL sends nothing; WRITE sends exactly the channels the logger has, and the screen then shows those.
TEST_F(ConfigWiring, AFileFromABiggerLoggerIsWrittenAsTheLoggerHoldsOnlyWhenTheUserSaysSo) {
  QTemporaryDir folder;
  const std::string file = folder.path().toStdString() + "/bigger.lgx";
  {
    LgxConfig bigger;
    bigger.fromJsonString(json::read_file(std::string(VELQUIST_FIXTURES_DIR) + "/config/lgxcfg_rich.expected.json"));
    std::ofstream(file) << config_file_text(bigger, Json::object());
  }
  AppFixtureOptions options;
  options.logger.emplace(FakeLogger::with_configuration(smaller_logger()));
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
  ASSERT_FALSE(app->app().vq_api().logger_capabilities()) << "no configuration was read from this logger";
  FakeLogger& fake = app->logger()->logger();
  const auto nothing_written = [&] {
    expect_nothing_written(*app, {"setAnalogCfg", "setPwmCfg", "setGpsCfg", "flashCfg"});
  };

  const QString expected =
      "This logger lacks Analog inputs 5 to 8 and Pulse/analog outputs 3 and 4. The 2 channels named \"RPM\" "
      "(Pulse/RPM Sensors channel 1, OBDII channel 1) are both recorded, the later as \"RPM 2\". Write what it holds and leave those out?";
  ASSERT_TRUE(open_tab("Race Timing"));
  ASSERT_TRUE(click_bar("config_write_button"));
  ASSERT_TRUE(app->wait_dialog(LinkController::WRITE_CUT_TITLE));
  EXPECT_EQ(dialog_text(*app), expected);
  save_screenshot(app->window()->grabWindow(), "config_write_cut_and_twins");
  EXPECT_TRUE(app->app().vq_api().logger_capabilities()) << "the write asked the logger what it holds";
  nothing_written();
  ASSERT_TRUE(app->click("dialogButton_CANCEL"));
  ASSERT_TRUE(app->wait_no_popups());
  nothing_written();
  EXPECT_EQ(app->app().vq_config().analogConfig.channels.size(), 8u);
  EXPECT_TRUE(model->writeStale());

  ASSERT_TRUE(click_bar("config_write_button"));
  ASSERT_TRUE(app->wait_dialog(LinkController::WRITE_CUT_TITLE));
  EXPECT_EQ(dialog_text(*app), expected);
  const QPointer<ConfigTab> analog_tab = model->tab("Analog Sensors");
  ASSERT_TRUE(app->click("dialogButton_WRITE"));
  ASSERT_TRUE(app->wait_no_popups());
  ASSERT_TRUE(app->frames_until([&] { return fake.count("flashCfg") == 1 && !model->writeStale(); }, "written"));
  EXPECT_EQ(fake.count("setAnalogCfg"), 4);
  EXPECT_EQ(fake.count("setPwmCfg"), 2);
  std::vector<std::string> analog_sent;
  for (const Json& command : fake.received_commands()) {
    if (command.contains("setAnalogCfg")) analog_sent.push_back(command["setAnalogCfg"].begin().key());
  }
  EXPECT_EQ(analog_sent, (std::vector<std::string>{"0", "1", "2", "3"}));
  // What was left out is gone here too: the tabs show what the logger holds.
  const LgxConfig& config = app->app().vq_config();
  EXPECT_EQ(config.analogConfig.channels.size(), 4u);
  EXPECT_EQ(config.pwmConfig.channels.size(), 2u);
  EXPECT_EQ(config.timerConfig.channels.size(), 3u);
  ASSERT_TRUE(app->frames_until([&] { return model->tab("Analog Sensors") != analog_tab; }, "the tabs built again"));
  // The tab in view stays in view, built again for the configuration now.
  EXPECT_TRUE(app->frames_until(
      [&] { return model->tab("Race Timing")->view() && app->shown("config_tab_body_Race Timing"); },
      "Race Timing drawn again"));
  EXPECT_EQ(model->tab_titles().at(model->current_index()), "Race Timing");
  ASSERT_TRUE(open_tab("Analog Sensors"));
  auto* analog = qobject_cast<BaseMultiChannelConfigView*>(model->tab("Analog Sensors")->view());
  ASSERT_TRUE(analog);
  EXPECT_EQ(analog->items().size(), 4);
}

// The logger's database holds two tracks this catalogue lacks, and room for two. A third added here makes
// WRITE refuse the database, counting every entry: the tab lists each entry it counts (those the catalogue
// lacks by their id), a trash button there lowers the count, and what is then written is what is shown.
TEST_F(ConfigWiring, RaceTracksListsEveryTrackTheWriteCountsSoTheUserCanRemoveIt) {
  Json sections = FakeLogger::fixture("config/lgxcfg_rich.logger.json");
  sections["capabilities"]["db"]["tracks"] = 2;
  const std::vector<long long> held{sections["trackDb"]["tracks"][0]["id"], sections["trackDb"]["tracks"][1]["id"]};
  AppFixtureOptions options;
  options.logger.emplace(FakeLogger::with_configuration(sections));
  options.tips_seen = true;
  open_screen(std::move(options));
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(open_tab("Race Tracks"));
  // The names the tab's rows show, top to bottom.
  const auto shown_names = [&] {
    QStringList names;
    QQuickItem* body = app->shown("config_tab_body_Race Tracks");
    for (QQuickItem* item : body ? shown_items(body, "track_db_item") : std::vector<QQuickItem*>{}) {
      QQuickItem* name = find_shown(item, "track_row_name");
      names << (name ? name->property("text").toString() : QString());
    }
    return names;
  };
  const QString unknown = QStringLiteral("(Unknown Track) %1");
  const QStringList logger_held{unknown.arg(held[0]), unknown.arg(held[1])};
  ASSERT_TRUE(app->frames_until([&] { return shown_names() == logger_held; }, "the logger's tracks listed by their ids"))
      << shown_names().join(", ").toStdString();
  QQuickItem* notice = in_tab("Race Tracks", "track_collection_notice");
  EXPECT_TRUE(!notice || notice->property("text").toString().isEmpty()) << "no empty notice over a database that holds tracks";

  // A catalogue track added through the dialog: three tracks for two places.
  ASSERT_TRUE(app->click("track_collection_add"));
  QObject* dialog = app->wait_dialog("Add Race Tracks");
  ASSERT_TRUE(dialog);
  auto* content = dialog->property("contentItem").value<QQuickItem*>();
  QQuickItem* offered = nullptr;
  ASSERT_TRUE(app->frames_until([&] { return (offered = find_shown(content, "track_row")) != nullptr; }, "a track offered"));
  const QString added = find_shown(offered, "track_row_name")->property("text").toString();
  ASSERT_TRUE(app->click_item(offered));
  ASSERT_TRUE(app->click("track_collection_add_track"));
  ASSERT_TRUE(app->wait_no_popups());
  ASSERT_TRUE(app->frames_until([&] { return shown_names() == logger_held + QStringList{added}; }, "the track added"))
      << shown_names().join(", ").toStdString();
  const long long added_id = app->app().vq_config().trackDb.tracks.at(2).trackId.value_or(0);

  FakeLogger& fake = app->logger()->logger();
  ASSERT_TRUE(click_bar("config_write_button"));
  ASSERT_TRUE(app->wait_dialog("Error Writing"));
  EXPECT_TRUE(dialog_text(*app).contains("Race Tracks holds 3 tracks; this logger stores at most 2. Remove 1 on the "
                                         "Race Tracks tab."))
      << dialog_text(*app).toStdString();
  expect_nothing_written(*app, {"addTrackDb", "flashCfg"});
  app->press_escape();
  ASSERT_TRUE(app->wait_no_popups());
  EXPECT_EQ(shown_names().size(), 3) << "every track the refusal counts is on the tab";
  save_screenshot(app->window()->grabWindow(), "race_tracks_unknown_tracks");

  // The first track the catalogue lacks, removed by its own trash button.
  QQuickItem* first = shown_items(app->shown("config_tab_body_Race Tracks"), "track_db_item").at(0);
  ASSERT_TRUE(app->click_item(find_shown(first, "track_db_remove")));
  ASSERT_TRUE(app->frames_until([&] { return shown_names() == QStringList{logger_held[1], added}; }, "the track removed"))
      << shown_names().join(", ").toStdString();
  ASSERT_TRUE(click_bar("config_write_button"));
  ASSERT_TRUE(app->frames_until([&] { return fake.count("flashCfg") == 1 && !model->writeStale(); }, "written"));
  std::vector<long long> sent;
  for (const Json& command : fake.received_commands()) {
    if (command.contains("addTrackDb")) sent.push_back(command["addTrackDb"]["track"].value("id", 0LL));
  }
  EXPECT_EQ(sent, (std::vector<long long>{held[1], added_id})) << "written as shown";
}

// New OBD-II channels get names of their own. Two channels of one name, a PID and a preset's, are said
// before anything is written, with where they are: CANCEL sends nothing, WRITE sends them as they are.
TEST_F(ConfigWiring, NewObd2ChannelsAreNamedApartAndTwinsAreWrittenOnlyWhenTheUserSaysSo) {
  open_screen(rich_logger());
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(open_tab("OBDII"));
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(app->click_item(in_tab("OBDII", "add_obd2_channel")));
    ASSERT_TRUE(app->wait_dialog("Add OBDII channel"));
    ASSERT_TRUE(app->click("dialogButton_OK"));
    ASSERT_TRUE(app->wait_no_popups());
  }
  const auto& pids = app->app().vq_config().obd2Config.pids;
  ASSERT_EQ(pids.size(), 5u);
  // The rich configuration has analog inputs named "Unknown" already.
  EXPECT_EQ(pids[3].name, "Unknown 2");
  EXPECT_EQ(pids[4].name, "Unknown 3");

  auto* tab = qobject_cast<OBD2ChannelsView*>(model->tab("OBDII")->view());
  ASSERT_TRUE(tab);
  tab->import_preset_data(Json{{"pids", Json::array({Json{{"nm", "unknown 2"}, {"sr", 5}, {"pid", 12}}})}});
  ASSERT_TRUE(app->wait_dialog("Confirm"));
  ASSERT_TRUE(app->click("dialogButton_APPEND"));
  ASSERT_TRUE(app->wait_no_popups());

  // The logger's own RPM twins (a pulse input and a PID) are said too: the OBD-II list is written whole.
  const QString expected =
      "The 2 channels named \"RPM\" (Pulse/RPM Sensors channel 1, OBDII channel 1) are both recorded, the later "
      "as \"RPM 2\". The 2 channels named \"Unknown 2\" and \"unknown 2\" (OBDII channels 4 and 6) are both "
      "recorded, the later as \"unknown 2 2\". "
      "Write them as they are?";
  FakeLogger& fake = app->logger()->logger();
  ASSERT_TRUE(click_bar("config_write_button"));
  ASSERT_TRUE(app->wait_dialog(LinkController::WRITE_TWINS_TITLE));
  EXPECT_EQ(dialog_text(*app), expected);
  save_screenshot(app->window()->grabWindow(), "config_write_twins");
  expect_nothing_written(*app, {"setObd2Cfg", "flashCfg"});
  ASSERT_TRUE(app->click("dialogButton_CANCEL"));
  ASSERT_TRUE(app->wait_no_popups());
  expect_nothing_written(*app, {"setObd2Cfg", "flashCfg"});
  EXPECT_TRUE(model->writeStale());

  ASSERT_TRUE(click_bar("config_write_button"));
  ASSERT_TRUE(app->wait_dialog(LinkController::WRITE_TWINS_TITLE));
  EXPECT_EQ(dialog_text(*app), expected);
  ASSERT_TRUE(app->click("dialogButton_WRITE"));
  ASSERT_TRUE(app->wait_no_popups());
  ASSERT_TRUE(app->frames_until([&] { return fake.count("flashCfg") == 1 && !model->writeStale(); }, "written"));
  std::vector<std::string> sent;
  for (const Json& command : fake.received_commands()) {
    if (command.contains("setObd2Cfg")) sent.push_back(command["setObd2Cfg"]["pids"].at(0).at("nm"));
  }
  EXPECT_EQ(sent, (std::vector<std::string>{"RPM", "Coolant", "OilTemp", "Unknown 2", "Unknown 3", "unknown 2"}));
}

// The rich configuration as a file holds it, with the OBD-II RPM named apart from the pulse input's, so a
// write of it asks nothing about channels of one name; `change` shapes it further before it is saved.
std::string rich_file(const QTemporaryDir& folder, const std::string& name,
                      const std::function<void(LgxConfig&)>& change = {}) {
  LgxConfig cfg;
  cfg.fromJsonString(json::read_file(std::string(VELQUIST_FIXTURES_DIR) + "/config/lgxcfg_rich.expected.json"));
  cfg.obd2Config.pids[0].name = "EngineRPM";
  if (change) change(cfg);
  const std::string path = folder.path().toStdString() + "/" + name;
  std::ofstream(path) << config_file_text(cfg, Json::object());
  return path;
}

// The names of the configuration commands the logger received (set... commands, track entries, the commit).
std::vector<std::string> written_names(FakeLogger& fake) {
  std::vector<std::string> out;
  for (const std::string& name : fake.received_names()) {
    if ((name.rfind("set", 0) == 0 && name != "setTelemetry") || name == "addTrackDb" || name == "flashCfg") {
      out.push_back(name);
    }
  }
  return out;
}

std::size_t set_commands(FakeLogger& fake) {
  const auto names = written_names(fake);
  return static_cast<std::size_t>(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n != "flashCfg"; }));
}

// The read the user asks for (READ), or the one at connection, gets the logger's capabilities late: meanwhile a
// configuration file is opened. The read's result is dropped with a notice, the opened configuration stays,
// and WRITE sends its sections.
TEST_F(ConfigWiring, AReadThatEndsAfterAFileWasOpenedLeavesTheFileAndWriteSendsIt) {
  for (const bool at_connection : {false, true}) {
    SCOPED_TRACE(at_connection ? "the read at connection" : "READ");
    QTemporaryDir folder;
    const std::string file = folder.path().toStdString() + "/mine.lgx";
    {
      LgxConfig mine;
      mine.fromJsonString(json::read_file(std::string(VELQUIST_FIXTURES_DIR) + "/config/lgxcfg_minimal.expected.json"));
      mine.analogConfig.channels[0].name = "FileOil";
      mine.obd2Config.pids[0].name = "EngineRPM";  // no channels of one name to ask about
      std::ofstream(file) << config_file_text(mine, Json::object());
    }
    const Json capabilities = FakeLogger::fixture("config/lgxcfg_minimal.logger.json").at("capabilities");
    AppFixtureOptions options;
    options.tips_seen = true;
    // At connection the logger answers the capabilities question only when the test lets it.
    if (at_connection) {
      options.logger->refuse("getCapabilities");
      options.logger_connects = false;
    }
    app = std::make_unique<AppFixture>(std::move(options));
    ASSERT_TRUE(app->start());
    FakeLogger& fake = app->logger()->logger();
    ASSERT_TRUE(app->nav(VelquistApp::VIEW_CONFIG));
    screen = app->app()._get_main_screen(VelquistApp::VIEW_CONFIG);
    model = screen ? screen->property("model").value<ConfigViewModel*>() : nullptr;
    ASSERT_TRUE(model);
    const auto asked = [&](int n) {
      return app->frames_until([&] { return fake.count("getCapabilities") >= n; }, "the capabilities asked");
    };
    if (at_connection) {
      ASSERT_TRUE(app->frames_until(
          [&] { return app->app().toolbar()->status_text() == "Reading configuration"; }, "the read at connection"));
      ASSERT_TRUE(asked(1));
    } else {
      ASSERT_TRUE(app->frames_until([&] { return model->loaded(); }, "the logger's tabs"));
      ASSERT_TRUE(open_tab("Race Timing"));
      const int before = fake.count("getCapabilities");
      fake.refuse("getCapabilities");
      ASSERT_TRUE(click_bar("config_read_button"));
      ASSERT_TRUE(asked(before + 1));
    }
    model->load({QString::fromStdString(file)});
    ASSERT_TRUE(app->frames_until([&] { return app->log().contains("ConfigView: configuration file loaded"); },
                                  "the file opened"));
    // The logger answers now, late; the read goes on and ends.
    fake.reply("getCapabilities", Json{{"capabilities", capabilities}});
    app->logger()->send_line(Json{{"capabilities", capabilities}}.dump());
    ASSERT_TRUE(app->wait_dialog("Configuration Kept"));
    EXPECT_EQ(dialog_text(*app).toStdString(),
              "The configuration was opened or changed while the logger's was being read: it stays as it is, and "
              "the logger's was not taken. Press Read to read the logger's again.");
    EXPECT_EQ(app->app().vq_config().analogConfig.channels[0].name, "FileOil");
    EXPECT_TRUE(app->app().vq_config().stale());
    EXPECT_TRUE(model->writeStale());
    ASSERT_TRUE(app->click("dialogButton_OK"));
    ASSERT_TRUE(app->wait_no_popups());

    fake.clear_received();
    if (at_connection) {
      ASSERT_TRUE(open_tab("Race Timing"));
    }
    ASSERT_TRUE(click_bar("config_write_button"));
    ASSERT_TRUE(app->frames_until([&] { return fake.count("flashCfg") == 1 && !model->writeStale(); }, "written"));
    EXPECT_EQ(fake.count("setAnalogCfg"), 8);
    EXPECT_EQ(set_commands(fake), 33u) << "every section of the file the logger holds";
    EXPECT_FALSE(app->app().vq_config().stale());
    app.reset();
  }
}

// The rich logger's file on a logger that holds only the sections every logger has, its inputs and a GPS:
// the write leaves out the sections the logger lacks, naming them, and sends only what it holds once the user
// agrees. Driven through the test control, as a script drives the program: open, write, the dialog's button.
TEST_F(ConfigWiring, ARichFileIsWrittenToAMinimalLoggerAsItHoldsOnlyTheSectionsItHas) {
  AppFixtureOptions options;
  options.logger.emplace(FakeLogger::with_minimal_capabilities(FakeLogger::fixture("config/lgxcfg_rich.logger.json")));
  options.tips_seen = true;
  open_screen(std::move(options));
  ASSERT_FALSE(HasFatalFailure());
  QTemporaryDir folder;
  const std::string file = rich_file(folder, "rich.lgx");
  FakeLogger& fake = app->logger()->logger();
  VelquistApp& program = app->app();
  program.run_test_command(QString::fromStdString("config open " + file));
  ASSERT_TRUE(app->frames_until([&] { return app->log().contains("ConfigView: configuration file loaded"); },
                                "the file opened"));
  ASSERT_TRUE(app->wait_no_popups());
  ASSERT_TRUE(open_tab("Race Timing"));
  fake.clear_received();

  program.run_test_command("config write");
  ASSERT_TRUE(app->wait_dialog(LinkController::WRITE_CUT_TITLE));
  EXPECT_EQ(dialog_text(*app).toStdString(),
            "This logger lacks driver identification, tyre pressure sensors, CAN channel slots, a script store, a "
            "track store, Wi-Fi, automatic logging and camera control. Write what it holds and leave those out?");
  program.run_test_command("popups");
  EXPECT_TRUE(app->log().contains(std::string("VelquistApp: popups: ") + LinkController::WRITE_CUT_TITLE));
  expect_nothing_written(*app, {"setConnCfg", "setDriverIdCfg", "flashCfg"});

  program.run_test_command("popup press WRITE");
  ASSERT_TRUE(app->frames_until([&] { return fake.count("flashCfg") == 1 && !model->writeStale(); }, "written"));
  std::vector<std::string> expected{"setConnCfg", "setGpsCfg", "setLapCfg", "setLapCfg"};
  expected.insert(expected.end(), 6, "setImuCfg");
  expected.insert(expected.end(), 8, "setAnalogCfg");
  expected.insert(expected.end(), 3, "setTimerCfg");
  expected.insert(expected.end(), 3, "setGpioCfg");
  expected.insert(expected.end(), 4, "setPwmCfg");
  expected.push_back("setCanCfg");
  expected.insert(expected.end(), 3, "setObd2Cfg");
  expected.push_back("setTrackCfg");
  expected.push_back("flashCfg");
  EXPECT_EQ(written_names(fake), expected);
  // The screen takes what was written: the tabs of the logger's sections.
  ASSERT_TRUE(app->frames_until([&] { return !model->tab("Driver ID"); }, "the tabs of what the logger holds"));
  EXPECT_EQ(model->tab_titles().join(", ").toStdString(),
            "Setup, App Preferences, Race Tracks, GPS, Race Timing, Analog Sensors, Pulse/RPM Sensors, Digital In/Out, "
            "Accel/Gyro, Pulse/Analog Out, CAN Bus, OBDII, Automatic Control, Wireless, Telemetry, Logs, Firmware");
  EXPECT_FALSE(program.vq_config().stale());
}

// A file of ten analog inputs whose automatic logging starts on Analog10 and whose camera starts on Analog9,
// written to a logger of eight: the offer says both rules are switched off, and they are, in what is written
// and on the Automatic Control tab.
TEST_F(ConfigWiring, RulesOnInputsTheLoggerLacksAreSwitchedOffInWhatIsWritten) {
  open_screen(rich_logger());
  ASSERT_FALSE(HasFatalFailure());
  QTemporaryDir folder;
  const std::string file = rich_file(folder, "ten.lgx", [](LgxConfig& c) {
    c.capabilities.channels.analog = 10;
    c.analogConfig.channelCount = 10;
    c.analogConfig.channels.resize(10);
    c.analogConfig.channels[8].name = "Analog9";
    c.analogConfig.channels[8].sampleRate = 10;
    c.analogConfig.channels[9].name = "Analog10";
    c.analogConfig.channels[9].sampleRate = 10;
    c.sd_logging_control_config.channel = "Analog10";
    c.sd_logging_control_config.enabled = true;
    c.camera_control_config.channel = "Analog9";
    c.camera_control_config.enabled = true;
  });
  model->load({QString::fromStdString(file)});
  ASSERT_TRUE(app->frames_until([&] { return app->log().contains("ConfigView: configuration file loaded"); },
                                "the file opened"));
  ASSERT_EQ(app->app().vq_config().analogConfig.channels.size(), 10u);
  ASSERT_TRUE(app->wait_no_popups());
  ASSERT_TRUE(open_tab("Race Timing"));
  FakeLogger& fake = app->logger()->logger();
  fake.clear_received();
  ASSERT_TRUE(click_bar("config_write_button"));
  ASSERT_TRUE(app->wait_dialog(LinkController::WRITE_CUT_TITLE));
  EXPECT_EQ(dialog_text(*app).toStdString(),
            "This logger lacks Analog inputs 9 and 10. Automatic logging starts on Analog10, which stays out: it is "
            "switched off. Camera control starts on Analog9, which stays out: it is switched off. Write what it "
            "holds and leave those out?");
  ASSERT_TRUE(app->click("dialogButton_WRITE"));
  ASSERT_TRUE(app->wait_no_popups());
  ASSERT_TRUE(app->frames_until([&] { return fake.count("flashCfg") == 1 && !model->writeStale(); }, "written"));
  Json sd;
  Json camera;
  for (const Json& command : fake.received_commands()) {
    if (command.contains("setSdLogCtrlCfg")) sd = command["setSdLogCtrlCfg"]["sdLogCtrlCfg"];
    if (command.contains("setCamCtrlCfg")) camera = command["setCamCtrlCfg"]["camCtrlCfg"];
  }
  EXPECT_EQ(sd.value("channel", ""), "Analog10");
  EXPECT_EQ(sd.value("en", Json(true)), Json(false));
  EXPECT_EQ(camera.value("channel", ""), "Analog9");
  EXPECT_EQ(camera.value("en", Json(true)), Json(false));
  EXPECT_EQ(fake.count("setAnalogCfg"), 8);
  EXPECT_FALSE(app->app().vq_config().sd_logging_control_config.is_enabled());

  ASSERT_TRUE(open_tab("Automatic Control"));
  for (const char* name : {"sd_logging_switch", "camera_switch"}) {
    QQuickItem* toggle = nullptr;
    ASSERT_TRUE(app->frames_until([&] { return (toggle = in_tab("Automatic Control", name)) != nullptr; }, name));
    EXPECT_FALSE(toggle->property("checked").toBool()) << name;
  }
}

// Edits made while a write runs are not written by it: they stay to be written, and the Write button says so.
// What the write sent, and did not change meanwhile, is written.
TEST_F(ConfigWiring, AnEditMadeWhileTheWriteRunsStaysToBeWritten) {
  open_screen(rich_logger());
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(open_tab("Race Timing"));
  VelquistApp& program = app->app();
  FakeLogger& fake = app->logger()->logger();
  program.run_test_command("config edit analogCfg 0 rate 10");
  program.run_test_command("config edit analogCfg 1 rate 10");
  // The logger takes its time over the second channel.
  fake.refuse("setAnalogCfg");
  fake.clear_received();
  ASSERT_TRUE(click_bar("config_write_button"));
  ASSERT_TRUE(app->frames_until([&] { return fake.count("setAnalogCfg") >= 1; }, "the first channel sent"));
  program.run_test_command("config edit analogCfg 1 rate 25");
  program.run_test_command("config edit gpioCfg 0 rate 5");
  fake.reply("setAnalogCfg", Json{{"setAnalogCfg", 1}});
  app->logger()->send_line(R"({"setAnalogCfg":1})");
  ASSERT_TRUE(app->frames_until([&] { return fake.count("flashCfg") == 1; }, "written"));
  ASSERT_TRUE(app->frames_until([&] { return app->log().contains("VelquistApp: Config written"); }, "written"));
  const LgxConfig& config = program.vq_config();
  EXPECT_FALSE(config.analogConfig.channels[0].stale) << "sent and unchanged";
  EXPECT_TRUE(config.analogConfig.channels[1].stale) << "changed after it was sent";
  EXPECT_TRUE(config.gpioConfig.channels[0].stale) << "changed while the write ran";
  EXPECT_TRUE(app->frames_until([&] { return model->writeStale(); }, "the Write button on"));
}

// A configuration file saved on a machine whose setup wizard had not run yet says the wizard is to come:
// opened here, where it ran, it leaves it done, so it does not come back at the next start.
TEST_F(ConfigWiring, AnOpenedFileLeavesThisMachinesSetupWizardDone) {
  open_screen(rich_logger());
  ASSERT_FALSE(HasFatalFailure());
  auto& prefs = app->app().settings().userPrefs();
  ASSERT_EQ(prefs.get_pref("setup", "setup_enabled", ""), "False");
  QTemporaryDir folder;
  const std::string file = folder.path().toStdString() + "/fresh_machine.lgx";
  Json exported = prefs.export_prefs();
  exported["general_prefs"]["setup"]["setup_enabled"] = "True";
  exported["general_prefs"]["preferences"]["distance_units"] = "km";
  std::ofstream(file) << config_file_text(app->app().vq_config(), exported);
  model->load({QString::fromStdString(file)});
  ASSERT_TRUE(app->frames_until([&] { return app->log().contains("ConfigView: configuration file loaded"); },
                                "the file opened"));
  EXPECT_EQ(prefs.get_pref("preferences", "distance_units", ""), "km") << "the shared preferences are taken";
  EXPECT_EQ(prefs.get_pref("setup", "setup_enabled", ""), "False");
}

// A firmware update that fails while another screen is shown is told there.
TEST(ConfigWiringReports, AFailedFirmwareUpdateIsShownOnTheScreenInView) {
  AppFixture app(rich_logger());
  ASSERT_TRUE(app.start());
  ASSERT_EQ(app.current_screen(), VelquistApp::VIEW_HOME);
  QTemporaryDir folder;
  const std::string image = folder.path().toStdString() + "/VelquistProR3_2.18.0.ihex";
  std::ofstream(image) << ":10000000not a hex record\n";
  ASSERT_TRUE(app.app().firmware_management().start_update(image));
  QObject* dialog = app.wait_dialog("Error Loading");
  ASSERT_TRUE(dialog);
  EXPECT_EQ(app.current_screen(), VelquistApp::VIEW_HOME);
  EXPECT_TRUE(app.frames_until([&] { return !app.app().firmware_management().busy(); }, "the update ended"));
}

// A session store that failed to open: the session-manager button says so instead of asking to wait.
TEST(ConfigWiringReports, TheSessionManagerButtonSaysTheStoreFailedToOpen) {
  AppFixtureOptions options;
  options.logger.reset();
  options.store_opens = false;
  options.tips_seen = true;
  AppFixture app(std::move(options));
  // The store's file is a folder: it cannot be opened.
  fs::create_directories(fs::path(app.user_dir()) / "datastore.sq3" / "x");
  QStringList toasts;
  QObject listening;
  QObject::connect(Toast::instance(), &Toast::shown, &listening, [&](const QString& t) { toasts << t; });
  // Told with its reason: "The session store could not be opened: <why>".
  const QString failed = "The session store could not be opened: ";
  const auto told = [&] {
    return std::any_of(toasts.begin(), toasts.end(), [&](const QString& t) { return t.startsWith(failed); });
  };
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_ANALYSIS));
  ASSERT_TRUE(side_menu_closed(app));
  // The screen says it once when it is first shown; the button says it again.
  ASSERT_TRUE(app.frames_until(told, "the screen telling the failure"));
  toasts.clear();
  // The laps panel's (+), the session manager's button.
  ASSERT_TRUE(app.click("add_session"));
  EXPECT_TRUE(app.frames_until(told, "the button telling the failure"));
  EXPECT_FALSE(toasts.contains("Please wait, datastore initializing"));
}

}  // namespace config_wiring_test

