// The dashboard's gear menu offscreen, on the real look: the menu's height and edit row by the page's
// lock, the lock closing the menu after half a second, the removal guard through the confirmation
// dialog, an empty catalogue preset imported from "Add" becoming an empty freeform page, and the
// preferences dialog closing itself after 30 s without input exactly as CLOSE does.
#include "views/dashboard/dashboard_view.h"

#include "settings/system_settings.h"
#include "support/frame_clock.h"
#include "support/ui/dialog_host.h"
#include "support/ui/input.h"
#include "support/wait.h"
#include "theme/metrics.h"
#include "tracks/track_manager.h"
#include "uix/settings/settings_panel.h"
#include "uix/widget_cache.h"
#include "views/analysis/freeformview.h"
#include "views/configuration/config_test_support.h"
#include "views/dashboard/dashboard_preferences.h"
#include "views/dashboard/triple_gauge_bar.h"

#include "support/temp_settings.h"

#include <gtest/gtest.h>

#include <QQuickWindow>
#include <QTemporaryDir>

#include <filesystem>

namespace velquist {
namespace dashboard_gear_menu_test {

using namespace std::chrono_literals;

// Loads a DashboardView through a small QML host and works its gear menu and dialogs with clicks
// and a key press, as a user would. Each test stores its pages first and then calls show(), which
// hands the view the temporary settings and enters it, so pages stored later would miss that first
// build. Items are looked up by object name on every use, and results are read from the items'
// properties, the view and the stored preferences. Two kinds of time are in play: the test moves
// the frame clock by hand, while the wait helpers poll until a condition holds or their limit runs
// out.
class GearMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings = test::TempSettings::make(dir);
  }
  // The view inside the host was given a raw pointer to the settings, so the host has to go before
  // they do.
  void TearDown() override {
    host.reset();
    settings.reset();
    WidgetCache::clear();
  }
  void store_page(const std::string& key, const Json& config) { settings->userPrefs().set_pref_dict("dashboard", key, config); }
  bool is_stored(const std::string& key) { return settings->userPrefs().get_pref_section("dashboard")->count(key) > 0; }
  void show(PresetManager* presets = nullptr) {
    host = test::dialog_host({1280, 720}, R"(DashboardView { objectName: "dash"; anchors.fill: parent })");
    dash = qobject_cast<DashboardView*>(host->find("dash"));
    ASSERT_NE(dash, nullptr) << host->errors().toStdString();
    dash->init({nullptr, &tracks, nullptr, nullptr, nullptr, settings.get(), presets, {}});
    dash->on_enter();
    run_clock();
  }
  // Moves the clock in steps of 0.05 s, about 20 for one second, so that work spread over several
  // frames gets its frames instead of one long jump.
  void run_clock(double seconds = 1.0) {
    for (double t = 0; t < seconds; t += 0.05) clock.advance(0.05);
  }
  QQuickItem* find(const char* name) { return test::find_shown(host->root()->window()->contentItem(), QString::fromLatin1(name)); }
  // Each poll also moves the clock by 0.05 s, so anything waiting for a frame can proceed. Running
  // out of time records a failure but still returns null, which is why callers assert on the
  // result.
  QQuickItem* wait_for(const char* name) {
    QQuickItem* item = nullptr;
    // Views fill their lists a little later.
    EXPECT_TRUE(test::wait_until([&] { clock.advance(0.05); return (item = find(name)) != nullptr; }, 10s, name));
    return item;
  }
  // Read afresh from the layer at each call; null while the property holds no object.
  QObject* menu() { return qvariant_cast<QObject*>(host->find("customization_layer")->property("menu")); }
  // The gear, then the menu fully open.
  QObject* open_menu() {
    test::click_item(host->find("preferences_button"));
    QObject* m = nullptr;
    // Unlike wait_for, this wait leaves the clock alone, so a test that counts seconds afterwards
    // starts from a known time.
    EXPECT_TRUE(test::wait_until([&] { return (m = menu()) && m->property("opened").toBool(); }, 10s, "menu open"));
    return m;
  }
  // A dialog button once its dialog has finished opening (a click during the animation may miss it).
  QQuickItem* dialog_button(const char* name, QObject** dialog = nullptr) {
    QQuickItem* button = wait_for(name);
    // Climbs the QObject parents from the button to the nearest object with an "opened" property,
    // taken as the dialog. A missing button or a chain without such an object ends in null and
    // fails the next expectation under the button's name.
    QObject* popup = button;
    while (popup && popup->metaObject()->indexOfProperty("opened") < 0) popup = popup->parent();
    EXPECT_TRUE(popup && test::wait_opened(popup)) << name;
    if (dialog) *dialog = popup;
    return button;
  }
  bool edit_row_shown() {
    // findChild also finds hidden items, so visibility is asked separately; isVisible is false as
    // well when a parent of the row is hidden.
    QQuickItem* row = host->root()->window()->contentItem()->findChild<QQuickItem*>("menu_edit_row");
    return row && row->isVisible();
  }

  // Declared first, so it is built before the other members and destroyed after them.
  test::ScopedFrameClock clock;
  // Has to outlive the settings made in it, hence its place before them.
  QTemporaryDir dir;
  std::unique_ptr<SystemSettings> settings;
  TrackManager tracks;
  std::unique_ptr<test::QmlFixture> host;
  // Borrowed from the host and set by show(); not valid once the host is reset.
  DashboardView* dash = nullptr;
};

TEST_F(GearMenuTest, TheMenuIsShorterWithoutTheEditRowOnALockedPageAndLockingClosesIt) {
  store_page("p1", {{"dash_type", "freeform"}, {"dash_name", "One"}, {"locked", true}});
  show();
  ASSERT_TRUE(dash->current_screen()->locked());
  QObject* m = open_menu();
  ASSERT_TRUE(m);
  EXPECT_DOUBLE_EQ(m->property("forced_height").toDouble(), dp(195));
  EXPECT_GE(m->property("height").toDouble(), dp(195));
  EXPECT_FALSE(edit_row_shown());
  EXPECT_EQ(find("menu_lock")->property("caption").toString(), "Locked");

  // Unlocking from the menu: taller, with the edit row, and the menu stays.
  test::click_item(find("menu_lock"));
  EXPECT_DOUBLE_EQ(m->property("forced_height").toDouble(), dp(285));
  // The target height changes with the click, but the real height only reaches it later, so this
  // one is waited for.
  ASSERT_TRUE(test::wait_until([&] { return m->property("height").toDouble() == dp(285); }, 10s, "taller"));
  EXPECT_TRUE(edit_row_shown());
  EXPECT_FALSE(dash->current_screen()->locked());
  EXPECT_FALSE(dash->gauge_bar()->locked());
  EXPECT_FALSE(host->find("lock_combo")->property("locked").toBool());
  // Twice the delay that closes the menu after locking, so a close wrongly started by unlocking
  // would show here.
  run_clock(1);
  EXPECT_TRUE(m->property("opened").toBool());

  // Locking: the menu closes half a second later.
  test::click_item(find("menu_lock"));
  EXPECT_DOUBLE_EQ(m->property("forced_height").toDouble(), dp(205));
  EXPECT_TRUE(dash->current_screen()->locked());
  EXPECT_TRUE(dash->carousel()->swipe_enabled());
  EXPECT_TRUE(host->find("lock_combo")->property("locked").toBool());
  // 0.4 s is still short of the half second; the next 0.15 s makes 0.55 s and passes it. The
  // closing itself then takes a while, hence the wait.
  clock.advance(0.4);
  EXPECT_TRUE(m->property("opened").toBool());
  clock.advance(0.15);
  EXPECT_TRUE(test::wait_closed(m));

  // Reopened on the unlocked page (the lock toggle beside the gear): the taller menu.
  test::click_item(host->find("lock_button"));
  ASSERT_FALSE(dash->current_screen()->locked());
  m = open_menu();
  // Opening and toggling give different heights: 195 locked and 275 unlocked on opening, 205 and
  // 285 after a toggle in the open menu. The edit row accounts for 80 in both pairs.
  EXPECT_DOUBLE_EQ(m->property("forced_height").toDouble(), dp(275));
  EXPECT_TRUE(edit_row_shown());
}

TEST_F(GearMenuTest, RemoveAsksFirstAndTheLastPageIsNeverRemoved) {
  store_page("p1", {{"dash_type", "freeform"}, {"dash_name", "One"}, {"locked", false}});
  store_page("p2", {{"dash_type", "freeform"}, {"dash_name", "Two"}, {"locked", false}});
  show();
  // A null answer means that no question is expected, so the helper stops after the click on the
  // menu entry. The lambda must return void, because a failing ASSERT_TRUE returns from it.
  auto remove_through_menu = [&](const char* answer) {
    open_menu();
    test::click_item(wait_for("menu_remove_page"));
    if (!answer) return;
    QObject* dialog = nullptr;
    QQuickItem* button = dialog_button(answer, &dialog);
    ASSERT_TRUE(button);
    test::click_item(button);
    // The answer closes the question; the screen is free again once it has gone.
    EXPECT_TRUE(test::wait_closed(dialog));
  };
  remove_through_menu("dialogButton_CANCEL");
  EXPECT_EQ(dash->pages().size(), 2u);
  remove_through_menu("dialogButton_OK");
  ASSERT_TRUE(test::wait_until([&] { return dash->pages().size() == 1; }, 10s, "one page left"));
  // The test doesn't assume which page was showing: it takes the survivor from the view and
  // expects the other key to be gone from the preferences, p2 if p1 is left.
  const std::string left = dash->current_screen()->page_key;
  EXPECT_TRUE(is_stored(left));
  EXPECT_FALSE(is_stored(left == "p1" ? "p2" : "p1"));

  remove_through_menu(nullptr);
  // Gives a dialog time to appear; looking at once could miss one that comes a little later.
  run_clock(0.5);
  EXPECT_EQ(find("dialogButton_OK"), nullptr) << "nothing to confirm";
  EXPECT_EQ(dash->pages().size(), 1u);
}

TEST_F(GearMenuTest, AnEmptyCataloguePresetAddedFromTheMenuBecomesAnEmptyFreeformPage) {
  // The starting page is of another type, so the freeform page looked for at the end is the added
  // one.
  store_page("p1", {{"dash_type", "flowgauge"}, {"dash_name", "One"}, {"locked", true}});
  config_test::TempPresets presets({{31, "vq_dash", Json::object()}, {32, "vq_analysis", Json::object()}});
  show(presets.manager.get());
  open_menu();
  test::click_item(find("menu_add_page"));
  ASSERT_TRUE(wait_for("preset_browser"));
  EXPECT_EQ(dash->customization()->active_dialogs(), QStringList{"preset_browse"});
  QQuickItem* row = wait_for("preset_31");
  ASSERT_TRUE(row);
  // Means something only after preset_31 has appeared, since an unfilled list would lack both.
  EXPECT_EQ(find("preset_32"), nullptr) << "dashboard presets only";
  test::click_item(row);
  test::click_item(dialog_button("dialogButton_IMPORT"));
  ASSERT_TRUE(test::wait_until([&] { return dash->pages().size() == 2; }, 10s, "page added"));
  run_clock();
  auto* page = dynamic_cast<FreeformView*>(dash->current_screen());
  ASSERT_NE(page, nullptr);
  // rfind with position 0 can match only at the very start, so this tests for a prefix.
  EXPECT_EQ(page->page_key.rfind("dashboard_", 0), 0u) << page->page_key;
  EXPECT_TRUE(page->cells().empty());
  // The preset was an empty object, so the type and the empty gauge list in the stored entry were
  // filled in on import.
  const Json entry = *settings->userPrefs().get_pref_dict("dashboard", page->page_key);
  EXPECT_EQ(entry["dash_type"], "freeform");
  EXPECT_EQ(entry["gauges"], Json::array());
}

TEST_F(GearMenuTest, ThePreferencesDialogLeftAloneFor30sClosesAndAppliesLikeClose) {
  store_page("p1", {{"dash_type", "freeform"}, {"dash_name", "One"}, {"locked", true}});
  show();
  open_menu();
  test::click_item(find("menu_more_settings"));
  QQuickItem* content = wait_for("dashboard_preferences");
  ASSERT_TRUE(content);
  auto* model = qobject_cast<DashboardPreferences*>(qvariant_cast<QObject*>(content->property("model")));
  ASSERT_NE(model, nullptr);
  QObject* dialog = qvariant_cast<QObject*>(host->find("customization_layer")->property("preferences_dialog"));
  ASSERT_TRUE(test::wait_opened(dialog));

  SettingsPanelModel* panel = model->behavior();
  // The row is found by its key, so the panel's order doesn't matter. If no row had that key,
  // nothing would be switched off and the bar's final position would fail the test.
  for (int i = 0; i < panel->row_count(); ++i) {
    if (panel->items()[i].toMap()["key"] == "bottom_gauge_bar_enabled") { ASSERT_TRUE(panel->set_value(i, false)); }
  }
  // The switch is already off, yet the bar still stands above the bottom edge: the new value takes
  // effect on the bar only when the dialog closes.
  const double bar_y = dash->gauge_bar()->y();
  ASSERT_LT(bar_y, dash->height());

  clock.advance(29);
  test::key_press(host->root()->window(), Qt::Key_7, "7");
  // 58 s have passed in all, but only 29 since the key press. The 1.5 s further on make it 30.5
  // and cross the limit.
  clock.advance(29);
  EXPECT_TRUE(dialog->property("opened").toBool()) << "a key press restarted the time";
  EXPECT_DOUBLE_EQ(dash->gauge_bar()->y(), bar_y);
  clock.advance(1.5);
  EXPECT_TRUE(test::wait_closed(dialog));
  // A y equal to the view's height puts the bar's top on the bottom edge, just out of sight.
  EXPECT_DOUBLE_EQ(dash->gauge_bar()->y(), dash->height()) << "the bar is placed as CLOSE places it";
  EXPECT_EQ(dash->customization()->preferences(), nullptr);
}

}  // namespace dashboard_gear_menu_test
}  // namespace velquist
