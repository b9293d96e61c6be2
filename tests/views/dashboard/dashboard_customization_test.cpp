// The dashboard's customisation with bare parts (no look): the removal guard, pages added from presets
// (an empty one, a malformed one, one that cannot be a page), the menu heights and the lock, saving a
// page as a preset, renaming, the preferences dialog's 30 s idle close, and the logger commands of
// "Reset Session" and a chosen track against the fake logger.
#include "views/dashboard/dashboard_customization.h"

#include "racecalc/track/track_map.h"
#include "settings/system_settings.h"
#include "support/frame_clock.h"
#include "support/live_link.h"
#include "support/log_capture.h"
#include "support/wait.h"
#include "tracks/track_manager.h"
#include "uix/settings/settings_panel.h"
#include "uix/toast.h"
#include "uix/widget_cache.h"
#include "util/gui_thread.h"
#include "views/analysis/analysis_page.h"
#include "views/analysis/analysiscarousel.h"
#include "views/analysis/freeformview.h"
#include "views/dashboard/dashboard_preferences.h"
#include "views/dashboard/dashboard_view.h"
#include "views/dashboard/triple_gauge_bar.h"
#include "widgets/presets/presets_button.h"
#include "widgets/tracks/tracks_browser.h"
#include "theme/metrics.h"

#include "support/temp_settings.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <filesystem>

namespace velquist {
namespace dashboard_customization_test {

using namespace std::chrono_literals;

// Drives the dashboard's customisation object through a real DashboardView over temporary
// settings, and judges it by the stored pages, the signals, the toasts and the log. Tests store
// their pages first and then call make_view, which swaps the confirm, popup and report hooks for
// recorders; a question stays open until the test calls pending_answer. Animations, delayed saves
// and idle timers run on the scoped frame clock, moved by run_clock or clock.advance, while toasts
// are posted to the GUI thread and need settle. kDigital is one valid gauge entry that the preset
// tests mix with broken ones.
const Json kDigital = {{"center_x", 0.5}, {"center_y", 0.5}, {"size_hint_x", 0.4}, {"size_hint_y", 0.4},
                       {"config", {{"Gauge Type", {{"gauge", "Digital"}}}, {"Channel", {{"channel", "Speed"}}}}}};

class DashboardCustomizationTest : public ::testing::Test {
 protected:
  // Made before the preferences' saver thread starts and gone after it ended: the logger's sink list
  // must not change while that thread logs.
  test::LogCapture log;
  void SetUp() override {
    settings = test::TempSettings::make(dir);
    // The toast object is shared by the whole process, so the connection is kept to be cut in
    // TearDown; left in place, a later toast would write into a destroyed fixture.
    toasts_ = QObject::connect(Toast::instance(), &Toast::shown, [this](const QString& t) { toasts.push_back(t); });
  }
  void TearDown() override {
    QObject::disconnect(toasts_);
    // The view goes before the settings because it holds a raw pointer to them. The cache is
    // emptied last, so no widget carries over into the next test.
    view.reset();
    settings.reset();
    WidgetCache::clear();
  }
  // Without an api the dashboard runs with no logger; the reset and track test passes one in.
  void make_view(LgxApi* api = nullptr) {
    view = std::make_unique<DashboardView>();
    view->setSize({1280, 720});
    view->init({nullptr, &tracks, api, nullptr, nullptr, settings.get(), nullptr, {}});
    custom = view->customization();
    custom->confirm = [this](const QString& title, const QString& question, std::function<void(bool)> answer) {
      questions.push_back(title + ": " + question);
      // The answer is stored, not given, so a test can look at the state while the question is
      // still open.
      pending_answer = std::move(answer);
    };
    custom->ok_popup = [this](const QString& title, const QString& message) { popups.push_back(title + ": " + message); };
    custom->report_exception = [this] { ++reports; };
    // Entered last, when the view has its size, its services and the recording hooks.
    view->on_enter();
  }
  void store_page(const std::string& key, const Json& config) { settings->userPrefs().set_pref_dict("dashboard", key, config); }
  // Dereferences the lookup, so the page must exist; is_stored is the one to ask about a page that
  // may be gone.
  Json stored(const std::string& key) { return *settings->userPrefs().get_pref_dict("dashboard", key); }
  bool is_stored(const std::string& key) { return settings->userPrefs().get_pref_section("dashboard")->count(key) > 0; }
  // Runs what was posted to the GUI thread so far (toasts among it).
  void settle() {
    // Shared with the posted closure, so the flag is still valid if the wait times out and the
    // closure runs after this function has returned.
    auto seen = std::make_shared<std::atomic<bool>>(false);
    post_to_gui([seen] { *seen = true; });
    EXPECT_TRUE(test::wait_until([&] { return seen->load(); }, 10s, "marker"));
  }
  // Lets the carousel's animation, the pages' initialisation and their saves run.
  void run_clock(double seconds = 1.0) {
    // Small steps instead of one jump, so work that schedules more work for a later frame gets
    // that frame too.
    for (double t = 0; t < seconds; t += 0.05) clock.advance(0.05);
  }
  // Returns null when the current page is not a freeform one, so callers check the pointer before
  // using it.
  FreeformView* add(const Json& config) {
    custom->import_shared_preset(config);
    run_clock();
    return dynamic_cast<FreeformView*>(view->current_screen());
  }

  test::ScopedFrameClock clock;
  QTemporaryDir dir;
  std::unique_ptr<SystemSettings> settings;
  TrackManager tracks;
  std::unique_ptr<DashboardView> view;
  DashboardCustomization* custom = nullptr;
  std::vector<QString> questions, popups, toasts;
  std::function<void(bool)> pending_answer;
  int reports = 0;
  QMetaObject::Connection toasts_;
};

TEST_F(DashboardCustomizationTest, TheLastPageCannotBeRemovedAndAnotherOnlyAfterConfirmation) {
  store_page("p1", {{"dash_type", "freeform"}, {"dash_name", "One"}});
  store_page("p2", {{"dash_type", "freeform"}, {"dash_name", "Two"}});
  // Names the page to start on, so the removal below hits p2 and not simply the first page.
  settings->userPrefs().set_pref("dashboard_preferences", "last_dash_screen", "p2");
  make_view();
  ASSERT_EQ(view->current_screen()->page_key, "p2");

  custom->remove_dashboard();
  ASSERT_EQ(questions, (std::vector<QString>{"Confirm: Remove dashboard page?"}));
  // Declining must leave both the page and its stored entry alone.
  pending_answer(false);
  EXPECT_EQ(view->pages().size(), 2u);
  EXPECT_TRUE(is_stored("p2"));

  custom->remove_dashboard();
  pending_answer(true);
  ASSERT_EQ(view->pages().size(), 1u);
  // The page list and the carousel's slides are separate and have to shrink together.
  EXPECT_EQ(view->carousel()->slides().size(), 1u);
  EXPECT_FALSE(is_stored("p2")) << "the removed page's entry goes";
  EXPECT_TRUE(is_stored("p1"));
  EXPECT_EQ(view->current_screen()->page_key, "p1") << "the page the carousel shows is current";
  // The remembered page moves along with the removal, or the next start would look for a page that
  // no longer exists.
  EXPECT_EQ(settings->userPrefs().get_pref("dashboard_preferences", "last_dash_screen", ""), "p1");

  // Emptied so that any question from the next attempt would show up.
  questions.clear();
  custom->remove_dashboard();
  settle();
  EXPECT_TRUE(questions.empty()) << "nothing to confirm";
  EXPECT_EQ(view->pages().size(), 1u);
  EXPECT_NE(std::find(toasts.begin(), toasts.end(), "Cannot remove: you need at least one dashboard"), toasts.end());
}

TEST_F(DashboardCustomizationTest, AnEmptyPresetBecomesAnEmptyFreeformPageStoredUnderItsOwnDashboardKey) {
  // Deliberately not a freeform page: add() would return null if this one were still current, so a
  // non-null result proves the new page is shown.
  store_page("p1", {{"dash_type", "flowgauge"}, {"dash_name", "One"}});
  make_view();
  FreeformView* first = add(Json::object());
  ASSERT_NE(first, nullptr) << "a freeform page, shown";
  // The pattern is that of a version 1 UUID: the third group starts with 1 and the fourth with 8,
  // 9, a or b.
  const QRegularExpression key_form("^dashboard_[0-9a-f]{8}-[0-9a-f]{4}-1[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  EXPECT_TRUE(key_form.match(QString::fromStdString(first->page_key)).hasMatch()) << first->page_key;
  EXPECT_TRUE(first->cells().empty());
  EXPECT_TRUE(first->livestream_mode);
  EXPECT_EQ(first->datastore_wrapper, view->video_source());
  const Json entry = stored(first->page_key);
  EXPECT_EQ(entry["dash_type"], "freeform");
  // An empty page is stored with an empty list, not without the field.
  EXPECT_EQ(entry["gauges"], Json::array());

  // The same preset again: another page under another key.
  FreeformView* second = add(Json::object());
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_NE(second->page_key, first->page_key);
  // The page stored at the start plus the two added ones.
  EXPECT_EQ(view->pages().size(), 3u);
  EXPECT_TRUE(is_stored(second->page_key));
}

TEST_F(DashboardCustomizationTest, APresetsPageConfigurationIsCheckedAndItsBadEntriesSkippedWithALogLine) {
  make_view();
  struct Case {
    const char* what;
    Json config;
    std::size_t cells;
    std::size_t log_lines;
  };
  // Each row ends with the cells expected and the log lines expected. In the first, the good gauge
  // makes one cell, while the bare 5, the config that is text and the centre that is text cost a
  // line each. In the last, the numeric name and the textual lock cost a line each, but the gauge
  // is kept.
  const Case cases[] = {
      {"good and bad entries",
       {{"dash_type", "freeform"},
        {"dash_name", "Mixed"},
        {"gauges", {kDigital, 5, {{"config", "Digital"}}, {{"center_x", "middle"}, {"config", Json::object()}}}}},
       1, 3},
      {"gauges not a list", {{"dash_type", "freeform"}, {"dash_name", "Odd"}, {"gauges", "many"}}, 0, 1},
      {"a name that is no text", {{"dash_type", "freeform"}, {"dash_name", 12}, {"locked", "yes"}, {"gauges", {kDigital}}}, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each row, so the counts do not add up across rows.
    log.clear();
    FreeformView* page = add(c.config);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->cells().size(), c.cells);
    EXPECT_EQ(log.count_containing("Page configuration:"), c.log_lines);
    // Bad entries are a matter for the log; the error popup is for presets that yield no page.
    EXPECT_TRUE(popups.empty());
  }
  // Grouped pages: rows that are no lists go, and so do entries that are no maps.
  log.clear();
  custom->import_shared_preset({{"dash_type", "flowgauge"}, {"gauges", {{kDigital, 7}, "row"}}});
  run_clock();
  // A flowgauge page is not a FreeformView, so add() cannot serve here; the cast goes to the base
  // class instead.
  auto* grouped = dynamic_cast<BaseConfigurableAnalysisPage*>(view->current_screen());
  ASSERT_NE(grouped, nullptr);
  // kDigital survives from the first row. The 7 beside it and the text "row" are the two logged
  // entries.
  EXPECT_EQ(grouped->cells().size(), 1u);
  EXPECT_EQ(log.count_containing("Page configuration:"), 2u);
}

TEST_F(DashboardCustomizationTest, APresetThatCannotBeAPageIsShownAndReportedAndTheDashboardKeepsItsPages) {
  store_page("p1", {{"dash_type", "freeform"}, {"dash_name", "One"}});
  make_view();
  custom->import_shared_preset({{"dash_type", "hologram"}, {"dash_name", "Ghost"}});
  ASSERT_EQ(popups.size(), 1u);
  EXPECT_EQ(popups[0], "Error: There was an error loading the preset:\n\nunknown dashboard type 'hologram'");
  // Each failed import gives one popup and one exception report, and the page list keeps its size.
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(view->pages().size(), 1u);
  // Shared preset data that did not parse stays text: no page either.
  custom->import_shared_preset(Json("{not json"));
  ASSERT_EQ(popups.size(), 2u);
  EXPECT_EQ(popups[1], "Error: There was an error loading the preset:\n\nthe preset holds no page configuration");
  EXPECT_EQ(reports, 2);
  EXPECT_EQ(view->pages().size(), 1u);
  // A catalogue id nobody knows adds nothing and shows nothing.
  custom->import_system_preset(424242);
  EXPECT_EQ(view->pages().size(), 1u);
  EXPECT_EQ(popups.size(), 2u);
}

TEST_F(DashboardCustomizationTest, TheMenuHeightFollowsTheLockAndLockingClosesTheMenuHalfASecondLater) {
  store_page("p1", {{"dash_type", "freeform"}, {"dash_name", "One"}, {"locked", false}});
  make_view();
  int opened = 0, closed = 0;
  QObject::connect(custom, &DashboardCustomization::open_menu_requested, [&] { ++opened; });
  QObject::connect(custom, &DashboardCustomization::close_menu_requested, [&] { ++closed; });
  AnalysisPage* page = view->current_screen();
  ASSERT_FALSE(page->locked());

  custom->customize_dashboard();
  EXPECT_EQ(opened, 1);
  // The menu has four heights, not two: 275 when opened unlocked and 205 once locked while open,
  // then 195 when opened locked and 285 once unlocked while open.
  EXPECT_DOUBLE_EQ(custom->menu_height(), dp(275));
  EXPECT_FALSE(custom->dashboard_locked()) << "the edit row shows";

  custom->set_dashboard_locked(true);
  EXPECT_DOUBLE_EQ(custom->menu_height(), dp(205));
  EXPECT_TRUE(page->locked());
  // Locking the page turns swiping between pages on and locks the gauge bar too; unlocking turns
  // swiping off again.
  EXPECT_TRUE(view->carousel()->swipe_enabled());
  EXPECT_TRUE(view->gauge_bar()->locked());
  // The two steps bracket the half second: nothing at 0.45 s, closed by 0.55 s.
  clock.advance(0.45);
  EXPECT_EQ(closed, 0);
  clock.advance(0.1);
  EXPECT_EQ(closed, 1);

  custom->customize_dashboard();
  EXPECT_DOUBLE_EQ(custom->menu_height(), dp(195));
  EXPECT_TRUE(custom->dashboard_locked());
  custom->set_dashboard_locked(false);
  EXPECT_DOUBLE_EQ(custom->menu_height(), dp(285));
  EXPECT_FALSE(page->locked());
  EXPECT_FALSE(view->carousel()->swipe_enabled());
  // Well past the half second after which locking would have closed the menu.
  run_clock(2);
  EXPECT_EQ(closed, 1) << "unlocking keeps the menu open";

  // The lock toggle beside the gear inverts the page's lock.
  custom->toggle_lock();
  EXPECT_TRUE(page->locked());
}

TEST_F(DashboardCustomizationTest, SavingAnUnlockedPageLocksItBeforeTheSaveDialogOpens) {
  store_page("p1", {{"dash_type", "freeform"}, {"dash_name", "One"}, {"locked", false}, {"gauges", {kDigital}}});
  make_view();
  std::vector<QString> dialogs;
  QObject::connect(custom->presets(), &PresetsButton::dialog_requested, [&](const QString& a) { dialogs.push_back(a); });
  auto* page = dynamic_cast<BaseConfigurableAnalysisPage*>(view->current_screen());
  custom->save_preset();
  // The lock takes effect within the call, while the dialog waits for the next frame, so both
  // states can be checked apart.
  EXPECT_TRUE(page->locked());
  EXPECT_TRUE(dialogs.empty()) << "on the next frame";
  clock.tick();
  ASSERT_EQ(dialogs, (std::vector<QString>{"save"}));
  const Json& data = custom->presets()->pending_preset_data();
  // The preset holds the page as locked although it was stored unlocked, which shows the data
  // reflects the lock made for saving.
  EXPECT_EQ(data["locked"], true);
  EXPECT_EQ(data["dash_type"], "freeform");
  EXPECT_EQ(data["gauges"].size(), 1u);
  EXPECT_EQ(custom->presets()->source_widget(), page);
  EXPECT_EQ(custom->presets()->mapping_type(), "vq_dash");
}

TEST_F(DashboardCustomizationTest, RenamingAPageToastsTheNameAndStoresItAfterTheSaveDelay) {
  store_page("p1", {{"dash_type", "freeform"}, {"dash_name", "One"}, {"locked", false}});
  make_view();
  // Lets saves from building the page finish first, so the delayed save measured below belongs to
  // the renaming.
  run_clock();
  QString asked_name, asked_ratio;
  QObject::connect(custom, &DashboardCustomization::page_settings_requested, [&](const QString& n, const QString& r) {
    asked_name = n;
    asked_ratio = r;
  });
  custom->edit_dashboard();
  EXPECT_EQ(asked_name, "One");
  // What a page stored without an aspect ratio reports.
  EXPECT_EQ(asked_ratio, "unconstrained");
  custom->save_page_settings("Qualifying", "16:9");
  settle();
  EXPECT_NE(std::find(toasts.begin(), toasts.end(), "Qualifying"), toasts.end());
  EXPECT_EQ(stored("p1")["dash_name"], "One") << "not yet";
  // Just past the delay, and the name and the ratio arrive in the same save.
  clock.advance(BaseConfigurableAnalysisPage::UPDATE_CONFIG_DELAY + 0.01);
  EXPECT_EQ(stored("p1")["dash_name"], "Qualifying");
  EXPECT_EQ(stored("p1")["dash_aspect_ratio"], "16:9");
}

TEST_F(DashboardCustomizationTest, ThePreferencesDialogLeftAloneFor30sClosesAndAppliesLikeClose) {
  store_page("p1", {{"dash_type", "freeform"}, {"dash_name", "One"}});
  make_view();
  int dismissed = 0;
  QObject::connect(custom, &DashboardCustomization::close_preferences_requested, [&] { ++dismissed; });
  custom->open_preferences();
  DashboardPreferences* prefs = custom->preferences();
  ASSERT_NE(prefs, nullptr);
  EXPECT_EQ(prefs->tabs(), (QStringList{"Detected Tracks", "Behavior", "Alerts", "Camera Preferences"}));

  // "Gauge bar" switched off in Behavior: stored and saved at once, applied when the dialog closes.
  SettingsPanelModel* panel = prefs->behavior();
  EXPECT_EQ(panel->title(), "Dashboard");
  int row = -1;
  // Looked up by key, so the test does not depend on the order of the settings. The row stays at
  // -1 if the key is missing.
  for (int i = 0; i < panel->row_count(); ++i) {
    if (panel->items()[i].toMap()["key"] == "bottom_gauge_bar_enabled") row = i;
  }
  ASSERT_GE(row, 0);
  ASSERT_TRUE(panel->set_value(row, false));
  // The switch is stored as the text "0", not as a JSON false.
  EXPECT_EQ(settings->userPrefs().get_pref("dashboard_preferences", "bottom_gauge_bar_enabled", ""), "0");
  const double bar_shown_at = view->height() - view->gauge_bar()->height();
  // Still at the view's bottom edge: the setting is saved by now but the layout has not followed
  // it.
  EXPECT_DOUBLE_EQ(view->gauge_bar()->y(), bar_shown_at);

  // A key press (typing in a field) is activity: the 30 s start again.
  clock.advance(29);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, "5");
  QCoreApplication::sendEvent(view.get(), &press);
  // 58 s since opening but 29 s since the key press, so the dialog must still be there. The later
  // 1.5 s bring the idle time to 30.5 s.
  clock.advance(29);
  EXPECT_NE(custom->preferences(), nullptr);
  EXPECT_EQ(dismissed, 0);
  EXPECT_DOUBLE_EQ(view->gauge_bar()->y(), bar_shown_at);
  clock.advance(1.5);
  EXPECT_EQ(custom->preferences(), nullptr);
  EXPECT_EQ(dismissed, 1);
  // A top edge at the view's full height puts the bar just below the visible area.
  EXPECT_DOUBLE_EQ(view->gauge_bar()->y(), view->height()) << "applied as CLOSE applies it";

  // Closing again (the dialog's own closed event) changes nothing more.
  custom->close_preferences();
  EXPECT_EQ(dismissed, 1);
}

TEST_F(DashboardCustomizationTest, CamerasTakeOnlyCaptureDevicesAndTheTabIsOnlyOnLinux) {
  // Stored with single quotes, which is not valid JSON, so the reader has to accept this form.
  // Camera 0 points to a device the lister below does not offer.
  settings->userPrefs().set_pref("dashboard_preferences", "camera_preferences", "{'0': '/dev/video4'}");
  // The platform is passed in, so both variants can be checked on whichever system runs the test.
  DashboardPreferences prefs(nullptr, settings.get(), &tracks, std::nullopt, {}, HostPlatform::Linux);
  CameraPreferencesView* cameras = prefs.cameras();
  ASSERT_NE(cameras, nullptr);
  // A fixed list in place of the machine's real devices.
  cameras->set_device_lister([] { return std::vector<std::string>{"/dev/video0", "/dev/video2"}; });
  EXPECT_EQ(cameras->devices(), (QStringList{"/dev/video0", "/dev/video2"}));
  auto texts = [&] {
    QStringList out;
    for (const auto& r : cameras->rows()) out << r.toMap()["label"].toString() + " " + r.toMap()["text"].toString();
    return out;
  };
  // Keys count from 0 and labels from 1, so key "0" is camera 1. Its stored device stays shown
  // although it is not among those listed.
  EXPECT_EQ(texts(), (QStringList{"Video source (camera 1): /dev/video4", "Video source (camera 2): (select)"}));
  // The address is refused and nothing is stored for it: the final map holds just the old camera 0
  // and the device chosen next.
  EXPECT_FALSE(cameras->choose("1", "rtsp://127.0.0.1/cam"));
  EXPECT_TRUE(cameras->choose("1", "/dev/video2"));
  EXPECT_EQ(texts()[1], "Video source (camera 2): /dev/video2");
  const auto urls = parse_camera_urls(settings->userPrefs().get_dashboard_camera_urls());
  ASSERT_TRUE(urls);
  EXPECT_EQ(*urls, (CameraUrls{{"0", "/dev/video4"}, {"1", "/dev/video2"}}));

  DashboardPreferences elsewhere(nullptr, settings.get(), &tracks, std::nullopt, {}, HostPlatform::Android);
  EXPECT_EQ(elsewhere.tabs(), (QStringList{"Detected Tracks", "Behavior", "Alerts"}));
  EXPECT_EQ(elsewhere.cameras(), nullptr);
}

TEST_F(DashboardCustomizationTest, ResetSessionAndAChosenTrackReachTheLoggerAtOnce) {
  test::LiveLink link;
  // The dashboard listens on the link: it goes first, even when an assertion ends the test early.
  const auto drop_view = qScopeGuard([&] { view.reset(); });
  link.found();
  TrackMap track = TrackMap::create_new();
  track.name = "Harbour Ring";
  track.start_finish_point = GeoPoint(45.5, -122.6);
  track.map_points = {GeoPoint(45.5, -122.6), GeoPoint(45.51, -122.6), GeoPoint(45.51, -122.61)};
  tracks.add_track(track);
  store_page("p1", {{"dash_type", "freeform"}, {"dash_name", "One"}});
  make_view(link.api.get());

  custom->reset_session();
  // The command has to reach the fake logger before its received lines are read.
  ASSERT_TRUE(link.sync());
  // Exactly one command, with a null body.
  EXPECT_EQ(link.lines_of("resetLapStats"), (std::vector<std::string>{R"({"resetLapStats":null})"}));
  settle();
  EXPECT_NE(std::find(toasts.begin(), toasts.end(), "Reset Session"), toasts.end());

  custom->open_preferences();
  ASSERT_NE(custom->preferences(), nullptr);
  // Emits the browser's own signal in place of a user's tap, so the path from the choice to the
  // logger is the one the dashboard wires up.
  emit custom->preferences()->tracks()->on_selected_tracks_updated({QString::fromStdString(*track.track_id)});
  ASSERT_TRUE(link.sync());
  const auto set = link.lines_of("setTrackCfg");
  ASSERT_EQ(set.size(), 1u);
  const Json cfg = Json::parse(set[0])["setTrackCfg"]["trackCfg"];
  // The logger gets the short id, while the settings below remember the full track id.
  EXPECT_EQ(cfg["track"]["id"], track.short_id());
  EXPECT_EQ(cfg["track"]["sf"], Json::array({45.5, -122.6}));
  // flashCfg follows the track, so the logger keeps it.
  const auto lines = link.fake.logger().received_lines();
  // Gives the index of the first line that starts with the prefix, or the number of lines if there
  // is none.
  auto at = [&](const char* prefix) {
    return std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }) - lines.begin();
  };
  EXPECT_LT(at("{\"setTrackCfg\""), at("{\"flashCfg\""));
  // Needed beside the order check: a missing flashCfg would have the index lines.size() and so
  // pass as coming after setTrackCfg.
  EXPECT_LT(at("{\"flashCfg\""), static_cast<long>(lines.size()));
  EXPECT_EQ(settings->userPrefs().get_last_selected_track_id(), *track.track_id);
  EXPECT_NE(custom->preferences(), nullptr) << "the dialog stays open";
}

}  // namespace dashboard_customization_test
}  // namespace velquist
