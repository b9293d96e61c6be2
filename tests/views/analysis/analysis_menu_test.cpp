// The drawn analysis screen's menu and session dialogs on a real store: the menu's heights with the
// lock, the last page kept, pages from fixture presets (and the error of one that makes no page), an
// edited session moving to the top of the session manager, and a fixture log with a generated clip
// imported through "Import Logs" appearing under "Sessions" with a lap selected (screenshots of the
// session manager when asked for).
#include "views/analysis/analysis_view.h"

#include "presets/preset_manager.h"
#include "video/video_transcoder.h"
#include "views/sessions/session_editor_view.h"
#include "views/sessions/session_manager.h"

#include "support/fake_camera.h"
#include "support/ui/input.h"
#include "support/ui/render.h"
#include "support/ui/store_screen_test.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickView>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

using namespace velquist;
namespace fs = std::filesystem;

namespace analysis_menu_test {

using test::fixture_log;

// The objectName is the handle by which open_screen finds the view, so renaming it here makes the
// cast there yield null and fails every test.
const char* kScreen = R"(
import QtQuick
import Velquist
Item {
    AnalysisView { objectName: "analysis"; anchors.fill: parent }
}
)";

// A catalogue preset file: an analysis page of one line chart, or a configuration without a name.
void write_preset(const fs::path& folder, long long id, bool named) {
  // The gauges entry is an array within an array: one outer entry holding a single Line Chart
  // object, which reads as [[{"gauge_type": "Line Chart"}]].
  Json mapping = {{"dash_type", "flowgauge"}, {"dash_aspect_ratio", "unconstrained"},
                  {"gauges", Json::array({Json::array({Json{{"gauge_type", "Line Chart"}}})})}};
  // Leaving dash_name out is the one difference between the preset that imports (9070) and the one
  // that is reported as an error (9071).
  if (named) mapping["dash_name"] = "Fixture Page";
  const Json preset = {{"id", id}, {"name", "Fixture " + std::to_string(id)}, {"mapping_type", "vq_analysis"},
                       {"created", "2024-03-01T12:00:00Z"}, {"updated", "2024-03-01T12:00:00Z"},
                       {"mapping", mapping}};
  // The file is named after the id, so 9070 becomes 9070.json. The stream is a temporary and
  // closes at the end of this statement, so the file is complete when init() runs. A stream
  // creates no folders: the folder has to exist already.
  std::ofstream(folder / (std::to_string(id) + ".json")) << preset.dump(2);
}

// The store, settings, clock, temporary folder, toasts and file browser used by the tests come
// from the base class; only the screen itself is added here.
class AnalysisMenuTest : public test::StoreScreenTest {
 protected:
  // The order matters: the screen goes first, then the objects it queued with deleteLater, which
  // no running event loop would collect here, and only then whatever the base class tears down.
  void TearDown() override {
    f.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    StoreScreenTest::TearDown();
  }
  // An ASSERT in here returns from this helper only, which is why callers check HasFatalFailure()
  // before they touch view. The toast connection comes before setup() so that a message raised
  // while starting is recorded too.
  void open_screen(PresetManager* presets = nullptr) {
    f = std::make_unique<test::QmlFixture>(kScreen, QSize(1280, 800));
    view = qobject_cast<AnalysisView*>(f->find("analysis"));
    ASSERT_TRUE(view) << f->errors().toStdString();
    QObject::connect(view, &AnalysisView::toast, [this](const QString& t) { toasts.push_back(t.toStdString()); });
    view->setup(&store, settings.get(), nullptr);
    view->set_preset_manager(presets);
    view->on_pre_enter();
    view->on_enter();
    settle(3.0);
  }
  // Moves simulated time in steps of 0.1, so settle(0.5) takes five. Each step waits for the
  // store's reader before it handles events, so that answers already posted are delivered in the
  // same step. The closing tick runs one more frame for work those events requested.
  void settle(double seconds) {
    for (double t = 0; t < seconds; t += 0.1) {
      clock.advance(0.1);
      ASSERT_TRUE(store.wait_reader_idle(30));
      QCoreApplication::processEvents();
    }
    clock.tick();
  }
  // For work whose length is not known in advance, such as loading or importing a clip, where
  // settle()'s fixed number of steps would not do. Returns whether the condition was met.
  bool frames_until(const std::function<bool()>& done, const std::string& what, int seconds = 120) {
    return test::wait_until(
        [&] {
          // Every poll also moves the test clock, since steps driven by frames would otherwise
          // stand still while the condition is awaited.
          clock.advance(0.05);
          QCoreApplication::processEvents();
          return done();
        },
        std::chrono::seconds(seconds), what);
  }
  // Visible items of that objectName anywhere in the window (dialogs included).
  std::vector<QQuickItem*> items(const char* name) { return test::shown_items(f->view()->contentItem(), name); }
  QQuickItem* item(const char* name) {
    // The newest: a replaced dialog may still be closing beneath it.
    const auto found = items(name);
    return found.empty() ? nullptr : found.back();
  }
  // Gives the names in the order the manager holds them. No manager and a manager without rows
  // both give an empty list, so tests that depend on the difference check session_manager()
  // themselves.
  std::vector<std::string> manager_rows() {
    std::vector<std::string> out;
    if (!view->session_manager()) return out;
    for (const auto& row : view->session_manager()->sessions()->rows())
      out.push_back(row.toMap().value("name").toString().toStdString());
    return out;
  }

  // Owns the window and everything in it; view is a plain pointer into that tree and is valid only
  // as long as this lives.
  std::unique_ptr<test::QmlFixture> f;
  AnalysisView* view = nullptr;
};

// The height depends on how the state was reached as well as on the lock: opening gives 155 locked
// and 225 unlocked, while toggling inside the open menu gives 165 locked and 235 unlocked, 10 more
// in both cases.
TEST_F(AnalysisMenuTest, TheMenuHeightFollowsTheLockAndLockingClosesItHalfASecondLater) {
  open_screen();
  ASSERT_FALSE(HasFatalFailure());
  auto* page = view->current_screen();
  ASSERT_TRUE(page);
  // Brings the page to the locked state whatever its default, because the expected 155 holds for a
  // menu opened on a locked page.
  if (!page->locked()) view->toggle_lock();
  int closes = 0;
  QObject::connect(view, &AnalysisView::close_menu_requested, [&] { ++closes; });

  // Opened through the gear: the drawn menu takes the height.
  emit view->open_preferences();
  QCoreApplication::processEvents();
  EXPECT_EQ(view->menu_height(), 155);
  EXPECT_TRUE(view->menu_locked());
  auto* menu = f->root()->findChild<QObject*>("analysis_menu");
  ASSERT_TRUE(menu);
  // The drawn height is in scaled units, so no fixed number is expected. The value drawn for 155
  // becomes the base, and later heights are checked by proportion.
  const double dp155 = menu->property("forced_height").toDouble();
  EXPECT_GT(dp155, 0);

  view->menu_toggle_lock();
  EXPECT_EQ(view->menu_height(), 235);
  EXPECT_FALSE(page->locked());
  EXPECT_FALSE(view->locked()) << "the badge follows";
  QCoreApplication::processEvents();
  // If 155 were drawn as 310, 235 would have to be drawn as 470. The tolerance absorbs rounding in
  // the division.
  EXPECT_NEAR(menu->property("forced_height").toDouble(), dp155 * 235 / 155, 0.01);

  view->menu_toggle_lock();
  EXPECT_EQ(view->menu_height(), 165);
  EXPECT_TRUE(page->locked());
  // Still zero after 0.4 s, which also shows that the earlier unlocking asked for no close; the
  // next 0.1 s completes the half second counted from locking.
  clock.advance(0.4);
  EXPECT_EQ(closes, 0);
  clock.advance(0.1);
  EXPECT_EQ(closes, 1);

  // Opened again on an unlocked page.
  view->toggle_lock();
  // Calls the preparation directly instead of emitting the gear's signal, so only the view's own
  // height and lock state are checked here.
  view->prepare_menu();
  EXPECT_EQ(view->menu_height(), 225);
  EXPECT_FALSE(view->menu_locked());
}

TEST_F(AnalysisMenuTest, TheLastPageCannotBeRemoved) {
  open_screen();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(view->pages().screens().size(), 2u);
  int asked = 0;
  QObject::connect(view, &AnalysisView::confirm_remove_page_requested, [&] { ++asked; });
  // A copy, because the page it is read from is removed below and the key is needed afterwards to
  // look in the preferences.
  const std::string key = view->current_screen()->page_key;
  // The menu entry only asks for confirmation; the removal itself is remove_current_page(), which
  // the test calls in place of the user's yes.
  view->menu_remove_page();
  EXPECT_EQ(asked, 1);
  view->remove_current_page();
  settle(0.5);
  // A removal has to show in three places: the page collection, the carousel's slides and the
  // stored section. A key left in the preferences would still describe the removed page.
  ASSERT_EQ(view->pages().screens().size(), 1u);
  EXPECT_EQ(view->carousel()->slides().size(), 1u);
  EXPECT_NE(view->current_screen()->page_key, key);
  EXPECT_FALSE(settings->userPrefs().get_pref_section("analysis")->contains(key));

  // With one page left the question is not asked at all, so the counter stays at 1 and a toast
  // explains why.
  view->menu_remove_page();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(toasts.back(), "Cannot remove: you need at least one analysis page");
  // The limit also holds in the removal itself, so a caller that skips the menu cannot empty the
  // collection either.
  view->remove_current_page();
  EXPECT_EQ(view->pages().screens().size(), 1u);
}

TEST_F(AnalysisMenuTest, APageComesFromAFixturePresetAndABadPresetIsShown) {
  const fs::path presets_dir = fs::path(dir.path().toStdString()) / "user";
  PresetManager presets(presets_dir.string(), VELQUIST_SOURCE_DIR);
  // Written after the manager is constructed, since its folder is asked from it, and before
  // init(), so that both presets are on disk when it starts.
  write_preset(presets.presets_user_dir(), 9070, true);
  write_preset(presets.presets_user_dir(), 9071, false);
  presets.init();
  // The lookup below must not run while the manager is still busy with what init() started.
  presets.wait_idle();
  ASSERT_TRUE(presets.get_preset_by_id(9070));
  open_screen(&presets);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(view->presets());
  EXPECT_EQ(view->presets()->mapping_type(), "vq_analysis");
  std::vector<std::string> errors;
  QObject::connect(view, &AnalysisView::preset_error,
                   [&](const QString& title, const QString& text) { errors.push_back((title + "|" + text).toStdString()); });

  // Counted relative to the pages already there, so the test does not depend on how many default
  // pages exist.
  const std::size_t before = view->pages().screens().size();
  EXPECT_TRUE(view->import_system_preset(9070));
  settle(0.5);
  ASSERT_EQ(view->pages().screens().size(), before + 1);
  EXPECT_EQ(view->current_screen()->dash_name(), "Fixture Page");
  EXPECT_EQ(view->current_screen()->dash_type, "flowgauge");
  EXPECT_TRUE(errors.empty());
  // Stored under a new key of the section.
  EXPECT_TRUE(settings->userPrefs().get_pref_section("analysis")->contains(view->current_screen()->page_key));

  // Both refusals return false and report through preset_error: first a stored preset without a
  // page name, then direct data whose dash_type is not accepted.
  EXPECT_FALSE(view->import_system_preset(9071));
  EXPECT_FALSE(view->import_preset_data(Json{{"dash_type", "carousel"}, {"dash_name", "X"}}));
  ASSERT_EQ(errors.size(), 2u);
  // rfind with position 0 tests for a prefix: the heading and opening sentence are fixed, while
  // the reason after them may vary.
  EXPECT_EQ(errors[0].rfind("Error|There was an error loading the preset:\n\n", 0), 0u) << errors[0];
  EXPECT_NE(errors[1].find("carousel"), std::string::npos) << errors[1];
  EXPECT_EQ(view->pages().screens().size(), before + 1);
}

TEST_F(AnalysisMenuTest, SavingAPresetFromAnUnlockedPageLocksItFirst) {
  const fs::path presets_dir = fs::path(dir.path().toStdString()) / "user";
  PresetManager presets(presets_dir.string(), VELQUIST_SOURCE_DIR);
  open_screen(&presets);
  ASSERT_FALSE(HasFatalFailure());
  auto* page = view->current_screen();
  // The opposite starting state from the menu test: the page must be unlocked for the locking done
  // by the save to be visible.
  if (page->locked()) view->toggle_lock();
  std::vector<QString> dialogs;
  QObject::connect(view, &AnalysisView::preset_dialog_requested, [&](const QString& a) { dialogs.push_back(a); });
  view->menu_save_preset();
  // Locking happens within the call, but the dialog request waits for a frame, so the list is
  // still empty until the tick below.
  EXPECT_TRUE(page->locked());
  EXPECT_TRUE(dialogs.empty()) << "the dialog opens on the next frame";
  clock.tick();
  EXPECT_EQ(dialogs, std::vector<QString>{"save"});
  EXPECT_EQ(view->presets()->pending_preset_data().value("dash_name", ""), page->dash_name());
  // The data kept for the dialog was taken after locking, so a preset saved from it describes a
  // locked page.
  EXPECT_TRUE(view->presets()->pending_preset_data().value("locked", false));
}

// Name, notes and offset all change, yet the order stays B above A: editing does not count as a
// new recording.
TEST_F(AnalysisMenuTest, AnEditedSessionKeepsItsPlaceInTheManager) {
  const std::int64_t a = store.import_datalog(fixture_log("lapped_a.log"), "Session A");
  store.import_datalog(fixture_log("lapped_b.log"), "Session B");
  open_screen();
  ASSERT_FALSE(HasFatalFailure());
  view->add_session(*store.get_session_by_id(a));
  view->open_session_manager("");
  settle(0.2);
  ASSERT_EQ(manager_rows(), (std::vector<std::string>{"Session B", "Session A"}));
  ASSERT_TRUE(item("session_manager"));

  view->session_manager()->sessions()->edit(a);
  QCoreApplication::processEvents();
  ASSERT_TRUE(view->session_editor());
  ASSERT_TRUE(item("session_editor"));
  view->session_editor()->set_name("");
  EXPECT_FALSE(view->save_session_edit()) << "SAVE does nothing without a name";
  view->session_editor()->set_name("Renamed A");
  view->session_editor()->set_notes("dry");
  view->session_editor()->set_time_offset(1, 0.75);
  int closes = 0;
  // Connected after the refused save, so the count of 1 belongs to the accepted one alone.
  QObject::connect(view, &AnalysisView::edit_session_close_requested, [&] { ++closes; });
  EXPECT_TRUE(view->save_session_edit());
  EXPECT_EQ(closes, 1);
  settle(0.2);
  EXPECT_EQ(manager_rows(), (std::vector<std::string>{"Session B", "Renamed A"})) << "the date it was recorded stays";
  EXPECT_EQ(store.get_session_by_id(a)->notes, "dry");
  EXPECT_EQ(store.get_video_data(a).at(1), (VideoLink{"", 0.75}));
  // The fly-in holds its own copy of the row, and A is the only session added to it, so its first
  // item must show the new name without being added again.
  EXPECT_EQ(view->model()->session_list().items().front().session.name, "Renamed A");
}

TEST_F(AnalysisMenuTest, TheSessionManagerIsRefusedWhileTheStoreIsNotOpenOrFailedToOpen) {
  open_screen();
  ASSERT_FALSE(HasFatalFailure());
  // May be null or a manager opened earlier; comparing pointers covers both, as the point is that
  // neither refusal replaces it.
  AddStreamView* before = view->session_manager();
  store.close();
  view->open_session_manager("");
  EXPECT_EQ(view->session_manager(), before) << "no new manager";
  EXPECT_EQ(toasts.back(), "Please wait, datastore initializing");

  // A store whose opening failed will not open by waiting: the button says so, with the reason.
  EXPECT_ANY_THROW(store.open_db(dir.path().toStdString()));
  ASSERT_TRUE(store.open_failed());
  view->open_session_manager("");
  EXPECT_EQ(view->session_manager(), before);
  EXPECT_EQ(toasts.back(), "The session store could not be opened: " + store.open_error());
  // The comparison above would also hold if no reason were given, so the reason is checked on its
  // own.
  EXPECT_FALSE(store.open_error().empty());
}

TEST_F(AnalysisMenuTest, AnImportedLogWithAClipIsListedWithALapSelected) {
  const std::string clip_dir = std::string(VELQUIST_BUILD_DIR) + "/test-media";
  fs::create_directories(clip_dir);
  const std::string clip = clip_dir + "/menu_clip_1200ms.mp4";
  // The clip lives in the build folder and is reused by later runs. After changing how it is
  // generated, change its name too, or the old clip stays in use.
  if (!fs::exists(clip)) {
    ASSERT_TRUE(test::make_test_clip(clip, 1.2, 25, false));
  }
  open_screen();
  ASSERT_FALSE(HasFatalFailure());
  // A list that finished loading with nothing listed opens the manager by itself, on "Sessions".
  ASSERT_TRUE(view->session_manager());
  EXPECT_EQ(view->session_manager()->initial_tab(), 0);

  // "Import Log" opens the manager with "Import Logs" in front.
  view->open_session_manager("import");
  settle(0.2);
  ASSERT_TRUE(item("session_manager"));
  auto* tabs = item("session_manager_tabs");
  ASSERT_TRUE(tabs);
  EXPECT_EQ(tabs->property("currentIndex").toInt(), 1);
  f->grab("session_manager_import");

  // The answer has to be in place before the click, because the browser takes it as the user's
  // choice. It is replaced again before the clip is picked.
  browser.answer = QStringList{QString::fromStdString(fixture_log("lapped_a.log"))};
  ASSERT_TRUE(item("select_log"));
  test::click_item(item("select_log"));
  frames_until([&] { return view->session_manager()->import_form()->log_path().has_value(); }, "the log");
  browser.answer = QStringList{QString::fromStdString(clip)};
  test::click_item(item("select_video_0"));
  frames_until([&] { return view->session_manager()->import_form()->video_data().at(0).url == clip; }, "the clip");
  // One list for both signals, so that their order can be checked as well as their number.
  std::vector<std::string> events;
  QObject::connect(view, &AnalysisView::session_manager_buttons_removed, [&] { events.push_back("buttons removed"); });
  QObject::connect(view, &AnalysisView::session_manager_close_requested, [&] { events.push_back("closed"); });
  test::click_item(item("import_button"));
  // The emptiness test comes first because back() on an empty vector is undefined.
  ASSERT_TRUE(frames_until([&] { return !events.empty() && events.back() == "closed"; }, "the import"));
  EXPECT_EQ(events, (std::vector<std::string>{"buttons removed", "closed"}));
  settle(0.5);

  // Listed in the fly-in with a lap selected, and under "Sessions" of the next manager.
  const auto& list = view->model()->session_list();
  ASSERT_EQ(list.session_count(), 1u);
  const std::int64_t id = list.sessions().front().session_id;
  EXPECT_EQ(list.sessions().front().name, "lapped_a.log");
  // SourceRef takes the lap, then the session: lap 1 of the new session is selected although the
  // test never checked one.
  EXPECT_EQ(list.get_selected_laps(), std::vector<SourceRef>{SourceRef(1, id)});
  // The stored clip's name contains the session id, which is known only after the import; the 0
  // matches the slot clicked above.
  EXPECT_TRUE(fs::exists(fs::path(DataStore::get_session_videos_dir()) / video::transcoded_video_name(0, id, 360)));
  view->open_session_manager("");
  settle(0.3);
  EXPECT_EQ(item("session_manager_tabs")->property("currentIndex").toInt(), 0);
  EXPECT_EQ(manager_rows(), std::vector<std::string>{"lapped_a.log"});
  f->grab("session_manager_sessions");
}

}  // namespace analysis_menu_test
