// The "Write your changes" tip of the configuration screen, through the application's own wiring
// (AppFixture) and the pointer: it moves nothing on screen and takes no click aimed at what the user saw
// under the pointer; the Tab key moves on from a formula's fields.
#include "support/ui/app_fixture.h"
#include "support/ui/input.h"
#include "support/ui/render.h"

#include "config/config_read.h"
#include "config/lgxconfig_channels.h"
#include "help/help_info.h"
#include "views/app/config_wiring.h"
#include "views/app/velquist_app.h"
#include "views/configuration/lgx/config_view_model.h"

#include <QPointF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace velquist;
using namespace velquist::test;

namespace config_tips_write_wiring_test {

const QString kTip = "helpBubble_vq_write_config";

// The rich logger with every tip seen but the Write tip.
AppFixtureOptions tip_due(QSize window) {
  AppFixtureOptions options = AppFixtureOptions::with_rich_logger();
  options.tips_seen = true;
  options.preferences["help"]["vq_write_config"] = "True";
  options.window_size = window;
  return options;
}

// A place or a box as "x,y" or "x,y wxh", for the failure messages.
std::string at(QPointF p) { return std::to_string(p.x()) + "," + std::to_string(p.y()); }
std::string at(const QRectF& r) { return at(r.topLeft()) + " " + std::to_string(r.width()) + "x" + std::to_string(r.height()); }

class ConfigWriteTip : public config_wiring::ConfigWiring {
 protected:
  // Chooses the tab on the strip and returns once its view is drawn and the bar's buttons have slid in.
  bool open_tab(const QString& title) { return ConfigWiring::open_tab(title) && bar_slid_in(); }

  // Clicks the field where the window shows it and waits for it to take the keyboard.
  bool click_field(QQuickItem* field) {
    return field && app->click_item(field) &&
           app->frames_until([&] { return field->hasActiveFocus(); }, "the field with the keyboard");
  }

  // The Battery input's linear formula opened at the foot of the Analog Sensors tab: its factor field, or
  // null (with the failure saying why).
  QQuickItem* battery_factor() {
    QQuickItem* factor = nullptr;
    if (!open_tab("Analog Sensors") || !app->click_text("Battery (10Hz)") ||
        !app->frames_until([&] { return (factor = in_tab("Analog Sensors", "factor")) != nullptr; }, "the formula")) {
      return nullptr;
    }
    return factor;
  }
};

// The Battery input's linear formula, opened at the foot of the Analog Sensors tab, where the tip comes: the
// factor typed, the tip opens, and the click aimed at the offset where the user saw it lands there, so what
// is typed next is the offset, not the factor. Nothing on screen moved meanwhile.
TEST_F(ConfigWriteTip, TheClickAfterTheTipOpensLandsInTheFieldTheUserSaw) {
  open_screen(tip_due(QSize(1024, 576)));
  ASSERT_FALSE(HasFatalFailure());
  QQuickItem* factor = battery_factor();
  ASSERT_TRUE(factor);
  QQuickItem* offset = in_tab("Analog Sensors", "offset");
  QQuickItem* body = app->shown("config_tab_body_Analog Sensors");
  ASSERT_TRUE(offset && body);
  wait_laid_out(app->window());
  ASSERT_LT(scene_rect(body).bottom() - scene_rect(offset).bottom(), 60) << "the formula at the foot of the tab";

  ASSERT_TRUE(click_field(factor));
  QMetaObject::invokeMethod(factor, "selectAll");
  type_text(app->window(), "2");
  const QPointF aim = scene_center(offset);
  const QRectF tab_area = scene_rect(body);
  ASSERT_TRUE(app->wait_shown(kTip));
  app->frames(1.0);
  wait_laid_out(app->window());
  save_screenshot(app->window()->grabWindow(), "config_write_tip_formula");
  EXPECT_EQ(at(scene_center(offset)), at(aim)) << "the form moved under the pointer";
  EXPECT_EQ(at(scene_rect(body)), at(tab_area)) << "the tab's area changed";
  EXPECT_FALSE(scene_rect(app->shown(kTip)).intersects(tab_area)) << "the tip lies over the tab";

  mouse_click(app->window(), aim);
  app->frames(AppFixture::FRAME);
  EXPECT_TRUE(offset->hasActiveFocus()) << "the click aimed at the offset reached it";
  QMetaObject::invokeMethod(offset, "selectAll");
  type_text(app->window(), "-12.75");
  EXPECT_EQ(factor->property("text").toString().toStdString(), "2");
  EXPECT_EQ(offset->property("text").toString().toStdString(), "-12.75");
  const AnalogChannel& battery = app->app().vq_config().analogConfig.channels[1];
  EXPECT_DOUBLE_EQ(cfgread::to_real(battery.linearScaling), 2);
  EXPECT_DOUBLE_EQ(cfgread::to_real(battery.linearOffset), -12.75);
}

// In the smallest window the tip leaves the OBDII list as it was, rows and all: it lies in the bar beside
// WRITE, clear of the tab.
TEST_F(ConfigWriteTip, InASmallWindowTheTipLeavesTheObd2ListAsItWas) {
  open_screen(tip_due(QSize(800, 480)));
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(open_tab("OBDII"));
  QQuickItem* list = in_tab("OBDII", "obd2_channels");
  QQuickItem* body = app->shown("config_tab_body_OBDII");
  QQuickItem* bar = app->shown("config_button_bar");
  ASSERT_TRUE(list && body && bar);
  app->frames(0.3);
  wait_laid_out(app->window());
  const QRectF shown_list = scene_rect(list);
  const QRectF tab_area = scene_rect(body);

  ASSERT_TRUE(app->click("obd2_enabled"));
  ASSERT_TRUE(model->writeStale());
  QQuickItem* tip = app->wait_shown(kTip);
  ASSERT_TRUE(tip);
  app->frames(1.0);
  wait_laid_out(app->window());
  save_screenshot(app->window()->grabWindow(), "config_write_tip_obd2_800x480");
  EXPECT_EQ(at(scene_rect(list)), at(shown_list)) << "the list kept its place and height";
  EXPECT_EQ(at(scene_rect(body)), at(tab_area));
  QQuickItem* write = app->shown("config_write_button");
  ASSERT_TRUE(write);
  EXPECT_TRUE(scene_rect(bar).contains(scene_rect(tip))) << "the tip lies in the bar";
  EXPECT_FALSE(scene_rect(tip).intersects(scene_rect(write))) << "WRITE left free";

  // The window made larger: the tip stays in the bar beside WRITE, which moved with the bar's middle.
  app->window()->resize(1024, 576);
  ASSERT_TRUE(app->frames_until([&] { return scene_rect(bar).width() == 1024; }, "the bar as wide as the window"));
  wait_laid_out(app->window());
  EXPECT_TRUE(scene_rect(bar).contains(scene_rect(tip)));
  EXPECT_NEAR(scene_rect(tip).left(), scene_rect(write).right(), 1.0) << "beside WRITE";
}

// Tab moves on from a formula's fields to the next field: the linear formula of an analog input, and the
// Formula page of a CAN channel mapping; the key is never typed into a field.
TEST_F(ConfigWriteTip, TabMovesOnFromTheFormulaFields) {
  AppFixtureOptions options = AppFixtureOptions::with_rich_logger();
  options.tips_seen = true;
  open_screen(std::move(options));
  ASSERT_FALSE(HasFatalFailure());
  QQuickItem* factor = battery_factor();
  ASSERT_TRUE(factor);
  QQuickItem* offset = in_tab("Analog Sensors", "offset");
  ASSERT_TRUE(offset);
  const QString factor_text = factor->property("text").toString();
  ASSERT_TRUE(click_field(factor));
  key_press(app->window(), Qt::Key_Tab, "\t");
  EXPECT_TRUE(offset->hasActiveFocus()) << "Tab from the factor";
  EXPECT_EQ(factor->property("text").toString().toStdString(), factor_text.toStdString());

  ASSERT_TRUE(open_tab("CAN Mapping"));
  ASSERT_TRUE(app->click("add_can_channel"));
  ASSERT_TRUE(app->wait_dialog("Add CAN Channel Mapping"));
  QQuickItem* pages = app->wait_shown("mapping_tabs");
  ASSERT_TRUE(pages);
  QQuickItem* formula = nullptr;
  std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
    if (item->inherits("QQuickTabButton") && item->property("text").toString() == "Formula") formula = item;
    for (QQuickItem* child : item->childItems()) walk(child);
  };
  walk(pages);
  ASSERT_TRUE(formula);
  ASSERT_TRUE(app->click_item(formula));
  QQuickItem* field = app->wait_shown("multiplier");
  ASSERT_TRUE(click_field(field));
  for (const char* next : {"divider", "adder"}) {
    const QString text = field->property("text").toString();
    key_press(app->window(), Qt::Key_Tab, "\t");
    QQuickItem* to = app->shown(next);
    ASSERT_TRUE(to);
    EXPECT_TRUE(to->hasActiveFocus()) << "Tab from " << field->objectName().toStdString() << " to " << next;
    EXPECT_EQ(field->property("text").toString().toStdString(), text.toStdString());
    field = to;
  }
}

}  // namespace config_tips_write_wiring_test

namespace config_tips_write_wiring_test {

// WRITE pressed while the tip asks for it: once the logger holds the changes the tip goes, and does not
// say "Write your changes" over a screen with nothing left to write. It stays due for the next change.
TEST_F(ConfigWriteTip, TheTipGoesOnceTheChangesAreWritten) {
  open_screen(tip_due(QSize(1024, 576)));
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(open_tab("OBDII"));
  ASSERT_TRUE(app->click("obd2_enabled"));
  ASSERT_TRUE(model->writeStale());
  ASSERT_TRUE(app->wait_shown(kTip));
  ASSERT_TRUE(app->click("config_write_button"));
  ASSERT_TRUE(app->frames_until([&] { return !model->writeStale(); }, "the changes written"));
  const double written_at = app->clock().now();
  ASSERT_TRUE(app->gone(kTip));
  EXPECT_LT(app->clock().now() - written_at, 1.0) << "the tip went with the changes it asked to write";
  EXPECT_FALSE(HelpInfo::seen_store().seen("vq_write_config")) << "still due";

  ASSERT_TRUE(app->click("obd2_enabled"));
  EXPECT_TRUE(app->wait_shown(kTip)) << "the next change asks again";
}

}  // namespace config_tips_write_wiring_test
