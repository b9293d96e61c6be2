// Dialogs, fields and tips of the session screens answer the keys and the pointer as a user expects,
// through the application's own wiring (AppFixture): a video offset of an hour or more is typed into its
// field, an import says it ended, Enter closes "Export complete", and a button's tip goes once its button
// was pressed.
#include "support/fake_file_chooser.h"
#include "support/test_paths.h"
#include "support/ui/app_fixture.h"
#include "support/ui/input.h"
#include "support/ui/render.h"

#include "datastore/caching_analysis_datastore.h"
#include "util/file_chooser.h"
#include "views/analysis/analysis_view.h"
#include "views/app/velquist_app.h"
#include "views/sessions/session_manager.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStyleHints>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

using namespace velquist;
using namespace velquist::test;

namespace app_dialogs_test {

AppFixtureOptions no_logger() {
  AppFixtureOptions o;
  o.logger.reset();
  o.tips_seen = true;
  return o;
}

AnalysisView* analysis_screen(AppFixture& app) {
  return qobject_cast<AnalysisView*>(app.app()._get_main_screen(VelquistApp::VIEW_ANALYSIS));
}

bool has(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The overwrite field of a camera's offset on "Import Logs", typed from its first column: minutes of an
// hour or more are shown as hours and kept whole; the hour typed back to 0 leaves the minutes.
TEST(AppDialogs, AVideoOffsetOfAnHourOrMoreIsTyped) {
  AppFixture app(no_logger());
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_ANALYSIS));
  ASSERT_TRUE(app.click("tab_import"));
  QQuickItem* editor = app.wait_shown("time_offset_0");
  ASSERT_TRUE(editor);
  QQuickItem* field = find_shown(editor, "time_field");
  ASSERT_TRUE(field);
  AnalysisView* view = analysis_screen(app);
  ASSERT_TRUE(view && view->session_manager());
  LogImportWidget* form = view->session_manager()->import_form();
  ASSERT_TRUE(form);

  struct Step {
    int column;        // where the cursor is put
    const char* keys;  // typed there
    const char* shown;
    double minutes;
  } steps[] = {
      {0, "75", "1:15:00.000", 75},       // 75 minutes, then the hours in front
      {0, "2", "2:15:00.000", 135},       // the hour digit overwritten
      {5, "3", "2:15:30.000", 135.5},     // the tens of the seconds
      {0, "0", "15:30.000", 15.5},        // no hour left
      {0, "-", "-15:30.000", -15.5},      // a sign in front
      {1, "99", "-1:39:30.000", -99.5},   // the most minutes typed without hours
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.keys) + " at " + std::to_string(s.column));
    ASSERT_TRUE(app.click_item(field));
    field->setProperty("cursorPosition", s.column);
    type_text(app.window(), QString::fromLatin1(s.keys));
    app.frames(AppFixture::FRAME);
    EXPECT_EQ(field->property("text").toString().toStdString(), s.shown);
    EXPECT_NEAR(form->video_data().at(0).time_offset, s.minutes, 1e-9);
  }
  save_screenshot(app.window()->grabWindow(), "import_offset_hours");
}

// "Save to this device" of a session's Export: the dialog that says "Export complete" closes on Enter, as
// on its CLOSE button.
TEST(AppDialogs, EnterClosesExportComplete) {
  AppFixture app(no_logger());
  ASSERT_TRUE(app.start());
  app.app().analysis_datastore().import_datalog(std::string(VELQUIST_FIXTURES_DIR) + "/datalog/lapped_a.log", "Session A");
  FakeBuiltinFileBrowser browser;
  BrowserInUse in_use(browser);
  // No session chosen yet: the screen opens the session manager by itself.
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_ANALYSIS));
  ASSERT_TRUE(app.wait_shown("session_manager"));
  ASSERT_TRUE(app.click("export_session"));
  const std::string saved = app.user_dir() + "/exported.log";
  browser.answer = QStringList{QString::fromStdString(saved)};
  ASSERT_TRUE(app.click("save_to_device"));
  ASSERT_TRUE(app.wait_dialog("Export complete"));
  QQuickItem* close = app.wait_shown("dialogButton_CLOSE");
  ASSERT_TRUE(close);
  EXPECT_TRUE(std::filesystem::exists(saved));
  key_press(app.window(), Qt::Key_Return);
  EXPECT_TRUE(app.frames_until([&] { return !has(app.popups(), "Export complete"); }, "Export complete closed by Enter"));
}

// An import through "Import Logs" says it ended, and what it brought, once the manager has closed: a
// notice drawn whole in the window with the session's name and its laps.
TEST(AppDialogs, AnImportSaysItEndedWithWhatItBrought) {
  AppFixture app(no_logger());
  ASSERT_TRUE(app.start());
  FakeBuiltinFileBrowser browser;
  BrowserInUse in_use(browser);
  // No session yet: the screen opens the session manager by itself.
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_ANALYSIS));
  ASSERT_TRUE(app.click("tab_import"));
  browser.answer = QStringList{QString::fromStdString(std::string(VELQUIST_FIXTURES_DIR) + "/datalog/lapped_a.log")};
  ASSERT_TRUE(app.click("select_log"));
  ASSERT_TRUE(app.frames_until([&] { return analysis_screen(app)->session_manager()->import_form()->log_path().has_value(); },
                               "the log chosen"));
  ASSERT_TRUE(app.click("import_button"));
  std::vector<Session> sessions;
  ASSERT_TRUE(app.frames_until([&] { return !(sessions = app.app().analysis_datastore().get_sessions()).empty(); },
                               "the session stored"));
  ASSERT_GT(sessions.front().lap_count, 1);
  const QString notice = QStringLiteral("Session lapped_a.log imported: %1 laps").arg(sessions.front().lap_count);
  const auto shown_whole = [&] {
    QQuickItem* label = app.shown("toast_text");
    if (!label || label->property("text").toString() != notice) return false;
    double opacity = 1;
    for (QQuickItem* up = label; up; up = up->parentItem()) opacity *= up->opacity();
    return opacity == 1 && QRectF(QPointF(0, 0), app.window()->size()).contains(scene_rect(label));
  };
  ASSERT_TRUE(app.frames_until(shown_whole, "the import's notice")) << notice.toStdString();
  EXPECT_FALSE(has(app.popups(), "session_manager")) << "the manager closed";
  save_screenshot(app.window()->grabWindow(), "import_ended_notice");
}

// "Save to this device" offers a file name made from the session's name; taken as offered, that name is
// the file written, the dots of a date in it included.
TEST(AppDialogs, TheExportWritesTheFileNameItOffers) {
  AppFixture app(no_logger());
  ASSERT_TRUE(app.start());
  app.app().analysis_datastore().import_datalog(std::string(VELQUIST_FIXTURES_DIR) + "/datalog/lapped_a.log",
                                                "17.12.2026 - 1");
  const std::string folder = app.user_dir() + "/exports";
  std::filesystem::create_directory(folder);
  app.app().settings().userPrefs().set_pref("preferences", "export_file_dir", folder);
  FakeBuiltinFileBrowser browser;  // the user takes the name offered, in the folder offered
  BrowserInUse in_use(browser);
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_ANALYSIS));
  ASSERT_TRUE(app.wait_shown("session_manager"));
  ASSERT_TRUE(app.click("export_session"));
  ASSERT_TRUE(app.click("save_to_device"));
  ASSERT_TRUE(app.wait_dialog("Export complete"));
  ASSERT_EQ(browser.calls.size(), 1u);
  EXPECT_EQ(browser.calls[0].hint, "17_12_2026_-_1.log");
  std::vector<std::string> written;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    written.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(written, std::vector<std::string>{"17_12_2026_-_1.log"});
}

// A row button of the session manager shows its tip under the pointer; pressed, the tip goes with it and
// does not come back over the dialog's tabs once the dialog it opened has closed.
TEST(AppDialogs, ARowButtonsTipGoesWhenItIsPressed) {
  // A desktop's pointer hovers (the offscreen platform says it does not).
  QStyleHints* hints = QGuiApplication::styleHints();
  const bool hovering = hints->useHoverEffects();
  hints->setUseHoverEffects(true);
  struct Restore {
    QStyleHints* hints;
    bool value;
    ~Restore() { hints->setUseHoverEffects(value); }
  } restore{hints, hovering};
  AppFixture app(no_logger());
  ASSERT_TRUE(app.start());
  app.app().analysis_datastore().import_datalog(std::string(VELQUIST_FIXTURES_DIR) + "/datalog/lapped_a.log", "Session A");
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_ANALYSIS));
  ASSERT_TRUE(app.wait_shown("session_manager"));
  QQuickItem* edit = app.wait_shown("edit_session");
  ASSERT_TRUE(edit);
  app.frames(0.5);
  const std::vector<std::string> before = app.popups();
  // A tip is a popup named as one (by its object name, else its class).
  const auto tip_shown = [&] {
    const auto now = app.popups();
    return std::any_of(now.begin(), now.end(), [](std::string p) {
      std::transform(p.begin(), p.end(), p.begin(), [](unsigned char c) { return std::tolower(c); });
      return p.find("tip") != std::string::npos;
    });
  };
  // The pointer comes from beside the button and rests on it.
  mouse_move(app.window(), scene_center(edit) - QPointF(0, edit->height()), false);
  app.frames(AppFixture::FRAME);
  mouse_move(app.window(), scene_center(edit), false);
  ASSERT_TRUE(app.frames_until([&] { return edit->property("hovered").toBool(); }, "the button hovered"));
  ASSERT_TRUE(app.frames_until(tip_shown, "the tip under the pointer"));
  ASSERT_TRUE(app.click_item(edit));
  ASSERT_TRUE(app.wait_dialog("Edit Session"));
  EXPECT_TRUE(app.frames_until([&] { return !tip_shown(); }, "the tip gone with the press"));
  app.press_escape();
  ASSERT_TRUE(app.frames_until([&] { return !has(app.popups(), "Edit Session"); }, "Edit Session closed"));
  // The pointer is where it was: the button is hovered again, and a tip would show at once.
  ASSERT_TRUE(app.frames_until([&] { return edit->property("hovered").toBool(); }, "the button hovered again"));
  app.frames(1.0);
  EXPECT_FALSE(tip_shown()) << "the tip came back over the manager";
  EXPECT_EQ(app.popups(), before);
  save_screenshot(app.window()->grabWindow(), "session_manager_after_edit");
}

}  // namespace app_dialogs_test
