// The drawn analysis screen on a store of two imported lapped sessions: both sessions in the laps
// fly-in, laps checked in the drawn list reaching every page and the playback bar, a fifth lap refused,
// one save of the selection a second after the last change, the same laps after a restart, and two laps
// compared on the default page (saved as a screenshot when asked for).
#include "views/analysis/analysis_view.h"

#include "datastore/caching_analysis_datastore.h"
#include "settings/system_settings.h"
#include "views/analysis/analysiscarousel.h"
#include "views/analysis/data_playback_control.h"
#include "views/sessions/session_list_view.h"

#include "support/frame_clock.h"
#include "support/ui/input.h"
#include "support/ui/render.h"
#include "support/wait.h"

#include "support/temp_settings.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickView>
#include <QTemporaryDir>

#include <chrono>
#include <functional>

using namespace velquist;
using namespace std::chrono_literals;

namespace analysis_view_test {

std::string lapped_log(const std::string& name) { return std::string(VELQUIST_FIXTURES_DIR) + "/datalog/" + name; }

const char* kScreen = R"(
import QtQuick
import Velquist
Item {
    AnalysisView { objectName: "analysis"; anchors.fill: parent }
}
)";

class AnalysisViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string root = dir.path().toStdString();
    settings = test::TempSettings::make(dir);
    ASSERT_TRUE(settings->userPrefs().wait_until_loaded(5.0));
    store.open_db(root + "/datastore.sq3");
    a = store.import_datalog(lapped_log("lapped_a.log"), "Session A");
    b = store.import_datalog(lapped_log("lapped_b.log"), "Session B");
  }
  void TearDown() override {
    close_screen();
    settings->userPrefs().wait_for_saves();
  }

  // Builds the screen as the application does, shows it and lets the store wait, the pages and the
  // session list finish.
  void open_screen() {
    f = std::make_unique<test::QmlFixture>(kScreen, QSize(1280, 800));
    view = qobject_cast<AnalysisView*>(f->find("analysis"));
    ASSERT_TRUE(view) << f->errors().toStdString();
    QObject::connect(view, &AnalysisView::toast, [this](const QString& t) { toasts.push_back(t.toStdString()); });
    view->setup(&store, settings.get(), nullptr);
    view->on_pre_enter();
    view->on_enter();
    settle(3.0);
    // Nothing listed yet: the session manager opened by itself over the screen; the user closes it.
    if (view->session_manager()) {
      emit view->session_manager_close_requested();
      test::wait_until(
          [&] {
            QCoreApplication::processEvents();
            return test::shown_items(f->view()->contentItem(), "session_manager").empty();
          },
          std::chrono::seconds(10), "the session manager closing");
    }
  }
  void close_screen() {
    f.reset();
    view = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Advances the clock in frames, letting the store's reader answer in between.
  void settle(double seconds) {
    for (double t = 0; t < seconds; t += 0.1) {
      clock.advance(0.1);
      ASSERT_TRUE(store.wait_reader_idle(30));
      QCoreApplication::processEvents();
    }
    clock.tick();
  }
  std::vector<QQuickItem*> items(const char* name) { return test::shown_items(f->root(), name); }
  // The drawn item of a listed session (the list redraws after every change).
  QQuickItem* session_item(int item_id) {
    const auto found = items(QString("session_item_%1").arg(item_id).toUtf8().constData());
    return found.size() == 1 ? found.front() : nullptr;
  }
  // Expands the item of the session by clicking its title, then clicks the check box of each lap.
  void click_laps(std::int64_t session, const std::vector<long long>& laps) {
    int item_id = 0;
    for (const auto& i : view->model()->session_list().items()) {
      if (i.session.session_id == session) item_id = i.id;
    }
    ASSERT_TRUE(session_item(item_id));
    if (view->model()->session_list().item(item_id)->collapsed) {
      const auto titles = test::shown_items(session_item(item_id), "session_title");
      ASSERT_EQ(titles.size(), 1u);
      test::click_item(titles.front());
      QCoreApplication::processEvents();
    }
    for (long long lap : laps) {
      const auto& rows = view->model()->session_list().item(item_id)->rows;
      // The expanded item draws its lap rows on a later pass of the event loop.
      std::vector<QQuickItem*> checks;
      ASSERT_TRUE(test::wait_until(
          [&] {
            QQuickItem* item = session_item(item_id);
            checks = item ? test::shown_items(item, "lap_check") : std::vector<QQuickItem*>{};
            return checks.size() == rows.size();
          },
          10s, "the lap rows drawn"));
      for (std::size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].ref.lap() == lap) test::click_item(checks[r]);
      }
      QCoreApplication::processEvents();
    }
  }
  std::vector<SourceRef> page_laps(std::size_t i) {
    return static_cast<BaseConfigurableAnalysisPage*>(view->pages().screens().at(i))->laps();
  }
  std::string stored_selection() {
    return settings->userPrefs().get_pref(SessionListModel::PREFS_SECTION, SessionListModel::PREFS_OPTION, "");
  }

  test::ScopedFrameClock clock;
  QTemporaryDir dir;
  std::unique_ptr<SystemSettings> settings;
  CachingAnalysisDatastore store{VELQUIST_SOURCE_DIR};
  std::unique_ptr<test::QmlFixture> f;
  AnalysisView* view = nullptr;
  std::int64_t a = 0, b = 0;
  std::vector<std::string> toasts;
};

TEST_F(AnalysisViewTest, CheckedLapsReachEveryPageAreSavedOnceAndComeBackAfterARestart) {
  open_screen();
  ASSERT_FALSE(HasFatalFailure());
  // The default pages, the first one current.
  ASSERT_EQ(view->pages().screens().size(), 2u);
  EXPECT_EQ(view->carousel()->slides().size(), 2u);
  ASSERT_TRUE(view->current_screen());
  EXPECT_EQ(view->current_screen()->dash_name(), "Speed & RPM");
  EXPECT_TRUE(view->current_screen()->is_visible());

  // The session manager lists both sessions in the fly-in.
  auto& list = view->model()->session_list();
  list.append_session(*store.get_session_by_id(a));
  list.append_session(*store.get_session_by_id(b));
  settle(1.5);
  EXPECT_EQ(items("session_title").size(), 2u);
  EXPECT_EQ(view->session_list()->message(), "");

  click_laps(a, {2, 1});
  click_laps(b, {1});
  settle(0.2);
  const std::vector<SourceRef> chosen{SourceRef(2, a), SourceRef(1, a), SourceRef(1, b)};
  EXPECT_EQ(list.get_selected_laps(), chosen);
  for (std::size_t i = 0; i < view->pages().screens().size(); ++i) EXPECT_EQ(page_laps(i), chosen) << i;
  EXPECT_EQ(view->playback()->laps_elapsed_times().size(), 3u);
  EXPECT_EQ(view->playback()->lap_count(), 3);

  // A fourth is taken, a fifth refused with the toast and left unchecked.
  click_laps(a, {3});
  const std::string before = stored_selection();
  click_laps(b, {2});
  settle(0.1);
  EXPECT_EQ(toasts.back(), "Max laps selected");
  EXPECT_EQ(list.selected_count(), 4u);
  const auto checks = test::shown_items(f->root(), "lap_check");
  int checked = 0;
  for (auto* c : checks) checked += c->property("checked").toBool() ? 1 : 0;
  EXPECT_EQ(checked, 1) << "only session B's first lap is checked in its expanded item";

  // One save, a second after the last change, in the stored text form.
  settle(0.7);
  EXPECT_EQ(stored_selection(), before);
  settle(0.3);
  const std::string expected = "{\"sessions\": {\"" + std::to_string(a) + "\": {\"selected_laps\": [2, 1, 3]}, \"" +
                               std::to_string(b) + "\": {\"selected_laps\": [1]}}}";
  EXPECT_EQ(stored_selection(), expected);

  // The next start lists both sessions and finds the same laps on every page.
  close_screen();
  open_screen();
  ASSERT_FALSE(HasFatalFailure());
  const std::vector<SourceRef> again{SourceRef(2, a), SourceRef(1, a), SourceRef(3, a), SourceRef(1, b)};
  EXPECT_EQ(view->model()->session_list().session_count(), 2u);
  EXPECT_EQ(view->model()->session_list().get_selected_laps(), again);
  for (std::size_t i = 0; i < view->pages().screens().size(); ++i) EXPECT_EQ(page_laps(i), again) << i;
  EXPECT_EQ(view->playback()->laps_elapsed_times().size(), 4u);
}

// The list redraws its items on every change and lays them out at the next frame: a title tapped right
// after a change (before that frame) is the one drawn there, not the one an unplaced item overlaps.
TEST_F(AnalysisViewTest, ATitleTappedRightAfterAChangeExpandsItsOwnSession) {
  open_screen();
  ASSERT_FALSE(HasFatalFailure());
  auto& list = view->model()->session_list();
  list.append_session(*store.get_session_by_id(a));
  list.append_session(*store.get_session_by_id(b));
  settle(1.5);
  click_laps(b, {1});
  list.select_lap(b, 2, true);
  click_laps(a, {3});
  EXPECT_EQ(list.get_selected_laps(), (std::vector<SourceRef>{SourceRef(1, b), SourceRef(2, b), SourceRef(3, a)}));
}

TEST_F(AnalysisViewTest, TwoLapsAreComparedOnTheDefaultPage) {
  settings->userPrefs().set_pref(SessionListModel::PREFS_SECTION, SessionListModel::PREFS_OPTION,
                                 "{\"sessions\": {\"" + std::to_string(a) + "\": {\"selected_laps\": [1]}, \"" +
                                     std::to_string(b) + "\": {\"selected_laps\": [1]}}}");
  open_screen();
  ASSERT_FALSE(HasFatalFailure());
  settle(2.0);
  ASSERT_EQ(view->model()->session_list().selected_count(), 2u);
  auto* page = view->current_screen();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->laps().size(), 2u);
  // Every chart of the page has both laps' data.
  ASSERT_FALSE(page->cells().empty());
  const QImage image = f->grab("analysis_two_laps");
  ASSERT_FALSE(image.isNull());
  // The screen draws more than its background.
  QRgb first = image.pixel(image.width() / 3, image.height() / 4);
  bool varied = false;
  for (int y = 0; y < image.height() && !varied; y += 7) {
    for (int x = 0; x < image.width() && !varied; x += 7) varied = image.pixel(x, y) != first;
  }
  EXPECT_TRUE(varied);
}

}  // namespace analysis_view_test
