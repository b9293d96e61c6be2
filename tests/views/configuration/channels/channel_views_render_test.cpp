// A multi-channel tab drawn over its model: opening an accordion item builds and shows the channel's
// editor; the cog opens "Customize Channel", and SAVE puts the edited name into the configuration.
#include "views/configuration/base_config_view.h"
#include "views/configuration/channels/can_channels_view.h"
#include "views/configuration/channels/obd2_channels_view.h"

#include "views/configuration/config_test_support.h"
#include "support/frame_clock.h"
#include "support/test_paths.h"
#include "support/ui/dialog_host.h"
#include "support/ui/input.h"
#include "support/wait.h"
#include "uix/util/widget_query.h"

#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

using namespace velquist;
using namespace velquist::config_test;
using namespace velquist::test;
using namespace std::chrono_literals;

namespace channel_views_render_test {

// The smallest concrete multi-channel tab: the base class does the work and the override only
// picks which part of the configuration it edits. The inherited constructor takes the same
// keywords as the base.
class PulseTab : public BaseMultiChannelConfigView {
 public:
  using BaseMultiChannelConfigView::BaseMultiChannelConfigView;

 protected:
  // Returns a pointer into the caller's config, not a copy, so edits show up in the test's own
  // config object, which has to outlive the tab.
  BaseConfig* get_specific_config(LgxConfig& config) override { return &config.timerConfig; }
};

// Gives null while no item has that name, which lets the waits below poll it until the QML has
// been built.
QQuickItem* named(QQuickView* view, const QString& name) { return widgetFind(view->contentItem(), "objectName", name); }

TEST(ChannelViewsRender, AccordionBuildsTheEditorAndTheCogCustomisesTheChannel) {
  test::ScopedFrameClock clock;
  SystemChannels system(VELQUIST_SOURCE_DIR);
  RuntimeChannels runtime(system);
  LgxConfig config = rich_config();
  ConfigViewKeywords keywords;
  keywords.channels = &runtime;
  PulseTab tab(keywords);
  tab.set_channel_title("Timer ");
  tab.on_config_updated(config);
  Spy modified(&tab, &BaseConfigView::on_config_modified);

  // The host is declared after the tab and so destroyed before it. The QML never outlives the
  // model it points to.
  auto host = dialog_host({1024, 700}, "MultiChannelConfigView { objectName: 'tab'; anchors.fill: parent }");
  // QVariant::fromValue records the static type of its argument, so the cast makes the variant
  // hold a base class pointer and not a PulseTab pointer.
  host->find("tab")->setProperty("model", QVariant::fromValue(static_cast<BaseMultiChannelConfigView*>(&tab)));
  ASSERT_TRUE(wait_until([&] { return named(host->view(), "accordion_title") != nullptr; }, 3s, "items drawn"));
  EXPECT_EQ(named(host->view(), "accordion_title")->property("text").toString(), "RPM (25Hz)");
  // Editors are built lazily: the title is already drawn, but the item has no editor until it is
  // opened.
  EXPECT_EQ(tab.item(0)->editor(), nullptr);

  host->grab();
  click_item(named(host->view(), "accordion_title"));
  ASSERT_NE(tab.item(0)->editor(), nullptr) << "opening the item builds its editor";
  ASSERT_TRUE(wait_until([&] { return named(host->view(), "sr") != nullptr; }, 3s, "editor drawn"));
  EXPECT_EQ(named(host->view(), "sr")->property("displayText").toString(), "25 Hz");
  EXPECT_EQ(named(host->view(), "chan_id")->property("displayText").toString(), "RPM");
  host->grab("multi_channel_tab");

  click_item(named(host->view(), "customize"));
  ASSERT_TRUE(wait_until([&] { return named(host->view(), "dialogButton_SAVE") != nullptr; }, 3s, "dialog open"));
  QObject* dialog = nullptr;
  // The dialog is found by walking the QObject tree and testing for a visible QQuickPopup, because
  // a popup is not itself an item that widgetFind could return.
  for (QObject* o : host->root()->findChildren<QObject*>()) {
    if (widget_inherits(o, "QQuickPopup") && o->property("visible").toBool()) dialog = o;
  }
  ASSERT_TRUE(wait_opened(dialog));
  EXPECT_EQ(dialog->property("title").toString(), "Customize Channel");
  clock.tick();  // the editor fills on the next frame
  QQuickItem* name = named(host->view(), "channelName");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->property("text").toString(), "RPM");
  name->forceActiveFocus();
  // With the old text selected, typing replaces "RPM" instead of adding to it.
  QMetaObject::invokeMethod(name, "selectAll");
  type_text(host->view(), "Eng-RPM!");
  // The hyphen and the exclamation mark are filtered out, so "Eng-RPM!" leaves "EngRPM".
  EXPECT_EQ(name->property("text").toString(), "EngRPM");
  EXPECT_EQ(config.timerConfig.channels[0].name, "EngRPM") << "edited in place as the user types";
  EXPECT_EQ(modified.count(), 0) << "reported only on SAVE";
  host->grab("customize_channel");

  click_item(named(host->view(), "dialogButton_SAVE"));
  EXPECT_EQ(modified.count(), 1);
  EXPECT_TRUE(config.timerConfig.channels[0].stale);
  // The title is put together again from the new name and the unchanged rate of 25 Hz.
  EXPECT_EQ(tab.item(0)->title(), "EngRPM (25Hz)");
}

// A tab's QML file (its type name is the model's) loaded into the host; its root item, or null.
std::unique_ptr<QmlFixture> tab_host(const char* file) {
  // A QML file that fails to load still gives a host. Callers therefore check loaded() before
  // using the tab, and print the host's errors if it is null.
  return dialog_host({1024, 700}, QString("Loader { objectName: 'loader'; anchors.fill: parent; "
                                          "source: 'qrc:/qt/qml/Velquist/src/views/configuration/channels/%1' }")
                                      .arg(file));
}
// Null both when the loader is not found and when it has no item, as after a failed load.
QQuickItem* loaded(QmlFixture& host) {
  QQuickItem* loader = host.find("loader");
  return loader ? loader->property("item").value<QQuickItem*>() : nullptr;
}

// Returns null if no popup is visible. With several open, the last one in findChildren order wins,
// so call it only after the wanted dialog has appeared.
QObject* open_popup(QmlFixture& host) {
  QObject* dialog = nullptr;
  for (QObject* o : host.root()->findChildren<QObject*>()) {
    if (widget_inherits(o, "QQuickPopup") && o->property("visible").toBool()) dialog = o;
  }
  return dialog;
}

TEST(ChannelViewsRender, Obd2AddDialogKeepsTheChannelOnOk) {
  test::ScopedFrameClock clock;
  RecordingUi ui;
  LgxConfig config = rich_config();
  // Starting from an empty list makes the added channel the only one, so it can be checked at
  // index 0.
  config.obd2Config.pids.clear();
  ConfigViewKeywords keywords;
  keywords.ui = &ui;
  keywords.base_dir = VELQUIST_SOURCE_DIR;
  OBD2ChannelsView tab(keywords);
  tab.on_config_updated(config);

  auto host = tab_host("OBD2ChannelsView.qml");
  ASSERT_NE(loaded(*host), nullptr) << host->errors().toStdString();
  loaded(*host)->setProperty("model", QVariant::fromValue(&tab));
  ASSERT_TRUE(wait_until([&] { return named(host->view(), "add_obd2_channel") != nullptr; }, 3s, "tab drawn"));
  EXPECT_NE(named(host->view(), "obd2_presets"), nullptr);
  click_item(named(host->view(), "add_obd2_channel"));
  ASSERT_TRUE(wait_until([&] { return named(host->view(), "pid") != nullptr; }, 3s, "dialog open"));
  QObject* dialog = open_popup(*host);
  ASSERT_TRUE(wait_opened(dialog));
  EXPECT_EQ(dialog->property("title").toString(), "Add OBDII channel");
  // The PID and its modes are on the dialog's second tab.
  click_item(widgetFind(host->view()->contentItem(), "text", "OBDII PID"));
  QQuickItem* pid = named(host->view(), "pid");
  // The field already exists while its tab is hidden, so finding it is not enough. It has to be
  // visible before it is given focus and typed into.
  ASSERT_TRUE(wait_until([&] { return pid->isVisible(); }, 3s, "PID tab shown"));
  // Clears the field's initial text so that the typed digits make up the whole PID, 12.
  pid->setProperty("text", "");
  pid->forceActiveFocus();
  type_text(host->view(), "12");
  // Switches the channel to 29-bit mode, which is seen afterwards in the response CAN ID stored in
  // its mapping.
  click_item(named(host->view(), "bit29"));
  host->grab("obd2_add_channel");
  click_item(named(host->view(), "dialogButton_OK"));
  ASSERT_EQ(config.obd2Config.pids.size(), 1u);
  EXPECT_EQ(config.obd2Config.pids[0].pid, 12);
  EXPECT_EQ(config.obd2Config.pids[0].mapping.can_id, PidConfig::OBDII_MODE_29_BIT_CAN_ID_RESPONSE);
  EXPECT_TRUE(config.obd2Config.stale());
}

TEST(ChannelViewsRender, CanPresetsMenuImportsACataloguePreset) {
  test::ScopedFrameClock clock;
  RecordingUi ui;
  TempPresets presets({{20, "can", Json{{"en", 1}, {"chans", Json::array({Json{{"nm", "Boost"}, {"id", 1280}}})}}}});
  LgxConfig config = rich_config();
  // A tab that already holds mappings asks whether to overwrite or append. With none, the import
  // goes straight through and no answer has to be given.
  config.can_channels.channels.clear();
  ConfigViewKeywords keywords;
  keywords.ui = &ui;
  keywords.preset_manager = presets.manager.get();
  CANChannelsView tab(keywords);
  tab.on_config_updated(config);

  auto host = tab_host("CANChannelsView.qml");
  ASSERT_NE(loaded(*host), nullptr) << host->errors().toStdString();
  loaded(*host)->setProperty("model", QVariant::fromValue(&tab));
  ASSERT_TRUE(wait_until([&] { return named(host->view(), "can_presets") != nullptr; }, 3s, "tab drawn"));
  click_item(named(host->view(), "can_presets"));
  QObject* menu = host->root()->findChild<QObject*>("presets_menu");
  ASSERT_NE(menu, nullptr);
  // The menu object can be found even while closed, so the wait is on its state and not on its
  // existence.
  ASSERT_TRUE(wait_until([&] { return menu->property("state").toString() == "open"; }, 3s, "menu open"));
  ASSERT_NE(widgetFind(host->view()->contentItem(), "text", "Import CAN preset"), nullptr);
  host->grab("can_presets_menu");
  click_item(widgetFind(host->view()->contentItem(), "text", "Import CAN preset"));
  // The menu's action and the catalogue list's filling both wait a moment; the list runs on the frame clock.
  QQuickItem* row = nullptr;
  ASSERT_TRUE(wait_until(
      [&] {
        // The test drives the frame clock itself, so each poll moves it on by a quarter of a
        // second. Without this the list would not fill and the wait would run out.
        clock.advance(0.25);
        // Rows are named after the preset id, here 20 from the catalogue above. The row is looked
        // up anew on each poll because it may not have been created yet.
        row = named(host->view(), "preset_20");
        return row && row->isVisible();
      },
      5s, "import dialog lists the catalogue"));
  click_item(row);
  QQuickItem* import = nullptr;
  ASSERT_TRUE(wait_until(
      [&] {
        import = named(host->view(), "dialogButton_IMPORT");
        // Existing is not enough here either, as the button must be visible to receive the click
        // that follows.
        return import && import->isVisible();
      },
      5s, "preset detail"));
  click_item(import);
  // The click need not have imported the preset by the time it returns, so the config is polled
  // until the channel arrives.
  ASSERT_TRUE(wait_until([&] { return config.can_channels.channels.size() == 1u; }, 5s, "imported"));
  EXPECT_EQ(config.can_channels.channels[0].name, "Boost");
  EXPECT_TRUE(config.can_channels.stale());
}

}  // namespace channel_views_render_test
