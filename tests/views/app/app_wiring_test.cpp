// The application as it wires itself: the real object graph, its screens and its window (offscreen), the
// fake logger on a pseudo-terminal and a fresh user data folder, driven through the side menu, the
// Escape key and clicks on what is shown.
#include "support/ui/app_fixture.h"
#include "support/fake_logger.h"
#include "support/log_capture.h"
#include "support/pulled_transport.h"
#include "support/ui/input.h"
#include "support/wait.h"

#include "analysis/analysis_screen_model.h"
#include "api/lgxapi.h"
#include "help/help_info.h"
#include "views/analysis/analysis_view.h"
#include "views/app/main_screen_manager.h"
#include "util/colorsequence.h"
#include "util/json.h"
#include "util/log.h"
#include "views/app/velquist_app.h"
#include "views/configuration/lgx/config_view_model.h"
#include "views/dashboard/dashboard_customization.h"
#include "views/analysis/analysis_page.h"
#include "views/dashboard/dashboard_view.h"
#include "widgets/gauges/analog_gauge.h"
#include "widgets/gauges/digital_gauge.h"
#include "widgets/gauges/lap_time_gauge.h"
#include "widgets/gauges/time_delta_gauge.h"
#include "dashboard/live_lap.h"
#include "dashboard/lap_data.h"
#include "support/ui/render.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>

using namespace velquist;
using namespace velquist::test;

namespace app_wiring_test {

bool has(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The dashboard, its track setup question put away, then its gear menu's "More Settings": the dashboard's
// preferences dialog shown.
bool open_dashboard_preferences(AppFixture& app) {
  return app.nav(VelquistApp::VIEW_DASH) && app.wait_dialog("Race track setup") && (app.press_escape(), true) &&
         app.frames_until([&] { return !has(app.popups(), "Race track setup"); }, "the dialog closed") &&
         app.click("preferences_button") && app.click("menu_more_settings") && app.wait_shown("dashboard_preferences");
}

TEST(AppWiringTest, StartsConnectedToTheLoggerOnTheHomeScreen) {
  AppFixture app;
  ASSERT_TRUE(app.start());
  EXPECT_EQ(app.current_screen(), VelquistApp::VIEW_HOME);
  EXPECT_TRUE(app.app().vq_api().connected());
  EXPECT_GE(app.logger()->logger().count("getVer"), 1);
  EXPECT_TRUE(app.shown("screen_home"));
  EXPECT_EQ(app.popups(), std::vector<std::string>{});

  // The side menu's values reach their screens.
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_STATUS));
  EXPECT_TRUE(app.shown("screen_status"));
  EXPECT_FALSE(app.shown("screen_home"));
}

// The highest streaming rate the logger was asked for.
int fastest_rate_asked(const FakeLogger& fake) {
  int fastest = 0;
  for (const Json& command : fake.received_commands()) {
    const Json& rate = json::get_or_null(json::get_or_null(command, "setTelemetry"), "rate");
    if (rate.is_number()) fastest = std::max(fastest, rate.get<int>());
  }
  return fastest;
}

// The screens not shown yet are built in the idle frames after start-up, after the start screen is shown,
// and hidden: until shown, none asks the logger or the store for anything (the dashboard asks for no faster
// rate, the analysis screen neither lists the stored sessions nor restores its pages). Shown, they do.
TEST(AppWiringTest, TheScreensNotShownYetAreBuiltHiddenAndAskNothingUntilShown) {
  // A logger that streams at the rate it is sent, not logging.
  FakeLogger logger = FakeLogger::with_driving_data();
  Json configuration = FakeLogger::fixture("config/lgxcfg_minimal.logger.json");
  configuration["capabilities"]["flags"] = FakeLogger::default_capabilities()["flags"];
  logger.serve_configuration(configuration);
  logger.set_status(FakeLogger::logging_status(0));
  AppFixtureOptions options;
  options.logger.emplace(std::move(logger));
  AppFixture app(std::move(options));
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.screens_prepared());
  ASSERT_EQ(app.current_screen(), VelquistApp::VIEW_HOME);
  MainScreenManager& screens = *app.app().screen_manager();
  for (const char* view : {VelquistApp::VIEW_DASH, VelquistApp::VIEW_ANALYSIS, VelquistApp::VIEW_CONFIG, VelquistApp::VIEW_STATUS}) {
    ASSERT_TRUE(screens.screen(view)) << view;
    EXPECT_FALSE(screens.screen(view)->isVisible()) << view;
  }
  EXPECT_FALSE(screens.has_screen(VelquistApp::VIEW_SETUP)) << "the wizard is built only when shown";
  // The start screen came first.
  const std::vector<std::string> steps = app.log().starting_with("VelquistApp: ");
  const auto shown = std::find(steps.begin(), steps.end(), "VelquistApp: showing home");
  const auto built = std::find_if(steps.begin(), steps.end(), [](const std::string& line) {
    return line.rfind("VelquistApp: prepared ", 0) == 0;
  });
  ASSERT_NE(shown, steps.end());
  ASSERT_NE(built, steps.end());
  EXPECT_LT(shown, built);

  // Nothing asked: a command sent after the screens were built reaches the logger after anything they sent.
  FakeLogger& fake = app.logger()->logger();
  app.app().vq_api().sendCommand(Json{{"marker", 1}});
  ASSERT_TRUE(app.frames_until([&] { return fake.count("marker") == 1; }, "the marker"));
  EXPECT_LE(fastest_rate_asked(fake), 1) << "no faster rate for a hidden dashboard";
  auto* dash = app.app().dashboard();
  ASSERT_TRUE(dash);
  EXPECT_TRUE(dash->is_prepared());
  EXPECT_FALSE(dash->is_set_up());
  auto* analysis = qobject_cast<AnalysisView*>(screens.screen(VelquistApp::VIEW_ANALYSIS));
  ASSERT_TRUE(analysis);
  EXPECT_FALSE(analysis->model()->initialized()) << "the pages are restored when the screen is first shown";
  EXPECT_EQ(analysis->model()->session_list().datastore, nullptr) << "the sessions are listed once it is shown";
  EXPECT_FALSE(analysis->model()->pages().empty()) << "its pages are built ahead";
  EXPECT_TRUE(app.app().settings().userPrefs().get_pref_section("analysis")->empty())
      << "nothing of its pages is stored before it is shown";

  // Shown, each starts: the dashboard asks for the faster rate, the analysis screen lists and restores.
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_DASH));
  EXPECT_EQ(app.app().dashboard(), dash) << "the screen built ahead is the one shown";
  ASSERT_TRUE(app.frames_until([&] { return fastest_rate_asked(fake) == 50; }, "the dashboard's rate asked for"));
  EXPECT_TRUE(dash->is_set_up());
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_ANALYSIS));
  ASSERT_TRUE(app.frames_until(
      [&] { return analysis->model()->initialized() && analysis->model()->session_list().datastore; },
      "the analysis screen started"));
}

// A screen built ahead is made over several turns of the event loop, and input in between is answered:
// the side menu opens while the dashboard is under way. A screen asked for before it is built opens at
// once, the one under way finished then, the others built then; the building ahead goes on after.
TEST(AppWiringTest, InputIsAnsweredWhileTheScreensAreBuiltAhead) {
  AppFixtureOptions options;
  // start() returns once the start screen shows, before the screens are built ahead.
  options.logger_connects = false;
  options.wait_for_store = false;
  AppFixture app(std::move(options));
  ASSERT_TRUE(app.start());
  QQuickItem* menu_button = app.wait_shown("menu_button");
  QObject* drawer = app.shown("navigation_drawer")->property("controller").value<QObject*>();
  ASSERT_TRUE(menu_button && drawer);
  MainScreenManager& screens = *app.app().screen_manager();
  auto under_way = [&](const char* view) {
    return app.frames_until([&] { return app.app().building_ahead() == view; }, std::string(view) + " under way");
  };

  // Asked for while under way: shown at once, with its first page.
  ASSERT_TRUE(under_way(VelquistApp::VIEW_DASH));
  EXPECT_FALSE(screens.has_screen(VelquistApp::VIEW_DASH));
  app.app()._show_main_view(VelquistApp::VIEW_DASH);
  EXPECT_EQ(app.current_screen(), VelquistApp::VIEW_DASH);
  DashboardView* dash = app.app().dashboard();
  ASSERT_TRUE(dash);
  EXPECT_TRUE(dash->isVisible());
  EXPECT_TRUE(dash->is_prepared());
  EXPECT_NE(app.app().building_ahead(), VelquistApp::VIEW_DASH);

  // The next one is built ahead after it; a click between two of its turns is answered.
  ASSERT_TRUE(under_way(VelquistApp::VIEW_ANALYSIS));
  test::click_item(menu_button);
  EXPECT_NE(drawer->property("state").toString(), "close") << "the click is answered between two turns of the build";
  EXPECT_EQ(app.app().building_ahead(), VelquistApp::VIEW_ANALYSIS);
  ASSERT_TRUE(app.frames_until([&] { return drawer->property("state").toString() == "open"; }, "the side menu open"));

  // Asked for before its turn: built and shown at once.
  app.app()._show_main_view(VelquistApp::VIEW_STATUS);
  EXPECT_EQ(app.current_screen(), VelquistApp::VIEW_STATUS);
  EXPECT_TRUE(app.shown("screen_status"));

  ASSERT_TRUE(app.screens_prepared());
  for (const char* view : {VelquistApp::VIEW_DASH, VelquistApp::VIEW_ANALYSIS, VelquistApp::VIEW_CONFIG, VelquistApp::VIEW_HOME}) {
    EXPECT_TRUE(screens.screen(view)) << view;
  }
  EXPECT_EQ(app.app().dashboard(), dash) << "the screen finished on demand is the one kept";
  EXPECT_EQ(app.log().count_containing("could not build screen"), 0u);
}

}  // namespace app_wiring_test

namespace app_wiring_test {

// First start, the wizard's EXIT: "Continue setup next time?" and OK (or NO THANKS) go home with no
// dialog left over the home screen.
TEST(AppWiringTest, TheWizardsExitLeavesNoDialog) {
  for (const char* answer : {"dialogButton_OK", "dialogButton_NO THANKS"}) {
    AppFixtureOptions options;
    options.first_start = true;
    AppFixture app(options);
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.click("setup_exit"));
    ASSERT_TRUE(app.wait_dialog("Skip")) << answer;
    ASSERT_TRUE(app.click(answer));
    ASSERT_TRUE(app.wait_screen(VelquistApp::VIEW_HOME)) << answer;
    EXPECT_TRUE(app.wait_no_popups()) << answer;
    EXPECT_EQ(app.popups(), std::vector<std::string>{}) << answer;
  }
}

// An empty store: the analysis screen opens the session manager by itself. Escape closes the manager
// and stays; a second Escape hides the laps panel, a third goes home.
TEST(AppWiringTest, EscapeClosesTheTopmostFirst) {
  AppFixture app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_ANALYSIS));
  ASSERT_TRUE(app.wait_shown("session_manager"));
  // The test control's Escape is a key press on the window like any other.
  app.app().run_test_command("key Escape");
  ASSERT_TRUE(app.gone("session_manager"));
  app.frames(1.0);
  EXPECT_EQ(app.current_screen(), VelquistApp::VIEW_ANALYSIS);
  // Opened again from the laps panel, closed from the keyboard.
  ASSERT_TRUE(app.click("add_session"));
  ASSERT_TRUE(app.wait_shown("session_manager"));
  app.press_escape();
  ASSERT_TRUE(app.gone("session_manager"));
  app.frames(1.0);
  EXPECT_EQ(app.current_screen(), VelquistApp::VIEW_ANALYSIS);
  // The screen's welcome tip takes no keys.
  EXPECT_EQ(app.popups(), std::vector<std::string>{"helpBubble_analysis_welcome"});
  auto* flyin = app.shown("laps_flyin");
  ASSERT_TRUE(flyin);
  app.press_escape();
  EXPECT_TRUE(app.frames_until([&] { return flyin->property("is_hidden").toBool(); }, "the laps panel hidden"));
  EXPECT_EQ(app.current_screen(), VelquistApp::VIEW_ANALYSIS);
  app.press_escape();
  EXPECT_TRUE(app.wait_screen(VelquistApp::VIEW_HOME));
  EXPECT_TRUE(app.wait_no_popups()) << "the tip went with its screen";
}

// Leaving a screen by any route takes its dialogs and menus with it.
TEST(AppWiringTest, LeavingAScreenLeavesNoneOfItsDialogs) {
  AppFixture app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_ANALYSIS));
  ASSERT_TRUE(app.wait_shown("session_manager"));
  // The side menu over the dialog is out of reach; the test control's "nav" is the other route.
  app.app().run_test_command("nav config");
  ASSERT_TRUE(app.wait_screen(VelquistApp::VIEW_CONFIG));
  EXPECT_TRUE(app.wait_no_popups());

  // The analysis gear menu: Import Log closes it and opens the manager on "Import Logs".
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_ANALYSIS));
  // The laps panel, shown, lies over the gear: its handle slides it out.
  QQuickItem* flyin = app.wait_shown("laps_flyin");
  ASSERT_TRUE(flyin);
  ASSERT_TRUE(app.click_item(flyin->findChild<QQuickItem*>("handle")));
  ASSERT_TRUE(app.frames_until([&] { return flyin->property("is_hidden").toBool(); }, "the laps panel hidden"));
  ASSERT_TRUE(app.click("preferences_button"));
  ASSERT_TRUE(app.frames_until([&] { return has(app.popups(), "analysis_menu"); }, "the menu"));
  ASSERT_TRUE(app.click("menu_import_log"));
  ASSERT_TRUE(app.wait_shown("session_manager"));
  EXPECT_TRUE(app.frames_until([&] { return !has(app.popups(), "analysis_menu"); }, "the menu closed"));
  app.press_escape();
  EXPECT_TRUE(app.gone("session_manager"));
  // Escape with the menu open closes the menu only.
  ASSERT_TRUE(app.click("preferences_button"));
  ASSERT_TRUE(app.frames_until([&] { return has(app.popups(), "analysis_menu"); }, "the menu"));
  app.press_escape();
  EXPECT_TRUE(app.frames_until([&] { return !has(app.popups(), "analysis_menu"); }, "the menu closed"));
  EXPECT_EQ(app.current_screen(), VelquistApp::VIEW_ANALYSIS);
  // The menu left open goes with its screen too.
  ASSERT_TRUE(app.click("preferences_button"));
  ASSERT_TRUE(app.frames_until([&] { return has(app.popups(), "analysis_menu"); }, "the menu"));
  app.app().run_test_command("nav status");
  ASSERT_TRUE(app.wait_screen(VelquistApp::VIEW_STATUS));
  EXPECT_TRUE(app.wait_no_popups());
}

}  // namespace app_wiring_test

namespace app_wiring_test {

// The dashboard with a logger that has a fix and no catalogue track near it: "Race track setup" and the
// dashboard's tip. Escape closes the dialog and stays; the tip goes with the screen. The test control's
// "popups" names what is shown.
TEST(AppWiringTest, TheDashboardsDialogAndTipGoTheirWay) {
  AppFixture app(AppFixtureOptions::with_rich_logger());
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_DASH));
  ASSERT_TRUE(app.frames_until([&] { return has(app.popups(), "helpBubble_dashboard_gauge_help"); }, "the tip"));
  // The tip goes 30 s later on the test's clock, and the track setup comes with a status of the logger,
  // which arrives in real time: waiting a frame a pass could run the tip out first. So the clock moves
  // one frame per status that reaches the screen (the dashboard opens the dialog on the next frame).
  int statuses = 0;
  const ListenerHandle counting = app.app().status_pump().add_listener([&](const Json&) { ++statuses; });
  int framed = 0;
  const bool offered = wait_until(
      [&] {
        for (; framed < statuses; ++framed) app.frames(AppFixture::FRAME);
        return has(app.popups(), "Race track setup");
      },
      std::chrono::seconds(30), "the track setup offered");
  app.app().status_pump().remove_listener(counting);
  ASSERT_TRUE(offered);
  ASSERT_TRUE(has(app.popups(), "helpBubble_dashboard_gauge_help"));
  app.press_escape();
  ASSERT_TRUE(app.frames_until([&] { return !has(app.popups(), "Race track setup"); }, "the dialog closed"));
  EXPECT_EQ(app.current_screen(), VelquistApp::VIEW_DASH);
  app.app().run_test_command("popups");
  EXPECT_EQ(app.log().starting_with("VelquistApp: popups: ").back(), "VelquistApp: popups: helpBubble_dashboard_gauge_help")
      << "the tip stays";

  ASSERT_TRUE(app.nav(VelquistApp::VIEW_CONFIG));
  EXPECT_TRUE(app.wait_no_popups());
  app.app().run_test_command("popups");
  EXPECT_TRUE(app.log().contains("VelquistApp: popups: "));
}

// EXIT hides the window at once, before the stop round ends and the screens and the engine are deleted;
// a page's save put off a moment before it (its frame clock stops with the quit) is still written.
TEST(AppWiringTest, ExitHidesTheWindowAtOnceAndKeepsTheSavesPutOffBeforeIt) {
  AppFixture app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_DASH));
  DashboardView* dash = app.app().dashboard();
  ASSERT_TRUE(dash);
  ASSERT_TRUE(app.frames_until([&] { return dash->current_screen() != nullptr; }, "a page"));
  auto* page = dynamic_cast<BaseConfigurableAnalysisPage*>(dash->current_screen());
  ASSERT_TRUE(page);
  const std::string key = page->page_key;
  QQuickWindow* window = app.window();
  ASSERT_TRUE(window->isVisible());
  int quits_when_hidden = -1;
  QObject::connect(window, &QWindow::visibleChanged, window, [&](bool visible) {
    if (!visible && quits_when_hidden < 0) quits_when_hidden = app.quits();
  });

  page->set_dash_name("Renamed at quit");
  page->schedule_save_config();
  app.app()._shutdown_app();
  EXPECT_FALSE(window->isVisible()) << "hidden at once";
  EXPECT_EQ(quits_when_hidden, 0) << "before the quit";
  ASSERT_TRUE(wait_until([&] { return app.quits() == 1; }, 30s, "the quit"));
  ASSERT_TRUE(app.app().on_stop());
  app.end_app();

  std::ifstream in(app.user_dir() + "/prefs.json");
  ASSERT_TRUE(in) << "the preferences file";
  const Json prefs = Json::parse(in);
  Json entry = json::get_or_null(json::get_or_null(prefs, "dashboard"), key);
  if (entry.is_string()) entry = Json::parse(entry.get<std::string>());
  EXPECT_EQ(json::get_or_null(entry, "dash_name"), "Renamed at quit");
}

// The dashboard's gear menu hands over to the preferences dialog on "More Settings"; leaving the
// screen with the dialog open closes it and applies it as CLOSE does.
TEST(AppWiringTest, TheDashboardMenuClosesOnMoreSettings) {
  AppFixture app(AppFixtureOptions::with_rich_logger());
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(open_dashboard_preferences(app));
  EXPECT_TRUE(app.frames_until([&] { return !has(app.popups(), "dashboard_menu"); }, "the menu closed"));
  EXPECT_TRUE(has(app.popups(), "dashboard_preferences"));
  app.app().run_test_command("nav home");
  ASSERT_TRUE(app.wait_screen(VelquistApp::VIEW_HOME));
  EXPECT_TRUE(app.wait_no_popups());
  auto* dash = app.app().dashboard();
  ASSERT_TRUE(dash);
  EXPECT_EQ(dash->customization()->preferences(), nullptr) << "applied and let go";
}

// A number row of the dashboard's Behavior settings keeps a text it cannot store and says why under the
// field, drawn as refused: never the stored number put back without a word. The stored value stays, and a
// number typed then is stored.
TEST(AppWiringTest, ABehaviorNumberRowKeepsATextThatIsNoNumberAndSaysWhy) {
  AppFixture app(AppFixtureOptions::with_rich_logger());
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(open_dashboard_preferences(app));
  ASSERT_TRUE(app.click_text("Behavior"));
  QQuickItem* row = app.wait_shown("settings_row_alerts_dwell_time");
  ASSERT_TRUE(row);
  QQuickItem* field = find_shown(row, "settings_number");
  ASSERT_TRUE(field);
  ASSERT_TRUE(app.click_item(field));
  ASSERT_TRUE(app.frames_until([&] { return field->hasActiveFocus(); }, "the field with the keyboard"));
  UserPrefs& prefs = app.app().settings().userPrefs();
  const std::string stored = prefs.get_pref("dashboard_preferences", "alerts_dwell_time", "");
  ASSERT_FALSE(stored.empty());
  const auto refusal_shown = [&] {
    QQuickItem* text = app.shown("field_refusal_text");
    return text ? text->property("text").toString() : QString();
  };
  const auto select_all = [&] { key_press(app.window(), Qt::Key_A, QStringLiteral("\x01"), Qt::ControlModifier); };
  struct Case {
    QString typed;
    int backs;  // then Left this many times and one Backspace; 0: none
    QString kept;
    QString refusal;
  };
  const Case cases[] = {
      {"", 0, "", "enter a number"},
      {"-", 0, "-", "enter a number"},
      {"1,000.5", 4, "1,00.5", "one decimal mark only"},
  };
  // The field clicked (Tab moves on from it after each case), its text selected and typed over.
  const auto into_field = [&] {
    return app.click_item(field) && app.frames_until([&] { return field->hasActiveFocus(); }, "the field with the keyboard");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    ASSERT_TRUE(into_field());
    select_all();
    key_press(app.window(), Qt::Key_Backspace);
    type_text(app.window(), c.typed);
    if (c.backs > 0) {
      for (int i = 0; i < c.backs; ++i) key_press(app.window(), Qt::Key_Left);
      key_press(app.window(), Qt::Key_Backspace);
    }
    key_press(app.window(), Qt::Key_Tab, QStringLiteral("\t"));  // the row takes what the field holds
    EXPECT_EQ(field->property("text").toString(), c.kept) << "kept, not put back";
    EXPECT_EQ(refusal_shown(), c.refusal);
    EXPECT_TRUE(field->property("unreadable").toBool()) << "drawn as refused";
    EXPECT_EQ(prefs.get_pref("dashboard_preferences", "alerts_dwell_time", ""), stored);
    if (&c == &cases[2]) save_screenshot(app.window()->grabWindow(), "settings_number_no_number");
  }
  ASSERT_TRUE(into_field());
  select_all();
  type_text(app.window(), "7");
  key_press(app.window(), Qt::Key_Tab, QStringLiteral("\t"));
  EXPECT_EQ(prefs.get_pref("dashboard_preferences", "alerts_dwell_time", ""), "7");
  EXPECT_FALSE(field->property("unreadable").toBool());
  EXPECT_TRUE(app.frames_until([&] { return refusal_shown().isEmpty(); }, "the refusal gone with the edit taken"));
}

}  // namespace app_wiring_test

namespace app_wiring_test {

// A tab's tip goes with its tab: no tip is left over the controls of the tabs chosen next. The tabs ask
// for their tips as they are built, before they are drawn; each tip still belongs to its tab. A tab asks
// once, when it is built: each case is a tab of its own.
TEST(AppWiringTest, ATabsTipGoesWithItsTab) {
  struct Case {
    const char* tab;
    const char* tip;
    std::vector<const char*> next;
  } cases[] = {
      {"TPMS", "tpms_intro", {"Scripting", "Wireless"}},
      {"Driver ID", "driverid_intro", {"Wireless", "Telemetry"}},
  };
  AppFixture app(AppFixtureOptions::with_rich_logger());
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_CONFIG));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tab);
    const std::string bubble = std::string("helpBubble_") + c.tip;
    app.app().run_test_command(QString("config tab ") + c.tab);
    ASSERT_TRUE(app.frames_until([&] { return has(app.popups(), bubble); }, "the tab's tip"));
    for (const char* next : c.next) {
      SCOPED_TRACE(next);
      app.app().run_test_command(QString("config tab ") + next);
      // Gone with the tab, long before its own time would run out.
      const double left = app.clock().now();
      EXPECT_TRUE(app.frames_until([&] { return !has(app.popups(), bubble); }, "the tip gone"));
      EXPECT_LT(app.clock().now() - left, 1.0);
      app.frames(1.0);
      EXPECT_FALSE(has(app.popups(), bubble));
    }
    EXPECT_FALSE(HelpInfo::seen_store().seen(c.tip)) << "still due: never acknowledged";
  }
}

// The "Write your changes" tip comes with a change that waits to be written and points at WRITE from the
// room beside it in the bar (its arrow's tip on the button); a successful Write calls for no tip.
TEST(AppWiringTest, TheWriteTipComesWithAnEditAndPointsAtWrite) {
  AppFixture app(AppFixtureOptions::with_rich_logger());
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_CONFIG));
  auto* model = app.app().screen_manager()->screen(VelquistApp::VIEW_CONFIG)->property("model").value<ConfigViewModel*>();
  ASSERT_TRUE(model);
  ASSERT_TRUE(app.frames_until([&] { return model->loaded(); }, "the logger's tabs"));
  // On a tab whose bar shows WRITE (the screen opens on Setup, which slides the bar out), a tab's edit, as
  // every tab reports one.
  ASSERT_TRUE(app.click("config_tab_App Preferences"));
  QQuickItem* bar = app.wait_shown("config_button_bar");
  // Set aside until they start to slide in.
  QQuickItem* buttons = bar ? bar->findChild<QQuickItem*>("config_bar_buttons") : nullptr;
  ASSERT_TRUE(bar && buttons);
  ASSERT_TRUE(app.frames_until([&] { return buttons->y() + buttons->height() <= bar->height() - 0.5; }, "the bar slid in"));
  model->on_config_modified();
  QQuickItem* tip = app.wait_shown("helpBubble_vq_write_config");
  ASSERT_TRUE(tip);
  QQuickItem* write = app.shown("config_write_button");
  ASSERT_TRUE(write);
  // Where the bubble settled: in the bar, the arrow's tip on the button's right edge, at its middle.
  ASSERT_TRUE(app.frames_until([&] { return write->isEnabled(); }, "WRITE enabled"));
  QQuickItem* arrow = tip->findChild<QQuickItem*>("bubbleArrow");
  ASSERT_TRUE(arrow);
  const QRectF button = write->mapRectToScene(QRectF(0, 0, write->width(), write->height()));
  const QPointF point = arrow->mapToScene(QPointF(0, arrow->height() / 2));
  EXPECT_NEAR(point.x(), button.right(), 1.0);
  EXPECT_NEAR(point.y(), button.center().y(), 1.0);
  EXPECT_TRUE(bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height())).contains(tip->mapRectToScene(QRectF(0, 0, tip->width(), tip->height()))))
      << "the tip lies in the bar";

  // The tip runs its time out unacknowledged (still due); the Write that follows succeeds and calls for
  // no tip: nothing waits to be written any more.
  app.frames(HelpInfo::HELP_POPUP_TIMEOUT + 1.0);
  ASSERT_FALSE(app.shown("helpBubble_vq_write_config")) << "the tip ran its time out";
  app.app().run_test_command("config write");
  ASSERT_TRUE(app.frames_until([&] { return !model->writeStale(); }, "the configuration written"));
  app.frames(2.0);
  EXPECT_FALSE(app.shown("helpBubble_vq_write_config"));
  EXPECT_FALSE(HelpInfo::seen_store().seen("vq_write_config"));
}

}  // namespace app_wiring_test

namespace app_wiring_test {

// The dashboard's first tip is followed as written: the page shown first is locked, a tap on a gauge shows
// no gear, the lock at the top right unlocks the page, and then a tap shows the gauge's gear.
TEST(AppWiringTest, TheDashboardTipSaysHowToUnlockAndFollowingItShowsTheGears) {
  AppFixture app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_DASH));
  QQuickItem* tip = nullptr;
  ASSERT_TRUE(app.frames_until([&] { return (tip = app.shown("helpBubble_dashboard_gauge_help")) != nullptr; }, "the tip"));
  const QString text = tip->property("help_text").toString();
  EXPECT_TRUE(text.contains("tap the lock at the top right to unlock the page")) << text.toStdString();
  ASSERT_TRUE(app.click("helpGotIt"));
  ASSERT_TRUE(app.wait_no_popups());

  auto* page = qobject_cast<BaseConfigurableAnalysisPage*>(app.app().dashboard()->current_screen());
  ASSERT_TRUE(page);
  ASSERT_FALSE(page->cells().empty());
  EXPECT_TRUE(page->locked()) << "the page shown first is locked";
  AnalysisWidget* cell = page->cells().front();
  ASSERT_TRUE(app.click_item(cell));
  app.frames(0.5);
  EXPECT_FALSE(cell->gear_visible()) << "locked: no gear";
  ASSERT_TRUE(app.click("lock_button"));
  ASSERT_TRUE(app.frames_until([&] { return !page->locked(); }, "the page unlocked"));
  ASSERT_TRUE(app.click_item(cell));
  EXPECT_TRUE(app.frames_until([&] { return cell->gear_visible(); }, "the gauge's gear"));
}

}  // namespace app_wiring_test

namespace app_wiring_test {


// A channel keeps its colour from run to run, whichever dashboard page is shown first (each page's
// gauges ask for their channels' colours in their own order): three runs, each with another first page.
// Each run finds the logger once the screens are built, as a program does whose logger is plugged in
// later: the dashboard then holds the configuration's channels first, in every run alike.
TEST(AppWiringTest, ChannelsKeepTheirColoursWhicheverPageIsShownFirst) {
  const std::vector<std::string> channels{"LapCount", "OilPress", "RPM", "Speed", "WaterTemp"};
  std::vector<std::vector<std::string>> runs;
  for (const char* first : {"5x_gauge_view", "chart_view", "raw_view"}) {
    SCOPED_TRACE(first);
    ColorSequence::forget_all_keys();  // a new run of the program
    AppFixtureOptions o;
    o.logger.reset();
    o.logger.emplace(FakeLogger::on_track());
    o.tips_seen = true;
    o.preferences = Json{{"dashboard_preferences", {{"last_dash_screen", first}}}};
    // The first search's question is lost, and nothing answers until the cable is plugged in.
    o.logger_connects = false;
    o.pulled_cable = true;
    o.cable_pulled_at = "getVer";
    AppFixture app(std::move(o));
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.screens_prepared());
    ASSERT_TRUE(app.app().dashboard());
    ASSERT_FALSE(app.app().vq_api().connected());
    app.cable()->plug_in();
    ASSERT_TRUE(app.frames_until([&] { return app.log().contains("VelquistApp: configuration read"); },
                                 "the logger found"));
    ASSERT_TRUE(app.nav(VelquistApp::VIEW_DASH));
    DashboardView* dash = app.app().dashboard();
    ASSERT_TRUE(app.frames_until([&] { return dash->live()->lap() != nullptr; }, "live values"));
    app.frames(2.0);  // the gauges have asked for their colours
    ColorSequence probe;
    std::vector<std::string> colors;
    for (const auto& channel : channels) {
      const Rgba c = probe.get_color(channel);
      colors.push_back(channel + " " + std::to_string(int(c[0] * 255)) + "," + std::to_string(int(c[1] * 255)) + "," +
                       std::to_string(int(c[2] * 255)));
    }
    runs.push_back(colors);
  }
  ColorSequence::forget_all_keys();
  ASSERT_EQ(runs.size(), 3u);
  for (std::size_t i = 1; i < runs.size(); ++i) EXPECT_EQ(runs[i], runs[0]) << "run " << i;
}

}  // namespace app_wiring_test

namespace app_wiring_test {

// A gauge whose channel the logger does not send says "No data" and names the channel it waits for.
TEST(AppWiringTest, AGaugeWithoutDataNamesTheChannelItWaitsFor) {
  AppFixtureOptions o;
  o.tips_seen = true;
  o.preferences = Json{{"dashboard_preferences", {{"last_dash_screen", "5x_gauge_view"}}}};
  AppFixture app(std::move(o));
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_DASH));
  std::vector<std::string> waiting;
  ASSERT_TRUE(app.frames_until(
      [&] {
        waiting.clear();
        for (DigitalGaugeElement* e : shown_of<DigitalGaugeElement>(app.window())) {
          if (e->value_text() == "No data") waiting.push_back(e->bottom_name().toStdString());
        }
        return !waiting.empty();
      },
      "a gauge without data"));
  for (const auto& name : waiting) EXPECT_FALSE(name.empty()) << "a \"No data\" gauge without its channel's name";
  EXPECT_NE(std::find(waiting.begin(), waiting.end(), "WaterTemp"), waiting.end());
}

}  // namespace app_wiring_test

namespace app_wiring_test {

// The dashboard's page settings: the name has the keyboard when the dialog opens, its old name selected;
// what is typed replaces it and Enter saves it, as SAVE does.
TEST(AppWiringTest, APageIsRenamedByTypingAndEnter) {
  AppFixtureOptions o;
  o.tips_seen = true;
  AppFixture app(std::move(o));
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_DASH));
  DashboardView* dash = app.app().dashboard();
  ASSERT_TRUE(app.frames_until([&] { return dash->current_screen() != nullptr; }, "a page"));
  AnalysisPage* page = dash->current_screen();
  ASSERT_TRUE(app.click("lock_button"));
  ASSERT_TRUE(app.frames_until([&] { return !page->locked(); }, "the page unlocked"));
  ASSERT_TRUE(app.click("preferences_button"));
  ASSERT_TRUE(app.click("menu_page_settings"));
  ASSERT_TRUE(app.wait_dialog("Dashboard Page Settings"));
  QQuickItem* field = app.wait_shown("dashboard_name_field");
  ASSERT_TRUE(field);
  EXPECT_TRUE(field->hasActiveFocus());
  type_text(app.window(), "Qualifying");
  key_press(app.window(), Qt::Key_Return);
  ASSERT_TRUE(app.frames_until([&] { return page->dash_name() == "Qualifying"; }, "the page renamed"));
}

}  // namespace app_wiring_test


namespace app_wiring_test {

// The texts of every shown item of that name, in the window's order.
std::vector<std::string> shown_texts(AppFixture& app, const char* name) {
  std::vector<std::string> texts;
  for (QQuickItem* item : shown_items(app.window()->contentItem(), name)) {
    texts.push_back(item->property("text").toString().toStdString());
  }
  return texts;
}

// With no logger every gauge on the dashboard's first page and bar waits for its data the same way: "No data"
// as its value, its channel's name beside it (a dial whose channel has a series without values yet, and one
// whose channel the configuration lacks, alike).
TEST(AppWiringTest, WithoutALoggerEveryGaugeSaysNoDataWithItsChannelsName) {
  AppFixtureOptions o;
  o.logger.reset();
  o.logger_connects = false;
  o.tips_seen = true;
  o.preferences = Json{{"dashboard_preferences", {{"last_dash_screen", "5x_gauge_view"}}}};
  AppFixture app(std::move(o));
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_DASH));
  // What each gauge draws: its value and its name (without the units the dial adds once it knows them:
  // "Speed (kph)").
  const auto drawn = [&] {
    std::vector<std::pair<std::string, std::string>> texts;
    const auto add = [&texts](const QString& value, const QString& name) {
      texts.emplace_back(value.toStdString(), name.section(' ', 0, 0).toStdString());
    };
    for (AnalogGauge* g : shown_of<AnalogGauge>(app.window())) add(g->central_value_text(), g->central_name_text());
    for (DigitalGaugeElement* e : shown_of<DigitalGaugeElement>(app.window())) add(e->value_text(), e->bottom_name());
    std::sort(texts.begin(), texts.end());
    return texts;
  };
  const std::vector<std::pair<std::string, std::string>> waiting{{"No data", "LapCount"}, {"No data", "OilPress"},
                                                                 {"No data", "RPM"},      {"No data", "Speed"},
                                                                 {"No data", "Speed"},    {"No data", "WaterTemp"}};
  ASSERT_TRUE(app.frames_until([&] { return drawn().size() == waiting.size(); }, "the page's and the bar's gauges"));
  app.frames(2.0);
  EXPECT_EQ(drawn(), waiting);
}

// A car on track whose logger restarts in the middle of a lap and times from there as its first lap: on
// that partial lap, until the logger completes a lap again, the lap gauges keep their title "LapTime" and
// the last lap time (not the time since the restart under "ElapsedTime"), and the delta shows no number,
// there being no lap of the new count to compare with.
TEST(AppWiringTest, AfterTheLoggerRestartsMidLapTheLapGaugesKeepTheirTitleAndShowNoDelta) {
  FakeLogger::TimedDrive before;
  before.lap_seconds = {3.0};
  FakeLogger logger = FakeLogger::with_driving_data(before);
  Json sections = FakeLogger::fixture("config/lgxcfg_minimal.logger.json");
  sections["capabilities"]["flags"] = Json::array({"telemstream"});
  logger.serve_configuration(sections);
  logger.set_status(FakeLogger::logging_status(0));
  AppFixtureOptions o = AppFixtureOptions::on_lap_timing(std::move(logger));
  o.pulled_cable = true;
  AppFixture app(std::move(o));
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_DASH));
  const auto all = [](const std::vector<std::string>& texts, const std::string& text) {
    return !texts.empty() && std::all_of(texts.begin(), texts.end(), [&](const std::string& t) { return t == text; });
  };
  // Lap 2 under way: the page's and the bar's lap gauges read lap 1's time, and the delta a number.
  ASSERT_TRUE(app.frames_until(
      [&] {
        return all(shown_texts(app, "laptime_title"), "LapTime") && all(shown_texts(app, "laptime_value"), "0:03.00") &&
               all(shown_texts(app, "timedelta_value"), "+0.0\u2206");
      },
      "a lap completed"));
  EXPECT_EQ(shown_texts(app, "laptime_title").size(), 2u) << "the page's and the bar's";

  // The logger restarts 20 s into a lap of a minute.
  ASSERT_TRUE(app.restart_logger([](FakeLogger& restarted) {
    FakeLogger::TimedDrive after;
    after.lap_seconds = {60.0};
    after.start_into_lap = 20;
    restarted.set_sample_source([after](long long tick) { return FakeLogger::driving_values(after, tick); });
  }));
  DashboardView* dash = app.app().dashboard();
  ASSERT_TRUE(app.frames_until(
      [&] {
        const auto laps = dash->live()->lap() ? dash->live()->lap()->find("LapCount") : nullptr;
        return laps && laps->values && !laps->values->empty() && laps->values->back() == 0.0;
      },
      "the restarted logger's first lap on the dashboard"));
  // The deltas without a number: the gauges have taken the restart.
  ASSERT_TRUE(app.frames_until(
      [&] { return shown_texts(app, "timedelta_value") == std::vector<std::string>(2, TimeDeltaElement::NO_VALUE.toStdString()); },
      "the deltas without a number"));
  // The blink of the lap completed just before the restart may still run on the frame clock: once it has
  // run out, the read-outs settle on the last lap time and stay there.
  app.frames(LapTimeGaugeElement::FLASH_INTERVAL * 2 * LapTimeGaugeElement::FLASH_COUNT);
  const std::vector<std::string> titles{"LapTime", "LapTime"}, values{"0:03.00", "0:03.00"};
  ASSERT_TRUE(app.frames_until(
      [&] { return shown_texts(app, "laptime_title") == titles && shown_texts(app, "laptime_value") == values; },
      "the lap gauges on the last lap time"));
  app.frames(2.0);
  EXPECT_EQ(shown_texts(app, "laptime_title"), titles);
  EXPECT_EQ(shown_texts(app, "laptime_value"), values);
  save_screenshot(app.window()->grabWindow(), "dashboard_lap_timing_after_a_restart");
}

}  // namespace app_wiring_test

namespace app_wiring_test {

// The lines the dashboard logged at that level saying the live lap lacks a channel.
long long told_missing(const LogCapture& log, spdlog::level::level_enum level, const std::string& channel) {
  const auto lines = log.texts(level);
  return std::count(lines.begin(), lines.end(), "DashboardView: Channel " + channel + " not found for source_ref 0_live");
}

// A logger with LapTime but no LapCount, no PredTime (no predictive timing) and no race-control flags, on
// the Lap Timing page: the Time Delta gauges do without LapCount, the Lap Time gauges without PredTime and
// the flag overlay without FCFlag, so their absence is told once per channel list at debug level; the Lap
// Time gauges need LapCount, one warning per channel list, however many gauges ask.
TEST(AppWiringTest, AChannelTheLoggerLacksIsToldOncePerChannelListAWarningOnlyWhereAGaugeNeedsIt) {
  FakeLogger logger = FakeLogger::on_track();
  Json channels = Json::array();
  std::size_t lap_count = 0;
  for (const Json& channel : logger.channels()) {
    if (channel["nm"] == "LapCount") {
      lap_count = channels.size();
    } else {
      channels.push_back(channel);
    }
  }
  ASSERT_GT(lap_count, 0u);
  logger.set_channels(channels);
  logger.set_sample_source([lap_count](long long tick) {
    std::vector<double> values = FakeLogger::driving_values(tick);
    values.erase(values.begin() + long(lap_count));
    return values;
  });
  AppFixture app(AppFixtureOptions::on_lap_timing(std::move(logger)));
  LogCapture log(spdlog::level::debug);
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_DASH));
  DashboardView* dash = app.app().dashboard();
  const auto lap_times_shown = [&] {
    const auto values = shown_items(app.window()->contentItem(), "laptime_value");
    return values.size() == 2 && std::all_of(values.begin(), values.end(), [](QQuickItem* v) {
             return v->property("text").toString().contains(':') && !v->property("text").toString().startsWith('-');
           });
  };
  ASSERT_TRUE(app.frames_until([&] { return dash->live()->lap() && lap_times_shown(); }, "the lap gauges showing times"));
  app.frames(1.0);

  // Given the logger's channel list again with a change, the live lap is built again and every gauge asks
  // for its channels again: told once more.
  const int rebuilds = dash->live()->rebuilds();
  for (Json& channel : channels) {
    if (channel["nm"] == "RPM") channel["max"] = 12000;
  }
  app.logger()->logger().set_channels(channels);
  app.logger()->send_line(json::to_wire(Json{{"meta", channels}}));
  ASSERT_TRUE(app.frames_until([&] { return dash->live()->rebuilds() == rebuilds + 1 && lap_times_shown(); },
                               "the live lap built again"));
  app.frames(1.0);
  const int lists = 2;
  EXPECT_EQ(told_missing(log, spdlog::level::warn, "LapCount"), lists) << "the Lap Time gauges need it";
  for (const char* expected : {"PredTime", "FCFlag"}) {
    EXPECT_EQ(told_missing(log, spdlog::level::warn, expected), 0) << expected;
    EXPECT_EQ(told_missing(log, spdlog::level::debug, expected), lists) << expected;
  }
  EXPECT_EQ(shown_texts(app, "timedelta_value").size(), 2u) << "the deltas shown without LapCount";
}

}  // namespace app_wiring_test

namespace app_wiring_test {

// The driving logger (the one `make run` offers) on the Lap Timing page over four laps, as a logger's lap
// timer reports them: LapTime holds the last finished lap's time, from which the bus takes the best lap and
// the delta to it. On lap 4 the lap gauges show lap 3's 1:30.18 and the delta that lap against the best so
// far, lap 2's 1:29.62.
TEST(AppWiringTest, TheDrivingLoggersLapsShowTheLastLapAgainstTheBest) {
  AppFixture app(AppFixtureOptions::on_lap_timing(FakeLogger::on_track()));
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_DASH));
  DashboardView* dash = app.app().dashboard();
  FakeLogger& fake = app.logger()->logger();
  const auto newest = [&](const char* channel) -> std::optional<double> {
    const auto data = dash->live()->lap() ? dash->live()->lap()->find(channel) : nullptr;
    return data && data->values && !data->values->empty() ? data->values->back() : std::nullopt;
  };
  ASSERT_TRUE(app.frames_until([&] { return newest("LapCount") == 0.0; }, "lap 1 on the dashboard"));
  // The first seconds after each line reach the dashboard; the rest of the lap is driven unseen (the
  // samples taken meanwhile are not sent).
  const FakeLogger::TimedDrive drive;
  double line = 0;
  for (int finished = 1; finished <= 3; ++finished) {
    line += drive.lap_seconds[std::size_t(finished - 1)];
    const long long past_the_line = 1 + std::llround(line * FakeLogger::DRIVE_TICKS_PER_SECOND);
    while (fake.samples_sent() < past_the_line) fake.next_sample();
    ASSERT_TRUE(app.frames_until([&] { return newest("LapCount") == double(finished); }, "the next lap on the dashboard"))
        << finished;
  }
  const auto all = [](const std::vector<std::string>& texts, const std::string& text) {
    return texts.size() == 2 && std::all_of(texts.begin(), texts.end(), [&](const std::string& t) { return t == text; });
  };
  EXPECT_TRUE(app.frames_until(
      [&] { return all(shown_texts(app, "laptime_value"), "1:30.18") && all(shown_texts(app, "timedelta_value"), "+0.6\u2206"); },
      "lap 3 against lap 2"))
      << testing::PrintToString(shown_texts(app, "laptime_value")) << " "
      << testing::PrintToString(shown_texts(app, "timedelta_value"));
  EXPECT_NEAR(newest("BestLap").value_or(0) * 60, 89.62, 1e-9);
  EXPECT_NEAR(newest("LapDelta").value_or(0), 0.56, 1e-9);
}

}  // namespace app_wiring_test

namespace app_wiring_test {

// The passwords and the streaming key the program read from the logger's configuration are masked by their
// value in every log line, wherever a line holds them (a peer's echo, a sentence, a bare string), and so in
// the log the status screen copies.
TEST(AppWiringTest, TheLogTheStatusScreenCopiesHoldsNoSecretReadFromTheLogger) {
  AppFixture app(AppFixtureOptions::with_rich_logger());
  ASSERT_TRUE(app.start());
  const std::vector<std::string> secrets = {"pitlane99", "velquist1", "apn-secret", "k3y-abc123"};
  vlog::warning("AppWiringTest: echoed {}.", "\"pitlane99\" [velquist1] apn-secret k3y-abc123");
  EXPECT_TRUE(app.log().contains("AppWiringTest: echoed \"****\" [****] **** ****."));

  QGuiApplication::clipboard()->clear();
  ASSERT_TRUE(app.nav("status"));
  ASSERT_TRUE(app.click("status_copy_log"));
  ASSERT_TRUE(app.frames_until([] { return QGuiApplication::clipboard()->text().contains("AppWiringTest: echoed"); },
                               "the log copied"));
  const std::string copied = QGuiApplication::clipboard()->text().toStdString();
  for (const auto& secret : secrets) EXPECT_EQ(copied.find(secret), std::string::npos) << secret;
}

}  // namespace app_wiring_test
