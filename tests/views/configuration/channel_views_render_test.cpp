// A multi-channel tab drawn over its model: opening an accordion item builds and shows the channel's
// editor; the cog opens "Customize Channel", and SAVE puts the edited name into the configuration.
#include "views/configuration/base_config_view.h"

#include "config_test_support.h"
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

// Draws a timer tab in a QML window and follows one edit from a click to the configuration. The
// tab model points into the test's own configuration, so the name typed in the dialog is visible
// there at once, while the stale mark and the change signal are checked after SAVE. Drawn items
// are found by objectName and appear some time after the model changes, so the test waits for each
// before using it.
class PulseTab : public BaseMultiChannelConfigView {
 public:
  using BaseMultiChannelConfigView::BaseMultiChannelConfigView;

 protected:
  BaseConfig* get_specific_config(LgxConfig& config) override { return &config.timerConfig; }
};

// Gives null while the item is not drawn, which the waits below rely on. Every accordion item has
// an "accordion_title"; the one found here belongs to the first channel.
QQuickItem* named(QQuickView* view, const QString& name) { return widgetFind(view->contentItem(), "objectName", name); }

TEST(ChannelViewsRender, AccordionBuildsTheEditorAndTheCogCustomisesTheChannel) {
  ClockGuard clock;
  SystemChannels system(VELQUIST_SOURCE_DIR);
  RuntimeChannels runtime(system);
  LgxConfig config = rich_config();
  ConfigViewKeywords keywords;
  keywords.channels = &runtime;
  PulseTab tab(keywords);
  tab.set_channel_title("Timer ");
  tab.on_config_updated(config);
  Spy modified(&tab, &BaseConfigView::on_config_modified);

  auto host = dialog_host({1024, 700}, "MultiChannelConfigView { objectName: 'tab'; anchors.fill: parent }");
  // The cast matters: QVariant keeps the static type of the pointer, and the QML view is handed
  // the base type rather than this test's own class.
  host->find("tab")->setProperty("model", QVariant::fromValue(static_cast<BaseMultiChannelConfigView*>(&tab)));
  ASSERT_TRUE(wait_until([&] { return named(host->view(), "accordion_title") != nullptr; }, 3s, "items drawn"));
  EXPECT_EQ(named(host->view(), "accordion_title")->property("text").toString(), "RPM (25Hz)");
  EXPECT_EQ(tab.item(0)->editor(), nullptr);

  host->grab();
  click_item(named(host->view(), "accordion_title"));
  // Checked without waiting: the model builds the editor during the click, and only its drawing
  // comes later.
  ASSERT_NE(tab.item(0)->editor(), nullptr) << "opening the item builds its editor";
  ASSERT_TRUE(wait_until([&] { return named(host->view(), "sr") != nullptr; }, 3s, "editor drawn"));
  EXPECT_EQ(named(host->view(), "sr")->property("displayText").toString(), "25 Hz");
  EXPECT_EQ(named(host->view(), "chan_id")->property("displayText").toString(), "RPM");
  host->grab("multi_channel_tab");

  click_item(named(host->view(), "customize"));
  ASSERT_TRUE(wait_until([&] { return named(host->view(), "dialogButton_SAVE") != nullptr; }, 3s, "dialog open"));
  QObject* dialog = nullptr;
  // A popup is a QObject but not a visual item, so the search by item cannot find it; the visible
  // one is taken from the object tree.
  for (QObject* o : host->root()->findChildren<QObject*>()) {
    if (widget_inherits(o, "QQuickPopup") && o->property("visible").toBool()) dialog = o;
  }
  ASSERT_TRUE(wait_opened(dialog));
  EXPECT_EQ(dialog->property("title").toString(), "Customize Channel");
  clock.clock.tick();  // the editor fills on the next frame
  QQuickItem* name = named(host->view(), "channelName");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->property("text").toString(), "RPM");
  name->forceActiveFocus();
  // Selected first so that typing replaces "RPM" instead of adding to it.
  QMetaObject::invokeMethod(name, "selectAll");
  type_text(host->view(), "Eng-RPM!");
  // The filter drops "-" and "!" while the user types.
  EXPECT_EQ(name->property("text").toString(), "EngRPM");
  EXPECT_EQ(config.timerConfig.channels[0].name, "EngRPM") << "edited in place as the user types";
  EXPECT_EQ(modified.count(), 0) << "reported only on SAVE";
  host->grab("customize_channel");

  click_item(named(host->view(), "dialogButton_SAVE"));
  EXPECT_EQ(modified.count(), 1);
  EXPECT_TRUE(config.timerConfig.channels[0].stale);
  EXPECT_EQ(tab.item(0)->title(), "EngRPM (25Hz)");
}

}  // namespace channel_views_render_test
