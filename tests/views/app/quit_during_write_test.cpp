// Quitting while a configuration write runs, as the application wires it: the user at the window is asked once
// however often they ask to quit, and a termination request (SIGTERM, SIGINT: a logout, a service manager, Ctrl+C)
// is asked nothing and ends the program within a few seconds, the write saved or stopped.
#include "views/app/config_wiring.h"

#include "api/lgxapi.h"
#include "support/fake_logger.h"
#include "support/ui/app_fixture.h"
#include "support/ui/input.h"
#include "util/json.h"
#include "views/app/link_controller.h"
#include "views/app/velquist_app.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <utility>

using namespace velquist;
using namespace velquist::test;

namespace quit_during_write_test {

using namespace config_wiring;

class QuitDuringWrite : public ConfigWiring {
 protected:
  // The configuration screen with a write under way: one analog channel changed, WRITE pressed, and the logger
  // has the channel but does not answer it until answer().
  void start_write(AppFixtureOptions options = rich_logger()) {
    open_screen(std::move(options));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(open_tab("Race Timing"));
    app->app().run_test_command("config edit analogCfg 0 rate 10");
    fake().refuse("setAnalogCfg");
    ASSERT_TRUE(click_bar("config_write_button"));
    ASSERT_TRUE(app->frames_until([&] { return fake().count("setAnalogCfg") >= 1; }, "the channel sent"));
  }

  FakeLogger& fake() { return app->logger()->logger(); }

  void answer() {
    fake().reply("setAnalogCfg", Json{{"setAnalogCfg", 1}});
    app->logger()->send_line(R"({"setAnalogCfg":1})");
  }

  // EXIT in the side menu, opened by its button when it is not open.
  bool press_exit() {
    QQuickItem* drawer = app->shown("navigation_drawer");
    QObject* menu = drawer ? drawer->property("controller").value<QObject*>() : nullptr;
    const auto open = [&] { return menu->property("state").toString() == "open"; };
    return menu && (open() || app->click("menu_button")) && app->frames_until(open, "the side menu open") &&
           app->click("nav_item_exit");
  }

  // The quit questions shown.
  long questions() const {
    const auto shown = app->popups();
    return std::count(shown.begin(), shown.end(), std::string(LinkController::QUIT_WRITE_TITLE));
  }
};

// EXIT clicked twice, the window's close and ctrl+q on the home screen, all before the question is answered:
// one question, and its CANCEL leaves the write going. Asked again after that, it asks again.
TEST_F(QuitDuringWrite, AskingToQuitAgainWhileAskedShowsNoSecondQuestion) {
  start_write();
  ASSERT_FALSE(HasFatalFailure());
  app->press_escape();
  ASSERT_TRUE(app->wait_screen(VelquistApp::VIEW_HOME));

  ASSERT_TRUE(press_exit());
  ASSERT_TRUE(app->wait_dialog(LinkController::QUIT_WRITE_TITLE));
  // The menu's item again, where it was: the question may cover it.
  if (QQuickItem* exit = app->shown("nav_item_exit")) click_item(exit);
  app->window()->close();
  key_press(app->window(), Qt::Key_Q, "q", Qt::ControlModifier);
  app->frames(1.0);
  EXPECT_EQ(questions(), 1);

  ASSERT_TRUE(app->click("dialogButton_CANCEL"));
  ASSERT_TRUE(app->wait_no_popups());
  EXPECT_EQ(app->quits(), 0);
  key_press(app->window(), Qt::Key_Q, "q", Qt::ControlModifier);
  ASSERT_TRUE(app->wait_dialog(LinkController::QUIT_WRITE_TITLE)) << "asked again once answered";
  EXPECT_EQ(questions(), 1);
  ASSERT_TRUE(app->click("dialogButton_CANCEL"));

  answer();
  ASSERT_TRUE(app->frames_until([&] { return app->log().contains("VelquistApp: Config written"); }, "written"));
  EXPECT_EQ(fake().count("flashCfg"), 1);
  EXPECT_EQ(app->quits(), 0);
}

// A termination request while EXIT's question is shown: the question goes with the window, and the program
// quits as soon as the logger has saved the write, which it does within the wait.
TEST_F(QuitDuringWrite, ATerminationRequestDuringAWriteAsksNothingAndQuitsOnceTheLoggerSavedIt) {
  start_write();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(press_exit());
  ASSERT_TRUE(app->wait_dialog(LinkController::QUIT_WRITE_TITLE));

  app->app().on_interrupt(SIGTERM);
  EXPECT_FALSE(app->window()->isVisible());
  app->frames(1.0);
  EXPECT_EQ(app->quits(), 0) << "the write runs";
  answer();
  ASSERT_TRUE(app->frames_until([&] { return app->quits() == 1; }, "the quit"));
  EXPECT_EQ(fake().count("flashCfg"), 1);
  EXPECT_TRUE(app->log().contains("VelquistApp: Config written"));
  EXPECT_TRUE(app->log().contains("VelquistApp: the configuration write ended"));
}

// A logger that does not answer: the write is stopped once the wait is over, and the program quits; nothing is
// committed.
TEST_F(QuitDuringWrite, ATerminationRequestStopsAWriteTheLoggerDoesNotAnswerAfterAShortWait) {
  AppFixtureOptions options = rich_logger();
  // The write does not end on its own meanwhile: the link waits long for each reply.
  LgxApiTimings patient;
  patient.DEFAULT_MSG_RX_TIMEOUT = 600;
  options.link_timings = patient;
  start_write(std::move(options));
  ASSERT_FALSE(HasFatalFailure());

  app->app().on_interrupt(SIGINT);
  app->frames(VelquistApp::TERMINATE_WRITE_WAIT - 0.5);
  EXPECT_EQ(app->quits(), 0) << "waiting for the write";
  EXPECT_EQ(questions(), 0);
  ASSERT_TRUE(app->frames_until([&] { return app->quits() == 1; }, "the quit"));
  EXPECT_TRUE(app->log().contains_text("VelquistApp: the configuration write did not end within"));
  EXPECT_EQ(fake().count("flashCfg"), 0);
}

}  // namespace quit_during_write_test
