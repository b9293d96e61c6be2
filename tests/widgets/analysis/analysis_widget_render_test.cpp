// A configurable gauge cell in a window, driven by pointer input: the gear opens its menu, EDIT opens the
// "Add Gauge" editor, a type row and a channel row are pressed, the channel's cog builds and opens the
// shared "Customize Channel" dialog, and SAVE of both dialogs builds the gauge. A locked cell ignores its gear.
#include "widgets/analysis/analysis_widget.h"

#include "support/frame_clock.h"
#include "support/ui/dialog_host.h"
#include "support/ui/input.h"
#include "support/ui/render.h"
#include "support/wait.h"
#include "uix/util/widget_query.h"
#include "uix/widget_cache.h"
#include "widgets/gauges/channel_preferences.h"
#include "widgets/gauges/channel_selection_view.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QQuickView>

#include <vector>

namespace velquist {
namespace analysis_widget_render_test {

namespace in = velquist::test;
using namespace std::chrono_literals;

// The item tree of a popup (its content lives under the popup item).
QQuickItem* popup_tree(QObject* popup) {
  auto* content = popup->property("contentItem").value<QQuickItem*>();
  return content ? content->parentItem() : nullptr;
}

// Waits until an item of that objectName (or text) is in the tree and clicks it.
bool click_found(QQuickItem* tree, const char* attribute, const QString& value) {
  QQuickItem* found = nullptr;
  const bool ok = in::wait_until(
      [&] {
        found = widgetFind(tree, attribute, value);
        return found && found->isVisible() && found->width() > 0;
      },
      10s, value.toStdString().c_str());
  if (ok) in::click_item(found);
  return ok;
}

class GaugeCellRender : public ::testing::Test {
 protected:
  void TearDown() override {
    WidgetCache::clear();
  }
  test::ScopedFrameClock clock;
};

TEST_F(GaugeCellRender, GearMenuEditorPickersAndCustomizeChannelDrivenByPointer) {
  auto host = in::dialog_host({1000, 900}, R"(
    ChannelAnalysisWidget { objectName: "cell"; width: 400; height: 300 }
)");
  ASSERT_TRUE(host->root()) << host->errors().toStdString();
  auto* cell = host->root()->findChild<AnalysisWidget*>("cell");
  ASSERT_TRUE(cell);
  ChannelMeta speed, rpm;
  speed.name = "Speed";
  speed.max = 300;
  speed.precision = 1;
  rpm.name = "RPM";
  cell->on_request_available_channels = [&](const std::vector<SourceRef>&,
                                            std::function<void(const ChannelMetaList&)> cb) { cb({speed, rpm}); };
  std::vector<std::vector<std::string>> built;
  cell->on_gauge_updated = [&](const std::vector<std::string>& channels) { built.push_back(channels); };
  QPointer<QObject> editor_dialog;
  QObject::connect(cell, &AnalysisWidget::editor_opened, cell, [&](QObject* d) { editor_dialog = d; });

  clock.advance(AnalysisWidget::GEAR_START_DELAY);
  EXPECT_TRUE(cell->gear_visible());
  EXPECT_FALSE(CustomizeChannelDialog::cached()) << "the shared dialog is built when it is first opened";

  // Gear, then EDIT.
  QObject* menu = cell->findChild<QObject*>("gear_menu");
  ASSERT_TRUE(menu);
  in::click_item(host->find("gear_button"));
  ASSERT_TRUE(in::wait_opened(menu));
  ASSERT_TRUE(click_found(popup_tree(menu), "text", "EDIT"));
  ASSERT_TRUE(editor_dialog);
  ASSERT_TRUE(in::wait_opened(editor_dialog));
  EXPECT_EQ(editor_dialog->property("title").toString(), "Add Gauge");
  GaugeEditorView* editor = cell->editor();
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->tab_titles(), QStringList{"Gauge Type"});

  // The type row, then the channel row of the tab the editor moved on to: a tap on a row's name picks it,
  // as its check box does.
  ASSERT_TRUE(click_found(popup_tree(editor_dialog), "objectName", "row_name_Digital"));
  EXPECT_EQ(editor->tab_titles(), (QStringList{"Gauge Type", "Channel", "Text Values", "Settings"}));
  EXPECT_EQ(editor->current_index(), 1);
  clock.tick();  // the picker asks for its channels
  ASSERT_TRUE(click_found(popup_tree(editor_dialog), "objectName", "row_name_Speed"));
  EXPECT_EQ(editor->current_index(), 2);

  // Back to the channel tab: its cog opens the "Customize Channel" dialog; SAVE stores the overrides.
  editor->set_current_index(1);
  ASSERT_TRUE(click_found(popup_tree(editor_dialog), "objectName", "row_cog_Speed"));
  CustomizeChannelDialog* customize = CustomizeChannelDialog::cached();
  ASSERT_TRUE(customize->dialog());
  ASSERT_TRUE(in::wait_opened(customize->dialog()));
  EXPECT_EQ(customize->override_tab()->max_value(), 300);
  customize->override_tab()->edit_max_value(250);
  ASSERT_TRUE(click_found(popup_tree(customize->dialog()), "objectName", "dialogButton_SAVE"));
  EXPECT_TRUE(in::wait_closed(customize->dialog()));

  // SAVE of the editor builds the gauge from the edited copy.
  ASSERT_TRUE(click_found(popup_tree(editor_dialog), "objectName", "dialogButton_SAVE"));
  ASSERT_TRUE(cell->has_current_gauge());
  ASSERT_EQ(built.size(), 1u);
  EXPECT_EQ(built[0], std::vector<std::string>{"Speed"});
  const Json& config = *cell->gauge_config();
  EXPECT_EQ(config["Gauge Type"]["gauge"], "Digital");
  EXPECT_EQ(config["Channel"]["channel"], "Speed");
  EXPECT_EQ(config["Channel"]["overrides"]["Speed"]["max_value"], 250);
  EXPECT_FALSE(cell->editor());
  EXPECT_TRUE(in::wait_closed(editor_dialog));
  host->grab("gauge_cell_digital");

  // A locked cell's gear opens nothing.
  in::click_item(host->find("gear_button"));
  ASSERT_TRUE(in::wait_opened(menu));
  QMetaObject::invokeMethod(menu, "dismiss");
  ASSERT_TRUE(in::wait_closed(menu));
  cell->set_locked(true);
  EXPECT_FALSE(cell->gear_visible());
  in::click_item(host->find("gear_button"));
  EXPECT_FALSE(menu->property("visible").toBool());
}

// A gauge that shows a channel of the user's, saved without one, says so in its cell (and how to choose
// one while the page is unlocked) instead of showing an empty box; once a channel is chosen the hint goes.
TEST_F(GaugeCellRender, AGaugeWithoutItsChannelSaysSo) {
  auto host = in::dialog_host({600, 400}, R"(
    ChannelAnalysisWidget { objectName: "cell"; width: 400; height: 300 }
)");
  ASSERT_TRUE(host->root()) << host->errors().toStdString();
  auto* cell = host->root()->findChild<AnalysisWidget*>("cell");
  ASSERT_TRUE(cell);
  ASSERT_TRUE(cell->update_gauge(JsonNode(Json{{"Gauge Type", {{"gauge", "Digital"}}}})));
  QQuickItem* hint = host->find("no_channel_hint");
  ASSERT_TRUE(hint);
  EXPECT_TRUE(cell->needs_channel());
  EXPECT_TRUE(hint->isVisible());
  auto* text = hint->findChild<QQuickItem*>();
  ASSERT_TRUE(text);
  EXPECT_EQ(text->property("text").toString(), "No channel chosen: tap the gear and choose EDIT");
  cell->set_locked(true);
  EXPECT_EQ(text->property("text").toString(), "No channel chosen");
  host->grab("gauge_cell_without_channel");

  ASSERT_TRUE(cell->update_gauge(JsonNode(Json{{"Gauge Type", {{"gauge", "Digital"}}}, {"Channel", {{"channel", "Speed"}}}})));
  EXPECT_FALSE(cell->needs_channel());
  EXPECT_FALSE(hint->isVisible());
  // A type that shows every channel wants none chosen, nor one whose only channel is optional (the track
  // map's heat); a heat channel alone is not what a scatter plot needs.
  struct Case {
    Json config;
    bool needs;
  };
  const std::vector<Case> cases{
      {Json{{"Gauge Type", {{"gauge", "Raw Channels"}}}}, false},
      {Json{{"Gauge Type", {{"gauge", "Track Map"}}}, {"Track", Json::object()}}, false},
      {Json{{"Gauge Type", {{"gauge", "Scatter Plot"}}}, {"Heat", {{"channel", "Speed"}}}}, true},
      {Json{{"Gauge Type", {{"gauge", "Scatter Plot"}}}, {"X Axis", {{"channel", "AccelY"}}}, {"Heat", Json::object()}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config.dump());
    ASSERT_TRUE(cell->update_gauge(JsonNode(c.config)));
    EXPECT_EQ(cell->needs_channel(), c.needs);
    EXPECT_EQ(hint->isVisible(), c.needs);
  }
}

}  // namespace analysis_widget_render_test
}  // namespace velquist
