// The configuration screen's tips as the application wires them: the Write tip beside WRITE, clear of the
// fields, gone where WRITE is hidden, and tips due together shown one at a time.
#include "support/ui/app_fixture.h"
#include "support/ui/input.h"
#include "support/ui/render.h"

#include "config/lgxconfig_channels.h"
#include "help/help_info.h"
#include "views/app/config_wiring.h"
#include "views/app/velquist_app.h"

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace velquist;
using namespace velquist::test;

namespace config_tips_wiring_test {

using namespace config_wiring;

// The text fields of the shown tab where the tab shows them (clipped by its area), by object name.
std::vector<std::pair<QString, QRectF>> shown_fields(QQuickItem* body) {
  std::vector<std::pair<QString, QRectF>> out;
  const QRectF area = scene_rect(body);
  std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
    if (!item->isVisible()) return;
    if (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")) {
      const QRectF r = scene_rect(item).intersected(area);
      if (!r.isEmpty()) out.emplace_back(item->objectName(), r);
    }
    for (QQuickItem* child : item->childItems()) walk(child);
  };
  walk(body);
  return out;
}

// The first edit calls for the "Write your changes" tip. It points at WRITE and covers no field of the tab
// (it lies in the bar beside WRITE): the next click goes to the field clicked, which takes the typing; GOT
// IT leaves the keyboard with that field.
TEST_F(ConfigWiring, TheWriteTipLeavesTheFieldsFreeAndTheFieldClickedTakesTheTyping) {
  AppFixtureOptions options = rich_logger();
  options.preferences["help"]["vq_write_config"] = "True";
  open_screen(std::move(options));
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(open_tab("Analog Sensors"));
  ASSERT_TRUE(app->click_text("Oil Press (50Hz)"));
  QQuickItem* first = typing_in("Analog Sensors", "scaled_4");
  ASSERT_TRUE(first);
  type_text(app->window(), "160");
  QQuickItem* tip = app->wait_shown("helpBubble_vq_write_config");
  ASSERT_TRUE(tip);
  app->frames(1.0);
  wait_laid_out(app->window());
  save_screenshot(app->window()->grabWindow(), "config_write_tip");
  EXPECT_TRUE(first->hasActiveFocus()) << "the tip took no keyboard";
  const QRectF bubble = scene_rect(tip);
  const auto fields = shown_fields(app->shown("config_tab_body_Analog Sensors"));
  EXPECT_GE(fields.size(), 4u);
  bool typed_shown = false;
  for (const auto& [name, where] : fields) {
    EXPECT_FALSE(where.intersects(bubble)) << name.toStdString() << " lies under the tip";
    typed_shown = typed_shown || name == "scaled_4";
  }
  EXPECT_TRUE(typed_shown) << "the field being typed in is in view";

  QQuickItem* next = in_tab("Analog Sensors", "scaled_3");
  ASSERT_TRUE(next);
  ASSERT_TRUE(app->click_item(next));
  ASSERT_TRUE(app->frames_until([&] { return next->hasActiveFocus(); }, "the clicked cell with the keyboard"));
  QMetaObject::invokeMethod(next, "selectAll");
  type_text(app->window(), "42");
  ASSERT_TRUE(app->click("helpGotIt"));
  EXPECT_TRUE(next->hasActiveFocus()) << "GOT IT leaves the keyboard where it was";
  type_text(app->window(), "5");
  EXPECT_EQ(next->property("text").toString(), "425");
  EXPECT_EQ(first->property("text").toString(), "160");
  const AnalogChannel& oil = app->app().vq_config().analogConfig.channels[0];
  EXPECT_DOUBLE_EQ(oil.scalingMap.getScaled(3), 425);
  EXPECT_DOUBLE_EQ(oil.scalingMap.getScaled(4), 160);
}

// The Write tip belongs to WRITE, which the Setup tab slides out of the bar: there the tip is not shown,
// neither one that falls due there nor one shown before; it never takes room from the tab. Such a tip
// stays due, as GOT IT was never pressed: back on a tab it does not come back by itself, and the next
// change that waits to be written calls for it again.
TEST_F(ConfigWiring, TheWriteTipGoesWhereWriteIsHiddenAndStaysDue) {
  AppFixtureOptions options = rich_logger();
  options.preferences["help"]["vq_write_config"] = "True";
  open_screen(std::move(options));
  ASSERT_FALSE(HasFatalFailure());
  const QString tip = "helpBubble_vq_write_config";
  const auto body_height = [&](const QString& title) {
    wait_laid_out(app->window());
    QQuickItem* body = app->shown("config_tab_body_" + title);
    return body ? body->height() : -1.0;
  };
  // The screen opens on Setup, with nothing to write and no tip: the tabs' whole height.
  const qreal whole = body_height("Setup");
  ASSERT_GT(whole, 0);
  ASSERT_TRUE(open_tab("Analog Sensors"));
  ASSERT_TRUE(app->click_text("Oil Press (50Hz)"));
  const auto edit = [&](const QString& cell, const char* text) {
    if (!typing_in("Analog Sensors", cell)) return false;
    type_text(app->window(), text);
    return model->writeStale();
  };

  // An edit, then Setup before the tip is due: due there, it is not shown.
  const double edited = app->clock().now();
  ASSERT_TRUE(edit("scaled_4", "160"));
  ASSERT_TRUE(open_tab("Setup"));
  ASSERT_LT(app->clock().now() - edited, 1.0) << "Setup reached before the tip falls due";
  EXPECT_TRUE(app->frames_until(
      [&] { return app->log().contains_text("help for key vq_write_config not shown: its view is hidden"); },
      "the tip due while WRITE is hidden"));
  EXPECT_FALSE(app->shown(tip)) << "no tip at a WRITE that is not drawn";
  EXPECT_DOUBLE_EQ(body_height("Setup"), whole);
  ASSERT_TRUE(open_tab("Analog Sensors"));
  app->frames(1.5);
  EXPECT_FALSE(app->shown(tip));

  // Read: nothing waits to be written; the next edit calls for the tip, still due, at WRITE.
  const int reads = app->log().count("VelquistApp: configuration read");
  ASSERT_TRUE(click_bar("config_read_button"));
  ASSERT_TRUE(app->wait_dialog("Confirm"));
  ASSERT_TRUE(app->click("dialogButton_OK"));
  ASSERT_TRUE(app->wait_no_popups());
  ASSERT_TRUE(app->frames_until([&] { return app->log().count("VelquistApp: configuration read") > reads; }, "read"));
  ASSERT_FALSE(model->writeStale());
  ASSERT_TRUE(edit("scaled_3", "42"));
  ASSERT_TRUE(app->wait_shown(tip));
  EXPECT_DOUBLE_EQ(body_height("Analog Sensors"), whole) << "the tip takes no room from the tab";

  // Setup: the tip goes at once.
  ASSERT_TRUE(open_tab("Setup"));
  EXPECT_FALSE(app->shown(tip)) << "the tip went with WRITE";
  EXPECT_DOUBLE_EQ(body_height("Setup"), whole) << "no room left for a tip";
  QQuickItem* bar = app->shown("config_button_bar");
  QQuickItem* buttons = bar ? bar->findChild<QQuickItem*>("config_bar_buttons") : nullptr;
  ASSERT_TRUE(buttons);
  // Slid out, they are set aside.
  ASSERT_TRUE(app->frames_until([&] { return buttons->y() >= bar->height() - 0.5 && !buttons->isVisible(); },
                                "the bar slid out"));
  EXPECT_FALSE(app->shown(tip));
  save_screenshot(app->window()->grabWindow(), "config_write_tip_gone_on_setup");

  // Back on the tab, WRITE is shown again but the tip does not come back by itself; it is still due.
  ASSERT_TRUE(open_tab("Analog Sensors"));
  ASSERT_TRUE(bar_slid_in());
  app->frames(1.5);
  EXPECT_FALSE(app->shown(tip));
  EXPECT_DOUBLE_EQ(body_height("Analog Sensors"), whole);
  EXPECT_FALSE(HelpInfo::seen_store().seen("vq_write_config"));
}

// An import leaves two tips due at once (what the import made, and that the changes are to be written):
// they come one after the other, never one over the other.
TEST_F(ConfigWiring, TipsThatFallDueTogetherShowOneAtATime) {
  QTemporaryDir folder;
  const std::string path = folder.path().toStdString() + "/car.dbc";
  {
    std::ofstream file(path);
    file << "VERSION \"\"\n\nBO_ 768 Frame0: 8 ECU\n SG_ Oil : 0|16@1+ (1,0) [0|65535] \"\" X\n";
  }
  AppFixtureOptions options = logger_of_51_can_slots();
  options.preferences["help"]["vq_write_config"] = "True";
  open_screen(std::move(options));
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(open_dbc_chooser(path));
  QQuickItem* count = app->wait_shown("dbc_chosen_count");
  ASSERT_TRUE(count);
  ASSERT_TRUE(app->click("dbc_select_all"));
  ASSERT_TRUE(app->frames_until([&] { return count->property("text").toString().startsWith("1 of 1"); }, "one chosen"))
      << count->property("text").toString().toStdString();
  ASSERT_TRUE(app->click("dialogButton_IMPORT"));
  ASSERT_EQ(app->app().vq_config().can_channels.channels.size(), 3u);

  const auto bubbles = [&] {
    std::vector<std::string> out;
    for (const std::string& p : app->popups()) {
      if (p.rfind("helpBubble_", 0) == 0) out.push_back(p);
    }
    return out;
  };
  std::vector<std::string> shown;
  for (int tip = 0; tip < 2; ++tip) {
    ASSERT_TRUE(app->frames_until([&] { return bubbles().size() == 1; }, "a tip alone"));
    const std::string name = bubbles().front();
    // A while later it is still the only one.
    for (int frame = 0; frame < 40; ++frame) {
      app->frames(AppFixture::FRAME);
      ASSERT_EQ(bubbles(), std::vector<std::string>{name});
    }
    shown.push_back(name);
    ASSERT_TRUE(app->click("helpGotIt"));
    ASSERT_TRUE(app->frames_until([&] { return bubbles() != std::vector<std::string>{name}; }, name + " gone"));
  }
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<std::string>{"helpBubble_dbc_import", "helpBubble_vq_write_config"}));
}

}  // namespace config_tips_wiring_test
