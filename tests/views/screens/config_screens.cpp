// The configuration screen drawn over a whole configuration: the Race Tracks tab (its track database
// screen) with the Open/Save/Read/Write bar slid in, the Write button enabled after an edit, and the App
// Preferences tab with its settings panel.
#include "../configuration/config_test_support.h"
#include "support/test_paths.h"
#include "support/ui/input.h"
#include "support/ui/render.h"
#include "support/wait.h"
#include "theme/metrics.h"
#include "uix/util/widget_query.h"
#include "views/configuration/channels/analog_channels_view.h"
#include "views/configuration/lgx/config_view_model.h"

#include <QQuickItem>

#include <gtest/gtest.h>

using namespace velquist;
using namespace velquist::config_test;
using namespace velquist::test;
using namespace std::chrono_literals;

namespace config_screens {

// Loads the configuration screen into a 1024 by 576 scene, feeds its view model a whole
// configuration and checks what the tabs draw. SetUp takes the model from the screen's property,
// initialises it and then hands over the configuration. The tests switch tabs through the model
// and find items by object name or text. Building, drawing and sliding finish some frames later,
// so the tests poll for a state before they assert on it or grab a picture.
const char* kQml = R"(
import QtQuick
import QtQuick.Controls.Material
import Velquist
Item {
    Material.theme: Material.Dark
    Material.primary: Material.BlueGrey
    Material.accent: Material.Cyan
    Rectangle { anchors.fill: parent; color: "#151515" }
    ConfigView { objectName: "screen"; anchors.fill: parent }
}
)";

class ConfigScreens : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests use screen and model
  // without checking them again.
  void SetUp() override {
    config = rich_config();
    fixture = std::make_unique<QmlFixture>(kQml, QSize(1024, 576));
    screen = fixture->find("screen");
    ASSERT_NE(screen, nullptr);
    model = screen->property("model").value<ConfigViewModel*>();
    ASSERT_NE(model, nullptr);
    init_model(*model, config, temp);
    model->on_config_updated(config);
  }

  // The result is null until the tab's body exists, so callers poll it or wait for the tab first.
  QQuickItem* tab_body(const QString& title) const {
    return widgetFind(screen, "objectName", "config_tab_body_" + title);
  }
  // The title must match a tab title exactly, since indexOf gives -1 for an unknown one.
  void show(const QString& title) { model->on_tab_switch(static_cast<int>(model->tab_titles().indexOf(title))); }

  // Declared first and so destroyed last, after the scene whose model was initialised with it.
  TempSettings temp;
  LgxConfig config;
  std::unique_ptr<QmlFixture> fixture;
  // Both pointers lead into the scene that the fixture holds and are valid only as long as it
  // lives.
  QQuickItem* screen = nullptr;
  ConfigViewModel* model = nullptr;
};

TEST_F(ConfigScreens, RaceTracksTabWithTheButtonBar) {
  show("Race Tracks");
  auto* buttons = screen->findChild<QQuickItem*>("config_bar_buttons");
  ASSERT_NE(buttons, nullptr);
  // The view being built and its body being shown are separate steps, so each has its own wait,
  // and a timeout names the one that failed.
  ASSERT_TRUE(wait_until([&] { return model->tab("Race Tracks")->view() != nullptr; }, 3s, "tab built"));
  ASSERT_TRUE(wait_until([&] { return tab_body("Race Tracks") && tab_body("Race Tracks")->isVisible(); }, 3s,
                         "tab shown"));
  // The bar rests 5 dp below its parent's top; half a pixel of tolerance absorbs rounding at the
  // end of the slide.
  ASSERT_TRUE(wait_until([&] { return std::abs(buttons->y() - dp(5)) < 0.5; }, 3s, "bar slid in"));
  auto* write = screen->findChild<QQuickItem*>("config_write_button");
  ASSERT_NE(write, nullptr);
  // Checked before the edit, as otherwise a button that is enabled from the start would pass the
  // check after it.
  EXPECT_FALSE(write->isEnabled());
  // The detection switch's row is drawn in the tab's body.
  ASSERT_TRUE(wait_until(
      [&] {
        return widgetFind(tab_body("Race Tracks"), "text", "Automatic race track detection") != nullptr;
      },
      3s, "detection row drawn"));
  model->on_config_modified();
  EXPECT_TRUE(write->isEnabled());
  fixture->grab("config_race_tracks");
}

TEST_F(ConfigScreens, AppPreferences) {
  show("App Preferences");
  ASSERT_TRUE(wait_until([&] { return widgetFind(screen, "objectName", "settings_row_send_telemetry") != nullptr; }, 3s,
                         "panel drawn"));
  auto* buttons = screen->findChild<QQuickItem*>("config_bar_buttons");
  ASSERT_TRUE(wait_until([&] { return std::abs(buttons->y() - dp(5)) < 0.5; }, 3s, "bar slid in"));
  fixture->grab("config_app_preferences");
  // Switching to Setup slides the bar out.
  show("Setup");
  // The bar is out once its top reaches the parent's bottom edge: in a parent 50 high, from y =
  // 49.5 on.
  ASSERT_TRUE(wait_until([&] { return buttons->y() >= buttons->parentItem()->height() - 0.5; }, 3s, "bar hidden"));
}

TEST_F(ConfigScreens, SetupTabButtonsActOnTheScreen) {
  // The spies must be in place before the clicks, as they count only what is emitted from then on.
  Spy read(model, &ConfigViewModel::on_read_config);
  Spy screen_switch(model, &ConfigViewModel::on_show_main_view);
  // No tab is chosen here: the test relies on Setup being the tab the screen opens with.
  ASSERT_TRUE(wait_until([&] { return widgetFind(screen, "objectName", "setup_first_time") != nullptr; }, 3s,
                         "setup tab drawn"));
  fixture->grab("config_setup");
  click_item(widgetFind(screen, "objectName", "setup_read"));
  EXPECT_EQ(read.count(), 1);
  click_item(widgetFind(screen, "objectName", "setup_first_time"));
  ASSERT_EQ(screen_switch.count(), 1);
  // The first index picks the emission, the second its argument.
  EXPECT_EQ(screen_switch[0][0].toString(), "setup");
}

TEST_F(ConfigScreens, AnalogTabWithAMappedPlot) {
  show("Analog Sensors");
  ASSERT_TRUE(wait_until([&] { return model->tab("Analog Sensors")->view() != nullptr; }, 3s, "tab built"));
  auto* tab = qobject_cast<AnalogChannelsView*>(model->tab("Analog Sensors")->view());
  ASSERT_NE(tab, nullptr);
  // The channel is expanded first, because the items checked below must be visible and not merely
  // exist.
  tab->item(0)->set_collapsed(false);
  auto* editor = qobject_cast<AnalogChannelEditor*>(tab->item(0)->editor());
  ASSERT_NE(editor, nullptr);
  // The plot and the map grid are expected on the "map" screen, so a channel that opens on another
  // one fails here rather than in a timeout.
  ASSERT_EQ(editor->screen(), "map");
  ASSERT_TRUE(wait_until(
      [&] {
        // Looked up again on every poll, since the items may appear between two polls. The height
        // is checked too because an item can be visible and still have no height.
        auto* plot = widgetFind(tab_body("Analog Sensors"), "objectName", "analog_plot");
        auto* grid = widgetFind(tab_body("Analog Sensors"), "objectName", "map_panel");
        auto* presets = widgetFind(tab_body("Analog Sensors"), "objectName", "analog_presets");
        return plot && plot->isVisible() && plot->height() > 0 && grid && grid->isVisible() && presets &&
               presets->isVisible();
      },
      3s, "editor drawn with its plot, map grid and PRESETS"));
  fixture->grab("config_analog_mapped");
}

TEST_F(ConfigScreens, CanMappingList) {
  show("CAN Mapping");
  ASSERT_TRUE(wait_until([&] { return model->tab("CAN Mapping")->view() != nullptr; }, 3s, "tab built"));
  // With no channels the count below would match as 0 == 0 without a single row drawn.
  ASSERT_FALSE(config.can_channels.channels.empty());
  ASSERT_TRUE(wait_until(
      [&] {
        auto* list = widgetFind(tab_body("CAN Mapping"), "objectName", "can_mappings");
        return list && list->isVisible() && list->property("count").toInt() ==
                                                static_cast<int>(config.can_channels.channels.size());
      },
      3s, "mapping rows drawn"));
  EXPECT_NE(widgetFind(tab_body("CAN Mapping"), "objectName", "can_presets"), nullptr);
  fixture->grab("config_can_mapping");
}

}  // namespace config_screens
